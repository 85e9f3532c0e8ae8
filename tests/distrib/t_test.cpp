// Student's t distribution.

#include "TestSupport.h"

#include "Errors.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <cmath>
#include <numbers>

using namespace distrib;
using distrib_test::ExpectArgumentError;

namespace {

// The incomplete beta function's accuracy bounds the cdf; the density
// carries two log-gammas in its normalising constant.
constexpr Real kCdfAccuracy = 3e-10L;
constexpr Real kDensityAccuracy = 5e-10L;  // relative

TEST(T, MatchesBoostUpTo1000DegreesOfFreedom)
{
    for (Real nu : {0.5L, 1.0L, 2.0L, 3.0L, 5.5L, 10.0L, 30.0L, 100.0L, 1000.0L}) {
        SCOPED_TRACE(static_cast<double>(nu));
        tT_distribution t(nu);
        boost::math::students_t_distribution<Real> oracle(nu);
        for (Real p : {1e-6L, 0.001L, 0.025L, 0.2L, 0.5L, 0.8L, 0.975L, 0.999L, 1 - 1e-6L}) {
            const Real x = boost::math::quantile(oracle, p);
            if (std::fabs(x) > LargeValue) {  // outside the support
                EXPECT_EQ(t.Cdf(x), x > 0 ? 1 : 0);
                EXPECT_EQ(t.Density(x), 0);
                continue;
            }
            const Real f = boost::math::pdf(oracle, x);
            EXPECT_NEAR(t.Cdf(x), p, kCdfAccuracy) << static_cast<double>(p);
            EXPECT_NEAR(t.Density(x), f, kDensityAccuracy * f);
            // Beyond 1e8 the spacing of long doubles exceeds the search's
            // tolerance; that case has its own test.
            if (std::fabs(x) < 1e8L) {
                EXPECT_NEAR(t.Quantile(p), x, kCdfAccuracy / f + 1e-11L) << static_cast<double>(p);
            }
        }
    }
}

TEST(T, Above1000DegreesOfFreedomTheCdfIsTheStandardNormal)
{
    boost::math::normal_distribution<Real> phi;
    for (Real nu : {1000.0001L, 5000.0L, 1e6L}) {
        tT_distribution t(nu);
        boost::math::students_t_distribution<Real> exact(nu);
        for (Real x : {-6.0L, -1.96L, -0.3L, 0.7L, 2.5L, 5.0L}) {
            EXPECT_NEAR(t.Cdf(x), boost::math::cdf(phi, x), 1e-11L);
            const Real f = boost::math::pdf(exact, x);
            EXPECT_NEAR(t.Density(x), f, kDensityAccuracy * f);  // the density stays exact
        }
    }
    // The step at the threshold is the normal approximation's error.
    const Real at1000 = tT_distribution(1000).Cdf(2);
    const Real above = tT_distribution(1000.0001L).Cdf(2);
    EXPECT_NEAR(at1000, boost::math::cdf(boost::math::students_t_distribution<Real>(1000), 2.0L), kCdfAccuracy);
    EXPECT_GT(above - at1000, 1e-5L);
}

TEST(T, SymmetryAndTheCentre)
{
    for (Real nu : {0.5L, 1.0L, 7.0L, 1000.0L, 1001.0L}) {
        tT_distribution t(nu);
        EXPECT_EQ(t.Cdf(0), 0.5L);
        for (Real x : {0.1L, 1.5L, 40.0L})
            EXPECT_NEAR(t.Cdf(-x), 1 - t.Cdf(x), 1e-18L);
        const Real density0 =
            std::exp(boost::math::lgamma((nu + 1) / 2) - boost::math::lgamma(nu / 2)) / std::sqrt(nu * std::numbers::pi_v<Real>);
        EXPECT_NEAR(t.Density(0), density0, kDensityAccuracy * density0);
    }
    EXPECT_NEAR(tT_distribution(1).Density(0), 1 / std::numbers::pi_v<Real>, 1e-10L);
    tT_distribution t(3);
    EXPECT_EQ(t.Density(3e9L), 0);
    EXPECT_EQ(t.Cdf(-3e9L), 0);
    EXPECT_EQ(t.Cdf(3e9L), 1);
}

TEST(T, MomentsExistOnlyAboveOneAndTwoDegreesOfFreedom)
{
    tT_distribution one(1);
    EXPECT_FALSE(one.HasMean());
    ExpectArgumentError([&] { one.Mean(); }, 1362);
    tT_distribution two(2);
    EXPECT_TRUE(two.HasMean());
    EXPECT_EQ(two.Mean(), 0);
    EXPECT_FALSE(two.HasVariance());
    ExpectArgumentError([&] { two.Variance(); }, 1363);
    ExpectArgumentError([&] { two.StdDev(); }, 1363);
    tT_distribution three(3);
    EXPECT_EQ(three.Variance(), 3);
    EXPECT_TRUE(tT_distribution(std::nextafter(2.0L, 3.0L)).HasVariance());
}

TEST(T, RefusedDegreesOfFreedomLeaveTheDistributionAsItWas)
{
    ExpectArgumentError([] { tT_distribution t(0); }, 1301, "0");
    ExpectArgumentError([] { tT_distribution t(LargeValue); }, 1303, "2147483647");
    tT_distribution t(4);
    const Real before = t.Cdf(1.3L);
    ExpectArgumentError([&] { t.SetParameters(0, 0, 0); }, 1301, "0");
    EXPECT_EQ(t.Parameter(1).Value, 0);
    EXPECT_EQ(t.Cdf(1.3L), before);
    EXPECT_EQ(t.Variance(), 2);
}

TEST(T, LargeAndNearlyTwoDegreesOfFreedomCanBeCreated)
{
    // The ratio-of-uniforms constant for large nu and the gamma source's
    // constants for a shape barely above 1 both stay finite.
    distrib::testing::SetSeeds(77, 99);
    for (Real nu : {6000.0L, 1e6L, 2 + 1e-12L}) {
        tT_distribution t(nu);
        EXPECT_NEAR(t.Cdf(1), boost::math::cdf(boost::math::students_t_distribution<Real>(nu), 1.0L), 1e-4L);
    }
    tT_distribution large(1e6L);
    distrib_test::ExpectDrawMoments(large, 0, 1e6L / (1e6L - 2), 3, 100000);
}

TEST(T, EachDrawingMethodFollowsTheDistribution)
{
    // nu = 1: Cauchy from the unit disc; 3: the disc formula; 2 and 5.5: ratio
    // of uniforms; 0.6: normal over gamma. The heavy tails call for the
    // fractions of draws below quantiles rather than for moments.
    distrib::testing::SetSeeds(2024, 31);
    const int n = 100000;
    for (Real nu : {1.0L, 3.0L, 2.0L, 5.5L, 0.6L}) {
        SCOPED_TRACE(static_cast<double>(nu));
        tT_distribution t(nu);
        boost::math::students_t_distribution<Real> oracle(nu);
        const Real ps[] = {0.05L, 0.25L, 0.5L, 0.75L, 0.95L};
        Real qs[5];
        for (int i = 0; i < 5; ++i)
            qs[i] = boost::math::quantile(oracle, ps[i]);
        int below[5] = {};
        for (int k = 0; k < n; ++k) {
            const Real x = t.RandomValue();
            for (int i = 0; i < 5; ++i)
                below[i] += x <= qs[i];
        }
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(static_cast<Real>(below[i]) / n, ps[i], 4.5L * std::sqrt(ps[i] * (1 - ps[i]) / n));
    }
}

} // namespace
