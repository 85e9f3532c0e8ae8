// One full single-case analysis (test, point estimate and both limits of the
// interval) for a few typical inputs and for the slowest inputs the worksheet
// accepts, beside the same analysis done with Boost.Math in double: the
// non-central t cdf inverted in the non-centrality by TOMS 748, from a bracket
// grown outward from c +- 1, to a relative tolerance of about 1e-12 (what a
// careful user of the library would write). The long-double oracle of the
// tests is timed too; it is slower and no yardstick.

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

// The worked example; a sample of 500 with a score four SDs below its mean; a
// sample of three; c about 31300 with both limits between 16384 and 32768; c
// about 32700 at n = 999999, just inside the range of the series; n = 15 and
// c about -23989, where the lower limit lies within 2 of -32768 (a score of
// -6195 makes the doubling reach -65536, and the search raises) and the cdf
// is flat and noisy; and the slowest accepted input found by a sweep of
// 1,700 hard inputs (n from 3 to 999999, c from 5000 to 34000 of both signs):
// n = 20, c about 24000, where the normal approximation starts 240 from the
// root and a comparison lies within 5e-14 of p.
constexpr Input kInputs[] = {
    {100, 15, 20, 70},
    {100, 15, 500, 40},
    {100, 15, 3, 130},
    {0, 1, 1001, 989.3},
    {0, 1, 999999, 32.7},
    {0, 1, 15, -6194},
    {0, 1, 20, 5366.6},
};

void ProgramAnalysis(benchmark::State& state)
{
    const Input& in = kInputs[state.range(0)];
    platform::RecordingServices ui;
    for (auto _ : state) {
        const app::SingleCaseResult r = app::ComputeSingleCase({in.mean, in.sd, in.n, in.score});
        try {
            const app::AbnormalityInterval interval =
                app::ComputeAbnormalityInterval(r.degreesOfFreedom, r.nonCentralityEstimate, in.n);
            benchmark::DoNotOptimize(interval);
        } catch (const distrib::EArgumentError&) {
        }
        benchmark::DoNotOptimize(r);
    }
    state.counters["warnings"] = ui.Count(platform::RecordingServices::Kind::Warning);
}

// The same analysis in double, the roots to 40 bits (a relative tolerance
// of about 1e-12).
void BoostAnalysis(benchmark::State& state)
{
    const Input& in = kInputs[state.range(0)];
    for (auto _ : state) {
        const auto e = exact::AnalysisIn<double>(in.n, (in.score - in.mean) / in.sd, 40, 100);
        benchmark::DoNotOptimize(e);
    }
}

void BoostLongDoubleOracle(benchmark::State& state)
{
    const Input& in = kInputs[state.range(0)];
    for (auto _ : state) {
        const exact::Exact e = exact::ExactAnalysis(in.n, (exact::Real(in.score) - in.mean) / in.sd);
        benchmark::DoNotOptimize(e);
    }
}

} // namespace

BENCHMARK(ProgramAnalysis)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostAnalysis)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostLongDoubleOracle)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
