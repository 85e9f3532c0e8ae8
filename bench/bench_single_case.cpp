// One full single-case analysis (test, point estimate and both limits of the
// interval) for a few typical inputs and for the slowest input the worksheet
// accepts, beside the same analysis done with Boost.Math (its non-central t
// distribution inverted by root-finding).

#include "SingleCase.h"

#include "ExactSingleCase.h"

#include "RecordingServices.h"
#include "distrib.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

struct Input {
    double mean, sd;
    std::int32_t n;
    double score;
};

// The worked example; a sample of 500 with a score four SDs below its mean; and
// the slowest accepted input found: mean 0, SD 1, n 1001, score 989.3. There c
// is about 31300, so both limits lie between 16384 and 32768, where each of the
// some 100 quantile searches evaluates a Poisson series of several hundred
// thousand terms per Cdf and Density. (A slightly larger c makes the doubling
// reach a non-centrality of 65536 and the search raises instead.)
constexpr Input kInputs[] = {
    {100, 15, 20, 70},
    {100, 15, 500, 40},
    {0, 1, 1001, 989.3},
};

void ProgramAnalysis(benchmark::State& state)
{
    const Input& in = kInputs[state.range(0)];
    platform::RecordingServices ui;
    for (auto _ : state) {
        const app::SingleCaseResult r = app::ComputeSingleCase({in.mean, in.sd, in.n, in.score});
        const app::AbnormalityInterval interval =
            app::ComputeAbnormalityInterval(r.degreesOfFreedom, r.nonCentralityEstimate, in.n);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(interval);
    }
    state.counters["warnings"] = ui.Count(platform::RecordingServices::Kind::Warning);
}

void BoostAnalysis(benchmark::State& state)
{
    const Input& in = kInputs[state.range(0)];
    for (auto _ : state) {
        const exact::Exact e = exact::ExactAnalysis(in.n, (exact::Real(in.score) - in.mean) / in.sd);
        benchmark::DoNotOptimize(e);
    }
}

} // namespace

BENCHMARK(ProgramAnalysis)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostAnalysis)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
