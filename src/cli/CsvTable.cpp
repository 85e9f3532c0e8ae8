#include "CsvTable.h"

#include "Errors.h"
#include "FigureText.h"
#include "NumberText.h"
#include "TextEncoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ios>
#include <limits>
#include <string_view>
#include <system_error>

namespace app {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

enum class TextGuess { Utf8, Windows1252, MacRoman };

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
bool NothingAtHand(StreamSource& source) { return source.WouldWait(); }
bool NothingAtHand(PeekSource&) { return false; }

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
            throw BatchError("Eine Zeile der Tabelle ist länger als 1 MiB; ist ein Anführungszeichen "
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
            // later belongs to it (the reader skips it).
            if (ch == '\r' && NothingAtHand(source))
                record.crUnchecked = true;
            else if (ch == '\r' && source.Peek() == '\n') {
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

// Fields all empty; or a lone Ctrl-Z, the end-of-file mark of DOS.
bool AllFieldsEmpty(const Record& record)
{
    if (record.fields.size() == 1 && record.fields[0] == "\x1A")
        return true;
    return std::all_of(record.fields.begin(), record.fields.end(),
                       [](const std::string& f) { return Trimmed(f).empty(); });
}

// A decimal comma number in quotes ("50,5"), the mark of a German spreadsheet's
// export in comma form.
bool QuotedDecimalComma(const Record& record)
{
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        if (!record.quoted[i])
            continue;
        std::string_view f = Trimmed(record.fields[i]);
        if (!f.empty() && f.front() == '-')
            f.remove_prefix(1);
        const auto comma = f.find(',');
        if (comma != std::string_view::npos && comma > 0 && comma + 1 < f.size() &&
            std::all_of(f.begin(), f.end(), [](char c) { return c == ',' || (c >= '0' && c <= '9'); }) &&
            std::count(f.begin(), f.end(), ',') == 1)
            return true;
    }
    return false;
}

// Whether the bytes are UTF-8: no overlong form, no surrogate, nothing past
// U+10FFFF.
bool IsUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07u;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (cc & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += length;
    }
    return true;
}

// Windows-1252 text as UTF-8. The five bytes that the code page leaves unused
// stay the C1 control characters of the same number, as Windows reads them.
std::string Windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        platform::AppendUtf8(out, platform::Windows1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

// Mac Roman's German letters: Ä Ö Ü ä ö ü ß and the euro sign.
constexpr std::array<std::pair<unsigned char, char32_t>, 8> kMacRomanGerman = {{
    {0x80, U'\u00C4'}, {0x85, U'\u00D6'}, {0x86, U'\u00DC'}, {0x8A, U'\u00E4'},
    {0x9A, U'\u00F6'}, {0x9F, U'\u00FC'}, {0xA7, U'\u00DF'}, {0xDB, U'\u20AC'}}};

// Bytes that Windows-1252 reads as characters no German text uses (Š š Ÿ
// within a word: "MŸller") where Mac Roman has ä ö ü, and no byte beyond
// Mac Roman's German letters: the text of an old Mac.
bool LooksMacRoman(const std::vector<std::string>& fields)
{
    bool telling = false;
    for (const auto& f : fields)
        for (const char c : f) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80)
                continue;
            if (std::none_of(kMacRomanGerman.begin(), kMacRomanGerman.end(), [&](const auto& m) { return m.first == b; }))
                return false;
            telling = telling || b == 0x8A || b == 0x9A || b == 0x9F;
        }
    return telling;
}

std::string MacRomanGermanToUtf8(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        char32_t cp = b;
        for (const auto& m : kMacRomanGerman)
            if (m.first == b)
                cp = m.second;
        platform::AppendUtf8(out, cp);
    }
    return out;
}

// The fields as UTF-8: bytes that are no UTF-8 are Windows-1252, the usual
// "CSV" of a German spreadsheet program, or Mac Roman where they read as
// such (see LooksMacRoman).
TextGuess DecodeFields(std::vector<std::string>& fields)
{
    if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return IsUtf8(f); }))
        return TextGuess::Utf8;
    if (LooksMacRoman(fields)) {
        for (auto& f : fields)
            f = MacRomanGermanToUtf8(f);
        return TextGuess::MacRoman;
    }
    for (auto& f : fields)
        f = Windows1252ToUtf8(f);
    return TextGuess::Windows1252;
}

