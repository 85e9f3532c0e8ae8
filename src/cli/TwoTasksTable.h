#pragma once
// The two-task table: one person's scores on two tasks with the controls'
// means, SDs, correlation and size in each row, read and answered as the
// one-score table is (Batch.h, CsvTable.h).
//
// Input columns: id (optional), mean_a, sd_a, score_a, mean_b, sd_b, score_b,
// r, n. Result columns: id, the nine values as read, each task's t with its
// one-tailed p in the direction of impairment, the unstandardised difference
// test (t, df, two-tailed p, percentage of controls beyond the person's
// difference with its interval), the revised standardised difference test (t,
// two-tailed p, percentage beyond), z_dcc, the verdict and error; with a
// stated alternative, the p of both difference tests in that direction.

#include "Bayes.h"
#include "CsvTable.h"
#include "TwoTasks.h"

#include <optional>

namespace app {

struct TwoTasksTableOptions {
    TwoTasksOptions analysis;
    std::optional<Alternative> alternative;
};

TableKind TwoTasksTable(const TwoTasksTableOptions& options);

// The Bayesian two-task table (two-tasks --bayes --csv): the same input
// columns, read and checked alike; the result columns are id, the values as
// read, the Bayesian figures of the test in `options` with their Monte Carlo
// errors, seed, draws and error. Each row's draws are its own (the rows share
// out among threads, the batches of one row stay on one).
TableKind TwoTasksBayesTable(const TwoTaskBayesOptions& options);

} // namespace app
