// The power of the single-case test beside one Boost.Math non_central_t cdf
// (double), as a ratio: one power value (quantile and cdf), our cdf alone,
// and the scan of n = 3 ... 10 000 that the sample-size search does when the
// target is out of reach.

#include "Power.h"

#include "distrib.h"

#include <boost/math/distributions/non_central_t.hpp>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

app::PowerQuestion Question(double d, app::PowerCase powerCase)
{
    app::PowerQuestion q;
    q.score = d;
    q.powerCase = powerCase;
    return q;
}

// One power at n (a fresh calculator each time: no quantile carried over).
void BM_PowerValue(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto powerCase = state.range(1) ? app::PowerCase::Fixed : app::PowerCase::Random;
    for (auto _ : state) {
        app::PowerCalculator calculator(Question(-2, powerCase));
        benchmark::DoNotOptimize(calculator.Power(n));
    }
}
BENCHMARK(BM_PowerValue)->Args({10, 0})->Args({10, 1})->Args({1000, 0})->Args({1000, 1})->Args({10000, 0})->Args({10000, 1});

// The peer: one Boost non_central_t cdf at the same df, non-centrality and point.
void BM_BoostNonCentralTCdf(benchmark::State& state)
{
    const double n = static_cast<double>(state.range(0));
    const bool fixed = state.range(1) != 0;
    const double delta = fixed ? std::sqrt(n) * -2 : -2 * std::sqrt(n / (n + 1));
    const double x = -(fixed ? std::sqrt(n + 1) : 1) * 1.6449;
    for (auto _ : state) {
        const boost::math::non_central_t_distribution<double> d(n - 1, delta);
        benchmark::DoNotOptimize(boost::math::cdf(d, x));
    }
}
BENCHMARK(BM_BoostNonCentralTCdf)->Args({10, 0})->Args({10, 1})->Args({1000, 0})->Args({1000, 1})->Args({10000, 0})->Args({10000, 1});

// Ours, the cdf alone: the series the power sums, at the same df,
// non-centrality and point as the peer (the power adds the central t quantile).
void BM_NonCentralTCdfInDouble(benchmark::State& state)
{
    const long double n = static_cast<long double>(state.range(0));
    const bool fixed = state.range(1) != 0;
    const long double delta = fixed ? std::sqrt(n) * -2 : -2 * std::sqrt(n / (n + 1));
    const long double x = -(fixed ? std::sqrt(n + 1) : 1) * 1.6449L;
    for (auto _ : state)
        benchmark::DoNotOptimize(distrib::NonCentralTCdfInDouble(n - 1, delta, x));
}
BENCHMARK(BM_NonCentralTCdfInDouble)->Args({10, 0})->Args({10, 1})->Args({1000, 0})->Args({1000, 1})->Args({10000, 0})->Args({10000, 1});

// The whole scan 3 ... 10 000 (a target that is never reached).
void BM_Scan(benchmark::State& state)
{
    const auto powerCase = state.range(0) ? app::PowerCase::Fixed : app::PowerCase::Random;
    const double d = powerCase == app::PowerCase::Fixed ? -1 : -1.9;
    for (auto _ : state)
        benchmark::DoNotOptimize(app::FindSampleSize(Question(d, powerCase), 0.99, 10000));
}
BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
