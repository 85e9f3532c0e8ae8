#pragma once
// A strict reader of RFC 4180 text, to check what the table mode writes: a
// UTF-8 byte order mark is dropped, fields may be quoted ("" for a quote
// inside), and rows end in the line ends asked for. It reads what it can and
// lists each departure from that form, so that a test or a fuzz target can
// report it in its own way.

#include <cstddef>
#include <string>
#include <vector>

struct Rfc4180Text {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> faults;  // empty when the text is well-formed
};

enum class RowEnds { Lf, CrLf, LfOrCrLf };

inline Rfc4180Text ReadRfc4180(const std::string& text, char delimiter, RowEnds ends)
{
    Rfc4180Text out;
    const std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    std::vector<std::vector<std::string>>& records = out.records;
    records.emplace_back();
    std::string field;
    bool inQuotes = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += '"', ++i;
            else if (c == '"')
                inQuotes = false;
            else
                field += c;
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == delimiter) {
            records.back().push_back(field), field.clear();
        } else if (c == '\r') {
            // A lone CR ends a row for other readers.
            if (ends == RowEnds::Lf || i + 1 >= text.size() || text[i + 1] != '\n')
                out.faults.push_back("a CR outside quotes at " + std::to_string(i));
        } else if (c == '\n') {
            if (ends == RowEnds::CrLf && (i == start || text[i - 1] != '\r'))
                out.faults.push_back("an LF without CR at " + std::to_string(i));
            records.back().push_back(field), field.clear();
            records.emplace_back();
        } else {
            field += c;
        }
    }
    if (inQuotes || !field.empty() || !records.back().empty())
        out.faults.push_back("the text does not end in a row end");
    else
        records.pop_back();
    return out;
}
