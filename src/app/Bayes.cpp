/*
 * Estimates tail probabilities and interval limits for one score, or for the difference of a pair,
 * by Monte Carlo draws, and attaches a standard error to them. A start function checks the input
 * and packs the arithmetic of one draw into a callable kept in the run's state. RunBatch fills one
 * batch from a generator built from the seed and the batch index, so the figures do not depend on
 * which batch runs first. Figures merges the batches and needs all of them done. McFigureText then
 * prints a figure to the precision its error supports.
 */
#include "Bayes.h"

#include "MonteCarloRandom.h"

#include "Errors.h"
#include "FloatingPoint.h"
#include "NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace app {

namespace {

// The smaller tail of the standard normal distribution at z, Phi(-|z|),
// computed directly (never as 1 minus the other).
double SmallerTail(double z) { return 0.5 * std::erfc(std::fabs(z) * 0.70710678118654752440); }

// Small probabilities keep their relative precision only for negative z; for a small upper tail
// call Phi(-z), as Combine does, because 1 - Phi(z) would cancel.
double Phi(double z)
{
    const double tail = SmallerTail(z);
    return z < 0 ? tail : 1 - tail;
}

// A sum with Neumaier's compensation.
struct Sum {
    double sum = 0, compensation = 0;
    // The compensation collects what rounding drops from each addition, taken from the larger
    // operand. Adding 1e16, 1 and -1e16 leaves sum at 0 and compensation at 1, so Value gives 1.
    // The compiler must not reorder this arithmetic, or the correction vanishes.
    void Add(double x)
    {
        const double t = sum + x;
        compensation += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
    }
    double Value() const { return sum + compensation; }
};

// What one batch gives.
struct Batch {
    std::uint64_t count = 0;
    // Counts rejected proposals too, so it exceeds count when the calibrated prior discards some.
    std::uint64_t proposals = 0;
    Sum below, above;          // of Phi(z_i), Phi(-z_i)
    double mean = 0, m2 = 0;   // of Phi(z_i), Welford's
    double lower = 0, upper = 0;  // quantiles of z_i
};

// The first draws % kBayesBatches batches take one draw more, so the sizes add up to draws exactly
// and differ by at most one.
std::uint64_t BatchSize(std::uint64_t draws, int batch)
{
    const std::uint64_t base = draws / kBayesBatches;
    return base + (static_cast<std::uint64_t>(batch) < draws % kBayesBatches ? 1 : 0);
}

// R's type 7: linear between the order statistics around (m - 1) q.
double Quantile(std::vector<double>& z, double q)
{
    // z must not be empty, as size() - 1 would wrap around. For the values 1, 2, 3, 4 and q =
    // 0.25, h is 0.75 and k is 0, which gives 1 + 0.75 * (2 - 1) = 1.75.
    const double h = static_cast<double>(z.size() - 1) * q;
    const auto k = static_cast<std::size_t>(std::floor(h));
    // Reorders the caller's vector, which is harmless for a second quantile because only the set
    // of values counts.
    std::nth_element(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(k), z.end());
    const double below = z[k];
    if (k + 1 >= z.size())
        return below;
    // After nth_element nothing behind position k is smaller than z[k], so the minimum there is
    // the next order statistic and no full sort is needed.
    const double above = *std::min_element(z.begin() + static_cast<std::ptrdiff_t>(k + 1), z.end());
    return below + (h - static_cast<double>(k)) * (above - below);
}

// The draws of one batch: draw(random, proposals) gives one z_i.
template <class Draw>
Batch RunBatch(const BayesOptions& options, int index, Draw draw)
{
    platform::FaultScope faults;
    Batch batch;
    batch.count = BatchSize(options.draws, index);
    // The stream is fixed by seed and index alone; sharing one generator between batches would
    // make the results depend on their order.
    MonteCarloRandom random(options.seed, static_cast<std::uint64_t>(index));
    std::vector<double> z(batch.count);
    for (std::uint64_t i = 0; i < batch.count; ++i) {
        const double zi = draw(random, batch.proposals);
        z[i] = zi;
        const double tail = SmallerTail(zi);
        const double below = zi < 0 ? tail : 1 - tail;
        // The small tail is added as computed, to whichever side it belongs, so that a tiny
        // probability is not first rounded away in 1 - x.
        if (zi < 0) {
            batch.below.Add(tail);
            batch.above.Add(1 - tail);
        } else {
            batch.below.Add(1 - tail);
            batch.above.Add(tail);
        }
        // delta uses the mean before the update and the m2 step multiplies it by the distance from
        // the mean after it, so the order matters. For 0.2 then 0.4 the mean goes from 0.2 to 0.3
        // and m2 becomes 0.2 * 0.1 = 0.02.
        const double delta = below - batch.mean;
        batch.mean += delta / static_cast<double>(i + 1);
        batch.m2 += delta * (below - batch.mean);
    }
    // Leaves equal tails outside the interval: a level of 0.95 gives the quantiles 0.025 and
    // 0.975.
    const double q = (1 - options.level.value) / 2;
    batch.lower = Quantile(z, q);
    batch.upper = Quantile(z, 1 - q);
    faults.Check();
    return batch;
}

// The error comes from the scatter between batches, standard deviation over the root of their
// number, since a quantile has no per-draw variance to use. Batches count equally, and there must
// be at least two.
McFigure MeanOf(const std::array<double, kBayesBatches>& values)
{
    double mean = 0;
    for (const double v : values)
        mean += v;
    mean /= kBayesBatches;
    double squares = 0;
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    return {mean, std::sqrt(squares / (kBayesBatches - 1) / kBayesBatches)};
}

// Merges in index order, whatever order the batches finished in, so the rounding and hence the
// figures repeat exactly for the same seed and options.
BayesFigures Combine(const std::array<Batch, kBayesBatches>& batches, const BayesOptions& options, double effect)
{
    platform::FaultScope faults;
    BayesFigures f;
    f.level = options.level;
    f.seed = options.seed;
    f.draws = options.draws;
    f.effect = effect;
    Sum below, above;
    double count = 0, mean = 0, m2 = 0;
    std::array<double, kBayesBatches> zLow{}, zHigh{}, belowLow{}, belowHigh{}, aboveLow{}, aboveHigh{};
    for (int b = 0; b < kBayesBatches; ++b) {
        const Batch& batch = batches[static_cast<std::size_t>(b)];
        below.Add(batch.below.Value());
        above.Add(batch.above.Value());
        // Chan's combination of means and sums of squares.
        const double n = static_cast<double>(batch.count);
        // In the first round count is 0, so mean and m2 simply become the batch's own. Later, m2
        // needs the old count, which is why count is updated after it.
        const double delta = batch.mean - mean;
        const double total = count + n;
        mean += delta * n / total;
        m2 += batch.m2 + delta * delta * count * n / total;
        count = total;
        f.proposals += batch.proposals;
        const auto i = static_cast<std::size_t>(b);
        zLow[i] = batch.lower;
        zHigh[i] = batch.upper;
        // Limits become percentages within each batch, before averaging, so that MeanOf yields an
        // error in percentage points.
        belowLow[i] = 100 * Phi(batch.lower);
        belowHigh[i] = 100 * Phi(batch.upper);
        // The share above falls as z rises, so the upper z limit gives the lower percentage and
        // the other way round.
        aboveLow[i] = 100 * Phi(-batch.upper);
        aboveHigh[i] = 100 * Phi(-batch.lower);
    }
    // The variance of one draw's Phi(z), divided by the number of draws. Phi(-z) is 1 - Phi(z) and
    // has the same variance, so one error serves both tails, scaled by 2 or 100 where the figure
    // is.
    const double error = std::sqrt(m2 / (count - 1) / count);
    f.pLess = {below.Value() / count, error};
    f.pGreater = {above.Value() / count, error};
    f.pOneTailed = f.pLess.value <= f.pGreater.value ? f.pLess : f.pGreater;
    // The cap holds the doubled tail at 1 if rounding leaves both tails a trace above one half.
    f.pTwoTailed = {std::min(1.0, 2 * f.pOneTailed.value), 2 * error};
    f.percentBelow = {100 * f.pLess.value, 100 * error};
    f.percentAbove = {100 * f.pGreater.value, 100 * error};
    f.effectLower = MeanOf(zLow);
    f.effectUpper = MeanOf(zHigh);
    f.belowLower = MeanOf(belowLow);
    f.belowUpper = MeanOf(belowHigh);
    f.aboveLower = MeanOf(aboveLow);
    f.aboveUpper = MeanOf(aboveHigh);
    faults.Check();
    return f;
}

} // namespace

