#pragma once
// The table format of the batch mode: reading the input table (RFC 4180 records,
// the header with its columns and delimiter, the rows and their numbers) and
// writing the result table.

#include "Batch.h"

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

// The columns of the input table as its header names them.
struct Layout {
    char delimiter = ',';
    std::size_t fieldCount = 0;
    std::array<std::optional<std::size_t>, kColumnCount> index;  // field index of each column
    bool HasId() const { return index[kId].has_value(); }
};

// One data row: the fields of the five columns, or why the row as a whole
// cannot be read (the id is kept then, where there is one).
struct Row {
    std::array<std::string, kColumnCount> text;
    std::string problem;
};

// The bytes of the input stream through a buffer, with the count of bytes
// taken so far.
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
    int Peek()
    {
        if (pos_ == len_ && !Fill())
            return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    // True when the next bytes are `bytes` (they are not taken).
    bool StartsWith(std::string_view bytes);
    void Skip(std::size_t n)
    {
        pos_ += n;
        consumed_ += n;
    }
    std::uint64_t Consumed() const { return consumed_; }

private:
    bool Fill();

    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
    std::uint64_t consumed_ = 0;
};

// Reads the header, then one data row at a time; rows whose fields are all
// empty are skipped. Throws BatchError where the table cannot be used.
class TableReader {
public:
    explicit TableReader(std::istream& in);

    const Layout& TableLayout() const { return layout_; }

    // The next data row; false at the end of the table.
    bool Next(Row& row);

    // Input bytes taken so far.
    std::uint64_t Consumed() const { return source_.Consumed(); }

private:
    std::istream& in_;
    StreamSource source_;
    Layout layout_;
};

// A finite number in the form of std::from_chars (decimal, with or without an
// exponent), with blanks around it and an optional plus sign; with
// decimalComma, one comma in place of the point.
std::optional<double> ReadNumber(std::string_view text, bool decimalComma);

// A field without the blanks and tabs around it.
std::string_view Trimmed(std::string_view s);

// The header line of the result table, with its line end.
std::string ResultHeader(const Layout& layout);

// What the analysis of one row gives for the result table.
struct RowOutcome {
    std::string id;
    std::array<std::optional<double>, 4> values;  // mean, sd, n, score as read
    bool analysed = false;                        // the result fields below are set
    double t = 0;
    std::int32_t degreesOfFreedom = 0;
    std::array<double, 8> figures{};  // p one- and two-tailed, percent below with its
                                      // limits, z_cc with its limits
    std::string message;              // the error column
};

// Appends one row of the result table, with its line end.
void AppendResultRow(std::string& out, const Layout& layout, const RowOutcome& outcome);

} // namespace app
