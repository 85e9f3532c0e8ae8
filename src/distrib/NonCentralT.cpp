// The non-central t distribution: T = (Z + delta) / sqrt(V / nu).
//
// Cdf and Density sum a Poisson-weighted series of incomplete beta functions
// (and of their derivatives) outward from the Poisson mode k0: backward down to
// k0 - 8 sqrt(lambda), forward until the neglected half Poisson mass times the
// next beta value is below 2.5e-12. Neighbouring beta values come from the two
// at k0 by recurrence.

#include "Internal.h"

#include <algorithm>
#include <vector>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

namespace distrib {

namespace {

constexpr Real kLn2 = std::numbers::ln2_v<Real>;

struct PoissonRange {
    std::int32_t kmin;
    std::int32_t k0;
};

// The cut-off of the backward pass and the Poisson mode. Both are 32-bit
// integers, so lambda may not exceed LargeValue (the incomplete gamma function
// of the first term refuses it with the same error).
PoissonRange Range(Real lambda)
{
    RaiseArgumentErrorIf(lambda > LargeValue, 1361);
    const std::int32_t kmin = std::max<std::int32_t>(0, detail::FloorToInteger(lambda - 8 * std::sqrt(lambda)));
    std::int32_t k0 = static_cast<std::int32_t>(detail::RoundToInteger(lambda));
    if (k0 < kmin)
        k0 = kmin;
    return {kmin, k0};
}

// Half the smaller distance from f to its neighbouring long doubles (at least
// half the smallest normal number): a term below it leaves f unchanged.
Real HalfGap(Real f)
{
    const Real below = f - std::nextafter(f, -std::numeric_limits<Real>::infinity());
    const Real above = std::nextafter(f, std::numeric_limits<Real>::infinity()) - f;
    return std::max(std::min(below, above), std::numeric_limits<Real>::min()) / 2;
}


// I_y(j + 1/2, b) and I_y(j + 1, b), the two incomplete beta values of term j
// (in double for the estimates, which sum in double).
template <class Number>
struct PairOf {
    Number p, q;
};
using BetaPair = PairOf<Real>;

// The state of the beta recurrences at one index j: the two values, and the
// differences TP = I_y(j + 1/2, b) - I_y(j + 3/2, b) and TQ = I_y(j + 1, b) -
// I_y(j + 2, b); in double for a recurrence in double.
template <class Number>
struct StepOf {
    Number ip, iq, tp, tq;
};
using BetaStep = StepOf<Real>;

template <class Number>
StepOf<Number> StepIn(const BetaStep& step)
{
    return {static_cast<Number>(step.ip), static_cast<Number>(step.iq), static_cast<Number>(step.tp),
            static_cast<Number>(step.tq)};
}

// The most values a recurrence produces at once. Summing the series in runs,
// first the beta values of a run and then its weighted terms, keeps each loop's
// running values within the eight registers of the x87 unit; one loop carrying
// all of them spills them to memory on every term and runs at half the speed.
// Either order of evaluation gives the same values, rounding for rounding.
constexpr std::size_t kRun = 256;

// The factors of the recurrences, j + 3/2, j + 1/2 + b and their kin, are
// sums of an index, a multiple of 1/2 and b. Where b is a multiple of 1/2 as
// well (whole degrees of freedom) and below 2^40, every such sum is exact in
// double: formed there and converted, it is the very number the long double
// sum gives. WebAssembly, whose long double arithmetic is software, then
// spends its time on the products and quotients alone.
bool FactorsExactInDouble(Real b)
{
    if (!std::isless(std::fabs(b), 0x1p40L))
        return false;
    const double twice = 2 * static_cast<double>(b);
    return static_cast<Real>(twice) == 2 * b && twice == std::trunc(twice);
}

// The loops of the recurrences, with their index factors (j + 3/2, j + 1/2 + b
// and their kin) formed in Factor: Real, or double where FactorsExactInDouble
// says that every one of them is exact there, and so the very same number.
// Number is the recurrence's own: Real, or double for a sum in double.
template <class Number, class Factor>
void StepDownWith(StepOf<Number>& state, Number y, Factor b, std::int64_t j, std::size_t n, PairOf<Number>* out)
{
    Number ip = state.ip, iq = state.iq, tp = state.tp, tq = state.tq;
    for (std::size_t i = 0; i < n; ++i) {
        const Factor jf = static_cast<Factor>(j - static_cast<std::int64_t>(i));
        tp = tp * static_cast<Number>(jf + Factor(1.5)) / (static_cast<Number>(jf + Factor(0.5) + b) * y);
        tq = tq * static_cast<Number>(jf + 2) / (static_cast<Number>(jf + 1 + b) * y);
        ip += tp;
        iq += tq;
        out[i] = {ip, iq};
    }
    state = {ip, iq, tp, tq};
}

template <class Number, class Factor>
void StepUpWith(StepOf<Number>& state, Number y, Factor b, std::int64_t j, std::size_t n, PairOf<Number>* out)
{
    Number ip = state.ip, iq = state.iq, tp = state.tp, tq = state.tq;
    for (std::size_t i = 0; i < n; ++i) {
        const Factor jf = static_cast<Factor>(j + static_cast<std::int64_t>(i));
        ip -= tp;
        iq -= tq;
        tp = tp * y * static_cast<Number>(jf - Factor(0.5) + b) / static_cast<Number>(jf + Factor(0.5));
        tq = tq * y * static_cast<Number>(jf + b) / static_cast<Number>(jf + 1);
        out[i] = {ip, iq};
    }
    state = {ip, iq, tp, tq};
}

// The beta values at j, j - 1, ..., j - n + 1 into out, from the state at
// j + 1, which is left at j - n + 1.
template <class Number>
void StepDown(StepOf<Number>& state, Number y, Real b, std::int64_t j, std::size_t n, PairOf<Number>* out)
{
    if (y > 0 && FactorsExactInDouble(b)) {
        StepDownWith(state, y, static_cast<double>(b), j, n, out);
    } else if (y > 0) {
        StepDownWith(state, y, b, j, n, out);
    } else {
        Number ip = state.ip, iq = state.iq;
        for (std::size_t i = 0; i < n; ++i) {
            ip += state.tp;
            iq += state.tq;
            out[i] = {ip, iq};
        }
        state.ip = ip;
        state.iq = iq;
    }
}

// The beta values at j, j + 1, ..., j + n - 1 into out, from the state at
// j - 1, which is left at j + n - 1.
template <class Number>
void StepUp(StepOf<Number>& state, Number y, Real b, std::int64_t j, std::size_t n, PairOf<Number>* out)
{
    if (FactorsExactInDouble(b))
        StepUpWith(state, y, static_cast<double>(b), j, n, out);
    else
        StepUpWith(state, y, b, j, n, out);
}

// The state at the Poisson mode k0, where every evaluation of the series
// starts: the two incomplete beta functions and their differences to the next
// index.
BetaStep ModeState(Real y, Real b, std::int32_t k0)
{
    const Real k = k0;
    const Real lnGammaB = detail::LnGamma(b);
    const bool inside = y > 0 && y < 1;
    const Real lnY = inside ? std::log(y) : 0;
    const Real lnOneMinusY = inside ? std::log(1 - y) : 0;
    const detail::BetaWithTerm p = detail::IncompleteBetaWithTerm(y, k + 0.5L, b, lnGammaB, lnY, lnOneMinusY);
    const detail::BetaWithTerm q = detail::IncompleteBetaWithTerm(y, k + 1, b, lnGammaB, lnY, lnOneMinusY);
    return {p.i, q.i, p.term, q.term};
}

// The length of the upward run that follows one of length n: short at first,
// as most series end within a few dozen terms above the mode, and growing.
std::size_t NextUpRun(std::size_t n) { return std::min(2 * n, kRun); }
constexpr std::size_t kFirstUpRun = 16;

// A run of the upward pass: the values at j, ..., j + n, one more than the
// terms it serves, as each term's stopping test looks at the next value.
template <class Number>
struct RunOf {
    const PairOf<Number>* values;
    std::size_t n;
};

// The incomplete beta values of the series by recurrence from those at the
// mode k0, in runs, as the plain Cdf uses them; with Number double, the same
// recurrences from the same values at the mode, in double.
template <class Number>
class BetaRecurrenceOf {
public:
    BetaRecurrenceOf(Real y, Real b, std::int32_t k0)
        : Y(static_cast<Number>(y)), B(b), K0(k0), Start(ModeState(y, b, k0))
    {
    }

