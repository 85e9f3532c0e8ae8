#pragma once
// tavelkor-report --plot FILE MEAN SD N SCORE: the picture of one analysis, as
// SVG, written to a file ("-" for standard output).

#include <string>
#include <vector>

namespace app {

// Runs the single-case mode's entry checks on the four texts (at most six
// characters each, then the worksheet's checks), the analysis, and writes its
// picture (UTF-8 SVG, numbers with a point) to `path`, replacing an existing
// file atomically. Messages go to standard error. Returns the exit status as
// the single-case mode has it: 0 when written, 1 for a refused entry (nothing
// written), 3 for an input beyond the statistics library's range or a file that
// cannot be written (the old file then stays as it was).
int WritePlotFile(const std::string& path, const std::vector<std::string>& values);

} // namespace app
