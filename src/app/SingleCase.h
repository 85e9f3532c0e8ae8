#pragma once
// The single-case analysis: a modified t-test of one person's score against a
// sample known by its mean, standard deviation and size, the point estimate of
// the percentage of the population scoring below the person, and its 95%
// confidence interval through the non-central t distribution.

#include <cstdint>

namespace app {

struct SingleCaseInput {
    double sampleMean = 0;
    double standardDeviation = 0;  // > 0
    std::int32_t sampleSize = 0;   // >= 3
    double score = 0;
};

struct SingleCaseResult {
    double t = 0;
    std::int32_t degreesOfFreedom = 0;
    double pOneTailed = 0;
    double pTwoTailed = 0;
    double percentBelow = 0;
    double nonCentralityEstimate = 0;
    double lowerPercent = 0;
    double upperPercent = 0;
    // The two non-centrality limits behind the percentages (0.975 and 0.025
    // searches); divided by the square root of n they bound the standardised
    // difference (score - mean) / SD.
    double lowerNonCentrality = 0;
    double upperNonCentrality = 0;
};

// The test and the point estimate; lowerPercent and upperPercent stay 0.
SingleCaseResult ComputeSingleCase(const SingleCaseInput& input);

// The non-centrality at which the p-quantile of the non-central t distribution
// with df degrees of freedom equals c, to within 1e-6. Throws
// distrib::EArgumentError when the search leaves the library's range.
long double FindNonCentrality(long double df, long double c, long double p);

struct NonCentralityLimits {
    long double lower = 0;  // FindNonCentrality at 0.975
    long double upper = 0;  // and at 0.025
};

// The two searches of the interval in that order, sharing the series' beta
// values at (df, c).
NonCentralityLimits FindNonCentralityLimits(long double df, long double c);

// The same at any two probabilities: the lower limit where the pLower-quantile
// equals c, then the upper where the pUpper-quantile does (pLower > pUpper;
// (1 + L) / 2 and (1 - L) / 2 for an interval at level L).
NonCentralityLimits FindNonCentralityLimits(long double df, long double c, long double pLower, long double pUpper);

// The same search written out literally, one quantile of the distribution per
// step: bracket [-1, 1], far end doubled until it holds the root, then halved
// to 1e-6. FindNonCentrality takes the same steps and decides them from the
// cdf at c; this one stays as its reference (seconds for large |c|).
long double ReferenceFindNonCentrality(long double df, long double c, long double p);

struct AbnormalityInterval {
    double lowerPercent = 0;
    double upperPercent = 0;
    long double lowerNonCentrality = 0;  // from the 0.975 search
    long double upperNonCentrality = 0;  // from the 0.025 search
};

// The 95% confidence limits, in percent, on the percentage below the score.
AbnormalityInterval ComputeAbnormalityInterval(long double df, long double c, std::int32_t n);

// The same through ReferenceFindNonCentrality.
AbnormalityInterval ReferenceAbnormalityInterval(long double df, long double c, std::int32_t n);

} // namespace app
