// The gamma distribution with shape alpha and rate beta.

#include "TestSupport.h"

#include "Errors.h"

#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/normal.hpp>

#include <algorithm>
#include <cmath>

using namespace distrib;
using distrib_test::ExpectArgumentError;

namespace {

// The incomplete gamma function's accuracy (log-gamma's, about 2e-10, on the
// leading factor) bounds the cdf; the density carries LnGamma(alpha) in its
// normalising constant.
constexpr Real kCdfAccuracy = 3e-10L;
constexpr Real kDensityAccuracy = 3e-10L;  // relative

TEST(Gamma, MatchesBoostUpToShape100)
{
    // Up to shape 100 the incomplete gamma series converges within its 100
    // terms everywhere.
    for (Real alpha : {0.3L, 1.0L, 2.5L, 30.0L, 100.0L})
        for (Real beta : {0.5L, 2.0L}) {
            SCOPED_TRACE(static_cast<double>(alpha));
            tGamma_distribution gamma(alpha, beta);
            boost::math::gamma_distribution<Real> oracle(alpha, 1 / beta);
            for (Real p : {1e-6L, 0.001L, 0.025L, 0.2L, 0.5L, 0.8L, 0.975L, 0.999L, 1 - 1e-6L}) {
                const Real x = boost::math::quantile(oracle, p);
                if (beta * x < 1e-11L) {
                    // Below 5e-12 on the rate scale the incomplete gamma
                    // series answers 0 by its zero test.
                    EXPECT_EQ(gamma.Cdf(std::min(x, 4e-12L / beta)), 0);
                    continue;
                }
                const Real f = boost::math::pdf(oracle, x);
                EXPECT_NEAR(gamma.Cdf(x), p, kCdfAccuracy) << static_cast<double>(p);
                EXPECT_NEAR(gamma.Density(x), f, kDensityAccuracy * f);
                // The search stops within 5e-12 in x; the cdf's error moves the
                // root by that error over the density.
                EXPECT_NEAR(gamma.Quantile(p), x, kCdfAccuracy / f + 1e-11L) << static_cast<double>(p);
            }
        }
}

TEST(Gamma, AboveShape500TheCdfIsTheWilsonHilfertyApproximation)
{
    boost::math::normal_distribution<Real> phi;
    const auto wilsonHilferty = [&](Real alpha, Real beta, Real x) {
        const Real z = std::cbrt(beta * x / alpha) - 1 + 1 / (9 * alpha);
        return boost::math::cdf(phi, 3 * std::sqrt(alpha) * z);
    };
    for (Real alpha : {500.5L, 600.0L, 1e5L}) {
        tGamma_distribution gamma(alpha, 3);
        boost::math::gamma_distribution<Real> exact(alpha, 1.0L / 3);
        for (Real p : {0.001L, 0.1L, 0.45L, 0.9L, 0.999L}) {
            const Real x = boost::math::quantile(exact, p);
            EXPECT_NEAR(gamma.Cdf(x), wilsonHilferty(alpha, 3, x), 1e-11L);
            EXPECT_NEAR(gamma.Cdf(x), p, 1e-4L);  // the approximation itself
        }
        // Its normal probability goes through the incomplete gamma function,
        // which is exactly 0.5 within about 3.16e-6 standard deviations.
        const Real median = alpha / 3 * std::pow(1 - 1 / (9 * alpha), 3);
        EXPECT_EQ(gamma.Cdf(median), 0.5L);
    }
    // Shape 500 still takes the incomplete gamma function.
    tGamma_distribution at500(500, 1);
    EXPECT_EQ(at500.Cdf(480), IncompleteGammaP(480, 500));
    const Real below = tGamma_distribution(600, 1).Cdf(560);
    EXPECT_NEAR(below, wilsonHilferty(600, 1, 560), 1e-11L);
    EXPECT_LT(below, 0.05L);
}

TEST(Gamma, ZeroAndTheSupport)
{
    for (Real alpha : {0.3L, 1.0L, 5.0L}) {
        tGamma_distribution gamma(alpha, 2);
        EXPECT_EQ(gamma.Cdf(0), 0);
        EXPECT_EQ(gamma.Cdf(-1), 0);
        EXPECT_EQ(gamma.Cdf(3e9L), 1);
        EXPECT_EQ(gamma.Density(-1), 0);
        EXPECT_EQ(gamma.SupportLow(), 0);
        EXPECT_EQ(gamma.SupportHigh(), LargeValue);
    }
    EXPECT_EQ(tGamma_distribution(1, 2).Density(0), 2);
    EXPECT_EQ(tGamma_distribution(1 + 1e-13L, 2).Density(0), 2);  // shape 1 within the tolerance
    EXPECT_EQ(tGamma_distribution(2, 2).Density(0), 0);
    EXPECT_EQ(tGamma_distribution(0.3L, 2).Density(0), 0);
    EXPECT_FALSE(tGamma_distribution(0.3L, 2).InSupport(0));
    EXPECT_TRUE(tGamma_distribution(1, 2).InSupport(0));
    EXPECT_TRUE(tGamma_distribution(0.3L, 2).InSupport(LargeValue));
}

TEST(Gamma, MomentsAndParameterErrors)
{
    for (Real alpha : {0.3L, 1.0L, 7.0L})
        for (Real beta : {0.25L, 4.0L}) {
            tGamma_distribution gamma(alpha, beta);
            EXPECT_EQ(gamma.Mean(), alpha / beta);
            EXPECT_EQ(gamma.Variance(), alpha / (beta * beta));
            EXPECT_NEAR(gamma.StdDev(), std::sqrt(alpha) / beta, 1e-18L);
        }
    tGamma_distribution gamma(2, 3);
    ExpectArgumentError([&] { gamma.SetParameters(2, 0, 0); }, 1305, "0");
    ExpectArgumentError([&] { gamma.SetParameters(0, 1, 0); }, 1301, "0");
    ExpectArgumentError([&] { gamma.SetParameters(LargeValue, 1, 0); }, 1303, "2147483647");
    ExpectArgumentError([&] { gamma.SetParameters(1, LargeValue, 0); }, 1303, "2147483647");
    EXPECT_EQ(gamma.Mean(), 2.0L / 3);  // unchanged by the refused calls
    EXPECT_EQ(gamma.SupportLow(), 0);
    // A shape that passes its check but faults in the log-gamma function (the
    // series' y + 1 rounds to 0) leaves the distribution as it was too.
    EXPECT_THROW(gamma.SetParameters(1e-4940L, 1, 0), platform::EZeroDivide);
    EXPECT_EQ(gamma.Mean(), 2.0L / 3);
    EXPECT_EQ(gamma.SupportLow(), 0);
    EXPECT_EQ(gamma.Cdf(-1), 0);
}

TEST(Gamma, EachDrawingMethodHasTheDistributionsMoments)
{
    distrib::testing::SetSeeds(4711, 815);
    // alpha = 1: exponential; above 1: ratio of uniforms, down to a shape
    // barely above 1; below 1: Ahrens-Dieter.
    for (Real alpha : {1.0L, 1 + 1e-12L, 1.5L, 2.5L, 7.0L, 30.0L, 0.3L, 0.8L}) {
        SCOPED_TRACE(static_cast<double>(alpha));
        const Real beta = 2;
        tGamma_distribution gamma(alpha, beta);
        distrib_test::ExpectDrawMoments(gamma, alpha / beta, alpha / (beta * beta), 3 + 6 / alpha, 200000);
    }
}

} // namespace
