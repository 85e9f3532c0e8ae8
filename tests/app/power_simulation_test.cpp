// The power of the single-case test against a simulation with the library's
// own random draws: 10^6 samples of raw controls from N(0, 1) for each
// configuration, the case's score fixed or drawn around x*, and the modified
// t-test applied to each as the report applies it. The share of rejections
// agrees with the exact power within 3 standard errors.

#include "Power.h"

#include "distrib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using app::Alternative;
using app::PowerCase;

TEST(PowerSimulation, AgreesWithTheExactPowerWithinThreeStandardErrors)
{
    struct Case {
        double d;
        int n;
        double alpha;
        Alternative alternative;
        PowerCase powerCase;
    };
    const std::vector<Case> cases = {
        {-1.6, 5, 0.05, Alternative::Less, PowerCase::Fixed},
        {-2, 10, 0.05, Alternative::TwoSided, PowerCase::Random},
        {1, 4, 0.1, Alternative::Greater, PowerCase::Fixed},
        {-1, 6, 0.05, Alternative::Less, PowerCase::Random},
    };
    constexpr int kSamples = 1000000;
    distrib::testing::SetSeeds(12345, 67890);
    distrib::tNormal_distribution normal(0, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE("d=" + std::to_string(c.d) + " n=" + std::to_string(c.n) + " " +
                     app::AlternativeName(c.alternative) + " " + app::PowerCaseName(c.powerCase));
        const double level = c.alternative == Alternative::TwoSided ? c.alpha / 2 : c.alpha;
        const double u = static_cast<double>(app::PowerCalculator::UpperQuantile(c.n - 1, level));
        std::vector<double> controls(static_cast<std::size_t>(c.n));
        long rejected = 0;
        for (int sample = 0; sample < kSamples; ++sample) {
            double sum = 0;
            for (double& x : controls) {
                x = static_cast<double>(normal.RandomValue());
                sum += x;
            }
            const double mean = sum / c.n;
            double squares = 0;
            for (const double x : controls)
                squares += (x - mean) * (x - mean);
            const double sd = std::sqrt(squares / (c.n - 1));
            const double score =
                c.powerCase == PowerCase::Fixed ? c.d : c.d + static_cast<double>(normal.RandomValue());
            const double t = (score - mean) / (sd * std::sqrt((c.n + 1.0) / c.n));
            const bool reject = c.alternative == Alternative::Less      ? t <= -u
                                : c.alternative == Alternative::Greater ? t >= u
                                                                        : std::fabs(t) >= u;
            rejected += reject ? 1 : 0;
        }
        app::PowerQuestion q;
        q.score = c.d;
        q.alpha = c.alpha;
        q.alternative = c.alternative;
        q.powerCase = c.powerCase;
        app::PowerCalculator calculator(q);
        const double exact = static_cast<double>(calculator.Power(c.n));
        const double share = static_cast<double>(rejected) / kSamples;
        const double standardError = std::sqrt(exact * (1 - exact) / kSamples);
        EXPECT_LE(std::fabs(share - exact), 3 * standardError) << "simulated " << share << ", exact " << exact;
    }
}

} // namespace
