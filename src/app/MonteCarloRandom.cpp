#include "MonteCarloRandom.h"

#include <cmath>

namespace app {

namespace {

constexpr std::uint32_t kMultiplier0 = 0xD2511F53u;
constexpr std::uint32_t kMultiplier1 = 0xCD9E8D57u;
constexpr std::uint32_t kWeyl0 = 0x9E3779B9u;
constexpr std::uint32_t kWeyl1 = 0xBB67AE85u;

void Round(PhiloxCounter& c, const PhiloxKey& k)
{
    const std::uint64_t p0 = std::uint64_t{kMultiplier0} * c[0];
    const std::uint64_t p1 = std::uint64_t{kMultiplier1} * c[2];
    const auto hi0 = static_cast<std::uint32_t>(p0 >> 32), lo0 = static_cast<std::uint32_t>(p0);
    const auto hi1 = static_cast<std::uint32_t>(p1 >> 32), lo1 = static_cast<std::uint32_t>(p1);
    c = {hi1 ^ c[1] ^ k[0], lo1, hi0 ^ c[3] ^ k[1], lo0};
}

} // namespace

PhiloxCounter Philox4x32(PhiloxCounter counter, PhiloxKey key)
{
    for (int round = 0; round < 10; ++round) {
        if (round > 0) {
            key[0] += kWeyl0;
            key[1] += kWeyl1;
        }
        Round(counter, key);
    }
    return counter;
}

Lower2 CholeskyFactor(const Covariance2& s)
{
    Lower2 l;
    l.a11 = std::sqrt(s.var1);
    l.a21 = s.cov12 / l.a11;
    l.a22 = std::sqrt(s.var2 - l.a21 * l.a21);
    return l;
}

MonteCarloRandom::MonteCarloRandom(std::uint64_t seed, std::uint64_t stream)
    : key_{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)},
      counter_{0, 0, static_cast<std::uint32_t>(stream), static_cast<std::uint32_t>(stream >> 32)}
{
}

std::uint32_t MonteCarloRandom::NextWord()
{
    if (used_ == 4) {
        words_ = Philox4x32(counter_, key_);
        if (++counter_[0] == 0)
            ++counter_[1];
        used_ = 0;
    }
    return words_[static_cast<std::size_t>(used_++)];
}

double MonteCarloRandom::Uniform()
{
    // 53 bits, and half a unit, so that neither 0 nor 1 is drawn.
    const std::uint64_t high = NextWord() >> 6;  // 26 bits
    const std::uint64_t low = NextWord() >> 5;   // 27 bits
    const std::uint64_t bits = (high << 27) | low;
    return (static_cast<double>(bits) + 0.5) * 0x1p-53;
}

double MonteCarloRandom::Normal()
{
    if (hasSpare_) {
        hasSpare_ = false;
        return spareNormal_;
    }
    double u, v, s;
    do {
        u = 2 * Uniform() - 1;
        v = 2 * Uniform() - 1;
        s = u * u + v * v;
    } while (s >= 1 || s == 0);
    const double factor = std::sqrt(-2 * std::log(s) / s);
    spareNormal_ = v * factor;
    hasSpare_ = true;
    return u * factor;
}

double MonteCarloRandom::Gamma(double shape)
{
    if (shape < 1) {
        // Gamma(a) = Gamma(a + 1) U^(1/a).
        const double g = Gamma(shape + 1);
        return g * std::exp(std::log(Uniform()) / shape);
    }
    const double d = shape - 1.0 / 3;
    const double c = 1 / std::sqrt(9 * d);
    for (;;) {
        double x, v;
        do {
            x = Normal();
            v = 1 + c * x;
        } while (v <= 0);
        v = v * v * v;
        const double u = Uniform();
        const double x2 = x * x;
        if (u < 1 - 0.0331 * x2 * x2)
            return d * v;
        if (std::log(u) < 0.5 * x2 + d * (1 - v + std::log(v)))
            return d * v;
    }
}

Covariance2 MonteCarloRandom::InverseWishart(double df, const Lower2& g)
{
    const double a11 = std::sqrt(ChiSquare(df));
    const double a22 = std::sqrt(ChiSquare(df - 1));
    const double a21 = Normal();
    // B = G A, lower triangular.
    const double b11 = g.a11 * a11;
    const double b21 = g.a21 * a11 + g.a22 * a21;
    const double b22 = g.a22 * a22;
    const double b11Squared = b11 * b11;
    const double b22Squared = b22 * b22;
    Covariance2 sigma;
    sigma.var1 = 1 / b11Squared + b21 * b21 / (b11Squared * b22Squared);
    sigma.cov12 = -b21 / (b11 * b22Squared);
    sigma.var2 = 1 / b22Squared;
    return sigma;
}

} // namespace app
