// The two-task tests against their exact values: Boost.Math in 50 decimal
// digits for every statistic and probability (the standardised statistic from
// the textbook root, which 50 digits compute without harm), Boost's non-central
// t in long double for the non-centralities of the interval (roots to 60 bits).

#include "FigureText.h"
#include "TwoTasks.h"

#include "DigitsHold.h"
#include "ExactSingleCase.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using digits::B50;
using digits::ExpectDigitsHold;
using app::Rounding;

struct Exact {
    B50 ta, tb, tu, tr, zDcc;
    B50 paLess, pbLess;            // P(T <= t) of each task
    B50 puLess, puTwo, puBeyond;   // the unstandardised test
    B50 prLess, prTwo, prBeyond;   // the standardised test
    B50 lowerPercent, upperPercent;  // the unstandardised interval at 95%
};

// The standardised statistic from the textbook root of a y^2 + b y + d = 0.
B50 TextbookStatistic(const B50& zGap, const B50& r, int n)
{
    const B50 nb = n, m = nb - 1;
    const B50 a = (1 + r) * (1 - r * r);
    const B50 b = (1 - r) * (4 * m * m + 4 * (1 + r) * m + (1 + r) * (5 + r));
    const B50 d = -2 * zGap * zGap * nb * m * m / (nb + 1);
    const B50 y = a == 0 ? -d / b : (-b + sqrt(b * b - 4 * a * d)) / (2 * a);
    const B50 t = sqrt(y);
    return zGap < 0 ? B50(-t) : t;
}

// psi, the statistic with the critical value c in its denominator.
B50 Psi(const B50& zGap, const B50& r, int n, const B50& c)
{
    const B50 nb = n, m = nb - 1, c2 = c * c, q = 1 - r * r;
    const B50 bracket = (2 - 2 * r) + 2 * q / m + (5 + c2) * q / (2 * m * m) + r * (1 + c2) * q / (2 * m * m);
    return zGap / sqrt((nb + 1) / nb * bracket);
}

Exact ExactOf(const app::TwoTasksInput& in, long double level = 0.95L)
{
    Exact e;
    const int n = in.n;
    const B50 nb = n, k = sqrt((nb + 1) / nb), r = in.r;
    const B50 sa = in.a.sd, sb = in.b.sd;
    const B50 da = B50(in.a.score) - B50(in.a.mean), db = B50(in.b.score) - B50(in.b.mean);
    const boost::math::students_t_distribution<B50> student(n - 1);
    auto below = [&](const B50& t) { return boost::math::cdf(student, t); };
    auto beyond = [&](const B50& t) { return boost::math::cdf(boost::math::complement(student, abs(t))); };
    e.ta = da / (sa * k);
    e.tb = db / (sb * k);
    e.paLess = below(e.ta);
    e.pbLess = below(e.tb);
    const B50 sd = sqrt(sa * sa + sb * sb - 2 * r * sa * sb);
    const B50 difference = da - db;
    e.tu = difference / (sd * k);
    e.puLess = below(e.tu);
    e.puTwo = 2 * beyond(e.tu);
    e.puBeyond = 100 * beyond(e.tu);
    const B50 zGap = da / sa - db / sb;
    e.tr = TextbookStatistic(zGap, r, n);
    e.prLess = below(e.tr);
    e.prTwo = 2 * beyond(e.tr);
    e.prBeyond = 100 * beyond(e.tr);
    e.zDcc = zGap / sqrt(2 - 2 * r);
    // The interval on the percentage beyond: that below a difference of -|D|.
    const long double c = static_cast<long double>(-abs(sqrt(nb) * difference / sd));
    const boost::math::normal_distribution<B50> normal;
    const B50 deltaLower = exact::NonCentralityIn<long double>(n - 1, c, (1 + level) / 2, 60, 400);
    const B50 deltaUpper = exact::NonCentralityIn<long double>(n - 1, c, (1 - level) / 2, 60, 400);
    e.lowerPercent = 100 * boost::math::cdf(normal, deltaLower / sqrt(nb));
    e.upperPercent = 100 * boost::math::cdf(normal, deltaUpper / sqrt(nb));
    return e;
}

std::string Text(const app::Figure& f) { return app::FigureText(f, '.'); }

