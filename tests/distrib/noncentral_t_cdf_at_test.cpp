// The non-central t cdf at a fixed x for many non-centralities: the same values
// and errors as the distribution's own Cdf.

#include "TestSupport.h"

#include "Errors.h"

#include <cmath>
#include <limits>

using namespace distrib;
using distrib_test::ExpectArgumentError;

namespace {

Real PlainCdf(Real nu, Real delta, Real x)
{
    tNon_central_t_distribution t(nu, delta);
    return t.Cdf(x);
}

TEST(NonCentralTCdfAt, EqualsTheDistributionsCdfForMovingDelta)
{
    // Each x with a walk of delta as a root search makes it: upwards,
    // downwards, through zero, jumping far and back, and staying at one
    // Poisson mode, where the table is reused.
    struct Case {
        Real nu, x;
        std::vector<Real> deltas;
    };
    const Case cases[] = {
        {19, -8.94427190999915878L, {-12.3, -12.8, -12.34, -12.3407, -12.34076, -5.47, -5.9, -12.3407}},
        {2, 3.46410161513775459L, {-0.245, 7.11, 7.6, 0.3, -1, 1e-3}},
        {4, 0, {-1.96, 1.96, 0.5, -30}},
        {999, 250, {240, 260, 250.5, 5, 255}},      // a jump far down and back
        {1000, -3110, {-2973.7, -2974.2, -3246.3}},  // thousands of terms
        {3, 1e6, {1, 2, 64, 4096}},                 // y within 1e-12 of 1
        {50, -0.001, {3e-12, -3e-12, 0.25, -0.25}},  // delta about zero: the central t
    };
    for (const Case& c : cases) {
        tNon_central_t_cdf_at at(c.nu, c.x), estimates(c.nu, c.x);
        for (Real delta : c.deltas) {
            SCOPED_TRACE(::testing::Message() << "nu " << static_cast<double>(c.nu) << " x " << static_cast<double>(c.x)
                                              << " delta " << static_cast<double>(delta));
            const Real expected = PlainCdf(c.nu, delta, c.x);
            EXPECT_EQ(at.Cdf(delta), expected);
            // The estimate may take the beta values of another mode.
            EXPECT_NEAR(estimates.Estimate(delta), expected, 1e-9L);
        }
        distrib_test::ClearFaultFlags();
    }
}

TEST(NonCentralTCdfAt, OutsideTheSupportAndNearZeroAsTheDistribution)
{
    for (Real x : {-3e9L, 3e9L, LargeValue}) {
        tNon_central_t_cdf_at at(10, x);
        for (Real delta : {-2.0L, 0.0L, 4e-12L, 2.0L})
            EXPECT_EQ(at.Cdf(delta), PlainCdf(10, delta, x)) << static_cast<double>(x) << " " << static_cast<double>(delta);
    }
}

TEST(NonCentralTCdfAt, RaisesAsTheDistribution)
{
    ExpectArgumentError([] { tNon_central_t_cdf_at at(0, 1); }, 1301, "0");
    tNon_central_t_cdf_at at(5, 2);
    // delta^2 / 2 beyond 2147483647: the series refuses, as the distribution's Cdf does.
    ExpectArgumentError([&] { at.Cdf(65536); }, 1361);
    ExpectArgumentError([&] { at.Cdf(-65536); }, 1361);
    ExpectArgumentError([&] { at.Cdf(LargeValue); }, 1303, "2147483647");
    EXPECT_THROW(at.Cdf(std::numeric_limits<Real>::quiet_NaN()), platform::EInvalidOp);
    // Still usable after a refusal.
    EXPECT_EQ(at.Cdf(1.5L), PlainCdf(5, 1.5L, 2));
    distrib_test::ClearFaultFlags();
}

} // namespace
