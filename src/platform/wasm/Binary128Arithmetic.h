#pragma once
// Quick paths for the long double (IEEE binary128) operations of WebAssembly.
//
// The compiler's runtime computes every long double operation in software, on
// 128-bit integers that WebAssembly does not have: each shift by a variable
// amount and each 128-bit product is a call of its own (__lshrti3, __multi3),
// and the quotient comes from Newton iterations on such products. These take
// the common case, both operands normal numbers and the result a normal number,
// on 64-bit words and 32-bit digits, correctly rounded (to nearest, ties to
// even), as IEEE arithmetic and the x87 unit round. Everything else (zeros,
// subnormal numbers, infinities and NaNs as operands; a result that is zero,
// subnormal or beyond the range) they decline by returning false, and the
// caller asks the runtime, which then also decides the floating-point faults.
// A declined case costs one look at the exponents. The conversion to double
// has a quick path of the same kind.
//
// They are also right where the runtime of Debian's emscripten 3.1.6 is not:
// its 128 x 128-bit product drops a carry, so that a product or a quotient of
// significands with long runs of ones can come out one unit of the last place
// low, or a quotient a factor of two off. (What they decline still goes there;
// of that, only results below 1e-4931 or at the very top of the range could
// meet that fault.)
//
// The operations work on the two 64-bit words of the numbers, so that the
// native tests (tests/platform/binary128_arithmetic_test.cpp) check them
// against the compiler's __float128 there, which is correctly rounded.

#include <cstdint>

