#include "X87Real.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace app {

namespace {

// 2^(j/64), j = 0 .. 63, each rounded to 64 bits.
constexpr long double kPowerOfTwo[64] = {
    0x8000000000000000p-63L,
    0x8164D1F3BC030773p-63L,
    0x82CD8698AC2BA1D7p-63L,
    0x843A28C3ACDE4046p-63L,
    0x85AAC367CC487B15p-63L,
    0x871F61969E8D1010p-63L,
    0x88980E8092DA8527p-63L,
    0x8A14D575496EFD9Ap-63L,
    0x8B95C1E3EA8BD6E7p-63L,
    0x8D1ADF5B7E5BA9E6p-63L,
    0x8EA4398B45CD53C0p-63L,
    0x9031DC431466B1DCp-63L,
    0x91C3D373AB11C336p-63L,
    0x935A2B2F13E6E92Cp-63L,
    0x94F4EFA8FEF70961p-63L,
    0x96942D3720185A00p-63L,
    0x9837F0518DB8A96Fp-63L,
    0x99E0459320B7FA65p-63L,
    0x9B8D39B9D54E5539p-63L,
    0x9D3ED9A72CFFB751p-63L,
    0x9EF5326091A111AEp-63L,
    0xA0B0510FB9714FC2p-63L,
    0xA27043030C496819p-63L,
    0xA43515AE09E6809Ep-63L,
    0xA5FED6A9B15138EAp-63L,
    0xA7CD93B4E965356Ap-63L,
    0xA9A15AB4EA7C0EF8p-63L,
    0xAB7A39B5A93ED337p-63L,
    0xAD583EEA42A14AC6p-63L,
    0xAF3B78AD690A4375p-63L,
    0xB123F581D2AC2590p-63L,
    0xB311C412A9112489p-63L,
    0xB504F333F9DE6484p-63L,
    0xB6FD91E328D17791p-63L,
    0xB8FBAF4762FB9EE9p-63L,
    0xBAFF5AB2133E45FBp-63L,
    0xBD08A39F580C36BFp-63L,
    0xBF1799B67A731083p-63L,
    0xC12C4CCA66709456p-63L,
    0xC346CCDA24976407p-63L,
    0xC5672A115506DADDp-63L,
    0xC78D74C8ABB9B15Dp-63L,
    0xC9B9BD866E2F27A3p-63L,
    0xCBEC14FEF2727C5Dp-63L,
    0xCE248C151F8480E4p-63L,
    0xD06333DAEF2B2595p-63L,
    0xD2A81D91F12AE45Ap-63L,
    0xD4F35AABCFEDFA1Fp-63L,
    0xD744FCCAD69D6AF4p-63L,
    0xD99D15C278AFD7B6p-63L,
    0xDBFBB797DAF23755p-63L,
    0xDE60F4825E0E9124p-63L,
    0xE0CCDEEC2A94E111p-63L,
    0xE33F8972BE8A5A51p-63L,
    0xE5B906E77C8348A8p-63L,
    0xE8396A503C4BDC68p-63L,
    0xEAC0C6E7DD24392Fp-63L,
    0xED4F301ED9942B84p-63L,
    0xEFE4B99BDCDAF5CBp-63L,
    0xF281773C59FFB13Ap-63L,
    0xF5257D152486CC2Cp-63L,
    0xF7D0DF730AD13BB9p-63L,
    0xFA83B2DB722A033Ap-63L,
    0xFD3E0C0CF486C175p-63L
};

// ln(1 + j/64), j = -16 .. 32, each rounded to 64 bits.
constexpr long double kLogOfStep[49] = {
    -0x934B1089A6DC93C2p-65L,
    -0x88BC74113F23DEF2p-65L,
    -0xFCC8E3659D9BCBEDp-66L,
    -0xE881BF932AF3DAC1p-66L,
    -0xD49F69E456CF1B79p-66L,
    -0xC11E0B2A8D1E0DDCp-66L,
    -0xADFA035AA1ED8FDCp-66L,
    -0x9B2FE580AC80B17Dp-66L,
    -0x88BC74113F23DEF2p-66L,
    -0xED393B1C22351280p-67L,
    -0xC99AF2EACA4C4571p-67L,
    -0xA6988AE903F562EDp-67L,
    -0x842CC5ACF1D03445p-67L,
    -0xC4A550A4FD9A19A9p-68L,
    -0x820AEC4F3A222381p-68L,
    -0x8102B2C49AC23A50p-69L,
    0.0L,
    0xFE054587E01F1E7Dp-70L,
    0xFC14D873C1980268p-69L,
    0xBBA2C7B196E7E232p-68L,
    0xF85186008B15330Cp-68L,
    0x9A0EBCB0DE8E8495p-67L,
    0xB78694572B5A5CDFp-67L,
    0xD49369D256AB1B28p-67L,
    0xF1383B7157972F4Fp-67L,
    0x86BBF3E68472CB35p-66L,
    0x94AA97C0FFA91A60p-66L,
    0xA2695B665BE8F33Fp-66L,
    0xAFF983853C9E9E44p-66L,
    0xBD5C481086C848DFp-66L,
    0xCA92D4E7A2B5A3B2p-66L,
    0xD79E4A7405FF96C6p-66L,
    0xE47FBE3CD4D10D61p-66L,
    0xF1383B7157972F4Fp-66L,
    0xFDC8C36AF1F1546Bp-66L,
    0x851927139C871AFCp-65L,
    0x8B3AE55D5D30701Dp-65L,
    0x914A0FDE7BCB2D12p-65L,
    0x974715D708E984E1p-65L,
    0x9D3262AB4A2F4E39p-65L,
    0xA30C5E10E2F613E8p-65L,
    0xA8D56C396FC1684Ep-65L,
    0xAE8DEDFAC04E5284p-65L,
    0xB43640F4D8A57622p-65L,
    0xB9CEBFB5DE8034E7p-65L,
    0xBF57C1DC157E1B26p-65L,
    0xC4D19C360A12D5ADp-65L,
    0xCA3CA0E108B7D5D2p-65L,
    0xCF991F65FCC25F96p-65L
};

// ln(2)/64 in two parts, the first with 36 bits, so that n times it is exact
// for |n| < 2^28.
constexpr long double kLogTwoStepHigh = 0xB17217F7D2000000p-70L;
constexpr long double kLogTwoStepLow = -0xC21950D871319FF0p-112L;
constexpr long double kStepsPerLogTwo = 0xB8AA3B295C17F0BCp-57L;  // 64/ln(2)
// ln(2) in two parts, the first with 48 bits: k times it is exact for |k| < 2^16.
constexpr long double kLogTwoHigh = 0xB17217F7D1CF0000p-64L;
constexpr long double kLogTwoLow = 0xF35793C7673007E6p-113L;

// The whole number nearest to x (|x| < 2^62), halves up; exact on every
// platform (the floor, from the conversion's truncation, and the difference
// are exact).
std::int64_t Nearest(X87Real x)
{
    const long double v = x.Value();
    std::int64_t floor = static_cast<std::int64_t>(v);
    if (static_cast<long double>(floor) > v)
        --floor;
    return floor + (v - static_cast<long double>(floor) >= 0.5L ? 1 : 0);
}

} // namespace

