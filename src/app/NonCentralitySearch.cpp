// The search for the non-centrality whose p-quantile equals the observed c.
//
// ReferenceFindNonCentrality is the search written out literally: a bracket
// [-1, 1] whose far end doubles until it holds the root, then halved down to
// 1e-6, every step comparing c with a quantile of the distribution.
// FindNonCentrality runs the very same steps, but answers each comparison from
// the cdf at c, and most of them from two bounds on the root found beforehand,
// so that it evaluates the series a dozen times instead of a thousand.

#include "SingleCase.h"

#include "distrib.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace app {

long double ReferenceFindNonCentrality(long double df, long double c, long double p)
{
    // The p-quantile grows with the non-centrality, so the root is bracketed by
    // doubling the far end of [-1, 1] and then halved down to 1e-6. A search
    // that runs past the distribution's range stops with its EArgumentError:
    // the series refuses |delta| above about 65536, reached within 16 doublings.
    auto distribution = std::make_unique<distrib::tNon_central_t_distribution>(df, 1.0L);
    long double upper = 1.0L;
    long double lower = -1.0L;

    while (c > distribution->Quantile(p)) {
        lower = upper;
        upper = 2 * upper;
        distribution->SetParameters(df, upper, 0);
    }

    if (lower < 0) {
        distribution->SetParameters(df, lower, 0);
        while (c < distribution->Quantile(p)) {
            upper = lower;
            lower = 2 * lower;
            distribution->SetParameters(df, lower, 0);
        }
    }

    long double mid = 0;
    do {
        mid = (upper + lower) / 2;
        distribution->SetParameters(df, mid, 0);
        if (c <= distribution->Quantile(p))
            upper = mid;
        else
            lower = mid;
    } while (upper - lower >= 1e-6L);

    return mid;
}

namespace {

using Real = long double;

// The last doubling inside the series' range: at 65536, delta^2 / 2 exceeds
// 2147483647 and the series refuses.
constexpr Real kSeriesEnd = 32768;

// The bounds are pulled together to this width before the search runs; its
// last bracket is 5e-7 to 1e-6 wide, so few of its midpoints fall inside.
constexpr Real kBoundsWidth = 0x1p-24L;

// The standard normal quantile at 0.975.
constexpr Real kZ975 = 1.959963984540054235524594430520551527955L;

// How far a computed Cdf_delta(c) may stray from a function that falls
// smoothly with delta. The series starts from incomplete beta values at the
// Poisson mode, good to some 1e-10, whose error changes whenever the mode does
// (and by which the estimates used to draw the bounds together are off);
// its truncation moves by up to a term of the size of its bound. The Poisson
// weights come from exp(k ln(lambda) - lambda - ln Gamma(k + 1)), an argument
// rounded at the size of lambda ln(lambda), so far out they carry a relative
// error that changes from one delta to the next (near delta = 30000 the cdf
// strays from a straight line by up to 6e-10; the allowance there is 1.5e-9).
// The literal search decides its comparisons on these same values, so near the
// root its answers follow that noise, and only an evaluation at the very delta
// tells them.
Real CdfNoise(Real delta)
{
    const Real lambda = delta * delta / 2;
    return 5e-10L + std::numeric_limits<Real>::epsilon() * lambda * (1 + std::log1p(lambda));
}

// Where the comparisons of the search, c > Q_p(delta) and c < Q_p(delta), are
// answered. At fixed x the non-central t cdf falls as delta grows, so
// c > Q_p(delta) exactly when Cdf_delta(c) > p, and c < Q_p(delta) when
// Cdf_delta(c) < p; the quantile search decides on the same series, so this
// holds for the computed values too (save where they lie within the quantile
// search's own tolerance of p). Every cdf evaluated beyond twice its noise
// from p is kept as a bound on the root: a comparison at a delta beyond such a
// bound is decided by where it lies, one between the bounds is evaluated.
// Before the first answer the bounds are drawn close around the root, so that
// the search evaluates only the midpoints that fall between them. The cdf
// values come from one tNon_central_t_cdf_at, bit for bit the Cdf of the
// distribution that the literal search inverts.
class RootBounds {
public:
    RootBounds(distrib::tNon_central_t_cdf_at& cdfAtC, Real df, Real c, Real p)
        : Df(df), C(c), P(p), CdfAtC(cdfAtC) {}

