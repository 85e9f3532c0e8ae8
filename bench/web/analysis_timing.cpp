// One full analysis (test, point estimate and both limits of the interval),
// timed on the machine it was compiled for: built natively and to WebAssembly
// (scripts/bench-web.sh runs both in one go and prints the ratios). Google
// Benchmark has no WebAssembly build here, so this takes the median of repeated
// runs by the steady clock.
//
//   analysis-timing [SECONDS_PER_INPUT [MEAN SD N SCORE]]
// prints one line per input: its four values and the median microseconds.
// Given one input's four values, it times that input alone (for a profiler).

#include "ComputeCommand.h"
#include "RecordingServices.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

struct Input {
    double mean, sd;
    std::int32_t n;
    double score;
};

// Typical inputs, then the heavy one (a score some 989 SDs out in a sample of
// 1001).
constexpr Input kInputs[] = {
    {100, 15, 20, 70}, {100, 15, 20, 130}, {100, 15, 500, 40}, {100, 15, 3, 130},
    {50, 10, 5, 50},   {24.5, 3.2, 42, 17}, {0, 1, 1001, 989.3},
};

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    platform::RecordingServices ui;
    std::vector<Input> inputs(std::begin(kInputs), std::end(kInputs));
    if (argc > 5)
        inputs = {{std::atof(argv[2]), std::atof(argv[3]), std::atoi(argv[4]), std::atof(argv[5])}};
    for (const Input& in : inputs) {
        std::vector<double> times;
        double total = 0;
        double checksum = 0;
        while (times.size() < 3 || (total < seconds && times.size() < 1000)) {
            const auto start = std::chrono::steady_clock::now();
            const app::SingleCaseResult r = app::ComputeAnalysis({in.mean, in.sd, in.n, in.score});
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            checksum += r.lowerPercent + r.upperPercent;
            times.push_back(spent.count());
            total += spent.count();
        }
        std::sort(times.begin(), times.end());
        std::printf("%g %g %d %g %.1f %.6g\n", in.mean, in.sd, in.n, in.score, times[times.size() / 2] * 1e6,
                    checksum / static_cast<double>(times.size()));
    }
    return 0;
}