    BetaPair Mode() const { return {Start.ip, Start.iq}; }
    BetaStep Origin() const { return Start; }

    // The values at j, j - 1, ..., j - n + 1 (n at most kRun), the pass
    // running down from k0 - 1.
    template <class Summed = Number>
    const PairOf<Number>* Down(std::int64_t j, std::size_t n)
    {
        static_assert(std::is_same_v<Summed, Number>, "summed as the recurrence runs");
        if (j == K0 - 1)
            State = StepIn<Number>(Start);
        StepDown(State, Y, B, j, n, Buffer);
        return Buffer;
    }

    // The next run of the pass running up from k0 + 1, whose values start at
    // j.
    template <class Summed = Number>
    RunOf<Number> Up(std::int64_t j)
    {
        static_assert(std::is_same_v<Summed, Number>, "summed as the recurrence runs");
        if (j == K0 + 1) {
            State = StepIn<Number>(Start);
            Length = kFirstUpRun;
            StepUp(State, Y, B, j, Length + 1, Buffer);
        } else {
            Buffer[0] = Buffer[Length];
            Length = NextUpRun(Length);
            StepUp(State, Y, B, j + 1, Length, Buffer + 1);
        }
        return {Buffer, Length};
    }

    // The state at the index after the last run, the value its last term
    // looked ahead to.
    StepOf<Number> Current() const { return State; }

private:
    Number Y;
    Real B;
    std::int64_t K0;
    BetaStep Start;
    StepOf<Number> State{};
    std::size_t Length = 0;
    PairOf<Number> Buffer[kRun + 1];
};
using BetaRecurrence = BetaRecurrenceOf<Real>;

// The incomplete beta values of the series at one y and b, for the indices
// around one Poisson mode k0: computed at k0 as BetaRecurrence does and grown
// from there, at either end, by the same recurrences, so that an evaluation
// with that mode sees the very values of the plain Cdf. (Values carried over
// from another mode would differ by the error of the incomplete beta function
// at that mode, some 1e-10, and the plain Cdf with them.) Evaluations at
// non-centralities close together share the mode, and the table then saves
// the two incomplete beta functions, six log-gammas and the recurrences of
// every term; a new mode starts the table afresh in the storage of the old.
// The runs of an evaluation are copied out of the table, as BetaRecurrence
// hands them out.
class BetaTable {
public:
    BetaTable(Real y, Real b) : Y(y), B(b) {}

    // Readies the table for the range of one evaluation: started afresh at
    // its mode, or, when any mode will do, only where the range lies apart
    // from the indices held (the table then grows to it).
    void Prepare(PoissonRange range, bool sameMode)
    {
        const std::int64_t low = Anchor - static_cast<std::int64_t>(Downward.size());
        const std::int64_t high = Anchor + static_cast<std::int64_t>(Upward.size()) - 1;
        const bool apart = range.k0 < low || range.kmin > high;
        if (Upward.empty() || (sameMode ? range.k0 != Anchor : apart))
            Restart(range);
        if (range.kmin < Anchor)
            At<Real>(range.kmin);
        K0 = range.k0;
    }

    BetaPair Mode() { return At<Real>(K0); }

    // As BetaRecurrence::Down; in double for a sum in double.
    template <class Number = Real>
    const PairOf<Number>* Down(std::int64_t j, std::size_t n)
    {
        PairOf<Number>* buffer = BufferOf<Number>();
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = At<Number>(j - static_cast<std::int64_t>(i));
        return buffer;
    }

    // As BetaRecurrence::Up; in double for a sum in double.
    template <class Number = Real>
    RunOf<Number> Up(std::int64_t j)
    {
        PairOf<Number>* buffer = BufferOf<Number>();
        std::size_t first = 0;
        if (j == K0 + 1) {
            Length = kFirstUpRun;
        } else {
            buffer[0] = buffer[Length];
            Length = NextUpRun(Length);
            first = 1;
        }
        for (std::size_t i = first; i <= Length; ++i)
            buffer[i] = At<Number>(j + static_cast<std::int64_t>(i));
        return {buffer, Length};
    }

private:
    template <class Number>
    PairOf<Number>* BufferOf()
    {
        if constexpr (std::is_same_v<Number, double>)
            return BufferInDouble;
        else
            return Buffer;
    }

    template <class Number>
    const PairOf<Number>& At(std::int64_t j)
    {
        if (j >= Anchor) {
            const std::size_t i = static_cast<std::size_t>(j - Anchor);
            if (i >= Upward.size()) [[unlikely]]
                GrowUp(i + 1);
            if constexpr (std::is_same_v<Number, double>)
                return UpwardInDouble[i];
            else
                return Upward[i];
        }
        const std::size_t i = static_cast<std::size_t>(Anchor - 1 - j);
        if (i >= Downward.size()) [[unlikely]]
            GrowDown(i + 1);
        if constexpr (std::is_same_v<Number, double>)
            return DownwardInDouble[i];
        else
            return Downward[i];
    }

    // The values from index `from` on, in double, as the sums in double
    // convert them.
    static void InDouble(const std::vector<BetaPair>& values, std::vector<PairOf<double>>& out, std::size_t from)
    {
        out.resize(values.size());
        for (std::size_t i = from; i < values.size(); ++i)
            out[i] = {static_cast<double>(values[i].p), static_cast<double>(values[i].q)};
    }

    // Anchored at the mode, with room for the downward pass (the storage of an
    // earlier table is kept).
    void Restart(PoissonRange range)
    {
        const BetaStep start = ModeState(Y, B, range.k0);
        Anchor = range.k0;
        const std::size_t extent = static_cast<std::size_t>(range.k0 - range.kmin);
        Downward.clear();
        Downward.reserve(extent);
        Upward.clear();
        Upward.reserve(extent + kRun);
        Upward.push_back({start.ip, start.iq});
        DownwardInDouble.clear();
        DownwardInDouble.reserve(extent);
        UpwardInDouble.clear();
        UpwardInDouble.reserve(extent + kRun);
        InDouble(Upward, UpwardInDouble, 0);
        High = Low = start;
    }

    // To hold the indices Anchor, ..., Anchor + size - 1, and a run beyond:
    // the upward pass asks for a few indices at a time.
    [[gnu::noinline]] void GrowUp(std::size_t size)
    {
        const std::size_t held = Upward.size();
        size += kFirstUpRun;
        Upward.resize(size);
        StepUp(High, Y, B, Anchor + static_cast<std::int64_t>(held), size - held, &Upward[held]);
        InDouble(Upward, UpwardInDouble, held);
    }

