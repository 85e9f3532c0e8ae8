#pragma once
// The reports of the Bayesian tests, and the reading of their counts (draws,
// seed): one text for every front-end (the command line, the page), each with
// its decimal mark.

#include "Bayes.h"
#include "Hypothesis.h"
#include "Report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A whole number written in decimal digits ("1000000"), or as digits with a
// power of ten ("1e6"); nothing for anything else or beyond `most`.
std::optional<std::uint64_t> BayesCountFromText(std::string_view text, std::uint64_t most);

// The number of draws and the seed as typed: the value, or nothing with the
// German message why not (naming the input and the range allowed).
std::optional<std::uint64_t> BayesDrawsFromText(std::string_view text, std::string& problem);
std::optional<std::uint64_t> BayesSeedFromText(std::string_view text, std::string& problem);

// The report's input lines for the worksheet's rows: "Caption= text", the
// caption without its colon.
std::vector<std::string> BayesInputLines(const std::vector<EntryRow>& rows);

// The report of the Bayesian test for one score, and for two tasks; the input
// lines are the caller's, each without its line end. With an alternative only
// its p is given (and for Greater the percentage above); every line ends in
// LF, and the text starts with an empty line.
std::string DeficitBayesReport(const std::vector<std::string>& inputLines, const BayesFigures& figures,
                               std::optional<Alternative> alternative, char decimalMark);
std::string TwoTaskBayesReport(const std::vector<std::string>& inputLines, const BayesFigures& figures,
                               const TwoTaskBayesOptions& options, std::optional<Alternative> alternative,
                               char decimalMark);

} // namespace app
