#pragma once
// The table format of the batch mode: reading the input table (its encoding,
// RFC 4180 records, the header with its columns and delimiter, the rows and
// their numbers) and writing the result table in the form the input came in.

#include "Batch.h"
#include "ControlScores.h"
#include "TableFigures.h"
#include "TableText.h"

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The columns of the one-score table, in the order of its schema.
enum Column { kId, kMean, kSd, kN, kScore, kColumnCount };

// What a kind of table reads and writes: its input columns ("id" first, which
// is optional, then the required ones, lower case), the columns of its result
// table ("id" first, written only when the input has one), and the analysis of
// one row, which appends the row's result with its line end and tells whether
// its error field has a message. The reading, its forms, encodings and
// refusals are the same for every kind.
struct Row;
struct Layout;
struct OutputForm;
struct TableKind {
    std::vector<std::string_view> inputColumns;
    std::vector<std::string_view> outputColumns;
    // Called on several threads at once.
    std::function<bool(std::string& out, const Row& row, const Layout& layout, const OutputForm& form)> appendRow;
};

// The one-score table: id, mean, sd, n, score; the columns of kBatchColumns.
const TableKind& OneScoreTable();

// The columns of the input table as its header names them.
struct Layout {
    const TableKind* kind = nullptr;
    char delimiter = ',';
    Notation notation = Notation::Point;
    std::size_t fieldCount = 0;
    std::vector<std::optional<std::size_t>> index;  // field index of each input column of the kind
    std::vector<int> columnOfField;                              // Column of each field, -1 for others
    std::vector<std::string> names;                              // the header's names, as written
    bool quotesText = false;  // every name of the header is in quotes: the writer quotes its text
    std::optional<SampleStatistics> controls;  // the control scores' mean, SD and n, standing for those columns
    // The columns that set the question of their row, where the table has them.
    std::optional<std::size_t> levelIndex, alternativeIndex;
    bool HasId() const { return index[kId].has_value(); }
    bool HasQuestionColumns() const { return levelIndex || alternativeIndex; }
};

// The form of the result table.
struct OutputForm {
    char delimiter = ',';
    char decimalMark = '.';
    bool byteOrderMark = false;
    const char* lineEnd = "\n";
    // The question asked of every row, and whether the result shows the
    // question's columns (level, alternative, p).
    FigureOptions question;
    bool questionColumns = false;
};

// The form that answers a table: semicolons with decimal commas, a UTF-8 byte
// order mark and CR LF for a semicolon table; commas, points and LF for a comma
// table; tabs, points and LF for a tab table; the options change delimiter and
// decimal mark (a semicolon always comes with the byte order mark and CR LF).
OutputForm OutputFormFor(const Layout& layout, const BatchOptions& options);

// One data row: the fields of the kind's input columns, or why the row as a
// whole cannot be read (the id is kept then, where there is one).
struct Row {
    std::vector<std::string> text;
    std::string level, alternative;  // the cells of the question's columns, where the table has them
    std::string problem;
    std::optional<std::size_t> problemField;  // the field (0-based) the problem is about, where it is one
    std::uint64_t line = 0;                   // the input's line at which the row starts
    bool commaDecimals = false;  // the table has shown a decimal comma in quotes, up to this row
    bool windows1252 = false;  // the row's bytes were no UTF-8 and were read as Windows-1252
    bool macRoman = false;     // ... and were read as Mac Roman
};

// Where a refusal is: "Zeile 7" and, for a field, ", Spalte 3 (sd)", the
// field's place in the input row and its header name.
std::string Location(const Layout& layout, std::uint64_t line, std::optional<std::size_t> field);

// The notation in which a row's numbers are read: a comma table that has shown
// a decimal comma in quotes refuses a point where a thousands separator could
// stand (Notation::PointAmongCommas).
Notation RowNotation(const Layout& layout, const Row& row);

// Reads the header, then one data row at a time; rows whose fields are all
// empty are skipped. The constructor throws BatchError where the table cannot
// be used at all; a fault later on (a read error, a row too long) ends the
// rows, and Failure() tells it.
class TableReader {
public:
    // With `controls`, the table needs the column score alone, and must not
    // have mean, sd or n (one-score tables only).
    explicit TableReader(std::istream& in, const std::optional<SampleStatistics>& controls = std::nullopt,
                         const TableKind& kind = OneScoreTable());

    const Layout& TableLayout() const { return layout_; }

    // The next data row; false at the end of the table or at a fault.
    bool Next(Row& row);

    // Input bytes taken so far.
    std::uint64_t Consumed() const { return source_.Consumed(); }

    // The next row would wait for input that has not arrived yet.
    bool WouldWait() { return source_.WouldWait(); }

    // What ended the table early ("" when it ended at its end).
    const std::string& Failure() const { return failure_; }

private:
    StreamSource source_;
    bool commaDecimals_ = false;
    std::uint64_t line_ = 1;  // the line of the file at which the next record starts (set before the header is read)
    Layout layout_;
    std::string failure_;
};

// The start of the result table: the byte order mark where the form has one,
// and the header line.
std::string ResultHeader(const Layout& layout, const OutputForm& form);

// What the analysis of one row gives for the result table.
struct RowOutcome {
    std::string id;
    std::array<std::optional<double>, 4> values;  // mean, sd, n, score as read
    bool analysed = false;                        // the figures below are set
    TableFigures figures;
    std::string level, alternative;  // the question of the row, for its columns ("" where refused)
    std::vector<std::string> methodFigures;  // with a RowMethod: the texts of its columns
    std::string message;  // the error column
};

// Appends the result row of one data row with its line end: the field of
// each column, then the error column. `fields` holds the fields between id and
// error, each already text (empty where there is no value).
void AppendTableRow(std::string& out, const Layout& layout, const OutputForm& form, const std::string& id,
                    const std::vector<std::string>& fields, const std::string& message);

// Appends one row of the one-score result table, with its line end.
void AppendResultRow(std::string& out, const Layout& layout, const OutputForm& form, const RowOutcome& outcome);

} // namespace app
