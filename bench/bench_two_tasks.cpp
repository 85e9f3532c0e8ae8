// One row of the two-task table against one row of today's one-score table,
// and the same two-task figures computed with Boost.Math in long double (its
// t probabilities and a root search on its non-central t for the interval).
// The ratio two-task row / one-score row is the figure to watch (target: at
// most 3); the Boost peer sets both against a library's own cost.

#include "CsvTable.h"
#include "TwoTasksTable.h"

#include "ExactSingleCase.h"

#include <benchmark/benchmark.h>

#include <boost/math/distributions/students_t.hpp>

#include <sstream>
#include <string>

namespace {

struct Prepared {
    app::Layout layout;
    app::Row row;
};

Prepared Prepare(const std::string& header, std::vector<std::string> fields, const app::TableKind& kind)
{
    std::istringstream in(header);
    const app::TableReader reader(in, std::nullopt, kind);
    Prepared p{reader.TableLayout(), {}};
    p.row.text = std::move(fields);
    return p;
}

void OneScoreRow(benchmark::State& state)
{
    const app::TableKind& kind = app::OneScoreTable();
    const Prepared p = Prepare("id,mean,sd,n,score\n", {"P1", "100", "15", "20", "70"}, kind);
    const app::OutputForm form;
    for (auto _ : state) {
        std::string out;
        kind.appendRow(out, p.row, p.layout, form);
        benchmark::DoNotOptimize(out);
    }
}

void TwoTaskRow(benchmark::State& state)
{
    const app::TableKind kind = app::TwoTasksTable({});
    const Prepared p = Prepare("id,mean_a,sd_a,score_a,mean_b,sd_b,score_b,r,n\n",
                               {"P1", "100", "15", "70", "50", "10", "48", "0.5", "20"}, kind);
    const app::OutputForm form;
    for (auto _ : state) {
        std::string out;
        kind.appendRow(out, p.row, p.layout, form);
        benchmark::DoNotOptimize(out);
    }
}

// The peer: the same figures from Boost.Math in long double, without text.
void BoostPeerTwoTasks(benchmark::State& state)
{
    using R = long double;
    const R ma = 100, sa = 15, xa = 70, mb = 50, sb = 10, xb = 48, r = 0.5;
    const int n = 20;
    for (auto _ : state) {
        const boost::math::students_t_distribution<R> student(n - 1);
        const R k = std::sqrt(R(n + 1) / n);
        const R ta = (xa - ma) / (sa * k), tb = (xb - mb) / (sb * k);
        const R pa = boost::math::cdf(student, ta), pb = boost::math::cdf(student, tb);
        const R sd = std::sqrt(sa * sa + sb * sb - 2 * r * sa * sb);
        const R d = (xa - ma) - (xb - mb);
        const R tu = d / (sd * k);
        const R pu = boost::math::cdf(boost::math::complement(student, std::fabs(tu)));
        const R zGap = (xa - ma) / sa - (xb - mb) / sb;
        const R m = n - 1;
        const R a = (1 + r) * (1 - r * r);
        const R b = (1 - r) * (4 * m * m + 4 * (1 + r) * m + (1 + r) * (5 + r));
        const R dd = -2 * zGap * zGap * n * m * m / (n + 1);
        const R tr = std::sqrt(-2 * dd / (b + std::sqrt(b * b - 4 * a * dd)));
        const R pr = boost::math::cdf(boost::math::complement(student, tr));
        const R c = -std::sqrt(R(n)) * std::fabs(d / sd);
        const R lower = exact::NonCentralityIn<R>(m, c, 0.975L, 40, 200);
        const R upper = exact::NonCentralityIn<R>(m, c, 0.025L, 40, 200);
        benchmark::DoNotOptimize(pa + pb + pu + pr + lower + upper);
    }
}

BENCHMARK(OneScoreRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoTaskRow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BoostPeerTwoTasks)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
