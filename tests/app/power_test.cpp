// The power of the single-case test against an independent computation in 50
// decimal digits (Boost.Math's cpp_bin_float_50): the central t quantile from
// Boost, the non-central t cdf by quadrature over u = sqrt(V / nu),
//   F'(q; nu, delta) = integral of Phi(q u - delta) f_U(u) du,
// with f_U the density of sqrt(chi^2_nu / nu); and the sample-size scan on
// the cases whose power is not monotone in n.

#include "Power.h"

#include "FigureText.h"

#include <boost/math/distributions/students_t.hpp>
#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using B50 = boost::multiprecision::cpp_bin_float_50;
using app::Alternative;
using app::PowerCase;

B50 Phi(const B50& z) { return boost::math::erfc(-z / sqrt(B50(2))) / 2; }

// P(T' <= q) for nu degrees of freedom and non-centrality delta.
B50 NonCentralCdf(const B50& nu, const B50& delta, const B50& q)
{
    const B50 logConstant = log(B50(2)) + nu / 2 * log(nu / 2) - boost::math::lgamma(nu / 2);
    auto integrand = [&](const B50& u) -> B50 {
        if (u <= 0)
            return 0;
        return Phi(q * u - delta) * exp(logConstant + (nu - 1) * log(u) - nu * u * u / 2);
    };
    // f_U peaks near 1 with a spread of 1 / sqrt(2 nu); pieces of one spread
    // out to 24 spreads each side (beyond, f_U is below 1e-24 of its peak even
    // for nu = 2, where it is skewed most), and Phi's step, of width 1 / |q|
    // at u = delta / q, gets pieces of its own. On each piece 30-point
    // Gauss-Legendre is exact far beyond the digits compared.
    const B50 spread = 1 / sqrt(2 * nu);
    std::vector<B50> points = {B50(0)};
    for (int i = -24; i <= 24; ++i) {
        const B50 u = 1 + spread * i;
        if (u > 0)
            points.push_back(u);
    }
    if (q != 0) {
        const B50 centre = delta / q;
        for (int i = -40; i <= 40; ++i) {  // Phi(+-20) is 1 and 0 to 1e-88
            const B50 u = centre + B50(i) / (2 * abs(q));
            if (u > 0 && u < points.back())
                points.push_back(u);
        }
    }
    std::sort(points.begin(), points.end());
    B50 sum = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        sum += boost::math::quadrature::gauss<B50, 30>::integrate(integrand, points[i], points[i + 1]);
    return sum;
}

B50 ExactPower(double d, int n, double alpha, Alternative alternative, PowerCase powerCase)
{
    const B50 nu = n - 1;
    const B50 level = alternative == Alternative::TwoSided ? B50(alpha) / 2 : B50(alpha);
    const B50 u = boost::math::quantile(boost::math::complement(boost::math::students_t_distribution<B50>(nu), level));
    const B50 k = powerCase == PowerCase::Fixed ? sqrt(B50(n + 1)) : B50(1);
    const B50 delta = powerCase == PowerCase::Fixed ? sqrt(B50(n)) * d : B50(d) * sqrt(B50(n) / (n + 1));
    const B50 less = NonCentralCdf(nu, delta, -k * u);
    const B50 greater = NonCentralCdf(nu, -delta, -k * u);
    switch (alternative) {
    case Alternative::Less: return less;
    case Alternative::Greater: return greater;
    case Alternative::TwoSided: return less + greater;
    }
    return 0;
}

app::PowerQuestion Question(double d, double alpha, Alternative alternative, PowerCase powerCase)
{
    app::PowerQuestion q;
    q.mean = 0;
    q.sd = 1;
    q.score = d;
    q.alpha = alpha;
    q.alternative = alternative;
    q.powerCase = powerCase;
    return q;
}

// The quadrature against values stated to many digits elsewhere, so that the
// reference is not merely self-consistent.
TEST(PowerReference, QuadratureMatchesKnownValues)
{
    // The central t: delta = 0 gives Student's cdf.
    const B50 central = boost::math::cdf(boost::math::students_t_distribution<B50>(7), B50(-1.3));
    EXPECT_LT(abs(NonCentralCdf(7, 0, B50(-1.3)) - central), B50(1e-28));
    // 70 against N(100, 15), n = 10, alpha 0.1, random case: 0.703903272.
    EXPECT_NEAR(static_cast<double>(ExactPower(-2, 10, 0.1, Alternative::Less, PowerCase::Random)), 0.703903272,
                5e-10);
}