    // To hold the indices Anchor - 1, ..., Anchor - size.
    [[gnu::noinline]] void GrowDown(std::size_t size)
    {
        const std::size_t held = Downward.size();
        Downward.resize(size);
        StepDown(Low, Y, B, Anchor - 1 - static_cast<std::int64_t>(held), size - held, &Downward[held]);
        InDouble(Downward, DownwardInDouble, held);
    }

    Real Y, B;
    std::int64_t Anchor = 0, K0 = 0;
    std::vector<BetaPair> Upward;    // indices Anchor, Anchor + 1, ...
    std::vector<BetaPair> Downward;  // indices Anchor - 1, Anchor - 2, ...
    std::vector<PairOf<double>> UpwardInDouble, DownwardInDouble;  // the same in double
    BetaStep High{}, Low{};          // the recurrences' state at the highest and lowest index held
    std::size_t Length = 0;
    BetaPair Buffer[kRun + 1];
    PairOf<double> BufferInDouble[kRun + 1];
};

// The Poisson weights of the mode term: P0 = p(k0; lambda) / 2 and
// Q0 = D Gamma(k0 + 1) / (2 sqrt(2) Gamma(k0 + 3/2)) p(k0; lambda), the others
// follow by recurrence.
struct ModeWeights {
    Real p0, q0;
};

ModeWeights WeightsAtMode(Real k, Real D, Real lambda)
{
    const Real lnLambda = std::log(lambda);
    return {0.5L * std::exp(k * lnLambda - lambda - detail::LnGamma(k + 1)),
            0.5L * D * std::exp(k * lnLambda - lambda - 0.5L * kLn2 - detail::LnGamma(k + 1.5L))};
}

// A summed series sees nothing of its terms. A recorder is handed each run
// once it is summed: the index of its first term, the direction (0 for the
// mode term alone), the count, the beta values, the sign s of the P terms (a
// term is s P IP + Q IQ), lambda, and the weights P and Q of the index before
// the run (of the mode term itself for direction 0). The summing loops keep
// their running values in the x87 registers; a recorder forms the run's
// weights again, in double.
struct NoRecorder {
    template <class Pair>
    void Run(std::int64_t, int, std::size_t, const Pair*, Real, Real, Real, Real) {}
    template <class Betas>
    void Checkpoint(std::int64_t, Real, Real, Real, Real, Real, const Betas&) {}
};

// The upward pass of the series from index j on: P and Q the weights of
// j - 1, R and F the sums so far, betas ready for Up(j) (see SumSeries). Kept
// apart from the downward pass: inlined together, the two loops' running
// values no longer fit the x87 registers.
template <class Number, class Betas, class Recorder>
[[gnu::noinline]] Real SumUpward(Number P, Number Q, Number R, Number F, Number L, Number S, std::int64_t j,
                                 Betas& betas, Recorder& recorder)
{
    for (;; ++j) {
        const RunOf<Number> run = betas.template Up<Number>(j);
        const PairOf<Number>* I = run.values;
        const std::int64_t first = j;
        const Number before[2] = {P, Q};
        for (std::size_t i = 0;; ++i, ++j) {
            const Number jr = static_cast<Number>(j);
            P = P * L / jr;
            Q = Q * L / (jr + Number(0.5));
            R -= P;
            F += S * P * I[i].p + Q * I[i].q;
            if (R * I[i + 1].p < Number(2.5e-12L)) {
                recorder.Run(first, 1, i + 1, I, S, L, before[0], before[1]);
                return F;
            }
            if ((j & 63) == 0) {
                platform::CheckFloatingPoint();
                if (jr > L && P * (std::fabs(I[i].p) + 2) + Q * (std::fabs(I[i].q) + 2) < HalfGap(F)) {
                    recorder.Run(first, 1, i + 1, I, S, L, before[0], before[1]);
                    return F;
                }
            }
            if (i + 1 == run.n)
                break;
        }
        recorder.Run(first, 1, run.n, I, S, L, before[0], before[1]);
        recorder.Checkpoint(j + 1, P, Q, R, F, I[run.n].p, betas);
    }
}

// F(x) for D = |delta| > 0 after the reflection, s the sign of x: Phi(-D) and
// the Poisson-weighted terms, summed from the mode k0 down to kmin, then up
// until the neglected terms are bounded by 2.5e-12. Betas supplies the
// incomplete beta values in runs, as BetaRecurrence does; Recorder sees every
// term, and the state of the sum after each upward run.
//
// The upward pass bound rests on R, the remainder of the half Poisson mass by
// subtraction; where the computed weights sum to slightly less than one half R
// stops shrinking above 2.5e-12, and where y is 1 or nearly so the beta values
// stay near 1, so the bound is never met. The pass therefore also ends once no
// further term can change F: beyond the mode P and Q only shrink and the beta
// values move by less than 2, so when P (|IP| + 2) + Q (|IQ| + 2) is below half
// the gap from F to its neighbouring long doubles, every later sum rounds back
// to F.
//
// Number is the type of the running weights and sums: the extended real for
// the cdf itself, or double for an estimate (its rounding, some 1e-14 over
// the terms of the series, is far inside what an estimate may be off), where
// the divisions of the weight steps cost a fraction of theirs in long double.
template <class Number = Real, class Betas, class Recorder = NoRecorder>
[[gnu::noinline]] Real SumSeries(Real D, Real s, Real lambda, PoissonRange range, Betas& betas, Real normalTail,
                                Recorder&& recorder = {})
{
    const ModeWeights mode = WeightsAtMode(range.k0, D, lambda);
    const Real P0 = mode.p0, Q0 = mode.q0;

    const BetaPair I0 = betas.Mode();
    Number R = 0.5L - P0;  // half Poisson mass not yet used
    Number F = normalTail + s * P0 * I0.p + Q0 * I0.q;
    recorder.Run(range.k0, 0, 1, &I0, s, lambda, P0, Q0);
    const Number L = lambda, S = s;

    {
        Number P = P0, Q = Q0;
        for (std::int64_t j = static_cast<std::int64_t>(range.k0) - 1; j >= range.kmin;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(kRun, j - range.kmin + 1));
            const PairOf<Number>* I = betas.template Down<Number>(j, n);
            const std::int64_t first = j;
            const Number before[2] = {P, Q};
            for (std::size_t i = 0; i < n; ++i, --j) {
                const Number jr = static_cast<Number>(j);
                P = P * (jr + 1) / L;
                Q = Q * (jr + Number(1.5)) / L;
                R -= P;
                F += S * P * I[i].p + Q * I[i].q;
            }
            recorder.Run(first, -1, n, I, S, L, before[0], before[1]);
        }
    }

    return SumUpward(Number(P0), Number(Q0), R, F, L, S, static_cast<std::int64_t>(range.k0) + 1, betas, recorder);
}

// F(x; nu, delta) by the series, summed in Number from the beta values and
// weights at the mode on, with Phi(-D) as that sum takes it.
template <class Number>
Real SeriesCdf(Real nu, Real delta, Real x)
{
    // F(x; nu, delta) = 1 - F(-x; nu, -delta).
    const bool complement = delta < 0;
    const Real D = complement ? -delta : delta;
    if (complement)
        x = -x;

    const Real lambda = D * D / 2;
    const PoissonRange range = Range(lambda);
    const Real x2 = x * x;
    BetaRecurrenceOf<Number> betas(x2 / (x2 + nu), nu / 2, range.k0);
    Real normalTail;
    if constexpr (std::is_same_v<Number, Real>)
        normalTail = detail::StandardNormalCdf(-D);
    else
        normalTail = 0.5 * std::erfc(static_cast<double>(D) * (1 / std::numbers::sqrt2));
    Real F = SumSeries<Number>(D, x >= 0 ? 1 : -1, lambda, range, betas, normalTail);

    if (complement)
        F = 1 - F;
    return F;
}

} // namespace

