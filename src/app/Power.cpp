#include "Power.h"

#include "FigureText.h"
#include "NumberText.h"

#include "FloatingPoint.h"
#include "distrib.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <numbers>

namespace app {

std::optional<PowerCase> PowerCaseFromText(std::string_view text)
{
    if (text == "random")
        return PowerCase::Random;
    if (text == "fixed")
        return PowerCase::Fixed;
    return std::nullopt;
}

const char* PowerCaseName(PowerCase powerCase)
{
    return powerCase == PowerCase::Fixed ? "fixed" : "random";
}

namespace {

std::string Shortest(double value) { return platform::ShortestText(value); }

} // namespace

std::string PowerQuestionProblem(const PowerQuestion& q)
{
    if (!std::isfinite(q.mean))
        return "Der Durchschnitt muss eine endliche Zahl sein.";
    if (!std::isfinite(q.score))
        return "Das Testergebnis muss eine endliche Zahl sein.";
    if (!(q.sd > 0) || !std::isfinite(q.sd))
        return "Die Standardabweichung " + Shortest(q.sd) + " ist nicht erlaubt: sie muss größer als 0 (und endlich) sein.";
    if (!(q.alpha > 0 && q.alpha <= kLargestAlpha))
        return "Das Signifikanzniveau Alpha " + Shortest(q.alpha) +
               " ist nicht erlaubt: es muss größer als 0 und höchstens 0.5 sein.";
    // The standardised difference must be a number: (x - m) / s overflows
    // only for absurd inputs.
    const long double d = (static_cast<long double>(q.score) - q.mean) / q.sd;
    if (!std::isfinite(d))
        return "Der Abstand des Testergebnisses vom Durchschnitt in Standardabweichungen ist zu groß.";
    return "";
}

std::string SampleSizeProblem(std::int64_t n)
{
    if (n < kSmallestPowerSampleSize || n > kLargestSampleSize)
        return "Der Stichprobenumfang " + std::to_string(n) + " ist nicht erlaubt: er muss eine ganze Zahl von " +
               std::to_string(kSmallestPowerSampleSize) + " bis " + std::to_string(kLargestSampleSize) + " sein.";
    return "";
}

std::string SampleSizeRangeProblem(std::int64_t first, std::int64_t last)
{
    if (std::string p = SampleSizeProblem(first); !p.empty())
        return p;
    if (std::string p = SampleSizeProblem(last); !p.empty())
        return p;
    if (first > last)
        return "Der Bereich " + std::to_string(first) + ":" + std::to_string(last) +
               " ist nicht erlaubt: sein Anfang darf nicht größer als sein Ende sein.";
    return "";
}

std::string TargetPowerProblem(double target)
{
    if (!(target > 0 && target < 1))
        return "Die Zielpower " + Shortest(target) + " ist nicht erlaubt: sie muss größer als 0 und kleiner als 1 sein.";
    return "";
}

std::string LargestSampleSizeProblem(std::int64_t maxN)
{
    if (maxN < kSmallestPowerSampleSize || maxN > kLargestSampleSize)
        return "Der größte Stichprobenumfang " + std::to_string(maxN) + " ist nicht erlaubt: er muss von " +
               std::to_string(kSmallestPowerSampleSize) + " bis " + std::to_string(kLargestSampleSize) + " reichen.";
    return "";
}

namespace {

using Real = long double;

Real UpperTail(Real nu, Real t) { return StudentUpperTail(nu, t).value; }

// A start for the quantile's Newton steps: the normal quantile z with
// Q(z) = a (Abramowitz and Stegun 26.2.23, to 4.5e-4, then two Newton steps
// on erfc in double), carried to t by the Cornish-Fisher expansion in 1 / nu
// (Abramowitz and Stegun 26.7.5). Its error falls from some 1e-3 at nu = 4 to
// below 1e-9 from nu = 200 on, so that Newton's steps from it settle the
// quantile in two or three tails instead of six or seven from 1. Where the
// expansion is no use (small nu, far tails) it is 0: start from 1.
Real StartingQuantile(Real nu, Real a)
{
    const double p = static_cast<double>(a);
    if (!(p > 1e-300 && p < 0.5) || nu < 4)
        return 0;
    const double w = std::sqrt(-2 * std::log(p));
    double z = w - (2.515517 + w * (0.802853 + w * 0.010328)) / (1 + w * (1.432788 + w * (0.189269 + w * 0.001308)));
    for (int step = 0; step < 2; ++step) {
        const double density = std::exp(-z * z / 2) / std::sqrt(2 * std::numbers::pi);
        if (!(density > 0))
            return 0;
        z += (0.5 * std::erfc(z / std::numbers::sqrt2) - p) / density;
    }
    const double z2 = z * z;
    const double g1 = (z2 + 1) * z / 4;
    const double g2 = ((5 * z2 + 16) * z2 + 3) * z / 96;
    const double g3 = (((3 * z2 + 19) * z2 + 17) * z2 - 15) * z / 384;
    const double g4 = ((((79 * z2 + 776) * z2 + 1482) * z2 - 1920) * z2 - 945) * z / 92160;
    const double v = static_cast<double>(nu);
    const double t = z + (g1 + (g2 + (g3 + g4 / v) / v) / v) / v;
    return std::isfinite(t) && t > 0 ? t : 0;
}

} // namespace

Real PowerCalculator::UpperQuantile(Real nu, Real a, Real start)
{
    if (a >= 0.5L)
        return 0;
    // Newton's steps on the convex, falling Q(u) - a, kept within a bracket
    // [low, high] with Q(low) >= a > Q(high) (bisection where a step would
    // leave it, doubling while there is no upper end yet). From the right of
    // the root, where a scan's previous quantile lies, they fall
    // monotonically. Newton's error after a step is about the square of the
    // step, relative to u times a factor of order 1 + u and (nu + 1) / u: a
    // step below 1e-9 u leaves the root settled to the error of Q itself.
    const Real infinity = std::numeric_limits<Real>::infinity();
    Real low = 0;
    Real high = infinity;
    Real u = start > 0 ? start : 1;
    for (int step = 0; step < 400; ++step) {
        const TailProbability tail = StudentUpperTail(nu, u);
        const Real q = tail.value;
        if (q < a)
            high = std::min(high, u);
        else
            low = std::max(low, u);
        const Real newton = u + (q - a) / tail.density;
        const bool inside = newton > low && newton < high && std::isfinite(newton);
        const Real next = inside ? newton : high == infinity ? 2 * u : low / 2 + high / 2;
        if (!std::isfinite(next))
            throw platform::EOverflow();
        const Real change = std::fabs(next - u);
        u = next;
        if ((inside && change <= 1e-9L * u) || (high != infinity && high - low <= 1e-18L * high))
            break;
    }
    return u;
}

struct PowerCalculator::State {
    PowerQuestion question;
    Real d = 0;         // (x* - mu) / sigma
    Real tailLevel = 0; // alpha, or alpha / 2 for two-sided
    Real lastNu = 0, lastQuantile = 0;          // the quantile of the last n asked
    Real previousNu = 0, previousQuantile = 0;  // and of the one before

