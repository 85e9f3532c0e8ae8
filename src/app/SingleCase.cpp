// The single-case analysis: modified t-test, point estimate of the percentage of
// the population below the score, and the 95% interval on that percentage found
// by searching the non-centrality of a non-central t distribution.

#include "SingleCase.h"

#include "FloatingPoint.h"
#include "Metrics_Papers_German.h"
#include "distrib.h"

#include <cmath>
#include <memory>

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

long double FindNonCentrality(long double df, long double c, long double p)
{
    // The p-quantile grows with the non-centrality, so the root is bracketed by
    // doubling the far end of [-1, 1] and then halved down to 1e-6. A search
    // that runs past the distribution's range stops with its EArgumentError:
    // the series refuses |delta| above about 65536, reached within 16 doublings.
    auto distribution = std::make_unique<distrib::tNon_central_t_distribution>(df, 1.0L);
    long double upper = 1.0L;
    long double lower = -1.0L;

    while (c > distribution->Quantile(p)) {
        lower = upper;
        upper = 2 * upper;
        distribution->SetParameters(df, upper, 0);
    }

    if (lower < 0) {
        distribution->SetParameters(df, lower, 0);
        while (c < distribution->Quantile(p)) {
            upper = lower;
            lower = 2 * lower;
            distribution->SetParameters(df, lower, 0);
        }
    }

    long double mid = 0;
    do {
        mid = (upper + lower) / 2;
        distribution->SetParameters(df, mid, 0);
        if (c <= distribution->Quantile(p))
            upper = mid;
        else
            lower = mid;
    } while (upper - lower >= 1e-6L);

    return mid;
}

AbnormalityInterval ComputeAbnormalityInterval(long double df, long double c, std::int32_t n)
{
    const long double deltaLower = FindNonCentrality(df, c, 0.975L);
    const long double deltaUpper = FindNonCentrality(df, c, 0.025L);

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

} // namespace app
