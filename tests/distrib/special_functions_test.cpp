// Log-gamma, incomplete gamma and incomplete beta functions, against closed
// forms and against Boost.Math as an independent oracle.

#include "TestSupport.h"

#include "Errors.h"
#include "Internal.h"

#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

using namespace distrib;
using distrib_test::ExpectArgumentError;

namespace {

// The six-term Lanczos series is good to about 2e-10 in Gamma, that is, in
// absolute terms for log-gamma. Results that carry exp(-LnGamma) inherit it
// as a relative error; a few such factors and the 5e-12 convergence tolerance
// give the bound used for the incomplete functions.
constexpr Real kLnGammaAccuracy = 2e-10L;
constexpr Real kIncompleteAccuracy = 3e-10L;

// For very large parameters the exponent of the leading factor is a sum of
// terms of order 1e10 whose rounding in extended precision (epsilon 1.1e-19)
// exceeds the series' accuracy; this adds twice that rounding to the bound.
Real WithRounding(std::initializer_list<Real> exponentTerms)
{
    Real sum = 0;
    for (Real t : exponentTerms)
        sum += std::fabs(t);
    return kIncompleteAccuracy + 2 * std::numeric_limits<Real>::epsilon() * sum;
}

Real GammaTolerance(Real x, Real a)
{
    return WithRounding({a * std::log(x), x, boost::math::lgamma(a)});
}

Real BetaTolerance(Real x, Real a, Real b)
{
    return WithRounding({boost::math::lgamma(a + b), a * std::log(x), b * std::log1p(-x), boost::math::lgamma(a),
                         boost::math::lgamma(b)});
}

TEST(LnGamma, MatchesKnownValuesAndBoostOverTheWholeRange)
{
    EXPECT_NEAR(LnGamma(1), 0, 1e-10L);
    EXPECT_NEAR(LnGamma(2), 0, 1e-10L);
    EXPECT_NEAR(LnGamma(0.5L), std::log(std::sqrt(std::numbers::pi_v<Real>)), 1e-10L);
    EXPECT_NEAR(LnGamma(10), std::log(362880.0L), 1e-10L);

    for (Real x = 1e-6L; x < 2.2e9L; x *= 1.37L)
        EXPECT_NEAR(LnGamma(x), boost::math::lgamma(x), kLnGammaAccuracy) << static_cast<double>(x);
}

TEST(LnGamma, NonPositiveArgumentsFaultWhereTheSeriesDivides)
{
    EXPECT_THROW(LnGamma(0), platform::EZeroDivide);
    EXPECT_THROW(LnGamma(-1), platform::EMathError);
    EXPECT_THROW(LnGamma(-0.25L), platform::EInvalidOp);  // logarithm of a negative sum
    EXPECT_THROW(LnGamma(std::numeric_limits<Real>::infinity()), platform::EInvalidOp);
}

TEST(IncompleteGammaP, MatchesClosedFormsOnBothBranches)
{
    EXPECT_EQ(IncompleteGammaP(0, 3), 0);
    EXPECT_EQ(IncompleteGammaP(4e-12L, 3), 0);  // the series' zero test
    EXPECT_NEAR(IncompleteGammaP(0.5L, 0.5L), std::erf(std::sqrt(0.5L)), 1e-11L);  // series
    EXPECT_NEAR(IncompleteGammaP(2, 0.5L), std::erf(std::sqrt(2.0L)), 1e-11L);     // fraction
    EXPECT_NEAR(IncompleteGammaP(3, 1), 1 - std::exp(-3.0L), 1e-11L);
}

TEST(IncompleteGammaP, MatchesBoostWhereTheSeriesConvergesWithinItsHundredTerms)
{
    // Below a + 1 the series is cut after 100 terms; up to a = 100 that is
    // always enough for the tolerance. Above, the grid keeps to the fraction
    // branch and to small x.
    for (Real a = 0.01L; a <= 100; a *= 1.45L)
        for (Real x = 1e-4L; x < 1e4L; x *= 1.6L)
            EXPECT_NEAR(IncompleteGammaP(x, a), boost::math::gamma_p(a, x), kIncompleteAccuracy)
                << "a " << static_cast<double>(a) << " x " << static_cast<double>(x);
    for (Real a = 100; a < 1e7L; a *= 3.7L) {
        for (Real f : {1.0L, 1.001L, 1.1L, 2.0L}) {
            const Real x = (a + 1) * f;
            EXPECT_NEAR(IncompleteGammaP(x, a), boost::math::gamma_p(a, x), kIncompleteAccuracy)
                << "a " << static_cast<double>(a) << " x " << static_cast<double>(x);
        }
        const Real x = a / 20;
        EXPECT_NEAR(IncompleteGammaP(x, a), boost::math::gamma_p(a, x), kIncompleteAccuracy);
    }
}

TEST(IncompleteGammaP, RefusesArgumentsInTheirOrder)
{
    ExpectArgumentError([] { IncompleteGammaP(-1, 2); }, 1302, "0");
    ExpectArgumentError([] { IncompleteGammaP(-1, 0); }, 1302, "0");  // x is checked first
    ExpectArgumentError([] { IncompleteGammaP(3e9L, 2); }, 1361);
    ExpectArgumentError([] { IncompleteGammaP(1, 0); }, 1301, "0");
    ExpectArgumentError([] { IncompleteGammaP(1, 3e9L); }, 1361);
    EXPECT_NO_THROW(IncompleteGammaP(LargeValue, 0.5L));
    EXPECT_THROW(IncompleteGammaP(std::nanl(""), 1), platform::EInvalidOp);
}

TEST(IncompleteBetaI, MatchesClosedFormsAndItsSymmetry)
{
    EXPECT_EQ(IncompleteBetaI(0, 2, 3), 0);
    EXPECT_EQ(IncompleteBetaI(-0.5L, 2, 3), 0);
    EXPECT_EQ(IncompleteBetaI(1, 2, 3), 1);
    EXPECT_EQ(IncompleteBetaI(1.5L, 2, 3), 1);
    for (Real a : {0.1L, 1.0L, 7.5L, 300.0L})
        EXPECT_NEAR(IncompleteBetaI(0.5L, a, a), 0.5L, kIncompleteAccuracy) << static_cast<double>(a);
    for (Real x : {0.01L, 0.3L, 0.77L, 0.999L})
        EXPECT_NEAR(IncompleteBetaI(x, 1, 1), x, 1e-11L);
    // In closed form I_x(2, 3) = 6x^2 - 8x^3 + 3x^4. The switch point
    // (a + 1)/(a + b + 2) is 3/7; both branches agree there and on either side.
    const auto closed = [](Real x) { return 6 * x * x - 8 * x * x * x + 3 * x * x * x * x; };
    const Real xs = 3.0L / 7;
    for (Real x : {xs - 1e-15L, xs, xs + 1e-15L, 0.2L, 0.8L})
        EXPECT_NEAR(IncompleteBetaI(x, 2, 3), closed(x), 1e-11L) << static_cast<double>(x);
}

TEST(IncompleteBetaI, MatchesBoostOnAGrid)
{
    for (Real a = 0.05L; a < 5000; a *= 2.3L)
        for (Real b = 0.05L; b < 5000; b *= 2.3L)
            for (Real x = 0.0005L; x < 1; x += 0.0371L)
                EXPECT_NEAR(IncompleteBetaI(x, a, b), boost::math::ibeta(a, b, x), kIncompleteAccuracy)
                    << static_cast<double>(x) << " " << static_cast<double>(a) << " " << static_cast<double>(b);
    // The parameters the non-central t passes: a up to the Poisson mode,
    // b = nu/2 up to a million.
    for (Real a : {1250.5L, 5e5L})
        for (Real b : {1.0L, 9.5L, 1000.0L, 5e5L})
            for (Real x : {0.001L, 0.1L, 0.5L, 0.9L, 0.999L})
                EXPECT_NEAR(IncompleteBetaI(x, a, b), boost::math::ibeta(a, b, x), kIncompleteAccuracy);
}

TEST(IncompleteBetaI, WithItsTermAsTheSeriesOfTheNonCentralTTakesThem)
{
    // The value is IncompleteBetaI's own, bit for bit; the term is
    // I_x(a, b) - I_x(a + 1, b). At x = 0 and 1 the term is 0.
    for (Real b : {0.5L, 4.5L, 499.5L, 5e5L})
        for (Real a : {0.5L, 1.0L, 2.5L, 30.0L, 1250.5L})
            for (Real x : {0.0L, 1e-9L, 0.0027L, 0.3L, 0.77L, 0.999L, 1.0L}) {
                SCOPED_TRACE(std::to_string(static_cast<double>(x)) + " " + std::to_string(static_cast<double>(a)) +
                             " " + std::to_string(static_cast<double>(b)));
                const bool inside = x > 0 && x < 1;
                const detail::BetaWithTerm got = detail::IncompleteBetaWithTerm(
                    x, a, b, detail::LnGamma(b), inside ? std::log(x) : 0, inside ? std::log(1 - x) : 0);
                EXPECT_EQ(got.i, IncompleteBetaI(x, a, b));
                const Real term = inside ? boost::math::ibeta_derivative(a, b, x) * x * (1 - x) / a : 0;
                EXPECT_NEAR(got.term, term, std::max(term, Real(1e-300)) * 1e-8L);
            }
}

TEST(IncompleteBetaI, TurnsEveryErrorIntoOneAndLeavesNoFlags)
{
    distrib_test::ClearFaultFlags();
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    EXPECT_EQ(IncompleteBetaI(0.5L, 0, 1), 1);      // LnGamma(0) divides by zero
    EXPECT_EQ(IncompleteBetaI(0.5L, 1, 0), 1);
    EXPECT_EQ(IncompleteBetaI(0.5L, -1, 2), 1);
    EXPECT_EQ(IncompleteBetaI(0.5L, 1e-4940L, 1), 1);  // overflow inside LnGamma
    EXPECT_EQ(IncompleteBetaI(nan, 1, 1), 1);
    EXPECT_EQ(IncompleteBetaI(0.5L, nan, 1), 1);
    EXPECT_TRUE(distrib_test::NoFaultFlags());
}

TEST(ContinuedFractions, EndOnAFaultOrOnTheirStepLimit)
{
    distrib_test::ClearFaultFlags();
    // A vanishing denominator, then arguments outside the fractions' domain on
    // which they never settle: each ends with a floating-point error instead
    // of running on.
    const Real inf = std::numeric_limits<Real>::infinity();
    EXPECT_THROW(IncompleteGammaFraction(0, 1), platform::EZeroDivide);
    EXPECT_THROW(IncompleteGammaFraction(inf, 1), platform::EInvalidOp);
    EXPECT_THROW(IncompleteGammaFraction(-5, 1), platform::EInvalidOp);
    EXPECT_THROW(IncompleteGammaFraction(-2, 0.5L), platform::EInvalidOp);  // oscillates: step limit
    EXPECT_THROW(IncompleteBetaFraction(0.5L, -1, 2), platform::EMathError);  // denominator 0
    EXPECT_THROW(IncompleteBetaFraction(inf, 1, 1), platform::EInvalidOp);
    EXPECT_THROW(IncompleteBetaFraction(2, 1, 1), platform::EInvalidOp);
    EXPECT_THROW(IncompleteBetaFraction(5, 2.5L, 0.5L), platform::EInvalidOp);  // oscillates: step limit
    EXPECT_TRUE(distrib_test::NoFaultFlags());
}

TEST(ContinuedFractions, ConvergeAcrossTheirDomainUpToTheLargestArguments)
{
    // Near the switch points and at the largest arguments the fractions need
    // the most steps (some thousands); they must still meet their tolerance.
    const struct {
        Real x, a;
    } gammaCases[] = {{LargeValue, LargeValue - 1}, {1.636e9L + 1, 1.636e9L}, {6.58e8L + 1, 6.58e8L}};
    for (const auto& c : gammaCases)
        EXPECT_NEAR(IncompleteGammaP(c.x, c.a), boost::math::gamma_p(c.a, c.x), GammaTolerance(c.x, c.a))
            << static_cast<double>(c.a);
    const struct {
        Real x, a, b;
    } betaCases[] = {
        {0.5L, LargeValue, LargeValue},   {0.3177L, 1e9L, LargeValue}, {0.0445L, 1e8L, LargeValue},
        {1 - 1e-12L, 2e9L, 1e-6L},        {4.7e-10L, 1e-6L, LargeValue},
    };
    for (const auto& c : betaCases)
        EXPECT_NEAR(IncompleteBetaI(c.x, c.a, c.b), boost::math::ibeta(c.a, c.b, c.x), BetaTolerance(c.x, c.a, c.b))
            << static_cast<double>(c.a) << " " << static_cast<double>(c.b);
}

} // namespace