namespace platform::binary128 {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

// The two words of a binary128 (little-endian): `hi` holds the sign, the 15
// exponent bits and the top 48 bits of the fraction, `lo` the other 64.
struct Words {
    u64 lo, hi;
};

constexpr u64 kSign = u64{1} << 63;
constexpr u64 kFractionHigh = (u64{1} << 48) - 1;  // the fraction's bits in `hi`
constexpr u64 kImplicit = u64{1} << 48;            // the leading one, in `hi`
constexpr u32 kBias = 0x3fff;
constexpr u32 kExponentLimit = 0x7fff;  // infinities and NaNs

inline u32 ExponentOf(u64 hi) { return static_cast<u32>(hi >> 48) & 0x7fff; }

// A normal number's exponent field: 1 .. 0x7ffe.
[[gnu::always_inline]] inline bool IsNormalExponent(u32 e) { return e - 1 < kExponentLimit - 1; }

inline int LeadingZeros(u64 x) { return __builtin_clzll(x); }

// The result's words with sign, exponent `e` (1 .. 0x7ffe) and the 113-bit
// significand (hi: leading one at bit 48), rounded up by one unit of its last
// place when `up`: false when the rounding carried it beyond the range.
[[gnu::always_inline]] inline bool Pack(u64 sign, int e, u64 hi, u64 lo, bool up, Words& out)
{
    u64 rh = sign | (static_cast<u64>(e) << 48) | (hi & kFractionHigh);
    u64 rl = lo;
    if (up) {
        ++rl;
        rh += rl == 0;  // a carry out of the fraction raises the exponent
    }
    if (ExponentOf(rh) == kExponentLimit)
        return false;
    out = {rl, rh};
    return true;
}

// a + b, or a - b when `negate` (b with its sign turned).
[[gnu::always_inline]] inline bool Add(Words x, Words y, bool negate, Words& out)
{
    if (negate)
        y.hi ^= kSign;
    u32 ex = ExponentOf(x.hi);
    u32 ey = ExponentOf(y.hi);
    if (!IsNormalExponent(ex) || !IsNormalExponent(ey))
        return false;
    // x the larger in magnitude.
    const u64 mx = x.hi & ~kSign;
    const u64 my = y.hi & ~kSign;
    if (mx < my || (mx == my && x.lo < y.lo)) {
        const Words t = x;
        x = y;
        y = t;
        const u32 te = ex;
        ex = ey;
        ey = te;
    }
    const u64 sign = x.hi & kSign;
    const bool subtract = ((x.hi ^ y.hi) & kSign) != 0;

    // The significands with three bits more below: 116 bits, the leading one at
    // bit 51 of the high word.
    u64 ah = (((x.hi & kFractionHigh) | kImplicit) << 3) | (x.lo >> 61);
    u64 al = x.lo << 3;
    u64 bh = (((y.hi & kFractionHigh) | kImplicit) << 3) | (y.lo >> 61);
    u64 bl = y.lo << 3;

    // b aligned to a; what it loses is kept as one sticky bit.
    const u32 align = ex - ey;
    if (align != 0) {
        if (align < 64) {
            const bool sticky = (bl << (64 - align)) != 0;
            bl = (bl >> align) | (bh << (64 - align)) | sticky;
            bh >>= align;
        } else if (align == 64) {
            bl = bh | (bl != 0);
            bh = 0;
        } else if (align < 116) {
            const bool sticky = bl != 0 || (bh << (128 - align)) != 0;
            bl = (bh >> (align - 64)) | sticky;
            bh = 0;
        } else {
            bl = 1;
            bh = 0;
        }
    }

    int e = static_cast<int>(ex);
    if (subtract) {
        const u64 borrow = al < bl;
        al -= bl;
        ah = ah - bh - borrow;
        if ((ah | al) == 0)
            return false;  // an exact zero
        if (ah < (u64{1} << 51)) {
            // Cancellation: the leading one back to bit 51.
            const int shift = ah != 0 ? LeadingZeros(ah) - 12 : LeadingZeros(al) + 52;
            if (shift >= 64) {
                ah = al << (shift - 64);
                al = 0;
            } else {
                ah = (ah << shift) | (al >> (64 - shift));
                al <<= shift;
            }
            e -= shift;
        }
    } else {
        al += bl;
        ah += bh + (al < bl);
        if (ah & (u64{1} << 52)) {
            al = (al >> 1) | (ah << 63) | (al & 1);
            ah >>= 1;
            ++e;
        }
    }
    if (e <= 0 || e >= static_cast<int>(kExponentLimit))
        return false;

    const u32 rest = static_cast<u32>(al & 7);
    const u64 lo = (al >> 3) | (ah << 61);
    const u64 hi = ah >> 3;
    return Pack(sign, e, hi, lo, rest > 4 || (rest == 4 && (lo & 1)), out);
}

// The 128-bit product of two words, as (hi, lo).
[[gnu::always_inline]] inline void Multiply(u64 x, u64 y, u64& hi, u64& lo)
{
    const u64 x0 = x & 0xffffffffu, x1 = x >> 32;
    const u64 y0 = y & 0xffffffffu, y1 = y >> 32;
    const u64 p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
    const u64 middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    lo = (middle << 32) | (p00 & 0xffffffffu);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// a * b.
[[gnu::always_inline]] inline bool Multiply(const Words& x, const Words& y, Words& out)
{
    const u32 ex = ExponentOf(x.hi);
    const u32 ey = ExponentOf(y.hi);
    if (!IsNormalExponent(ex) || !IsNormalExponent(ey))
        return false;
    const u64 sign = (x.hi ^ y.hi) & kSign;
    int e = static_cast<int>(ex + ey) - static_cast<int>(kBias);

    // A (113 bits) times B shifted up by 15 (128 bits): the product's upper
    // half holds the significand, its leading one at bit 112 or 111, and the
    // lower half what rounds it.
    const u64 ah = (x.hi & kFractionHigh) | kImplicit, al = x.lo;
    const u64 bSig = (y.hi & kFractionHigh) | kImplicit;
    const u64 bh = (bSig << 15) | (y.lo >> 49), bl = y.lo << 15;
    u64 llh, lll, lhh, lhl, hlh, hll, hhh, hhl;
    Multiply(al, bl, llh, lll);
    Multiply(al, bh, lhh, lhl);
    Multiply(ah, bl, hlh, hll);
    Multiply(ah, bh, hhh, hhl);
    u64 p0 = lll;
    u64 p1 = llh + lhl;
    u64 carry = p1 < lhl;
    p1 += hll;
    carry += p1 < hll;
    u64 p2 = hhl + carry;
    u64 carry2 = p2 < carry;
    p2 += lhh;
    carry2 += p2 < lhh;
    p2 += hlh;
    carry2 += p2 < hlh;
    u64 p3 = hhh + carry2;

    if (p3 & (u64{1} << 48)) {
        ++e;
    } else {
        p3 = (p3 << 1) | (p2 >> 63);
        p2 = (p2 << 1) | (p1 >> 63);
        p1 = (p1 << 1) | (p0 >> 63);
        p0 <<= 1;
    }
    if (e <= 0 || e >= static_cast<int>(kExponentLimit))
        return false;
    const bool above = p1 > kSign || (p1 == kSign && p0 != 0);
    const bool half = p1 == kSign && p0 == 0;
    return Pack(sign, e, p3, p2, above || (half && (p2 & 1)), out);
}

// a / b: the quotient's digits by long division in base 2^32.
[[gnu::always_inline]] inline bool Divide(const Words& x, const Words& y, Words& out)
{
    const u32 ex = ExponentOf(x.hi);
    const u32 ey = ExponentOf(y.hi);
    if (!IsNormalExponent(ex) || !IsNormalExponent(ey))
        return false;
    const u64 sign = (x.hi ^ y.hi) & kSign;
    int e = static_cast<int>(ex) - static_cast<int>(ey) + static_cast<int>(kBias);

    // The divisor V = B · 2^15, its leading digit at least 2^31; the dividend
    // U = A · 2^142 (eight digits, the lower four zero). Q = U / V = A · 2^127 / B
    // lies between 2^126 and 2^128 and has four digits, since the upper four
    // digits of U (A · 2^14) stay below V.
    const u64 bSig = (y.hi & kFractionHigh) | kImplicit;
    const u64 vh = (bSig << 15) | (y.lo >> 49), vl = y.lo << 15;
    const u32 v[4] = {static_cast<u32>(vl), static_cast<u32>(vl >> 32), static_cast<u32>(vh), static_cast<u32>(vh >> 32)};
    const u64 aSig = (x.hi & kFractionHigh) | kImplicit;
    const u64 uh = (aSig << 14) | (x.lo >> 50), ul = x.lo << 14;
    u32 u[8] = {0, 0, 0, 0, static_cast<u32>(ul), static_cast<u32>(ul >> 32), static_cast<u32>(uh), static_cast<u32>(uh >> 32)};
    u32 q[4];
    for (int j = 3; j >= 0; --j) {
        // The estimate from the two leading digits of the remainder and the
        // leading digit of V is at most two above the true digit.
        u64 digit = ((static_cast<u64>(u[j + 4]) << 32) | u[j + 3]) / v[3];
        if (digit > 0xffffffffu)
            digit = 0xffffffffu;
        i64 borrow = 0;
        for (int i = 0; i < 4; ++i) {
            const u64 p = digit * v[i];
            const i64 t = static_cast<i64>(u[i + j]) - borrow - static_cast<i64>(p & 0xffffffffu);
            u[i + j] = static_cast<u32>(t);
            borrow = static_cast<i64>(p >> 32) - (t >> 32);
        }
        i64 top = static_cast<i64>(u[j + 4]) - borrow;
        // Too large: add V back until the remainder is no longer negative.
        while (top < 0) {
            --digit;
            u64 carry = 0;
            for (int i = 0; i < 4; ++i) {
                const u64 s = static_cast<u64>(u[i + j]) + v[i] + carry;
                u[i + j] = static_cast<u32>(s);
                carry = s >> 32;
            }
            top += static_cast<i64>(carry);
        }
        u[j + 4] = static_cast<u32>(top);
        q[j] = static_cast<u32>(digit);
    }
    const bool sticky = (u[0] | u[1] | u[2] | u[3]) != 0;
    u64 qh = (static_cast<u64>(q[3]) << 32) | q[2];
    u64 ql = (static_cast<u64>(q[1]) << 32) | q[0];
    if (!(qh >> 63)) {
        // A < B: the quotient's leading one at bit 126. The zero shifted in
        // stands for the next digit, which the sticky bit stands for too.
        qh = (qh << 1) | (ql >> 63);
        ql <<= 1;
        --e;
    }
    if (e <= 0 || e >= static_cast<int>(kExponentLimit))
        return false;
    // The significand is Q's upper 113 bits, the lower 15 and the remainder round it.
    const u64 hi = qh >> 15;
    const u64 lo = (qh << 49) | (ql >> 15);
    const u32 rest = static_cast<u32>(ql & 0x7fff);
    constexpr u32 kHalf = 0x4000;
    return Pack(sign, e, hi, lo, rest > kHalf || (rest == kHalf && (sticky || (lo & 1))), out);
}

// The conversion to double, for a result that is a normal double: its bits.
[[gnu::always_inline]] inline bool ToDouble(const Words& x, u64& out)
{
    const int e = static_cast<int>(ExponentOf(x.hi)) - static_cast<int>(kBias) + 1023;
    if (e <= 0 || e >= 0x7ff)
        return false;
    // 52 fraction bits: the 48 of `hi` and the top 4 of `lo`; 60 bits round them.
    u64 bits = (x.hi & kSign) | (static_cast<u64>(e) << 52) | ((x.hi & kFractionHigh) << 4) | (x.lo >> 60);
    const u64 rest = x.lo & ((u64{1} << 60) - 1);
    constexpr u64 kHalf = u64{1} << 59;
    if (rest > kHalf || (rest == kHalf && (bits & 1)))
        ++bits;
    if (((bits >> 52) & 0x7ff) == 0x7ff)
        return false;
    out = bits;
    return true;
}

} // namespace platform::binary128
