// Base classes of the distributions: parameters with their limits, support,
// the default operations, and the quantile search of continuous distributions.

#include "Internal.h"

#include <cmath>

namespace distrib {

// ---------------------------------------------------------------------------
// tDistribution

bool tDistribution::SetParameters(Real p1, Real p2, Real p3)
{
    // A NaN in a parameter in use fails its check as an invalid operation.
    Parameters_[0].Value = p1;
    Parameters_[1].Value = p2;
    Parameters_[2].Value = p3;
    for (int i = 1; i <= ParameterCount_; ++i) {
        const tDistribution_parameter& parameter = Parameters_[i - 1];
        if (!parameter.WholeNumber) {
            CheckArgument(1297 + 4 * i, parameter.Value, parameter.LowerLimit);
            CheckArgument(1303, parameter.Value, parameter.UpperLimit);
        } else {
            // The lower limit of a whole-number parameter goes with id 1300 + 4i,
            // which has no comparison: it is not checked.
            CheckArgument(1299 + 4 * i, parameter.Value, parameter.UpperLimit);
            RaiseArgumentErrorIf(!IsWholeNumber(parameter.Value), 1300 + 4 * i);
        }
    }
    SupportLow_ = -LargeValue;
    SupportHigh_ = LargeValue;
    return true;
}

bool tDistribution::InSupport(Real x)
{
    detail::RequireNumber(x);
    return SupportLow_ <= x && x <= SupportHigh_;
}

Real tDistribution::Density(Real x)
{
    detail::RequireNumber(x);
    return 0;
}

Real tDistribution::PointMass(Real x)
{
    detail::RequireNumber(x);
    return 0;
}

Real tDistribution::Cdf(Real x)
{
    detail::RequireNumber(x);
    if (x < SupportLow_)
        return 0;
    if (x >= SupportHigh_)
        return 1;
    return IntervalProbability(SupportLow_, x);
}

Real tDistribution::IntervalProbability(Real a, Real b)
{
    platform::FaultScope scope;
    detail::RequireNumber(a);
    detail::RequireNumber(b);
    if (a < SupportLow_)
        a = SupportLow_;
    if (b > SupportHigh_)
        b = SupportHigh_;
    Real r;
    if (b >= LargeValue)
        r = 1 - Cdf(a) + PointMass(a);
    else if (a <= -LargeValue)
        r = Cdf(b);
    else
        r = Cdf(b) - Cdf(a) + PointMass(a);
    scope.Check();
    if (r < 0)
        return 0;
    if (r > 1)
        return 1;
    return r;
}

bool tDistribution::HasMean() { return true; }

bool tDistribution::HasVariance() { return true; }

Real tDistribution::StdDev()
{
    platform::FaultScope scope;
    RaiseArgumentErrorIf(!HasVariance(), 1363);
    const Real result = std::sqrt(Variance());
    scope.Check();
    return result;
}

Real tDistribution::RandomValue() { return Quantile(UniformRandom()); }

// ---------------------------------------------------------------------------
// tContinuous_distribution: the quantile by a bracketing search that mixes
// Newton steps with bisection.

namespace {

// After this many search steps the search bisects only. The mixed search needs
// a dozen or so; pure bisection halves the bracket from any width down to the
// tolerance (or to neighbouring long doubles) in well under 200 steps more.
constexpr int kNewtonStepLimit = 1000;

} // namespace

Real tContinuous_distribution::Quantile(Real p)
{
    platform::FaultScope scope;
    detail::RequireNumber(p);
    CheckArgument(1302, p, 0);
    if (NearlyEqual(0, p))
        return SupportLow_;
    CheckArgument(1315, p, 1);
    if (NearlyEqual(1, p))
        return SupportHigh_;

    Real M = HasMean() ? Mean() : (SupportLow_ + SupportHigh_) / 2;
    const Real S = HasVariance() ? 2 * StdDev() : 8;
    scope.Check();

    Real L = M - S;
    const bool lowClipped = L < SupportLow_;
    if (lowClipped)
        L = SupportLow_;
    Real H = M + S;
    if (H > SupportHigh_)
        H = SupportHigh_;

    // A class's Cdf or Density that hands back a NaN ends the search as an
    // invalid operation, like any NaN inside it.
    const auto cdf = [this](Real x) {
        const Real value = Cdf(x);
        detail::RequireNumber(value);
        return value;
    };

    // Upward expansion. At SupportHigh it can go no further: the quantile lies
    // at or beyond the support's upper bound, which stands for infinity.
    bool movedUp = false;
    while (p > cdf(H)) {
        if (H >= SupportHigh_)
            return SupportHigh_;
        movedUp = true;
        L = H;
        Real next = M + 8 * (H - M);
        // A step too small to change H (the scale vanishes beside the size of
        // M) is replaced by the next long double above H.
        if (!(next > H))
            next = std::nextafter(H, SupportHigh_);
        H = next > SupportHigh_ ? SupportHigh_ : next;
        platform::CheckFloatingPoint();
    }

    // Downward expansion, when the upward one left the bracket where it was and
    // its lower end was not cut at SupportLow. (Whether the upper end was cut
    // at SupportHigh does not matter, and the bracket's width is not compared
    // with 2S: far from 0 rounding makes the two differ, and skipping the
    // expansion then would leave the quantile outside the bracket.)
    if (!movedUp && !lowClipped) {
        while (p < cdf(L)) {
            if (L <= SupportLow_)
                return SupportLow_;
            H = L;
            Real next = M + 8 * (L - M);
            if (!(next < L))
                next = std::nextafter(L, SupportLow_);
            L = next < SupportLow_ ? SupportLow_ : next;
            platform::CheckFloatingPoint();
        }
    }

    M = (L + H) / 2;
    Real Mold;
    int step = 0;
    do {
        const Real E = cdf(M) - p;
        const Real D = Density(M);
        detail::RequireNumber(D);
        Mold = M;
        if (E <= 0)
            L = M;
        if (E >= 0)
            H = M;
        if (step < kNewtonStepLimit && (H - L) * D > 2 * std::fabs(E))
            M = M - E / D;
        else
            M = (L + H) / 2;
        ++step;
        platform::CheckFloatingPoint();
    } while (!(std::fabs(M - Mold) < Tolerance));
    scope.Check();
    return M;
}

} // namespace distrib
