#pragma once
// The Bayesian tests on the command line: their options (shared by
// "tavelkor-report bayes" and "tavelkor-report two-tasks --bayes"), the
// batches of draws run on threads with a progress line, and the report.

#include "Arguments.h"
#include "Bayes.h"
#include "Hypothesis.h"
#include "TwoTasks.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct BayesSettings {
    app::BayesOptions options;
    std::optional<app::Alternative> alternative;
    unsigned threads = 0;  // 0: all cores
    bool progress = true;  // a progress line on standard error where it is a terminal
};

// --level L, --alternative A, --seed S, --draws N, --threads N, with ids
// from kBayesOptionFirstId on, to be appended to a subcommand's own options.
inline constexpr int kBayesOptionFirstId = 1000;
extern const std::vector<KnownOption> kBayesOptions;

// The value of --threads, in every command that takes it: 1 to 1024. Throws
// UsageError naming the option for anything else.
unsigned ThreadsFromText(const std::string& value);

// Takes one of kBayesOptions into `settings`; false for an option that is
// none of them. Throws UsageError for a value out of its range.
bool ApplyBayesOption(BayesSettings& settings, const GivenOption& option);

// Runs the batches on `threads` threads (0: all cores), the calling thread
// among them, with the progress line on standard error when it is a terminal
// and the run takes more than a moment.
app::BatchRunner ThreadedRunner(unsigned threads, bool progress);

// The report of the Bayesian test for one score, and for two tasks (the lines
// of the inputs are the caller's: `inputLines`, each without its line end; with
// none, the report is a section after a report that has shown them).
std::string DeficitBayesReport(const std::vector<std::string>& inputLines, const app::BayesFigures& figures,
                               const BayesSettings& settings);
std::string TwoTaskBayesReport(const std::vector<std::string>& inputLines, const app::BayesFigures& figures,
                               const app::TwoTaskBayesOptions& options, const BayesSettings& settings);

// The columns of the Bayesian figures in a table (bayes_p_one_tailed, its
// error bayes_p_one_tailed_se, ..., seed, draws), and a row's texts for them.
extern const std::vector<std::string_view> kBayesFigureColumns;
std::vector<std::string> BayesTableFields(const app::BayesFigures& figures, char decimalMark);

// The two-task input as the Bayesian tests take it.
app::TwoTaskInput BayesInput(const app::TwoTasksInput& input);

// For "two-tasks --bayes": the test and its report for accepted values. Throws
// platform::Exception where the core does.
std::string RunTwoTaskBayes(const app::TwoTaskInput& input, const std::vector<std::string>& inputLines,
                            bool standardised, app::BayesPrior prior, const BayesSettings& settings);

} // namespace cli