tNon_central_t_distribution::tNon_central_t_distribution(Real df, Real delta)
{
    ParameterCount_ = 2;
    Parameters_[0] = {df, false, 0, LargeValue};
    Parameters_[1] = {delta, false, -LargeValue, LargeValue};
    CentralT = std::make_unique<tT_distribution>(df);
    SetParameters(df, delta, 0);
}

bool tNon_central_t_distribution::SetParameters(Real p1, Real p2, Real p3)
{
    const bool result = tContinuous_distribution::SetParameters(p1, p2, p3);
    // The central t first: if it failed, this object would keep its previous
    // state as a whole.
    CentralT->SetParameters(p1, 0, 0);
    Df = p1;
    Delta = p2;
    return result;
}

Real tNon_central_t_distribution::Cdf(Real x)
{
    platform::FaultScope scope;
    detail::RequireNumber(x);
    if (std::fabs(Delta) < Tolerance)
        return CentralT->Cdf(x);
    if (!InSupport(x))
        return tContinuous_distribution::Cdf(x);

    const Real F = SeriesCdf<Real>(Df, Delta, x);
    scope.Check();
    return F;
}

Real NonCentralTCdfInDouble(Real df, Real delta, Real x)
{
    platform::FaultScope scope;
    CheckArgument(1301, df, 0);
    CheckArgument(1303, df, LargeValue);
    CheckArgument(1305, delta, -LargeValue);
    CheckArgument(1303, delta, LargeValue);
    detail::RequireNumber(x);
    if (std::fabs(delta) < Tolerance || !(std::fabs(x) <= LargeValue))
        return tNon_central_t_distribution(df, delta).Cdf(x);
    const Real F = SeriesCdf<double>(df, delta, x);
    scope.Check();
    return F;
}

Real tNon_central_t_distribution::Density(Real x)
{
    platform::FaultScope scope;
    detail::RequireNumber(x);
    if (std::fabs(Delta) < Tolerance)
        return CentralT->Density(x);
    if (!InSupport(x))
        return 0;

    // f(x; nu, delta) = f(-x; nu, -delta).
    const Real D = Delta < 0 ? -Delta : Delta;
    if (Delta < 0)
        x = -x;

    const Real nu = Df;
    const Real b = nu / 2;
    const Real lambda = Delta * Delta / 2;
    PoissonRange range = Range(lambda);
    if (x == 0)
        range.k0 = 0;
    const Real k = range.k0;
    const Real x2 = x * x;
    const Real y = x2 / (x2 + nu);
    const Real s = x >= 0 ? 1 : -1;

    const Real lnLambda = std::log(lambda);
    const Real lnGammaB = detail::LnGamma(b);
    Real p = std::exp(k * lnLambda - lambda - detail::LnGamma(k + 1));
    Real q = D * std::exp(k * lnLambda - lambda - 0.5L * kLn2 - detail::LnGamma(k + 1.5L));
    Real dP, dQ;
    if (x != 0) {
        const Real g = x * nu / ((x2 + nu) * (x2 + nu));
        dP = g * detail::ScaledBetaTerm(detail::LnGamma(k + 0.5L + b) - detail::LnGamma(k + 0.5L) - lnGammaB,
                                        y, k - 0.5L, b - 1);
        dQ = g * detail::ScaledBetaTerm(detail::LnGamma(k + 1 + b) - detail::LnGamma(k + 1) - lnGammaB,
                                        y, k, b - 1);
    } else {
        // The central t density at 0; the Q terms vanish there.
        dP = std::exp(detail::LnGamma(b + 0.5L) - detail::LnGamma(0.5L) - lnGammaB - 0.5L * std::log(nu));
        dQ = 0;
    }
    Real f = s * p * dP + q * dQ;

    {
        Real pj = p, qj = q, dPj = dP, dQj = dQ;
        for (std::int64_t j = static_cast<std::int64_t>(range.k0) - 1; j >= range.kmin; --j) {
            const Real jr = static_cast<Real>(j);
            pj = pj * (jr + 1) / lambda;
            qj = qj * (jr + 1.5L) / lambda;
            if (x != 0) {
                dPj = dPj * (x2 + nu) / x2 * (jr + 0.5L) / (jr + 0.5L + b);
                dQj = dQj * (x2 + nu) / x2 * (jr + 1) / (jr + 1 + b);
            }
            f += s * pj * dPj + qj * dQj;
        }
    }

    // Forward pass until a Q term falls below 5e-12. The terms q_j dQ_j are
    // log-concave in j (both factors are), so they rise to one maximum and
    // then fall for good; above the bulk of the distribution that maximum lies
    // beyond k0, and a small term on the rising side says nothing about the
    // rest. The pass therefore stops only on a term that is also no larger
    // than the one before it, or once q has sunk below the smallest normal
    // number: dQ stays below 1e33 (g (j + b) / (1 - y) times a negative
    // binomial probability), so no later term can reach 1e-4898, and rounding
    // no longer lets q fall steadily.
    {
        Real pj = p, qj = q, dPj = dP, dQj = dQ;
        Real previous = std::fabs(q * dQ);
        for (std::int64_t j = static_cast<std::int64_t>(range.k0) + 1;; ++j) {
            const Real jr = static_cast<Real>(j);
            pj = pj * lambda / jr;
            qj = qj * lambda / (jr + 0.5L);
            dPj = dPj * x2 / (x2 + nu) * (jr - 0.5L + b) / (jr - 0.5L);
            dQj = dQj * x2 / (x2 + nu) * (jr + b) / jr;
            f += s * pj * dPj + qj * dQj;
            if ((j & 63) == 0)
                platform::CheckFloatingPoint();
            const Real term = std::fabs(qj * dQj);
            if (term < 5e-12L && term <= previous)
                break;
            if (jr > lambda && qj < std::numeric_limits<Real>::min())
                break;
            previous = term;
        }
    }

    scope.Check();
    return f;
}

bool tNon_central_t_distribution::HasMean() { return Df > 1; }

bool tNon_central_t_distribution::HasVariance() { return Df > 2; }

Real tNon_central_t_distribution::Mean()
{
    platform::FaultScope scope;
    const Real result = Delta * std::sqrt(Df / 2) *
                        std::exp(detail::LnGamma((Df - 1) / 2) - detail::LnGamma(Df / 2));
    scope.Check();
    return result;
}

Real tNon_central_t_distribution::Variance()
{
    platform::FaultScope scope;
    const Real m = Mean();
    const Real result = (1 + Delta * Delta) * Df / (Df - 2) - m * m;
    scope.Check();
    return result;
}

// ---------------------------------------------------------------------------
// tNon_central_t_cdf_at

