#include "TypedDecimal.h"

#include "X87Real.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Drops leading zeros; trailing zeros move into the exponent.
TypedDecimal Normalised(TypedDecimal d)
{
    const auto first = d.digits.find_first_not_of('0');
    if (first == std::string::npos)
        return {};
    d.digits.erase(0, first);
    const auto last = d.digits.find_last_not_of('0');
    d.exponent += static_cast<long long>(d.digits.size() - 1 - last);
    d.digits.erase(last + 1);
    return d;
}

// a - b for digit strings of equal length with a >= b.
std::string Subtract(const std::string& a, const std::string& b)
{
    std::string out(a.size(), '0');
    int borrow = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        int d = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = d < 0;
        out[i] = static_cast<char>('0' + (d + (borrow ? 10 : 0)));
    }
    return out;
}

std::string Add(const std::string& a, const std::string& b)
{
    std::string out(a.size() + 1, '0');
    int carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const int d = (a[i] - '0') + (b[i] - '0') + carry;
        carry = d / 10;
        out[i + 1] = static_cast<char>('0' + d % 10);
    }
    out[0] = static_cast<char>('0' + carry);
    return out;
}

// 10^k, exact for 0 <= k <= 27 (5^27 fits the x87's 64-bit mantissa).
long double PowerOfTen(int k)
{
    long double p = 1;
    for (int i = 0; i < k; ++i)
        p *= 10;
    return p;
}

} // namespace

std::optional<TypedDecimal> TypedDecimalOf(std::string_view text)
{
    TypedDecimal d;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    bool point = false;
    bool anyDigit = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            d.digits += c;
            anyDigit = true;
            if (point)
                --d.exponent;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E')
            return std::nullopt;
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i == text.size())
            return std::nullopt;
        long long e = 0;
        for (; i < text.size(); ++i) {
            if (!IsDigit(text[i]))
                return std::nullopt;
            // Beyond any double the number is refused anyway; keep e finite.
            e = std::min<long long>(e * 10 + (text[i] - '0'), 1000000000);
        }
        d.exponent += negativeExponent ? -e : e;
    }
    const bool negative = d.negative;
    d = Normalised(std::move(d));
    d.negative = negative && !d.digits.empty();
    return d;
}

TypedDecimal Difference(const TypedDecimal& a, const TypedDecimal& b)
{
    if (b.digits.empty())
        return a;
    if (a.digits.empty()) {
        TypedDecimal d = b;
        d.negative = !b.negative;
        return d;
    }
    // Both on the exponent of the smaller last place, of equal length.
    const long long exponent = std::min(a.exponent, b.exponent);
    std::string x = a.digits + std::string(static_cast<std::size_t>(a.exponent - exponent), '0');
    std::string y = b.digits + std::string(static_cast<std::size_t>(b.exponent - exponent), '0');
    const std::size_t width = std::max(x.size(), y.size());
    x.insert(0, width - x.size(), '0');
    y.insert(0, width - y.size(), '0');
    TypedDecimal d;
    d.exponent = exponent;
    if (a.negative != b.negative) {  // |a| + |b|, with a's sign
        d.digits = Add(x, y);
        d.negative = a.negative;
    } else if (x >= y) {
        d.digits = Subtract(x, y);
        d.negative = a.negative;
    } else {
        d.digits = Subtract(y, x);
        d.negative = !a.negative;
    }
    const bool negative = d.negative;
    d = Normalised(std::move(d));
    d.negative = negative && !d.digits.empty();
    return d;
}

long double ValueOf(const TypedDecimal& decimal)
{
    if (decimal.digits.empty())
        return 0;
    // The 38 leading digits as one integer (below 10^38 < 2^127), rounded once
    // to long double; the digits after them change it by less than 1e-37.
    const std::size_t taken = std::min<std::size_t>(decimal.digits.size(), 38);
    unsigned __int128 whole = 0;
    for (std::size_t i = 0; i < taken; ++i)
        whole = whole * 10 + static_cast<unsigned>(decimal.digits[i] - '0');
    long long exponent = decimal.exponent + static_cast<long long>(decimal.digits.size() - taken);
    // Each step rounded as the x87 rounds it, on every platform (see X87Real.h).
    long double value = RoundToX87(static_cast<long double>(whole));
    // One more rounding where the power of ten is exact; a few where it is not.
    while (exponent > 27 && std::isfinite(value)) {
        value = RoundToX87(value * PowerOfTen(27));
        exponent -= 27;
    }
    while (exponent < -27 && value != 0) {
        value = RoundToX87(value / PowerOfTen(27));
        exponent += 27;
    }
    value = RoundToX87(exponent >= 0 ? value * PowerOfTen(static_cast<int>(exponent))
                                     : value / PowerOfTen(static_cast<int>(-exponent)));
    return decimal.negative ? -value : value;
}

} // namespace app