app::TwoTasksInput Input(double ma, double sa, double xa, double mb, double sb, double xb, double r, int n)
{
    return {{ma, sa, xa}, {mb, sb, xb}, r, n};
}

TEST(TwoTasks, EveryPrintedDigitHoldsAgainstTheExactAnalysis)
{
    const std::vector<app::TwoTasksInput> cases = {
        Input(100, 15, 70, 50, 10, 48, 0.5, 20),
        Input(100, 15, 94.3, 50, 5, 52.88, 0.6, 28),
        // r near -1 with a large sample, where the textbook root loses digits.
        Input(0, 1, -2, 0, 1, 1.5, -0.99, 1000),
        Input(10, 2, 4, 20, 3, 19, 0.99, 50),
        Input(24.5, 3.25, 19.75, 0.125, 0.5, 1.2, -0.3, 41),
        // Far tails.
        Input(0, 1, -8, 0, 1, 3, 0.3, 10),
        Input(0, 1, -40, 0, 1, 0, 0.5, 5),
        Input(0, 1, -60, 0, 1, 0, -0.2, 1000),
        // Deviations that cancel: large against their difference.
        Input(1e15, 1, 1e15 + 3, -1e15, 1, -1e15 + 1.5, 0.2, 12),
        Input(0, 1, 1e8 + 1, 0, 1, 1e8, 0.5, 30),
        // r near -1, a huge sample, no difference, the smallest sample.
        Input(0, 1, -1, 0, 2, 1, -0.999999, 8),
        Input(0, 1, -3, 0, 1, 0, 0.5, 1000000),
        Input(0, 1, -1, 0, 1, -1, 0.5, 10),
        Input(0, 1, -2, 0, 1, 2, 0.1, 3),
    };
    for (const auto& in : cases) {
        SCOPED_TRACE("a " + std::to_string(in.a.score) + " b " + std::to_string(in.b.score) + " r " +
                     std::to_string(in.r) + " n " + std::to_string(in.n));
        const app::TwoTasksResult f = app::ComputeTwoTasks(in, {}, '.');
        const Exact e = ExactOf(in);
        const bool cancels = std::fabs(in.a.mean) > 1e6 || std::fabs(in.a.score) > 1e6;
        ExpectDigitsHold("t_a", Text(f.a.test.t), e.ta, Rounding::Nearest, 14);
        ExpectDigitsHold("p_a", Text(f.a.pImpairment), e.paLess, Rounding::Nearest, 9);
        ExpectDigitsHold("t_b", Text(f.b.test.t), e.tb, Rounding::Nearest, 14);
        ExpectDigitsHold("p_b", Text(f.b.pImpairment), e.pbLess, Rounding::Nearest, 9);
        ExpectDigitsHold("udt_t", Text(f.udt.test.t), e.tu, Rounding::Nearest, cancels ? 0 : 14);
        EXPECT_EQ(f.udt.test.degreesOfFreedom, in.n - 1);
        ExpectDigitsHold("udt_p_less", Text(f.udt.test.pLess), e.puLess, Rounding::Nearest, cancels ? 0 : 9);
        ExpectDigitsHold("udt_p_two_tailed", Text(f.udt.test.pTwoSided), e.puTwo, Rounding::Nearest, cancels ? 0 : 9);
        ExpectDigitsHold("udt_percent", Text(f.udt.test.percentBeyond), e.puBeyond, Rounding::Nearest, cancels ? 0 : 9);
        ASSERT_TRUE(f.udt.hasInterval) << f.udt.intervalProblem;
        ExpectDigitsHold("udt_ci_lower", Text(f.udt.lowerPercent), e.lowerPercent, Rounding::Down);
        ExpectDigitsHold("udt_ci_upper", Text(f.udt.upperPercent), e.upperPercent, Rounding::Up);
        ExpectDigitsHold("rsdt_t", Text(f.rsdt.test.t), e.tr, Rounding::Nearest, cancels ? 0 : 14);
        ExpectDigitsHold("rsdt_p_less", Text(f.rsdt.test.pLess), e.prLess, Rounding::Nearest, cancels ? 0 : 9);
        ExpectDigitsHold("rsdt_p_two_tailed", Text(f.rsdt.test.pTwoSided), e.prTwo, Rounding::Nearest,
                         cancels ? 0 : 9);
        ExpectDigitsHold("rsdt_percent", Text(f.rsdt.test.percentBeyond), e.prBeyond, Rounding::Nearest,
                         cancels ? 0 : 9);
        ExpectDigitsHold("z_dcc", Text(f.rsdt.zDcc), e.zDcc, Rounding::Nearest, cancels ? 0 : 14);
        // The other direction too: P(T >= t) of each test.
        ExpectDigitsHold("udt_p_greater", Text(f.udt.test.pGreater), 1 - e.puLess, Rounding::Nearest);
        ExpectDigitsHold("rsdt_p_greater", Text(f.rsdt.test.pGreater), 1 - e.prLess, Rounding::Nearest);
    }
}

