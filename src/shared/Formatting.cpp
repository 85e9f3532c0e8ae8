// Fixed-point number formatting for the user, independent of the process locale.

#include "Metrics_Papers_German.h"

#include "DecimalSeparator.h"
#include "NumberText.h"

#include <algorithm>

namespace Metrics_Papers_German {

std::string FormatFixed(double value, int decimals, int minWidth)
{
    // The exact binary value rounded to the requested decimals, as printf does,
    // with the minus sign of negative values that round to zero and of -0.0.
    const std::string plain = platform::FixedText(value, std::max(decimals, 0));

    // The width counts characters, as in the plain form with its point.
    std::string out;
    if (static_cast<int>(plain.size()) < minWidth)
        out.assign(static_cast<std::size_t>(minWidth) - plain.size(), ' ');
    return out + platform::WithDecimalSeparator(plain);
}

} // namespace Metrics_Papers_German
