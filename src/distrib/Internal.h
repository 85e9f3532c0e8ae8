#pragma once
// Private helpers of the distributions library.
//
// The public free functions of distrib.h bracket their work with a
// platform::FaultScope and check the floating-point flags before they return.
// Inside the library the code calls the unbracketed versions below, so one
// public operation pays for one scope; loops without a step limit call
// platform::CheckFloatingPoint() on every pass so that a NaN or an infinity
// ends them with the matching error.

#include "distrib.h"

#include "FloatingPoint.h"

#include <cmath>

namespace distrib::detail {

// A NaN argument behaves like the comparison of a NaN on a trapping unit: it
// raises the invalid-operation error.
inline void RequireNumber(Real x)
{
    if (std::isnan(x))
        throw platform::EInvalidOp();
}
inline void RequireNumber(std::int32_t) {}

// Runs one public operation: NaN arguments refused, then the unbracketed
// function inside its own fault scope, checked before the result is returned.
template <class Result, class... Params, class... Args>
Result Checked(Result (*function)(Params...), Args... args)
{
    platform::FaultScope scope;
    (RequireNumber(args), ...);
    const Result result = function(args...);
    scope.Check();
    return result;
}

Real IntegerPower(Real base, std::int32_t n);
Real RealPower(Real base, Real exponent);
std::int32_t FloorToInteger(Real x);
// Nearest integer, halves to the even neighbour (x must fit the result).
std::int64_t RoundToInteger(Real x);

Real LnGamma(Real x);
Real IncompleteGammaSeries(Real x, Real a);
Real IncompleteGammaFraction(Real x, Real a);
Real IncompleteGammaP(Real x, Real a);
Real IncompleteBetaFraction(Real x, Real a, Real b);
// Runs under its own guard: any error inside gives 1, and the flags raised
// inside do not reach the caller.
Real IncompleteBetaI(Real x, Real a, Real b);

// exp(logFactor) * y^ey * (1 - y)^eOneMinusY for 0 <= y <= 1, evaluated on the
// logarithmic scale so that a large factor and a small power do not overflow
// on the way to a representable product. A zero base is raised as RealPower
// does it (0 for a positive exponent, 1 for a zero exponent, division by zero
// for a negative one).
Real ScaledBetaTerm(Real logFactor, Real y, Real ey, Real eOneMinusY);

// IncompleteBetaI(x, a, b), bit for bit, with the term
// x^a (1 - x)^b Gamma(a + b) / (Gamma(a + 1) Gamma(b)) that is I_x(a, b) -
// I_x(a + 1, b), formed from the same power of x and 1 - x; for callers that
// need both at more than one a with the same x and b, and hand in ln Gamma(b),
// ln x and ln(1 - x).
struct BetaWithTerm {
    Real i, term;
};
BetaWithTerm IncompleteBetaWithTerm(Real x, Real a, Real b, Real lnGammaB, Real lnX, Real lnOneMinusX);

// Standard normal probability P(Z <= z) through P(1/2, z^2/2).
Real StandardNormalCdf(Real z);

// The lowest terms of a replayed non-central t series (tNon_central_t_cdf_at).
// A long series summed at lambda is recorded from its cut-off kmin =
// floor(lambda - 8 sqrt(lambda)) up; a replay at a nearby lambda2 sums the
// recorded terms with lambda2's Poisson weights, while the series at lambda2
// itself starts from its own cut-off. Where the two Poisson modes lie `moved`
// indices apart, the cut-offs lie at most moved + 1 apart, so the terms that
// one sum takes and the other does not are among the lowest moved + 2 of the
// sum that starts lower. The bound returned is at least the sum of
// P_j I_y(j + 1/2, b) + Q_j I_y(j + 1, b), with lambda2's weights, over the
// lowest moved + 2 indices from the record's cut-off, and at least that from
// the cut-off of the series at lambda2: whichever of the two lies lower, it
// holds the terms by which the sums differ. It is formed from lowestTerm, that
// sum's term at kmin with the record's own weights, and rMax, the most by
// which the replay moves a term of the record to lambda2's weights; the terms
// above kmin grow as the Poisson weights do (the beta values only shrink
// upward), 8 sigma below the mode by a factor of about exp(8 / sigma) an index
// (sigma = sqrt(lambda)).
Real ReplayLowestTermsBound(Real lowestTerm, Real rMax, Real moved, Real lambda);

// What the replay of `at` at delta rests the bound above on: the record it
// replays, the Poisson mode and cut-off of the series at delta, and the
// replay's rMax. replayed is false where `at` holds no record within reach of
// delta, or its record does not shift to delta's mode; either way `at`
// answers from the series itself.
struct ReplayLowEnd {
    bool replayed = false;
    Real lambda = 0;                            // the record's
    std::int64_t kmin = 0, k0 = 0;              // the record's cut-off and mode
    std::int64_t replayKmin = 0, replayK0 = 0;  // those of the series at delta
    Real lowestTerm = 0;                        // as recorded
    Real rMax = 0;
};
ReplayLowEnd LowEndOfReplay(const tNon_central_t_cdf_at& at, Real delta);

} // namespace distrib::detail
