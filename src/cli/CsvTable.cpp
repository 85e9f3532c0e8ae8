#include "Batch.h"

#include "ComputeCommand.h"
#include "Metrics_Papers_German.h"
#include "Report.h"

#include "Errors.h"
#include "Services.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

namespace app {

namespace {

using Extended = long double;

// A row (a quoted field may span lines) longer than this is no row of a table
// of four numbers; it is most likely a quote that is never closed.
constexpr std::size_t kMaxRowBytes = std::size_t{1} << 20;

// Rows travel between the threads in chunks; at most kChunksPerThread chunks
// per analysis thread are read and not yet written.
constexpr std::size_t kRowsPerChunk = 64;
constexpr std::size_t kChunksPerThread = 4;

// ---------------------------------------------------------------------------
// Reading bytes

// The bytes of the input stream through a buffer, with the count of bytes
// taken so far.
class StreamSource {
public:
    explicit StreamSource(std::istream& in) : in_(in), buffer_(std::size_t{1} << 16) {}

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
    bool StartsWith(std::string_view bytes)
    {
        if (len_ - pos_ < bytes.size())
            Fill();
        return std::string_view(buffer_.data() + pos_, len_ - pos_).substr(0, bytes.size()) == bytes;
    }
    void Skip(std::size_t n)
    {
        pos_ += n;
        consumed_ += n;
    }
    std::uint64_t Consumed() const { return consumed_; }

private:
    // Moves what is left to the front and reads more behind it; false when
    // nothing is left and nothing more comes.
    bool Fill()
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

    std::istream& in_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
    std::uint64_t consumed_ = 0;
};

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

std::string_view Trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

bool AllFieldsEmpty(const Record& record)
{
    return std::all_of(record.fields.begin(), record.fields.end(),
                       [](const std::string& f) { return Trimmed(f).empty(); });
}

// ---------------------------------------------------------------------------
// The header

enum Column { kId, kMean, kSd, kN, kScore, kColumnCount };
constexpr std::array<std::string_view, kColumnCount> kInputColumnNames = {"id", "mean", "sd", "n", "score"};

struct Layout {
    char delimiter = ',';
    std::size_t fieldCount = 0;
    std::array<std::optional<std::size_t>, kColumnCount> index;  // field index of each column
    bool HasId() const { return index[kId].has_value(); }
};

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

struct Row {
    std::array<std::string, kColumnCount> text;  // the fields of the five columns
    std::string problem;                         // why the row as a whole cannot be read
};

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

// A finite number in the form of std::from_chars (decimal, with or without an
// exponent), with blanks around it and an optional plus sign; with
// decimalComma, one comma in place of the point.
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
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Collects the messages that the checks and the analysis show on this
// thread, each on one line.
class MessageCapture final : public platform::Services {
public:
    std::string text;

