// expl, logl and log1pl to the precision of a 128-bit long double.
//
// The C library of WebAssembly computes these three in double (an exp of 800
// overflows there, a log of 1e-400 is minus infinity), which the x87 unit's
// extended range and 64-bit mantissa do not. These take their place at link
// time (they are linked as objects, ahead of the C library's archive) and raise
// the faults the unit raises: the log of zero a division by zero, of a negative
// number an invalid operation, an exp beyond the range an overflow.
//
// Each reduces its argument with a table of 64 steps to a short interval and
// sums a few terms of a series there: good to some 1e-29, far below the x87's
// own rounding, in a third of the operations a series over a whole octave
// takes (every long double operation is a call into software here).

#include "FloatingPoint.h"

#include <cmath>
#include <limits>

namespace {

// ln(1 + j/64), j = 0 .. 64.
constexpr long double kLogTable[65] = {
    0x0p+0L,
    0x1.fc0a8b0fc03e3cf9eda74d37abd5p-7L,
    0x1.f829b0e7833004cf8fc13c7bc8a8p-6L,
    0x1.77458f632dcfc4634f2a1ee4a583p-5L,
    0x1.f0a30c01162a6617cc9716eeb32fp-5L,
    0x1.341d7961bd1d092998376104d137p-4L,
    0x1.6f0d28ae56b4b9be499b9ed19b64p-4L,
    0x1.a926d3a4ad563650bd22a9c3aa4cp-4L,
    0x1.e27076e2af2e5e9ea87ffe1fe9e1p-4L,
    0x1.0d77e7cd08e596697717a40c2ae9p-3L,
    0x1.29552f81ff5234c05dc7101f6fa7p-3L,
    0x1.44d2b6ccb7d1e67d3d950f87e1e1p-3L,
    0x1.5ff3070a793d3c873e20a072123cp-3L,
    0x1.7ab890210d9091be36b2d6a06080p-3L,
    0x1.9525a9cf456b47641307538b8967p-3L,
    0x1.af3c94e80bff2d8ce601937ccf5dp-3L,
    0x1.c8ff7c79a9a21ac25d81ef2ffb9ap-3L,
    0x1.e27076e2af2e5e9ea87ffe1fe9e1p-3L,
    0x1.fb9186d5e3e2a8d55466c3794d2dp-3L,
    0x1.0a324e27390e35f73f7a018700c4p-2L,
    0x1.1675cababa60e039cc7d57106e2ep-2L,
    0x1.22941fbcf7965a242853da75d433p-2L,
    0x1.2e8e2bae11d309c2cc91a85081b4p-2L,
    0x1.3a64c556945e9c72f35cd740d08ep-2L,
    0x1.4618bc21c5ec27d0b7b37b33c734p-2L,
    0x1.51aad872df82d09c93d60cfaaf19p-2L,
    0x1.5d1bdbf5809ca508d8e0f71ff845p-2L,
    0x1.686c81e9b14aec442be1014e3869p-2L,
    0x1.739d7f6bbd0069ce24c53fad3ef8p-2L,
    0x1.7eaf83b82afc364b3a5e7b4a5411p-2L,
    0x1.89a3386c1425ab5a71881103c157p-2L,
    0x1.947941c2116faba4cdd147d106ebp-2L,
    0x1.9f323ecbf984bf2b68d766f40522p-2L,
    0x1.a9cec9a9a08498d484ff52f25436p-2L,
    0x1.b44f77bcc8f628cbeedaae98e1e4p-2L,
    0x1.beb4d9da71b7bf7861d37abbc1adp-2L,
    0x1.c8ff7c79a9a21ac25d81ef2ffb9ap-2L,
    0x1.d32fe7e00ebd561dec8cbebe8dbfp-2L,
    0x1.dd46a04c1c4a0bee626a49d1db88p-2L,
    0x1.e744261d68787e37da36f3cbb46fp-2L,
    0x1.f128f5faf06ecb35c83b1131cf5dp-2L,
    0x1.faf588f78f31ed9afb3e4ea86bfbp-2L,
    0x1.02552a5a5d0fec69c695d7ee7ffcp-1L,
    0x1.0723e5c1cdf404e5796389116eabp-1L,
    0x1.0be72e4252a82b69897bb33dffcdp-1L,
    0x1.109f39e2d4c96fde3ec9b0b7918cp-1L,
    0x1.154c3d2f4d5e9a98f33a3965e281p-1L,
    0x1.19ee6b467c96ecc5cbdd7781de7bp-1L,
    0x1.1e85f5e7040d03dec59a5f3e3c6cp-1L,
    0x1.23130d7bebf4282de368722ca481p-1L,
    0x1.2795e1289b11aeb783f3db968720p-1L,
    0x1.2c0e9ed448e8bb97a9c31ba29e62p-1L,
    0x1.307d7334f10be1fb590a1f566d9cp-1L,
    0x1.34e289d9ce1d316eb92d885ce4ebp-1L,
    0x1.393e0d3562a19a9c4426036df187p-1L,
    0x1.3d9026a7156faa404263d0ad279fp-1L,
    0x1.41d8fe84672ae6464bcc2f460178p-1L,
    0x1.4618bc21c5ec27d0b7b37b33c734p-1L,
    0x1.4a4f85db03ebb0227bf47a6ec36cp-1L,
    0x1.4e7d811b75bb09cb0985645855dcp-1L,
    0x1.52a2d265bc5aaee77c8af15b2f5dp-1L,
    0x1.56bf9d5b3f399411c6217363fcb4p-1L,
    0x1.5ad404c359f2cfb29aaa5f0239a8p-1L,
    0x1.5ee02a924167570d6095fd24207ep-1L,
    0x1.62e42fefa39ef35793c7673007e6p-1L,
};

// 2^(j/64), j = 0 .. 63.
constexpr long double kExpTable[64] = {
    0x1.0000000000000000000000000000p+0L,
    0x1.02c9a3e778060ee6f7caca4f7a2ap+0L,
    0x1.059b0d31585743ae7c548eb68ca4p+0L,
    0x1.0874518759bc808c35f25d9427fap+0L,
    0x1.0b5586cf9890f6298b92b71842aap+0L,
    0x1.0e3ec32d3d1a2020742e4f8af6a5p+0L,
    0x1.11301d0125b50a4ebbf1aed9318dp+0L,
    0x1.1429aaea92ddfb34101943b2586dp+0L,
    0x1.172b83c7d517adcdf7c8c50eb14ap+0L,
    0x1.1a35beb6fcb753cb698f692d1c83p+0L,
    0x1.1d4873168b9aa7805b8028990f08p+0L,
    0x1.2063b88628cd63b8eeb02950929dp+0L,
    0x1.2387a6e75623866c1fadb1c15cb6p+0L,
    0x1.26b4565e27cdd257a673281d3b25p+0L,
    0x1.29e9df51fdee12c25d15f5a24aa4p+0L,
    0x1.2d285a6e4030b40091d536d07538p+0L,
    0x1.306fe0a31b7152de8d5a46305c86p+0L,
    0x1.33c08b26416ff4c9c8610d96696cp+0L,
    0x1.371a7373aa9caa7145502f454798p+0L,
    0x1.3a7db34e59ff6ea1bc9299e0a1d3p+0L,
    0x1.3dea64c12342235b41223e13d774p+0L,
    0x1.4160a21f72e29f84325b8f3db620p+0L,
    0x1.44e086061892d03136f409df01a0p+0L,
    0x1.486a2b5c13cd013c1a3b69062f04p+0L,
    0x1.4bfdad5362a271d4397afec42e21p+0L,
    0x1.4f9b2769d2ca6ad33d8b69aa073fp+0L,
    0x1.5342b569d4f81df0a83c49d86a64p+0L,
    0x1.56f4736b527da66ecb004764eb3cp+0L,
    0x1.5ab07dd48542958c93015191eb34p+0L,
    0x1.5e76f15ad21486e9be4c20399767p+0L,
    0x1.6247eb03a5584b1f0fa06fd2da43p+0L,
    0x1.66238825522249127d9e29b8f315p+0L,
    0x1.6a09e667f3bcc908b2fb1366ea95p+0L,
    0x1.6dfb23c651a2ef220e2cbe1bbaa8p+0L,
    0x1.71f75e8ec5f73dd2370f2ef0acd7p+0L,
    0x1.75feb564267c8bf6e9aa33a48b27p+0L,
    0x1.7a11473eb0186d7d51023f6cda1fp+0L,
    0x1.7e2f336cf4e62105d02ba15797e1p+0L,
    0x1.82589994cce128acf88afab34a01p+0L,
    0x1.868d99b4492ec80e41d90ac25170p+0L,
    0x1.8ace5422aa0db5ba7c55a192c9bbp+0L,
    0x1.8f1ae991577362b982745c72ed80p+0L,
    0x1.93737b0cdc5e4f4501c3f2540a23p+0L,
    0x1.97d829fde4e4f8b9e920f91e8bd8p+0L,
    0x1.9c49182a3f0901c7c46b071f2be6p+0L,
    0x1.a0c667b5de564b29ada8b8cab34ap+0L,
    0x1.a5503b23e255c8b424491caf87bdp+0L,
    0x1.a9e6b5579fdbf43eb243bdff4c4cp+0L,
    0x1.ae89f995ad3ad5e8734d1773205ap+0L,
    0x1.b33a2b84f15faf6bfd0e7bd947c2p+0L,
    0x1.b7f76f2fb5e46eaa7b081ab53c53p+0L,
    0x1.bcc1e904bc1d2247ba0f45b3d08dp+0L,
    0x1.c199bdd85529c2220cb12a091ba6p+0L,
    0x1.c67f12e57d14b4a2137fd20f2b30p+0L,
    0x1.cb720dcef90691503cbd1e949db7p+0L,
    0x1.d072d4a07897b8d0f22f21a158e2p+0L,
    0x1.d5818dcfba48725da05aeb66e0ddp+0L,
    0x1.da9e603db3285708c01a5b6d4c98p+0L,
    0x1.dfc97337b9b5eb968cac39ed291bp+0L,
    0x1.e502ee78b3ff6273d130153991e9p+0L,
    0x1.ea4afa2a490d9858f73a18f5db30p+0L,
    0x1.efa1bee615a27771fd21a92dac1fp+0L,
    0x1.f50765b6e4540674f84b762862bbp+0L,
    0x1.fa7c1819e90d82e90a7e74b263c2p+0L,
};

// ln 2 split so that k * kLn2High is exact for |k| < 2^16, and ln 2 / 64 so
// that k * kStepHigh is exact for |k| < 2^21.
constexpr long double kLn2High = 0x1.62e42fefa39ef35793c767300000p-1L;
constexpr long double kLn2Low = 0x1.f97b57a079a193394c5b16c5068cp-103L;
constexpr long double kStepHigh = 0x1.62e42fefa39ef35793c767200000p-7L;
constexpr long double kStepLow = 0x1.007e5ed5e81e6864ce5316c5b142p-99L;
constexpr long double kStepsPerUnit = 0x1.71547652b82fe1777d0ffda0d23ap+6L;  // 64 / ln 2

// ln(LDBL_MAX) and ln of half the smallest subnormal: beyond them exp
// overflows, or is 0.
constexpr long double kExpOverflow = 11356.52340629414394949193107797076489L;
constexpr long double kExpUnderflow = -11433.46L;

constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Series coefficients, evaluated when compiling.
constexpr long double kInv3 = 1 / 3.0L, kInv5 = 1 / 5.0L, kInv7 = 1 / 7.0L, kInv9 = 1 / 9.0L, kInv11 = 1 / 11.0L;
constexpr long double kF2 = 1 / 2.0L, kF3 = 1 / 6.0L, kF4 = 1 / 24.0L, kF5 = 1 / 120.0L, kF6 = 1 / 720.0L,
                      kF7 = 1 / 5040.0L, kF8 = 1 / 40320.0L, kF9 = 1 / 362880.0L, kStep = 1 / 64.0L;

// 1 + s^2/3 + s^4/5 + ... + s^10/11, so that 2 s times it is 2 atanh(s) for
// |s| <= 1/128 to some 1e-29.
long double AtanhSeries(long double s2)
{
    return 1 + s2 * (kInv3 + s2 * (kInv5 + s2 * (kInv7 + s2 * (kInv9 + s2 * kInv11))));
}

// ln m for 1 <= m <= 2: ln(m0) from the table for the nearest m0 = 1 + j/64,
// and ln(m / m0) = 2 atanh(s), s = (m - m0) / (m + m0), |s| <= 1/256.
long double LogOfMantissa(long double m)
{
    const int j = static_cast<int>((m - 1) * 64 + 0.5L);
    const long double m0 = 1 + j * kStep;
    const long double s = (m - m0) / (m + m0);
    return kLogTable[j] + 2 * s * AtanhSeries(s * s);
}

// ln x for finite x > 0.
long double LogPositive(long double x)
{
    int k = 0;
    const long double m = 2 * std::frexp(x, &k);  // [1, 2)
    --k;
    const long double logM = LogOfMantissa(m);
    if (k == 0)
        return logM;
    return k * kLn2High + (k * kLn2Low + logM);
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
    // x = (64 q + j) ln 2 / 64 + r, |r| <= ln 2 / 128.
    const long double steps = std::nearbyint(x * kStepsPerUnit);
    const long double r = (x - steps * kStepHigh) - steps * kStepLow;
    const long k = static_cast<long>(steps);
    const long q = k >= 0 ? k / 64 : -((-k + 63) / 64);
    const long j = k - 64 * q;
    const long double p =
        1 + r * (1 + r * (kF2 + r * (kF3 + r * (kF4 + r * (kF5 + r * (kF6 + r * (kF7 + r * (kF8 + r * kF9))))))));
    return std::ldexp(kExpTable[j] * p, static_cast<int>(q));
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
    if (std::fabs(x) < 1 / 128.0L) {
        const long double s = x / (2 + x);
        return 2 * s * AtanhSeries(s * s);
    }
    return LogPositive(1 + x);
}

} // extern "C"
