#include "CsvTable.h"

#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace app {

namespace {

class StringSource {
public:
    explicit StringSource(std::string_view text) : text_(text) {}
    int Get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1; }
    int Peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// Records (RFC 4180)

enum class RecordRead { Record, End };

struct Record {
    std::vector<std::string> fields;
    bool unclosedQuote = false;
};

// Reads one record: fields separated by `delimiter`, ended by LF, CR LF, a lone
// CR or the end of the input. A field that starts with a quote (blanks before
// it are dropped) runs to the next single quote, with "" standing for one
// quote; delimiters and line ends inside it belong to the field. A quote
// anywhere else is an ordinary character, and so is anything between a
// closing quote and the next delimiter.
template <class Source>
RecordRead ReadRecord(Source& source, char delimiter, Record& record)
{
    record.fields.clear();
    record.unclosedQuote = false;
    int c = source.Get();
    if (c < 0)
        return RecordRead::End;
    std::string field;
    bool inQuotes = false;
    bool quotedField = false;
    std::size_t bytes = 0;
    for (;; c = source.Get()) {
        if (++bytes > kMaxRowBytes)
            throw BatchError("Eine Zeile der Tabelle ist länger als 1 MiB; ist ein Anführungszeichen "
                             "nicht geschlossen?");
        if (c < 0) {
            record.unclosedQuote = inQuotes;
            break;
        }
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
                field += ch;
            }
            continue;
        }
        if (ch == delimiter) {
            record.fields.push_back(std::move(field));
            field.clear();
            quotedField = false;
            continue;
        }
        if (ch == '\n')
            break;
        if (ch == '\r') {
            if (source.Peek() == '\n')
                source.Get();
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
    record.fields.push_back(std::move(field));
    return RecordRead::Record;
}

bool AllFieldsEmpty(const Record& record)
{
    return std::all_of(record.fields.begin(), record.fields.end(),
                       [](const std::string& f) { return Trimmed(f).empty(); });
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

// The columns that the header names with this delimiter; the names of the
// missing required columns in `missing`.
Layout LayoutOf(const std::string& header, char delimiter, std::vector<std::string>& missing)
{
    StringSource source(header);
    Record record;
    ReadRecord(source, delimiter, record);
    Layout layout;
    layout.delimiter = delimiter;
    layout.fieldCount = record.fields.size();
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const std::string name = Lowercase(Trimmed(record.fields[i]));
        for (std::size_t col = 0; col < kColumnCount; ++col) {
            if (name != kInputColumnNames[col])
                continue;
            if (layout.index[col])
                throw BatchError("Die Spalte \"" + name + "\" steht zweimal in der Kopfzeile.");
            layout.index[col] = i;
        }
    }
    missing.clear();
    for (std::size_t col = kMean; col < kColumnCount; ++col)
        if (!layout.index[col])
            missing.emplace_back(kInputColumnNames[col]);
    return layout;
}

// Reads the header row (skipping a byte order mark and empty lines before it)
// and tells the delimiter from it: the one with which the header names all
// required columns.
Layout ReadHeader(StreamSource& source)
{
    if (source.StartsWith("\xEF\xBB\xBF"))
        source.Skip(3);
    std::string header;
    for (;;) {
        header.clear();
        // The raw bytes up to the first line end outside quotes; a quote
        // opens or closes, and "" inside a quoted field does both.
        bool inQuotes = false;
        int c;
        while ((c = source.Get()) >= 0) {
            const char ch = static_cast<char>(c);
            if (ch == '"')
                inQuotes = !inQuotes;
            if (!inQuotes && (ch == '\n' || ch == '\r')) {
                if (ch == '\r' && source.Peek() == '\n')
                    source.Get();
                break;
            }
            header += ch;
            if (header.size() > kMaxRowBytes)
                throw BatchError("Die Kopfzeile der Tabelle ist länger als 1 MiB.");
        }
        if (Trimmed(header).empty() && c >= 0)
            continue;  // an empty line before the header
        break;
    }
    if (Trimmed(header).empty())
        throw BatchError("Die Tabelle ist leer: es fehlt die Kopfzeile mit den Spalten mean, sd, n, score.");

    std::vector<std::string> missingComma;
    std::vector<std::string> missingSemicolon;
    const Layout comma = LayoutOf(header, ',', missingComma);
    if (missingComma.empty())
        return comma;
    const Layout semicolon = LayoutOf(header, ';', missingSemicolon);
    if (missingSemicolon.empty())
        return semicolon;
    const auto& missing = semicolon.fieldCount > comma.fieldCount ? missingSemicolon : missingComma;
    std::string list;
    for (const auto& name : missing)
        list += (list.empty() ? "" : ", ") + name;
    throw BatchError("In der Kopfzeile der Tabelle fehlt: " + list +
                     " (nötig sind die Spalten mean, sd, n, score, getrennt durch Komma oder Semikolon).");
}

// ---------------------------------------------------------------------------
// Rows

Row RowOf(Record& record, const Layout& layout)
{
    Row row;
    // The id, where the row has one, even when the rest cannot be read: it
    // tells which row it is.
    if (layout.HasId() && *layout.index[kId] < record.fields.size())
        row.text[kId] = record.fields[*layout.index[kId]];
    if (record.unclosedQuote) {
        row.problem = "Ein Anführungszeichen der Zeile wird nicht geschlossen.";
        return row;
    }
    if (record.fields.size() != layout.fieldCount) {
        // Most likely a decimal comma in a table separated by commas, or a
        // delimiter inside an unquoted text: the values would be shifted.
        row.problem = "Die Zeile hat " + std::to_string(record.fields.size()) + " Felder, die Kopfzeile " +
                      std::to_string(layout.fieldCount) + ".";
        return row;
    }
    for (std::size_t col = 0; col < kColumnCount; ++col)
        if (layout.index[col])
            row.text[col] = std::move(record.fields[*layout.index[col]]);
    return row;
}

void AppendField(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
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

void AppendNumber(std::string& out, double value)
{
    out += platform::ShortestText(value);
}

} // namespace

// ---------------------------------------------------------------------------
// Reading bytes

StreamSource::StreamSource(std::istream& in) : in_(in), buffer_(std::size_t{1} << 16) {}

bool StreamSource::StartsWith(std::string_view bytes)
{
    if (len_ - pos_ < bytes.size())
        Fill();
    return std::string_view(buffer_.data() + pos_, len_ - pos_).substr(0, bytes.size()) == bytes;
}

// Moves what is left to the front and reads more behind it; false when
// nothing is left and nothing more comes.
bool StreamSource::Fill()
{
    if (pos_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(len_), buffer_.begin());
        len_ -= pos_;
        pos_ = 0;
    }
    if (!ended_ && len_ < buffer_.size()) {
        const std::streamsize got = in_.rdbuf()->sgetn(buffer_.data() + len_,
                                                      static_cast<std::streamsize>(buffer_.size() - len_));
        if (got <= 0)
            ended_ = true;
        else
            len_ += static_cast<std::size_t>(got);
    }
    return len_ > 0;
}