    void Beep() override {}
    void ShowWarning(const std::string& message) override { Add(message); }
    bool Confirm(const std::string& message, platform::Answer) override
    {
        Add(message);
        return false;
    }
    void ShowError(const std::string& message) override { Add(message); }
    std::optional<std::string> AskSaveFileName(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    void PrintText(const std::string&, const platform::PrintFont&) override
    {
        throw platform::Exception("Kein Drucker verfügbar.");
    }

    // Line breaks become one blank each run, so that an error stays on its row.
    void Add(const std::string& message)
    {
        if (!text.empty())
            text += ' ';
        bool lineBreak = false;
        for (const char c : message) {
            if (c == '\r' || c == '\n') {
                lineBreak = true;
                continue;
            }
            if (lineBreak && !text.empty() && text.back() != ' ')
                text += ' ';
            lineBreak = false;
            text += c;
        }
    }
};

// The warning for a field that is no number: the worksheet's own (ReadEntry
// warns about an empty text and about any text its notation refuses), and the
// same wording for the few texts that its notation reads but that are no
// number here ("-", ".", "1 2").
void RefuseUnreadable(const std::string& caption, std::string_view field)
{
    const std::string text(Trimmed(field));
    Metrics_Papers_German::ReadEntry(text, caption);
    if (!Metrics_Papers_German::EntryError)
        Metrics_Papers_German::WarnNotNumeric(caption, text);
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
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// The checks of "Berechnen" in its order (mean; SD, then SD > 0; n, then a
// whole n above 2; score) and the analysis. Messages go to the thread's
// capture. Returns the result when the row could be analysed.
std::optional<SingleCaseResult> Analyse(const Row& row, const std::array<std::optional<double>, 4>& v)
{
    namespace M = Metrics_Papers_German;
    const auto& caption = kRowCaptions;
    if (!v[0]) {
        RefuseUnreadable(caption[0], row.text[kMean]);
        return std::nullopt;
    }
    if (!v[1]) {
        RefuseUnreadable(caption[1], row.text[kSd]);
        return std::nullopt;
    }
    if (!M::CheckPositiveSD(caption[1], *v[1]))
        return std::nullopt;
    if (!v[2]) {
        RefuseUnreadable(caption[2], row.text[kN]);
        return std::nullopt;
    }
    if (!M::CheckSampleSize(caption[2], *v[2]))
        return std::nullopt;
    if (!v[3]) {
        RefuseUnreadable(caption[3], row.text[kScore]);
        return std::nullopt;
    }
    SingleCaseInput input;
    input.sampleMean = *v[0];
    input.standardDeviation = *v[1];
    input.sampleSize = static_cast<std::int32_t>(*v[2]);  // whole and within range, checked
    input.score = *v[3];
    return ComputeAnalysis(input);
}

// One output row (with its line end); true in `error` when error is not empty.
void AnalyseRow(const Row& row, const Layout& layout, MessageCapture& capture, std::string& out, bool& error)
{
    capture.text.clear();
    const bool decimalComma = layout.delimiter == ';';
    std::array<std::optional<double>, 4> v;
    if (row.problem.empty())
        for (std::size_t i = 0; i < 4; ++i)
            v[i] = ReadNumber(row.text[kMean + i], decimalComma);

    std::optional<SingleCaseResult> result;
    if (!row.problem.empty()) {
        capture.Add(row.problem);
    } else {
        try {
            result = Analyse(row, v);
        } catch (const platform::Exception& e) {
            // A library range error or a floating-point fault.
            capture.Add(e.what());
            result.reset();
        }
    }

    if (layout.HasId()) {
        AppendField(out, row.text[kId]);
        out += ',';
    }
    for (const auto& value : v) {
        if (value)
            AppendNumber(out, *value);
        out += ',';
    }
    if (result) {
        const SingleCaseResult& r = *result;
        const Extended root = std::sqrt(static_cast<Extended>(*v[2]));
        const double z = static_cast<double>((static_cast<Extended>(*v[3]) - *v[0]) / *v[1]);
        const double zLower = static_cast<double>(r.lowerNonCentrality / root);
        const double zUpper = static_cast<double>(r.upperNonCentrality / root);
        AppendNumber(out, r.t);
        out += ',';
        out += std::to_string(r.degreesOfFreedom);
        out += ',';
        for (const double x :
             {r.pOneTailed, r.pTwoTailed, r.percentBelow, r.lowerPercent, r.upperPercent, z, zLower, zUpper}) {
            AppendNumber(out, x);
            out += ',';
        }
    } else {
        out.append(10, ',');
    }
    AppendField(out, capture.text);
    out += '\n';
    error = !capture.text.empty();
}

// ---------------------------------------------------------------------------
// The pipeline: the calling thread reads chunks of rows and writes finished
// chunks in order; the analysis threads take chunks from a queue.

struct Chunk {
    std::uint64_t sequence = 0;
    std::vector<Row> rows;
    std::uint64_t rowCount = 0;
    std::uint64_t endBytes = 0;  // input bytes up to the end of the chunk's last row
    std::string output;
    std::uint64_t errors = 0;
};

class Pipeline {
public:
    Pipeline(const Layout& layout, unsigned threads) : layout_(layout)
    {
        for (unsigned i = 0; i < threads; ++i)
            workers_.emplace_back([this] { Work(); });
    }
    ~Pipeline() { Stop(); }

    void Stop()
    {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        workAvailable_.notify_all();
        for (auto& w : workers_)
            if (w.joinable())
                w.join();
    }

    void Push(std::unique_ptr<Chunk> chunk)
    {
        {
            std::lock_guard lock(mutex_);
            todo_.push_back(std::move(chunk));
        }
        workAvailable_.notify_one();
    }

    // The next chunk in order once it is finished; waits for it. Rethrows an
    // error that ended an analysis thread.
    std::unique_ptr<Chunk> TakeFinished(std::uint64_t sequence)
    {
        std::unique_lock lock(mutex_);
        chunkDone_.wait(lock, [&] { return failure_ || done_.count(sequence) != 0; });
        if (failure_)
            std::rethrow_exception(failure_);
        auto it = done_.find(sequence);
        auto chunk = std::move(it->second);
        done_.erase(it);
        return chunk;
    }

private:
    void Work()
    {
        MessageCapture capture;
        const platform::ThreadUiScope scope(capture);
        for (;;) {
            std::unique_ptr<Chunk> chunk;
            {
                std::unique_lock lock(mutex_);
                workAvailable_.wait(lock, [&] { return closing_ || !todo_.empty(); });
                if (todo_.empty())
                    return;
                chunk = std::move(todo_.front());
                todo_.pop_front();
            }
            try {
                for (const Row& row : chunk->rows) {
                    bool error = false;
                    AnalyseRow(row, layout_, capture, chunk->output, error);
                    chunk->errors += error ? 1 : 0;
                }
                chunk->rows = {};
                std::lock_guard lock(mutex_);
                done_[chunk->sequence] = std::move(chunk);
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (!failure_)
                    failure_ = std::current_exception();
            }
            chunkDone_.notify_all();
        }
    }

    const Layout layout_;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable chunkDone_;
    std::deque<std::unique_ptr<Chunk>> todo_;
    std::map<std::uint64_t, std::unique_ptr<Chunk>> done_;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

} // namespace

std::string ShortestNumber(double value)
{
    std::string out;
    AppendNumber(out, value);
    return out;
}

BatchSummary RunBatch(std::istream& in, std::ostream& out, const BatchOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    StreamSource source(in);
    const Layout layout = ReadHeader(source);
    if (in.bad())
        throw BatchError("Die Tabelle kann nicht gelesen werden.");

    std::string header;
    for (const char* name : kBatchColumns) {
        if (std::string_view(name) == "id" && !layout.HasId())
            continue;
        header += header.empty() ? "" : ",";
        header += name;
    }
    header += '\n';
    if (!out.write(header.data(), static_cast<std::streamsize>(header.size())))
        throw BatchError("Die Ergebnistabelle kann nicht geschrieben werden.");

    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    threads = std::max(threads, 1u);
    const std::uint64_t maxInFlight = std::uint64_t{kChunksPerThread} * threads;

    BatchSummary summary;
    Pipeline pipeline(layout, threads);
    std::uint64_t nextRead = 0;
    std::uint64_t nextWrite = 0;

    auto writeNext = [&] {
        const std::unique_ptr<Chunk> chunk = pipeline.TakeFinished(nextWrite++);
        if (!out.write(chunk->output.data(), static_cast<std::streamsize>(chunk->output.size())))
            throw BatchError("Die Ergebnistabelle kann nicht geschrieben werden.");
        summary.rows += chunk->rowCount;
        summary.rowsWithError += chunk->errors;
        if (options.progress) {
            BatchProgress p;
            p.rowsDone = summary.rows;
            p.bytesDone = chunk->endBytes;
            p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            options.progress(p);
        }
    };

    Record record;
    bool ended = false;
    while (!ended) {
        auto chunk = std::make_unique<Chunk>();
        chunk->sequence = nextRead;
        chunk->rows.reserve(kRowsPerChunk);
        while (chunk->rows.size() < kRowsPerChunk) {
            if (ReadRecord(source, layout.delimiter, record) == RecordRead::End) {
                ended = true;
                break;
            }
            if (!record.unclosedQuote && AllFieldsEmpty(record))
                continue;
            chunk->rows.push_back(RowOf(record, layout));
        }
        if (in.bad())
            throw BatchError("Die Tabelle kann nicht gelesen werden.");
        if (chunk->rows.empty())
            break;
        chunk->rowCount = chunk->rows.size();
        chunk->endBytes = source.Consumed();
        while (nextRead - nextWrite >= maxInFlight)
            writeNext();
        pipeline.Push(std::move(chunk));
        ++nextRead;
    }
    while (nextWrite < nextRead)
        writeNext();
    pipeline.Stop();
    if (!out.flush())
        throw BatchError("Die Ergebnistabelle kann nicht geschrieben werden.");
    if (options.progress) {
        BatchProgress p;
        p.rowsDone = summary.rows;
        p.bytesDone = source.Consumed();
        p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        p.finished = true;
        options.progress(p);
    }
    return summary;
}

} // namespace app
