// The Bayesian tests at 10^6 draws against references they must converge to.
//
// The deficit test converges to the exact frequentist figures: the mean of
// Phi(z_i) to the percentage below, twice the smaller tail to the two-tailed
// p, and the quantiles of z_i to the limits of the non-central t interval. So
// does the unstandardised two-task test under the standard prior, on the
// difference score. Each figure must lie within 4 of its Monte Carlo standard
// errors (plus the width of the exact figure's range) of the reference. The
// two-tailed p near t = 0, where draws fall on both sides, tells twice the
// smaller mean apart from the mean of 2 Phi(-|z_i|), which stays far from it.
//
// The calibrated prior has no closed form: it is checked against a sampler
// written here independently, with another generator (Boost's Mersenne
// twister), the Wishart draw as a sum of outer products of normal vectors, and
// importance weights sqrt(1 - rho^2) in place of rejection.

#include "Bayes.h"
#include "TableFigures.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

double Phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

double Middle(const app::Figure& f) { return static_cast<double>((f.low + f.high) / 2); }
double HalfWidth(const app::Figure& f) { return static_cast<double>((f.high - f.low) / 2); }

void ExpectNearExact(const app::McFigure& estimate, const app::Figure& exact, const std::string& what)
{
    EXPECT_LE(std::fabs(estimate.value - Middle(exact)), 4 * estimate.error + HalfWidth(exact))
        << what << ": " << estimate.value << " ± " << estimate.error << " vs exact " << Middle(exact) << " ("
        << (estimate.value - Middle(exact)) / estimate.error << " errors)";
}

void ExpectConvergesToExact(const app::BayesFigures& b, const app::TableFigures& f, const std::string& name)
{
    ASSERT_TRUE(f.hasInterval) << name;
    EXPECT_EQ(b.draws, 1000000u);
    ExpectNearExact(b.pOneTailed, f.pOneTailed, name + " p one-tailed");
    ExpectNearExact(b.pTwoTailed, f.pTwoTailed, name + " p two-tailed");
    ExpectNearExact(b.percentBelow, f.percentBelow, name + " percent below");
    ExpectNearExact(b.belowLower, f.lowerPercent, name + " percent lower limit");
    ExpectNearExact(b.belowUpper, f.upperPercent, name + " percent upper limit");
    ExpectNearExact(b.effectLower, f.zLower, name + " z lower limit");
    ExpectNearExact(b.effectUpper, f.zUpper, name + " z upper limit");
    // The error is small enough for the check to mean something.
    EXPECT_LT(b.pTwoTailed.error, 0.001) << name;
}

TEST(BayesExact, DeficitTestConvergesToTheExactFigures)
{
    struct Case {
        double mean, sd;
        std::int32_t n;
        double score;
    };
    const Case cases[] = {
        {100, 15, 5, 70},      // small n
        {100, 15, 20, 70},
        {0, 1, 10, -0.25},     // draws on both sides of the mean
        {50, 10, 50, 85},      // above the mean
        {100, 15, 200, 40},    // z = -4
        {100, 15, 1000, 60},
        {0, 1, 1000, -6},      // far tail, n = 1000
    };
    for (const Case& c : cases) {
        const std::string name = "deficit n=" + std::to_string(c.n) + " x=" + std::to_string(c.score);
        const app::BayesFigures b = app::BayesDeficitTest({c.mean, c.sd, c.n, c.score}, app::BayesOptions{});
        ExpectConvergesToExact(b, app::ComputeTableFigures(c.mean, c.sd, c.n, c.score, '.'), name);
    }
}

TEST(BayesExact, UnstandardisedStandardPriorConvergesToTheDifferenceScoreTest)
{
    const app::TwoTaskInput cases[] = {
        {100, 15, 80, 50, 10, 52, 0.6, 12},
        {0, 1, -1, 0, 2, 0.5, -0.3, 5},
        {10, 2, 10.2, 20, 4, 20, 0.8, 30},   // draws on both sides
        {100, 15, 60, 100, 15, 95, 0.5, 1000},
    };
    app::TwoTaskBayesOptions options;
    options.standardised = false;
    options.prior = app::BayesPrior::Standard;
    for (const app::TwoTaskInput& c : cases) {
        const std::string name = "two tasks n=" + std::to_string(c.n) + " r=" + std::to_string(c.r);
        const app::BayesFigures b = app::BayesTwoTaskTest(c, options);
        const double sd = std::sqrt(c.sdA * c.sdA + c.sdB * c.sdB - 2 * c.r * c.sdA * c.sdB);
        const double difference = (c.scoreA - c.meanA) - (c.scoreB - c.meanB);
        ExpectConvergesToExact(b, app::ComputeTableFigures(0, sd, c.n, difference, '.'), name);
    }
}

// The independent reference: weighted draws of (mu, Sigma) from the same
// posterior, in 20 batches for the quantiles' errors.
struct Reference {
    app::McFigure pLess, lower, upper;  // the last two: quantiles of z
};