X87Real Exp(X87Real x)
{
    if (std::isnan(x.Value()))
        return x;
    if (x < X87Real(-11400))
        return 0;
    if (x > X87Real(11356)) {
        const X87Real huge = X87Real::Exact(std::numeric_limits<long double>::max());
        return huge * huge;  // the overflow of the unit
    }
    // x = (64 m + j) ln(2)/64 + r, |r| <= ln(2)/128, so that
    // e^x = 2^m 2^(j/64) e^r.
    const std::int64_t n = Nearest(x * X87Real::Exact(kStepsPerLogTwo));
    const X87Real steps = X87Real(static_cast<long double>(n));
    const X87Real r = (x - steps * X87Real::Exact(kLogTwoStepHigh)) - steps * X87Real::Exact(kLogTwoStepLow);
    const std::int64_t j = ((n % 64) + 64) % 64;
    const int m = static_cast<int>((n - j) / 64);
    // e^r = 1 + r (1 + r/2 (1 + r/3 (...))): ten terms leave some 1e-26.
    X87Real p = 1;
    for (int i = 10; i >= 1; --i)
        p = 1 + r * p / i;
    return Scale(X87Real::Exact(kPowerOfTwo[j]) * p, m);
}

X87Real Log(X87Real x)
{
    const long double v = x.Value();
    if (!(v > 0) || !std::isfinite(v)) {
        if (v == 0)
            return X87Real(-1.0L / v);  // the division by zero of the unit
        if (v < 0 || std::isnan(v))
            return X87Real(std::numeric_limits<long double>::infinity() * 0.0L);  // invalid
        return x;  // +infinity
    }
    // x = 2^k m with m in [0.75, 1.5), and m = c (1 + u) with c = 1 + j/64
    // the nearest step: ln x = k ln 2 + ln c + 2 atanh(s), s = (m - c)/(m + c).
    int k = 0;
    X87Real m = X87Real::Exact(std::frexp(v, &k));  // in [0.5, 1)
    if (m < X87Real(0.75L)) {
        m = Scale(m, 1);
        k -= 1;
    }
    const std::int64_t j = Nearest(Scale(m - 1, 6));  // -16 .. 32, exact
    const X87Real c = 1 + Scale(X87Real(static_cast<long double>(j)), -6);
    const X87Real s = (m - c) / (m + c);  // |s| < 1/255
    const X87Real s2 = s * s;
    // 2 atanh(s) = 2 (s + s^3/3 + ... + s^11/11), the rest below 1e-26 of it.
    // 1/1, 1/3, ..., 1/13, divided once.
    static const X87Real reciprocal[7] = {X87Real(1) / 1, X87Real(1) / 3, X87Real(1) / 5, X87Real(1) / 7,
                                          X87Real(1) / 9, X87Real(1) / 11, X87Real(1) / 13};
    X87Real series = reciprocal[6];
    for (int k = 5; k >= 0; --k)
        series = reciprocal[k] + s2 * series;
    const X87Real atanh2 = Scale(s * series, 1);
    const X87Real kk = X87Real(static_cast<long double>(k));
    return (kk * X87Real::Exact(kLogTwoHigh) + X87Real::Exact(kLogOfStep[j + 16])) +
           (kk * X87Real::Exact(kLogTwoLow) + atanh2);
}

X87Real Log1p(X87Real x)
{
    // ln(1 + x) = ln(w) x / (w - 1) with w = 1 + x rounded: the quotient puts
    // back what the rounding of w took away.
    const X87Real w = 1 + x;
    if (w == X87Real(1))
        return x;
    if (!IsFinite(w))
        return Log(w);
    return Log(w) * (x / (w - 1));
}

} // namespace app
