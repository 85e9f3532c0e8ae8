#pragma once
// The figures of the result table, each with the range in which its exact
// value lies, so that it is printed with only the digits that hold.
//
// The worksheet prints its figures with two or three decimals, from the
// probability helpers it has always used (a closed series for t with 2/pi to
// nine digits, Simpson's rule to a relative 1e-6 for the normal probability).
// The table prints many more digits, so it computes its probabilities apart:
// the Student t tail from its incomplete beta function, the normal probability
// from its series and continued fraction, both in long double with a bound on
// their error in units of the x87's long double, which a wider long double
// (WebAssembly's) meets too: the same ranges print the same digits there. The interval's
// non-centralities come from the worksheet's own search, whose precision (1e-6,
// coarser for very large differences) bounds the digits of the limits.

#include "Hypothesis.h"

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// How a figure is rounded to the digits that hold: to the nearest, or outward
// for the limits of an interval (the lower limit down, the upper up), so that
// the interval as printed holds the exact one.
enum class Rounding { Nearest, Down, Up };

// A figure whose exact value lies in [low, high].
struct Figure {
    long double low = 0;
    long double high = 0;
    Rounding rounding = Rounding::Nearest;
};

// A figure whose value lies within a few units of the last place of the x87's
// long double (64-bit mantissa) of the exact one: t and z, computed with the
// x87's rounding on every platform. Its ends are exact in any long double.
Figure NearlyExact(long double value);

// P(T > t) for Student's t with nu degrees of freedom (nu >= 1, t >= 0), and a
// bound on its relative error, rounding of t included; with the density of T
// at t (t > 0), to a few units of its last place, which the tail's factor
// holds: for Newton's steps towards a quantile.
struct TailProbability {
    long double value = 0;
    long double relativeError = 0;
    long double density = 0;
};
TailProbability StudentUpperTail(long double nu, long double t);

// The largest |(score - mean) / SD * sqrt(n)| for which the interval can be
// searched: its non-centralities must stay within +-32768, where the series of
// the non-central t distribution ends, and the upper one lies beyond c.
inline constexpr long double kLargestNonCentrality = 32768;

// The question asked of one score: the level of the interval, the direction
// stated in advance (for its p), and whether the interval bounds the estimate
// on one side only. The defaults are the worksheet's: a two-sided 95% interval
// and no stated direction.
struct FigureOptions {
    Level level;                              // default 0.95
    std::optional<Alternative> alternative;   // the p of a stated direction, when given
    IntervalSides sides = IntervalSides::Two; // One needs Less or Greater
};

struct TableFigures {
    long double t = 0;  // within a few units of the last place of the x87's long double; the same on every platform
    std::int32_t degreesOfFreedom = 0;
    Figure pOneTailed, pTwoTailed, percentBelow;
    long double z = 0;  // (score - mean) / SD, likewise
    // The p of the stated alternative: less P(T <= t), greater P(T >= t),
    // two-sided 2 P(T >= |t|); set when options.alternative is.
    bool hasPAlternative = false;
    Figure pAlternative;
    // hasInterval: the search gave the limits asked for. A two-sided interval
    // has both; a one-sided one only the limit on the side of its alternative
    // (less: the upper limits, greater: the lower ones); the other is not set.
    bool hasInterval = false;
    bool hasLowerLimit = false, hasUpperLimit = false;
    Figure lowerPercent, upperPercent, zLower, zUpper;
    std::string intervalProblem;  // why there is no interval, in the user's terms
};

// The analysis of one row for the table. The values have passed the checks
// of "Berechnen". Throws platform::EOverflow when t or z exceed the range of
// a double; an interval the search cannot give is told in intervalProblem.
// decimalMark is used for the numbers in intervalProblem. Throws
// std::invalid_argument for a one-sided interval without the direction less or
// greater. With the default options every figure is the one the table has
// always printed.
TableFigures ComputeTableFigures(double mean, double sd, std::int32_t n, double score, char decimalMark,
                                 const FigureOptions& options = {});

// The same from the difference x - m and the SD directly, for methods whose
// difference is computed otherwise (difference scores of two tasks; the table's
// x - m exactly from the numbers as typed, see TypedDecimal.h). Both are taken
// at the x87's precision; the figures count a few units of its last place in
// t, so that the difference and the SD may carry one each.
TableFigures ComputeFiguresFromDifference(long double difference, long double sd, std::int32_t n,
                                          char decimalMark, const FigureOptions& options = {});

// The probabilities at which the search finds the limits of an interval at
// `level`: (1 + L) / 2 for the lower and (1 - L) / 2 for the upper, or L and
// 1 - L for a one-sided limit, each the long double nearest the exact decimal
// value of the level as written (0.975L and 0.025L for 0.95).
struct LimitProbabilities {
    long double lower = 0.975L;
    long double upper = 0.025L;
};
LimitProbabilities LimitProbabilitiesFor(const Level& level, IntervalSides sides);

} // namespace app