// The unstandardised interval at other levels: the limits outward of the
// exact ones, and narrower at a lower level.
TEST(TwoTasks, UnstandardisedIntervalAtAnyLevel)
{
    const std::vector<app::TwoTasksInput> cases = {Input(100, 15, 94.3, 50, 5, 52.88, 0.6, 28),
                                                   Input(0, 1, -2, 0, 1, 1.5, -0.99, 1000),
                                                   Input(0, 1, -8, 0, 1, 3, 0.3, 10)};
    for (const auto& in : cases) {
        for (const char* text : {"0.8", "0.9", "0.99", "0.999"}) {
            SCOPED_TRACE(std::string(text) + " n " + std::to_string(in.n));
            app::TwoTasksOptions options;
            options.level = *app::LevelFromText(text);
            const app::TwoTasksResult f = app::ComputeTwoTasks(in, options, '.');
            ASSERT_TRUE(f.udt.hasInterval) << f.udt.intervalProblem;
            const Exact e = ExactOf(in, std::stold(text));
            ExpectDigitsHold("udt_ci_lower", Text(f.udt.lowerPercent), e.lowerPercent, Rounding::Down);
            ExpectDigitsHold("udt_ci_upper", Text(f.udt.upperPercent), e.upperPercent, Rounding::Up);
        }
    }
}

// The stable root stays exact where the textbook form cancels: at n = 1000
// and at r = -0.99 (methods: a relative error of 1e-12 and 4e-11 there), and
// the statistic solves psi(c) = c at c = |t|.
TEST(TwoTasks, StandardisedStatisticIsTheStableRoot)
{
    struct Case {
        double zGap, r;
        int n;
    };
    const std::vector<Case> cases = {{-3.5, 0.5, 1000}, {2.1, -0.99, 1000}, {0.7, -0.99, 20}, {-1.2, 0.95, 5},
                                     {4, -1, 30},       {1e-8, 0.3, 100},  {-25, 0.2, 2147483646}};
    for (const auto& c : cases) {
        SCOPED_TRACE("zGap " + std::to_string(c.zGap) + " r " + std::to_string(c.r) + " n " + std::to_string(c.n));
        const B50 exact = TextbookStatistic(c.zGap, c.r, c.n);
        const long double t = app::StandardisedDifferenceStatistic(c.zGap, c.r, c.n);
        EXPECT_LE(abs(B50(t) - exact), abs(exact) * B50(1e-17));
        EXPECT_LE(abs(abs(Psi(c.zGap, c.r, c.n, abs(exact))) - abs(exact)), abs(exact) * B50(1e-30));
    }
}

// The example of a peer that takes the interval from the standardised
// discrepancy: with different SDs its interval does not even hold the exact
// one. Here sa = 15, sb = 5: exact 13.89 to 39.69%, the peer's way 6.31 to
// 27.56%.
TEST(TwoTasks, UnstandardisedIntervalIsTheExactOneNotTheStandardisedDiscrepancys)
{
    const app::TwoTasksInput in = Input(100, 15, 94.3, 50, 5, 52.88, 0.6, 28);
    const app::TwoTasksResult f = app::ComputeTwoTasks(in, {}, '.');
    ASSERT_TRUE(f.udt.hasInterval);
    EXPECT_EQ(app::FigureText(f.udt.lowerPercent, '.', 4), "13.89");
    EXPECT_EQ(app::FigureText(f.udt.upperPercent, '.', 4), "39.70");  // outward from 39.6902
    const Exact e = ExactOf(in);
    EXPECT_NEAR(e.lowerPercent.convert_to<double>(), 13.8948, 1e-4);
    EXPECT_NEAR(e.upperPercent.convert_to<double>(), 39.6902, 1e-4);
    // The peer's interval: the one-score interval at z_dcc.
    const long double c = std::sqrt(28.0L) * static_cast<long double>(e.zDcc);
    const boost::math::normal_distribution<long double> normal;
    const long double peerLower = 100 * boost::math::cdf(normal, exact::NonCentralityIn<long double>(27, c, 0.975L, 60, 400) / std::sqrt(28.0L));
    const long double peerUpper = 100 * boost::math::cdf(normal, exact::NonCentralityIn<long double>(27, c, 0.025L, 60, 400) / std::sqrt(28.0L));
    EXPECT_NEAR(static_cast<double>(peerLower), 6.3123, 1e-4);
    EXPECT_NEAR(static_cast<double>(peerUpper), 27.5595, 1e-4);
    EXPECT_LT(peerUpper, static_cast<long double>(f.udt.upperPercent.low) - 10);
}

