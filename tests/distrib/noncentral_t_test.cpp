// The non-central t distribution.

#include "TestSupport.h"

#include "Errors.h"

#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <cmath>
#include <numbers>

using namespace distrib;
using distrib_test::ExpectArgumentError;

namespace {

using Oracle = boost::math::non_central_t_distribution<Real>;

// The series is cut where the neglected terms are about 5e-12; beyond that it
// is as good as log-gamma (about 2e-10 relative on the Poisson weights) and
// the incomplete beta and gamma functions (about 3e-10).
constexpr Real kCdfAccuracy = 5e-10L;

// The density carries the same relative error; its forward pass stops on a
// single term below 5e-12, and the terms after it add up to that times a few
// standard deviations of the Poisson weights.
Real DensityTolerance(Real f, Real delta)
{
    return kCdfAccuracy * f + 5e-12L * (10 + 4 * std::fabs(delta) / std::numbers::sqrt2_v<Real>);
}

TEST(NonCentralT, MatchesBoostInTheBulkAndBothTails)
{
    const Real ps[] = {1e-8L, 1e-4L, 0.01L, 0.1L, 0.5L, 0.9L, 0.99L, 1 - 1e-4L, 1 - 1e-8L};
    for (Real nu : {2.0L, 5.0L, 19.0L, 100.0L, 2000.0L})
        for (Real delta : {-50.0L, -10.0L, -1.0L, 0.5L, 3.0L, 50.0L}) {
            SCOPED_TRACE(::testing::Message() << "nu " << static_cast<double>(nu) << " delta " << static_cast<double>(delta));
            tNon_central_t_distribution t(nu, delta);
            Oracle oracle(nu, delta);
            for (Real p : ps) {
                const Real x = boost::math::quantile(oracle, p);
                const Real f = boost::math::pdf(oracle, x);
                EXPECT_NEAR(t.Cdf(x), p, kCdfAccuracy) << static_cast<double>(p);
                EXPECT_NEAR(t.Density(x), f, DensityTolerance(f, delta)) << static_cast<double>(p);
            }
            for (Real p : {0.001L, 0.025L, 0.5L, 0.975L, 0.999L}) {
                const Real x = boost::math::quantile(oracle, p);
                EXPECT_NEAR(t.Quantile(p), x, kCdfAccuracy / boost::math::pdf(oracle, x) + 1e-11L) << static_cast<double>(p);
            }
            if (nu > 2) {
                EXPECT_NEAR(t.Mean(), boost::math::mean(oracle), 1e-9L * std::fabs(t.Mean()));
                EXPECT_NEAR(t.Variance(), boost::math::variance(oracle), 1e-9L * (1 + delta * delta));
            }
        }
}

TEST(NonCentralT, FarUpperTailOfTheDensityForManyDegreesOfFreedom)
{
    // Above the bulk the density's terms grow beyond the Poisson mode before
    // they fall; a small first term must not end the sum.
    tNon_central_t_distribution t(2000, 10);
    Oracle oracle(2000, 10);
    for (Real x : {15.0L, 15.5L, 16.0L, 17.0L}) {
        const Real f = boost::math::pdf(oracle, x);
        EXPECT_NEAR(t.Density(x), f, DensityTolerance(f, 10)) << static_cast<double>(x);
    }
}

TEST(NonCentralT, AtZeroTheCdfIsThatOfTheNormalPartAlone)
{
    boost::math::normal_distribution<Real> phi;
    for (Real nu : {1.0L, 7.0L, 2000.0L})
        for (Real delta : {-3.0L, 0.7L, 30.0L}) {
            tNon_central_t_distribution t(nu, delta);
            EXPECT_NEAR(t.Cdf(0), boost::math::cdf(phi, -delta), 1e-11L);
            const Real density0 = std::exp(-delta * delta / 2 + boost::math::lgamma((nu + 1) / 2) -
                                           boost::math::lgamma(nu / 2)) /
                                  std::sqrt(nu * std::numbers::pi_v<Real>);
            EXPECT_NEAR(t.Density(0), density0, kCdfAccuracy * density0 + 1e-300L);
        }
}

TEST(NonCentralT, ReflectsNegativeNonCentrality)
{
    for (Real nu : {3.0L, 40.0L})
        for (Real delta : {0.2L, 4.0L})
            for (Real x : {-7.0L, -1.0L, 0.0L, 0.5L, 6.0L}) {
                tNon_central_t_distribution plus(nu, delta), minus(nu, -delta);
                EXPECT_EQ(minus.Cdf(x), 1 - plus.Cdf(-x));
                EXPECT_EQ(minus.Density(x), plus.Density(-x));
            }
}

TEST(NonCentralT, NonCentralityWithinToleranceOfZeroIsTheCentralT)
{
    for (Real nu : {3.0L, 2000.0L})
        for (Real delta : {0.0L, 4e-12L, -4e-12L}) {
            tNon_central_t_distribution t(nu, delta);
            tT_distribution central(nu);
            for (Real x : {-2.0L, 0.3L, 1.5L}) {
                EXPECT_EQ(t.Cdf(x), central.Cdf(x));
                EXPECT_EQ(t.Density(x), central.Density(x));
            }
        }
    // Just beyond the tolerance the series runs, at any degrees of freedom:
    // at 2000 it differs from the central t's normal approximation.
    tNon_central_t_distribution series(2000, 6e-12L);
    const Real exact = boost::math::cdf(boost::math::students_t_distribution<Real>(2000), 1.5L);
    EXPECT_NEAR(series.Cdf(1.5L), exact, kCdfAccuracy);
    EXPECT_GT(std::fabs(tT_distribution(2000).Cdf(1.5L) - exact), 1e-6L);
}

TEST(NonCentralT, MomentsParametersAndTheirErrors)
{
    tNon_central_t_distribution one(1, 2);
    EXPECT_FALSE(one.HasMean());
    EXPECT_TRUE(tNon_central_t_distribution(std::nextafter(1.0L, 2.0L), 2).HasMean());
    tNon_central_t_distribution two(2, 2);
    EXPECT_TRUE(two.HasMean());
    EXPECT_FALSE(two.HasVariance());

    tNon_central_t_distribution t(10, 0);
    const Real before = t.Cdf(1.3L);
    ExpectArgumentError([&] { t.SetParameters(0, 5, 0); }, 1301, "0");
    ExpectArgumentError([&] { t.SetParameters(10, LargeValue, 0); }, 1303, "2147483647");
    ExpectArgumentError([&] { t.SetParameters(10, -LargeValue, 0); }, 1305, "-2147483647");
    EXPECT_EQ(t.Cdf(1.3L), before);  // degrees of freedom, non-centrality and central t unchanged
    EXPECT_EQ(t.Parameter(2).Value, -LargeValue);
    ExpectArgumentError([] { tNon_central_t_distribution t(0, 1); }, 1301, "0");
    ExpectArgumentError([] { tNon_central_t_distribution t(5, 3e9L); }, 1303, "2147483647");

    EXPECT_TRUE(t.SetParameters(19, 2.5L, 0));
    EXPECT_NEAR(t.Cdf(2), boost::math::cdf(Oracle(19, 2.5L), 2.0L), kCdfAccuracy);
}

TEST(NonCentralT, TheSeriesNeedsHalfTheSquaredNonCentralityWithin32Bits)
{
    // 65535^2/2 fits, 65536^2/2 = 2^31 does not.
    tNon_central_t_distribution t(19, 65536);
    ExpectArgumentError([&] { t.Cdf(65536); }, 1361);
    ExpectArgumentError([&] { t.Density(65536); }, 1361);
    ExpectArgumentError([&] { t.Quantile(0.5L); }, 1361);
    t.SetParameters(19, -65535, 0);
    const Real F = t.Cdf(-65535);
    EXPECT_GT(F, 0.45L);
    EXPECT_LT(F, 0.55L);
}

TEST(NonCentralT, ManyDegreesOfFreedomWithALargeNonCentrality)
{
    // The beta terms' normalising factors alone overflow here; the terms
    // themselves do not.
    for (const auto& [nu, delta] : {std::pair{20000.0L, 150.0L}, std::pair{1e6L, 60.0L}, std::pair{6000.0L, -40.0L}}) {
        tNon_central_t_distribution t(nu, delta);
        Oracle oracle(nu, delta);
        for (Real p : {0.01L, 0.5L, 0.99L}) {
            const Real x = boost::math::quantile(oracle, p);
            const Real f = boost::math::pdf(oracle, x);
            EXPECT_NEAR(t.Cdf(x), p, kCdfAccuracy);
            EXPECT_NEAR(t.Density(x), f, DensityTolerance(f, delta));
        }
        EXPECT_NEAR(t.Quantile(0.975L), boost::math::quantile(oracle, 0.975L), 1e-8L);
    }
}

// The series summed in double stays within 1e-12 of the one in long double,
// besides the error of Cdf's own Phi(-|delta|) (5e-12 relative; the one in
// double is erfc's), from a short series to one of some 30 000 terms, in both
// tails, at x = 0, and where the forward pass cannot meet its bound.
TEST(NonCentralT, SeriesInDoubleStaysWithinItsBoundOfCdf)
{
    const Real deltas[] = {-2700, -160, -40, -2, -1e-3L, 0.5L, 3, 85, 2700};
    for (Real nu : {2.0L, 9.0L, 99.0L, 999.0L, 9999.0L, 1e6L})
        for (Real delta : deltas) {
            tNon_central_t_distribution t(nu, delta);
            const Real spread = std::sqrt(1 + delta * delta / (2 * nu));
            const Real bound = 1e-12L + 5e-12L * std::erfc(std::fabs(delta) / std::numbers::sqrt2_v<Real>) / 2;
            for (Real z : {-6.0L, -1.5L, 0.0L, 0.7L, 6.0L}) {
                const Real x = delta + z * spread;
                SCOPED_TRACE(::testing::Message() << "nu " << static_cast<double>(nu) << " delta "
                                                  << static_cast<double>(delta) << " x " << static_cast<double>(x));
                const Real cdf = t.Cdf(x);
                EXPECT_NEAR(NonCentralTCdfInDouble(nu, delta, x), cdf, bound);
            }
            EXPECT_NEAR(NonCentralTCdfInDouble(nu, delta, 0), t.Cdf(0), bound);
        }
    tNon_central_t_distribution wide(2, 4392.3L);
    EXPECT_NEAR(NonCentralTCdfInDouble(2, 4392.3L, 2e9L), wide.Cdf(2e9L), 1e-12L);
    EXPECT_THROW(NonCentralTCdfInDouble(2, 4392.3L, std::nanl("")), platform::EInvalidOp);
    EXPECT_THROW(NonCentralTCdfInDouble(0, 1, 1), EArgumentError);
    ExpectArgumentError([] { NonCentralTCdfInDouble(19, 65536, 65536); }, 1361);
}

TEST(NonCentralT, ForwardPassEndsWhereItsBoundCannotBeMet)
{
    // At two degrees of freedom and x = 2e9 every beta value is 1 to the
    // last bit, and for these non-centralities the computed Poisson weights
    // leave a remainder above 2.5e-12: the bound is never met. The upper
    // tail there is about 5e-12.
    for (Real delta : {4392.3L, 4400.0L}) {
        tNon_central_t_distribution t(2, delta);
        EXPECT_NEAR(t.Cdf(2e9L), 1, kCdfAccuracy);
        EXPECT_NEAR(t.Cdf(-2e9L), 0, kCdfAccuracy);
    }
}

TEST(NonCentralT, DensityOfAPointWhoseSquareUnderflowsFaults)
{
    distrib_test::ClearFaultFlags();
    tNon_central_t_distribution t(5, 1);
    EXPECT_THROW(t.Density(1e-2480L), platform::EMathError);  // y^(-1/2) at y = 0
    EXPECT_THROW(t.Cdf(std::nanl("")), platform::EInvalidOp);
    EXPECT_THROW(t.Density(std::nanl("")), platform::EInvalidOp);
    EXPECT_TRUE(distrib_test::NoFaultFlags());
}

TEST(NonCentralT, DrawsByInversionFollowTheDistribution)
{
    distrib::testing::SetSeeds(333, 444);
    tNon_central_t_distribution t(8, -3);
    Oracle oracle(8, -3);
    distrib_test::ExpectDrawMoments(t, boost::math::mean(oracle), boost::math::variance(oracle),
                                    boost::math::kurtosis(oracle), 20000);
}

TEST(NonCentralT, IntervalSearchOfTheWorksheetFindsTheWorkedExamples)
{
    // The non-centralities whose 97.5% and 2.5% points equal an observed value,
    // by bracketing and halving the non-centrality.
    const auto find = [](Real df, Real c, Real p) {
        tNon_central_t_distribution t(df, 1);
        Real upper = 1, lower = -1;
        while (c > t.Quantile(p)) {
            lower = upper;
            upper *= 2;
            t.SetParameters(df, upper, 0);
        }
        if (lower < 0) {
            t.SetParameters(df, lower, 0);
            while (c < t.Quantile(p)) {
                upper = lower;
                lower *= 2;
                t.SetParameters(df, lower, 0);
            }
        }
        Real mid;
        do {
            mid = (upper + lower) / 2;
            t.SetParameters(df, mid, 0);
            if (c <= t.Quantile(p))
                upper = mid;
            else
                lower = mid;
        } while (!(upper - lower < 1e-6L));
        return mid;
    };
    EXPECT_NEAR(find(19, -std::sqrt(20.0L) * 2, 0.975L), -12.341L, 5e-4L);
    EXPECT_NEAR(find(19, -std::sqrt(20.0L) * 2, 0.025L), -5.469L, 5e-4L);
    EXPECT_NEAR(find(2, std::sqrt(3.0L) * 2, 0.975L), -0.245L, 5e-4L);
    EXPECT_NEAR(find(2, std::sqrt(3.0L) * 2, 0.025L), 7.111L, 5e-4L);
    EXPECT_NEAR(find(4, 0, 0.975L), -1.960L, 5e-4L);
}

} // namespace
