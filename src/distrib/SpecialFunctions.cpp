// Log-gamma (six-term Lanczos series), the regularized incomplete gamma
// function (power series below a + 1, continued fraction above) and the
// regularized incomplete beta function (continued fraction with the symmetry
// switch).

#include "Internal.h"

#include <cmath>

namespace distrib {

namespace {

constexpr Real kLanczos[6] = {
    76.18009172947146L,    -86.50532032941677L,     24.01409824083091L,
    -1.231739572450155L,   0.001208650973866179L,   -0.000005395239384953L,
};
constexpr Real kLanczosScale = 2.5066282746310005L;

constexpr int kGammaSeriesTerms = 100;

} // namespace

namespace detail {

// Step limit of the two continued fractions. Their arguments as the library
// passes them converge in far fewer steps (see the tests); the limit only ends
// a fraction that a direct call with arguments outside its domain makes
// diverge, and reports that as an invalid operation.
constexpr std::int64_t kFractionStepLimit = 1000000;

Real LnGamma(Real x)
{
    Real y = x - 1;
    Real t = y + 5.5L;
    t = (y + 0.5L) * std::log(t) - t;
    Real s = 1;
    for (int j = 0; j < 6; ++j) {
        y += 1;
        s += kLanczos[j] / y;
    }
    return std::log(kLanczosScale * s) + t;
}

Real IncompleteGammaSeries(Real x, Real a)
{
    if (std::fabs(0 - x) < Tolerance)
        return 0;
    Real ap = a;
    Real term = 1 / a;
    Real sum = term;
    int n = 1;
    do {
        ap += 1;
        term = term * x / ap;
        sum += term;
        ++n;
    } while (!(std::fabs(term) < std::fabs(sum) * Tolerance || n > kGammaSeriesTerms));
    return sum * std::exp(a * std::log(x) - x - LnGamma(a));
}

Real IncompleteGammaFraction(Real x, Real a)
{
    Real a0 = 1, a1 = x, b0 = 0, b1 = 1, fac = 1, g = 0, gold = 1;
    std::int64_t n = 1;
    do {
        const Real an = static_cast<Real>(n);
        const Real ana = an - a;
        a0 = (a1 + a0 * ana) * fac;
        b0 = (b1 + b0 * ana) * fac;
        const Real anf = an * fac;
        a1 = x * a0 + anf * a1;
        b1 = x * b0 + anf * b1;
        if (a1 != 0) {
            gold = g;
            fac = 1 / a1;
            g = b1 * fac;
        }
        ++n;
        platform::CheckFloatingPoint();
        if (n > kFractionStepLimit)
            throw platform::EInvalidOp();
    } while (!(std::fabs((g - gold) / g) < Tolerance));
    return g * std::exp(a * std::log(x) - x - LnGamma(a));
}

Real IncompleteGammaP(Real x, Real a)
{
    CheckArgument(1302, x, 0);
    RaiseArgumentErrorIf(x > LargeValue, 1361);
    CheckArgument(1301, a, 0);
    RaiseArgumentErrorIf(a > LargeValue, 1361);
    if (x < a + 1)
        return IncompleteGammaSeries(x, a);
    return 1 - IncompleteGammaFraction(x, a);
}

Real IncompleteBetaFraction(Real x, Real a, Real b)
{
    Real am = 1, bm = 1, az = 1;
    const Real qab = a + b;
    const Real qap = a + 1;
    const Real qam = a - 1;
    Real bz = 1 - qab * x / qap;
    std::int64_t m = 1;
    Real aold;
    do {
        const Real em = static_cast<Real>(m);
        const Real tem = em + em;
        Real d = em * (b - em) * x / ((qam + tem) * (a + tem));
        const Real ap = az + d * am;
        const Real bp = bz + d * bm;
        d = -(a + em) * (qab + em) * x / ((a + tem) * (qap + tem));
        const Real app = ap + d * az;
        const Real bpp = bp + d * bz;
        aold = az;
        am = ap / bpp;
        bm = bp / bpp;
        az = app / bpp;
        bz = 1;
        ++m;
        // A fault here leaves an infinity or a NaN in the state, and the flags
        // are read only then (reading them costs more than a step's test);
        // once more at the end, for any that left no trace.
        if (!(std::isfinite(az) && std::isfinite(am) && std::isfinite(bm)))
            platform::CheckFloatingPoint();
        if (m > kFractionStepLimit)
            throw platform::EInvalidOp();
    } while (!(std::fabs(az - aold) < Tolerance * std::fabs(az)));
    platform::CheckFloatingPoint();
    return az;
}

namespace {

// I_x(a, b) for 0 < x < 1, with its power term x^a (1 - x)^b / B(a, b), from
// ln Gamma(b), ln x and ln(1 - x).
struct BetaAndPower {
    Real i, power;
};
BetaAndPower BetaWithPower(Real x, Real a, Real b, Real lnGammaB, Real lnX, Real lnOneMinusX)
{
    const Real bt = std::exp(LnGamma(a + b) + a * lnX + b * lnOneMinusX - LnGamma(a) - lnGammaB);
    if (x < (a + 1) / (a + b + 2))
        return {bt * IncompleteBetaFraction(x, a, b) / a, bt};
    return {1 - bt * IncompleteBetaFraction(1 - x, b, a) / b, bt};
}

} // namespace

Real IncompleteBetaI(Real x, Real a, Real b)
{
    platform::FaultScope guard;
    try {
        RequireNumber(x);
        RequireNumber(a);
        RequireNumber(b);
        Real result;
        if (!(x > 0)) {
            result = 0;
        } else if (x >= 1) {
            result = 1;
        } else {
            result = BetaWithPower(x, a, b, LnGamma(b), std::log(x), std::log(1 - x)).i;
        }
        guard.Check();
        return result;
    } catch (const platform::Exception&) {
        return 1;
    }
}

BetaWithTerm IncompleteBetaWithTerm(Real x, Real a, Real b, Real lnGammaB, Real lnX, Real lnOneMinusX)
{
    // The term on its own, where the power term is not formed.
    const auto term = [&] { return ScaledBetaTerm(LnGamma(a + b) - LnGamma(a + 1) - lnGammaB, x, a, b); };
    if (!(x > 0 && x < 1))
        return {IncompleteBetaI(x, a, b), term()};
    // Under IncompleteBetaI's guard, with ln Gamma(b) and the two logarithms
    // handed in.
    platform::FaultScope guard;
    try {
        RequireNumber(a);
        RequireNumber(b);
        const BetaAndPower beta = BetaWithPower(x, a, b, lnGammaB, lnX, lnOneMinusX);
        guard.Check();
        return {beta.i, beta.power / a};
    } catch (const platform::Exception&) {
    }
    return {1, term()};
}

Real StandardNormalCdf(Real z)
{
    const Real p = IncompleteGammaP(z * z * 0.5L, 0.5L);
    return z >= 0 ? 0.5L + 0.5L * p : 0.5L - 0.5L * p;
}

Real ScaledBetaTerm(Real logFactor, Real y, Real ey, Real eOneMinusY)
{
    const Real oneMinusY = 1 - y;
    if (y == 0 || oneMinusY == 0) {
        // A zero base: the power is 0, 1 or a division by zero, and the
        // product does not need the (possibly huge) factor unless it is 1.
        const Real py = RealPower(y, ey);
        const Real pq = RealPower(oneMinusY, eOneMinusY);
        if (py == 0 || pq == 0)
            return 0;
        return std::exp(logFactor) * py * pq;
    }
    return std::exp(logFactor + ey * std::log(y) + eOneMinusY * std::log(oneMinusY));
}

} // namespace detail

// ---------------------------------------------------------------------------
// Public entry points: one fault scope each.

Real LnGamma(Real x) { return detail::Checked(detail::LnGamma, x); }

Real IncompleteGammaSeries(Real x, Real a) { return detail::Checked(detail::IncompleteGammaSeries, x, a); }

Real IncompleteGammaFraction(Real x, Real a)
{
    return detail::Checked(detail::IncompleteGammaFraction, x, a);
}

Real IncompleteGammaP(Real x, Real a) { return detail::Checked(detail::IncompleteGammaP, x, a); }

Real IncompleteBetaFraction(Real x, Real a, Real b)
{
    return detail::Checked(detail::IncompleteBetaFraction, x, a, b);
}

Real IncompleteBetaI(Real x, Real a, Real b) { return detail::IncompleteBetaI(x, a, b); }

} // namespace distrib
