#pragma once
// The Bayesian tests for one score and for two tasks, by Monte Carlo, each
// figure with its Monte Carlo standard error.
//
// Every method gives, per draw i, a standardised effect z_i of the case, and
// from the draws:
//   - the one-tailed p: the mean of Phi(z_i) (less) or of Phi(-z_i) (greater);
//     both are summed apart, so that a far tail keeps its relative precision;
//   - the two-tailed p: twice the smaller of the two means (at most 1);
//   - the percentage below (above): 100 times the first (second) mean;
//   - the equal-tailed credible interval at level L: the quantiles (1 - L)/2
//     and (1 + L)/2 of z_i, and of 100 Phi(z_i) (100 Phi(-z_i)) for the
//     percentages;
//   - the effect size: the plug-in value (z_cc or z_dcc), with the interval of
//     the draws.
// The error of a mean is its sample SD / sqrt(N). The draws are made in
// kBayesBatches batches, each from its own stream of the generator (see
// MonteCarloRandom.h), keyed by the seed: a batch's draws depend on the seed,
// the number of draws and the batch's index only, and the batches are combined
// in their order, so that the figures are the same bit for bit however the
// batches are shared out among threads. A quantile is the mean of the batches'
// quantiles (R's type 7 within a batch), and its error the SD of those over
// sqrt(kBayesBatches) (batch means).
//
// The core starts no thread: a caller that has threads runs the batches on
// them through a BatchRunner.

#include "Hypothesis.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace app {

inline constexpr std::uint64_t kDefaultBayesSeed = 20250611;
inline constexpr std::uint64_t kDefaultBayesDraws = 1000000;
inline constexpr std::uint64_t kFewestBayesDraws = 10000;
inline constexpr std::uint64_t kMostBayesDraws = 100000000;
inline constexpr int kBayesBatches = 20;

struct BayesOptions {
    Level level;  // of the credible intervals
    std::uint64_t seed = kDefaultBayesSeed;
    std::uint64_t draws = kDefaultBayesDraws;  // kFewestBayesDraws .. kMostBayesDraws
};

// One score against a control sample: its mean, SD (n - 1), size n >= 3.
struct DeficitInput {
    double mean = 0;
    double sd = 0;
    std::int32_t n = 0;
    double score = 0;
};

// Two tasks: the controls' means, SDs and correlation r of tasks A and B, the
// sample size n, and the case's scores.
struct TwoTaskInput {
    double meanA = 0, sdA = 0, scoreA = 0;
    double meanB = 0, sdB = 0, scoreB = 0;
    double r = 0;
    std::int32_t n = 0;
};

// The prior of the two-task tests over the controls' means and covariance:
// "calibrated", f ∝ 1 / (sigma_A sigma_B (1 - rho^2)), drawn by rejection
// sampling from the posterior of the sample treated as one of size n - 1
// (needs n >= 4); or "standard", f(mu, Sigma^-1) ∝ |Sigma|, whose
// posterior is Sigma ~ IW(n, S).
enum class BayesPrior { Calibrated, Standard };

struct TwoTaskBayesOptions : BayesOptions {
    bool standardised = true;  // the standardised difference; else the raw difference A - B
    BayesPrior prior = BayesPrior::Calibrated;
};

// A Monte Carlo estimate and its standard error.
struct McFigure {
    double value = 0;
    double error = 0;
};

struct BayesFigures {
    McFigure pLess;        // mean Phi(z_i)
    McFigure pGreater;     // mean Phi(-z_i)
    McFigure pOneTailed;   // the smaller of the two: the p in the case's direction
    McFigure pTwoTailed;   // twice that, at most 1
    McFigure percentBelow, percentAbove;
    McFigure belowLower, belowUpper;  // credible interval of the percentage below
    McFigure aboveLower, aboveUpper;  // and of the percentage above
    double effect = 0;                // plug-in z_cc, z_dcc or D / s_d
    McFigure effectLower, effectUpper;
    Level level;
    std::uint64_t seed = 0;
    std::uint64_t draws = 0;
    std::uint64_t proposals = 0;  // covariance draws made (rejection sampling), else draws

    // The figures of a stated alternative: the p, and the percentage with its
    // interval on the tested side (above for Greater, below otherwise).
    McFigure PValue(Alternative alternative) const;
};

// Runs task(0) .. task(count - 1), each once, in any order, on any threads,
// and returns when all are done (or rethrows what one of them threw).
using BatchRunner = std::function<void(int count, const std::function<void(int)>& task)>;

// The tasks one after another on the calling thread.
void RunBatchesInTurn(int count, const std::function<void(int)>& task);

// The Bayesian test for a deficit. Throws platform::Exception for values out
// of its range (SD <= 0, n < 3, draws out of range) and the floating-point
// errors (EOverflow for a difference beyond a double).
BayesFigures BayesDeficitTest(const DeficitInput& input, const BayesOptions& options,
                              const BatchRunner& run = RunBatchesInTurn);

// The Bayesian difference test for two tasks. Throws as BayesDeficitTest,
// also for |r| >= 1, and for n < 4 with the calibrated prior.
BayesFigures BayesTwoTaskTest(const TwoTaskInput& input, const TwoTaskBayesOptions& options,
                              const BatchRunner& run = RunBatchesInTurn);

// A test run batch by batch, for a caller that must answer between batches:
// the page's worker, which shows the progress and can be cancelled there.
// BayesDeficitTest and BayesTwoTaskTest are exactly this, with the batches
// handed to their runner. RunBatch may be called for different batches at
// once on different threads; each batch once, in any order.
class BayesRun {
public:
    struct State;
    explicit BayesRun(std::unique_ptr<State> state);
    BayesRun(BayesRun&&) noexcept;
    BayesRun& operator=(BayesRun&&) noexcept;
    ~BayesRun();

    static constexpr int BatchCount() { return kBayesBatches; }
    // Draws batch `index` (0 .. kBayesBatches - 1). Throws the floating-point
    // errors of its draws.
    void RunBatch(int index);
    // The figures from all batches; throws std::logic_error before they ran.
    BayesFigures Figures() const;

private:
    std::unique_ptr<State> state_;
};

// The runs of the two tests: their input checks happen here, as in the tests.
BayesRun StartBayesDeficitTest(const DeficitInput& input, const BayesOptions& options);
BayesRun StartBayesTwoTaskTest(const TwoTaskInput& input, const TwoTaskBayesOptions& options);

// A figure with the digits its error supports, and the error: the error is
// rounded to two significant digits and the figure to the same place. Fixed
// notation from 1e-4 up; scientific below ("2.718e-09", "3.1e-12"). With
// tableDigits, no text has exactly three decimals (a spreadsheet would take
// "0.125" for 125 under the other convention): a fourth is written. A figure
// with no error (all draws alike) shows at most 6 significant digits.
struct McText {
    std::string value;
    std::string error;
};
McText McFigureText(const McFigure& figure, char decimalMark, bool tableDigits = false);

} // namespace app
