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
#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/tools/toms748_solve.hpp>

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

// The non-centrality with P(T <= c) = p, in double.
double PeerNonCentrality(double df, double c, double p)
{
    auto g = [&](double delta) {
        return boost::math::cdf(boost::math::non_central_t_distribution<double>(df, delta), c) - p;
    };
    double lo = c - 1, hi = c + 1;
    double flo = g(lo), fhi = g(hi);
    for (double step = 1; flo <= 0; step *= 2) {
        hi = lo;
        fhi = flo;
        lo -= step;
        flo = g(lo);
    }
    for (double step = 1; fhi >= 0; step *= 2) {
        lo = hi;
        flo = fhi;
        hi += step;
        fhi = g(hi);
    }
    std::uintmax_t iterations = 100;
    const auto root = boost::math::tools::toms748_solve(g, lo, hi, flo, fhi,
                                                        boost::math::tools::eps_tolerance<double>(40), iterations);
    return (root.first + root.second) / 2;
}

void BoostAnalysis(benchmark::State& state)
{
    const Input& in = kInputs[state.range(0)];
    const boost::math::normal_distribution<double> normal;
    for (auto _ : state) {
        const boost::math::students_t_distribution<double> central(in.n - 1);
        const double d = (in.score - in.mean) / in.sd;
        const double t = d / std::sqrt(double(in.n + 1) / in.n);
        const double pOne = boost::math::cdf(boost::math::complement(central, std::fabs(t)));
        const double below = 100 * boost::math::cdf(central, t);
        const double c = std::sqrt(double(in.n)) * d;
        const double lower = 100 * boost::math::cdf(normal, PeerNonCentrality(in.n - 1, c, 0.975) / std::sqrt(double(in.n)));
        const double upper = 100 * boost::math::cdf(normal, PeerNonCentrality(in.n - 1, c, 0.025) / std::sqrt(double(in.n)));
        benchmark::DoNotOptimize(pOne);
        benchmark::DoNotOptimize(below);
        benchmark::DoNotOptimize(lower);
        benchmark::DoNotOptimize(upper);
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
