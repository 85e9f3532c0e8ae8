// expl, logl and log1pl to the precision of a 128-bit long double.
//
// The C library of WebAssembly computes these three in double (an exp of 800
// overflows there, a log of 1e-400 is minus infinity), which the x87 unit's
// extended range and 64-bit mantissa do not. These take their place at link
// time (they are linked as objects, ahead of the C library's archive) and raise
// the faults the unit raises: the log of zero a division by zero, of a negative
// number an invalid operation, an exp beyond the range an overflow.
//
// Each reduces its argument to a short interval and sums a fixed Taylor or
// atanh series there, good to a few units of 1e-34.

#include "FloatingPoint.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

// ln 2 split so that k * kLn2High is exact for |k| < 2^16.
constexpr long double kLn2High = 0x1.62e42fefa39ef35793c767300000p-1L;
constexpr long double kLn2Low = 0x1.f97b57a079a193394c5b16c5068cp-103L;
constexpr long double kLn2 = 0x1.62e42fefa39ef35793c7673007e6p-1L;
constexpr long double kSqrtHalf = 0.7071067811865475244008443621048490392848L;

// ln(LDBL_MAX) and ln of half the smallest subnormal: beyond them exp
// overflows, or is 0.
constexpr long double kExpOverflow = 11356.52340629414394949193107797076489L;
constexpr long double kExpUnderflow = -11433.46;

constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// 1/n! for n = 0 .. 15.
constexpr int kExpTerms = 16;
constexpr std::array<long double, kExpTerms> ExpCoefficients()
{
    std::array<long double, kExpTerms> c{};
    long double f = 1;
    for (int n = 0; n < kExpTerms; ++n) {
        if (n > 0)
            f *= n;
        c[n] = 1 / f;
    }
    return c;
}
constexpr auto kExp = ExpCoefficients();

// 1/(2n + 1) for the atanh series.
constexpr int kAtanhTerms = 25;
constexpr std::array<long double, kAtanhTerms> AtanhCoefficients()
{
    std::array<long double, kAtanhTerms> c{};
    for (int n = 0; n < kAtanhTerms; ++n)
        c[n] = 1.0L / (2 * n + 1);
    return c;
}
constexpr auto kAtanh = AtanhCoefficients();

// 2 atanh(s) = ln((1 + s) / (1 - s)) for |s| <= 0.172.
long double TwiceAtanh(long double s)
{
    const long double s2 = s * s;
    long double sum = kAtanh[kAtanhTerms - 1];
    for (int n = kAtanhTerms - 2; n >= 0; --n)
        sum = sum * s2 + kAtanh[n];
    return 2 * s * sum;
}

// ln x for finite x > 0.
long double LogPositive(long double x)
{
    int k = 0;
    long double f = std::frexp(x, &k);  // [0.5, 1)
    if (f < kSqrtHalf) {
        f *= 2;
        --k;
    }
    const long double s = (f - 1) / (f + 1);
    return k * kLn2High + (k * kLn2Low + TwiceAtanh(s));
}

} // namespace

extern "C" {

long double expl(long double x)
{
    if (std::isnan(x))
        return x;
    if (x > kExpOverflow) {
        if (x != kInf)
            platform::RaiseFault(platform::kOverflowFault);
        return kInf;
    }
    if (x < kExpUnderflow)
        return 0;
    // x = k ln 2 + r, |r| <= ln 2 / 2; e^r = (e^(r/16))^16.
    const long double k = std::nearbyint(x / kLn2);
    const long double r = ((x - k * kLn2High) - k * kLn2Low) / 16;
    long double e = kExp[kExpTerms - 1];
    for (int n = kExpTerms - 2; n >= 0; --n)
        e = e * r + kExp[n];
    for (int i = 0; i < 4; ++i)
        e *= e;
    return std::ldexp(e, static_cast<int>(k));
}

long double logl(long double x)
{
    if (std::isnan(x))
        return x;
    if (x < 0) {
        platform::RaiseFault(platform::kInvalidFault);
        return kNaN;
    }
    if (x == 0) {
        platform::RaiseFault(platform::kDivisionByZeroFault);
        return -kInf;
    }
    if (x == kInf)
        return x;
    return LogPositive(x);
}

long double log1pl(long double x)
{
    if (std::isnan(x))
        return x;
    if (x < -1) {
        platform::RaiseFault(platform::kInvalidFault);
        return kNaN;
    }
    if (x == -1) {
        platform::RaiseFault(platform::kDivisionByZeroFault);
        return -kInf;
    }
    if (x == kInf)
        return x;
    // Near 0, ln(1 + x) = 2 atanh(x / (2 + x)) without forming 1 + x.
    if (x > -0.29L && x < 0.41L)
        return TwiceAtanh(x / (2 + x));
    return LogPositive(1 + x);
}

} // extern "C"