// ---------------------------------------------------------------------------
// The header

constexpr std::array<std::string_view, kColumnCount> kInputColumnNames = {"id", "mean", "sd", "n", "score"};

std::string Lowercase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string DelimiterName(char delimiter)
{
    switch (delimiter) {
    case ',': return "Komma";
    case ';': return "Semikolon";
    case '\t': return "Tabulator";
    }
    return std::string("\"") + delimiter + "\"";
}

// The columns that the header record names with this delimiter; the names of
// the missing required columns in `missing`.
Layout LayoutOf(std::vector<std::string> names, char delimiter, std::vector<std::string>& missing)
{
    DecodeFields(names);
    Layout layout;
    layout.delimiter = delimiter;
    layout.notation = delimiter == ',' ? Notation::Point : delimiter == ';' ? Notation::Comma : Notation::Either;
    layout.fieldCount = names.size();
    layout.columnOfField.assign(names.size(), -1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = Lowercase(Trimmed(names[i]));
        for (std::size_t col = 0; col < kColumnCount; ++col) {
            if (name != kInputColumnNames[col])
                continue;
            if (layout.index[col])
                throw BatchError("Die Spalte \"" + name + "\" steht zweimal in der Kopfzeile.");
            layout.index[col] = i;
            layout.columnOfField[i] = static_cast<int>(col);
        }
    }
    layout.names = std::move(names);
    missing.clear();
    for (std::size_t col = kMean; col < kColumnCount; ++col)
        if (!layout.index[col])
            missing.emplace_back(kInputColumnNames[col]);
    return layout;
}

// Takes what may stand before the header: byte order marks, empty lines (or
// lines of blanks), and Excel's first line "sep=;" that names the delimiter.
// Returns the delimiter such a line names.
std::optional<char> SkipToHeader(StreamSource& source, std::uint64_t& line)
{
    std::optional<char> named;
    for (;;) {
        while (source.StartsWith(kByteOrderMark))
            source.Skip(kByteOrderMark.size());
        std::size_t i = 0;
        int c;
        while ((c = source.PeekAt(i)) == ' ' || c == '\t')
            ++i;
        if (c == '\n' || c == '\r') {
            source.Skip(i + 1);
            if (c == '\r' && source.Peek() == '\n')
                source.Skip(1);
            ++line;
            continue;
        }
        if (c < 0) {
            source.Skip(i);
            return named;
        }
        const bool sepLine = !named && Lowercase(std::string{static_cast<char>(source.PeekAt(0)),
                                                             static_cast<char>(source.PeekAt(1)),
                                                             static_cast<char>(source.PeekAt(2)),
                                                             static_cast<char>(source.PeekAt(3))}) == "sep=";
        const int after = sepLine ? source.PeekAt(5) : 0;
        if (sepLine && source.PeekAt(4) >= 0 && (after == '\n' || after == '\r' || after < 0)) {
            const char d = static_cast<char>(source.PeekAt(4));
            if (d != ',' && d != ';' && d != '\t')
                throw BatchError("Die erste Zeile \"sep=" + std::string(1, d) +
                                 "\" nennt ein Trennzeichen, das nicht gelesen wird (Komma, Semikolon oder "
                                 "Tabulator).");
            named = d;
            source.Skip(5);
            if (after == '\r' && source.PeekAt(1) == '\n')
                source.Skip(2);
            else if (after >= 0)
                source.Skip(1);
            ++line;
            continue;
        }
        return named;
    }
}

