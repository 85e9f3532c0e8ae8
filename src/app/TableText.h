#pragma once
// Reading a table as text: its bytes and their encoding (UTF-8 with or without
// byte order marks, Windows-1252 where a row is no UTF-8, UTF-16 with a byte
// order mark), its records as RFC 4180 has them, what may stand before its
// header, and its numbers in the notation of its delimiter. The table mode of
// tavelkor-report and the reading of control scores share these rules.

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// The table cannot be used at all: it cannot be read, has no header with the
// columns asked for, or holds a row too long to be a row of a table.
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A row (a quoted field may span lines) longer than this is no row of a table
// of numbers; it is most likely a quote that is never closed.
inline constexpr std::size_t kMaxRowBytes = std::size_t{1} << 20;

// How the numbers of a table are written: the comma table takes the decimal
// point only; the semicolon table (the German spreadsheet form) the decimal
// comma, and a point where it cannot be a thousands separator; the tab table
// (pasted from a spreadsheet of either kind) a comma or a point where neither
// can be a thousands separator.
// PointAmongCommas is the comma table of an export that writes decimal commas
// in quotes ("50,5"): its 1.250 is a grouped 1250 as likely as 1.25, and is
// refused where a thousands separator could stand.
enum class Notation { Point, Comma, Either, PointAmongCommas };

// The notation of a table told by its delimiter: comma, semicolon, tab.
Notation NotationOf(char delimiter);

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

    // A record ended in a CR with no byte at hand after it (so that its row is
    // finished while the input pauses): an LF that comes next belongs to that
    // line end, and ReadRecord skips it.
    void SetCrPending() { crPending_ = true; }
    void SkipPendingLf()
    {
        if (!crPending_)
            return;
        crPending_ = false;
        if (Peek() == '\n')
            Skip(1);
    }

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
    bool crPending_ = false;
};

// ---------------------------------------------------------------------------
// Records (RFC 4180)

enum class RecordRead { Record, End };

struct Record {
    bool crUnchecked = false;  // ended by a CR with no byte at hand after it
    std::vector<std::string> fields;
    std::vector<bool> quoted;     // the field was written in quotes
    bool unclosedQuote = false;
    std::uint64_t lineEnds = 0;   // line ends taken, inside quotes and the record's own
    bool lastWasLineEnd = false;  // the last byte taken ended a line
    std::size_t bytes = 0;        // bytes taken
};

class PeekSource;
// Whether the next byte would have to be waited for: a CR is then taken as the
// line end it is, and an LF that follows later skipped (see SetCrPending).
inline bool NothingAtHand(StreamSource& source) { return source.WouldWait(); }
inline bool NothingAtHand(PeekSource&) { return false; }
inline void SkipPendingLf(StreamSource& source) { source.SkipPendingLf(); }
inline void SkipPendingLf(PeekSource&) {}
inline void SetCrPending(StreamSource& source) { source.SetCrPending(); }
inline void SetCrPending(PeekSource&) {}

// Reads one record: fields separated by `delimiter`, ended by LF, CR LF, a lone
// CR or the end of the input. A field that starts with a quote (blanks before
// it are dropped) runs to the next single quote, with "" standing for one
// quote; delimiters and line ends inside it belong to the field. A quote
// anywhere else is an ordinary character, and so is anything between a
// closing quote and the next delimiter. The header and the data rows are read
// by this one rule.
template <class Source>
RecordRead ReadRecord(Source& source, char delimiter, Record& record)
{
    record.fields.clear();
    record.quoted.clear();
    record.unclosedQuote = false;
    record.lineEnds = 0;
    record.lastWasLineEnd = false;
    record.crUnchecked = false;
    record.bytes = 0;
    SkipPendingLf(source);
    int c = source.Get();
    if (c < 0)
        return RecordRead::End;
    std::string field;
    bool inQuotes = false;
    bool quotedField = false;
    std::size_t& bytes = record.bytes;
    auto endField = [&] {
        record.fields.push_back(std::move(field));
        record.quoted.push_back(quotedField);
        field.clear();
        quotedField = false;
    };
    for (;; c = source.Get()) {
        if (c < 0) {
            record.unclosedQuote = inQuotes;
            break;
        }
        record.lastWasLineEnd = c == '\n' || c == '\r';
        if (++bytes > kMaxRowBytes)
            throw TableError("Eine Zeile der Tabelle ist länger als 1 MiB; ist ein Anführungszeichen "
                             "nicht geschlossen?");
        const char ch = static_cast<char>(c);
        if (inQuotes) {
            if (ch == '"') {
                if (source.Peek() == '"') {
                    source.Get();
                    ++bytes;
                    field += '"';
                } else {
                    inQuotes = false;
                }
            } else {
                if (ch == '\n' || (ch == '\r' && source.Peek() != '\n'))
                    ++record.lineEnds;
                field += ch;
            }
            continue;
        }
        if (ch == delimiter) {
            endField();
            continue;
        }
        if (ch == '\n' || ch == '\r') {
            // A CR with nothing at hand after it ends the record now, so that
            // the row is finished while the input pauses; an LF that follows
            // later belongs to it (skipped by the next record's read).
            if (ch == '\r' && NothingAtHand(source)) {
                record.crUnchecked = true;
                SetCrPending(source);
            } else if (ch == '\r' && source.Peek() == '\n') {
                source.Get();
                ++bytes;
            }
            ++record.lineEnds;
            break;
        }
        if (ch == '"' && !quotedField && field.find_first_not_of(" \t") == std::string::npos) {
            field.clear();
            inQuotes = true;
            quotedField = true;
            continue;
        }
        field += ch;
    }
    endField();
    return RecordRead::Record;
}