    // P(T' <= x) for nu and delta; for delta within the library's own
    // tolerance of 0 the central t, from its accurate tail (the library's
    // central t is the normal curve beyond 1000 degrees of freedom). The two
    // differ there by at most 5e-12 times the density, below 2e-12.
    Real Lower(Real nu, Real delta, Real x)
    {
        if (std::fabs(delta) < distrib::Tolerance)
            return x <= 0 ? UpperTail(nu, -x) : 1 - UpperTail(nu, x);
        return distrib::NonCentralTCdfInDouble(nu, delta, x);
    }
};

PowerCalculator::PowerCalculator(const PowerQuestion& question) : state_(std::make_unique<State>())
{
    state_->question = question;
    state_->d = (static_cast<Real>(question.score) - question.mean) / question.sd;
    state_->tailLevel = question.alternative == Alternative::TwoSided ? static_cast<Real>(question.alpha) / 2
                                                                      : static_cast<Real>(question.alpha);
}

PowerCalculator::~PowerCalculator() = default;

Real PowerCalculator::Power(std::int32_t n)
{
    State& s = *state_;
    platform::FaultScope faults;
    const Real nr = n;
    const Real nu = nr - 1;
    // In a scan, the quantiles of the two n before this one extrapolate to
    // within some 1e-12 of it, from where one Newton step settles it; else a
    // quantile of a smaller nu lies beyond this one (the quantile falls as nu
    // grows), where Newton's steps converge monotonically; else the
    // Cornish-Fisher expansion.
    Real start;
    if (s.lastNu > 0 && s.lastNu + 1 == nu && s.previousNu + 1 == s.lastNu)
        start = 2 * s.lastQuantile - s.previousQuantile;
    else if (s.lastNu > 0 && s.lastNu <= nu)
        start = s.lastQuantile;
    else
        start = StartingQuantile(nu, s.tailLevel);
    const Real u = UpperQuantile(nu, s.tailLevel, start);
    s.previousNu = s.lastNu;
    s.previousQuantile = s.lastQuantile;
    s.lastNu = nu;
    s.lastQuantile = u;

    Real k, delta;
    if (s.question.powerCase == PowerCase::Fixed) {
        k = std::sqrt(nr + 1);
        delta = std::sqrt(nr) * s.d;
    } else {
        k = 1;
        delta = s.d * std::sqrt(nr / (nr + 1));
    }
    const Real x = -k * u;
    Real power = 0;
    switch (s.question.alternative) {
    case Alternative::Less: power = s.Lower(nu, delta, x); break;
    case Alternative::Greater: power = s.Lower(nu, -delta, x); break;
    case Alternative::TwoSided: power = s.Lower(nu, delta, x) + s.Lower(nu, -delta, x); break;
    }
    faults.Check();
    return std::clamp(power, Real(0), Real(1));
}

Figure PowerFigure(Real power)
{
    return {std::max(Real(0), power - kPowerError), std::min(Real(1), power + kPowerError), Rounding::Nearest};
}

std::string PowerText(Real power, char decimalMark) { return FigureText(PowerFigure(power), decimalMark, 9); }

SampleSizeResult FindSampleSize(const PowerQuestion& question, double target, std::int32_t maxN,
                                const ScanObserver& observer)
{
    PowerCalculator calculator(question);
    SampleSizeResult result;
    result.bestPower = -1;
    for (std::int32_t n = kSmallestPowerSampleSize; n <= maxN; ++n) {
        const Real power = calculator.Power(n);
        const bool goOn = !observer || observer(n, power);
        if (power > result.bestPower) {
            result.bestPower = power;
            result.bestN = n;
        }
        if (power - kPowerError >= target) {
            result.reached = true;
            result.n = n;
            result.power = power;
            break;
        }
        if (!goOn)
            break;
    }
    if (result.bestPower < 0)
        result.bestPower = 0;
    return result;
}

} // namespace app
