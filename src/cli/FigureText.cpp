#include "FigureText.h"

#include "NumberText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

namespace app {

namespace {

using Real = long double;

// The text of n * 10^p (n a whole number), with the sign of `negative`.
// Digits come from the platform's FixedText of the whole number n.
std::string Decimal(Real n, int p, bool negative, char decimalMark)
{
    if (n == 0)
        return "0";
    const std::string digits = platform::FixedText(n, 0);
    const int length = static_cast<int>(digits.size());
    const int exponent = length - 1 + p;  // of the leading digit
    std::string out = negative ? "-" : "";
    if (p <= 0 && exponent >= -4 && exponent < 15) {
        if (p == 0)
            return out + digits;
        const int decimals = -p;
        if (decimals >= length)
            return out + "0" + decimalMark + std::string(static_cast<std::size_t>(decimals - length), '0') + digits;
        return out + digits.substr(0, static_cast<std::size_t>(length - decimals)) + decimalMark +
               digits.substr(static_cast<std::size_t>(length - decimals));
    }
    out += digits[0];
    if (length > 1)
        out += decimalMark + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10)
        out += '0';
    return out + std::to_string(magnitude);
}

// The digits after the decimal mark (of the mantissa, in scientific notation).
std::size_t FractionDigits(const std::string& text, char decimalMark)
{
    const auto mark = text.find(decimalMark);
    if (mark == std::string::npos)
        return 0;
    const auto end = text.find('e', mark);
    return (end == std::string::npos ? text.size() : end) - mark - 1;
}

Real PowerOfTen(int p) { return std::pow(Real{10}, static_cast<Real>(p)); }

// A quotient within a few units of its last place of a whole number is taken
// for it: the division by an inexact power of ten rounds by as much, and a
// bound that lies on a decimal of the unit (100, 0.5) must stay on it.
Real Snapped(Real q)
{
    const Real whole = std::nearbyint(q);
    return std::fabs(q - whole) <= 4 * std::numeric_limits<Real>::epsilon() * std::fabs(q) ? whole : q;
}

// The whole number of units that prints the range at this unit, if it holds:
// to the nearest when both ends round to it (the exact value then does too);
// down, when it lies at most one unit below the range's top; up, likewise.
std::optional<Real> Units(Real low, Real high, Real unit, Rounding rounding)
{
    const Real a = Snapped(low / unit);
    const Real b = Snapped(high / unit);
    switch (rounding) {
    case Rounding::Nearest:
        if (std::nearbyint(a) == std::nearbyint(b))
            return std::nearbyint(a);
        return std::nullopt;
    case Rounding::Down:
        if (b <= std::floor(a) + 1)
            return std::floor(a);
        return std::nullopt;
    case Rounding::Up:
        if (a >= std::ceil(b) - 1)
            return std::ceil(b);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::string FigureText(const Figure& figure, char decimalMark, int maxDigits)
{
    // Below this, long double is subnormal and its quotients lose digits.
    constexpr Real kSmallest = 1e-4900L;
    Real low = figure.low;
    Real high = figure.high;
    if (std::fabs(low) < kSmallest)
        low = 0;
    if (std::fabs(high) < kSmallest)
        high = figure.rounding == Rounding::Up && high > 0 ? kSmallest : 0;
    if (low == 0 && high == 0)
        return "0";

    const Real largest = std::max(std::fabs(low), std::fabs(high));
    int e = static_cast<int>(std::floor(std::log10(largest)));
    if (largest >= PowerOfTen(e + 1))
        ++e;
    else if (largest < PowerOfTen(e))
        --e;

    for (int k = maxDigits; k >= 1; --k) {
        const int p = e - k + 1;
        const std::optional<Real> units = Units(low, high, PowerOfTen(p), figure.rounding);
        if (!units)
            continue;
        const std::string text = Decimal(std::fabs(*units), p, *units < 0, decimalMark);
        if (FractionDigits(text, decimalMark) == 3)
            continue;
        return text;
    }
    // Not one digit holds (a range that straddles zero, or one as wide as its
    // values): the figure rounded at the unit above its leading digit.
    for (int p = e + 1;; ++p) {
        const Real unit = PowerOfTen(p);
        Real a = 0;
        switch (figure.rounding) {
        case Rounding::Down: a = std::floor(low / unit); break;
        case Rounding::Up: a = std::ceil(high / unit); break;
        case Rounding::Nearest: a = std::nearbyint((low / 2 + high / 2) / unit); break;
        }
        const std::string text = Decimal(std::fabs(a), p, a < 0, decimalMark);
        if (FractionDigits(text, decimalMark) != 3)
            return text;
    }
}

std::string EchoText(double value, char decimalMark)
{
    std::string text = platform::ShortestText(value);
    const auto point = text.find('.');
    if (point != std::string::npos)
        text[point] = decimalMark;
    if (FractionDigits(text, decimalMark) == 3) {
        const auto e = text.find('e');
        text.insert(e == std::string::npos ? text.size() : e, "0");
    }
    return text;
}

} // namespace app
