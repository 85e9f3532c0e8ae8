// The single-case analysis: the modified t-test, the point estimate, and the
// 95% interval through the non-centrality search, checked against worked
// examples, its symmetries and an independent computation with Boost.Math.

#include "SingleCase.h"

#include "ExactSingleCase.h"

#include "RecordingServices.h"
#include "distrib.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using app::AbnormalityInterval;
using app::ComputeAbnormalityInterval;
using app::ComputeSingleCase;
using app::FindNonCentrality;
using app::SingleCaseInput;
using app::SingleCaseResult;
using exact::Exact;
using exact::ExactAnalysis;
using exact::Real;

namespace {

// The value as "%1.<decimals>f" shows it, without the C library's locale.
template <typename Real>
std::string Fixed(Real value, int decimals)
{
    char buffer[128];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string Scientific(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 2);
    return std::string(buffer, result.ptr);
}

// Distance of value from the nearest rounding boundary of the given decimals.
long double DistanceToBoundary(long double value, int decimals)
{
    const long double scale = std::pow(10.0L, decimals);
    const long double scaled = std::fabs(value) * scale;
    return std::fabs(scaled - std::floor(scaled) - 0.5L) / scale;
}

struct Analysis {
    SingleCaseResult result;
    AbnormalityInterval interval;
};

Analysis Analyse(double mean, double sd, std::int32_t n, double score)
{
    Analysis a;
    a.result = ComputeSingleCase(SingleCaseInput{mean, sd, n, score});
    a.interval = ComputeAbnormalityInterval(a.result.degreesOfFreedom, a.result.nonCentralityEstimate, n);
    return a;
}

} // namespace

// ---------------------------------------------------------------------------

TEST(SingleCase, WorkedExamplesAsPrinted)
{
    struct Case {
        double mean, sd;
        std::int32_t n;
        double score;
        const char *t, *pOne, *pTwo, *below, *lower, *upper;
    };
    const Case cases[] = {
        {100, 15, 20, 70, "-1.952", "0.033", "0.066", "3.29", "0.29", "11.07"},
        {10, 2, 3, 14, "1.732", "0.113", "0.225", "88.73", "44.37", "100.00"},
        {50, 10, 5, 50, "0.000", "0.500", "1.000", "50.00", "19.04", "80.96"},
        {100, 15, 20, 130, "1.952", "0.033", "0.066", "96.71", "88.93", "99.71"},  // mirror of the first
    };
    platform::RecordingServices ui;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mean << " " << c.sd << " " << c.n << " " << c.score);
        const Analysis a = Analyse(c.mean, c.sd, c.n, c.score);
        EXPECT_EQ(a.result.degreesOfFreedom, c.n - 1);
        EXPECT_EQ(Fixed(a.result.t, 3), c.t);
        EXPECT_EQ(Fixed(a.result.pOneTailed, 3), c.pOne);
        EXPECT_EQ(Fixed(a.result.pTwoTailed, 3), c.pTwo);
        EXPECT_EQ(Fixed(a.result.percentBelow, 2), c.below);
        EXPECT_EQ(Fixed(a.interval.lowerPercent, 2), c.lower);
        EXPECT_EQ(Fixed(a.interval.upperPercent, 2), c.upper);
    }
    EXPECT_TRUE(ui.events.empty());

    const SingleCaseResult first = ComputeSingleCase({100, 15, 20, 70});
    EXPECT_NEAR(first.nonCentralityEstimate, std::sqrt(20.0) * -2, 1e-14);
    EXPECT_EQ(first.lowerPercent, 0);
    EXPECT_EQ(first.upperPercent, 0);
}

