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
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

enum Column { kId, kMean, kSd, kN, kScore, kColumnCount };

// The columns of the input table as its header names them.
struct Layout {
    char delimiter = ',';
    Notation notation = Notation::Point;
    std::size_t fieldCount = 0;
    std::array<std::optional<std::size_t>, kColumnCount> index;  // field index of each column
    std::vector<int> columnOfField;                              // Column of each field, -1 for others
    std::vector<std::string> names;                              // the header's names, as written
    std::optional<SampleStatistics> controls;  // the control scores' mean, SD and n, standing for those columns
    bool HasId() const { return index[kId].has_value(); }
};

// The form of the result table.
struct OutputForm {
    char delimiter = ',';
    char decimalMark = '.';
    bool byteOrderMark = false;
    const char* lineEnd = "\n";
};

// The form that answers a table: semicolons with decimal commas, a UTF-8 byte
// order mark and CR LF for a semicolon table; commas, points and LF for a comma
// table; tabs, points and LF for a tab table; the options change delimiter and
// decimal mark (a semicolon always comes with the byte order mark and CR LF).
OutputForm OutputFormFor(const Layout& layout, const BatchOptions& options);

// One data row: the fields of the five columns, or why the row as a whole
// cannot be read (the id is kept then, where there is one).
struct Row {
    std::array<std::string, kColumnCount> text;
    std::string problem;
    bool windows1252 = false;  // the row's bytes were no UTF-8 and were read as Windows-1252
};

// Reads the header, then one data row at a time; rows whose fields are all
// empty are skipped. The constructor throws BatchError where the table cannot
// be used at all; a fault later on (a read error, a row too long) ends the
// rows, and Failure() tells it.
class TableReader {
public:
    // With `controls`, the table needs the column score alone, and must not
    // have mean, sd or n.
    explicit TableReader(std::istream& in, const std::optional<SampleStatistics>& controls = std::nullopt);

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
    std::string message;  // the error column
};

// Appends one row of the result table, with its line end.
void AppendResultRow(std::string& out, const Layout& layout, const OutputForm& form, const RowOutcome& outcome);

} // namespace app
