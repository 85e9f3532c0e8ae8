#pragma once
// tavelkor-report --plot FILE MEAN SD N SCORE: the picture of one analysis, as
// SVG, written to a file ("-" for standard output).

#include "SingleCase.h"

#include <string>

namespace app {

// Runs the analysis of accepted entries and writes its picture (UTF-8 SVG,
// numbers with a point) to `path`, replacing an existing file atomically; "-"
// writes it to standard output. Returns the exit status as the single-case mode
// has it: 0 when written, 3 for a file that cannot be written (the old file then
// stays as it was, the message is on standard error). An input beyond the
// statistics library's range throws as the single-case analysis does.
int WritePlotFile(const std::string& path, const SingleCaseInput& input);

} // namespace app