TEST(SingleCase, NonCentralityLimitsOfTheWorkedExamples)
{
    struct Case {
        double df, c;
        const char *lower, *upper;
    };
    const Case cases[] = {
        {19, std::sqrt(20.0) * -2, "-12.341", "-5.469"},
        {2, std::sqrt(3.0) * 2, "-0.245", "7.111"},
        {4, 0, "-1.960", "1.960"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(Fixed(FindNonCentrality(c.df, c.c, 0.975L), 3), c.lower);
        EXPECT_EQ(Fixed(FindNonCentrality(c.df, c.c, 0.025L), 3), c.upper);
    }
}

TEST(SingleCase, PValuesFarOutPrintAsZeroNotNegative)
{
    // Far in the tail the Student t probability can round to a shade above 1.
    for (const SingleCaseInput& in : {SingleCaseInput{0, 1, 999999, 32.7}, SingleCaseInput{0, 1, 21, 26.7},
                                      SingleCaseInput{0, 1, 101, -11.1},
                                      SingleCaseInput{0, 1, 1001, 10.4}}) {
        SCOPED_TRACE(in.score);
        const SingleCaseResult r = ComputeSingleCase(in);
        EXPECT_GE(r.pOneTailed, 0);
        EXPECT_EQ(Fixed(r.pOneTailed, 3), "0.000");
        EXPECT_EQ(Fixed(r.pTwoTailed, 3), "0.000");
        EXPECT_EQ(Fixed(r.percentBelow, 2), in.score > 0 ? "100.00" : "0.00");
    }
}

TEST(SingleCase, ScoreAtTheMeanGivesTheNormalLimits)
{
    // At c = 0 the quantile is 0 exactly when delta is the normal quantile, so
    // the limits are Phi(-/+1.959964 / sqrt(n)) for every n.
    const Real z = boost::math::quantile(boost::math::normal_distribution<Real>(), 0.975L);
    platform::RecordingServices ui;
    for (std::int32_t n : {3, 5, 20, 1000}) {
        SCOPED_TRACE(n);
        const Analysis a = Analyse(7.5, 1.25, n, 7.5);
        EXPECT_EQ(a.result.t, 0);
        EXPECT_EQ(a.result.pOneTailed, 0.5);
        EXPECT_EQ(a.result.pTwoTailed, 1);
        EXPECT_EQ(a.result.percentBelow, 50);
        EXPECT_NEAR(FindNonCentrality(n - 1, 0, 0.975L), -z, 1e-6);
        EXPECT_NEAR(FindNonCentrality(n - 1, 0, 0.025L), z, 1e-6);
        const Real exactLower = 100 * boost::math::cdf(boost::math::normal_distribution<Real>(), -z / std::sqrt(Real(n)));
        EXPECT_EQ(Fixed(a.interval.lowerPercent, 2), Fixed(exactLower, 2));
        EXPECT_EQ(Fixed(a.interval.upperPercent, 2), Fixed(100 - exactLower, 2));
    }
    EXPECT_TRUE(ui.events.empty());
}

TEST(SingleCase, MirroredScoreMirrorsEveryResult)
{
    struct Case {
        std::int32_t n;
        double d;
    };
    for (const Case& c : {Case{3, 0.5}, Case{3, 4}, Case{10, 1.25}, Case{50, 2.5}, Case{300, 7}}) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " d=" << c.d);
        const Analysis above = Analyse(40, 8, c.n, 40 + 8 * c.d);
        const Analysis below = Analyse(40, 8, c.n, 40 - 8 * c.d);
        EXPECT_GT(above.result.t, 0);
        EXPECT_EQ(below.result.t, -above.result.t);
        EXPECT_EQ(below.result.pOneTailed, above.result.pOneTailed);
        EXPECT_EQ(below.result.pTwoTailed, above.result.pTwoTailed);
        EXPECT_NEAR(below.result.percentBelow + above.result.percentBelow, 100, 1e-12);
        // The two searches are separate, each good to 1e-6 in the non-centrality.
        EXPECT_NEAR(below.interval.lowerPercent, 100 - above.interval.upperPercent, 1e-4);
        EXPECT_NEAR(below.interval.upperPercent, 100 - above.interval.lowerPercent, 1e-4);
        EXPECT_LT(above.interval.lowerPercent, above.result.percentBelow);
        // The normal probability levels off 5e-10 below 1 (eight-digit 1/sqrt(2 pi)),
        // so far out the upper limit may sit a hair below the point estimate.
        EXPECT_GT(above.interval.upperPercent, above.result.percentBelow - 1e-7);
    }
}

