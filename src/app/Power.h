#pragma once
// The power of the single-case test for a deficit (the modified t-test,
// t = (x - m) / (s sqrt((n + 1) / n)) with n - 1 degrees of freedom) and the
// number of controls a study needs to reach a power.
//
// Two definitions of the case, with d = (x* - mu) / sigma:
//   random: the case's score is drawn from N(x*, sigma^2), independent of the
//           controls, so that T ~ T'(n - 1, d sqrt(n / (n + 1))); published
//           power tables use this definition. The power rises with n towards
//           its limit Phi(z_alpha - d) (for "less").
//   fixed:  the case truly scores x*; then sqrt(n + 1) T ~ T'(n - 1, sqrt(n) d).
//           The power tends to 0, 1/2 or 1 as n grows, and where d lies inside
//           the region of the normal critical value it rises first and falls
//           later: it is not monotone in n.
// Each power is P(the test rejects at level alpha) in the stated direction,
// from the non-central t distribution's cdf of src/distrib at the central t
// quantile, times sqrt(n + 1) for the fixed case:
//   less:      F'(k t_alpha)
//   greater:   1 - F'(k t_{1-alpha})       (computed as F'(-k t_{1-alpha}; -delta))
//   two-sided: the sum of both tails at alpha / 2.
// The value is exact up to kPowerError (absolute). The series of the
// non-central t stops when the neglected terms are below 2.5e-12, but its
// incomplete beta values at the Poisson mode carry errors of some 1e-11:
// against a 50-digit quadrature the cdf strays by up to 6e-11. The power sums
// that series in double (distrib::NonCentralTCdfInDouble), which adds at most
// some 1e-12.

#include "Hypothesis.h"
#include "TableFigures.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

enum class PowerCase { Random, Fixed };

// "random", "fixed"; nothing for any other text.
std::optional<PowerCase> PowerCaseFromText(std::string_view text);
const char* PowerCaseName(PowerCase powerCase);

inline constexpr std::int32_t kSmallestPowerSampleSize = 3;
inline constexpr std::int32_t kDefaultLargestSampleSize = 10000;
inline constexpr std::int32_t kLargestSampleSize = 1000000;
inline constexpr double kLargestAlpha = 0.5;

// A bound on |computed power - exact power|, for the digits that hold and for
// the decision whether a power reaches a target.
inline constexpr long double kPowerError = 2e-10L;

struct PowerQuestion {
    double mean = 0;   // of the control population
    double sd = 1;     // of the control population, > 0
    double score = 0;  // the case's (true or expected) score
    double alpha = 0.05;
    Alternative alternative = Alternative::Less;
    PowerCase powerCase = PowerCase::Random;
};

// What is wrong with an input, in German, naming it and its allowed range; ""
// when it is allowed. The front-ends put these in their own words' place.
std::string PowerQuestionProblem(const PowerQuestion& question);
std::string SampleSizeProblem(std::int64_t n);
std::string SampleSizeRangeProblem(std::int64_t first, std::int64_t last);
std::string TargetPowerProblem(double target);
std::string LargestSampleSizeProblem(std::int64_t maxN);

// The power at one n after another. Each n costs one or two cdfs of the
// non-central t and the central t quantile, which starts from the quantile of
// the n asked before (close by in a scan, so that two Newton steps or so
// settle it), or else from the Cornish-Fisher expansion. The question must be
// free of problems (PowerQuestionProblem); throws platform's floating-point
// errors or distrib::EArgumentError for an input beyond the library's range (a
// non-centrality above 65536).
class PowerCalculator {
public:
    explicit PowerCalculator(const PowerQuestion& question);
    ~PowerCalculator();
    PowerCalculator(const PowerCalculator&) = delete;
    PowerCalculator& operator=(const PowerCalculator&) = delete;

    // The power with n controls (n >= 3), within kPowerError of the exact one
    // and within [0, 1].
    long double Power(std::int32_t n);

    // The upper alpha quantile of Student's t with nu degrees of freedom (the
    // one-sided critical value t_{1-a}), to some 1e-17 relative; a in (0, 1/2].
    // `start`, when positive, is a nearby quantile to start from.
    static long double UpperQuantile(long double nu, long double a, long double start = 0);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The range in which the exact power lies, for FigureText.
Figure PowerFigure(long double power);

// The power as text with the digits that hold (at most 9 significant).
std::string PowerText(long double power, char decimalMark);

struct SampleSizeResult {
    bool reached = false;       // some n in the range has power >= target
    std::int32_t n = 0;         // the smallest such n
    long double power = 0;      // its power
    std::int32_t bestN = 0;     // where the power is highest in the range scanned
    long double bestPower = 0;  // (all of it when unreached)
};

// Called with each n of a scan and its power (for a curve, or a progress
// note); returning false stops the scan (the result is then that of the part
// scanned).
using ScanObserver = std::function<bool(std::int32_t n, long double power)>;

// The smallest n in [3, maxN] whose power reaches target, scanning every n,
// as the power need not rise with n. A power counts as reaching the target
// only when it does so beyond its error bound, so that no n is reported that
// does not reach it.
SampleSizeResult FindSampleSize(const PowerQuestion& question, double target, std::int32_t maxN,
                                const ScanObserver& observer = {});

} // namespace app
