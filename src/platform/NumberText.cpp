// Numbers as text through the standard library's std::to_chars and
// std::from_chars, which are exact and know no locale; where the standard
// library lacks their floating-point forms, through the exact conversions of
// ExactNumberText.h, which give the same results.

#include "NumberText.h"

#include "ExactNumberText.h"

#include <version>

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace platform {

ExactDecimal ExactDecimalOf(long double value) { return exact::ExactDecimalOf(value); }

std::string FixedText(long double value, int decimals)
{
    // Sign, the integer digits (a binary exponent e gives at most e log10(2) + 1),
    // point, decimals; "-inf" and "-nan" fit too.
    const int exponent = std::isfinite(value) && value != 0 ? std::max(std::ilogb(value), 0) : 0;
    std::vector<char> buf(static_cast<std::size_t>(std::max(decimals, 0)) +
                          static_cast<std::size_t>(exponent) * 30103 / 100000 + 8);
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                                 std::max(decimals, 0));
    return std::string(buf.data(), r.ptr);
}

std::string ScientificText(double value, int decimals)
{
    std::vector<char> buf(static_cast<std::size_t>(std::max(decimals, 0)) + 16);
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific,
                                 std::max(decimals, 0));
    return std::string(buf.data(), r.ptr);
}

std::string ShortestText(double value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

ReadResult ReadDouble(const char* first, const char* last, double& value)
{
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    return {r.ptr, r.ec};
}

} // namespace platform

#else

namespace platform {

ExactDecimal ExactDecimalOf(long double value) { return exact::ExactDecimalOf(value); }

std::string FixedText(long double value, int decimals) { return exact::FixedText(value, decimals); }

std::string ScientificText(double value, int decimals) { return exact::ScientificText(value, decimals); }

std::string ShortestText(double value) { return exact::ShortestText(value); }

ReadResult ReadDouble(const char* first, const char* last, double& value)
{
    return exact::ReadDouble(first, last, value);
}

} // namespace platform

#endif

namespace platform {

std::string TrimmedFixedText(long double value, int decimals)
{
    std::string text = FixedText(value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    return text;
}

} // namespace platform