namespace {

// A longer series (lambda above some 270000, delta above some 730) is summed
// by recurrence as in the plain Cdf: there the fixed work is small beside the
// terms, and a table of megabytes costs more in fresh memory than the
// recurrences it saves. Such a series is recorded instead, so that a nearby
// non-centrality replays it.
constexpr std::int32_t kLongestTabled = 4096;

// Replaying a recorded series at another non-centrality D2 (with the same
// reflection). Only the Poisson weights depend on lambda: with the same mode
// k0 and beta values, term j changes by the factor r exp((j - k0) eta), where
// eta = ln(lambda2 / lambda1) and r = P0(lambda2) / P0(lambda1) for the P
// terms (Q0 for the Q terms; both as the series computes them, with their
// rounding). So with the moments M_m = sum of t_j u_j^m of the terms up to a
// checkpoint, u_j = (j - k0) / scale, the sum there becomes
//   F2 = F1 + Phi(-D2) - Phi(-D1) + sum over both kinds of
//        (r - 1) M_0 + r sum_{m >= 1} x^m M_m / m!,   x = eta scale,
// and the remainder R of the half Poisson mass likewise from the moments of
// the weights P_j. Beyond the checkpoint the pass is summed afresh from the
// beta values' state kept there: where it ends depends on R to its last
// digits (far out R is what is left of the whole mass, so the rounding of the
// weights decides), and only a pass over the tail settles it. The checkpoint
// is the last run end with R IP above kCheckpointLevel, far above the test's
// 2.5e-12, so that a nearby non-centrality is still summing there.
constexpr int kMomentCount = 9;
constexpr Real kCheckpointLevel = 1e-7L;
// The largest |x| max |u| replayed: the Taylor remainder stays below 0.3^9 / 9!
// of the terms' size.
constexpr Real kReplayReach = 0.3L;
constexpr std::size_t kRecordsKept = 32;

} // namespace

namespace detail {

struct SeriesRecord {
    bool complement = false;  // summed for -x and -delta
    bool replayable = false;  // a checkpoint was reached
    std::int64_t k0 = 0, kmin = 0;
    Real lambda = 0, P0 = 0, Q0 = 0, Phi = 0;
    double scale = 1;
    double lowestTerm = 0;  // |t| at kmin
    // At the checkpoint: the first index not summed, the weights of the one
    // before, R and F, the beta values' state, and the moments of what was
    // summed (terms of both kinds, weights P), with the sum of |t|.
    std::int64_t index = 0;
    Real P = 0, Q = 0, R = 0, F = 0;
    BetaStep betas{};
    double tp[kMomentCount] = {}, tq[kMomentCount] = {}, wp[kMomentCount] = {}, wq[kMomentCount] = {};
    double absolute = 0;
    BetaStep mode{};  // the beta values' state at k0
    Real slope = 0;   // d F / d D of the whole series
};

} // namespace detail

namespace {

using detail::SeriesRecord;

// d F / d D of a series from, for each kind of term, the sum of its terms and
// of its terms times u_j = (j - k0) / scale (tail: d / d lambda of terms
// summed apart): d ln P_j / d lambda = j / lambda - 1, and 1 / (2 lambda) more
// for Q_j, which carries D = sqrt(2 lambda); Phi(-D) adds -phi(D).
Real SeriesSlope(Real D, Real lambda, Real k0, Real scale, Real p0, Real p1, Real q0, Real q1, Real tail)
{
    const Real dLambda = (k0 / lambda - 1) * (p0 + q0) + q0 / (2 * lambda) + scale / lambda * (p1 + q1) + tail;
    return D * dLambda - std::exp(-lambda) / std::sqrt(2 * std::numbers::pi_v<Real>);
}

// The weights of a run of SumSeries formed again in double (see NoRecorder),
// as the summing loops form them: downward P_j = P_{j+1} (j + 1) / lambda,
// upward P_j = P_{j-1} lambda / j, and Q alike. The quotient of each step is
// taken apart from the running product, so that only a multiplication lies on
// its chain; a weight is off by a few roundings of double a step.
void RunWeights(std::int64_t first, int step, std::size_t n, Real lambda, Real P, Real Q, double* p, double* q)
{
    double a = static_cast<double>(P), b = static_cast<double>(Q);
    const double L = static_cast<double>(lambda), inverse = 1 / L;
    if (step == 0) {
        p[0] = a;
        q[0] = b;
    } else if (step < 0) {
        for (std::size_t i = 0; i < n; ++i) {
            const double j = static_cast<double>(first - static_cast<std::int64_t>(i));
            a *= (j + 1) * inverse;
            b *= (j + 1.5) * inverse;
            p[i] = a;
            q[i] = b;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const double j = static_cast<double>(first + static_cast<std::int64_t>(i));
            a *= L / j;
            b *= L / (j + 0.5);
            p[i] = a;
            q[i] = b;
        }
    }
}

// Gathers the moments of a series and its checkpoint as SumSeries sums it.
class MomentRecorder {
public:
    MomentRecorder(SeriesRecord& record, PoissonRange range, Real lambda) : Record(record)
    {
        Record.k0 = range.k0;
        Record.kmin = range.kmin;
        Record.scale = 8 * std::sqrt(static_cast<double>(lambda)) + 1;
    }

    [[gnu::noinline]] void Run(std::int64_t first, int step, std::size_t n, const BetaPair* I, Real s, Real lambda,
                               Real P, Real Q)
    {
        double p[kRun], q[kRun];
        RunWeights(first, step, n, lambda, P, Q, p, q);
        const double sign = static_cast<double>(s), inverse = 1 / Record.scale;
        // The moments of the terms, both kinds side by side, then those of the
        // weights: each set of running sums fits the registers.
        using Pair = double __attribute__((vector_size(16)));
        Pair terms[kMomentCount] = {};
        double absolute = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double u = static_cast<double>(first + step * static_cast<std::int64_t>(i) - Record.k0) * inverse;
            Pair t = {sign * p[i] * static_cast<double>(I[i].p), q[i] * static_cast<double>(I[i].q)};
            absolute += std::fabs(t[0]) + std::fabs(t[1]);
            const Pair uu = {u, u};
#pragma GCC unroll 16
            for (int m = 0; m < kMomentCount; ++m) {
                terms[m] += t;
                t *= uu;
            }
        }
        Pair weights[kMomentCount] = {};
        for (std::size_t i = 0; i < n; ++i) {
            const double u = static_cast<double>(first + step * static_cast<std::int64_t>(i) - Record.k0) * inverse;
            Pair w = {p[i], q[i]};
            const Pair uu = {u, u};
#pragma GCC unroll 16
            for (int m = 0; m < kMomentCount; ++m) {
                weights[m] += w;
                w *= uu;
            }
        }
        for (int m = 0; m < kMomentCount; ++m) {
            Tp[m] += terms[m][0];
            Tq[m] += terms[m][1];
            Wp[m] += weights[m][0];
            Wq[m] += weights[m][1];
        }
        Absolute += absolute;
        if (first + step * static_cast<std::int64_t>(n - 1) == Record.kmin)
            Record.lowestTerm = std::fabs(p[n - 1] * static_cast<double>(I[n - 1].p)) +
                                std::fabs(q[n - 1] * static_cast<double>(I[n - 1].q));
    }

    void Checkpoint(std::int64_t index, Real P, Real Q, Real R, Real F, Real nextP, const BetaRecurrence& betas)
    {
        if (!(R * nextP >= kCheckpointLevel))
            return;
        Record.replayable = true;
        Record.index = index;
        Record.P = P;
        Record.Q = Q;
        Record.R = R;
        Record.F = F;
        Record.betas = betas.Current();
        std::copy(Tp, Tp + kMomentCount, Record.tp);
        std::copy(Tq, Tq + kMomentCount, Record.tq);
        std::copy(Wp, Wp + kMomentCount, Record.wp);
        std::copy(Wq, Wq + kMomentCount, Record.wq);
        Record.absolute = Absolute;
    }

