// Timing of the non-central t distribution (Cdf, Density, Quantile at 0.975
// and 0.025) at 19 degrees of freedom, beside Boost.Math's non_central_t in
// long double doing the same calls.

#include "distrib.h"

#include <benchmark/benchmark.h>
#include <boost/math/distributions/non_central_t.hpp>

namespace {

// Both sides take their degrees of freedom from here, so changing it keeps each pair comparable.
constexpr long double kDf = 19;

// Used by the Cdf and Density runs of both libraries, so each pair is evaluated at the same x: a
// delta of 100 gives 101.
long double Point(long double delta) { return delta + 1; }  // in the bulk, above the centre

void BM_Cdf(benchmark::State& state)
{
    const long double delta = static_cast<long double>(state.range(0));
    // Built before the loop, so the time per iteration is that of the call alone, without
    // construction.
    distrib::tNon_central_t_distribution t(kDf, delta);
    const long double x = Point(delta);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.Cdf(x));
}

void BM_Density(benchmark::State& state)
{
    const long double delta = static_cast<long double>(state.range(0));
    distrib::tNon_central_t_distribution t(kDf, delta);
    const long double x = Point(delta);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.Density(x));
}

void BM_Quantile975(benchmark::State& state)
{
    distrib::tNon_central_t_distribution t(kDf, static_cast<long double>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(t.Quantile(0.975L));
}

// The lower tail changes sign over the deltas. P(T < 0) is Phi(-delta), about 0.159 at delta 1,
// which is more than 0.025, so that quantile is negative; from delta 10 on it is positive.
void BM_Quantile025(benchmark::State& state)
{
    distrib::tNon_central_t_distribution t(kDf, static_cast<long double>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(t.Quantile(0.025L));
}

using BoostNct = boost::math::non_central_t_distribution<long double>;

void BM_BoostCdf(benchmark::State& state)
{
    const long double delta = static_cast<long double>(state.range(0));
    const BoostNct t(kDf, delta);
    const long double x = Point(delta);
    for (auto _ : state)
        benchmark::DoNotOptimize(boost::math::cdf(t, x));
}

void BM_BoostDensity(benchmark::State& state)
{
    const long double delta = static_cast<long double>(state.range(0));
    const BoostNct t(kDf, delta);
    const long double x = Point(delta);
    for (auto _ : state)
        benchmark::DoNotOptimize(boost::math::pdf(t, x));
}

void BM_BoostQuantile975(benchmark::State& state)
{
    const BoostNct t(kDf, static_cast<long double>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(boost::math::quantile(t, 0.975L));
}

void BM_BoostQuantile025(benchmark::State& state)
{
    const BoostNct t(kDf, static_cast<long double>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(boost::math::quantile(t, 0.025L));
}

// Starts with an arrow because it continues the expression BENCHMARK(...) returns. Each Arg
// registers a separate run and arrives as state.range(0), so one line gives four timings.
#define DELTAS ->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)

// Each benchmark is registered just before its Boost peer, which puts the two next to each other
// in the results.
BENCHMARK(BM_Cdf) DELTAS;
BENCHMARK(BM_BoostCdf) DELTAS;
BENCHMARK(BM_Density) DELTAS;
BENCHMARK(BM_BoostDensity) DELTAS;
BENCHMARK(BM_Quantile975) DELTAS;
BENCHMARK(BM_BoostQuantile975) DELTAS;
BENCHMARK(BM_Quantile025) DELTAS;
BENCHMARK(BM_BoostQuantile025) DELTAS;

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
