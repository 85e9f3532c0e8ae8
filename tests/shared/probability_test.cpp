// Probability helpers: Student t for whole degrees of freedom, the normal
// cumulative probability by Simpson's rule, the integer power and the echo line.

#include "Metrics_Papers_German.h"

#include "Errors.h"
#include "RecordingServices.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mpg = Metrics_Papers_German;
using platform::RecordingServices;

namespace {

long double ExactT(int df, long double t)
{
    return boost::math::cdf(boost::math::students_t_distribution<long double>(df), t);
}

long double ExactPhi(long double x)
{
    return boost::math::cdf(boost::math::normal_distribution<long double>(), x);
}

} // namespace

TEST(StudentTCdf, MatchesTheDistributionAcrossDegreesOfFreedom)
{
    // Odd df carry the nine-digit 2/pi, which is off by 3.7e-10, so their error
    // may reach a few 1e-10; beyond that the terms summed in doubles lose about
    // 5e-18 per term (some 5e-12 at a million degrees of freedom).
    for (int df : {1, 2, 3, 4, 5, 8, 19, 20, 99, 1000, 999997, 999998}) {
        const double tolerance = (df % 2 == 0 ? 0 : 5e-10) + 1e-13 + 5e-18 * df;
        for (double t : {0.0, 0.001, 0.5, 1.0, 1.952, 2.5, 10.0, 1e3, 1e9}) {
            SCOPED_TRACE(testing::Message() << "df=" << df << " t=" << t);
            EXPECT_NEAR(mpg::StudentTCdf(df, t), static_cast<double>(ExactT(df, t)), tolerance);
            EXPECT_NEAR(mpg::StudentTCdf(df, -t), 1 - mpg::StudentTCdf(df, t), 1e-15);
        }
        EXPECT_EQ(mpg::StudentTCdf(df, 0), 0.5);
    }
}

TEST(StudentTCdf, StaysWithinZeroAndOneFarInTheTails)
{
    // The rounded terms can sum to a hair above 1 (by 2.2e-16 at df 20,
    // t 50.6, and by some 1e-12 at a million degrees of freedom); the
    // probability is held at 1 so that 1 - F never turns negative.
    for (int df : {2, 3, 20, 100, 1000, 100000, 999998}) {
        const double factor = df > 1000 ? 2.0 : 1.07;  // each large-df call sums ~df/2 terms
        for (double t = 1; t < 1e7; t *= factor) {
            const double upper = mpg::StudentTCdf(df, t);
            const double lower = mpg::StudentTCdf(df, -t);
            ASSERT_LE(upper, 1.0) << "df=" << df << " t=" << t;
            ASSERT_GE(lower, 0.0) << "df=" << df << " t=" << -t;
        }
    }
}

TEST(StudentTCdf, ClosedFormsForOneAndTwoDegreesOfFreedom)
{
    // One df: (1 + 0.636619772 * pi/4) / 2 falls 1.5e-10 short of 0.75.
    const double oneDf = mpg::StudentTCdf(1, 1);
    EXPECT_NEAR(0.75 - oneDf, 1.45e-10, 0.05e-10);
    EXPECT_EQ(mpg::StudentTCdf(2, std::sqrt(3.0)), (1 + std::sqrt(0.6)) / 2);
}

TEST(NormalDensity, UsesTheEightDigitFactor)
{
    EXPECT_EQ(mpg::NormalDensity(0), 0.39894228);
    EXPECT_DOUBLE_EQ(mpg::NormalDensity(2), 0.39894228 * std::exp(-2.0));
    EXPECT_EQ(mpg::NormalDensity(1e200), 0.0);  // underflow passes silently
}