// Reads the header row and tells the delimiter from it: the one of comma,
// semicolon and tab (or the one a "sep=" line names) with which it names all
// required columns.
Layout ReadHeader(StreamSource& source, std::uint64_t& line)
{
    const std::optional<char> named = SkipToHeader(source, line);
    if (source.Peek() < 0 && !source.Failure().empty())
        throw BatchError("Die Tabelle kann nicht gelesen werden: " + source.Failure() + ".");
    if (source.Peek() < 0)
        throw BatchError("Die Tabelle ist leer: es fehlt die Kopfzeile mit den Spalten mean, sd, n, score.");

    struct Candidate {
        Layout layout;
        std::vector<std::string> missing;
        Record record;
    };
    std::vector<Candidate> candidates;
    for (const char d : named ? std::vector<char>{*named} : std::vector<char>{',', ';', '\t'}) {
        PeekSource peek(source);
        Candidate candidate;
        ReadRecord(peek, d, candidate.record);
        candidate.layout = LayoutOf(candidate.record.fields, d, candidate.missing);
        candidates.push_back(std::move(candidate));
    }
    // A header that a read error cut short is no header.
    if (!source.Failure().empty() && !candidates[0].record.lastWasLineEnd)
        throw BatchError("Die Tabelle kann nicht gelesen werden: " + source.Failure() + ".");
    std::vector<const Candidate*> complete;
    for (const auto& c : candidates)
        if (c.missing.empty())
            complete.push_back(&c);
    if (complete.size() > 1)
        throw BatchError("Das Trennzeichen der Kopfzeile ist nicht eindeutig (" +
                         DelimiterName(complete[0]->layout.delimiter) + " oder " +
                         DelimiterName(complete[1]->layout.delimiter) +
                         "); eine erste Zeile \"sep=;\", \"sep=,\" oder \"sep=\" mit Tabulator legt es fest.");
    if (complete.empty()) {
        for (const auto& c : candidates)
            for (const auto& f : c.record.fields)
                if (f.find('\0') != std::string::npos)
                    throw BatchError("Die Tabelle enthält Nullbytes: ist sie UTF-16 ohne Byte-Order-Mark? "
                                     "Bitte als UTF-8 speichern (oder als UTF-16 mit Byte-Order-Mark).");
        const Candidate* most = &candidates[0];
        for (const auto& c : candidates)
            if (c.layout.fieldCount > most->layout.fieldCount)
                most = &c;
        if (most->record.unclosedQuote)
            throw BatchError("Ein Anführungszeichen der Kopfzeile wird nicht geschlossen.");
        std::string list;
        for (const auto& name : most->missing)
            list += (list.empty() ? "" : ", ") + name;
        throw BatchError("In der Kopfzeile der Tabelle fehlt: " + list +
                         " (nötig sind die Spalten mean, sd, n, score, getrennt durch Komma, Semikolon oder "
                         "Tabulator).");
    }
    const Candidate& chosen = *complete[0];
    if (chosen.record.unclosedQuote)
        throw BatchError("Ein Anführungszeichen der Kopfzeile wird nicht geschlossen.");
    source.Skip(chosen.record.bytes);
    line += chosen.record.lineEnds;
    Layout layout = chosen.layout;
    layout.quotesText = std::all_of(chosen.record.quoted.begin(), chosen.record.quoted.end(), [](bool q) { return q; });
    return layout;
}

// ---------------------------------------------------------------------------
// Rows

bool IsDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsWholeNumberText(std::string_view s)
{
    s = Trimmed(s);
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    return IsDigits(s);
}

std::string Lines(std::uint64_t first, std::uint64_t last)
{
    return std::to_string(first) + " bis " + std::to_string(last);
}

// A decimal comma in a table separated by commas splits a number in two
// fields. Where the rest of the row still has as many fields as the header (a
// writer that leaves off a trailing empty field), "70,5" would be read as 70
// followed by a 5 in the next column. Such a row is refused when a required
// number is a whole number directly followed, in a column the table does not
// use, by digits alone: that is how a decimal comma looks, and a value there
// that is meant is written in quotes.
//
// A table whose header names are all in quotes was written by a program that
// quotes its text (R's write.csv, and any writer that quotes every text cell):
// it would have quoted a field with a comma in it, "70,5", so a whole number
// followed by digits is two numbers there, as R writes a further numeric
// column (age, years of education).
std::string DecimalCommaProblem(const Record& record, const Layout& layout, std::optional<std::size_t>* field)
{
    if (layout.delimiter != ',' || layout.quotesText || layout.columnOfField.empty() ||
        layout.columnOfField.back() != -1)
        return {};
    for (std::size_t col = kMean; col < kColumnCount; ++col) {
        const std::size_t i = *layout.index[col];
        if (i + 1 >= record.fields.size() || layout.columnOfField[i + 1] != -1)
            continue;
        if (record.quoted[i] || record.quoted[i + 1] || !IsWholeNumberText(record.fields[i]) ||
            !IsDigits(record.fields[i + 1]))
            continue;
        const std::string whole(Trimmed(record.fields[i]));
        const std::string& digits = record.fields[i + 1];
        *field = i;
        return "Steht in \"" + whole + "," + digits + "\" ein Dezimalkomma? Auf " + std::string(kInputColumnNames[col]) +
               " = " + whole + " folgt in der Spalte \"" + layout.names[i + 1] + "\" die Zahl " + digits +
               ". In einer Tabelle mit Komma als Trennzeichen gilt der Dezimalpunkt (" + whole + "." + digits +
               "); ist " + digits + " ein Wert der Spalte \"" + layout.names[i + 1] +
               "\", dann bitte in Anführungszeichen (\"" + digits + "\").";
    }
    return {};
}

