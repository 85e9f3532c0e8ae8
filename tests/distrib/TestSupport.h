#pragma once
// Shared helpers of the distributions library's tests.

#include "distrib.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>

namespace distrib_test {

// Runs f, which must raise distrib::EArgumentError with the given id and with
// the message text of that id followed by suffix (the formatted limit, or
// nothing for errors without a limit).
template <class F>
void ExpectArgumentError(F&& f, std::int32_t id, const std::string& suffix = "")
{
    try {
        f();
        ADD_FAILURE() << "no EArgumentError " << id;
    } catch (const distrib::EArgumentError& e) {
        EXPECT_EQ(e.Id(), id);
        EXPECT_EQ(std::string(e.what()), distrib::MessageText(id) + suffix);
    }
}

// Clears the fault flags (Boost and earlier tests may leave some raised).
inline void ClearFaultFlags()
{
    std::feclearexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

// True when no invalid-operation, division-by-zero or overflow flag is raised.
inline bool NoFaultFlags()
{
    return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) == 0;
}

} // namespace distrib_test

namespace distrib_test {

struct SampleMoments {
    long double mean;
    long double variance;
};

// Mean and variance of n draws of d.
inline SampleMoments DrawMoments(distrib::tDistribution& d, int n)
{
    long double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const long double x = d.RandomValue();
        sum += x;
        sum2 += x * x;
    }
    const long double mean = sum / n;
    return {mean, (sum2 - n * mean * mean) / (n - 1)};
}

// Checks the sample mean and variance of n draws against the distribution's,
// each within z standard errors; kurtosis is that of the distribution (3 for
// the normal), which sets the standard error of the sample variance.
inline void ExpectDrawMoments(distrib::tDistribution& d, long double mean, long double variance,
                              long double kurtosis, int n, long double z = 4.5L)
{
    const SampleMoments m = DrawMoments(d, n);
    EXPECT_NEAR(m.mean, mean, z * std::sqrt(variance / n));
    EXPECT_NEAR(m.variance, variance, z * variance * std::sqrt((kurtosis - 1) / n));
}

} // namespace distrib_test