    bool Above(Real delta) { return Side(delta) > 0; }  // c > Q_p(delta)
    bool Below(Real delta) { return Side(delta) < 0; }  // c < Q_p(delta)

private:
    // +1 when the root lies above delta, -1 when below, 0 at delta.
    int Side(Real delta)
    {
        if (delta * delta / 2 > distrib::LargeValue) {
            // Beyond the series: the comparison as written, which raises
            // there as the series refuses.
            distrib::tNon_central_t_distribution distribution(Df, delta);
            const Real q = distribution.Quantile(P);
            return C > q ? 1 : C < q ? -1 : 0;
        }
        if (std::fabs(delta) < distrib::Tolerance) {
            // The distribution answers here from the central t (above 1000
            // degrees of freedom its normal approximation), not from the
            // series: off the series by up to some 1e-4, so neither side of
            // the bounds says how the literal search decides at 0 (which its
            // first halving step evaluates). Kept as no bound.
            return Sign(CdfAtC.Cdf(delta) - P);
        }
        if (!Narrowed)
            Narrow();
        if (delta <= Low)
            return 1;
        if (delta >= High)
            return -1;
        return Sign(Evaluate(delta, true));
    }

    static int Sign(Real excess) { return excess > 0 ? 1 : excess < 0 ? -1 : 0; }

    // The step to the root from a point with Cdf - p = excess and slope
    // local: the root of Phi(g) with g linear in delta through the value and
    // slope there, z = Phi^-1(p). Far from its root the cdf bends as Phi
    // does, so this lands far closer than a straight Newton step.
    Real RootStep(Real excess, Real local, Real z) const
    {
        const Real value = P + excess;
        if (value > 1e-10L && value < 1 - 1e-10L) {
            const Real g = distrib::tNormal_distribution(0, 1).Quantile(value);
            const Real density = std::exp(-g * g / 2) / std::sqrt(2 * std::numbers::pi_v<Real>);
            const Real step = (z - g) * density / local;
            if (std::isfinite(step))
                return step;
        }
        return -excess / local;
    }

    // Cdf_delta(c) - p, exactly as the literal search sees it (or a value
    // within a known error of it on the same side of p) or, while the bounds
    // are drawn together, as an estimate within 1e-10 of that; kept as a bound
    // when it is clear of the noise.
    Real Evaluate(Real delta, bool exact = false)
    {
        Real error = 0;
        const Real excess = (exact ? CdfAtC.CdfComparedWith(delta, P, error) : CdfAtC.Estimate(delta)) - P;
        const Real clear = 2 * CdfNoise(delta) + error;
        if (excess > clear && delta > Low) {
            Low = delta;
            ExcessLow = excess;
        }
        if (excess < -clear && delta < High) {
            High = delta;
            ExcessHigh = excess;
        }
        return excess;
    }

