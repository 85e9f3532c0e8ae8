// The base classes: parameter validation, support, interval probability,
// standard deviation, the generic quantile search, and the random source.

#include "TestSupport.h"

#include "Errors.h"
#include "FloatingPoint.h"

#include <boost/math/distributions/normal.hpp>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

using namespace distrib;
using distrib_test::ExpectArgumentError;

namespace {

// ---------------------------------------------------------------------------
// Random source

TEST(UniformRandom, FollowsTheCombinedGeneratorFromGivenSeeds)
{
    distrib::testing::SetSeeds(1, 1);
    // Seeds 40014 and 40692, then 1601120196 and 1655838864, then
    // 1346387765 and 2103410263.
    EXPECT_EQ(UniformRandom(), 2147482884 * 4.656613e-10L);
    EXPECT_EQ(UniformRandom(), 2092764894 * 4.656613e-10L);
    EXPECT_EQ(UniformRandom(), 1390461064 * 4.656613e-10L);

    // Seeds at the top of the ranges: the products overflow 32 bits, the
    // results do not.
    distrib::testing::SetSeeds(2147483562, 2147483398);
    EXPECT_EQ(UniformRandom(), (2147443549 - 2147442707) * 4.656613e-10L);
    distrib::testing::SetSeeds(std::numeric_limits<std::int32_t>::max(), -5);
    const Real u = UniformRandom();
    EXPECT_GT(u, 0);
    EXPECT_LT(u, 1);
}

TEST(UniformRandom, StaysStrictlyInsideTheUnitIntervalWithMeanOneHalf)
{
    distrib::testing::SetSeeds(12345, 67890);
    Real sum = 0, low = 1, high = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const Real u = UniformRandom();
        sum += u;
        low = std::min(low, u);
        high = std::max(high, u);
    }
    EXPECT_GE(low, 4.656613e-10L);
    EXPECT_LE(high, 2147483562 * 4.656613e-10L);
    EXPECT_NEAR(sum / n, 0.5L, 4 * std::sqrt(1.0L / 12 / n));
}