    // d F / d D of the whole series summed.
    Real Slope(Real lambda, Real D) const
    {
        return SeriesSlope(D, lambda, static_cast<Real>(Record.k0), Record.scale, Tp[0], Tp[1], Tq[0], Tq[1], 0);
    }

private:
    SeriesRecord& Record;
    double Tp[kMomentCount] = {}, Tq[kMomentCount] = {}, Wp[kMomentCount] = {}, Wq[kMomentCount] = {};
    double Absolute = 0;
};

// The upward pass of a replayed series summed afresh from its checkpoint, in
// double: the terms and stops of SumUpward, each weight and beta difference
// stepped by a ratio formed apart from it (a multiplication on each running
// chain), the terms summed apart from F. Start: the first index, the weights
// of the one before, R and F there and the beta values' state; rError bounds
// how far R may be off from the series' own. The sum is taken where this R
// stops the pass; the terms between the first index where the series' own R
// might stop it and the last where it might not count to the spread.
struct Tail {
    Real value;     // F at the stop
    Real error;     // bound on its difference from the series' own, spread included
    Real slope;     // d / d lambda of the tail's terms
    Real absolute;  // sum of |t| over the tail
};

Tail SumTail(std::int64_t index, Real P, Real Q, Real R, Real F, BetaStep at, Real lambda, Real y, Real b, Real s,
             Real rError)
{
    const double L = static_cast<double>(lambda), Y = static_cast<double>(y), B = static_cast<double>(b);
    const double S = static_cast<double>(s);
    double p = static_cast<double>(P), q = static_cast<double>(Q), r = static_cast<double>(R);
    double ip = static_cast<double>(at.ip), iq = static_cast<double>(at.iq);
    double tp = static_cast<double>(at.tp), tq = static_cast<double>(at.tq);
    double sum = 0, absolute = 0, weights = 0, differences = 0, spread = 0, slope = 0, atStop = 0;
    bool uncertain = false, stopped = false;
    constexpr double u53 = 0x1p-53;
    double steps = 0;
    for (std::int64_t j = index;; ++j, ++steps) {
        const double jr = static_cast<double>(j);
        p *= L / jr;
        q *= L / (jr + 0.5);
        r -= p;
        const double a = S * p * ip, c = q * iq;
        sum += a + c;
        const double size = std::fabs(a) + std::fabs(c);
        absolute += size;
        weights += p + q;
        differences += std::fabs(tp) + std::fabs(tq);
        if (uncertain)
            spread += size;
        // d / d lambda as in SeriesSlope.
        if (!stopped)
            slope += a * (jr / L - 1) + c * (jr / L - 1 + 0.5 / L);
        const double nextP = ip - tp;
        // R as the series has it: off by rError, by the weights' drift and by
        // the rounding of the subtractions here; IP by the rounding of its
        // differences.
        const double drift = (3 * steps + 4) * u53;
        const double rBound = static_cast<double>(rError) + drift * weights + steps * u53 * std::fabs(r);
        const double margin = rBound * std::fabs(nextP) + std::fabs(r) * (4 * steps + 2) * u53 * (1 + differences);
        if (!uncertain && r * nextP < 2.5e-12 + margin)
            uncertain = true;
        if (!stopped && r * nextP < 2.5e-12) {
            stopped = true;
            atStop = sum;
        }
        bool last = r * nextP < 2.5e-12 - margin;
        if (!last && (j & 63) == 0) {
            platform::CheckFloatingPoint();
            if (jr > L && p * (std::fabs(ip) + 2) + q * (std::fabs(iq) + 2) < HalfGap(F + sum)) {
                // A check either side may see it otherwise: some 64 terms, each
                // below the gap.
                spread += 128 * HalfGap(F + sum);
                last = true;
            }
        }
        if (last) {
            const double total = stopped ? atStop : sum;
            // The tail's terms: their weights drift from the start's error, the
            // beta values by the rounding of their differences; the sum here
            // and the series' own round once a term.
            const double error = spread + absolute * (drift + 2 * u53) + weights * (4 * steps + 2) * u53 * (1 + differences) +
                                 steps * u53 * absolute + 2 * steps * 0x1p-64 * (1 + std::fabs(static_cast<double>(F)));
            return {F + total, error, slope, absolute};
        }
        ip = nextP;
        iq -= tq;
        tp *= Y * (jr + 0.5 + B) / (jr + 1.5);
        tq *= Y * (jr + 1 + B) / (jr + 2);
    }
}

struct Replay {
    Real value;
    Real error;  // bound on |value - the series summed at D2 from the record's mode|
    Real slope;  // d value / d D2
};


// |x| max |u| of the record at lambda2, what its Taylor remainder grows with.
Real ReplayReach(const SeriesRecord& record, Real lambda2)
{
    const Real x = std::log1p((lambda2 - record.lambda) / record.lambda) * record.scale;
    const auto spread = std::max(record.k0 - record.kmin, record.index - record.k0);
    return std::fabs(x) * static_cast<Real>(spread) / record.scale;
}

// The series of another mode k from a record: the beta values of both kinds
// follow the same linear recurrences from any mode, so those summed from k
// are rho V_j + kappa of the record's V_j (rho the ratio of the differences at
// k, kappa what the values there then leave), and its weights are the
// record's scaled to the weights at k.
struct ModeShift {
    Real rhoP = 1, kappaP = 0, rhoQ = 1, kappaQ = 0;
    bool valid = true;
    Real P = 0, Q = 0;  // the record's weights at k
};

ModeShift ShiftTo(const SeriesRecord& record, std::int64_t k, Real y, Real b)
{
    ModeShift shift{1, 0, 1, 0, true, record.P0, record.Q0};
    if (k == record.k0)
        return shift;
    // The record's state and weights at k, stepped as its own passes step.
    BetaStep state = record.mode;
    BetaPair values[kRun];
    const Real L = record.lambda;
    if (k > record.k0) {
        for (std::int64_t j = record.k0 + 1; j <= k; j += kRun)
            StepUp(state, y, b, j, static_cast<std::size_t>(std::min<std::int64_t>(kRun, k - j + 1)), values);
        for (std::int64_t j = record.k0 + 1; j <= k; ++j) {
            const Real jr = static_cast<Real>(j);
            shift.P = shift.P * L / jr;
            shift.Q = shift.Q * L / (jr + 0.5L);
        }
    } else {
        for (std::int64_t j = record.k0 - 1; j >= k; j -= kRun)
            StepDown(state, y, b, j, static_cast<std::size_t>(std::min<std::int64_t>(kRun, j - k + 1)), values);
        for (std::int64_t j = record.k0 - 1; j >= k; --j) {
            const Real jr = static_cast<Real>(j);
            shift.P = shift.P * (jr + 1) / L;
            shift.Q = shift.Q * (jr + 1.5L) / L;
        }
    }
    const BetaStep target = ModeState(y, b, static_cast<std::int32_t>(k));
    // Both differences stand for the same one, so rho is within a hair of 1;
    // where one has sunk out of range (or the two disagree) there is nothing
    // to replay, and no quotient is formed that could overflow or divide by
    // zero.
    const auto comparable = [](Real a, Real b) { return std::fabs(a) <= 2 * std::fabs(b) && std::fabs(b) <= 2 * std::fabs(a) && std::fabs(b) > 0; };
    if (!comparable(target.tp, state.tp) || !comparable(target.tq, state.tq)) {
        shift.valid = false;
        return shift;
    }
    shift.rhoP = target.tp / state.tp;
    shift.kappaP = target.ip - shift.rhoP * state.ip;
    shift.rhoQ = target.tq / state.tq;
    shift.kappaQ = target.iq - shift.rhoQ * state.iq;
    return shift;
}

