// The single-case analysis: modified t-test, point estimate of the percentage of
// the population below the score, and the 95% interval on that percentage found
// by searching the non-centrality of a non-central t distribution.

#include "SingleCase.h"

#include "FloatingPoint.h"
#include "Metrics_Papers_German.h"
#include "distrib.h"

#include <cmath>

namespace app {

using Extended = long double;

SingleCaseResult ComputeSingleCase(const SingleCaseInput& input)
{
    platform::FaultScope faults;

    const Extended m = input.sampleMean;
    const Extended s = input.standardDeviation;
    const std::int32_t n = input.sampleSize;
    const Extended x = input.score;

    SingleCaseResult result;
    const Extended sizeFactor = static_cast<Extended>(n + 1) / static_cast<Extended>(n);
    result.t = static_cast<double>((x - m) / (s * std::sqrt(sizeFactor)));
    result.degreesOfFreedom = n - 1;

    // Both p values come from |t|: the one-tailed p is the probability of a
    // difference at least as extreme in the direction observed.
    const Extended f = Metrics_Papers_German::StudentTCdf(n - 1, std::fabs(result.t));
    result.pOneTailed = static_cast<double>(1 - f);
    result.pTwoTailed = static_cast<double>(2 * (1 - f));

    // 100 * P(T <= t) either way; t = 0 gives exactly 50.
    if (result.t >= 0)
        result.percentBelow = static_cast<double>((1 - static_cast<Extended>(result.pOneTailed)) * 100);
    else
        result.percentBelow = static_cast<double>(static_cast<Extended>(result.pOneTailed) * 100);

    result.nonCentralityEstimate = static_cast<double>(std::sqrt(static_cast<Extended>(n)) * ((x - m) / s));

    faults.Check();
    return result;
}

namespace {

AbnormalityInterval IntervalFromLimits(long double deltaLower, long double deltaUpper, std::int32_t n)
{
    platform::FaultScope faults;
    const long double root = std::sqrt(static_cast<long double>(n));
    AbnormalityInterval interval;
    interval.lowerNonCentrality = deltaLower;
    interval.upperNonCentrality = deltaUpper;
    interval.upperPercent = static_cast<double>(
        static_cast<long double>(Metrics_Papers_German::NormalCdf(static_cast<double>(deltaUpper / root))) * 100);
    interval.lowerPercent = static_cast<double>(
        static_cast<long double>(Metrics_Papers_German::NormalCdf(static_cast<double>(deltaLower / root))) * 100);
    faults.Check();
    return interval;
}

} // namespace

AbnormalityInterval ComputeAbnormalityInterval(long double df, long double c, std::int32_t n)
{
    const NonCentralityLimits limits = FindNonCentralityLimits(df, c);
    return IntervalFromLimits(limits.lower, limits.upper, n);
}

AbnormalityInterval ReferenceAbnormalityInterval(long double df, long double c, std::int32_t n)
{
    const long double deltaLower = ReferenceFindNonCentrality(df, c, 0.975L);
    const long double deltaUpper = ReferenceFindNonCentrality(df, c, 0.025L);
    return IntervalFromLimits(deltaLower, deltaUpper, n);
}

} // namespace app