// Owns all that a run needs after its start function has returned. The effect is the point
// estimate from the input, passed through to the figures without simulation.
struct BayesRun::State {
    BayesOptions options;
    double effect = 0;
    std::function<Batch(int)> draw;  // one batch's draws
    std::array<Batch, kBayesBatches> batches;
    std::array<bool, kBayesBatches> done{};
};

namespace {

template <class Draw>
BayesRun Start(const BayesOptions& options, double effect, Draw draw)
{
    auto state = std::make_unique<BayesRun::State>();
    state->options = options;
    state->effect = effect;
    // Captures copies, so the caller's options may go away. The std::function is called once per
    // batch, while the draws inside use the concrete lambda type directly.
    state->draw = [options, draw](int index) { return RunBatch(options, index, draw); };
    return BayesRun(std::move(state));
}

// The runner must have finished every task before it returns: the tasks refer to the local run,
// and Figures throws if a batch is not done.
BayesFigures RunAll(BayesRun run, const BatchRunner& runner)
{
    runner(kBayesBatches, [&](int index) { run.RunBatch(index); });
    return run.Figures();
}

void CheckOptions(const BayesOptions& options)
{
    if (options.draws < kFewestBayesDraws || options.draws > kMostBayesDraws)
        throw platform::Exception("Die Zahl der Ziehungen muss zwischen " + std::to_string(kFewestBayesDraws) +
                                  " und " + std::to_string(kMostBayesDraws) + " liegen.");
    // Written as a negated condition so that NaN is refused too.
    if (!(options.level.value > 0 && options.level.value < 1))
        throw platform::Exception("Das Niveau muss zwischen 0 und 1 liegen.");
}

bool Finite(double x) { return std::isfinite(x); }

} // namespace