TEST(UniformRandom, RefusesSeedsThatWouldLockAComponent)
{
    EXPECT_THROW(distrib::testing::SetSeeds(0, 1), std::invalid_argument);
    EXPECT_THROW(distrib::testing::SetSeeds(1, 0), std::invalid_argument);
    EXPECT_THROW(distrib::testing::SetSeeds(2147483563, 1), std::invalid_argument);
    EXPECT_THROW(distrib::testing::SetSeeds(1, 2147483399), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Parameters, support and the default operations (through the normal
// distribution, whose mean and variance have the limits +-2147483647 and
// 0 .. 2147483647).

TEST(Parameters, BothLimitsAreExclusiveAndTheRefusedValuesStayInTheRecords)
{
    tNormal_distribution normal(1, 4);
    ExpectArgumentError([&] { normal.SetParameters(-LargeValue, 1, 0); }, 1301, "-2147483647");
    ExpectArgumentError([&] { normal.SetParameters(LargeValue, 1, 0); }, 1303, "2147483647");
    ExpectArgumentError([&] { normal.SetParameters(0, 0, 0); }, 1305, "0");
    ExpectArgumentError([&] { normal.SetParameters(0, LargeValue, 0); }, 1303, "2147483647");
    // The first failing check raises: the mean is looked at before the variance.
    ExpectArgumentError([&] { normal.SetParameters(LargeValue, -1, 7); }, 1303, "2147483647");
    EXPECT_EQ(normal.Parameter(1).Value, LargeValue);
    EXPECT_EQ(normal.Parameter(2).Value, -1);
    EXPECT_EQ(normal.Parameter(3).Value, 7);
    EXPECT_EQ(normal.Mean(), 1);  // the distribution itself is unchanged
    EXPECT_EQ(normal.Variance(), 4);
    EXPECT_EQ(normal.Cdf(1), 0.5L);

    EXPECT_TRUE(normal.SetParameters(std::nextafter(-LargeValue, 0.0L), 1e-15L, -1e300L));
    EXPECT_EQ(normal.Parameter(3).Value, -1e300L);  // beyond ParameterCount: stored, not checked
    EXPECT_TRUE(normal.SetParameters(0, std::nextafter(LargeValue, 0.0L), 0));
    EXPECT_THROW(normal.SetParameters(std::nanl(""), 1, 0), platform::EInvalidOp);
}

TEST(Support, IntervalProbabilityClipsToTheSupportAndClampsToTheUnitInterval)
{
    tNormal_distribution normal(0, 1);
    EXPECT_TRUE(normal.InSupport(LargeValue));
    EXPECT_TRUE(normal.InSupport(-LargeValue));
    EXPECT_FALSE(normal.InSupport(std::nextafter(LargeValue, 3e9L)));
    EXPECT_NEAR(normal.IntervalProbability(-1, 1), std::erf(1 / std::numbers::sqrt2_v<Real>), 1e-11L);
    EXPECT_EQ(normal.IntervalProbability(1, -1), 0);
    EXPECT_EQ(normal.PointMass(0), 0);

    tGamma_distribution gamma(2, 1);
    EXPECT_EQ(gamma.IntervalProbability(-5, 2), gamma.Cdf(2));  // the lower end moves to 0
    EXPECT_EQ(gamma.IntervalProbability(2, 5e9L), 1 - gamma.Cdf(2));
}

TEST(StdDev, ChecksForTheVarianceBeforeAskingForIt)
{
    // The non-central t at two degrees of freedom would divide by zero in its
    // variance; the check comes first.
    tNon_central_t_distribution t(2, 1);
    ExpectArgumentError([&] { t.StdDev(); }, 1363);
    tNormal_distribution normal(100, 225);
    EXPECT_EQ(normal.StdDev(), 15);
}

// ---------------------------------------------------------------------------
// The quantile search

// Counts the class's Cdf calls during a search.
class CountingNormal : public tNormal_distribution {
public:
    using tNormal_distribution::tNormal_distribution;
    Real Cdf(Real x) override
    {
        ++calls;
        return tNormal_distribution::Cdf(x);
    }
    int calls = 0;
};

TEST(Quantile, InvertsTheStandardNormalInAFewSteps)
{
    boost::math::normal_distribution<Real> oracle;
    for (Real p : {1e-6L, 0.001L, 0.025L, 0.3L, 0.975L, 0.999L, 1 - 1e-9L}) {
        CountingNormal normal(0, 1);
        EXPECT_NEAR(normal.Quantile(p), boost::math::quantile(oracle, p), 1e-10L) << static_cast<double>(p);
        EXPECT_LE(normal.calls, 16) << static_cast<double>(p);
    }
    CountingNormal normal(0, 1);
    EXPECT_EQ(normal.Quantile(0.5L), 0);  // the first midpoint is the mean itself
    EXPECT_EQ(normal.calls, 3);           // the two expansion tests and one search step
}

TEST(Quantile, ChecksTheProbabilityExactlyAndAnswersItsEndsWithTheSupport)
{
    tNormal_distribution normal(0, 1);
    EXPECT_EQ(normal.Quantile(0), -LargeValue);
    EXPECT_EQ(normal.Quantile(4e-12L), -LargeValue);
    EXPECT_EQ(normal.Quantile(1), LargeValue);
    EXPECT_EQ(normal.Quantile(1 - 4e-12L), LargeValue);
    ExpectArgumentError([&] { normal.Quantile(-1e-13L); }, 1302, "0");
    ExpectArgumentError([&] { normal.Quantile(1 + 1e-7L); }, 1315, "1");
    EXPECT_THROW(normal.Quantile(std::nanl("")), platform::EInvalidOp);

    tNormal_distribution scaled(100, 225);
    EXPECT_NEAR(scaled.Quantile(0.95L), 100 + 15 * 1.6448536269514722L, 1e-9L);
}

TEST(Quantile, EndsWhereTheExpansionCannotGoOn)
{
    // Cauchy: the 1 - 1e-9 point lies near 3.2e8, where neighbouring long
    // doubles are 3e-11 apart, wider than the search tolerance; the 1 - 1e-10
    // point lies beyond the support's bound, which stands for infinity.
    tT_distribution cauchy(1);
    const Real p = 1 - 1e-9L;
    EXPECT_NEAR(cauchy.Quantile(p) / std::tan(std::numbers::pi_v<Real> * (p - 0.5L)), 1, 1e-8L);
    EXPECT_EQ(cauchy.Quantile(1 - 1e-10L), LargeValue);
    EXPECT_EQ(cauchy.Quantile(1e-10L), -LargeValue);

    // A gamma distribution whose mean lies beyond the support's bound.
    tGamma_distribution far(400, 1e-7L);
    EXPECT_EQ(far.Quantile(0.5L), LargeValue);
}

TEST(Quantile, ExpandsWhenTheScaleVanishesBesideTheMean)
{
    // Two standard deviations (2e-21) do not move the mean 1 by one long
    // double: the bracket is widened by single steps instead.
    tNormal_distribution narrow(1, 1e-42L);
    EXPECT_NEAR(narrow.Quantile(0.7L), 1, 1e-18L);
    EXPECT_NEAR(narrow.Quantile(0.3L), 1, 1e-18L);
}

TEST(Quantile, ExpandsDownwardWheneverTheUpwardExpansionLeftTheBracket)
{
    boost::math::normal_distribution<Real> oracle;
    // The upper end of the first bracket is cut at the support's bound.
    tNormal_distribution nearTop(2147480000, 1.6e9L);
    EXPECT_NEAR(nearTop.Quantile(1e-6L), 2147480000 + 40000 * boost::math::quantile(oracle, 1e-6L), 1e-5L);
    // Rounding at this size makes the bracket's width differ from four
    // standard deviations by more than the tolerance.
    tNormal_distribution large(2e9L, 1.69L);
    EXPECT_NEAR(large.Quantile(0.001L), 2e9L + 1.3L * boost::math::quantile(oracle, 0.001L), 1e-6L);
}

// A normal distribution whose density or cdf turns invalid beyond 1.
class FaultyNormal : public tNormal_distribution {
public:
    FaultyNormal(bool quietNaN) : tNormal_distribution(0, 1), quiet(quietNaN) {}
    Real Density(Real x) override
    {
        if (x > 1 && quiet)
            return std::numeric_limits<Real>::quiet_NaN();
        return tNormal_distribution::Density(x);
    }
    Real Cdf(Real x) override
    {
        if (x > 1 && !quiet) {
            volatile Real zero = 0;
            volatile Real invalid = zero / zero;  // raises the invalid-operation flag
            (void)invalid;
        }
        return tNormal_distribution::Cdf(x);
    }
    bool quiet;
};

TEST(Quantile, AFaultInTheClassEndsTheSearch)
{
    distrib_test::ClearFaultFlags();
    FaultyNormal quiet(true);
    EXPECT_THROW(quiet.Quantile(0.9L), platform::EInvalidOp);
    FaultyNormal flagged(false);
    EXPECT_THROW(flagged.Quantile(0.9L), platform::EInvalidOp);
    EXPECT_TRUE(distrib_test::NoFaultFlags());
}

} // namespace
