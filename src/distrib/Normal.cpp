// The normal distribution, parameterised by mean and variance.

#include "Internal.h"

#include <cmath>

namespace distrib {

namespace {
// Computes density, cumulative probability and random draws from constants that SetParameters
// derives once and caches. The constructor calls SetParameters, so the other methods find those
// constants ready. Computed results pass a FaultScope check before being returned.
constexpr Real kTwoPi = 6.283185307179586476925286766559L;
} // namespace

tNormal_distribution::tNormal_distribution(Real mean, Real variance)
{
    ParameterCount_ = 2;
    Parameters_[0] = {mean, false, -LargeValue, LargeValue};
    Parameters_[1] = {variance, false, 0, LargeValue};
    SetParameters(mean, variance, 0);
}

bool tNormal_distribution::SetParameters(Real p1, Real p2, Real p3)
{
    platform::FaultScope scope;
    const bool result = tContinuous_distribution::SetParameters(p1, p2, p3);
    const Real sigma = std::sqrt(p2);
    const Real logNorm = -(std::log(kTwoPi) + std::log(p2)) / 2;
    const Real ratioBound = std::sqrt(2 / std::exp(1.0L));
    // Derived values stay in locals until this check, so the cached members are assigned only
    // after it.
    scope.Check();
    Mu = p1;
    Sigma2 = p2;
    Sigma = sigma;
    LogNorm = logNorm;
    RatioBound = ratioBound;
    return result;
}

Real tNormal_distribution::Density(Real x)
{
    platform::FaultScope scope;
    detail::RequireNumber(x);
    if (!InSupport(x))
        return 0;
    const Real d = x - Mu;
    // Adding the log normaliser inside the exponent needs one exp; with variance 1 and d = 0 it
    // gives exp(-0.9189), about 0.3989.
    const Real result = std::exp(LogNorm - d * d / (2 * Sigma2));
    scope.Check();
    return result;
}

Real tNormal_distribution::Cdf(Real x)
{
    platform::FaultScope scope;
    detail::RequireNumber(x);
    const Real z = (x - Mu) / Sigma;
    Real result;
    if (InSupport(x)) {
        result = detail::StandardNormalCdf(z);
    } else {
        result = tContinuous_distribution::Cdf(x);
    }
    scope.Check();
    return result;
}

Real tNormal_distribution::Mean() { return Mu; }

Real tNormal_distribution::Variance() { return Sigma2; }

// Ratio-of-uniforms rejection: v / u is kept when its square is at most -4 ln u. UniformRandom
// stays above 0, so the division is defined.
Real tNormal_distribution::RandomValue()
{
    platform::FaultScope scope;
    Real x;
    while (true) {
        const Real u = UniformRandom();
        const Real v = (2 * UniformRandom() - 1) * RatioBound;
        x = v / u;
        const Real xx = x * x;
        platform::CheckFloatingPoint();
        // Cheap bounds bracket the logarithm, avoiding it for most candidates: at u = 0.5, accept
        // up to 2.5, reject from 3, and compare with 2.77 between.
        if (xx <= 2 * u * u - 8 * u + 6)
            break;
        if (xx >= 2 / u - 2 * u)
            continue;
        if (xx > -4 * std::log(u))
            continue;
        break;
    }
    const Real result = Sigma * x + Mu;
    scope.Check();
    return result;
}

} // namespace distrib