// The bytes ahead of a StreamSource, read without taking them.
class PeekSource {
public:
    explicit PeekSource(StreamSource& source) : source_(source) {}
    int Get()
    {
        const int c = source_.PeekAt(pos_);
        if (c >= 0)
            ++pos_;
        return c;
    }
    int Peek() { return source_.PeekAt(pos_); }

private:
    StreamSource& source_;
    std::size_t pos_ = 0;
};

// A record of a lone Ctrl-Z, the end-of-file mark of DOS.
bool IsEndOfFileMark(const Record& record);

// True when every field is empty or blanks, or the record is a lone Ctrl-Z.
bool AllFieldsEmpty(const Record& record);

// A decimal comma number in quotes ("50,5"), the mark of a German
// spreadsheet's export in comma form.
bool QuotedDecimalComma(const Record& record);

// Whether the bytes are UTF-8: no overlong form, no surrogate, nothing past
// U+10FFFF.
bool IsUtf8(std::string_view bytes);

enum class TextGuess { Utf8, Windows1252, MacRoman };

// The fields as UTF-8: bytes that are no UTF-8 are Windows-1252, the usual
// "CSV" of a German spreadsheet program, or Mac Roman where they read as such
// (bytes that Windows-1252 reads as letters no German text uses, Š š Ÿ within
// a word, where Mac Roman has ä ö ü, and no byte beyond Mac Roman's German
// letters: the text of an old Mac). Tells which was guessed.
TextGuess DecodeFields(std::vector<std::string>& fields);

// ASCII letters in lower case.
std::string Lowercase(std::string_view s);

// The delimiter's German name ("Komma", "Semikolon", "Tabulator").
std::string DelimiterName(char delimiter);

// Takes what may stand before the header: byte order marks, empty lines (or
// lines of blanks), and Excel's first line "sep=;" that names the delimiter.
// Returns the delimiter such a line names; `line` counts the lines taken.
std::optional<char> SkipToHeader(StreamSource& source, std::uint64_t& line);

// Digits alone, at least one.
bool IsDigits(std::string_view s);
// An optional sign and digits, blanks around them.
bool IsWholeNumberText(std::string_view s);

// A decimal comma in a table separated by commas splits a number in two
// fields. Where the rest of the row still has as many fields as the header (a
// writer that leaves off a trailing empty field), "70,5" would be read as 70
// followed by a 5 in the next column. The message refusing such a row when
// field `i` (of the column named `column`) is a whole number directly
// followed, in a column the table does not use, by digits alone, and the
// header's last column is one the table does not use; "" otherwise. `used`
// tells for each field of the header whether the table reads it; `names` are
// the header's names.
//
// A table whose header names are all in quotes (`quotesText`, see
// HeaderQuotesText) was written by a program that quotes its text (R's
// write.csv, and any writer that quotes every text cell): it would have quoted
// a field with a comma in it, "70,5", so a whole number followed by digits is
// two numbers there, as R writes a further numeric column (age, years of
// education), and no suspect.
std::string DecimalCommaSuspect(const Record& record, char delimiter, const std::vector<bool>& used,
                                const std::vector<std::string>& names, std::size_t i, std::string_view column,
                                bool quotesText);

// Every field of the header record is in quotes: its writer quotes its text.
bool HeaderQuotesText(const Record& header);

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
// What to write instead of a number refused for its notation (an empty text
// for NumberProblem::None).
std::string NumberProblemHint(NumberProblem problem);

} // namespace app