TEST(TwoTasks, VerdictFollowsItsCriteria)
{
    struct Case {
        app::TwoTasksInput in;
        app::Worse worse;
        app::Verdict verdict;
        bool aImpaired, bImpaired, significant;
    };
    using app::Verdict;
    using app::Worse;
    const std::vector<Case> cases = {
        {Input(100, 15, 60, 100, 15, 105, 0.5, 30), Worse::Lower, Verdict::Classical, true, false, true},
        {Input(0, 1, 0.5, 0, 1, -2.8, 0.5, 30), Worse::Lower, Verdict::Classical, false, true, true},
        {Input(0, 1, -6, 0, 1, -2.2, 0.5, 30), Worse::Lower, Verdict::Strong, true, true, true},
        {Input(0, 1, -2.5, 0, 1, -2.3, 0.5, 30), Worse::Lower, Verdict::None, true, true, false},
        {Input(0, 1, -2, 0, 1, -1, 0.5, 30), Worse::Lower, Verdict::None, true, false, false},
        {Input(0, 1, 1.5, 0, 1, -1.5, 0.5, 30), Worse::Lower, Verdict::None, false, false, true},
        // Higher is worse: the same scores tell another story.
        {Input(0, 1, 2.5, 0, 1, -0.5, 0.5, 30), Worse::Higher, Verdict::Classical, true, false, true},
        {Input(0, 1, 2.5, 0, 1, -0.5, 0.5, 30), Worse::Lower, Verdict::None, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(app::VerdictText(c.verdict)) + " a " + std::to_string(c.in.a.score) + " b " +
                     std::to_string(c.in.b.score));
        app::TwoTasksOptions options;
        options.worse = c.worse;
        const app::TwoTasksResult f = app::ComputeTwoTasks(c.in, options, '.');
        EXPECT_EQ(f.a.impaired, c.aImpaired);
        EXPECT_EQ(f.b.impaired, c.bImpaired);
        EXPECT_EQ(f.differenceSignificant, c.significant);
        EXPECT_EQ(f.verdict, c.verdict);
    }
    EXPECT_STREQ(app::VerdictText(Verdict::Classical), "klassische Dissoziation");
    EXPECT_STREQ(app::VerdictText(Verdict::Strong), "starke Dissoziation");
    EXPECT_STREQ(app::VerdictText(Verdict::None), "keine Dissoziation");
}

