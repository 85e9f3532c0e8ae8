#pragma once
// The raw scores of a control sample: reading them from a text (one number per
// line, or columns of a table named in its header), and their mean, standard
// deviation and correlation, computed so that every digit of a double holds.
//
// The text is read by the table mode's rules (TableText.h): UTF-8 with or
// without byte order marks, Windows-1252 where a row is no UTF-8, UTF-16 with a
// byte order mark; a table's delimiter told from its header (or an Excel line
// "sep=;"), quoted fields as RFC 4180 has them, and numbers in the notation of
// the delimiter (a semicolon table takes the decimal comma). One number per
// line, as a column copied from a spreadsheet arrives, takes a decimal comma
// or a point where neither can be a thousands separator, as a tab table does.

#include "TableText.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The scores were read but cannot serve as a control sample: fewer than three,
// all equal, or beyond the range of the analysis.
class ControlScoresRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Columns of scores, each cell a number or empty.
struct ScoreColumn {
    std::string name;                          // as the header writes it; "" for one number per line
    std::vector<std::optional<double>> cells;  // one per data row; nullopt where the cell is empty
};

struct ScoreTable {
    std::vector<ScoreColumn> columns;          // in the order asked for
    std::uint64_t rowsInWindows1252 = 0;       // rows that were no UTF-8 and were read as Windows-1252
    std::uint64_t rowsInMacRoman = 0;          // rows that were no UTF-8 and were read as Mac Roman
};

// Reads the columns named in `columns` (case-insensitively; blanks around a
// header name do not count) from a table with a header; with no names, one
// number per line. Rows whose cells are all empty (empty lines) count as empty
// cells. Throws TableError, naming the line, for a text that is no such table:
// a column missing from the header, a cell that is no number, a row with
// another number of fields than the header, a quote never closed, a read error.
ScoreTable ReadScoreTable(std::istream& in, const std::vector<std::string>& columns);

// The scores of one column (`column` empty: one number per line), with the
// empty cells left out and counted.
struct ControlScores {
    std::vector<double> scores;
    std::uint64_t emptyCells = 0;
    std::string column;                    // the column's name as written in the header
    std::uint64_t rowsInWindows1252 = 0;
    std::uint64_t rowsInMacRoman = 0;
};

// ReadScoreTable for one column. Throws ControlScoresRefused for fewer than 3
// scores, and TableError as ReadScoreTable.
ControlScores ReadControlScores(std::istream& in, const std::string& column = {});
ControlScores ReadControlScores(std::string_view text, const std::string& column = {});

// The sample's mean, standard deviation (with n - 1) and size, as the analysis
// takes them: each the double nearest to the exact value of the scores.
struct SampleStatistics {
    double mean = 0;
    double sd = 0;
    std::int32_t n = 0;
};

// Two passes, each summed with compensation in long double: the mean, then the
// deviations from it with the sum of the deviations as a correction. Exact to
// a double's last digit also where a one-pass sum of squares loses every digit
// (a million scores near 10^9 that differ by about 1). Throws
// ControlScoresRefused for fewer than 3 scores, for scores that are all equal
// (SD 0), for more than the analysis counts with, and for an SD beyond the
// range of a double.
SampleStatistics DescribeScores(const std::vector<double>& scores);

// Reading and description at once, for the front-ends.
struct ControlSample {
    ControlScores scores;
    SampleStatistics statistics;
};
ControlSample ReadControlSample(std::istream& in, const std::string& column = {});

// Pearson's correlation of two columns over the rows where both have a value;
// the rows where one or both are empty are left out and counted.
struct Correlation {
    double r = 0;
    std::uint64_t pairs = 0;
    std::uint64_t leftOut = 0;
};

// Centred two-pass sums with compensation, as DescribeScores, so that r holds
// its digits where the scores lie far from 0 and close together. Throws
// ControlScoresRefused for fewer than 3 complete pairs and for a column whose
// paired values are all equal (r undefined), std::invalid_argument for columns
// of unequal length.
Correlation Correlate(const std::vector<std::optional<double>>& x, const std::vector<std::optional<double>>& y);

} // namespace app
