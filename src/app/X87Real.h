#pragma once
// Arithmetic that rounds as the x87's long double does (64-bit mantissa, to
// the nearest, ties to even) on every platform, with exp and log of its own,
// so that the table's probabilities come out the same, bit for bit, natively
// and in WebAssembly, where long double is a 113-bit float in software.
//
// Natively (long double is the x87's) an X87Real is a long double and its
// operations are the unit's own. On a wider long double each operation is
// computed there and rounded to 64 bits: the x87's result, unless the wider
// result lies exactly halfway between two x87 values (the exact one does not),
// a chance of some 2^-49 per operation. Exp, Log and Log1p are sequences of
// such operations, not the C library's functions, which differ between
// platforms (WebAssembly's compute in double). Values in the x87's subnormal
// range (below 3.4e-4932) are not rounded as the x87 rounds them.

#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>
#include <limits>

namespace app {

// value rounded to the x87's 64-bit mantissa; value itself where long double
// is the x87's.
inline long double RoundToX87(long double value)
{
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        return value;
    } else {
        if (value == 0 || !std::isfinite(value))
            return value;
        // Added to a number whose last place is 2^(e - 63), e being value's
        // binary exponent, value loses the bits below that place.
        constexpr int kShift = std::numeric_limits<long double>::digits - 64;
        const long double magnitude = std::fabs(value);
        const long double big = std::ldexp(1.0L, std::ilogb(magnitude) + kShift);
        const long double rounded = (magnitude + big) - big;
        return value < 0 ? -rounded : rounded;
    }
}

class X87Real {
public:
    constexpr X87Real() = default;
    // Rounds to the x87's precision; whole numbers and the constants used
    // here are exact.
    X87Real(long double value) : value_(RoundToX87(value)) {}  // NOLINT: implicit, as for a number
    X87Real(double value) : value_(value) {}                   // NOLINT: a double is exact
    X87Real(int value) : value_(value) {}                      // NOLINT

    long double Value() const { return value_; }

    friend X87Real operator+(X87Real a, X87Real b) { return X87Real(a.value_ + b.value_); }
    friend X87Real operator-(X87Real a, X87Real b) { return X87Real(a.value_ - b.value_); }
    friend X87Real operator*(X87Real a, X87Real b) { return X87Real(a.value_ * b.value_); }
    friend X87Real operator/(X87Real a, X87Real b) { return X87Real(a.value_ / b.value_); }
    X87Real operator-() const { return Exact(-value_); }
    X87Real& operator+=(X87Real b) { return *this = *this + b; }
    X87Real& operator-=(X87Real b) { return *this = *this - b; }
    X87Real& operator*=(X87Real b) { return *this = *this * b; }
    X87Real& operator/=(X87Real b) { return *this = *this / b; }
    friend bool operator==(X87Real a, X87Real b) { return a.value_ == b.value_; }
    friend std::partial_ordering operator<=>(X87Real a, X87Real b) { return a.value_ <=> b.value_; }

    // A value already of the x87's precision (exact operations: sign, scaling
    // by a power of two).
    static X87Real Exact(long double value)
    {
        X87Real x;
        x.value_ = value;
        return x;
    }

private:
    long double value_ = 0;
};

inline X87Real Abs(X87Real x) { return X87Real::Exact(std::fabs(x.Value())); }
inline X87Real Sqrt(X87Real x) { return X87Real(std::sqrt(x.Value())); }
// 2^n for -16382 <= n <= 16383, on the x87: its bits written out (an
// exponent with its bias and the explicit leading one).
inline long double X87PowerOfTwo(int n)
{
    const std::uint64_t mantissa = std::uint64_t{1} << 63;
    const std::uint16_t exponent = static_cast<std::uint16_t>(n + 16383);
    long double value = 0;
    std::memcpy(&value, &mantissa, sizeof mantissa);
    std::memcpy(reinterpret_cast<unsigned char*>(&value) + sizeof mantissa, &exponent, sizeof exponent);
    return value;
}

// x 2^n, exact while the result is normal. On the x87, where 2^n is a long
// double, one multiplication, rounded as ldexp rounds (once, to the nearest);
// ldexp is a call into the C library.
inline X87Real Scale(X87Real x, int n)
{
    if constexpr (std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384) {
        if (n >= -16382 && n <= 16383)
            return X87Real::Exact(x.Value() * X87PowerOfTwo(n));
    }
    return X87Real::Exact(std::ldexp(x.Value(), n));
}
inline bool IsFinite(X87Real x) { return std::isfinite(x.Value()); }

// e^x, within 4 units of the x87's last place of the exact value of e^x for
// the x given (which carries no error here); 0 below -11400, an overflow
// (infinity and the unit's flag) above 11356.
X87Real Exp(X87Real x);
// ln x for x > 0, within 4 units of its last place; a division by zero for
// x = 0 and an invalid operation below.
X87Real Log(X87Real x);
// ln(1 + x) for x > -1, within 5 units of its last place.
X87Real Log1p(X87Real x);

} // namespace app