// On either side of alpha, by a relative 1e-9 of the critical score: a task's
// one-tailed test, and the standardised test two-tailed; at alpha = 0.05 and
// at another alpha.
TEST(TwoTasks, VerdictBoundariesLieAtAlpha)
{
    for (const double alpha : {0.05, 0.01}) {
        SCOPED_TRACE("alpha " + std::to_string(alpha));
        const int n = 20;
        app::TwoTasksOptions options;
        options.alpha = alpha;
        const boost::math::students_t_distribution<B50> student(n - 1);
        // Task A's score at which p = alpha, lower being worse.
        const B50 critical = boost::math::quantile(student, B50(alpha)) * sqrt(B50(n + 1) / n);
        for (const double side : {-1.0, 1.0}) {
            const double score = (critical * (1 - side * B50(1e-9))).convert_to<double>();
            const app::TwoTasksResult f = app::ComputeTwoTasks(Input(0, 1, score, 0, 1, 0, 0.5, n), options, '.');
            EXPECT_EQ(f.a.impaired, side < 0) << "score " << score;
        }
        // z_a - z_b at which the standardised test's two-tailed p = alpha:
        // psi(c) = c at the critical c.
        const B50 c = boost::math::quantile(boost::math::complement(student, B50(alpha / 2)));
        const B50 r = 0.4;
        const B50 gap = c / Psi(1, r, n, c);
        for (const double side : {-1.0, 1.0}) {
            const double zGap = (gap * (1 + side * B50(1e-9))).convert_to<double>();
            const app::TwoTasksResult f =
                app::ComputeTwoTasks(Input(0, 1, -zGap, 0, 1, 0, r.convert_to<double>(), n), options, '.');
            EXPECT_EQ(f.differenceSignificant, side > 0) << "z_a - z_b " << -zGap;
            // z_a alone, or neither task: no classical dissociation without
            // the difference.
            EXPECT_EQ(f.verdict, side > 0 ? app::Verdict::Classical : app::Verdict::None);
        }
    }
}

TEST(TwoTasks, RefusalsNameTheInput)
{
    struct Case {
        app::TwoTasksInput in;
        const char* names;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {Input(0, 0, 1, 0, 1, 1, 0.5, 10), "Standardabweichung der Aufgabe A muss größer als 0 sein (eingegeben: 0)"},
        {Input(0, 1, 1, 0, -2.5, 1, 0.5, 10), "Standardabweichung der Aufgabe B muss größer als 0 sein (eingegeben: -2.5)"},
        {Input(0, 1, 1, 0, 1, 1, 1, 10), "Korrelation r = 1 ist nicht auswertbar"},
        {Input(0, 1, 1, 0, 1, 1, 1.5, 10), "Korrelation r der beiden Aufgaben muss zwischen -1 und 1 liegen (eingegeben: 1.5)"},
        {Input(0, 1, 1, 0, 1, 1, -1.0000001, 10), "zwischen -1 und 1 liegen (eingegeben: -1.0000001)"},
        {Input(0, 1, 1, 0, 1, 1, 0.5, 2), "Stichprobenumfang n muss eine ganze Zahl größer als 2 sein (eingegeben: 2)"},
        {Input(nan, 1, 1, 0, 1, 1, 0.5, 10), "\"Durchschnitt der Aufgabe A\" ist keine endliche Zahl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        const std::string message = app::TwoTasksRefusal(c.in, '.');
        EXPECT_NE(message.find(c.names), std::string::npos) << message;
        EXPECT_THROW(app::ComputeTwoTasks(c.in, {}, '.'), app::TwoTasksRefused);
    }
    // The decimal mark of the caller; r = -1 lies outside (-1, 1), just inside it does not.
    EXPECT_NE(app::TwoTasksRefusal(Input(0, 1, 1, 0, -2.5, 1, 0.5, 10), ',').find("-2,5"), std::string::npos);
    EXPECT_NE(app::TwoTasksRefusal(Input(0, 1, 1, 0, 1, 1, -1, 10), '.').find("zwischen -1 und 1"), std::string::npos);
    EXPECT_EQ(app::TwoTasksRefusal(Input(0, 1, 1, 0, 1, 1, -0.99, 10), '.'), "");
}

} // namespace

#include "TwoTasksPicture.h"

namespace {

// The picture: the controls' ellipse, the person, the verdict in the caption
// and in the description, with the caller's decimal mark.
TEST(TwoTasksPicture, ShowsThePersonAgainstTheEllipseWithTheVerdict)
{
    const app::TwoTasksInput in = Input(100, 15, 60, 100, 15, 105, 0.5, 30);
    const app::TwoTasksResult f = app::ComputeTwoTasks(in, {}, ',');
    const std::string svg = app::TwoTasksPicture(in, f, ',');
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("Urteil: klassische Dissoziation (Person: z_A = -2,67, z_B = 0,3333)"), std::string::npos) << svg;
    EXPECT_NE(svg.find("95% der Kontrollgruppe bei r = 0,5"), std::string::npos);
    EXPECT_EQ(svg.find("circle"), std::string::npos);  // the page takes polygons, lines and text
    EXPECT_GE(std::count(svg.begin(), svg.end(), '\n'), 40);
}

} // namespace
