// The normative-data file: written on every accepted computation, read at start,
// deleted by "Daten löschen".

#include "NormativeData.h"

#include "DataLocation.h"
#include "Directories.h"
#include "Errors.h"
#include "Files.h"
#include "Metrics_Papers_German.h"
#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace app {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kMaxNumberLength = 64;

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the usual decimal form: optional sign, digits with an optional point and
// fraction (at least one digit in all), optional exponent of "E" or "e", an
// optional sign and at least one digit. Tells whether the exponent is negative.
bool IsDecimalNumber(std::string_view s, bool& negativeExponent)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    negativeExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negativeExponent = s[i++] == '-';
        std::size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == s.size();
}

// Converts one number of the file, with a point as the decimal separator
// whatever the locale.
double ConvertNumber(std::string_view token)
{
    bool negativeExponent = false;
    if (!IsDecimalNumber(token, negativeExponent))
        throw platform::EInOutError(platform::kInvalidNumericInput);
    const bool negative = token.front() == '-';
    if (token.front() == '+' || token.front() == '-')
        token.remove_prefix(1);
    double value = 0;
    const auto r = platform::ReadDouble(token.data(), token.data() + token.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // With at most 64 characters a number can leave the double's range
        // downwards only through a negative exponent: it is then zero. Upwards it
        // does not convert.
        if (!negativeExponent)
            throw platform::EInOutError(platform::kInvalidNumericInput);
        value = 0;
    } else if (r.ec != std::errc() || r.ptr != token.data() + token.size()) {
        throw platform::EInOutError(platform::kInvalidNumericInput);
    }
    return negative ? -value : value;
}

} // namespace

std::string SixDigitText(double value)
{
    if (value == 0)
        return "0";
    // Six significant digits, correctly rounded: "d.ddddde±x".
    const std::string text = platform::ScientificText(value, 5);
    const std::string_view sci(text);
    const bool negative = sci.front() == '-';
    const std::size_t e = sci.find('e');
    std::string digits;
    for (const char c : sci.substr(0, e))
        if (IsDigit(c))
            digits += c;
    int exponent = 0;
    std::string_view exp = sci.substr(e + 1);
    if (exp.front() == '+')
        exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // Place the point: the first digit stands for 10^exponent.
    std::string out = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else if (exponent + 1 >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(exponent) + 1);
        out += '.';
        out += digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    return out;
}

std::string DataFilePath()
{
    const std::string& name = Metrics_Papers_German::DataFileName.empty()
                                  ? std::string(Metrics_Papers_German::kDataFileName)
                                  : Metrics_Papers_German::DataFileName;
    return DataDirectory() + "/" + name;
}

std::string DataFileBytes(const EntryTexts& texts)
{
    std::string line;
    for (const auto& text : texts)
        line += text + ' ';
    return platform::Utf8ToWindows1252(line);
}

void SaveCurrentData(const std::string& path, const EntryTexts& texts)
{
    // Written beside the old file and renamed over it: a failed save leaves the
    // previous sample in place.
    platform::CreateFolderOfFile(path);  // the user's data folder may not exist yet
    platform::WriteFileAtomically(path, DataFileBytes(texts));
}

void ReadSavedValues(std::string_view bytes, bool complete, int count, EntryTexts& texts)
{
    // A Ctrl-Z ends the text, wherever it stands.
    if (const auto z = bytes.find(kCtrlZ); z != std::string_view::npos) {
        bytes = bytes.substr(0, z);
        complete = true;
    }

    const int rows = std::clamp(count, 0, static_cast<int>(texts.size()));
    std::size_t pos = 0;
    for (int row = 0; row < rows; ++row) {
        while (pos < bytes.size() && IsSeparator(bytes[pos]))
            ++pos;
        // Only the start of a long file has been read: a number that would
        // run into what was not read cannot be told from the end of the file.
        const auto beyondRead = [&](std::size_t at) { return !complete && at >= bytes.size(); };
        if (beyondRead(pos))
            throw platform::EInOutError(platform::kInvalidNumericInput);
        double value = 0;  // at the end of the file
        if (pos < bytes.size()) {
            std::size_t end = pos;
            while (end < bytes.size() && !IsSeparator(bytes[end]) && end - pos < kMaxNumberLength)
                ++end;
            if (end - pos < kMaxNumberLength && beyondRead(end))
                throw platform::EInOutError(platform::kInvalidNumericInput);
            value = ConvertNumber(bytes.substr(pos, end - pos));
            pos = end;
        }
        texts[static_cast<std::size_t>(row)] = SixDigitText(value);
    }
}

void LoadPreviousData(const std::string& path, int count, EntryTexts& texts)
{
    if (!platform::FileExists(path))
        return;
    // Three numbers of at most 64 characters with their separators need far
    // less than this; a longer file (or /dev/zero behind a link, which is not a
    // regular file and refused) is not read any further.
    const platform::FilePrefix prefix = platform::ReadFilePrefix(path, kMaxDataFileBytes);
    ReadSavedValues(prefix.bytes, prefix.complete, count, texts);
}

void DeleteDataFile(const std::string& path)
{
    if (platform::FileExists(path))
        platform::DeleteFileQuietly(path);
}

} // namespace app
