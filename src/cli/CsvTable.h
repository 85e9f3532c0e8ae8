#pragma once
// The table format of the batch mode: reading the input table (its encoding,
// RFC 4180 records, the header with its columns and delimiter, the rows and
// their numbers) and writing the result table in the form the input came in.

#include "Batch.h"
#include "TableFigures.h"

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// A row (a quoted field may span lines) longer than this is no row of a table
// of four numbers; it is most likely a quote that is never closed.
inline constexpr std::size_t kMaxRowBytes = std::size_t{1} << 20;

enum Column { kId, kMean, kSd, kN, kScore, kColumnCount };

// How the numbers of a table are written: the comma table takes the decimal
// point only; the semicolon table (the German spreadsheet form) the decimal
// comma, and a point where it cannot be a thousands separator; the tab table
// (pasted from a spreadsheet of either kind) a comma or a point where neither
// can be a thousands separator.
// PointAmongCommas is the comma table of an export that writes decimal commas
// in quotes ("50,5"): its 1.250 is a grouped 1250 as likely as 1.25, and is
// refused where a thousands separator could stand.
enum class Notation { Point, Comma, Either, PointAmongCommas };

// The columns of the input table as its header names them.
struct Layout {
    char delimiter = ',';
    Notation notation = Notation::Point;
    std::size_t fieldCount = 0;
    std::array<std::optional<std::size_t>, kColumnCount> index;  // field index of each column
    std::vector<int> columnOfField;                              // Column of each field, -1 for others
    std::vector<std::string> names;                              // the header's names, as written
    bool quotesText = false;  // every name of the header is in quotes: the writer quotes its text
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
    std::optional<std::size_t> problemField;  // the field (0-based) the problem is about, where it is one
    std::uint64_t line = 0;                   // the input's line at which the row starts
    bool commaDecimals = false;  // the table has shown a decimal comma in quotes, up to this row
    bool windows1252 = false;  // the row's bytes were no UTF-8 and were read as Windows-1252
    bool macRoman = false;     // ... and were read as Mac Roman
};

// Where a refusal is: "Zeile 7" and, for a field, ", Spalte 3 (sd)", the
// field's place in the input row and its header name.
std::string Location(const Layout& layout, std::uint64_t line, std::optional<std::size_t> field);

// The bytes of the input stream through a buffer, with the count of bytes
// taken so far. Reads what the stream has at hand, waiting only when it has
// nothing; UTF-16 with a byte order mark is turned into UTF-8 on the way. A
// read error ends the bytes; Failure() tells it.
class StreamSource {
public:
    explicit StreamSource(std::istream& in);

    int Get()
    {
        if (pos_ == len_ && !Fill())
            return -1;
        ++consumed_;
        return static_cast<unsigned char>(buffer_[pos_++]);
    }
    int Peek() { return PeekAt(0); }
    // The byte `ahead` bytes on (not taken); -1 beyond the end.
    int PeekAt(std::size_t ahead)
    {
        while (len_ - pos_ <= ahead)
            if (!Fill())
                return -1;
        return static_cast<unsigned char>(buffer_[pos_ + ahead]);
    }
    // True when the next bytes are `bytes` (they are not taken).
    bool StartsWith(std::string_view bytes);
    void Skip(std::size_t n)
    {
        pos_ += n;
        consumed_ += n;
    }
    // The input's bytes behind what was taken, for progress: exact for bytes
    // read as they are; for UTF-16, whose bytes are not those taken, the bytes
    // read so far, at most a buffer ahead.
    std::uint64_t Consumed() const { return IsUtf16() ? read_ : consumed_; }

    // True when no byte is at hand and the stream has none ready either, so
    // that the next Get would wait for the producer.
    bool WouldWait();

    // The read error that ended the bytes ("" when none did).
    const std::string& Failure() const { return failure_; }

private:
    enum class Encoding { Undecided, Bytes, Utf16LittleEndian, Utf16BigEndian };
    bool Fill();
    std::size_t ReadRaw(char* to, std::size_t most);
    void Decide();
    bool IsUtf16() const
    {
        return encoding_ == Encoding::Utf16LittleEndian || encoding_ == Encoding::Utf16BigEndian;
    }

    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
    std::uint64_t consumed_ = 0;
    std::uint64_t read_ = 0;  // bytes read from the stream
    Encoding encoding_ = Encoding::Undecided;
    std::string raw_;  // UTF-16 bytes not yet turned into UTF-8
    std::string failure_;
};

// Reads the header, then one data row at a time; rows whose fields are all
// empty are skipped. The constructor throws BatchError where the table cannot
// be used at all; a fault later on (a read error, a row too long) ends the
// rows, and Failure() tells it.
class TableReader {
public:
    explicit TableReader(std::istream& in);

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
    bool crUnchecked_ = false;  // the last record ended in a CR with no byte at hand: an LF may follow
    bool commaDecimals_ = false;
    std::uint64_t line_ = 1;  // the line of the file at which the next record starts (set before the header is read)
    Layout layout_;
    std::string failure_;
};

// Why a field is no number, where that is more than "not a number".
enum class NumberProblem { None, Grouping, AmbiguousPoint, AmbiguousComma, CommaNotAllowed, GroupedAmongCommas };

// A finite number in the form of std::from_chars (decimal, with or without an
// exponent), with blanks around it and an optional plus sign, and the table's
// decimal mark (see Notation); a thousands separator is never taken. `why`
// tells a refusal that is about the notation; `plain` receives the number's
// text in the plain form (a decimal point, no blanks, no plus sign), from which
// TypedDecimalOf takes it exactly as typed.
std::optional<double> ReadNumber(std::string_view text, Notation notation, NumberProblem* why = nullptr,
                                 std::string* plain = nullptr);

// A field without the blanks and tabs around it.
std::string_view Trimmed(std::string_view s);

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
