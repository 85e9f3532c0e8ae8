#include "TableFigures.h"

#include "FigureText.h"
#include "SingleCase.h"
#include "X87Real.h"

#include "Errors.h"
#include "FloatingPoint.h"
#include "distrib.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace app {

namespace {

// The table computes with the x87's rounding on every platform (X87Real.h),
// and every error bound counts in units of its last place.
using R = X87Real;

const R kEpsilon = R::Exact(0x1p-63L);
// The standard normal quantile at 0.975.
constexpr long double kZ975 = 1.959963984540054235524594430520551527955L;
// sqrt(pi), rounded to 64 bits: written out, since a compiler may fold the
// square root of a constant in double (clang does for a 128-bit long double).
const R kRootPi = R::Exact(0xE2DFC48DA77B553Dp-63L);

// Gamma(a + 1/2) / Gamma(a) for a = nu / 2, nu whole, and a bound on its
// relative error in units of kEpsilon.
R HalfGammaRatio(R a, long double& error)
{
    if (a >= R(50)) {
        // ln(Gamma(a + 1/2) / Gamma(a)) = ln(a)/2 - 1/(8a) + 1/(192a^3) - 1/(640a^5)
        // + 17/(14336a^7) - 31/(18432a^9) + 691/(180224a^11) - ...; the next term
        // lies below 1e-22 from a = 50 on.
        const R r = R(1) / a;
        const R r2 = r * r;
        const R series =
            r * (R(-1) / 8 +
                 r2 * (R(1) / 192 +
                       r2 * (R(-1) / 640 +
                             r2 * (R(17) / 14336 + r2 * (R(-31) / 18432 + r2 * (R(691) / 180224))))));
        const R halfLog = Scale(Log(a), -1);
        // Log's 4 units of ln(a)/2 are absolute here, and exp carries them.
        error = 8 + 4 * halfLog.Value();
        return Exp(halfLog + series);
    }
    // Upward from Gamma(3/2) / Gamma(1) or Gamma(1) / Gamma(1/2), one factor
    // (k + 1/2) / k at a time.
    const R rootPi = kRootPi;
    const bool whole = std::fmod(a.Value(), 1.0L) == 0;
    R ratio = whole ? Scale(rootPi, -1) : R(1) / rootPi;
    R k = whole ? R(1) : R(0.5L);
    error = 4;
    for (; k < a; k += 1) {
        ratio *= (k + R(0.5L)) / k;
        error += 2;
    }
    return ratio;
}

// The continued fraction of the incomplete beta function I_x(a, b) (modified
// Lentz), which converges fast for x < (a + 1) / (a + b + 2); with the number
// of its steps.
R BetaFraction(R x, R a, R b, int& steps)
{
    const R kTiny = R::Exact(0x1p-16000L);
    constexpr int kMostSteps = 100000;
    const R qab = a + b;
    const R qap = a + 1;
    const R qam = a - 1;
    auto guard = [&](R v) { return Abs(v) < kTiny ? kTiny : v; };
    R c = 1;
    R d = R(1) / guard(1 - qab * x / qap);
    R h = d;
    for (int m = 1; m <= kMostSteps; ++m) {
        const R mr = m;
        const R m2 = 2 * m;
        R aa = mr * (b - mr) * x / ((qam + m2) * (a + m2));
        d = R(1) / guard(1 + aa * d);
        c = guard(1 + aa / c);
        h *= d * c;
        aa = -(a + mr) * (qab + mr) * x / ((a + m2) * (qap + m2));
        d = R(1) / guard(1 + aa * d);
        c = guard(1 + aa / c);
        const R step = d * c;
        h *= step;
        if (Abs(step - 1) <= kEpsilon) {
            steps = m;
            return h;
        }
    }
    // Never reached for the arguments of StudentUpperTail (a few dozen steps).
    throw platform::EInvalidOp();
}

// Phi(z), the standard normal probability, and a bound on its relative error.
// Computed here rather than by the C library's erfc, which some platforms
// compute in double for a long double (WebAssembly's: no tail below 1e-308).
R NormalProbability(R z, R& relativeError)
{
    const R kRootTwoPi = R::Exact(0xA06C98FFB1382CB3p-62L);
    const R x = Abs(z);
    const R x2 = x * x;
    // The density: exp carries the absolute error of its argument (x^2/2, to
    // a unit of its last place) and 4 units of its own.
    const R density = Exp(-Scale(x2, -1)) / kRootTwoPi;
    const R densityError = kEpsilon * (6 + x2);
    if (x < R(2.5L)) {
        // Phi(z) = 1/2 +- density (x + x^3/3 + x^5/(3 5) + ...); each term
        // carries two roundings more than the one before.
        R term = x;
        R sum = x;
        int terms = 1;
        for (; term > kEpsilon * sum / 4; ++terms) {
            term = term * x2 / (2 * terms + 1);
            sum += term;
        }
        const R part = density * sum;
        const R partError = part * (densityError + kEpsilon * (3 * terms + 4));
        const R value = z < R(0) ? R(0.5L) - part : R(0.5L) + part;
        relativeError = (partError + value * kEpsilon) / value;
        return value;
    }
    // The upper tail, density R(x), with Laplace's continued fraction for the
    // Mills ratio, R(x) = 1/(x + 1/(x + 2/(x + 3/(x + ...)))), by the modified
    // Lentz method: some 90 steps at x = 2.5, a handful for a large x.
    const R kTiny = R::Exact(0x1p-8000L);
    constexpr int kMostSteps = 1000;
    R f = x;
    R c = f;
    R d = 0;
    int steps = 0;
    for (int j = 1;; ++j) {
        if (j > kMostSteps)
            throw platform::EInvalidOp();  // never reached
        d = x + j * d;
        if (d == R(0))
            d = kTiny;
        c = x + j / c;
        if (c == R(0))
            c = kTiny;
        d = R(1) / d;
        const R step = c * d;
        f *= step;
        if (Abs(step - 1) <= kEpsilon) {
            steps = j;
            break;
        }
    }
    const R tail = density / f;
    const R tailError = tail * (densityError + kEpsilon * (4 * steps + 8));
    if (z < R(0)) {
        // Beyond e^-11400 the tail is 0 here, and exact enough for its text.
        relativeError = tail == R(0) ? R(0) : tailError / tail;
        return tail;
    }
    const R value = 1 - tail;
    relativeError = (tailError + value * kEpsilon) / value;
    return value;
}

Figure Make(R low, R high, Rounding rounding) { return {low.Value(), high.Value(), rounding}; }

Figure Around(R value, R relativeError, Rounding rounding = Rounding::Nearest)
{
    const R spread = Abs(value) * relativeError;
    return Make(value - spread, value + spread, rounding);
}

// The figure's range cut to [least, most], where its exact value lies.
Figure Within(Figure figure, long double least, long double most)
{
    figure.low = std::clamp(figure.low, least, most);
    figure.high = std::clamp(figure.high, least, most);
    return figure;
}

std::string Number(long double value, char decimalMark, int digits)
{
    return FigureText(Figure{value, value, Rounding::Nearest}, decimalMark, digits);
}

} // namespace

