#include "TableFigures.h"

#include "FigureText.h"
#include "SingleCase.h"

#include "Errors.h"
#include "FloatingPoint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

namespace app {

namespace {

using Real = long double;

constexpr Real kEpsilon = std::numeric_limits<Real>::epsilon();

// Gamma(a + 1/2) / Gamma(a) for a = nu / 2, nu whole, and a bound on its
// relative error in units of kEpsilon.
Real HalfGammaRatio(Real a, Real& error)
{
    if (a >= 50) {
        // ln(Gamma(a + 1/2) / Gamma(a)) = ln(a)/2 - 1/(8a) + 1/(192a^3) - 1/(640a^5)
        // + 17/(14336a^7) - 31/(18432a^9) + 691/(180224a^11) - ...; the next term
        // lies below 1e-22 from a = 50 on.
        const Real r = 1 / a;
        const Real r2 = r * r;
        const Real series =
            r * (-Real{1} / 8 +
                 r2 * (Real{1} / 192 +
                       r2 * (-Real{1} / 640 +
                             r2 * (Real{17} / 14336 + r2 * (-Real{31} / 18432 + r2 * (Real{691} / 180224))))));
        error = 8;
        return std::exp(std::log(a) / 2 + series);
    }
    // Upward from Gamma(3/2) / Gamma(1) or Gamma(1) / Gamma(1/2), one factor
    // (k + 1/2) / k at a time.
    const Real rootPi = std::sqrt(std::numbers::pi_v<Real>);
    Real ratio = std::fmod(a, Real{1}) == 0 ? rootPi / 2 : 1 / rootPi;
    Real k = std::fmod(a, Real{1}) == 0 ? 1 : Real{0.5};
    error = 4;
    for (; k < a; k += 1) {
        ratio *= (k + Real{0.5}) / k;
        error += 2;
    }
    return ratio;
}

// The continued fraction of the incomplete beta function I_x(a, b) (modified
// Lentz), which converges fast for x < (a + 1) / (a + b + 2); with the number
// of its steps.
Real BetaFraction(Real x, Real a, Real b, int& steps)
{
    constexpr Real kTiny = std::numeric_limits<Real>::min() * (Real{1} / kEpsilon);
    constexpr int kMostSteps = 100000;
    const Real qab = a + b;
    const Real qap = a + 1;
    const Real qam = a - 1;
    auto guard = [&](Real v) { return std::fabs(v) < kTiny ? kTiny : v; };
    Real c = 1;
    Real d = 1 / guard(1 - qab * x / qap);
    Real h = d;
    for (int m = 1; m <= kMostSteps; ++m) {
        const Real mr = m;
        const Real m2 = 2 * mr;
        Real aa = mr * (b - mr) * x / ((qam + m2) * (a + m2));
        d = 1 / guard(1 + aa * d);
        c = guard(1 + aa / c);
        h *= d * c;
        aa = -(a + mr) * (qab + mr) * x / ((a + m2) * (qap + m2));
        d = 1 / guard(1 + aa * d);
        c = guard(1 + aa / c);
        const Real step = d * c;
        h *= step;
        if (std::fabs(step - 1) <= kEpsilon) {
            steps = m;
            return h;
        }
    }
    // Never reached for the arguments of StudentUpperTail (a few dozen steps).
    throw platform::EInvalidOp();
}

// Phi(z), the standard normal probability, and a bound on its relative error:
// erfc's own, and the rounding of z / sqrt(2) carried through its slope.
Real NormalProbability(Real z, Real& relativeError)
{
    const Real value = std::erfc(-z / std::numbers::sqrt2_v<Real>) / 2;
    relativeError = kEpsilon * (16 + (z < 0 ? 2 * z * z : 0));
    return value;
}

Figure Around(Real value, Real relativeError, Rounding rounding = Rounding::Nearest)
{
    const Real spread = std::fabs(value) * relativeError;
    return {value - spread, value + spread, rounding};
}

std::string Number(Real value, char decimalMark, int digits)
{
    return FigureText(Figure{value, value, Rounding::Nearest}, decimalMark, digits);
}

} // namespace

TailProbability StudentUpperTail(long double nu, long double t)
{
    if (t == 0)
        return {0.5L, 0};
    // I_x(nu/2, 1/2) / 2 with x = nu / (nu + t^2) and y = 1 - x.
    const Real t2 = t * t;
    const Real sum = nu + t2;
    const Real x = nu / sum;
    const Real y = t2 / sum;
    const Real a = nu / 2;
    const Real b = Real{0.5};
    // x^a y^b / B(a, b), with B(a, 1/2) = sqrt(pi) Gamma(a) / Gamma(a + 1/2).
    Real ratioError = 0;
    const Real ratio = HalfGammaRatio(a, ratioError);
    const Real logPower = -a * std::log1p(t2 / nu);
    const Real factor = std::exp(logPower) * (t / std::sqrt(sum)) * ratio / std::sqrt(std::numbers::pi_v<Real>);
    // exp carries the absolute error of its argument, a few units of it.
    const Real factorError = kEpsilon * (8 + ratioError + 2 * std::fabs(logPower));
    // t carries a few units of rounding; |d ln Q / d ln t| is at most 1 + (nu + 1) y.
    const Real fromT = 4 * kEpsilon * (1 + (nu + 1) * y);

    int steps = 0;
    TailProbability tail;
    if (x < (a + 1) / (a + b + 2)) {
        const Real first = (a + b) * x / (a + 1);
        const Real fraction = BetaFraction(x, a, b, steps);
        // Near x = 1 the fraction's terms cancel: by as much as its first.
        const Real cancellation = first / std::max(std::fabs(1 - first), kEpsilon);
        tail.value = factor * fraction / (2 * a);
        tail.relativeError = factorError + kEpsilon * (8 * steps + 8 * std::max(Real{1}, cancellation)) + fromT;
    } else {
        // 1/2 - I_y(1/2, nu/2) / 2, which lies above 0.04.
        const Real first = (a + b) * y / (b + 1);
        const Real fraction = BetaFraction(y, b, a, steps);
        const Real cancellation = first / std::max(std::fabs(1 - first), kEpsilon);
        const Real part = factor * fraction;  // I_y(b, a) / 2, with b = 1/2
        tail.value = Real{0.5} - part;
        const Real partError =
            part * (factorError + kEpsilon * (8 * steps + 8 * std::max(Real{1}, cancellation)));
        tail.relativeError = (partError + kEpsilon) / tail.value + fromT;
    }
    return tail;
}

TableFigures ComputeTableFigures(double mean, double sd, std::int32_t n, double score, char decimalMark)
{
    TableFigures f;
    const Real m = mean;
    const Real s = sd;
    const Real x = score;
    const Real nr = n;
    {
        platform::FaultScope faults;
        f.t = (x - m) / (s * std::sqrt((nr + 1) / nr));
        f.degreesOfFreedom = n - 1;
        f.z = (x - m) / s;
        if (!(std::fabs(f.t) <= DBL_MAX) || !(std::fabs(f.z) <= DBL_MAX))
            throw platform::EOverflow();

        const TailProbability tail = StudentUpperTail(nr - 1, std::fabs(f.t));
        // A probability is at most 1 and the tail at most 1/2; the bounds keep to that.
        f.pOneTailed = Around(tail.value, tail.relativeError);
        f.pOneTailed.high = std::min(f.pOneTailed.high, Real{0.5});
        f.pTwoTailed = Around(2 * tail.value, tail.relativeError);
        f.pTwoTailed.high = std::min(f.pTwoTailed.high, Real{1});
        if (f.t >= 0) {
            // 100 (1 - Q): Q's error is absolute here.
            const Real value = 100 * (1 - tail.value);
            const Real spread = 100 * tail.value * tail.relativeError + value * 4 * kEpsilon;
            f.percentBelow = {value - spread, std::min(value + spread, Real{100}), Rounding::Nearest};
        } else {
            f.percentBelow = Around(100 * tail.value, tail.relativeError + 4 * kEpsilon);
        }
        faults.Check();
    }

    // The interval: the worksheet's search, at c = sqrt(n) z. The search
    // keeps its own account of floating-point faults.
    const Real root = std::sqrt(nr);
    const Real c = root * f.z;
    auto noInterval = [&] {
        const std::string side = f.z >= 0 ? "über" : "unter";
        f.intervalProblem = "Kein Konfidenzintervall: Bei n = " + std::to_string(n) + " liegt das Testergebnis mit " +
                            Number(std::fabs(f.z), decimalMark, 4) + " Standardabweichungen " + side +
                            " dem Durchschnitt zu weit ab; die Nichtzentralität (Standardabweichungen mal √n, hier " +
                            Number(c, decimalMark, 7) +
                            ") und die Grenzen ihres Intervalls müssen zwischen -32768 und 32768 bleiben.";
    };
    if (!(std::fabs(c) < kLargestNonCentrality)) {
        // The upper non-centrality lies beyond c: the search would end at the
        // series' limit, after its doublings.
        noInterval();
        return f;
    }
    NonCentralityLimits limits;
    try {
        limits = FindNonCentralityLimits(nr - 1, c);
    } catch (const platform::Exception&) {
        // A limit beyond the series' range (the library's range error, or a
        // floating-point fault there).
        noInterval();
        return f;
    }
    platform::FaultScope faults;
    // The search stops within 1e-6 of each root of the computed cdf; the cdf
    // strays from the exact one by far less up to |c| of about 2000, and up to
    // some 2e-4 in the non-centrality beyond, where its series is long.
    const Real reach = std::fabs(c) < 1500 ? Real{1.5e-6} : Real{5e-4};
    f.zLower = {(limits.lower - reach) / root, (limits.lower + reach) / root, Rounding::Down};
    f.zUpper = {(limits.upper - reach) / root, (limits.upper + reach) / root, Rounding::Up};
    auto percent = [](const Figure& z) {
        Real lowError = 0, highError = 0;
        const Real low = 100 * NormalProbability(z.low, lowError);
        const Real high = 100 * NormalProbability(z.high, highError);
        return Figure{low * (1 - lowError - 2 * kEpsilon), std::min(high * (1 + highError + 2 * kEpsilon), Real{100}),
                      z.rounding};
    };
    f.lowerPercent = percent(f.zLower);
    f.upperPercent = percent(f.zUpper);
    f.hasInterval = true;
    faults.Check();
    return f;
}

} // namespace app
