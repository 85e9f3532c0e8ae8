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
#include <memory>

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

// Where the comparisons of the search, c > Q_p(delta) and c < Q_p(delta), are
// answered. At fixed x the non-central t cdf falls as delta grows, so
// c > Q_p(delta) exactly when Cdf_delta(c) > p, and c < Q_p(delta) when
// Cdf_delta(c) < p. Every cdf evaluated is kept as a bound on the root (the
// delta with Cdf_delta(c) = p): a comparison at a delta beyond the bounds is
// decided by where it lies. Before the first answer the bounds are drawn close
// around the root, so that only the midpoints that fall between them are
// evaluated. All cdf values come from one table of incomplete beta values at
// (df, c).
class RootBounds {
public:
    RootBounds(Real df, Real c, Real p) : Df(df), C(c), P(p), CdfAtC(df, c) {}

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
        if (!Narrowed)
            Narrow();
        if (delta <= Low)
            return 1;
        if (delta >= High)
            return -1;
        return Sign(Evaluate(delta));
    }

    static int Sign(Real excess) { return excess > 0 ? 1 : excess < 0 ? -1 : 0; }

    // Cdf_delta(c) - p, kept as a bound.
    Real Evaluate(Real delta)
    {
        const Real excess = CdfAtC.Cdf(delta) - P;
        if (excess > 0 && delta > Low) {
            Low = delta;
            ExcessLow = excess;
        }
        if (excess < 0 && delta < High) {
            High = delta;
            ExcessHigh = excess;
        }
        return excess;
    }

    // Brackets the root from the normal approximation, then closes the
    // bracket by regula falsi with the Anderson-Bjorck weights. The steps keep
    // within the series' range; a root beyond it leaves the bound there open.
    void Narrow()
    {
        Narrowed = true;
        const Real z = P == 0.975L ? kZ975 : P == 0.025L ? -kZ975 : distrib::tNormal_distribution(0, 1).Quantile(P);
        const Real start = C * (1 - 1 / (4 * Df)) - z * std::sqrt(1 + C * C / (2 * Df));
        Real x = std::clamp(start, -kSeriesEnd, kSeriesEnd);
        const int side = Sign(Evaluate(x));
        if (side == 0)
            return;
        for (Real step = 0.5L;; step *= 2) {
            const Real next = std::clamp(x + side * step, -kSeriesEnd, kSeriesEnd);
            if (next == x)
                return;
            if (Sign(Evaluate(next)) != side)
                break;
            x = next;
        }

        Real weightedLow = ExcessLow, weightedHigh = ExcessHigh;
        int lastSide = 0;
        for (int i = 0; i < 100 && High - Low > kBoundsWidth; ++i) {
            // A step no closer than a quarter of the width to either bound: an
            // estimate near the root then lands just past it.
            const Real margin = kBoundsWidth / 4;
            const Real guess = Low + weightedLow * (High - Low) / (weightedLow - weightedHigh);
            const Real excess = Evaluate(std::clamp(guess, Low + margin, High - margin));
            if (excess > 0) {
                if (lastSide > 0) {
                    const Real m = 1 - excess / weightedLow;
                    weightedHigh *= m > 0 ? m : 0.5L;
                }
                weightedLow = excess;
                lastSide = 1;
            } else if (excess < 0) {
                if (lastSide < 0) {
                    const Real m = 1 - excess / weightedHigh;
                    weightedLow *= m > 0 ? m : 0.5L;
                }
                weightedHigh = excess;
                lastSide = -1;
            } else {
                return;
            }
        }
    }

    const Real Df, C, P;
    distrib::tNon_central_t_cdf_at CdfAtC;
    bool Narrowed = false;
    Real Low = -INFINITY, High = INFINITY;  // the root lies between them
    Real ExcessLow = 0, ExcessHigh = 0;     // Cdf - p at Low (> 0) and at High (< 0)
};

} // namespace

long double FindNonCentrality(long double df, long double c, long double p)
{
    // The steps of ReferenceFindNonCentrality, comparison for comparison.
    RootBounds root(df, c, p);
    long double upper = 1.0L;
    long double lower = -1.0L;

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

    long double mid = 0;
    do {
        mid = (upper + lower) / 2;
        if (!root.Above(mid))
            upper = mid;
        else
            lower = mid;
    } while (upper - lower >= 1e-6L);

    return mid;
}

} // namespace app