    // Brackets the root, starting from its normal approximation
    // c (1 - 1/(4 df)) - z sqrt(1 + c^2 / (2 df)), z the normal p-quantile,
    // and stepping a quarter past the root that the slope predicts (at first
    // the slope of that approximation, then the secant); then closes the
    // bracket by regula falsi with the Anderson-Bjorck weights, until it is
    // narrow or its next point lies within the noise. The steps keep within
    // the series' range; a root beyond it leaves the bound there open.
    void Narrow()
    {
        Narrowed = true;
        const Real z = P == 0.975L ? kZ975 : P == 0.025L ? -kZ975 : distrib::tNormal_distribution(0, 1).Quantile(P);
        const Real scale = std::sqrt(1 + C * C / (2 * Df));
        Real x = std::clamp(C * (1 - 1 / (4 * Df)) - z * scale, -kSeriesEnd, kSeriesEnd);
        Real excess = Evaluate(x);
        const int side = Sign(excess);
        const Real approximateSlope =
            -std::exp(-z * z / 2) / (std::sqrt(2 * std::numbers::pi_v<Real>) * scale);
        Real slope = approximateSlope;
        bool inNoise = std::fabs(excess) <= 2 * CdfNoise(x);
        while (!inNoise) {
            // Where the cdf's own slope is at hand (near a long series summed
            // before), the step RootStep takes; else a quarter past the root
            // that the slope predicts. Never less than a millionth of the
            // scale, never more than four scales: the cdf is flat far out, and
            // a secant there overshoots.
            // (Slope is NaN where no series is near: a quiet comparison, which
            // raises no invalid-operation flag for it.)
            const Real local = CdfAtC.Slope(x);
            Real step = std::isless(local, 0.0L) ? std::fabs(RootStep(excess, local, z))
                                                 : std::fabs(1.25L * excess / slope);
            step = std::clamp(step, 1e-6L * scale, 4 * scale);
            const Real next = std::clamp(x + side * step, -kSeriesEnd, kSeriesEnd);
            if (next == x)
                return;
            const Real nextExcess = Evaluate(next);
            if (nextExcess != excess)
                slope = (nextExcess - excess) / (next - x);
            x = next;
            excess = nextExcess;
            const bool noisy = std::fabs(excess) <= 2 * CdfNoise(x);
            if (noisy || Sign(excess) != side) {
                inNoise = noisy;
                break;
            }
        }
        if (!(Low > -INFINITY && High < INFINITY))
            inNoise = true;  // x lies in the noise, with a bound on one side at most

        Real weightedLow = ExcessLow, weightedHigh = ExcessHigh;
        int lastSide = 0;
        for (int i = 0; i < 100 && !inNoise && High - Low > kBoundsWidth; ++i) {
            // A step no closer than a quarter of the width to either bound: an
            // estimate near the root then lands just past it.
            const Real margin = kBoundsWidth / 4;
            x = std::clamp(Low + weightedLow * (High - Low) / (weightedLow - weightedHigh), Low + margin,
                           High - margin);
            const Real e = Evaluate(x);
            if (std::fabs(e) <= 2 * CdfNoise(x)) {
                inNoise = true;
            } else if (e > 0) {
                if (lastSide > 0) {
                    const Real m = 1 - e / weightedLow;
                    weightedHigh *= m > 0 ? m : 0.5L;
                }
                weightedLow = e;
                lastSide = 1;
            } else {
                if (lastSide < 0) {
                    const Real m = 1 - e / weightedHigh;
                    weightedLow *= m > 0 ? m : 0.5L;
                }
                weightedHigh = e;
                lastSide = -1;
            }
        }
        if (!inNoise)
            return;

        // The last point x lies within the noise of p, so within the noise's
        // width of the root: bounds just clear of it on either side, widened
        // until they hold.
        slope = Low > -INFINITY && High < INFINITY ? (ExcessHigh - ExcessLow) / (High - Low) : approximateSlope;
        Real half = 3 * CdfNoise(x) / std::fabs(slope) + kBoundsWidth / 4;
        for (int i = 0; i < 8 && !(High - Low <= 4 * half); ++i, half *= 4) {
            const Real below = std::max(x - half, -kSeriesEnd), above = std::min(x + half, kSeriesEnd);
            if (below > Low)
                Evaluate(below);
            if (above < High)
                Evaluate(above);
        }
    }

    const Real Df, C, P;
    distrib::tNon_central_t_cdf_at& CdfAtC;
    bool Narrowed = false;
    Real Low = -INFINITY, High = INFINITY;  // the root lies between them
    Real ExcessLow = 0, ExcessHigh = 0;     // Cdf - p at Low (> 0) and at High (< 0)
};

// The steps of ReferenceFindNonCentrality, comparison for comparison.
Real Search(distrib::tNon_central_t_cdf_at& cdfAtC, Real df, Real c, Real p)
{
    RootBounds root(cdfAtC, df, c, p);
    Real upper = 1.0L;
    Real lower = -1.0L;

    while (root.Above(upper)) {
        lower = upper;
        upper = 2 * upper;
    }

    if (lower < 0) {
        while (root.Below(lower)) {
            upper = lower;
            lower = 2 * lower;
        }
    }

    Real mid = 0;
    do {
        mid = (upper + lower) / 2;
        if (!root.Above(mid))
            upper = mid;
        else
            lower = mid;
    } while (upper - lower >= 1e-6L);

    return mid;
}

} // namespace

long double FindNonCentrality(long double df, long double c, long double p)
{
    distrib::tNon_central_t_cdf_at cdfAtC(df, c);
    return Search(cdfAtC, df, c, p);
}

NonCentralityLimits FindNonCentralityLimits(long double df, long double c)
{
    return FindNonCentralityLimits(df, c, 0.975L, 0.025L);
}

NonCentralityLimits FindNonCentralityLimits(long double df, long double c, long double pLower, long double pUpper)
{
    distrib::tNon_central_t_cdf_at cdfAtC(df, c);
    NonCentralityLimits limits;
    limits.lower = Search(cdfAtC, df, c, pLower);
    limits.upper = Search(cdfAtC, df, c, pUpper);
    return limits;
}

} // namespace app