McFigure BayesFigures::PValue(Alternative alternative) const
{
    switch (alternative) {
    case Alternative::Less: return pLess;
    case Alternative::Greater: return pGreater;
    case Alternative::TwoSided: break;
    }
    return pTwoTailed;
}

BayesRun::BayesRun(std::unique_ptr<State> state) : state_(std::move(state)) {}
BayesRun::BayesRun(BayesRun&&) noexcept = default;
BayesRun& BayesRun::operator=(BayesRun&&) noexcept = default;
// The destructor and the moves are defined here, where State is complete, because unique_ptr needs
// the full type to delete it. A moved-from run has no state and must not be used.
BayesRun::~BayesRun() = default;

// Touches the slot and flag of its own index and no others. The flag is set last, so a first
// attempt that throws leaves the batch marked as not run.
void BayesRun::RunBatch(int index)
{
    if (index < 0 || index >= kBayesBatches)
        throw std::logic_error("BayesRun::RunBatch: no such batch");
    const auto i = static_cast<std::size_t>(index);
    state_->batches[i] = state_->draw(index);
    state_->done[i] = true;
}

BayesFigures BayesRun::Figures() const
{
    for (const bool done : state_->done)
        if (!done)
            throw std::logic_error("BayesRun::Figures: a batch has not run");
    return Combine(state_->batches, state_->options, state_->effect);
}

// Runs the tasks on the calling thread in index order; an exception from one stops those after it.
void RunBatchesInTurn(int count, const std::function<void(int)>& task)
{
    for (int i = 0; i < count; ++i)
        task(i);
}

BayesFigures BayesDeficitTest(const DeficitInput& input, const BayesOptions& options, const BatchRunner& run)
{
    return RunAll(StartBayesDeficitTest(input, options), run);
}

BayesFigures BayesTwoTaskTest(const TwoTaskInput& input, const TwoTaskBayesOptions& options, const BatchRunner& run)
{
    return RunAll(StartBayesTwoTaskTest(input, options), run);
}

BayesRun StartBayesDeficitTest(const DeficitInput& input, const BayesOptions& options)
{
    CheckOptions(options);
    if (!Finite(input.mean) || !Finite(input.score) || !(input.sd > 0 && Finite(input.sd)) || input.n < 3)
        throw platform::Exception("Der Bayes-Test braucht eine Standardabweichung über 0 und n ab 3.");
    double effect;
    {
        platform::FaultScope faults;
        effect = (input.score - input.mean) / input.sd;
        faults.Check();
    }
    const double df = input.n - 1;
    const double n = input.n;
    const double sumOfSquares = df * input.sd * input.sd;
    const double mean = input.mean;
    const double score = input.score;
    // A finite SD can still overflow when squared: 1e200 gives infinity here.
    if (!Finite(sumOfSquares))
        throw platform::EOverflow();
    // Chi-square with df degrees of freedom is twice a Gamma variate of shape df / 2, hence the
    // factor 2 in the draw; n = 10 gives shape 4.5.
    const GammaShape chiSquare(df / 2);
    return Start(options, effect, [=](MonteCarloRandom& random, std::uint64_t& proposals) {
        // 1. sigma^2 = (n - 1) s^2 / V, V ~ chi^2_(n-1); 2. mu = m + Z sigma / sqrt(n);
        // 3. z = (x - mu) / sigma.
        const double variance = sumOfSquares / (2 * random.Gamma(chiSquare));
        const double sigma = std::sqrt(variance);
        // The Normal is drawn after the Gamma; swapping them would change the results for a given
        // seed.
        const double mu = mean + random.Normal() * std::sqrt(variance / n);
        ++proposals;
        return (score - mu) / sigma;
    });
}

