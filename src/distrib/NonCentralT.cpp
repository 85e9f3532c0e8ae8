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


// I_y(j + 1/2, b) and I_y(j + 1, b), the two incomplete beta values of term j.
struct BetaPair {
    Real p, q;
};

// The state of the beta recurrences at one index j: the two values, and the
// differences TP = I_y(j + 1/2, b) - I_y(j + 3/2, b) and TQ = I_y(j + 1, b) -
// I_y(j + 2, b).
struct BetaStep {
    Real ip, iq, tp, tq;
};

// The most values a recurrence produces at once. Summing the series in runs,
// first the beta values of a run and then its weighted terms, keeps each loop's
// running values within the eight registers of the x87 unit; one loop carrying
// all of them spills them to memory on every term and runs at half the speed.
// Either order of evaluation gives the same values, rounding for rounding.
constexpr std::size_t kRun = 256;

// The beta values at j, j - 1, ..., j - n + 1 into out, from the state at
// j + 1, which is left at j - n + 1.
void StepDown(BetaStep& state, Real y, Real b, std::int64_t j, std::size_t n, BetaPair* out)
{
    Real ip = state.ip, iq = state.iq, tp = state.tp, tq = state.tq;
    if (y > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            const Real jr = static_cast<Real>(j - static_cast<std::int64_t>(i));
            tp = tp * (jr + 1.5L) / ((jr + 0.5L + b) * y);
            tq = tq * (jr + 2) / ((jr + 1 + b) * y);
            ip += tp;
            iq += tq;
            out[i] = {ip, iq};
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            ip += tp;
            iq += tq;
            out[i] = {ip, iq};
        }
    }
    state = {ip, iq, tp, tq};
}

// The beta values at j, j + 1, ..., j + n - 1 into out, from the state at
// j - 1, which is left at j + n - 1.
void StepUp(BetaStep& state, Real y, Real b, std::int64_t j, std::size_t n, BetaPair* out)
{
    Real ip = state.ip, iq = state.iq, tp = state.tp, tq = state.tq;
    for (std::size_t i = 0; i < n; ++i) {
        const Real jr = static_cast<Real>(j + static_cast<std::int64_t>(i));
        ip -= tp;
        iq -= tq;
        tp = tp * y * (jr - 0.5L + b) / (jr + 0.5L);
        tq = tq * y * (jr + b) / (jr + 1);
        out[i] = {ip, iq};
    }
    state = {ip, iq, tp, tq};
}

// The state at the Poisson mode k0, where every evaluation of the series
// starts: the two incomplete beta functions and their differences to the next
// index.
BetaStep ModeState(Real y, Real b, std::int32_t k0)
{
    const Real k = k0;
    const Real lnGammaB = detail::LnGamma(b);
    return {detail::IncompleteBetaI(y, k + 0.5L, b), detail::IncompleteBetaI(y, k + 1, b),
            detail::ScaledBetaTerm(detail::LnGamma(k + 0.5L + b) - detail::LnGamma(k + 1.5L) - lnGammaB, y,
                                   k + 0.5L, b),
            detail::ScaledBetaTerm(detail::LnGamma(k + 1 + b) - detail::LnGamma(k + 2) - lnGammaB, y, k + 1, b)};
}

// The length of the upward run that follows one of length n: short at first,
// as most series end within a few dozen terms above the mode, and growing.
std::size_t NextUpRun(std::size_t n) { return std::min(2 * n, kRun); }
constexpr std::size_t kFirstUpRun = 16;

// A run of the upward pass: the values at j, ..., j + n, one more than the
// terms it serves, as each term's stopping test looks at the next value.
struct UpRun {
    const BetaPair* values;
    std::size_t n;
};

// The incomplete beta values of the series by recurrence from those at the
// mode k0, in runs, as the plain Cdf uses them.
class BetaRecurrence {
public:
    BetaRecurrence(Real y, Real b, std::int32_t k0) : Y(y), B(b), K0(k0), Start(ModeState(y, b, k0)) {}

    BetaPair Mode() const { return {Start.ip, Start.iq}; }

    // The values at j, j - 1, ..., j - n + 1 (n at most kRun), the pass
    // running down from k0 - 1.
    const BetaPair* Down(std::int64_t j, std::size_t n)
    {
        if (j == K0 - 1)
            State = Start;
        StepDown(State, Y, B, j, n, Buffer);
        return Buffer;
    }

    // The next run of the pass running up from k0 + 1, whose values start at
    // j.
    UpRun Up(std::int64_t j)
    {
        if (j == K0 + 1) {
            State = Start;
            Length = kFirstUpRun;
            StepUp(State, Y, B, j, Length + 1, Buffer);
        } else {
            Buffer[0] = Buffer[Length];
            Length = NextUpRun(Length);
            StepUp(State, Y, B, j + 1, Length, Buffer + 1);
        }
        return {Buffer, Length};
    }

private:
    Real Y, B;
    std::int64_t K0;
    BetaStep Start;
    BetaStep State{};
    std::size_t Length = 0;
    BetaPair Buffer[kRun + 1];
};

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
            At(range.kmin);
        K0 = range.k0;
    }

    BetaPair Mode() { return At(K0); }

    // As BetaRecurrence::Down.
    const BetaPair* Down(std::int64_t j, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            Buffer[i] = At(j - static_cast<std::int64_t>(i));
        return Buffer;
    }

    // As BetaRecurrence::Up.
    UpRun Up(std::int64_t j)
    {
        std::size_t first = 0;
        if (j == K0 + 1) {
            Length = kFirstUpRun;
        } else {
            Buffer[0] = Buffer[Length];
            Length = NextUpRun(Length);
            first = 1;
        }
        for (std::size_t i = first; i <= Length; ++i)
            Buffer[i] = At(j + static_cast<std::int64_t>(i));
        return {Buffer, Length};
    }

