// The batch mode over a table of typical rows (n from 10 to 100, the score
// within three SDs of the mean): rows per second on one thread and on all
// cores, beside the same rows analysed one by one with Boost.Math; and the peak
// memory of a run over a million rows.
//
//   bench_batch                                  rows/s for 100,000 rows, Boost peer
//   bench_batch --benchmark_filter=PeakMemory    peak resident memory, 1,000,000 rows
//
// The rows are generated while they are read and the result table is thrown
// away, so the memory figure is that of the batch itself (plus the benchmark
// process, a few MB). TAVELKOR_BENCH_ROWS and TAVELKOR_BENCH_MEMORY_ROWS set
// other row counts.

#include "Batch.h"

#include "ExactSingleCase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

struct Row {
    double mean, sd;
    int n;
    double score;
};

// Typical rows: values with two decimals, as tables hold them.
class RowGenerator {
public:
    Row Next()
    {
        auto hundredths = [&](double lo, double hi) {
            return std::round(std::uniform_real_distribution<double>(lo, hi)(random_) * 100) / 100;
        };
        Row r;
        r.mean = hundredths(20, 120);
        r.sd = hundredths(2, 20);
        r.n = std::uniform_int_distribution<int>(10, 100)(random_);
        r.score = std::round((r.mean + r.sd * std::uniform_real_distribution<double>(-3, 3)(random_)) * 100) / 100;
        return r;
    }

private:
    std::mt19937_64 random_{20261216};
};

std::string Line(const Row& r)
{
    return app::ShortestNumber(r.mean) + "," + app::ShortestNumber(r.sd) + "," + std::to_string(r.n) + "," +
           app::ShortestNumber(r.score) + "\n";
}

// The CSV text of `rows` typical rows, made as it is read.
class TableSource : public std::streambuf {
public:
    explicit TableSource(std::uint64_t rows) : left_(rows) { Set("mean,sd,n,score\n"); }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (left_ == 0)
            return traits_type::eof();
        --left_;
        Set(Line(generator_.Next()));
        return traits_type::to_int_type(*gptr());
    }

    // Rows are always at hand: the batch never waits for this source.
    std::streamsize showmanyc() override { return left_ > 0 ? 1 : -1; }

private:
    void Set(std::string text)
    {
        line_ = std::move(text);
        setg(line_.data(), line_.data(), line_.data() + line_.size());
    }
    std::uint64_t left_;
    RowGenerator generator_;
    std::string line_;
};

class NullSink : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::int64_t RowsFromEnvironment(const char* name, std::int64_t fallback)
{
    const char* text = std::getenv(name);
    if (!text)
        return fallback;
    std::int64_t value = 0;
    std::from_chars(text, text + std::char_traits<char>::length(text), value);
    return value > 0 ? value : fallback;
}

const std::int64_t kRows = RowsFromEnvironment("TAVELKOR_BENCH_ROWS", 100000);
const std::int64_t kMemoryRows = RowsFromEnvironment("TAVELKOR_BENCH_MEMORY_ROWS", 1000000);

app::BatchSummary RunGenerated(std::uint64_t rows, unsigned threads)
{
    TableSource source(rows);
    std::istream in(&source);
    NullSink sink;
    std::ostream out(&sink);
    app::BatchOptions options;
    options.threads = threads;
    return app::RunBatch(in, out, options);
}

// Range 0: threads (0 = all cores).
void Batch(benchmark::State& state)
{
    const auto threads = static_cast<unsigned>(state.range(0));
    std::uint64_t errors = 0;
    for (auto _ : state)
        errors += RunGenerated(static_cast<std::uint64_t>(kRows), threads).rowsWithError;
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kRows), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads != 0 ? threads : std::thread::hardware_concurrency();
    state.counters["rows_with_error"] = static_cast<double>(errors);
}

// The same kind of rows, one after the other on one thread, with Boost.Math.
// Fewer rows: the rate is per row.
void BoostPeer(benchmark::State& state)
{
    RowGenerator generator;
    std::vector<Row> rows(static_cast<std::size_t>(std::min<std::int64_t>(kRows, 2000)));
    for (auto& r : rows)
        r = generator.Next();
    for (auto _ : state)
        for (const auto& r : rows)
            benchmark::DoNotOptimize(exact::ExactAnalysis(r.n, (exact::Real(r.score) - r.mean) / r.sd));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * static_cast<std::int64_t>(rows.size())), benchmark::Counter::kIsRate);
}

// Peak resident memory of the process after a batch over kMemoryRows rows.
void PeakMemory(benchmark::State& state)
{
    for (auto _ : state)
        RunGenerated(static_cast<std::uint64_t>(kMemoryRows), 0);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rows"] = static_cast<double>(kMemoryRows);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kMemoryRows), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(Batch)->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BoostPeer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(PeakMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
