#pragma once
// Batch mode: the single-case analysis for every row of a CSV table.
//
// The table has a header row naming its columns, case-insensitively: mean, sd,
// n and score are required, id is optional and copied to the output, any other
// column is ignored. The delimiter is a comma, a semicolon or a tab, told from
// the header (or from Excel's first line "sep=;"). A comma table writes numbers
// with a decimal point; a semicolon table with a decimal comma, or a point where
// it cannot be a thousands separator; a tab table with either where neither can
// be. Fields may be quoted as RFC 4180 has it, with one rule for the header and
// the rows; rows end in LF, CR LF or CR. Bytes that are no UTF-8 are read as
// Windows-1252; UTF-16 with a byte order mark is read; byte order marks before
// the header and at the start of a row are skipped, and rows whose fields are
// all empty are skipped.
//
// Every data row gives one output row, in input order: id (when the table has
// one), the four values as read, t, df, the two p values, the percentage below
// with its 95% limits, the standardised difference z_cc = (score - mean) / sd
// with its 95% limits, and error. Each figure has only the digits that hold
// against the exact analysis (see TableFigures.h). A row that the worksheet's
// checks refuse has empty result fields and the message in error; a row with
// no interval has its test and the reason in error.
//
// The question asked of each row is the worksheet's (a two-sided 95% interval,
// both p values) unless the options ask another (level, alternative, sides) or
// the table has a column level or alternative, whose cell sets it for its own
// row (an empty cell leaves the option's). Then the result gains the columns
// level, alternative and p (the p of the row's alternative) before error; the
// interval columns hold the limits at the row's level, and a one-sided
// interval leaves the limits of the other side empty.
//
// The result table takes the form of the input (see OutputFormFor). Rows are
// read, analysed and written as a stream with a bounded number of rows in
// flight; the analysis runs on several threads where there are several. When
// the input pauses, the rows read so far are finished and written before the
// reader waits.

#include "Hypothesis.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ControlScores.h"
#include "TableText.h"

namespace app {

// The table cannot be used at all: it cannot be read, has no header with the
// required columns, or holds a row too long to be a row of this table. The
// reading of its text throws it too (TableText.h).
using BatchError = TableError;

struct BatchProgress {
    std::uint64_t rowsDone = 0;   // rows written
    std::uint64_t bytesDone = 0;  // input bytes behind the rows written
    double seconds = 0;           // since the start
    bool finished = false;        // the last call, after the last row
};

// The values of a row that passed the checks of "Berechnen".
struct AcceptedRow {
    double mean = 0, sd = 0;
    std::int32_t n = 0;
    double score = 0;
};

// Another analysis of the one-score table's rows (a table kind's row analyser
// hands it to AnalyseRow): the texts of its figures for a row that passed the
// checks, with the table's decimal mark; called on several threads at once. A
// platform::Exception it throws goes into the row's error column.
struct RowMethod {
    std::function<std::vector<std::string>(const AcceptedRow&, char decimalMark)> figures;
};

struct BatchOptions {
    // Analysis threads; 0 takes as many as the machine offers, 1 analyses on
    // the calling thread with no further thread.
    unsigned threads = 0;
    // Called on the calling thread after rows have been written, and once more
    // with finished set at the end.
    std::function<void(const BatchProgress&)> progress;
    // The delimiter (',', ';' or '\t') and decimal mark ('.' or ',') of the
    // result table, where they are not to follow the input.
    std::optional<char> delimiter;
    std::optional<char> decimalMark;
    // The mean, SD and n of control scores, for every row: the table then
    // needs the column score alone (and id), and the result's mean, sd and n
    // are these.
    std::optional<SampleStatistics> controls;
    // The question asked of every row (a row's own level and alternative
    // cells take precedence); any of them set, the result has the columns
    // level, alternative and p. A one-sided interval needs the alternative
    // less or greater, here or in the row.
    std::optional<Level> level;
    std::optional<Alternative> alternative;
    IntervalSides sides = IntervalSides::Two;
};

struct BatchSummary {
    std::uint64_t rows = 0;           // data rows written
    std::uint64_t rowsWithError = 0;  // of these, rows with a message in error
    std::uint64_t rowsInWindows1252 = 0;  // rows that were no UTF-8 and were read as Windows-1252
    std::uint64_t rowsInMacRoman = 0;     // rows that were no UTF-8 and were read as Mac Roman
};

// The output columns, in order (id only when the table has an id column; the
// question's columns only when a question other than the worksheet's is asked,
// before error).
inline constexpr const char* kBatchColumns[] = {
    "id", "mean", "sd", "n", "score", "t", "df", "p_one_tailed", "p_two_tailed", "percent_below",
    "ci_lower", "ci_upper", "z_cc", "z_cc_ci_lower", "z_cc_ci_upper", "error"};
inline constexpr const char* kQuestionColumns[] = {"level", "alternative", "p"};

// Reads the table from `in` and writes the result table to `out`. Throws
// BatchError when the table cannot be used (nothing is written then), when it
// cannot be read to its end (a read error, a row too long: the rows before the
// fault are written first), or when `out` fails.
BatchSummary RunBatch(std::istream& in, std::ostream& out, const BatchOptions& options = {});

// RunBatch for another kind of table (CsvTable.h): its columns and its
// analysis of a row, with the same reading, forms and pipeline.
struct TableKind;
BatchSummary RunTable(std::istream& in, std::ostream& out, const BatchOptions& options, const TableKind& kind);

// A double in the shortest form that reads back to the same value, with a
// point and without locale ("0.1", "-3", "1e+22").
std::string ShortestNumber(double value);

} // namespace app
