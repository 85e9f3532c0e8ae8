// The table reader and the whole table mode on tables built from the input: a
// header with id, mean, sd, n and score in any order, a comma, semicolon or tab
// between them, and extra columns of arbitrary names; then k well-formed rows,
// whose extra fields hold arbitrary bytes, written as RFC 4180 has it (quoted
// where they hold the delimiter, a line break or a leading quote). Whatever
// the extra text, the result table has exactly k rows, the ids in their order:
// no row is swallowed, split or invented. With a read error injected at a
// random byte, the rows whose line end came before it are written, no more
// and no fewer, and the error is told.

#include "Batch.h"
#include "FailingSource.h"
#include "FuzzCheck.h"
#include "Rfc4180.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Lowercase(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A field as RFC 4180 writes it: in quotes, with quotes doubled, where it
// holds the delimiter or a line break, or starts (after blanks) with a quote or
// a byte order mark; as it is otherwise.
std::string Field(const std::string& text, char delimiter)
{
    const auto first = text.find_first_not_of(" \t");
    const bool leadingQuote = first != std::string::npos && text[first] == '"';
    const bool leadingMark = text.rfind("\xEF\xBB\xBF", 0) == 0;
    if (text.find_first_of(std::string{delimiter, '\r', '\n'}) == std::string::npos && !leadingQuote && !leadingMark)
        return text;
    std::string out = "\"";
    for (const char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A column name that can be nothing but an extra column: no delimiter, quote or
// line break in it, no start that reads as an encoding mark, not one of the
// table's own names.
std::string ExtraName(std::string name)
{
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\n' || c == '"'; }),
               name.end());
    if (!name.empty() && (static_cast<unsigned char>(name[0]) >= 0xEF || name[0] == '\0'))
        name.insert(0, "x");
    const auto first = name.find_first_not_of(" \t");
    const auto last = name.find_last_not_of(" \t");
    const std::string trimmed = first == std::string::npos ? "" : Lowercase(name.substr(first, last - first + 1));
    for (const char* own : {"id", "mean", "sd", "n", "score"})
        if (trimmed == own)
            name += "_";
    return name;
}

// The records of an RFC 4180 text: byte order mark dropped, LF or CR LF row ends.
std::vector<std::vector<std::string>> Records(const std::string& text, char delimiter)
{
    Rfc4180Text read = ReadRfc4180(text, delimiter, RowEnds::LfOrCrLf);
    FUZZ_CHECK(read.faults.empty());
    return std::move(read.records);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const char delimiter = fdp.PickValueInArray({',', ';', '\t'});
    const char mark = delimiter == ',' ? '.' : ',';

    // The columns: -1 to -5 the table's own (id first in this list), 0 on the
    // extra ones.
    std::vector<int> columns = {-1, -2, -3, -4, -5};
    for (std::size_t i = 1; i < columns.size(); ++i)
        std::swap(columns[i], columns[fdp.ConsumeIntegralInRange<std::size_t>(0, i)]);
    std::vector<std::string> extraNames;
    const int extras = fdp.ConsumeIntegralInRange(0, 3);
    for (int e = 0; e < extras; ++e) {
        extraNames.push_back(ExtraName(fdp.ConsumeRandomLengthString(12)));
        columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(fdp.ConsumeIntegralInRange<std::size_t>(0, columns.size())),
                       e);
    }
    const char* kOwn[] = {"id", "mean", "sd", "n", "score"};
    std::string table;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            table += delimiter;
        table += columns[i] < 0 ? kOwn[-columns[i] - 1] : extraNames[static_cast<std::size_t>(columns[i])];
    }
    const std::size_t headerEnd = table.size();  // where the header's line end starts
    table += fdp.ConsumeBool() ? "\r\n" : "\n";

    std::vector<std::size_t> rowEnds;  // where each row's line end starts
    const int rows = fdp.ConsumeIntegralInRange(0, 6);
    for (int r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                table += delimiter;
            switch (columns[i]) {
            case -1: table += "r" + std::to_string(r); break;
            case -2: table += std::to_string(fdp.ConsumeIntegralInRange(0, 99)) + mark + "5"; break;
            case -3: table += std::to_string(fdp.ConsumeIntegralInRange(1, 20)); break;
            case -4: table += std::to_string(fdp.ConsumeIntegralInRange(3, 60)); break;
            case -5: table += std::to_string(fdp.ConsumeIntegralInRange(0, 99)); break;
            default: table += Field(fdp.ConsumeRandomLengthString(40), delimiter); break;
            }
        }
        rowEnds.push_back(table.size());
        table += fdp.ConsumeBool() ? "\r\n" : "\n";
    }

    // A read error at a random byte, or none.
    const bool fail = fdp.ConsumeBool();
    const std::size_t failAt = fail ? fdp.ConsumeIntegralInRange<std::size_t>(0, table.size() - 1) : table.size();
    const auto kind = fdp.ConsumeBool() ? FailingSource::Kind::File : FailingSource::Kind::Pipe;
    if (fail) {
        FailingSource source(table, failAt, kind);
        std::istream in(&source);
        std::ostringstream out;
        app::BatchOptions options;
        options.threads = 1;
        bool told = false;
        try {
            app::RunBatch(in, out, options);
        } catch (const app::BatchError&) {
            told = true;
        }
        FUZZ_CHECK(told);
        if (failAt <= headerEnd) {
            FUZZ_CHECK(out.str().empty());
            return 0;
        }
        const auto whole = static_cast<std::size_t>(
            std::count_if(rowEnds.begin(), rowEnds.end(), [&](std::size_t end) { return end < failAt; }));
        const auto records = Records(out.str(), delimiter);
        FUZZ_CHECK(records.size() == whole + 1);
        for (std::size_t r = 0; r < whole; ++r)
            FUZZ_CHECK(records[r + 1][0] == "r" + std::to_string(r));
        return 0;
    }

    std::istringstream in(table);
    std::ostringstream out;
    app::BatchOptions options;
    options.threads = 1;
    app::BatchSummary summary;
    try {
        summary = app::RunBatch(in, out, options);
    } catch (const app::BatchError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        FUZZ_CHECK(!"a well-formed table was refused");
    }
    FUZZ_CHECK(summary.rows == static_cast<std::uint64_t>(rows));
    const auto records = Records(out.str(), delimiter);
    FUZZ_CHECK(records.size() == static_cast<std::size_t>(rows) + 1);
    for (int r = 0; r < rows; ++r) {
        const auto& record = records[static_cast<std::size_t>(r) + 1];
        FUZZ_CHECK(record.size() == records[0].size());
        FUZZ_CHECK(record[0] == "r" + std::to_string(r));
    }
    return 0;
}
