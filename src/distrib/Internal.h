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

// Standard normal probability P(Z <= z) through P(1/2, z^2/2).
Real StandardNormalCdf(Real z);

} // namespace distrib::detail