TEST(Power, WithinItsBoundOfTheExactPowerForBothCasesAndEveryAlternative)
{
    struct Case {
        double d;
        int n;
        double alpha;
    };
    const std::vector<Case> cases = {
        {-2, 3, 0.05}, {-2, 10, 0.1}, {-1.6, 50, 0.05}, {-0.3, 7, 0.5},  {0.8, 25, 0.01},
        {-1, 1000, 0.05}, {2.5, 1500, 0.001}, {-1.7, 9999, 0.05}, {0, 2000, 0.05}, {-4, 4, 1e-3},
    };
    for (const auto& c : cases)
        for (const PowerCase powerCase : {PowerCase::Random, PowerCase::Fixed})
            for (const Alternative alternative : {Alternative::Less, Alternative::Greater, Alternative::TwoSided}) {
                SCOPED_TRACE("d=" + std::to_string(c.d) + " n=" + std::to_string(c.n) + " alpha=" +
                             std::to_string(c.alpha) + " " + app::AlternativeName(alternative) + " " +
                             app::PowerCaseName(powerCase));
                app::PowerCalculator calculator(Question(c.d, c.alpha, alternative, powerCase));
                const B50 exact = ExactPower(c.d, c.n, c.alpha, alternative, powerCase);
                const long double power = calculator.Power(c.n);
                EXPECT_LE(abs(B50(power) - exact), B50(app::kPowerError));
                // The printed digits are those of the exact power.
                const app::Figure figure = app::PowerFigure(power);
                EXPECT_LE(B50(figure.low), exact);
                EXPECT_GE(B50(figure.high), exact);
            }
}

// The quantile carried from one n to the next in a scan gives what a fresh
// calculator gives at each n.
TEST(Power, AScanGivesTheSameAsSingleValues)
{
    const app::PowerQuestion q = Question(-1.2, 0.05, Alternative::TwoSided, PowerCase::Fixed);
    app::PowerCalculator scan(q);
    for (int n = 3; n <= 400; ++n) {
        const long double scanned = scan.Power(n);
        if (n % 37 == 0 || n < 6) {
            app::PowerCalculator single(q);
            EXPECT_NEAR(static_cast<double>(scanned), static_cast<double>(single.Power(n)), 1e-14) << n;
        }
    }
}

TEST(Power, FiguresOfThePublishedDefinitionsAndLimits)
{
    // d = -2, less, alpha 0.05: the two definitions differ.
    app::PowerCalculator random(Question(-2, 0.05, Alternative::Less, PowerCase::Random));
    app::PowerCalculator fixed(Question(-2, 0.05, Alternative::Less, PowerCase::Fixed));
    EXPECT_NEAR(static_cast<double>(random.Power(5)), 0.44818, 1e-5);
    EXPECT_NEAR(static_cast<double>(fixed.Power(5)), 0.43366, 1e-5);
    EXPECT_NEAR(static_cast<double>(random.Power(1000)), 0.6379, 1e-4);
    // Fixed: 1 - 3e-13, the complement still visible.
    const long double nearOne = fixed.Power(1000);
    EXPECT_GT(1 - nearOne, 1e-13L);
    EXPECT_LT(1 - nearOne, 5e-13L);
    // Score at the mean: the power is alpha, also beyond 1000 degrees of freedom.
    app::PowerCalculator none(Question(0, 0.05, Alternative::Less, PowerCase::Random));
    EXPECT_NEAR(static_cast<double>(none.Power(5000)), 0.05, 1e-14);
    EXPECT_EQ(app::PowerText(0.7039032722860L, '.'), "0.703903272");
    EXPECT_EQ(app::PowerText(0.7039032722860L, ','), "0,703903272");
}

TEST(SampleSize, ScansEveryNWherePowerIsNotMonotone)
{
    // Fixed, d = -1.6 inside the critical region: the power rises to some
    // 0.354 near n = 50 and then falls to 0, yet 0.3 is reached at n = 8.
    const auto q = Question(-1.6, 0.05, Alternative::Less, PowerCase::Fixed);
    const app::SampleSizeResult r = app::FindSampleSize(q, 0.3, 10000);
    ASSERT_TRUE(r.reached);
    EXPECT_EQ(r.n, 8);
    app::PowerCalculator calculator(q);
    for (int n = 3; n < 8; ++n)
        EXPECT_LT(calculator.Power(n), 0.3L) << n;
    EXPECT_GE(r.power - app::kPowerError, 0.3L);
    // Near the boundary the needed n explodes: d = -1.7, target 0.8.
    const app::SampleSizeResult far = app::FindSampleSize(Question(-1.7, 0.05, Alternative::Less, PowerCase::Fixed),
                                                          0.8, 10000);
    ASSERT_TRUE(far.reached);
    EXPECT_EQ(far.n, 618);
}

