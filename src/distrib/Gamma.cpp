// The gamma distribution with shape alpha and rate beta.

#include "Internal.h"

#include <cmath>

namespace distrib {

tGamma_distribution::tGamma_distribution(Real shape, Real rate)
{
    ParameterCount_ = 2;
    Parameters_[0] = {shape, false, 0, LargeValue};
    Parameters_[1] = {rate, false, 0, LargeValue};
    SetParameters(shape, rate, 0);
}

bool tGamma_distribution::SetParameters(Real p1, Real p2, Real p3)
{
    platform::FaultScope scope;
    const Real supportLow = SupportLow_;
    const Real supportHigh = SupportHigh_;
    const bool result = tContinuous_distribution::SetParameters(p1, p2, p3);
    try {
        Update(p1, p2);
        scope.Check();
    } catch (...) {
        // A fault after the validation leaves the distribution as it was; the
        // base has already widened the support.
        SupportLow_ = supportLow;
        SupportHigh_ = supportHigh;
        throw;
    }
    return result;
}

void tGamma_distribution::Update(Real shape, Real rate)
{
    const Real alpha = shape;
    const Real beta = rate;
    const Real logNorm = alpha * std::log(beta) - detail::LnGamma(alpha);
    Real drawA = DrawA;
    Real drawB = DrawB;
    if (alpha > 1) {
        // Ends of the v range of the ratio-of-uniforms draw: the extremes of
        // (x - m) sqrt(g(x)) at x = alpha -+ s, with m = alpha - 1 the mode and
        // g the density scaled to 1 there. alpha - s is formed as
        // (alpha - 1)^2 / (alpha + s), which does not cancel to 0 for alpha
        // near 1.
        const Real s = std::sqrt(2 * alpha - 1);
        const Real m = alpha - 1;
        const Real low = m * m / (alpha + s);
        drawA = (1 - s) * std::sqrt(std::exp(m * (std::log(low) - std::log(m)) + s - 1));
        drawB = (1 + s) * std::sqrt(std::exp(m * (std::log(alpha + s) - std::log(m)) - s - 1));
    } else if (alpha < 1) {
        const Real e = std::exp(1.0L);
        drawA = (e + alpha) / e;
        drawB = 1 / alpha;
    }
    platform::CheckFloatingPoint();
    Alpha = alpha;
    Beta = beta;
    LogNorm = logNorm;
    DrawA = drawA;
    DrawB = drawB;
    SupportLow_ = 0;
    SupportHigh_ = LargeValue;
}

bool tGamma_distribution::InSupport(Real x)
{
    detail::RequireNumber(x);
    if (Alpha < 1)
        return SupportLow_ < x && x <= SupportHigh_;
    return SupportLow_ <= x && x <= SupportHigh_;
}

Real tGamma_distribution::Density(Real x)
{
    platform::FaultScope scope;
    detail::RequireNumber(x);
    Real result;
    if (InSupport(x) && x > 0)
        result = std::exp((Alpha - 1) * std::log(x) + LogNorm - Beta * x);
    else if (std::fabs(Alpha - 1) < Tolerance && x == 0)
        result = Beta;
    else
        result = 0;
    scope.Check();
    return result;
}

Real tGamma_distribution::Cdf(Real x)
{
    platform::FaultScope scope;
    detail::RequireNumber(x);
    Real result;
    if (x <= 0) {
        result = 0;
    } else if (x > SupportHigh_) {
        result = 1;
    } else if (Alpha <= 500) {
        result = detail::IncompleteGammaP(Beta * x, Alpha);
    } else {
        // Wilson-Hilferty: (beta x / alpha)^(1/3) is nearly normal with mean
        // 1 - 1/(9 alpha) and variance 1/(9 alpha).
        const Real c = detail::RealPower(Beta * x / Alpha, 1.0L / 3);
        const Real z = c - 1 + 1 / (9 * Alpha);
        const Real y = 4.5L * Alpha * z * z;
        const Real p = detail::IncompleteGammaP(y, 0.5L);
        result = z > 0 ? 0.5L * (1 + p) : 0.5L * (1 - p);
    }
    scope.Check();
    return result;
}

Real tGamma_distribution::Mean()
{
    platform::FaultScope scope;
    const Real result = Alpha / Beta;
    scope.Check();
    return result;
}

Real tGamma_distribution::Variance()
{
    platform::FaultScope scope;
    const Real result = Alpha / (Beta * Beta);
    scope.Check();
    return result;
}

Real tGamma_distribution::RandomValue()
{
    platform::FaultScope scope;
    Real X;
    if (Alpha == 1) {
        X = -std::log(UniformRandom());
    } else if (Alpha > 1) {
        // Ratio of uniforms about the mode m.
        const Real m = Alpha - 1;
        while (true) {
            const Real u = UniformRandom();
            const Real v = DrawA + (DrawB - DrawA) * UniformRandom();
            const Real z = v / u;
            X = z + m;
            const Real w = -2 * u * u + 8 * u - 6;
            platform::CheckFloatingPoint();
            bool accept;
            if (z >= 0)
                accept = -z * z * (z + X) >= X * X * w;
            else
                accept = -z * z >= w * X;
            if (accept)
                break;
            bool reject;
            if (z >= 0)
                reject = -u * z * z <= (2 * u * u - 2) * X;
            else
                reject = -u * z * z <= (2 * u * u - 2) * m;
            if (reject || X <= 0)
                continue;
            if (2 * std::log(u) + z <= m * std::log(1 + z / m))
                break;
        }
    } else {
        // Ahrens-Dieter rejection with b = (e + alpha) / e.
        const Real b = DrawA;
        while (true) {
            const Real p = b * UniformRandom();
            const Real u2 = UniformRandom();
            bool accept;
            if (p <= 1) {
                X = detail::RealPower(p, DrawB);
                accept = std::log(u2) <= -X;
            } else {
                X = -std::log((b - p) * DrawB);
                accept = u2 <= detail::RealPower(X, Alpha - 1);
            }
            platform::CheckFloatingPoint();
            if (accept)
                break;
        }
    }
    const Real result = X / Beta;
    scope.Check();
    return result;
}

} // namespace distrib
