// The non-central t distribution: T = (Z + delta) / sqrt(V / nu).
//
// Cdf and Density sum a Poisson-weighted series of incomplete beta functions
// (and of their derivatives) outward from the Poisson mode k0: backward down to
// k0 - 8 sqrt(lambda), forward until the neglected half Poisson mass times the
// next beta value is below 2.5e-12. Neighbouring beta values come from the two
// at k0 by recurrence.

#include "Internal.h"

#include <algorithm>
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
    const Real b = nu / 2;
    const Real lambda = D * D / 2;
    const PoissonRange range = Range(lambda);
    const Real k = range.k0;
    const Real s = x >= 0 ? 1 : -1;
    const Real x2 = x * x;
    const Real y = x2 / (x2 + nu);

    const Real lnLambda = std::log(lambda);
    const Real lnGammaB = detail::LnGamma(b);
    const Real P0 = 0.5L * std::exp(k * lnLambda - lambda - detail::LnGamma(k + 1));
    const Real Q0 = 0.5L * D * std::exp(k * lnLambda - lambda - 0.5L * kLn2 - detail::LnGamma(k + 1.5L));
    const Real IP0 = detail::IncompleteBetaI(y, k + 0.5L, b);
    const Real IQ0 = detail::IncompleteBetaI(y, k + 1, b);
    // I_y(k0 + 1/2, b) - I_y(k0 + 3/2, b) and I_y(k0 + 1, b) - I_y(k0 + 2, b).
    const Real TP0 = detail::ScaledBetaTerm(
        detail::LnGamma(k + 0.5L + b) - detail::LnGamma(k + 1.5L) - lnGammaB, y, k + 0.5L, b);
    const Real TQ0 = detail::ScaledBetaTerm(
        detail::LnGamma(k + 1 + b) - detail::LnGamma(k + 2) - lnGammaB, y, k + 1, b);

    Real R = 0.5L - P0;  // half Poisson mass not yet used
    Real F = detail::StandardNormalCdf(-D) + s * P0 * IP0 + Q0 * IQ0;

    // Backward pass down to kmin.
    {
        Real P = P0, Q = Q0, IP = IP0, IQ = IQ0, TP = TP0, TQ = TQ0;
        for (std::int64_t j = static_cast<std::int64_t>(range.k0) - 1; j >= range.kmin; --j) {
            const Real jr = static_cast<Real>(j);
            P = P * (jr + 1) / lambda;
            Q = Q * (jr + 1.5L) / lambda;
            R -= P;
            if (y > 0) {
                TP = TP * (jr + 1.5L) / ((jr + 0.5L + b) * y);
                TQ = TQ * (jr + 2) / ((jr + 1 + b) * y);
            }
            IP += TP;
            IQ += TQ;
            F += s * P * IP + Q * IQ;
        }
    }

    // Forward pass until the neglected terms are bounded by 2.5e-12. The bound
    // rests on R, the remainder of the half Poisson mass by subtraction; where
    // the computed weights sum to slightly less than one half R stops shrinking
    // above 2.5e-12, and where y is 1 or nearly so IP - TP stays near 1, so the
    // bound is never met. The pass therefore also ends once no further term can
    // change F: beyond the mode P and Q only shrink and IP, IQ move by less
    // than 2, so when P (|IP| + 2) + Q (|IQ| + 2) is below half the gap from F
    // to its neighbouring long doubles, every later sum rounds back to F.
    {
        Real P = P0, Q = Q0, IP = IP0, IQ = IQ0, TP = TP0, TQ = TQ0;
        for (std::int64_t j = static_cast<std::int64_t>(range.k0) + 1;; ++j) {
            const Real jr = static_cast<Real>(j);
            P = P * lambda / jr;
            Q = Q * lambda / (jr + 0.5L);
            R -= P;
            IP -= TP;
            IQ -= TQ;
            F += s * P * IP + Q * IQ;
            TP = TP * y * (jr - 0.5L + b) / (jr + 0.5L);
            TQ = TQ * y * (jr + b) / (jr + 1);
            if (R * (IP - TP) < 2.5e-12L)
                break;
            if ((j & 63) == 0) {
                platform::CheckFloatingPoint();
                if (jr > lambda && P * (std::fabs(IP) + 2) + Q * (std::fabs(IQ) + 2) < HalfGap(F))
                    break;
            }
        }
    }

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

} // namespace distrib