TEST(SampleSize, UnreachableTargetNamesTheHighestPowerAndItsN)
{
    // Fixed, d = -1: the power peaks at n = 3 (0.1052) and falls.
    const app::SampleSizeResult r =
        app::FindSampleSize(Question(-1, 0.05, Alternative::Less, PowerCase::Fixed), 0.5, 10000);
    EXPECT_FALSE(r.reached);
    EXPECT_EQ(r.bestN, 3);
    EXPECT_NEAR(static_cast<double>(r.bestPower), 0.1052, 5e-5);
    // Random, d = -2, two-sided: the limit 0.516 lies below 0.8; the power
    // rises, so its highest value is at the end of the range.
    const app::SampleSizeResult random =
        app::FindSampleSize(Question(-2, 0.05, Alternative::TwoSided, PowerCase::Random), 0.8, 10000);
    EXPECT_FALSE(random.reached);
    EXPECT_EQ(random.bestN, 10000);
    EXPECT_LT(random.bestPower, 0.516L);
    EXPECT_GT(random.bestPower, 0.515L);
}

// n near 10^4: the step from one n to the next is where the target is crossed.
TEST(SampleSize, TargetReachedNearTenThousand)
{
    // Random, d = -1.9, less: the limit Phi(-1.645 + 1.9) = 0.6006; a target
    // just below it is met only at large n.
    const auto q = Question(-1.9, 0.05, Alternative::Less, PowerCase::Random);
    app::PowerCalculator calculator(q);
    const long double at9000 = calculator.Power(9000);
    const app::SampleSizeResult r = app::FindSampleSize(q, static_cast<double>(at9000), 10000);
    ASSERT_TRUE(r.reached);
    EXPECT_GE(r.n, 8990);
    EXPECT_LE(r.n, 9001);
    const B50 exact = ExactPower(-1.9, r.n, 0.05, Alternative::Less, PowerCase::Random);
    EXPECT_GE(exact, B50(static_cast<double>(at9000)) - B50(1e-15));
    const app::SampleSizeResult capped = app::FindSampleSize(q, static_cast<double>(at9000), 8000);
    EXPECT_FALSE(capped.reached);
    EXPECT_EQ(capped.bestN, 8000);
}

TEST(PowerInputs, RefusedWithTheirAllowedRange)
{
    auto q = Question(-1, 0.05, Alternative::Less, PowerCase::Random);
    EXPECT_EQ(app::PowerQuestionProblem(q), "");
    q.sd = 0;
    EXPECT_NE(app::PowerQuestionProblem(q).find("größer als 0"), std::string::npos);
    q.sd = -2;
    EXPECT_NE(app::PowerQuestionProblem(q).find("-2"), std::string::npos);
    q.sd = 1;
    for (const double alpha : {0.0, -0.1, 0.5000001, 0.9, std::nan("")}) {
        q.alpha = alpha;
        EXPECT_NE(app::PowerQuestionProblem(q).find("höchstens 0.5"), std::string::npos) << alpha;
    }
    q.alpha = 0.5;
    EXPECT_EQ(app::PowerQuestionProblem(q), "");
    for (const double target : {0.0, 1.0, -0.5, 1.5})
        EXPECT_NE(app::TargetPowerProblem(target).find("kleiner als 1"), std::string::npos) << target;
    EXPECT_EQ(app::TargetPowerProblem(0.999), "");
    EXPECT_NE(app::SampleSizeProblem(2).find("von 3 bis 1000000"), std::string::npos);
    EXPECT_EQ(app::SampleSizeProblem(3), "");
    EXPECT_NE(app::SampleSizeRangeProblem(50, 10).find("50:10"), std::string::npos);
    EXPECT_EQ(app::SampleSizeRangeProblem(10, 10), "");
    EXPECT_NE(app::LargestSampleSizeProblem(1000001).find("1000000"), std::string::npos);
    EXPECT_EQ(app::LargestSampleSizeProblem(1000000), "");
}

} // namespace