Row RowOf(Record& record, const Layout& layout, std::uint64_t firstLine, std::uint64_t lastLine)
{
    Row row;
    const TextGuess guess = DecodeFields(record.fields);
    row.windows1252 = guess == TextGuess::Windows1252;
    row.macRoman = guess == TextGuess::MacRoman;
    // The id, where the row has one, even when the rest cannot be read: it
    // tells which row it is.
    if (layout.HasId() && *layout.index[kId] < record.fields.size())
        row.text[kId] = record.fields[*layout.index[kId]];
    if (record.unclosedQuote) {
        row.problem = "Ein Anführungszeichen der Zeile wird nicht geschlossen.";
        if (lastLine > firstLine)
            row.problem += " Ab Zeile " + std::to_string(firstLine) + " ist der Rest der Tabelle, bis Zeile " +
                           std::to_string(lastLine) + ", ein einziges Feld.";
        return row;
    }
    // The fields where the header has them: for a row of the wrong count
    // they are shown for finding it, not analysed.
    for (std::size_t col = 0; col < kColumnCount; ++col)
        if (layout.index[col] && *layout.index[col] < record.fields.size())
            row.text[col] = record.fields[*layout.index[col]];
    if (record.fields.size() != layout.fieldCount) {
        // Most likely a decimal comma in a table separated by commas, or a
        // delimiter inside an unquoted text: the values would be shifted.
        row.problem = "Die Zeile hat " + std::to_string(record.fields.size()) + " Felder, die Kopfzeile " +
                      std::to_string(layout.fieldCount) + ".";
        if (lastLine > firstLine)
            row.problem += " Sie reicht über die Zeilen " + Lines(firstLine, lastLine) +
                           ": Anführungszeichen schließen Zeilenumbrüche ein.";
        return row;
    }
    row.problem = DecimalCommaProblem(record, layout, &row.problemField);
    return row;
}

// ---------------------------------------------------------------------------
// Numbers

// Digits before a single mark, 1 to 3 of them and not starting with 0, and
// exactly three after it: a thousands separator could stand there.
bool ThousandsShaped(std::string_view mantissa, char mark)
{
    if (!mantissa.empty() && mantissa.front() == '-')
        mantissa.remove_prefix(1);
    const auto at = mantissa.find(mark);
    if (at == std::string_view::npos)
        return false;
    const std::string_view whole = mantissa.substr(0, at);
    const std::string_view fraction = mantissa.substr(at + 1);
    return IsDigits(whole) && whole.size() <= 3 && whole.front() != '0' && IsDigits(fraction) && fraction.size() == 3;
}

std::optional<double> ParseWhole(std::string_view text)
{
    double value = 0;
    const auto [end, ec] = platform::ReadDouble(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Characters that group digits: the apostrophe, the blank, and the no-break,
// narrow no-break and thin spaces.
constexpr std::array<std::string_view, 5> kGroupMarks = {"'", " ", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89"};

std::string WithoutGroupMarks(std::string_view text)
{
    std::string out(text);
    for (const auto mark : kGroupMarks)
        for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark))
            out.erase(at, mark.size());
    return out;
}

// ---------------------------------------------------------------------------
// Writing

void AppendField(std::string& out, std::string_view text, char delimiter);

// A text that a spreadsheet would take for a formula (=, +, -, @, a tab or a
// CR first) is written with an apostrophe before it, in quotes, so that Calc
// and Excel show it as text; a number stays as it is.
void AppendTextField(std::string& out, std::string_view text, char delimiter)
{
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
        !ReadNumber(text, Notation::Point)) {
        out += "\"'";
        for (const char c : text) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
        return;
    }
    AppendField(out, text, delimiter);
}