Figure NearlyExact(long double value)
{
    if (value == 0 || !std::isfinite(value))
        return {value, value, Rounding::Nearest};
    // 16 units of the x87's last place at value: a power of two, so that both
    // ends are exact in any long double.
    const long double spread = std::ldexp(1.0L, std::ilogb(value) - 59);
    return {value - spread, value + spread, Rounding::Nearest};
}

TailProbability StudentUpperTail(long double nuValue, long double tValue)
{
    if (tValue == 0)
        return {0.5L, 0};
    const R nu = nuValue;
    const R t = tValue;
    // I_x(nu/2, 1/2) / 2 with x = nu / (nu + t^2) and y = 1 - x.
    const R t2 = t * t;
    const R sum = nu + t2;
    const R x = nu / sum;
    const R y = t2 / sum;
    const R a = Scale(nu, -1);
    const R b = R(0.5L);
    // x^a y^b / B(a, b), with B(a, 1/2) = sqrt(pi) Gamma(a) / Gamma(a + 1/2).
    long double ratioError = 0;
    const R ratio = HalfGammaRatio(a, ratioError);
    const R logPower = -a * Log1p(t2 / nu);
    const R factor = Exp(logPower) * (t / Sqrt(sum)) * ratio / kRootPi;
    // exp carries the absolute error of its argument: log1p's 5 units and the
    // roundings of t^2 / nu and of the product, of logPower.
    const R factorError = kEpsilon * (R(8 + ratioError) + 8 * Abs(logPower));
    // t carries a few units of rounding; |d ln Q / d ln t| is at most 1 + (nu + 1) y.
    const R fromT = 4 * kEpsilon * (1 + (nu + 1) * y);

    int steps = 0;
    R value;
    R relativeError;
    if (x < (a + 1) / (a + b + 2)) {
        const R first = (a + b) * x / (a + 1);
        const R fraction = BetaFraction(x, a, b, steps);
        // Near x = 1 the fraction's terms cancel: by as much as its first.
        const R cancellation = first / std::max(Abs(1 - first), kEpsilon);
        value = factor * fraction / (2 * a);
        relativeError = factorError + kEpsilon * (8 * steps + 8 * std::max(R(1), cancellation)) + fromT;
    } else {
        // 1/2 - I_y(1/2, nu/2) / 2, which lies above 0.04.
        const R first = (a + b) * y / (b + 1);
        const R fraction = BetaFraction(y, b, a, steps);
        const R cancellation = first / std::max(Abs(1 - first), kEpsilon);
        const R part = factor * fraction;  // I_y(b, a) / 2, with b = 1/2
        value = R(0.5L) - part;
        const R partError = part * (factorError + kEpsilon * (8 * steps + 8 * std::max(R(1), cancellation)));
        relativeError = (partError + kEpsilon) / value + fromT;
    }
    // factor = (1 + t^2/nu)^(-nu/2) t / sqrt(nu + t^2) Gamma(a + 1/2) / (Gamma(a) sqrt(pi)),
    // which is t times the density Gamma(a + 1/2) / (Gamma(a) sqrt(nu pi)) (1 + t^2/nu)^(-(nu+1)/2).
    return {value.Value(), relativeError.Value(), (factor / t).Value()};
}

