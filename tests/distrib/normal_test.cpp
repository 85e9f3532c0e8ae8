// The normal distribution.

#include "TestSupport.h"

#include "Errors.h"

#include <boost/math/distributions/normal.hpp>

#include <cmath>
#include <numbers>

using namespace distrib;
using distrib_test::ExpectArgumentError;

namespace {

TEST(Normal, MatchesBoostForCdfDensityAndQuantile)
{
    const struct {
        Real mean, variance;
    } cases[] = {{0, 1}, {100, 225}, {-3, 1e-4L}, {1e6L, 1e6L}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.mean));
        tNormal_distribution normal(c.mean, c.variance);
        // The class takes a variance but Boost takes a standard deviation, so {100, 225} becomes
        // sigma 15 for the oracle.
        const Real sigma = std::sqrt(c.variance);
        boost::math::normal_distribution<Real> oracle(c.mean, sigma);
        // Steps of 0.37 from -8 end at 7.91 and skip z = 0, where Cdf has an exact rule tested
        // separately.
        for (Real z = -8; z <= 8; z += 0.37L) {
            const Real x = c.mean + z * sigma;
            EXPECT_NEAR(normal.Cdf(x), boost::math::cdf(oracle, x), 1e-11L) << static_cast<double>(z);
            const Real f = boost::math::pdf(oracle, x);
            // The bound is relative because the density at z = -8 is only about 5e-15 for sigma 1;
            // a fixed 1e-11 would accept 0 there.
            EXPECT_NEAR(normal.Density(x), f, 1e-14L * f);
        }
        for (Real p : {1e-6L, 0.001L, 0.025L, 0.2L, 0.5L, 0.8L, 0.975L, 0.999L, 1 - 1e-6L})
            EXPECT_NEAR(normal.Quantile(p), boost::math::quantile(oracle, p), 1e-9L * sigma) << static_cast<double>(p);
    }
}

TEST(Normal, CdfIsExactlyOneHalfWithinThreeMillionthsOfASigma)
{
    tNormal_distribution normal(100, 225);
    EXPECT_EQ(normal.Cdf(100), 0.5L);
    EXPECT_EQ(normal.Cdf(100 + 3e-6L * 15), 0.5L);  // z^2/2 below the series' zero test
    EXPECT_EQ(normal.Cdf(100 - 3e-6L * 15), 0.5L);
    // At 3e-6 sigma, z^2/2 is 4.5e-12 and still counts as zero; at 3.3e-6 it is about 5.4e-12 and
    // the series runs.
    EXPECT_GT(normal.Cdf(100 + 3.3e-6L * 15), 0.5L);
    EXPECT_NEAR(tNormal_distribution(0, 1).Density(0), 1 / std::sqrt(2 * std::numbers::pi_v<Real>), 1e-18L);
    EXPECT_NEAR(tNormal_distribution(0, 1).Cdf(1.959963984540054L), 0.975L, 1e-11L);
}

TEST(Normal, OutsideTheSupportAndFarOutInside)
{
    tNormal_distribution normal(0, 1);
    EXPECT_EQ(normal.Density(-3e9L), 0);
    EXPECT_EQ(normal.Density(3e9L), 0);
    EXPECT_EQ(normal.Cdf(-3e9L), 0);
    EXPECT_EQ(normal.Cdf(3e9L), 1);
    EXPECT_EQ(normal.Cdf(std::numeric_limits<Real>::infinity()), 1);
    // Inside the support, beyond about 65536 standard deviations, z^2/2 is too
    // large for the incomplete gamma function.
    ExpectArgumentError([&] { normal.Cdf(LargeValue); }, 1361);
    ExpectArgumentError([&] { normal.Cdf(-LargeValue); }, 1361);
    // 65000^2/2 is about 2.11e9, just under LargeValue, so this still evaluates.
    EXPECT_EQ(normal.Cdf(65000), 1);
}

TEST(Normal, RefusesParametersAtOrBeyondTheirLimits)
{
    ExpectArgumentError([] { tNormal_distribution(-LargeValue, 1); }, 1301, "-2147483647");
    ExpectArgumentError([] { tNormal_distribution(3e9L, 1); }, 1303, "2147483647");
    ExpectArgumentError([] { tNormal_distribution(0, 0); }, 1305, "0");
    // The message carries the limit, not the rejected value: -2 reports "0", as 3e9 above reports
    // "2147483647".
    ExpectArgumentError([] { tNormal_distribution(0, -2); }, 1305, "0");
    ExpectArgumentError([] { tNormal_distribution(0, LargeValue); }, 1303, "2147483647");
    // The lower limit is zero itself, with no tolerance, so even 1e-300 is accepted.
    tNormal_distribution tiny(0, 1e-300L);
    EXPECT_EQ(tiny.Variance(), 1e-300L);
    EXPECT_EQ(tiny.StdDev(), 1e-150L);
}

TEST(Normal, RatioOfUniformsDrawsHaveTheDistributionsMoments)
{
    // Fixed seeds make the draws repeatable, so the statistical bounds below give the same outcome
    // on each run.
    distrib::testing::SetSeeds(11, 29);
    tNormal_distribution standard(0, 1);
    distrib_test::ExpectDrawMoments(standard, 0, 1, 3, 200000);
    tNormal_distribution scaled(100, 225);
    distrib_test::ExpectDrawMoments(scaled, 100, 225, 3, 200000);
    // Tails: the fraction beyond two standard deviations.
    int beyond = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i)
        beyond += std::fabs(standard.RandomValue()) > 2;
    // Two-sided tail probability of a standard normal, 2 * (1 - Phi(2)).
    const Real p = 0.04550026389635842L;
    // Allows 4.5 binomial standard errors: sqrt(p(1 - p)/n) is about 4.7e-4, so the fraction may
    // be off by about 0.0021.
    EXPECT_NEAR(static_cast<Real>(beyond) / n, p, 4.5L * std::sqrt(p * (1 - p) / n));
}

} // namespace
