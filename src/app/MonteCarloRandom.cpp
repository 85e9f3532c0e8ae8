#include "MonteCarloRandom.h"

#include <cmath>

namespace app {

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

const MonteCarloRandom::GammaConstants& MonteCarloRandom::ConstantsFor(double shape)
{
    for (const GammaConstants& known : gamma_)
        if (known.shape == shape)
            return known;
    GammaConstants& slot = gamma_[nextGamma_];
    nextGamma_ = 1 - nextGamma_;
    slot.shape = shape;
    slot.d = shape - 1.0 / 3;
    slot.c = 1 / std::sqrt(9 * slot.d);
    return slot;
}

double MonteCarloRandom::Gamma(double shape)
{
    if (shape < 1) {
        // Gamma(a) = Gamma(a + 1) U^(1/a).
        const double g = Gamma(shape + 1);
        return g * std::exp(std::log(Uniform()) / shape);
    }
    const GammaConstants& constants = ConstantsFor(shape);
    const double d = constants.d;
    const double c = constants.c;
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
