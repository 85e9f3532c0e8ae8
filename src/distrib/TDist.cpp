// Student's t distribution with real degrees of freedom.

#include "Internal.h"

#include <cmath>
#include <numbers>

namespace distrib {

// Both helper distributions must exist before SetParameters runs, because for df below 1 it resets
// ChiGamma through the pointer.
tT_distribution::tT_distribution(Real df)
{
    ParameterCount_ = 1;
    Parameters_[0] = {df, false, 0, LargeValue};
    StdNormal = std::make_unique<tNormal_distribution>(0, 1);
    ChiGamma = std::make_unique<tGamma_distribution>(df / 2, 1);
    SetParameters(df, 0, 0);
}

// Results go into locals and are stored only after the fault check, so a floating-point error
// leaves Df, LogNorm and DrawScale matching each other.
bool tT_distribution::SetParameters(Real p1, Real p2, Real p3)
{
    platform::FaultScope scope;
    const bool result = tContinuous_distribution::SetParameters(p1, p2, p3);
    const Real nu = p1;
    // Logarithm of the density's constant factor; for nu = 1 it is -ln(pi), which gives the peak
    // 1/pi.
    const Real logNorm = detail::LnGamma((nu + 1) / 2) - detail::LnGamma(nu / 2) -
                         std::log(nu * std::numbers::pi_v<Real>) / 2;
    Real drawScale;
    if (nu >= 1) {
        // The largest value of |x| (1 + x^2/nu)^(-(nu + 1)/4):
        // sqrt(2 nu) (nu - 1)^((nu - 1)/4) / (nu + 1)^((nu + 1)/4), written as
        // sqrt(2 nu) ((nu - 1)/(nu + 1))^((nu - 1)/4) / sqrt(nu + 1) so that
        // the two powers do not overflow for large nu.
        drawScale = std::sqrt(2 * nu) * detail::RealPower((nu - 1) / (nu + 1), (nu - 1) / 4) /
                    std::sqrt(nu + 1);
    } else {
        // Here DrawScale has another meaning: with Z standard normal and G gamma of shape nu/2 and
        // rate 1, Z * sqrt(nu/2) / sqrt(G) is t distributed.
        drawScale = std::sqrt(nu / 2);
    }
    scope.Check();
    // Only draws for nu < 1 read ChiGamma, so for larger nu it may keep an old shape.
    if (nu < 1)
        ChiGamma->SetParameters(nu / 2, 1, 0);
    Df = nu;
    LogNorm = logNorm;
    DrawScale = drawScale;
    return result;
}

Real tT_distribution::Density(Real x)
{
    platform::FaultScope scope;
    detail::RequireNumber(x);
    if (!InSupport(x))
        return 0;
    const Real result = std::exp(LogNorm + ((Df + 1) / 2) * std::log(Df / (x * x + Df)));
    scope.Check();
    return result;
}

Real tT_distribution::Cdf(Real x)
{
    platform::FaultScope scope;
    detail::RequireNumber(x);
    if (!InSupport(x))
        return tContinuous_distribution::Cdf(x);
    Real result;
    if (Df > 1000) {
        result = detail::StandardNormalCdf(x);
    } else {
        // B is the probability of both tails beyond |x|, so half of it is one tail. For Df = 1 and
        // x = 1, z and B are 0.5 and the result is 0.75.
        const Real z = Df / (Df + x * x);
        const Real B = detail::IncompleteBetaI(z, Df / 2, 0.5L);
        result = x >= 0 ? 1 - 0.5L * B : 0.5L * B;
    }
    scope.Check();
    return result;
}

bool tT_distribution::HasMean() { return Df > 1; }

bool tT_distribution::HasVariance() { return Df > 2; }

Real tT_distribution::Mean()
{
    RaiseArgumentErrorIf(!HasMean(), 1362);
    return 0;
}

Real tT_distribution::Variance()
{
    platform::FaultScope scope;
    RaiseArgumentErrorIf(!HasVariance(), 1363);
    const Real result = Df / (Df - 2);
    scope.Check();
    return result;
}

Real tT_distribution::RandomValue()
{
    platform::FaultScope scope;
    const Real nu = Df;
    Real result;
    if (nu == 1 || nu == 3) {
        // A point uniform in the unit disc.
        Real u, v;
        do {
            u = 2 * UniformRandom() - 1;
            v = 2 * UniformRandom() - 1;
        } while (!(u * u + v * v <= 1));
        result = nu == 1 ? v / u : std::sqrt(3.0L) * v / (u + 1);
    } else if (nu > 1) {
        // Ratio of uniforms.
        const Real e = -4 / (nu + 1);
        while (true) {
            const Real u = UniformRandom();
            const Real v = DrawScale * (2 * UniformRandom() - 1);
            const Real x = v / u;
            // The acceptance test u <= (1 + x^2/nu)^(-(nu + 1)/4), solved for x^2. With nu = 7 and
            // u = 0.25, e is -0.5 and the bound is 7.
            const Real bound = nu * (detail::RealPower(u, e) - 1);
            // Checked in each round, so that a fault ends the loop instead of feeding the
            // comparison.
            platform::CheckFloatingPoint();
            if (x * x <= bound) {
                result = x;
                break;
            }
        }
    } else {
        const Real z = StdNormal->RandomValue();
        result = z * DrawScale / std::sqrt(ChiGamma->RandomValue());
    }
    scope.Check();
    return result;
}

} // namespace distrib
