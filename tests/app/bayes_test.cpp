// The Monte Carlo generator against its published answers and its draws'
// moments; the Bayesian figures' independence from how their batches are run;
// their text with the digits their error supports; and refused inputs.

#include "Bayes.h"
#include "MonteCarloRandom.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

using app::MonteCarloRandom;

// The known-answer vectors of the Philox4x32-10 reference (counter, key,
// output).
TEST(MonteCarloRandom, PhiloxMatchesPublishedVectors)
{
    struct Case {
        app::PhiloxCounter counter;
        app::PhiloxKey key;
        app::PhiloxCounter expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
        {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
         {0xffffffff, 0xffffffff},
         {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
        {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
         {0xa4093822, 0x299f31d0},
         {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::Philox4x32(c.counter, c.key), c.expected);
}

// The stream's words are the bijection of (position, stream) under the seed:
// the first four words of stream s are Philox((0, 0, s), seed), the next four
// Philox((1, 0, s), seed), and so on.
TEST(MonteCarloRandom, StreamIsTheCounterSequence)
{
    const std::uint64_t seed = 0x299f31d0a4093822u;
    const std::uint64_t stream = 0x0370734413198a2eu;
    MonteCarloRandom random(seed, stream);
    for (std::uint32_t block = 0; block < 20; ++block) {
        const auto expected = app::Philox4x32({block, 0, 0x13198a2e, 0x03707344}, {0xa4093822, 0x299f31d0});
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(random.NextWord(), expected[static_cast<std::size_t>(i)]);
    }
}

// Mean and variance of 200000 draws within 5 standard errors of the
// distribution's, for the normal, chi-square (also below one degree of
// freedom per half, through the shape-below-one path) and uniform draws.
TEST(MonteCarloRandom, DrawsHaveTheirDistributionsMoments)
{
    struct Case {
        const char* name;
        std::function<double(MonteCarloRandom&)> draw;
        double mean, variance, fourthCentral;
    };
    const Case cases[] = {
        {"normal", [](MonteCarloRandom& r) { return r.Normal(); }, 0, 1, 3},
        {"uniform", [](MonteCarloRandom& r) { return r.Uniform(); }, 0.5, 1.0 / 12, 1.0 / 80},
        {"uniform32", [](MonteCarloRandom& r) { return r.Uniform32(); }, 0.5, 1.0 / 12, 1.0 / 80},
        {"chi2(17)", [](MonteCarloRandom& r) { return r.ChiSquare(17); }, 17, 34, 3 * 34.0 * 34 + 48 * 17},
        {"chi2(1)", [](MonteCarloRandom& r) { return r.ChiSquare(1); }, 1, 2, 60},
        {"chi2(4)", [](MonteCarloRandom& r) { return r.ChiSquare(4); }, 4, 8, 240},
        {"chi2(999)", [](MonteCarloRandom& r) { return r.ChiSquare(999); }, 999, 1998, 3 * 1998.0 * 1998 + 48 * 999},
    };
    const int count = 200000;
    for (const Case& c : cases) {
        MonteCarloRandom random(7, 3);
        double sum = 0, squares = 0;
        std::vector<double> x(count);
        for (double& v : x) {
            v = c.draw(random);
            sum += v;
        }
        const double mean = sum / count;
        for (const double v : x)
            squares += (v - mean) * (v - mean);
        const double variance = squares / (count - 1);
        EXPECT_NEAR(mean, c.mean, 5 * std::sqrt(c.variance / count)) << c.name;
        const double varianceError = std::sqrt((c.fourthCentral - c.variance * c.variance) / count);
        EXPECT_NEAR(variance, c.variance, 5 * varianceError) << c.name;
    }
}

// The tails, where a ziggurat's layers, edges and tail draw would show a
// fault: P(Z > t) and P(Z < -t) over 10^6 normal draws within 5 standard
// errors of Phi(-t), for t across the layers, at the tail's start r and
// beyond it; and the chi-square's upper tail, exact for 4 degrees of
// freedom: P(X > x) = exp(-x/2) (1 + x/2).
TEST(MonteCarloRandom, DrawsHaveTheirDistributionsTails)
{
    const double r = app::NormalZiggurat::r;
    const double points[] = {0.1, 0.5, 1, 1.5, 2, 2.5, 3, r, 4, 4.5};
    const int count = 1000000;
    MonteCarloRandom random(5, 9);
    std::vector<int> above(std::size(points)), below(std::size(points));
    for (int i = 0; i < count; ++i) {
        const double z = random.Normal();
        for (std::size_t k = 0; k < std::size(points); ++k) {
            above[k] += z > points[k];
            below[k] += z < -points[k];
        }
    }
    for (std::size_t k = 0; k < std::size(points); ++k) {
        const double p = 0.5 * std::erfc(points[k] / std::sqrt(2.0));
        const double se = std::sqrt(p * (1 - p) / count);
        EXPECT_NEAR(above[k] / double(count), p, 5 * se) << "Z > " << points[k];
        EXPECT_NEAR(below[k] / double(count), p, 5 * se) << "Z < -" << points[k];
    }

    const double xs[] = {0.5, 2, 6, 9.49, 13.28, 20};
    std::vector<int> chiAbove(std::size(xs));
    for (int i = 0; i < count; ++i) {
        const double x = random.ChiSquare(4);
        for (std::size_t k = 0; k < std::size(xs); ++k)
            chiAbove[k] += x > xs[k];
    }
    for (std::size_t k = 0; k < std::size(xs); ++k) {
        const double p = std::exp(-xs[k] / 2) * (1 + xs[k] / 2);
        EXPECT_NEAR(chiAbove[k] / double(count), p, 5 * std::sqrt(p * (1 - p) / count)) << "chi2(4) > " << xs[k];
    }
}

// The ziggurat's layers all have the area v: the last one, built from the
// others, closes within 10^-8 of it, and the edges fall from r to 0.
TEST(MonteCarloRandom, ZigguratLayersHaveEqualAreas)
{
    const app::NormalZiggurat& z = app::TheNormalZiggurat();
    const double v = app::NormalZiggurat::v;
    EXPECT_EQ(z.edge[1], app::NormalZiggurat::r);
    for (std::size_t i = 1; i < 256; ++i)
        ASSERT_LT(z.edge[i + 1], z.edge[i]) << i;
    EXPECT_NEAR(z.edge[255] * (1 - z.density[255]) / v, 1, 1e-8);
    EXPECT_NEAR(z.edge[0] * z.density[1], v, 1e-15);
}

// E[Sigma] = Psi / (df - 3) for the 2x2 inverse Wishart.
TEST(MonteCarloRandom, InverseWishartHasItsMean)
{
    const app::Covariance2 psi{4, 1.2, 1};
    const double det = psi.var1 * psi.var2 - psi.cov12 * psi.cov12;
    const app::Lower2 g = app::CholeskyFactor({psi.var2 / det, -psi.cov12 / det, psi.var1 / det});
    const double df = 30;
    MonteCarloRandom random(11, 0);
    const int count = 200000;
    double s11 = 0, s12 = 0, s22 = 0;
    for (int i = 0; i < count; ++i) {
        const app::Covariance2 s = random.InverseWishart(df, g);
        s11 += s.var1;
        s12 += s.cov12;
        s22 += s.var2;
    }
    // Var(Sigma_ii) = 2 psi_ii^2 / ((df-3)^2 (df-5)) for p = 2.
    auto tolerance = [&](double p) { return 5 * std::sqrt(2 * p * p / ((df - 3) * (df - 3) * (df - 5)) / count); };
    EXPECT_NEAR(s11 / count, psi.var1 / (df - 3), tolerance(psi.var1));
    EXPECT_NEAR(s22 / count, psi.var2 / (df - 3), tolerance(psi.var2));
    EXPECT_NEAR(s12 / count, psi.cov12 / (df - 3), tolerance(std::sqrt(psi.var1 * psi.var2)));
}

bool SameBits(const app::McFigure& a, const app::McFigure& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameFigures(const app::BayesFigures& a, const app::BayesFigures& b)
{
    return SameBits(a.pLess, b.pLess) && SameBits(a.pGreater, b.pGreater) && SameBits(a.pTwoTailed, b.pTwoTailed) &&
           SameBits(a.belowLower, b.belowLower) && SameBits(a.belowUpper, b.belowUpper) &&
           SameBits(a.effectLower, b.effectLower) && SameBits(a.effectUpper, b.effectUpper) &&
           a.proposals == b.proposals;
}

// The batches run backwards, or interleaved, give the same figures bit for
// bit: a batch's draws are its own and the batches are combined in order.
// Another seed gives other figures.
TEST(Bayes, FiguresDoNotDependOnTheOrderOfBatches)
{
    const app::BatchRunner backwards = [](int count, const std::function<void(int)>& task) {
        for (int i = count - 1; i >= 0; --i)
            task(i);
    };
    const app::BatchRunner interleaved = [](int count, const std::function<void(int)>& task) {
        for (int i = 1; i < count; i += 2)
            task(i);
        for (int i = 0; i < count; i += 2)
            task(i);
    };
    app::BayesOptions options;
    options.draws = 20011;
    const app::DeficitInput deficit{100, 15, 12, 71};
    const app::BayesFigures inTurn = app::BayesDeficitTest(deficit, options);
    EXPECT_TRUE(SameFigures(inTurn, app::BayesDeficitTest(deficit, options, backwards)));
    EXPECT_TRUE(SameFigures(inTurn, app::BayesDeficitTest(deficit, options, interleaved)));

    app::TwoTaskBayesOptions twoTask;
    twoTask.draws = 20011;
    const app::TwoTaskInput tasks{100, 15, 80, 50, 10, 52, 0.6, 12};
    const app::BayesFigures calibrated = app::BayesTwoTaskTest(tasks, twoTask);
    EXPECT_TRUE(SameFigures(calibrated, app::BayesTwoTaskTest(tasks, twoTask, backwards)));
    EXPECT_GT(calibrated.proposals, calibrated.draws);  // some covariance draws were rejected

    options.seed = 1;
    EXPECT_FALSE(SameFigures(inTurn, app::BayesDeficitTest(deficit, options)));
}

// The run batch by batch, as the page's worker makes it (a batch at a time,
// with a cancel possible between two): the same figures as in one go, and no
// figures before every batch has run.
TEST(Bayes, RunBatchByBatchGivesTheSameFigures)
{
    app::BayesOptions options;
    options.draws = 20011;
    options.seed = 99;
    const app::DeficitInput deficit{100, 15, 12, 71};
    app::BayesRun run = app::StartBayesDeficitTest(deficit, options);
    for (int b = app::BayesRun::BatchCount() - 1; b > 0; --b)
        run.RunBatch(b);
    EXPECT_THROW(run.Figures(), std::logic_error);
    run.RunBatch(0);
    EXPECT_TRUE(SameFigures(run.Figures(), app::BayesDeficitTest(deficit, options)));
    EXPECT_THROW(run.RunBatch(app::BayesRun::BatchCount()), std::logic_error);
    // The input checks come at the start.
    EXPECT_THROW(app::StartBayesDeficitTest({100, 0, 12, 71}, options), platform::Exception);
}

// The figures' own relations: the tails add to one, the two-tailed p is twice
// the smaller, the percentages are 100 times the tails, and the limits are
// ordered around the estimate.
TEST(Bayes, FiguresHangTogether)
{
    app::BayesOptions options;
    options.draws = 100000;
    for (const double score : {40.0, 95.0, 100.0, 130.0}) {
        const app::BayesFigures f = app::BayesDeficitTest({100, 15, 8, score}, options);
        EXPECT_NEAR(f.pLess.value + f.pGreater.value, 1, 1e-12);
        EXPECT_EQ(f.pTwoTailed.value, std::min(1.0, 2 * std::min(f.pLess.value, f.pGreater.value)));
        EXPECT_DOUBLE_EQ(f.percentBelow.value, 100 * f.pLess.value);
        EXPECT_LT(f.belowLower.value, f.percentBelow.value);
        EXPECT_GT(f.belowUpper.value, f.percentBelow.value);
        EXPECT_NEAR(f.aboveLower.value, 100 - f.belowUpper.value, 1e-9);
        EXPECT_LT(f.effectLower.value, f.effect);
        EXPECT_GT(f.effectUpper.value, f.effect);
        EXPECT_DOUBLE_EQ(f.effect, (score - 100) / 15);
        EXPECT_GT(f.pLess.error, 0);
    }
    // Far out the smaller tail keeps its relative precision.
    const app::BayesFigures far = app::BayesDeficitTest({0, 1, 1000, -10}, options);
    EXPECT_GT(far.pLess.value, 1e-25);
    EXPECT_LT(far.pLess.value, 1e-17);
    EXPECT_LT(far.pLess.error, far.pLess.value);
}

TEST(Bayes, FigureTextHasTheDigitsItsErrorSupports)
{
    struct Case {
        double value, error;
        bool table;
        const char* text;
        const char* errorText;
    };
    const Case cases[] = {
        {0.2355091, 0.000171, false, "0.23551", "0.00017"},
        {0.2355091, 0.00171, false, "0.2355", "0.0017"},
        {0.2355091, 0.0171, false, "0.236", "0.017"},
        {0.2355091, 0.0171, true, "0.2355", "0.0171"},  // no three decimals in a table
        {3.28801, 0.0029, false, "3.2880", "0.0029"},
        {11.0231, 0.16, false, "11.02", "0.16"},
        {-2.76012, 0.0015, false, "-2.7601", "0.0015"},
        {8.713e-23, 2.81e-25, false, "8.713e-23", "2.8e-25"},
        {0.5, 0, false, "0.500000", "0"},
        {0, 0, false, "0", "0"},
        {42.0, 13, false, "42", "13"},
        {0.00004, 0.0002, false, "0.00004", "0.00020"},
    };
    for (const Case& c : cases) {
        const app::McText text = app::McFigureText({c.value, c.error}, '.', c.table);
        EXPECT_EQ(text.value, c.text) << c.value << " " << c.error;
        EXPECT_EQ(text.error, c.errorText) << c.value << " " << c.error;
    }
    EXPECT_EQ(app::McFigureText({0.2355091, 0.000171}, ',').value, "0,23551");
    EXPECT_EQ(app::McFigureText({0.2355091, 0.000171}, ',').error, "0,00017");
}

TEST(Bayes, RefusesInputsOutOfRange)
{
    app::BayesOptions options;
    EXPECT_THROW(app::BayesDeficitTest({100, 0, 10, 90}, options), platform::Exception);
    EXPECT_THROW(app::BayesDeficitTest({100, 15, 2, 90}, options), platform::Exception);
    EXPECT_THROW(app::BayesDeficitTest({1e308, 1e-300, 10, -1e308}, options), platform::Exception);
    options.draws = app::kFewestBayesDraws - 1;
    EXPECT_THROW(app::BayesDeficitTest({100, 15, 10, 90}, options), platform::Exception);
    options.draws = app::kMostBayesDraws + 1;
    EXPECT_THROW(app::BayesDeficitTest({100, 15, 10, 90}, options), platform::Exception);

    app::TwoTaskBayesOptions twoTask;
    twoTask.draws = app::kFewestBayesDraws;
    EXPECT_THROW(app::BayesTwoTaskTest({0, 1, 1, 0, 1, 0, 1, 10}, twoTask), platform::Exception);
    EXPECT_THROW(app::BayesTwoTaskTest({0, 1, 1, 0, 1, 0, 0.5, 3}, twoTask), platform::Exception);
    twoTask.prior = app::BayesPrior::Standard;
    EXPECT_NO_THROW(app::BayesTwoTaskTest({0, 1, 1, 0, 1, 0, 0.5, 3}, twoTask));
}

} // namespace