TEST(TrapezoidStage, RefinesByHalvingTheIntervals)
{
    // Stage 1 is the plain trapezoid; stage k rests on 2^(k-1) intervals.
    const double a = -1, b = 2;
    EXPECT_DOUBLE_EQ(mpg::TrapezoidStage(1, a, b),
                     0.5 * 3 * (mpg::NormalDensity(a) + mpg::NormalDensity(b)));
    EXPECT_EQ(mpg::StageCount, 1);
    double estimate = 0;
    for (int stage = 2; stage <= 10; ++stage)
        estimate = mpg::TrapezoidStage(stage, a, b);
    EXPECT_EQ(mpg::StageCount, 512);
    EXPECT_EQ(mpg::StageEstimate, estimate);

    // The same 512 intervals summed directly.
    const double h = 3.0 / 512;
    double direct = 0.5 * (mpg::NormalDensity(a) + mpg::NormalDensity(b));
    for (int i = 1; i < 512; ++i)
        direct += mpg::NormalDensity(a + i * h);
    EXPECT_NEAR(estimate, direct * h, 1e-14);
}

TEST(NormalCdf, StagesAndAccuracy)
{
    RecordingServices ui;
    struct Case {
        double x;
        int stages;  // stage k leaves StageCount at 2^(k-1)
    };
    for (const Case& c : {Case{1.96, 6}, Case{0.001, 3}, Case{10, 7}, Case{40, 9}, Case{-1.0, 6}}) {
        SCOPED_TRACE(c.x);
        const double value = mpg::NormalCdf(c.x);
        EXPECT_EQ(mpg::StageCount, 1 << (c.stages - 1));
        // Simpson's error plus the 5e-10 lost to the eight-digit factor.
        EXPECT_NEAR(value, static_cast<double>(ExactPhi(c.x)), 2e-6);
    }
    EXPECT_EQ(ui.Count(RecordingServices::Kind::Warning), 0);

    EXPECT_NEAR(mpg::NormalCdf(-1.96), 1 - mpg::NormalCdf(1.96), 1e-15);
    const double ten = mpg::NormalCdf(10);
    EXPECT_LT(ten, 1.0);
    EXPECT_NEAR(1 - ten, 5e-10, 1e-10);
}

TEST(NormalCdf, ZeroRunsAllStagesAndWarnsOnce)
{
    // Every stage integrates to 0, so the relative test (0 >= 0) never stops.
    RecordingServices ui;
    EXPECT_EQ(mpg::NormalCdf(0), 0.5);
    EXPECT_EQ(mpg::StageCount, 1 << 19);
    const std::vector<RecordingServices::Event> expected{
        {RecordingServices::Kind::Warning, "Too many steps"}};
    EXPECT_EQ(ui.events, expected);
}

TEST(NormalCdf, NonFiniteArgumentRaisesInsteadOfLooping)
{
    RecordingServices ui;
    EXPECT_THROW(mpg::NormalCdf(INFINITY), platform::EInvalidOp);
    EXPECT_THROW(mpg::NormalCdf(NAN), platform::EMathError);
}

TEST(IntPowerByProduct, PowersOfTen)
{
    struct Case {
        int base, exponent, expected;
    };
    for (const Case& c : {Case{10, 0, 1}, Case{10, 1, 10}, Case{10, 3, 1000}, Case{10, 9, 1000000000},
                          Case{10, -2, 1}, Case{-3, 3, -27}, Case{0, 0, 1}, Case{0, 2, 0}}) {
        EXPECT_EQ(mpg::IntPowerByProduct(c.base, c.exponent), c.expected)
            << c.base << "^" << c.exponent;
    }
}

TEST(InputEchoLine, TextBeforeTheLastColon)
{
    struct Case {
        std::string caption, text, expected;
    };
    const Case cases[] = {
        {"Durchschnitt der Kontrollgruppe oder normativen Gruppe:", "100",
         " Durchschnitt der Kontrollgruppe oder normativen Gruppe= 100"},
        {"Testergebnis der Person:", "105", " Testergebnis der Person= 105"},
        {"Zeit: Minuten:", "12.5", " Zeit: Minuten= 12.5"},  // first colon stays
        {"Wert :", "-3", " Wert = -3"},                       // blank before the colon stays
        {"Wert:  \t", "7", " Wert= 7"},                        // trailing blanks are trimmed
        {"Größe:", "1.80", " Größe= 1.80"},                    // UTF-8 bytes are kept whole
        {"Ohne Doppelpunkt", "1", " Ohne Doppelpunkt= 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mpg::InputEchoLine(c.caption, c.text), c.expected) << c.caption;
}