Reference IndependentReference(const app::TwoTaskInput& in, bool standardised, app::BayesPrior prior, int draws,
                               double level)
{
    const bool calibrated = prior == app::BayesPrior::Calibrated;
    const int df = calibrated ? in.n - 2 : in.n;
    const double scale = calibrated ? in.n - 2 : in.n - 1;
    // V = Psi^-1 and its factor.
    const double p11 = scale * in.sdA * in.sdA, p12 = scale * in.r * in.sdA * in.sdB, p22 = scale * in.sdB * in.sdB;
    const double det = p11 * p22 - p12 * p12;
    const double v11 = p22 / det, v12 = -p12 / det, v22 = p11 / det;
    const double l11 = std::sqrt(v11), l21 = v12 / l11, l22 = std::sqrt(v22 - l21 * l21);

    boost::random::mt19937_64 engine(424242);
    boost::random::normal_distribution<double> normal;
    const int batches = 20;
    const int perBatch = draws / batches;
    double weightSum = 0, weightedSum = 0;
    std::vector<double> z(static_cast<std::size_t>(draws)), w(static_cast<std::size_t>(draws));
    for (int i = 0; i < draws; ++i) {
        double w11 = 0, w12 = 0, w22 = 0;
        for (int k = 0; k < df; ++k) {
            const double e1 = normal(engine), e2 = normal(engine);
            const double y1 = l11 * e1, y2 = l21 * e1 + l22 * e2;
            w11 += y1 * y1;
            w12 += y1 * y2;
            w22 += y2 * y2;
        }
        const double wdet = w11 * w22 - w12 * w12;
        const double s11 = w22 / wdet, s12 = -w12 / wdet, s22 = w11 / wdet;
        const double rho = s12 / std::sqrt(s11 * s22);
        const double weight = calibrated ? std::sqrt(1 - rho * rho) : 1;
        const double t11 = std::sqrt(s11), t21 = s12 / t11, t22 = std::sqrt(s22 - t21 * t21);
        const double z1 = normal(engine), z2 = normal(engine);
        const double muA = in.meanA + t11 * z1 / std::sqrt(in.n);
        const double muB = in.meanB + (t21 * z1 + t22 * z2) / std::sqrt(in.n);
        const double zi = standardised
                              ? ((in.scoreA - muA) / std::sqrt(s11) - (in.scoreB - muB) / std::sqrt(s22)) /
                                    std::sqrt(2 - 2 * rho)
                              : ((in.scoreA - muA) - (in.scoreB - muB)) / std::sqrt(s11 + s22 - 2 * s12);
        z[static_cast<std::size_t>(i)] = zi;
        w[static_cast<std::size_t>(i)] = weight;
        weightSum += weight;
        weightedSum += weight * Phi(zi);
    }
    Reference ref;
    const double p = weightedSum / weightSum;
    double squares = 0;
    for (int i = 0; i < draws; ++i) {
        const double d = w[static_cast<std::size_t>(i)] * (Phi(z[static_cast<std::size_t>(i)]) - p);
        squares += d * d;
    }
    ref.pLess = {p, std::sqrt(squares) / weightSum};

    // Weighted quantiles per batch; their mean and its error.
    auto quantiles = [&](int b, double q) {
        std::vector<std::pair<double, double>> pairs;
        for (int i = b * perBatch; i < (b + 1) * perBatch; ++i)
            pairs.emplace_back(z[static_cast<std::size_t>(i)], w[static_cast<std::size_t>(i)]);
        std::sort(pairs.begin(), pairs.end());
        double total = 0;
        for (const auto& pr : pairs)
            total += pr.second;
        double cumulative = 0;
        for (const auto& pr : pairs) {
            cumulative += pr.second;
            if (cumulative >= q * total)
                return pr.first;
        }
        return pairs.back().first;
    };
    auto batchMean = [&](double q) {
        std::vector<double> values;
        for (int b = 0; b < batches; ++b)
            values.push_back(quantiles(b, q));
        double mean = 0;
        for (double v : values)
            mean += v;
        mean /= batches;
        double ss = 0;
        for (double v : values)
            ss += (v - mean) * (v - mean);
        return app::McFigure{mean, std::sqrt(ss / (batches - 1) / batches)};
    };
    ref.lower = batchMean((1 - level) / 2);
    ref.upper = batchMean((1 + level) / 2);
    return ref;
}

void ExpectAgree(const app::McFigure& a, const app::McFigure& b, const std::string& what)
{
    const double error = std::sqrt(a.error * a.error + b.error * b.error);
    EXPECT_LE(std::fabs(a.value - b.value), 4 * error)
        << what << ": " << a.value << " ± " << a.error << " vs reference " << b.value << " ± " << b.error;
}

TEST(BayesExact, TwoTaskPriorsAgreeWithAnIndependentSampler)
{
    struct Case {
        app::TwoTaskInput input;
        bool standardised;
        app::BayesPrior prior;
    };
    const Case cases[] = {
        {{100, 15, 80, 50, 10, 52, 0.6, 12}, true, app::BayesPrior::Calibrated},
        {{0, 1, -2, 0, 1, 1, 0.3, 8}, true, app::BayesPrior::Calibrated},
        {{10, 2, 9.5, 20, 4, 21, -0.2, 30}, true, app::BayesPrior::Calibrated},
        {{0, 1, -8, 0, 1, -7, 0.5, 10}, true, app::BayesPrior::Calibrated},  // both far out, small n
        {{100, 15, 80, 50, 10, 52, 0.6, 12}, false, app::BayesPrior::Calibrated},
        {{100, 15, 80, 50, 10, 52, 0.6, 12}, true, app::BayesPrior::Standard},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.standardised ? "standardised" : "unstandardised") +
                                 (c.prior == app::BayesPrior::Calibrated ? " calibrated" : " standard") +
                                 " n=" + std::to_string(c.input.n) + " xa=" + std::to_string(c.input.scoreA);
        app::TwoTaskBayesOptions options;
        options.standardised = c.standardised;
        options.prior = c.prior;
        const app::BayesFigures b = app::BayesTwoTaskTest(c.input, options);
        const Reference ref = IndependentReference(c.input, c.standardised, c.prior, 1000000, 0.95);
        ExpectAgree(b.pLess, ref.pLess, name + " p less");
        ExpectAgree(b.effectLower, ref.lower, name + " lower limit");
        ExpectAgree(b.effectUpper, ref.upper, name + " upper limit");
    }
}

} // namespace