TEST(SingleCase, AgreesWithBoostMathToThePrintedDigits)
{
    // Program and exact values over a grid of sample sizes and standardised
    // differences. A printed digit may differ only where the exact value lies
    // within the program's own error of a rounding boundary: the p values carry
    // the nine-digit 2/pi (3.7e-10), the limits the 1e-6 width of the search and
    // the Simpson error of the normal probability (together below 1e-4 percent).
    struct Field {
        const char* name;
        int decimals;
        double budget;
    };
    const Field fields[] = {{"t", 3, 1e-12},          {"pOneTailed", 3, 1e-9},
                            {"pTwoTailed", 3, 2e-9},  {"percentBelow", 2, 1e-7},
                            {"lowerPercent", 2, 1e-4}, {"upperPercent", 2, 1e-4}};

    std::ostringstream nearBoundary;
    double worstError[6] = {};
    platform::RecordingServices ui;
    for (std::int32_t n : {3, 4, 5, 7, 10, 20, 50, 100, 300, 1000}) {
        for (int k = -20; k <= 20; ++k) {
            const double d = 0.5 * k;
            SCOPED_TRACE(testing::Message() << "n=" << n << " d=" << d);
            const Analysis a = Analyse(100, 15, n, 100 + 15 * d);
            const Exact e = ExactAnalysis(n, d);
            const double program[] = {a.result.t,          a.result.pOneTailed,      a.result.pTwoTailed,
                                      a.result.percentBelow, a.interval.lowerPercent, a.interval.upperPercent};
            const Real exact[] = {e.t, e.pOneTailed, e.pTwoTailed, e.percentBelow, e.lowerPercent, e.upperPercent};
            for (int i = 0; i < 6; ++i) {
                const Field& f = fields[i];
                const double error = static_cast<double>(std::fabs(program[i] - exact[i]));
                EXPECT_LT(error, f.budget) << f.name;
                worstError[i] = std::max(worstError[i], error);
                if (Fixed(program[i], f.decimals) != Fixed(exact[i], f.decimals)) {
                    const long double distance = DistanceToBoundary(exact[i], f.decimals);
                    EXPECT_LT(distance, f.budget) << f.name << " " << Fixed(program[i], 9) << " exact "
                                                  << Fixed(exact[i], 12);
                    nearBoundary << " n=" << n << " d=" << d << " " << f.name << " program "
                                 << Fixed(program[i], 9) << " exact " << Fixed(exact[i], 12) << ";";
                }
            }
            EXPECT_NEAR(a.result.nonCentralityEstimate, std::sqrt(Real(n)) * d, 1e-12);
        }
    }
    EXPECT_TRUE(ui.events.empty());
    std::ostringstream worst;
    for (int i = 0; i < 6; ++i)
        worst << " " << fields[i].name << " " << Scientific(worstError[i]);
    RecordProperty("worst_errors", worst.str());
    if (!nearBoundary.str().empty())
        RecordProperty("printed_digit_differences", nearBoundary.str());
    std::cout << "worst errors:" << worst.str() << "\nprinted digit differences:" << nearBoundary.str() << "\n";
}

TEST(SingleCase, DifferenceBeyondTheLibraryRangeRaises)
{
    // Mean 0, SD 0.0001 and a score of 999999 put c near 1.7e10; the doubling
    // reaches a non-centrality of 65536, where the series refuses.
    const SingleCaseResult r = ComputeSingleCase({0, 0.0001, 3, 999999});
    EXPECT_THROW(ComputeAbnormalityInterval(r.degreesOfFreedom, r.nonCentralityEstimate, 3),
                 distrib::EArgumentError);
    EXPECT_THROW(FindNonCentrality(2, -1e12L, 0.975L), distrib::EArgumentError);
}
