// One full single-case analysis (test, point estimate and both limits of the
// interval) for a few typical inputs and for the slowest input the worksheet
// accepts, beside the same analysis done with Boost.Math (its non-central t
// distribution inverted by root-finding).

#include "SingleCase.h"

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

using Real = long double;

Real BoostNonCentrality(Real df, Real c, Real p)
{
    auto g = [&](Real delta) {
        return boost::math::cdf(boost::math::non_central_t_distribution<Real>(df, delta), c) - p;
    };
    Real lo = c - 1, hi = c + 1;
    Real flo = g(lo), fhi = g(hi);
    for (Real step = 1; flo <= 0; step *= 2) {
        hi = lo;
        fhi = flo;
        lo -= step;
        flo = g(lo);
    }
    for (Real step = 1; fhi >= 0; step *= 2) {
        lo = hi;
        flo = fhi;
        hi += step;
        fhi = g(hi);
    }
    std::uintmax_t iterations = 200;
    const auto root = boost::math::tools::toms748_solve(g, lo, hi, flo, fhi,
                                                        boost::math::tools::eps_tolerance<Real>(56), iterations);
    return (root.first + root.second) / 2;
}

void BoostAnalysis(benchmark::State& state)
{
    const Input& in = kInputs[state.range(0)];
    const boost::math::normal_distribution<Real> normal;
    for (auto _ : state) {
        const Real d = (Real(in.score) - in.mean) / in.sd;
        const boost::math::students_t_distribution<Real> central(in.n - 1);
        const Real t = d / std::sqrt(Real(in.n + 1) / in.n);
        const Real pOne = boost::math::cdf(boost::math::complement(central, std::fabs(t)));
        const Real below = 100 * boost::math::cdf(central, t);
        const Real c = std::sqrt(Real(in.n)) * d;
        const Real lower = 100 * boost::math::cdf(normal, BoostNonCentrality(in.n - 1, c, 0.975L) / std::sqrt(Real(in.n)));
        const Real upper = 100 * boost::math::cdf(normal, BoostNonCentrality(in.n - 1, c, 0.025L) / std::sqrt(Real(in.n)));
        benchmark::DoNotOptimize(pOne);
        benchmark::DoNotOptimize(below);
        benchmark::DoNotOptimize(lower);
        benchmark::DoNotOptimize(upper);
    }
}

} // namespace

BENCHMARK(ProgramAnalysis)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BoostAnalysis)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