// ---------------------------------------------------------------------------
// The table

TableReader::TableReader(std::istream& in) : in_(in), source_(in), layout_(ReadHeader(source_))
{
    if (in_.bad())
        throw BatchError("Die Tabelle kann nicht gelesen werden.");
}

bool TableReader::Next(Row& row)
{
    Record record;
    for (;;) {
        if (ReadRecord(source_, layout_.delimiter, record) == RecordRead::End) {
            if (in_.bad())
                throw BatchError("Die Tabelle kann nicht gelesen werden.");
            return false;
        }
        if (!record.unclosedQuote && AllFieldsEmpty(record))
            continue;
        row = RowOf(record, layout_);
        return true;
    }
}

std::string_view Trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

std::optional<double> ReadNumber(std::string_view text, bool decimalComma)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    std::string copy;
    if (decimalComma && std::count(text.begin(), text.end(), ',') == 1 &&
        text.find('.') == std::string_view::npos) {
        copy.assign(text);
        copy[copy.find(',')] = '.';
        text = copy;
    }
    double value = 0;
    const auto [end, ec] = platform::ReadDouble(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------
// The result table

std::string ShortestNumber(double value)
{
    std::string out;
    AppendNumber(out, value);
    return out;
}

std::string ResultHeader(const Layout& layout)
{
    std::string header;
    for (const char* name : kBatchColumns) {
        if (std::string_view(name) == "id" && !layout.HasId())
            continue;
        header += header.empty() ? "" : ",";
        header += name;
    }
    header += '\n';
    return header;
}

void AppendResultRow(std::string& out, const Layout& layout, const RowOutcome& outcome)
{
    if (layout.HasId()) {
        AppendField(out, outcome.id);
        out += ',';
    }
    for (const auto& value : outcome.values) {
        if (value)
            AppendNumber(out, *value);
        out += ',';
    }
    if (outcome.analysed) {
        AppendNumber(out, outcome.t);
        out += ',';
        out += std::to_string(outcome.degreesOfFreedom);
        out += ',';
        for (const double x : outcome.figures) {
            AppendNumber(out, x);
            out += ',';
        }
    } else {
        out.append(10, ',');
    }
    AppendField(out, outcome.message);
    out += '\n';
}

} // namespace app
