// Fixed-point number formatting for the user, independent of the process locale.

#include "Metrics_Papers_German.h"

#include "DecimalSeparator.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace Metrics_Papers_German {

std::string FormatFixed(double value, int decimals, int minWidth)
{
    decimals = std::max(decimals, 0);
    // The longest fixed form of a double: sign, 309 integer digits, point, decimals.
    std::vector<char> buf(static_cast<std::size_t>(decimals) + 320);
    // to_chars rounds the exact binary value to the requested decimals, as printf
    // does, and keeps the minus sign of negative values that round to zero and of
    // -0.0.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                 std::chars_format::fixed, decimals);
    const std::string plain(buf.data(), r.ptr);

    std::string out;
    // The width counts characters, as in the plain form with its point.
    if (static_cast<int>(plain.size()) < minWidth)
        out.assign(static_cast<std::size_t>(minWidth) - plain.size(), ' ');
    for (const char c : plain) {
        if (c == '.')
            out += platform::DecimalSeparator();
        else
            out += c;
    }
    return out;
}

} // namespace Metrics_Papers_German