private:
    const BetaPair& At(std::int64_t j)
    {
        if (j >= Anchor) {
            const std::size_t i = static_cast<std::size_t>(j - Anchor);
            if (i >= Upward.size()) [[unlikely]]
                GrowUp(i + 1);
            return Upward[i];
        }
        const std::size_t i = static_cast<std::size_t>(Anchor - 1 - j);
        if (i >= Downward.size()) [[unlikely]]
            GrowDown(i + 1);
        return Downward[i];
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
    }

    // To hold the indices Anchor - 1, ..., Anchor - size.
    [[gnu::noinline]] void GrowDown(std::size_t size)
    {
        const std::size_t held = Downward.size();
        Downward.resize(size);
        StepDown(Low, Y, B, Anchor - 1 - static_cast<std::int64_t>(held), size - held, &Downward[held]);
    }

    Real Y, B;
    std::int64_t Anchor = 0, K0 = 0;
    std::vector<BetaPair> Upward;    // indices Anchor, Anchor + 1, ...
    std::vector<BetaPair> Downward;  // indices Anchor - 1, Anchor - 2, ...
    BetaStep High{}, Low{};          // the recurrences' state at the highest and lowest index held
    std::size_t Length = 0;
    BetaPair Buffer[kRun + 1];
};

// F(x) for D = |delta| > 0 after the reflection, s the sign of x: Phi(-D) and
// the Poisson-weighted terms, summed from the mode k0 down to kmin, then up
// until the neglected terms are bounded by 2.5e-12. Betas supplies the
// incomplete beta values in runs, as BetaRecurrence does.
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
template <class Number = Real, class Betas>
Real SumSeries(Real D, Real s, Real lambda, PoissonRange range, Betas& betas)
{
    const Real k = range.k0;
    const Real lnLambda = std::log(lambda);
    const Real P0 = 0.5L * std::exp(k * lnLambda - lambda - detail::LnGamma(k + 1));
    const Real Q0 = 0.5L * D * std::exp(k * lnLambda - lambda - 0.5L * kLn2 - detail::LnGamma(k + 1.5L));

    const BetaPair I0 = betas.Mode();
    Number R = 0.5L - P0;  // half Poisson mass not yet used
    Number F = detail::StandardNormalCdf(-D) + s * P0 * I0.p + Q0 * I0.q;
    const Number L = lambda, S = s;

    {
        Number P = P0, Q = Q0;
        for (std::int64_t j = static_cast<std::int64_t>(range.k0) - 1; j >= range.kmin;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(kRun, j - range.kmin + 1));
            const BetaPair* I = betas.Down(j, n);
            for (std::size_t i = 0; i < n; ++i, --j) {
                const Number jr = static_cast<Number>(j);
                P = P * (jr + 1) / L;
                Q = Q * (jr + Number(1.5)) / L;
                R -= P;
                F += S * P * Number(I[i].p) + Q * Number(I[i].q);
            }
        }
    }

    {
        Number P = P0, Q = Q0;
        for (std::int64_t j = static_cast<std::int64_t>(range.k0) + 1;;) {
            const UpRun run = betas.Up(j);
            const BetaPair* I = run.values;
            for (std::size_t i = 0; i < run.n; ++i, ++j) {
                const Number jr = static_cast<Number>(j);
                P = P * L / jr;
                Q = Q * L / (jr + Number(0.5));
                R -= P;
                F += S * P * Number(I[i].p) + Q * Number(I[i].q);
                if (R * Number(I[i + 1].p) < Number(2.5e-12L))
                    return F;
                if ((j & 63) == 0) {
                    platform::CheckFloatingPoint();
                    if (jr > L && P * (std::fabs(Number(I[i].p)) + 2) + Q * (std::fabs(Number(I[i].q)) + 2) < HalfGap(F))
                        return F;
                }
            }
        }
    }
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

    // F(x; nu, delta) = 1 - F(-x; nu, -delta).
    const bool complement = Delta < 0;
    const Real D = complement ? -Delta : Delta;
    if (complement)
        x = -x;

    const Real nu = Df;
    const Real lambda = D * D / 2;
    const PoissonRange range = Range(lambda);
    const Real x2 = x * x;
    BetaRecurrence betas(x2 / (x2 + nu), nu / 2, range.k0);
    Real F = SumSeries(D, x >= 0 ? 1 : -1, lambda, range, betas);

    if (complement)
        F = 1 - F;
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

// A longer series (lambda above some 270000, delta above some 730) is summed
// by recurrence as in the plain Cdf: there the fixed work is small beside the
// terms, and streaming a table of megabytes through the cache costs more than
// the recurrences it saves.
constexpr std::int32_t kLongestTabled = 4096;

struct tNon_central_t_cdf_at::Betas : BetaTable {
    using BetaTable::BetaTable;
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

Real tNon_central_t_cdf_at::Estimate(Real delta) { return Evaluate(delta, false); }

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
        F = exact ? SumSeries(D, x >= 0 ? 1 : -1, lambda, range, *Table)
                  : SumSeries<double>(D, x >= 0 ? 1 : -1, lambda, range, *Table);
    } else {
        BetaRecurrence betas(x * x / (x * x + Df), Df / 2, range.k0);
        F = SumSeries(D, x >= 0 ? 1 : -1, lambda, range, betas);
    }

    if (complement)
        F = 1 - F;
    scope.Check();
    return F;
}

} // namespace distrib
