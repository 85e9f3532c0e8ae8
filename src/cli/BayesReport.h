#pragma once
// The Bayesian tests on the command line: their options (shared by
// "tavelkor-report bayes" and "tavelkor-report two-tasks --bayes"), the
// batches of draws run on threads with a progress line, and the report.

#include "Arguments.h"
#include "Bayes.h"
#include "Hypothesis.h"

#include <optional>
#include <string>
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
extern const std::vector<OptionSpec> kBayesOptionSpecs;

// Takes one of kBayesOptionSpecs into `settings`; false for an option that is
// none of them. Throws UsageError for a value out of its range.
bool ApplyBayesOption(BayesSettings& settings, const GivenOption& option);

// Runs the batches on `threads` threads (0: all cores), the calling thread
// among them, with the progress line on standard error when it is a terminal
// and the run takes more than a moment.
app::BatchRunner ThreadedRunner(unsigned threads, bool progress);

// The report of the Bayesian test for one score, and for two tasks (the lines
// of the inputs are the caller's: `inputLines`, each without its line end).
std::string DeficitBayesReport(const std::vector<std::string>& inputLines, const app::BayesFigures& figures,
                               const BayesSettings& settings);
std::string TwoTaskBayesReport(const std::vector<std::string>& inputLines, const app::BayesFigures& figures,
                               const app::TwoTaskBayesOptions& options, const BayesSettings& settings);

// For "two-tasks --bayes": the test and its report for accepted values. Throws
// platform::Exception where the core does.
std::string RunTwoTaskBayes(const app::TwoTaskInput& input, const std::vector<std::string>& inputLines,
                            bool standardised, app::BayesPrior prior, const BayesSettings& settings);

} // namespace cli