BayesRun StartBayesTwoTaskTest(const TwoTaskInput& input, const TwoTaskBayesOptions& options)
{
    CheckOptions(options);
    const bool calibrated = options.prior == BayesPrior::Calibrated;
    if (!Finite(input.meanA) || !Finite(input.meanB) || !Finite(input.scoreA) || !Finite(input.scoreB) ||
        !(input.sdA > 0 && Finite(input.sdA)) || !(input.sdB > 0 && Finite(input.sdB)))
        throw platform::Exception("Der Bayes-Test braucht endliche Werte und Standardabweichungen über 0.");
    // The strict bounds keep 1 - r^2 and 2 - 2r above 0; the determinant, the SD of the difference
    // and the standardised effect all divide by or take the root of such terms.
    if (!(input.r > -1 && input.r < 1))
        throw platform::Exception("Die Korrelation muss zwischen -1 und 1 liegen (ausschließlich).");
    // A 2 x 2 Wishart matrix needs more than one degree of freedom to be invertible. The
    // calibrated prior uses n - 2, so n = 4 leaves 2, while n = 3 would leave 1.
    if (input.n < (calibrated ? 4 : 3))
        throw platform::Exception(calibrated ? "Der Bayes-Test mit kalibrierter Priori braucht n ab 4."
                                             : "Der Bayes-Test braucht n ab 3.");
    const double n = input.n;
    double effect, offsetA, offsetB;  // the scores' distances from the controls' means
    Lower2 g;
    const double df = calibrated ? n - 2 : n;
    {
        platform::FaultScope faults;
        offsetA = input.scoreA - input.meanA;
        offsetB = input.scoreB - input.meanB;
        const double za = offsetA / input.sdA;
        const double zb = offsetB / input.sdB;
        const double difference = offsetA - offsetB;
        const double sdDifference =
            std::sqrt(input.sdA * input.sdA + input.sdB * input.sdB - 2 * input.r * input.sdA * input.sdB);
        // With z scores of -2 and 0 and r = 0.5, the standardised effect is -2 / sqrt(1) = -2.
        effect = options.standardised ? (za - zb) / std::sqrt(2 - 2 * input.r) : difference / sdDifference;

        // The SSCP matrix S = (n - 1) [[sa^2, r sa sb], [r sa sb, sb^2]]; the
        // calibrated prior takes the sample as one of size n - 1: S* = (n - 2) S / (n - 1),
        // Sigma ~ IW(n - 2, S*). G is the factor of the scale's inverse.
        const double scale = calibrated ? n - 2 : n - 1;
        const Covariance2 psi{scale * input.sdA * input.sdA, scale * input.r * input.sdA * input.sdB,
                              scale * input.sdB * input.sdB};
        const double determinant = psi.var1 * psi.var2 - psi.cov12 * psi.cov12;
        // The inverse of a symmetric 2 x 2 matrix swaps the diagonal, negates the off-diagonal and
        // divides by the determinant: var1 = 4, cov12 = 2, var2 = 3 has determinant 8 and gives
        // 3/8, -2/8, 4/8.
        g = CholeskyFactor({psi.var2 / determinant, -psi.cov12 / determinant, psi.var1 / determinant});
        faults.Check();
    }
    if (!Finite(effect) || !Finite(g.a11) || !Finite(g.a21) || !Finite(g.a22) || !(g.a22 > 0))
        throw platform::EOverflow();

    const double difference = offsetA - offsetB;
    const bool standardised = options.standardised;
    const double rootNInverse = 1 / std::sqrt(n);
    const InverseWishartShape wishart(df);
    return Start(options, effect, [=](MonteCarloRandom& random, std::uint64_t& proposals) {
        // Everything is formed from the factor B of Sigma^-1 = B B', without
        // inverting it. With h = sqrt(b21^2 + b22^2): Sigma11 = (h / (b11 b22))^2,
        // Sigma22 = 1 / b22^2, Sigma12 = -b21 / (b11 b22^2), so rho = -b21 / h and
        // 1 - rho^2 = b22^2 / h^2; the lower factor T of Sigma (T T' = Sigma) is
        // [[h / (b11 b22), 0], [-b21 / (b22 h), 1 / h]].
        Lower2 b;
        double hSquared;
        // Under the calibrated prior a proposal is kept with probability sqrt(1 - rho^2);
        // otherwise the first one is taken. For b21 = 3 and b22 = 4, hSquared is 25 and u passes
        // up to 0.8. Comparing squares saves a root and a division.
        for (;;) {
            b = random.WishartFactor(wishart, g);
            ++proposals;
            hSquared = b.a21 * b.a21 + b.a22 * b.a22;
            if (!calibrated)
                break;
            // u^2 <= 1 - rho^2.
            const double u = random.Uniform32();
            if (u * u * hSquared <= b.a22 * b.a22)
                break;
        }
        // mu | Sigma ~ N(means, Sigma / n): mu = means + T (z1, z2)' / sqrt(n).
        const double z1 = random.Normal() * rootNInverse;
        const double z2 = random.Normal() * rootNInverse;
        const double h = std::sqrt(hSquared);
        const double hInverse = 1 / h;
        const double b11 = b.a11, b21 = b.a21, b22 = b.a22;
        // The standardised form compares the two z scores, the other the raw differences. The
        // latter's denominator is a sum of two squares, so cancellation cannot push it below 0.
        if (standardised) {
            // zA = (xA - muA) / sqrt(Sigma11), zB = (xB - muB) / sqrt(Sigma22),
            // z = (zA - zB) / sqrt(2 - 2 rho).
            const double zA = offsetA * b11 * b22 * hInverse - z1;
            const double zB = offsetB * b22 - (b22 * z2 - b21 * z1) * hInverse;
            // The plus sign comes from rho = -b21 / h: with b21 = 3 and h = 5, rho is -0.6 and
            // both 2 - 2 rho and this sum are 3.2.
            return (zA - zB) / std::sqrt(2 + 2 * b21 * hInverse);
        }
        // ((xA - muA) - (xB - muB)) / sqrt(Sigma11 + Sigma22 - 2 Sigma12), its
        // numerator and denominator times b11 b22.
        return (difference * b11 * b22 - (h * z1 + b11 * (b21 * z1 - b22 * z2) * hInverse)) /
               std::sqrt(b22 * b22 + (b11 + b21) * (b11 + b21));
    });
}