// How a replay at D2 moves the record's terms: D2's own Poisson mode k, the
// shift of the beta values to it, x = ln(lambda2 / lambda) scale, the factors
// rP and rQ between the weights at k and the record's moved there by
// exp(x u_k), and rMax, the most a term of the record grows by on its way to
// the replay (the larger factor times exp(x u_j) at the far end of the
// record's range). Where the shift is not valid, only it and k are set.
struct ReplayStart {
    Real lambda2 = 0, x = 0;
    std::int64_t k = 0;
    ModeShift shift;
    Real rP = 1, rQ = 1;
    Real reach = 0, rMax = 1;
};

ReplayStart StartReplay(const SeriesRecord& record, Real D2, Real y, Real b)
{
    ReplayStart start;
    start.lambda2 = D2 * D2 / 2;
    start.k = Range(start.lambda2).k0;
    start.x = std::log1p((start.lambda2 - record.lambda) / record.lambda) * record.scale;
    start.shift = ShiftTo(record, start.k, y, b);
    if (!start.shift.valid)
        return start;
    const ModeWeights mode = WeightsAtMode(start.k, D2, start.lambda2);
    const Real atK = std::exp(start.x * static_cast<Real>(start.k - record.k0) / record.scale);
    start.rP = mode.p0 / (start.shift.P * atK);
    start.rQ = mode.q0 / (start.shift.Q * atK);
    start.reach = ReplayReach(record, start.lambda2);
    const Real grow = std::exp(start.reach);
    start.rMax = std::max(std::fabs(start.rP * start.shift.rhoP), std::fabs(start.rQ * start.shift.rhoQ)) * grow;
    return start;
}

// The record's series replayed at D2, from D2's own Poisson mode k (within
// the replay's reach that is at most some 1700 indices from the record's):
// the sums at the checkpoint from the moments, the tail summed afresh. The
// error bounds what both sums' rounding, the moments' rounding in double and
// their Taylor remainder, the terms at the lower end and the uncertain stop
// can make of the difference from the series itself.
Replay ReplaySeries(const SeriesRecord& record, Real D2, Real y, Real b, Real s)
{
    const ReplayStart start = StartReplay(record, D2, y, b);
    const ModeShift& shift = start.shift;
    if (!shift.valid)
        return {0, std::numeric_limits<Real>::infinity(), std::numeric_limits<Real>::quiet_NaN()};
    const Real lambda2 = start.lambda2, x = start.x;
    const std::int64_t k = start.k;
    const Real rP = start.rP, rQ = start.rQ;

    Real shiftP = 0, shiftQ = 0, shiftWp = 0, shiftWq = 0, c = 1;
    for (int m = 1; m < kMomentCount; ++m) {
        c *= x / m;
        shiftP += c * record.tp[m];
        shiftQ += c * record.tq[m];
        shiftWp += c * record.wp[m];
        shiftWq += c * record.wq[m];
    }
    const Real alphaP = shift.rhoP * rP - 1, alphaQ = shift.rhoQ * rQ - 1;
    const Real F = record.F + (detail::StandardNormalCdf(-D2) - record.Phi) + alphaP * record.tp[0] +
                   (1 + alphaP) * shiftP + alphaQ * record.tq[0] + (1 + alphaQ) * shiftQ +
                   s * shift.kappaP * rP * (record.wp[0] + shiftWp) + shift.kappaQ * rQ * (record.wq[0] + shiftWq);
    const Real R = record.R - (rP - 1) * record.wp[0] - rP * shiftWp;
    const Real last = std::exp(x * static_cast<Real>(record.index - 1 - record.k0) / record.scale);
    const Real P = record.P * rP * last, Q = record.Q * rQ * last;
    const BetaStep at = {shift.rhoP * record.betas.ip + shift.kappaP, shift.rhoQ * record.betas.iq + shift.kappaQ,
                         shift.rhoP * record.betas.tp, shift.rhoQ * record.betas.tq};

    constexpr Real u64 = 0x1p-64L, u53 = 0x1p-53L;
    const Real reach = start.reach, rMax = start.rMax;
    const Real n = static_cast<Real>(record.index - record.kmin);
    const Real moved = static_cast<Real>(std::abs(k - record.k0));
    const Real steps = static_cast<Real>(std::max(record.k0 - record.kmin, record.index - record.k0)) + moved;
    const Real absolute = 1.001L * record.absolute;
    const Real weights = 1.001L * (std::fabs(record.wp[0]) + std::fabs(record.wq[0]));
    const Real kappa = std::fabs(shift.kappaP) + std::fabs(shift.kappaQ);
    Real taylor = rMax;
    for (int m = 1; m <= kMomentCount; ++m)
        taylor *= reach / m;
    // How far the moments' corrections reach, relative to the terms.
    const Real change = std::fabs(alphaP) + std::fabs(alphaQ) + std::fabs(rP - 1) + rMax - 1 + taylor + kappa;
    // Each sum: its weights and beta values rounded twice a step from their
    // mode, a term twice, the running sum (below 1 + the terms' size) once a
    // term; then the moments in double, their Taylor remainder, and the
    // lowest terms, which the two sums may take from up to moved + 1 indices
    // apart (see detail::ReplayLowestTermsBound).
    // (A moment is summed in double a run at a time, at most kRun terms, and
    // the runs' sums then one after another, one run to every kRun terms but
    // for the first few short runs upward; a run's weights are formed again
    // from its first, by up to kRun steps of three roundings each.)
    const Real rounding = (4 * kRun + n / kRun + 18) * u53;
    const Real errorF = (1 + rMax) * ((2 * steps + 4) * u64 * (absolute + 2 * weights) + n * u64 * (1 + absolute)) +
                        2 * rounding * (absolute + weights) * change + taylor * (absolute + weights) +
                        detail::ReplayLowestTermsBound(record.lowestTerm, rMax, moved, record.lambda);
    // R and the weights the same way (R stays below 1/2).
    const Real errorR = (1 + rMax) * ((2 * steps + 4) * u64 + n * u64) * 0.5L + rounding * change + taylor;
    // The weights and beta state at the checkpoint, relative.
    const Real errorWeights = 2 * (2 * steps + 8) * u64 + taylor;

    // The tail from the checkpoint, unless R might already have stopped the
    // pass (its weights off by errorWeights).
    if (!(R * at.ip > 2.5e-12L + 2 * (errorR + errorWeights * std::fabs(R))))
        return {F, std::numeric_limits<Real>::infinity(), std::numeric_limits<Real>::quiet_NaN()};
    const Tail tail = SumTail(record.index, P, Q, R, F, at, lambda2, y, b, s, errorR + errorWeights * std::fabs(R));
    const Real tailError = tail.error + tail.absolute * errorWeights;
    // The slope: the moments' part as the terms' weights move with lambda
    // (with the record's mode k0, as the factor exp(x u_j) holds the rest),
    // and the tail's.
    Real sumP = 0, sumQ = 0, sumWp = 0, sumWq = 0, slopeP = 0, slopeQ = 0, slopeWp = 0, slopeWq = 0;
    c = 1;
    for (int m = 0; m < kMomentCount; ++m) {
        sumP += c * record.tp[m];
        sumQ += c * record.tq[m];
        sumWp += c * record.wp[m];
        sumWq += c * record.wq[m];
        if (m + 1 < kMomentCount) {
            slopeP += c * record.tp[m + 1];
            slopeQ += c * record.tq[m + 1];
            slopeWp += c * record.wp[m + 1];
            slopeWq += c * record.wq[m + 1];
        }
        c *= x / (m + 1);
    }
    const Real slope = SeriesSlope(D2, lambda2, static_cast<Real>(record.k0), record.scale,
                                   rP * (shift.rhoP * sumP + s * shift.kappaP * sumWp),
                                   rP * (shift.rhoP * slopeP + s * shift.kappaP * slopeWp),
                                   rQ * (shift.rhoQ * sumQ + shift.kappaQ * sumWq),
                                   rQ * (shift.rhoQ * slopeQ + shift.kappaQ * slopeWq), tail.slope);
    // A stop on the halving check may move by a check or two, over terms that
    // no longer change a sum.
    return {tail.value, errorF + tailError, slope};
}

} // namespace

