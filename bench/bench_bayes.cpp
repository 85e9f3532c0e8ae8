// The Bayesian tests at 10^6 draws: the deficit test on one thread and on two,
// the two-task test with the calibrated prior (rejection sampling) beside it,
// and a plain peer of the deficit test on Boost (Mersenne twister, Boost's
// chi-square and normal draws, boost::math::erfc) on one thread. After the
// runs, the ratios: two-task / deficit, and ours / the peer.
//
// Targets: the deficit test under 0.3 s on 2 cores; the calibrated two-task
// test under 2x the deficit test.

#include "Bayes.h"
#include "BayesReport.h"

#include <benchmark/benchmark.h>
#include <boost/math/special_functions/erf.hpp>
#include <boost/random/chi_squared_distribution.hpp>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

std::map<std::string, double> secondsPerRun;

template <class F>
void Timed(benchmark::State& state, const std::string& name, F run)
{
    double total = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(run());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    secondsPerRun[name] = total / static_cast<double>(runs);
}

const app::DeficitInput kDeficit{100, 15, 20, 70};
const app::TwoTaskInput kTwoTasks{100, 15, 80, 50, 10, 52, 0.6, 20};

void DeficitOneThread(benchmark::State& state)
{
    Timed(state, "deficit, 1 thread", [] { return app::BayesDeficitTest(kDeficit, {}).pLess.value; });
}

void DeficitTwoThreads(benchmark::State& state)
{
    const app::BatchRunner run = cli::ThreadedRunner(2, false);
    Timed(state, "deficit, 2 threads", [&] { return app::BayesDeficitTest(kDeficit, {}, run).pLess.value; });
}

void CalibratedOneThread(benchmark::State& state)
{
    Timed(state, "two tasks calibrated, 1 thread", [] { return app::BayesTwoTaskTest(kTwoTasks, {}).pLess.value; });
}

void CalibratedTwoThreads(benchmark::State& state)
{
    const app::BatchRunner run = cli::ThreadedRunner(2, false);
    Timed(state, "two tasks calibrated, 2 threads",
          [&] { return app::BayesTwoTaskTest(kTwoTasks, {}, run).pLess.value; });
}

// The peer: the same steps, on Boost's generator and draws, one thread, the
// mean of Phi(z_i) only (no quantiles).
void BoostPeerDeficit(benchmark::State& state)
{
    Timed(state, "Boost peer deficit, 1 thread", [] {
        boost::random::mt19937_64 engine(1);
        boost::random::chi_squared_distribution<double> chi(kDeficit.n - 1);
        boost::random::normal_distribution<double> normal;
        double sum = 0;
        const double ss = (kDeficit.n - 1) * kDeficit.sd * kDeficit.sd;
        for (int i = 0; i < 1000000; ++i) {
            const double variance = ss / chi(engine);
            const double mu = kDeficit.mean + normal(engine) * std::sqrt(variance / kDeficit.n);
            sum += 0.5 * boost::math::erfc(-(kDeficit.score - mu) / std::sqrt(variance) / std::sqrt(2.0));
        }
        return sum;
    });
}

BENCHMARK(DeficitOneThread)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(DeficitTwoThreads)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(CalibratedOneThread)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(CalibratedTwoThreads)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BoostPeerDeficit)->Unit(benchmark::kMillisecond)->MinTime(2);

void Ratio(const char* what, const std::string& a, const std::string& b)
{
    if (secondsPerRun.count(a) && secondsPerRun.count(b))
        std::printf("%-58s %.2f\n", what, secondsPerRun[a] / secondsPerRun[b]);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nSeconds per 10^6 draws:\n");
    for (const auto& [name, seconds] : secondsPerRun)
        std::printf("  %-40s %.3f\n", name.c_str(), seconds);
    std::printf("\nRatios:\n");
    Ratio("two tasks calibrated / deficit (1 thread each)", "two tasks calibrated, 1 thread", "deficit, 1 thread");
    Ratio("two tasks calibrated / deficit (2 threads each)", "two tasks calibrated, 2 threads",
          "deficit, 2 threads");
    Ratio("deficit 1 thread / Boost peer (1 thread)", "deficit, 1 thread", "Boost peer deficit, 1 thread");
    Ratio("deficit 2 threads / deficit 1 thread", "deficit, 2 threads", "deficit, 1 thread");
    return 0;
}
