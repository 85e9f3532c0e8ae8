#pragma once
// --controls FILE [--column NAME]: the raw scores of a control sample, whose
// mean, SD and n stand for the sample's values in the report and the table.

#include "ControlScores.h"

#include <optional>
#include <string>

namespace cli {

// Reads the control scores from `path` ("-" for standard input), one number per
// line or, with a `column` name, that column of a table, and describes them.
// Notes (empty cells left out, rows read as Windows-1252) go to standard error.
// On a refusal its message goes to standard error, `exitCode` is set and the
// result is empty: 2 where the file cannot be read as scores (it cannot be
// opened, a cell is no number, a column is missing), 1 where the scores cannot
// serve as a sample (fewer than 3, all equal).
std::optional<app::ControlSample> LoadControls(const std::string& path, const std::string& column, int& exitCode);

} // namespace cli