void AppendField(std::string& out, std::string_view text, char delimiter)
{
    const char special[] = {delimiter, '"', '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

// ---------------------------------------------------------------------------
// Reading bytes

StreamSource::StreamSource(std::istream& in) : in_(in), buffer_(std::size_t{1} << 16) {}

bool StreamSource::StartsWith(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (PeekAt(i) != static_cast<unsigned char>(bytes[i]))
            return false;
    return true;
}

bool StreamSource::WouldWait()
{
    if (pos_ < len_ || ended_)
        return false;
    try {
        return in_.rdbuf()->in_avail() == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Up to `most` bytes of what the stream has: what its buffer holds, or, when
// it holds nothing, what one refill brings (which may wait). 0 at the end, and
// at a read error (kept in failure_). The stream is never asked for more than
// its buffer holds: a bulk read that fails part way (a file buffer reads large
// requests straight from the file) would throw away the bytes it had read.
std::size_t StreamSource::ReadRaw(char* to, std::size_t most)
{
    using Traits = std::char_traits<char>;
    std::streambuf* buffer = in_.rdbuf();
    if (!buffer || most == 0 || !failure_.empty())
        return 0;
    try {
        // Refills the buffer where it is empty; takes nothing.
        if (Traits::eq_int_type(buffer->sgetc(), Traits::eof()))
            return 0;
        // With bytes in its buffer, in_avail counts just them.
        const std::streamsize ready = std::max<std::streamsize>(buffer->in_avail(), 1);
        const std::streamsize got = buffer->sgetn(to, std::min(ready, static_cast<std::streamsize>(most)));
        if (got <= 0)
            return 0;
        read_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    } catch (const std::ios_base::failure& e) {
        const std::error_code code = e.code();
        failure_ = code.category() == std::generic_category() || code.category() == std::system_category()
                       ? platform::SystemReason(code.value())
                       : std::string(e.what());
    } catch (const std::exception& e) {
        failure_ = e.what();
    }
    if (failure_.empty())
        failure_ = "Lesefehler";
    return 0;
}

// The first bytes decide the encoding: UTF-16 with its byte order mark is read
// and turned into UTF-8; UTF-32 is refused; anything else is taken as bytes.
void StreamSource::Decide()
{
    char chunk[64];
    while (raw_.size() < 4) {
        const std::size_t got = ReadRaw(chunk, 4 - raw_.size());
        if (got == 0)
            break;
        raw_.append(chunk, got);
    }
    const std::string_view start(raw_);
    if (start.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
        start.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
        throw BatchError("Die Tabelle ist in UTF-32 gespeichert; bitte als UTF-8 (oder UTF-16) speichern.");
    if (start.substr(0, 2) == "\xFF\xFE") {
        encoding_ = Encoding::Utf16LittleEndian;
        raw_.erase(0, 2);
    } else if (start.substr(0, 2) == "\xFE\xFF") {
        encoding_ = Encoding::Utf16BigEndian;
        raw_.erase(0, 2);
    } else {
        encoding_ = Encoding::Bytes;
        std::copy(raw_.begin(), raw_.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(len_));
        len_ += raw_.size();
        raw_.clear();
    }
}

// Moves what is left to the front and reads more behind it (the buffer grows
// for a look far ahead); false when no byte was added.
bool StreamSource::Fill()
{
    if (pos_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(len_), buffer_.begin());
        len_ -= pos_;
        pos_ = 0;
    }
    if (ended_)
        return false;
    if (len_ + 8 > buffer_.size())
        buffer_.resize(buffer_.size() * 2);
    const std::size_t before = len_;
    if (encoding_ == Encoding::Undecided) {
        Decide();
        if (len_ > before)
            return true;
    }
    while (len_ == before) {
        if (encoding_ == Encoding::Bytes) {
            const std::size_t got = ReadRaw(buffer_.data() + len_, buffer_.size() - len_);
            if (got == 0) {
                ended_ = true;
                return false;
            }
            len_ += got;
            continue;
        }
        // UTF-16: each unit gives at most 3 bytes of UTF-8, a pair 4.
        std::vector<char> chunk((buffer_.size() - len_) / 3 * 2 + 2);
        const std::size_t got = ReadRaw(chunk.data(), chunk.size());
        if (got == 0) {
            ended_ = true;
            if (!raw_.empty()) {  // an odd byte at the end
                raw_.clear();
                const char replacement[] = "\xEF\xBF\xBD";
                std::copy(replacement, replacement + 3, buffer_.begin() + static_cast<std::ptrdiff_t>(len_));
                len_ += 3;
                return true;
            }
            return false;
        }
        raw_.append(chunk.data(), got);
        const bool little = encoding_ == Encoding::Utf16LittleEndian;
        std::size_t i = 0;
        std::string utf8;
        auto unitAt = [&](std::size_t at) {
            const auto lo = static_cast<unsigned char>(raw_[at + (little ? 0 : 1)]);
            const auto hi = static_cast<unsigned char>(raw_[at + (little ? 1 : 0)]);
            return static_cast<std::uint32_t>(hi << 8 | lo);
        };
        while (i + 2 <= raw_.size()) {
            std::uint32_t cp = unitAt(i);
            std::size_t used = 2;
            if (cp >= 0xD800 && cp < 0xDC00) {
                if (i + 4 > raw_.size())
                    break;  // the second half has not arrived yet
                const std::uint32_t low = unitAt(i + 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    used = 4;
                } else {
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xDC00 && cp < 0xE000) {
                cp = 0xFFFD;
            }
            i += used;
            platform::AppendUtf8(utf8, static_cast<char32_t>(cp));
        }
        raw_.erase(0, i);
        if (len_ + utf8.size() > buffer_.size())
            buffer_.resize(len_ + utf8.size());
        std::copy(utf8.begin(), utf8.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(len_));
        len_ += utf8.size();
    }
    return true;
}

// ---------------------------------------------------------------------------
// The table

TableReader::TableReader(std::istream& in) : source_(in), layout_(ReadHeader(source_, line_)) {}

bool TableReader::Next(Row& row)
{
    if (!failure_.empty())
        return false;
    Record record;
    try {
        for (;;) {
            if (crUnchecked_) {  // the LF of a CR LF split by a pause
                crUnchecked_ = false;
                if (source_.Peek() == '\n')
                    source_.Skip(1);
            }
            while (source_.StartsWith(kByteOrderMark))
                source_.Skip(kByteOrderMark.size());
            const std::uint64_t first = line_;
            const RecordRead read = ReadRecord(source_, layout_.delimiter, record);
            // A read error: a record that had reached its line end is whole
            // and goes on; the one the error cut short is not analysed.
            const bool whole = read == RecordRead::Record && record.lastWasLineEnd && !record.unclosedQuote;
            if (!source_.Failure().empty() && !whole) {
                failure_ = "Die Tabelle kann ab Zeile " + std::to_string(first) +
                           " nicht weiter gelesen werden: " + source_.Failure() + ".";
                return false;
            }
            if (read == RecordRead::End)
                return false;
            line_ += record.lineEnds;
            crUnchecked_ = record.crUnchecked;
            if (!record.unclosedQuote && AllFieldsEmpty(record))
                continue;
            commaDecimals_ = commaDecimals_ || (layout_.delimiter == ',' && QuotedDecimalComma(record));
            const std::uint64_t last = record.lastWasLineEnd ? line_ - 1 : line_;
            row = RowOf(record, layout_, first, last);
            row.line = first;
            row.commaDecimals = commaDecimals_;
            return true;
        }
    } catch (const BatchError& e) {
        failure_ = "Zeile " + std::to_string(line_) + ": " + e.what();
        return false;
    }
}

std::string Location(const Layout& layout, std::uint64_t line, std::optional<std::size_t> field)
{
    std::string text = "Zeile " + std::to_string(line);
    if (field) {
        text += ", Spalte " + std::to_string(*field + 1);
        if (*field < layout.names.size() && !Trimmed(layout.names[*field]).empty())
            text += " (" + std::string(Trimmed(layout.names[*field])) + ")";
    }
    return text;
}

std::string_view Trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

std::optional<double> ReadNumber(std::string_view text, Notation notation, NumberProblem* why, std::string* plain)
{
    NumberProblem problem = NumberProblem::None;
    auto refuse = [&](NumberProblem p) -> std::optional<double> {
        if (why)
            *why = p;
        return std::nullopt;
    };
    if (why)
        *why = NumberProblem::None;
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;

    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    const bool exponent = mantissa.size() < text.size();
    const auto points = std::count(mantissa.begin(), mantissa.end(), '.');
    const auto commas = std::count(mantissa.begin(), mantissa.end(), ',');
    const std::string ungrouped = WithoutGroupMarks(text);
    if (ungrouped.size() < text.size()) {
        // Digits grouped by blanks or apostrophes: refused as grouping where
        // the rest would be a number.
        const std::string plain = [&] {
            std::string s = ungrouped;
            s.erase(std::remove(s.begin(), s.end(), ','), s.end());
            return s;
        }();
        return refuse(ParseWhole(plain) ? NumberProblem::Grouping : NumberProblem::None);
    }
    if (points + commas > 1) {
        std::string plain(text);
        plain.erase(std::remove_if(plain.begin(), plain.end(), [](char c) { return c == '.' || c == ','; }),
                    plain.end());
        return refuse(ParseWhole(plain) ? NumberProblem::Grouping : NumberProblem::None);
    }
    std::string copy(text);
    const bool pointTable = notation == Notation::Point || notation == Notation::PointAmongCommas;
    if (commas == 1) {
        if (pointTable) {
            copy[copy.find(',')] = '.';
            return refuse(ParseWhole(copy) ? NumberProblem::CommaNotAllowed : NumberProblem::None);
        }
        if (notation == Notation::Either && !exponent && ThousandsShaped(mantissa, ','))
            problem = NumberProblem::AmbiguousComma;
        copy[copy.find(',')] = '.';
    } else if (points == 1 && notation != Notation::Point && !exponent && ThousandsShaped(mantissa, '.')) {
        problem = notation == Notation::PointAmongCommas ? NumberProblem::GroupedAmongCommas
                                                         : NumberProblem::AmbiguousPoint;
    }
    const std::optional<double> value = ParseWhole(copy);
    if (problem != NumberProblem::None)
        return refuse(value ? problem : NumberProblem::None);
    if (value && plain)
        *plain = std::move(copy);
    return value;
}

// ---------------------------------------------------------------------------
// The result table

OutputForm OutputFormFor(const Layout& layout, const BatchOptions& options)
{
    OutputForm form;
    form.delimiter = options.delimiter.value_or(layout.delimiter);
    const bool german = form.delimiter == ';';
    form.decimalMark = options.decimalMark.value_or(german ? ',' : '.');
    form.byteOrderMark = german;
    form.lineEnd = german ? "\r\n" : "\n";
    if (form.delimiter == ',' && form.decimalMark == ',')
        throw BatchError("Das Dezimalkomma passt nicht zum Komma als Trennzeichen.");
    return form;
}

std::string ShortestNumber(double value) { return platform::ShortestText(value); }

std::string ResultHeader(const Layout& layout, const OutputForm& form)
{
    std::string header = form.byteOrderMark ? std::string(kByteOrderMark) : std::string();
    bool first = true;
    for (const char* name : kBatchColumns) {
        if (std::string_view(name) == "id" && !layout.HasId())
            continue;
        if (!first)
            header += form.delimiter;
        first = false;
        header += name;
    }
    header += form.lineEnd;
    return header;
}

void AppendResultRow(std::string& out, const Layout& layout, const OutputForm& form, const RowOutcome& outcome)
{
    const char d = form.delimiter;
    const char mark = form.decimalMark;
    if (layout.HasId()) {
        AppendTextField(out, outcome.id, d);
        out += d;
    }
    for (const auto& value : outcome.values) {
        if (value)
            out += EchoText(*value, mark);
        out += d;
    }
    if (outcome.analysed) {
        const TableFigures& f = outcome.figures;
        auto exact = [&](long double v) { return FigureText(NearlyExact(v), mark); };
        auto interval = [&](const Figure& figure) { return f.hasInterval ? FigureText(figure, mark) : std::string(); };
        out += exact(f.t) + d + std::to_string(f.degreesOfFreedom) + d + FigureText(f.pOneTailed, mark) + d +
               FigureText(f.pTwoTailed, mark) + d + FigureText(f.percentBelow, mark) + d +
               interval(f.lowerPercent) + d + interval(f.upperPercent) + d + exact(f.z) + d + interval(f.zLower) +
               d + interval(f.zUpper) + d;
    } else {
        out.append(10, d);
    }
    AppendTextField(out, outcome.message, d);
    out += form.lineEnd;
}

} // namespace app
