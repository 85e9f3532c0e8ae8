// The data-file reader on arbitrary bytes, whole or as the start of a longer
// file: it either fills the three rows or stops with "Invalid numeric input"
// after the rows it has filled; every text it puts into a row is accepted again
// by the entry rules and stands for the file's number to six significant digits.

#include "Errors.h"
#include "FuzzCheck.h"
#include "Metrics_Papers_German.h"
#include "NormativeData.h"
#include "RecordingServices.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The numbers of the file as the reading rule cuts them: up to a Ctrl-Z, split
// at every character of code 32 or below, at most 64 characters each.
std::vector<std::string_view> Tokens(std::string_view bytes)
{
    if (const auto z = bytes.find('\x1A'); z != std::string_view::npos)
        bytes = bytes.substr(0, z);
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) <= 32) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) > 32 && j - i < 64)
            ++j;
        out.push_back(bytes.substr(i, j - i));
        i = j;
    }
    return out;
}

void Check(std::string_view bytes, bool complete)
{
    static platform::RecordingServices& ui = *new platform::RecordingServices;
    app::EntryTexts texts;
    bool failed = false;
    try {
        app::ReadSavedValues(bytes, complete, 3, texts);
    } catch (const platform::EInOutError& e) {
        FUZZ_CHECK(std::string_view(e.what()) == "Invalid numeric input");
        failed = true;
    }
    // Filled rows come first; nothing beyond row 3 is touched.
    std::size_t filled = 0;
    while (filled < 3 && !texts[filled].empty())
        ++filled;
    for (std::size_t i = filled; i < texts.size(); ++i)
        FUZZ_CHECK(texts[i].empty());
    FUZZ_CHECK(failed ? filled < 3 : filled == 3);

    const auto tokens = Tokens(bytes);
    for (std::size_t i = 0; i < filled; ++i) {
        ui.Clear();
        const double shown = Metrics_Papers_German::ReadEntry(texts[i], "Mittelwert:");
        FUZZ_CHECK(!Metrics_Papers_German::EntryError && ui.events.empty());
        if (i >= tokens.size()) {
            FUZZ_CHECK(texts[i] == "0");  // at the end of the file
            continue;
        }
        std::string_view token = tokens[i];
        const bool negative = token.front() == '-';
        if (token.front() == '-' || token.front() == '+')
            token.remove_prefix(1);
        double value = 0;
        const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
        FUZZ_CHECK(r.ptr == token.data() + token.size());
        if (r.ec == std::errc::result_out_of_range)
            value = 0;  // only a vanishing number is read at all
        if (negative)
            value = -value;
        FUZZ_CHECK(std::fabs(shown - value) <= 5e-6 * std::fabs(value) + 1e-300);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes, true);
    Check(bytes, false);
    return 0;
}