Real detail::ReplayLowestTermsBound(Real lowestTerm, Real rMax, Real moved, Real lambda)
{
    return (moved + 2) * lowestTerm * rMax * std::exp(9 * (moved + 2) / std::sqrt(lambda));
}

struct tNon_central_t_cdf_at::Betas : BetaTable {
    using BetaTable::BetaTable;
    std::vector<SeriesRecord> Records;  // of long series, the latest last
};

tNon_central_t_cdf_at::tNon_central_t_cdf_at(Real df, Real x)
    : Df(df), X(x), Plain(std::make_unique<tNon_central_t_distribution>(df, 1))
{
    platform::FaultScope scope;
    detail::RequireNumber(x);
    if (Plain->InSupport(x))
        Table = std::make_unique<Betas>(x * x / (x * x + df), df / 2);
    scope.Check();
}

tNon_central_t_cdf_at::~tNon_central_t_cdf_at() = default;

Real tNon_central_t_cdf_at::Cdf(Real delta) { return Evaluate(delta, true); }

Real tNon_central_t_cdf_at::Estimate(Real delta)
{
    if (const SeriesRecord* record = Nearest(delta)) {
        const Approximation replay = Replayed(*record, delta);
        if (replay.error <= 1e-10L)
            return replay.value;
    }
    return Evaluate(delta, false);
}

Real tNon_central_t_cdf_at::CdfComparedWith(Real delta, Real p, Real& error)
{
    error = 0;
    if (const SeriesRecord* record = Nearest(delta)) {
        const auto replay = Replayed(*record, delta);
        if (std::fabs(replay.value - p) > replay.error) {
            error = replay.error;
            return replay.value;
        }
    }
    return Cdf(delta);
}

Real tNon_central_t_cdf_at::Slope(Real delta)
{
    if (HasLast && delta == LastDelta)
        return LastSlope;
    const SeriesRecord* record = Nearest(delta);
    if (!record)
        return std::numeric_limits<Real>::quiet_NaN();
    if (record->lambda == delta * delta / 2)
        return record->slope;
    Replayed(*record, delta);
    return LastSlope;
}

tNon_central_t_cdf_at::Approximation tNon_central_t_cdf_at::Replayed(const detail::SeriesRecord& record, Real delta)
{
    platform::FaultScope scope;
    const Real x = record.complement ? -X : X;
    const Replay replay = ReplaySeries(record, std::fabs(delta), x * x / (x * x + Df), Df / 2, x >= 0 ? 1 : -1);
    scope.Check();
    HasLast = true;
    LastDelta = delta;
    LastSlope = replay.slope;
    return {record.complement ? 1 - replay.value : replay.value, replay.error};
}

detail::ReplayLowEnd detail::LowEndOfReplay(const tNon_central_t_cdf_at& at, Real delta)
{
    ReplayLowEnd end;
    const SeriesRecord* record = at.Nearest(delta);
    if (!record)
        return end;
    platform::FaultScope scope;
    const Real x = record->complement ? -at.X : at.X;
    const Real D2 = std::fabs(delta);
    const ReplayStart start = StartReplay(*record, D2, x * x / (x * x + at.Df), at.Df / 2);
    const PoissonRange range = Range(start.lambda2);
    scope.Check();
    if (!start.shift.valid)
        return end;
    end.replayed = true;
    end.lambda = record->lambda;
    end.kmin = record->kmin;
    end.k0 = record->k0;
    end.replayKmin = range.kmin;
    end.replayK0 = range.k0;
    end.lowestTerm = record->lowestTerm;
    end.rMax = start.rMax;
    return end;
}

// The record to replay at delta: the one nearest in lambda within reach;
// none where delta's series is short or lies beyond the series' range.
const detail::SeriesRecord* tNon_central_t_cdf_at::Nearest(Real delta) const
{
    if (!Table || Table->Records.empty() || std::isnan(delta) || std::fabs(delta) < Tolerance)
        return nullptr;
    const Real lambda = delta * delta / 2;
    if (lambda > LargeValue)
        return nullptr;
    const PoissonRange range = Range(lambda);
    if (range.k0 - range.kmin <= kLongestTabled)
        return nullptr;
    const bool complement = delta < 0;
    const SeriesRecord* best = nullptr;
    Real bestReach = kReplayReach;
    for (const SeriesRecord& record : Table->Records) {
        if (record.complement != complement || !record.replayable)
            continue;
        const Real reach = ReplayReach(record, lambda);
        if (reach <= bestReach) {
            bestReach = reach;
            best = &record;
        }
    }
    return best;
}

Real tNon_central_t_cdf_at::Evaluate(Real delta, bool exact)
{
    platform::FaultScope scope;
    // The checks of SetParameters on the non-centrality.
    CheckArgument(1305, delta, -LargeValue);
    CheckArgument(1303, delta, LargeValue);
    if (std::fabs(delta) < Tolerance || !Table) {
        Plain->SetParameters(Df, delta, 0);
        return Plain->Cdf(X);
    }

    // As tNon_central_t_distribution::Cdf, with the beta values from the table.
    const bool complement = delta < 0;
    const Real D = complement ? -delta : delta;
    const Real x = complement ? -X : X;
    const Real lambda = D * D / 2;
    const PoissonRange range = Range(lambda);
    Real F;
    if (range.k0 - range.kmin <= kLongestTabled) {
        Table->Prepare(range, exact);
        const Real normalTail = detail::StandardNormalCdf(-D);
        F = exact ? SumSeries(D, x >= 0 ? 1 : -1, lambda, range, *Table, normalTail)
                  : SumSeries<double>(D, x >= 0 ? 1 : -1, lambda, range, *Table, normalTail);
    } else {
        // Summed as the plain Cdf sums it, whether exact or not, and recorded.
        SeriesRecord record;
        record.complement = complement;
        record.lambda = lambda;
        const ModeWeights mode = WeightsAtMode(range.k0, D, lambda);
        record.P0 = mode.p0;
        record.Q0 = mode.q0;
        record.Phi = detail::StandardNormalCdf(-D);
        BetaRecurrence betas(x * x / (x * x + Df), Df / 2, range.k0);
        record.mode = betas.Origin();
        MomentRecorder recorder(record, range, lambda);
        F = SumSeries(D, x >= 0 ? 1 : -1, lambda, range, betas, detail::StandardNormalCdf(-D), recorder);
        record.slope = recorder.Slope(lambda, D);
        std::vector<SeriesRecord>& records = Table->Records;
        if (records.size() == kRecordsKept)
            records.erase(records.begin());
        records.push_back(record);
    }

    if (complement)
        F = 1 - F;
    scope.Check();
    return F;
}

} // namespace distrib