LimitProbabilities LimitProbabilitiesFor(const Level& level, IntervalSides sides)
{
    // L = N / 10^k from the digits after "0." as written (trailing zeros
    // dropped): the probabilities are quotients of whole numbers, exact in a
    // long double up to 18 digits, so that one division rounds them as a
    // literal of the same value is rounded.
    std::string digits = level.text.size() > 2 ? level.text.substr(2) : std::string();
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    LimitProbabilities p;
    if (digits.empty() || digits.size() > 18) {
        // Not from LevelFromText, or more digits than any level needs: from
        // the level's double.
        const long double l = level.value;
        p.lower = sides == IntervalSides::One ? l : (1 + l) / 2;
        p.upper = sides == IntervalSides::One ? 1 - l : (1 - l) / 2;
        return p;
    }
    std::uint64_t scale = 1;
    std::uint64_t n = 0;
    for (const char c : digits) {
        scale *= 10;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (sides == IntervalSides::One) {
        p.lower = static_cast<long double>(n) / static_cast<long double>(scale);
        p.upper = static_cast<long double>(scale - n) / static_cast<long double>(scale);
    } else {
        p.lower = static_cast<long double>(scale + n) / static_cast<long double>(2 * scale);
        p.upper = static_cast<long double>(scale - n) / static_cast<long double>(2 * scale);
    }
    return p;
}

namespace {

// How far a non-centrality found by the search at probability p may lie from
// the exact root. The search stops within 1e-6 of each root of the computed
// cdf; the cdf strays from the exact one by far less up to |c| of about 2000,
// and up to some 2e-4 in the non-centrality beyond, where its series is long.
// Those allowances hold at 0.025 and 0.975 and wherever the cdf is steeper.
// Further out its slope in the non-centrality falls with the normal density at
// the probability's quantile, and the same error in the cdf moves the root by
// as much more: the allowance beyond the bisection's 1e-6 grows by
// phi(z_0.025) / phi(z_p).
R Reach(long double c, long double p)
{
    const R base = std::fabs(c) < 1500 ? R(1.5e-6L) : R(5e-4L);
    const long double tail = std::min(p, 1 - p);
    if (tail >= 0.025L * (1 - 1e-9L))
        return base;
    const long double z = distrib::tNormal_distribution(0, 1).Quantile(tail);
    // exp(-(z^2 - 1.96^2) / 2), the ratio of the densities; at least 1.
    const long double ratio = std::max(1.0L, std::exp((z * z - kZ975 * kZ975) / 2));
    return R(1e-6L) + (base - R(1e-6L)) * R(ratio);
}

// 1 - Q for an upper tail Q with the given relative error; the result lies
// above 1/2, so Q's error is absolute here, with a rounding of its own.
Figure Complement(R tail, R tailError)
{
    const R value = 1 - tail;
    const R spread = tail * tailError + value * 2 * kEpsilon;
    return Within(Make(value - spread, value + spread, Rounding::Nearest), 0, 1);
}

} // namespace

TableFigures ComputeTableFigures(double mean, double sd, std::int32_t n, double score, char decimalMark,
                                 const FigureOptions& options)
{
    R difference;
    {
        platform::FaultScope faults;
        difference = R(score) - R(mean);
        faults.Check();
    }
    return ComputeFiguresFromDifference(difference.Value(), sd, n, decimalMark, options);
}

TableFigures ComputeFiguresFromDifference(long double differenceValue, long double sdValue, std::int32_t n,
                                          char decimalMark, const FigureOptions& options)
{
    const bool oneSided = options.sides == IntervalSides::One;
    if (oneSided && options.alternative != Alternative::Less && options.alternative != Alternative::Greater)
        throw std::invalid_argument("a one-sided interval needs the alternative less or greater");

    TableFigures f;
    const R s = sdValue;
    const R nr = n;
    {
        platform::FaultScope faults;
        const R difference = differenceValue;
        f.t = (difference / (s * Sqrt((nr + 1) / nr))).Value();
        f.degreesOfFreedom = n - 1;
        f.z = (difference / s).Value();
        if (!(std::fabs(f.t) <= DBL_MAX) || !(std::fabs(f.z) <= DBL_MAX))
            throw platform::EOverflow();

        const TailProbability tailProbability = StudentUpperTail((nr - 1).Value(), std::fabs(f.t));
        const R tail = R::Exact(tailProbability.value);
        const R tailError = R::Exact(tailProbability.relativeError);
        // A probability is at most 1 and the tail at most 1/2; the bounds keep to that.
        f.pOneTailed = Within(Around(tail, tailError), 0, 0.5L);
        f.pTwoTailed = Within(Around(2 * tail, tailError), 0, 1);
        if (f.t >= 0) {
            // 100 (1 - Q): Q's error is absolute here.
            const R value = 100 * (1 - tail);
            const R spread = 100 * tail * tailError + value * 4 * kEpsilon;
            f.percentBelow = Within(Make(value - spread, value + spread, Rounding::Nearest), 0, 100);
        } else {
            f.percentBelow = Within(Around(100 * tail, tailError + 4 * kEpsilon), 0, 100);
        }
        if (options.alternative) {
            // The tail on the side of the alternative is the computed one; the
            // other side is its complement, at least 1/2.
            f.hasPAlternative = true;
            switch (*options.alternative) {
            case Alternative::Less:
                f.pAlternative = f.t < 0 ? f.pOneTailed : f.t == 0 ? Figure{0.5L, 0.5L} : Complement(tail, tailError);
                break;
            case Alternative::Greater:
                f.pAlternative = f.t > 0 ? f.pOneTailed : f.t == 0 ? Figure{0.5L, 0.5L} : Complement(tail, tailError);
                break;
            case Alternative::TwoSided: f.pAlternative = f.pTwoTailed; break;
            }
        }
        faults.Check();
    }

    // The interval: the worksheet's search, at c = sqrt(n) z. The search
    // keeps its own account of floating-point faults.
    const R root = Sqrt(nr);
    const long double c = (root * R::Exact(f.z)).Value();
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
    // A one-sided interval for "less" bounds the percentage below from above,
    // one for "greater" from below.
    const LimitProbabilities probabilities = LimitProbabilitiesFor(options.level, options.sides);
    const bool wantLower = !oneSided || options.alternative == Alternative::Greater;
    const bool wantUpper = !oneSided || options.alternative == Alternative::Less;
    NonCentralityLimits limits;
    try {
        if (!oneSided)
            limits = FindNonCentralityLimits((nr - 1).Value(), c, probabilities.lower, probabilities.upper);
        else if (wantLower)
            limits.lower = FindNonCentrality((nr - 1).Value(), c, probabilities.lower);
        else
            limits.upper = FindNonCentrality((nr - 1).Value(), c, probabilities.upper);
    } catch (const platform::Exception&) {
        // A limit beyond the series' range (the library's range error, or a
        // floating-point fault there).
        noInterval();
        return f;
    }
    platform::FaultScope faults;
    auto percent = [](const Figure& z) {
        R lowError = 0, highError = 0;
        const R low = 100 * NormalProbability(R::Exact(z.low), lowError);
        R high = 100 * NormalProbability(R::Exact(z.high), highError);
        // A tail beyond long double's range is 0 here, but not the exact one:
        // an upper end stays above it (and prints as "1e-4900").
        if (high == R(0))
            high = R::Exact(0x1p-16380L);
        return Within(Make(low * (1 - lowError - 2 * kEpsilon), high * (1 + highError + 2 * kEpsilon), z.rounding),
                      0, 100);
    };
    if (wantLower) {
        const R reach = Reach(c, probabilities.lower);
        const R lower = limits.lower;
        f.zLower = Make((lower - reach) / root, (lower + reach) / root, Rounding::Down);
        f.lowerPercent = percent(f.zLower);
        f.hasLowerLimit = true;
    }
    if (wantUpper) {
        const R reach = Reach(c, probabilities.upper);
        const R upper = limits.upper;
        f.zUpper = Make((upper - reach) / root, (upper + reach) / root, Rounding::Up);
        f.upperPercent = percent(f.zUpper);
        f.hasUpperLimit = true;
    }
    f.hasInterval = true;
    faults.Check();
    return f;
}

} // namespace app
