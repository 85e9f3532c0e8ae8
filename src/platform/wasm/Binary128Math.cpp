// expl, logl and log1pl to the precision of a 128-bit long double.
//
// The C library of WebAssembly computes these three in double (an exp of 800
// overflows there, a log of 1e-400 is minus infinity), which the x87 unit's
// extended range and 64-bit mantissa do not. These take their place at link
// time (they are linked as objects, ahead of the C library's archive) and raise
// the faults the unit raises: the log of zero a division by zero, of a negative
// number an invalid operation, an exp beyond the range an overflow.
//
// The argument's exponent is taken apart exactly, and the rest is computed in
// double-double arithmetic on hardware doubles (DoubleDouble.h), good to some
// 1e-29, far below the x87's own rounding; every long double operation is a
// call into software here, and the few left are the conversions.

#include "DoubleDouble.h"
#include "FloatingPoint.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using platform::dd::DD;

// ln(LDBL_MAX) and ln of half the smallest subnormal: beyond them exp
// overflows, or is 0.
constexpr long double kExpOverflow = 11356.52340629414394949193107797076489L;
constexpr long double kExpUnderflow = -11433.46L;

// Below this, exp(x) is 1 + x and log1p(x) is x to far more than 113 bits.
constexpr long double kNegligible = 0x1p-900L;

constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// 2^e as a double, for e within the range of normal doubles.
double PowerOfTwo(int e)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double p;
    std::memcpy(&p, &bits, sizeof p);
    return p;
}

// A finite non-zero x as m 2^e with m in [1, 2) (a subnormal x normalized),
// m as the double-double of its leading 53 bits and the 60 after them.
struct Unpacked {
    bool negative;
    int e;
    DD m;
};

Unpacked Unpack(long double x)
{
    std::uint64_t w[2];
    std::memcpy(w, &x, sizeof w);  // little-endian: w[1] holds sign, exponent and the top of the fraction
    const bool negative = (w[1] >> 63) != 0;
    int e = static_cast<int>((w[1] >> 48) & 0x7fff) - 16383;
    std::uint64_t high = w[1] & 0xffffffffffffu;  // fraction bits 111 .. 64
    std::uint64_t low = w[0];                     // fraction bits 63 .. 0
    if (e == -16383) {
        // Subnormal: the fraction shifted up to its leading one, which goes.
        const int shift = high != 0 ? __builtin_clzll(high) - 15 : __builtin_clzll(low) + 49;
        if (shift >= 64) {
            high = low << (shift - 64);
            low = 0;
        } else {
            high = (high << shift) | (low >> (64 - shift));
            low <<= shift;
        }
        high &= 0xffffffffffffu;
        e = -16382 - shift;
    }
    // 1 and the fraction's leading 52 bits exactly; the other 60, rounded.
    const std::uint64_t headBits = (std::uint64_t{1023} << 52) | (high << 4) | (low >> 60);
    double head;
    std::memcpy(&head, &headBits, sizeof head);
    const double tail = static_cast<double>(low & ((std::uint64_t{1} << 60) - 1)) * 0x1p-112;
    return {negative, e, {head, tail}};
}

// x with |x| between kNegligible and 2^1000 as a double-double.
DD ToDoubleDouble(long double x)
{
    const Unpacked u = Unpack(x);
    const double scale = (u.negative ? -1 : 1) * PowerOfTwo(u.e);
    return {u.m.hi * scale, u.m.lo * scale};
}

long double ToLongDouble(const DD& v) { return static_cast<long double>(v.hi) + static_cast<long double>(v.lo); }

// y 2^q: in the exponent when the result stays normal, else as ldexp rounds.
long double Scaled(long double y, int q)
{
    std::uint64_t w[2];
    std::memcpy(w, &y, sizeof w);
    const int e = static_cast<int>((w[1] >> 48) & 0x7fff) + q;
    if (e < 1 || e > 0x7ffe)
        return std::ldexp(y, q);
    w[1] = (w[1] & ~(std::uint64_t{0x7fff} << 48)) | (static_cast<std::uint64_t>(e) << 48);
    std::memcpy(&y, w, sizeof y);
    return y;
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
    if (std::fabs(x) < kNegligible)
        return 1 + x;
    int q = 0;
    const DD m = platform::dd::Exp(ToDoubleDouble(x), q);
    return Scaled(ToLongDouble(m), q);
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
    // Near 1 as ln(1 + f), f = x - 1 exactly, so that nothing cancels.
    constexpr long double kNear = 1 / 128.0L;
    if (std::fabs(x - 1) <= kNear) {
        const long double f = x - 1;
        return f == 0 ? 0 : ToLongDouble(platform::dd::Log1p(ToDoubleDouble(f)));
    }
    const Unpacked u = Unpack(x);
    return ToLongDouble(platform::dd::Log(u.e, u.m));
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
    if (std::fabs(x) < kNegligible)
        return x;
    if (std::fabs(x) <= 1 / 128.0L)
        return ToLongDouble(platform::dd::Log1p(ToDoubleDouble(x)));
    return logl(1 + x);
}

} // extern "C"
