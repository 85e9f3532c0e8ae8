// The non-central t cdf at a fixed x for many non-centralities: the same values
// and errors as the distribution's own Cdf.

#include "TestSupport.h"

#include "Errors.h"
#include "Internal.h"

#include <boost/math/special_functions/beta.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

using namespace distrib;
using distrib_test::ExpectArgumentError;

namespace {

Real PlainCdf(Real nu, Real delta, Real x)
{
    tNon_central_t_distribution t(nu, delta);
    return t.Cdf(x);
}

TEST(NonCentralTCdfAt, EqualsTheDistributionsCdfForMovingDelta)
{
    // Each x with a walk of delta as a root search makes it: upwards,
    // downwards, through zero, jumping far and back, and staying at one
    // Poisson mode, where the table is reused.
    struct Case {
        Real nu, x;
        std::vector<Real> deltas;
    };
    const Case cases[] = {
        {19, -8.94427190999915878L, {-12.3, -12.8, -12.34, -12.3407, -12.34076, -5.47, -5.9, -12.3407}},
        {2, 3.46410161513775459L, {-0.245, 7.11, 7.6, 0.3, -1, 1e-3}},
        {4, 0, {-1.96, 1.96, 0.5, -30}},
        {999, 250, {240, 260, 250.5, 5, 255}},      // a jump far down and back
        {1000, -3110, {-2973.7, -2974.2, -3246.3}},  // thousands of terms
        {3, 1e6, {1, 2, 64, 4096}},                 // y within 1e-12 of 1
        {50, -0.001, {3e-12, -3e-12, 0.25, -0.25}},  // delta about zero: the central t
    };
    for (const Case& c : cases) {
        tNon_central_t_cdf_at at(c.nu, c.x), estimates(c.nu, c.x);
        for (Real delta : c.deltas) {
            SCOPED_TRACE(::testing::Message() << "nu " << static_cast<double>(c.nu) << " x " << static_cast<double>(c.x)
                                              << " delta " << static_cast<double>(delta));
            const Real expected = PlainCdf(c.nu, delta, c.x);
            EXPECT_EQ(at.Cdf(delta), expected);
            // The estimate may take the beta values of another mode.
            EXPECT_NEAR(estimates.Estimate(delta), expected, 1e-9L);
        }
        distrib_test::ClearFaultFlags();
    }
}

TEST(NonCentralTCdfAt, ReplaysALongSeriesWithinItsBound)
{
    // A long series summed once, then asked about nearby non-centralities: at
    // its own Poisson mode, at modes a few and some hundreds away, and out of
    // reach. Where a comparison is answered from the record, the value lies
    // within the error it states of the distribution's own Cdf; estimates
    // stay within 1e-9 and the slope follows the cdf.
    struct Case {
        Real nu, x, delta;
    };
    const Case cases[] = {
        {1000, 31299.9L, 29928.1044L},   // y within 1e-6 of 1: the pass ends on its last check
        {14, -23985, -32766.545L},       // reflected, near the end of the series' range
        {999998, 32700, 32654.6L},       // b = 500000
        {50000, 800, 790},               // a few thousand terms
        {3, 5000, 1500},
        {1000, -30000, 800},             // P and Q terms of opposite signs, F about 0
    };
    const Real offsets[] = {1e-9L, -3e-6L, 2e-5L, -1e-4L, 1e-3L, -4e-3L, 0.02L, 0.5L};
    for (const Case& c : cases) {
        for (Real offset : offsets) {
            const Real delta = c.delta + offset;
            SCOPED_TRACE(::testing::Message() << "nu " << static_cast<double>(c.nu) << " x " << static_cast<double>(c.x)
                                              << " delta " << static_cast<double>(delta));
            const Real expected = PlainCdf(c.nu, delta, c.x);
            tNon_central_t_cdf_at at(c.nu, c.x);
            at.Cdf(c.delta);
            Real error = -1;
            // Against a p far away, a replay (if any) settles the comparison.
            const Real value = at.CdfComparedWith(delta, -1, error);
            EXPECT_GE(error, 0);
            EXPECT_LE(std::fabs(value - expected), error);
            if (std::fabs(offset) <= 1e-3L) {
                EXPECT_GT(error, 0) << "replayed";
                EXPECT_LT(error, 1e-11L);
            }

            tNon_central_t_cdf_at estimates(c.nu, c.x);
            estimates.Cdf(c.delta);
            const Real slope = estimates.Slope(delta);
            EXPECT_EQ(std::isnan(slope), std::fabs(offset) > 0.02L);
            EXPECT_NEAR(estimates.Estimate(delta), expected, 1e-9L);
            if (!std::isnan(slope)) {
                const Real h = 1e-3L * (1 + std::fabs(c.delta) / std::sqrt(2 * c.nu));
                const Real difference = (PlainCdf(c.nu, delta + h, c.x) - PlainCdf(c.nu, delta - h, c.x)) / (2 * h);
                EXPECT_NEAR(slope, difference, 1e-3L * std::fabs(difference) + 1e-8L);  // and the noise of F
            }
        }
        distrib_test::ClearFaultFlags();
    }
}

// |s P_j I_y(j + 1/2, b)| + |Q_j I_y(j + 1, b)|, term j of the series at
// lambda, each factor from its definition: the Poisson weights through the
// log-gamma function, the incomplete beta functions by Boost.Math, in long
// double.
Real SeriesTerm(std::int64_t j, Real lambda, Real y, Real b)
{
    const Real k = static_cast<Real>(j);
    const Real lnWeight = k * std::log(lambda) - lambda;
    const Real P = 0.5L * std::exp(lnWeight - std::lgamma(k + 1));
    const Real Q = 0.5L * std::sqrt(2 * lambda) * std::exp(lnWeight - 0.5L * std::log(2.0L) - std::lgamma(k + 1.5L));
    return P * boost::math::ibeta(k + 0.5L, b, y) + Q * boost::math::ibeta(k + 1, b, y);
}

TEST(NonCentralTCdfAt, ReplayBoundsTheLowestTermsOfBothSums)
{
    // A replay at delta2 sums the record's terms from the record's cut-off
    // with the weights of lambda2 = delta2^2 / 2, while the series at delta2
    // starts from its own cut-off. The lowest-terms part of the replay's
    // bound must hold the lowest moved + 2 terms of either sum (moved being
    // how far the Poisson modes lie apart), as the series itself has them,
    // for records of long series and lambda2 either side of the record's out
    // to the edge of the replay's reach, where |ln(lambda2 / lambda)| times
    // the record's range below its mode comes to 0.3. Below the record's
    // lambda, out there, its lowest terms have grown the most on both counts:
    // with lambda2's weights, and from one index to the next.
    struct Case {
        Real nu, x, delta;
    };
    const Case cases[] = {
        {1000, 31299.9L, 29928.1044L},  // y within 1e-6 of 1
        {14, -23985, -32766.545L},      // reflected
        {10, 70000, 65000},             // near the end of the series' range
        {999998, 32700, 32654.6L},      // b = 500000
        {50000, 800, 790},              // the shortest series recorded, beta values below 1
        {3, 5000, 1500},                // b = 1.5
        {1000, -30000, 800},            // P and Q terms of opposite signs
    };
    const Real fractions[] = {0, -1e-4L, 1e-4L, -0.01L, 0.01L, -0.1L, 0.1L, -0.5L, 0.5L, -0.9L, 0.9L, -0.99L, 0.99L};
    for (const Case& c : cases) {
        tNon_central_t_cdf_at at(c.nu, c.x);
        at.Cdf(c.delta);
        const detail::ReplayLowEnd record = detail::LowEndOfReplay(at, c.delta);
        ASSERT_TRUE(record.replayed) << "nu " << static_cast<double>(c.nu) << " delta " << static_cast<double>(c.delta);
        const Real y = c.x * c.x / (c.x * c.x + c.nu), b = c.nu / 2;
        for (Real fraction : fractions) {
            const Real lambda2 = record.lambda * std::exp(fraction * 0.3L / static_cast<Real>(record.k0 - record.kmin));
            const Real delta2 = std::copysign(std::sqrt(2 * lambda2), c.delta);
            SCOPED_TRACE(::testing::Message() << "nu " << static_cast<double>(c.nu) << " x " << static_cast<double>(c.x)
                                              << " delta " << static_cast<double>(c.delta) << " delta2 "
                                              << static_cast<double>(delta2));
            const detail::ReplayLowEnd end = detail::LowEndOfReplay(at, delta2);
            ASSERT_TRUE(end.replayed);
            const std::int64_t moved = std::llabs(end.replayK0 - end.k0);
            EXPECT_LE(std::llabs(end.replayKmin - end.kmin), moved + 1);
            const Real bound =
                detail::ReplayLowestTermsBound(end.lowestTerm, end.rMax, static_cast<Real>(moved), end.lambda);
            for (std::int64_t lowest : {end.kmin, end.replayKmin}) {
                Real terms = 0;
                for (std::int64_t j = lowest; j <= lowest + moved + 1; ++j)
                    terms += SeriesTerm(j, delta2 * delta2 / 2, y, b);
                EXPECT_LE(terms, bound) << "the lowest " << moved + 2 << " terms from " << lowest << " (record's cut-off "
                                        << end.kmin << ") exceed it by a factor of "
                                        << static_cast<double>(terms / bound);
            }
        }
        distrib_test::ClearFaultFlags();
    }
}

TEST(NonCentralTCdfAt, ComparedWithPWithinTheReplaysErrorAnswersWithTheCdf)
{
    // CdfComparedWith(delta, p) answers either with a replayed value farther
    // than its stated error from p, and so on the cdf's side of p, or with the
    // cdf itself and error 0. Asked with p within the replay's error of the
    // cdf, on either side of it, right at it, at the replayed value and
    // between the two, it must not let the replay decide; farther out it may.
    struct Case {
        Real nu, x, delta;
    };
    const Case cases[] = {
        {1000, 31299.9L, 29928.1044L},
        {14, -23985, -32766.545L},  // reflected
        {999998, 32700, 32654.6L},
        {50000, 800, 790},
        {1000, -30000, 800},  // F about 0
    };
    const Real offsets[] = {1e-9L, -4e-3L};
    const Real fractions[] = {-1.5L, -1, -0.75L, -0.5L, -0.1L, -1e-3L, 0, 1e-3L, 0.1L, 0.5L, 0.75L, 1, 1.5L};
    for (const Case& c : cases) {
        for (Real offset : offsets) {
            const Real delta = c.delta + offset;
            SCOPED_TRACE(::testing::Message() << "nu " << static_cast<double>(c.nu) << " x " << static_cast<double>(c.x)
                                              << " delta " << static_cast<double>(delta));
            const Real cdf = PlainCdf(c.nu, delta, c.x);
            // The replay, and the error it states, as a p far away sees them:
            // the same record summed at c.delta each time.
            const auto ask = [&](Real p, Real& error) {
                tNon_central_t_cdf_at at(c.nu, c.x);
                at.Cdf(c.delta);
                return at.CdfComparedWith(delta, p, error);
            };
            Real replayError = 0;
            const Real replayed = ask(-1, replayError);
            ASSERT_GT(replayError, 0) << "no replay";
            std::vector<Real> ps = {replayed, (replayed + cdf) / 2, std::nextafter(cdf, Real(-1)), std::nextafter(cdf, Real(2))};
            for (Real f : fractions)
                ps.push_back(cdf + f * replayError);
            for (Real p : ps) {
                SCOPED_TRACE(::testing::Message() << "p - cdf " << static_cast<double>(p - cdf) << " (replay's error "
                                                  << static_cast<double>(replayError) << ")");
                Real error = -1;
                const Real value = ask(p, error);
                if (error == 0) {
                    EXPECT_EQ(value, cdf);
                } else {
                    EXPECT_GT(error, 0);
                    EXPECT_LE(std::fabs(value - cdf), error);
                    EXPECT_GT(std::fabs(value - p), error) << "a replay within its error of p decided";
                    EXPECT_EQ(value > p, cdf > p) << "answered on the wrong side of p";
                }
            }
        }
        distrib_test::ClearFaultFlags();
    }
}

TEST(NonCentralTCdfAt, OutsideTheSupportAndNearZeroAsTheDistribution)
{
    for (Real x : {-3e9L, 3e9L, LargeValue}) {
        tNon_central_t_cdf_at at(10, x);
        for (Real delta : {-2.0L, 0.0L, 4e-12L, 2.0L})
            EXPECT_EQ(at.Cdf(delta), PlainCdf(10, delta, x)) << static_cast<double>(x) << " " << static_cast<double>(delta);
    }
}

TEST(NonCentralTCdfAt, RaisesAsTheDistribution)
{
    ExpectArgumentError([] { tNon_central_t_cdf_at at(0, 1); }, 1301, "0");
    tNon_central_t_cdf_at at(5, 2);
    // delta^2 / 2 beyond 2147483647: the series refuses, as the distribution's Cdf does.
    ExpectArgumentError([&] { at.Cdf(65536); }, 1361);
    ExpectArgumentError([&] { at.Cdf(-65536); }, 1361);
    ExpectArgumentError([&] { at.Cdf(LargeValue); }, 1303, "2147483647");
    EXPECT_THROW(at.Cdf(std::numeric_limits<Real>::quiet_NaN()), platform::EInvalidOp);
    // Still usable after a refusal.
    EXPECT_EQ(at.Cdf(1.5L), PlainCdf(5, 1.5L, 2));
    distrib_test::ClearFaultFlags();
}

} // namespace