namespace {

// floor(log10(x)) for x > 0, exact at powers of ten.
int DecimalExponent(double x)
{
    // log10 may round across a whole number, so the guess is checked against the powers of ten: if
    // 1000 came out just under 3, the floor 2 would be raised back to 3.
    int e = static_cast<int>(std::floor(std::log10(x)));
    if (std::pow(10.0, e) > x)
        --e;
    else if (std::pow(10.0, e + 1) <= x)
        ++e;
    return e;
}

std::string WithMark(std::string text, char decimalMark)
{
    for (char& c : text)
        if (c == '.')
            c = decimalMark;
    return text;
}

} // namespace

// Returns an empty McText for a figure or error that is not finite, or for a negative error.
McText McFigureText(const McFigure& figure, char decimalMark, bool tableDigits)
{
    const double value = figure.value;
    const double error = figure.error;
    if (!std::isfinite(value) || !std::isfinite(error) || error < 0)
        return {};
    McText text;
    const double magnitude = std::fabs(value);
    // The place of the last digit: the error's second significant digit; with
    // no error, the figure's sixth.
    int place;
    // For 0.0123456 with error 0.00023 the place is -4 - 1 = -5, giving 0.01235 and 0.00023.
    // Without an error, 12.5 has place 1 - 5 = -4 and so four decimals.
    if (error > 0)
        place = DecimalExponent(error) - 1;
    else if (magnitude > 0)
        place = DecimalExponent(magnitude) - 5;
    else
        return {"0", "0"};
    // The larger of the two decides, so value and error share one notation.
    if (std::max(magnitude, error) >= 1e-4) {
        int decimals = std::max(0, -place);
        // Three digits after the mark can be read as a thousands group, as in 1.234, so a table
        // gets a fourth.
        if (tableDigits && decimals == 3)
            decimals = 4;
        text.value = platform::FixedText(value, decimals);
        text.error = error > 0 ? platform::FixedText(error, decimals) : "0";
    } else {
        const int exponent = DecimalExponent(std::max(magnitude, error));
        // For 3.21e-6 with error 4.5e-8 this is -6 + 9 = 3 digits, ending at the error's second
        // digit. The cap of 16 gives 17 significant digits, enough to identify a double.
        const int digits = std::min(16, std::max(0, exponent - place));
        text.value = platform::ScientificText(value, digits);
        text.error = error > 0 ? platform::ScientificText(error, 1) : "0";
    }
    text.value = WithMark(text.value, decimalMark);
    text.error = WithMark(text.error, decimalMark);
    return text;
}

} // namespace app
