#include "FigureText.h"

#include "NumberText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

namespace app {

namespace {

using Real = long double;

// The text of n * 10^p (n a whole number, |n| < 10^18), with n's sign.
std::string Decimal(std::int64_t n, long long p, char decimalMark)
{
    if (n == 0)
        return "0";
    const std::string digits = std::to_string(n < 0 ? -n : n);
    const long long length = static_cast<long long>(digits.size());
    const long long exponent = length - 1 + p;  // of the leading digit
    std::string out = n < 0 ? "-" : "";
    if (p <= 0 && exponent >= -4 && exponent < 15) {
        if (p == 0)
            return out + digits;
        const long long decimals = -p;
        if (decimals >= length)
            return out + "0" + decimalMark + std::string(static_cast<std::size_t>(decimals - length), '0') + digits;
        return out + digits.substr(0, static_cast<std::size_t>(length - decimals)) + decimalMark +
               digits.substr(static_cast<std::size_t>(length - decimals));
    }
    out += digits[0];
    if (length > 1)
        out += decimalMark + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    const long long magnitude = exponent < 0 ? -exponent : exponent;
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

// One end of a range as its exact decimal value, so that every decision on
// its digits is exact: the same for the same value on every platform, with no
// division by an inexact power of ten.
struct Exact {
    bool negative = false;
    platform::ExactDecimal decimal;  // |value| = 0.digits × 10^point

    explicit Exact(Real value) : negative(value < 0), decimal(platform::ExactDecimalOf(value)) {}

    bool IsZero() const { return decimal.digits.empty(); }
    // The power of ten of the leading digit.
    long long Exponent() const { return decimal.point - 1; }
};

enum class Toward { Floor, Ceiling, Nearest };

// The value in whole units of 10^p, rounded as asked (to the nearest: ties to
// even). The caller keeps the quotient below 10^18.
std::int64_t Units(const Exact& x, long long p, Toward toward)
{
    const std::string& digits = x.decimal.digits;
    const long long size = static_cast<long long>(digits.size());
    const long long whole = x.decimal.point - p;  // digits before the unit's point
    std::int64_t magnitude = 0;
    for (long long i = 0; i < whole; ++i)
        magnitude = magnitude * 10 + (i < size ? digits[static_cast<std::size_t>(i)] - '0' : 0);
    // What is left below the unit: none, below a half, a half, above a half.
    const long long first = std::max(whole, 0LL);
    const bool rest = first < size;
    int half = -1;  // below
    if (rest && whole >= 0) {
        const char next = digits[static_cast<std::size_t>(first)];
        if (next > '5' || (next == '5' && first + 1 < size))
            half = 1;
        else if (next == '5')
            half = 0;
    }
    bool up = false;  // away from zero
    switch (toward) {
    case Toward::Floor: up = rest && x.negative; break;
    case Toward::Ceiling: up = rest && !x.negative; break;
    case Toward::Nearest: up = rest && (half > 0 || (half == 0 && magnitude % 2 != 0)); break;
    }
    if (up)
        ++magnitude;
    return x.negative ? -magnitude : magnitude;
}

} // namespace

std::string FigureText(const Figure& figure, char decimalMark, int maxDigits)
{
    // Nothing but a number: a range that is not one has no text.
    if (!std::isfinite(figure.low) || !std::isfinite(figure.high) || !(figure.low <= figure.high))
        return std::string();
    maxDigits = std::clamp(maxDigits, 1, 17);
    // Below this, the x87's long double is subnormal and its quotients lose
    // digits: 1e-4900 rounded down to the x87's 64 bits, the same value in
    // any long double (1e-4900L would be above 1e-4900 in a wider one).
    constexpr Real kSmallest = 0xBBB4DF56BAF62972p-16341L;
    Real low = figure.low;
    Real high = figure.high;
    if (std::fabs(low) < kSmallest)
        low = 0;
    if (std::fabs(high) < kSmallest)
        high = figure.rounding == Rounding::Up && high > 0 ? kSmallest : 0;
    if (low == 0 && high == 0)
        return "0";

    const Exact a(low);
    const Exact b(high);
    // The power of ten of the leading digit of the larger end.
    const long long e = std::fabs(low) > std::fabs(high) ? a.Exponent() : b.Exponent();

    for (int k = maxDigits; k >= 1; --k) {
        const long long p = e - k + 1;
        std::int64_t units = 0;
        if (figure.rounding == Rounding::Nearest) {
            // Both ends round to the same text: the exact value, between them, does too.
            units = Units(a, p, Toward::Nearest);
            if (Units(b, p, Toward::Nearest) != units)
                continue;
        } else {
            // Outward, within one unit of every value of the range: the range
            // lies within one unit, [floor(low), floor(low) + 1] or
            // [ceil(high) - 1, ceil(high)].
            const std::int64_t floor = Units(a, p, Toward::Floor);
            const std::int64_t ceiling = Units(b, p, Toward::Ceiling);
            if (ceiling - floor > 1)
                continue;
            units = figure.rounding == Rounding::Down ? floor : ceiling;
        }
        const std::string text = Decimal(units, p, decimalMark);
        if (FractionDigits(text, decimalMark) == 3)
            continue;
        return text;
    }
    // Not one digit holds (a range that straddles zero, or one as wide as its
    // values): the figure rounded at the unit above its leading digit.
    const Exact middle(low / 2 + high / 2);
    for (long long p = e + 1;; ++p) {
        std::int64_t units = 0;
        switch (figure.rounding) {
        case Rounding::Down: units = Units(a, p, Toward::Floor); break;
        case Rounding::Up: units = Units(b, p, Toward::Ceiling); break;
        case Rounding::Nearest: units = Units(middle, p, Toward::Nearest); break;
        }
        const std::string text = Decimal(units, p, decimalMark);
        if (FractionDigits(text, decimalMark) != 3)
            return text;
    }
}

std::string FixedFigureText(const Figure& figure, char decimalMark, int decimals)
{
    if (!std::isfinite(figure.low) || !std::isfinite(figure.high) || !(figure.low <= figure.high))
        return std::string();
    if (figure.low == 0 && figure.high == 0)
        return decimals > 0 ? "0" + std::string(1, decimalMark) + std::string(static_cast<std::size_t>(decimals), '0')
                            : "0";
    if (std::max(std::fabs(figure.low), std::fabs(figure.high)) >= 1e14L)
        return FigureText(figure, decimalMark);
    const Exact a(figure.low);
    const Exact b(figure.high);
    // Units of 10^-d below 10^18: d up to 17 for a figure below 10.
    const int most = std::max(decimals, 17 - static_cast<int>(std::max(a.Exponent(), b.Exponent())) - 1);
    for (int d = decimals; d <= most; ++d) {
        std::int64_t units = 0;
        switch (figure.rounding) {
        case Rounding::Down: units = Units(a, -d, Toward::Floor); break;
        case Rounding::Up: units = Units(b, -d, Toward::Ceiling); break;
        case Rounding::Nearest:
            units = Units(a, -d, Toward::Nearest);
            if (Units(b, -d, Toward::Nearest) != units)
                continue;
            break;
        }
        if (units == 0)
            break;  // only zeros: the significant digits below
        std::string text = Decimal(units, -d, decimalMark);
        if (text.find('e') != std::string::npos)
            break;
        // Decimal leaves off the zeros of a whole number; the fixed form has them.
        if (d > 0 && text.find(decimalMark) == std::string::npos)
            text += decimalMark + std::string(static_cast<std::size_t>(d), '0');
        return text;
    }
    return FigureText(figure, decimalMark, 3);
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
