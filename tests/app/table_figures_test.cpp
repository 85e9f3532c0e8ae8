// The figures of the result table against the exact analysis: Boost.Math in
// 50 decimal digits for t, p and the percentage below, Boost's non-central t in
// long double for the interval's non-centralities (roots to 60 bits, far finer
// than any digit the table prints of them); at other levels, the non-central t
// in 50 digits by quadrature (NonCentralTReference.h).

#include "Batch.h"
#include "FigureText.h"
#include "TableFigures.h"
#include "X87Real.h"

#include "ExactSingleCase.h"
#include "NonCentralTReference.h"

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

namespace {

using B50 = boost::multiprecision::cpp_bin_float_50;
using app::Figure;
using app::Rounding;

TEST(StudentUpperTail, WithinItsBoundOfTheExactTail)
{
    const std::vector<double> nus = {1, 2, 3, 4, 9, 19, 49, 99, 100, 999, 99999, 1e7, 2147483645};
    const std::vector<double> ts = {1e-9, 0.01, 0.5, 1.2, 1.7, 1.732, 1.74, 2.5, 4, 8, 30, 300, 1e5, 1e150};
    for (const double nu : nus) {
        const boost::math::students_t_distribution<B50> student(nu);
        for (const double t : ts) {
            const B50 exact = boost::math::cdf(boost::math::complement(student, B50(t)));
            if (exact < B50(1e-4900L))
                continue;  // printed as 0
            SCOPED_TRACE("nu=" + std::to_string(nu) + " t=" + std::to_string(t));
            const app::TailProbability tail = app::StudentUpperTail(nu, t);
            const B50 error = abs(B50(tail.value) - exact);
            EXPECT_LE(error, exact * B50(tail.relativeError));
            // 14 or 15 digits for the samples of practice (a few fewer for
            // absurd t); some fewer for huge n.
            EXPECT_LT(tail.relativeError, nu <= 1000 ? 1e-14L : 1e-9L);
            // The density that comes with it, for Newton's steps.
            const B50 density = boost::math::pdf(student, B50(t));
            EXPECT_LE(abs(B50(tail.density) - density), density * B50(1e-15L));
        }
    }
    EXPECT_EQ(app::StudentUpperTail(7, 0).value, 0.5L);
}

// The table's own exp and log, which take the C library's place so that every
// platform computes the same: within the units of the last place they promise.
TEST(X87Real, ExpAndLogWithinTheirUnitsOfTheExactValue)
{
    const B50 unit = B50(LDBL_EPSILON);
    const std::vector<long double> arguments = {-11350.5L, -2000.123L, -700, -45.7L, -1, -0.3L, -1e-5L, -3e-20L, 0,
                                                1e-19L,    0.0054L,    0.5L, 0.6931471805599453094L, 1, 2.5L, 40.25L,
                                                709.78L,   11355.9L};
    for (const long double x : arguments) {
        SCOPED_TRACE(static_cast<double>(x));
        const B50 exact = exp(B50(x));
        EXPECT_LE(abs(B50(app::Exp(x).Value()) - exact), 4 * unit * exact);
    }
    const std::vector<long double> positives = {1e-4900L, 3e-300L, 1e-20L, 0.0078L,    0.5L,   0.74L, 0.75L,
                                                0.99999L, 1,       1.0001L, 1.0078125L, 1.49L, 1.5L,  2,
                                                7.389L,   50,      1e9L,   1e300L,     1e4900L};
    for (const long double x : positives) {
        SCOPED_TRACE(static_cast<double>(x));
        const B50 exact = log(B50(x));
        EXPECT_LE(abs(B50(app::Log(x).Value()) - exact), 4 * unit * abs(exact));
        const B50 exact1p = log1p(B50(x));
        EXPECT_LE(abs(B50(app::Log1p(x).Value()) - exact1p), 5 * unit * abs(exact1p));
    }
    EXPECT_EQ(app::Exp(0).Value(), 1);
    EXPECT_EQ(app::Log(1).Value(), 0);
    EXPECT_EQ(app::Exp(-20000).Value(), 0);
}

// Scaling by 2^n rounds as ldexp does: exactly for a normal result, once to
// the nearest for a subnormal one, to infinity past the largest.
TEST(X87Real, ScaleIsLdexp)
{
    const long double smallest = std::numeric_limits<long double>::denorm_min();
    const std::vector<long double> xs = {1, -1, 0.75L, 3.0000000000000000002L, 1e-4940L, 3 * smallest, 1e4900L, 0};
    const std::vector<int> ns = {0, 1, -1, 6, -6, 63, -64, 16383, -16382, -16383, -16400, -16445, 16384, -20000};
    for (const long double x : xs)
        for (const int n : ns) {
            SCOPED_TRACE(std::to_string(static_cast<double>(x)) + " " + std::to_string(n));
            const long double scaled = app::Scale(app::X87Real::Exact(x), n).Value();
            const long double expected = std::ldexp(x, n);
            EXPECT_TRUE(scaled == expected || (std::isnan(scaled) && std::isnan(expected)))
                << static_cast<double>(scaled) << " " << static_cast<double>(expected);
        }
}

TEST(FigureText, PrintsTheDigitsOnWhichItsRangeAgrees)
{
    constexpr long double kEps = LDBL_EPSILON;
    struct Case {
        Figure figure;
        char mark;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{0.5L, 0.5L}, '.', "0.500000000000000"},
        {{-1.951800145897066L, -1.951800145897066L}, '.', "-1.95180014589707"},
        {{3.2930111974319e-2L, 3.2930111974321e-2L}, '.', "0.03293011197432"},
        {{1.7000001e-29L, 1.7000002e-29L}, ',', "1,700000e-29"},
        {{2.5e-5L, 2.5e-5L}, '.', "2.50000000000000e-05"},
        // Fixed notation from 1e-4 up, scientific below.
        {{1.2345e-4L, 1.2345e-4L}, '.', "0.000123450000000000"},
        {{9.87654321e-5L, 9.87654321e-5L}, ',', "9,87654321000000e-05"},
        {{1e15L, 1e15L}, '.', "1.00000000000000e+15"},
        // Outward: the lower limit down, the upper up, each within a unit of
        // its last digit of the whole range.
        {{0.28946831L, 0.28946896L, Rounding::Down}, '.', "0.289468"},
        {{99.999995L, 100, Rounding::Up}, '.', "100.00000"},
        {{100 * (1 - 16 * kEps), 100, Rounding::Down}, '.', "99.999999999999"},
        {{100 * (1 - 16 * kEps), 100, Rounding::Up}, '.', "100.000000000000"},
        // Never three digits behind the mark: one digit fewer.
        {{11.0674992L, 11.0675041L, Rounding::Up}, '.', "11.07"},
        {{1.952L, 1.952L}, ',', "1,95200000000000"},
        {{1.9521L, 1.9522L}, ',', "1,95"},
        // A range across zero: the unit just above its width.
        {{-0.75L, 0.5L, Rounding::Down}, '.', "-1"},
        {{-0.75L, 0.5L, Rounding::Up}, '.', "1"},
        {{-0.75L, 0.5L}, '.', "0"},
        // Past the range of a double, and past what long double holds.
        {{1.5523055731e-715L, 1.5523055739e-715L, Rounding::Up}, '.', "1.552305574e-715"},
        {{1e-4910L, 1e-4905L}, '.', "0"},
        {{0, 1e-4905L, Rounding::Up}, '.', "1e-4900"},
        {{0, 0}, '.', "0"},
        // Subnormal doubles, whose powers of ten lie beyond a double.
        {{8.944172335053950e-321L, 8.944172335053952e-321L}, '.', "8.94417233505395e-321"},
        {{-4.9406564584124654e-324L, -4.9406564584124654e-324L}, '.', "-4.94065645841247e-324"},
        // A limit on the range's bound stays on it: never past 100 or 0.
        {{99.9999999999999L, 100, Rounding::Up}, '.', "100.000000000000"},
        {{100, 100, Rounding::Up}, '.', "100.000000000000"},
        {{0, 1e-30L, Rounding::Down}, '.', "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(app::FigureText(c.figure, c.mark), c.text);
    }
    // What is no number has no text.
    constexpr long double kInf = std::numeric_limits<long double>::infinity();
    EXPECT_EQ(app::FigureText({-kInf, 1}, '.'), "");
    EXPECT_EQ(app::FigureText({1, kInf, Rounding::Up}, '.'), "");
    EXPECT_EQ(app::FigureText({std::numeric_limits<long double>::quiet_NaN(), 1}, '.'), "");
    EXPECT_EQ(app::FigureText({2, 1}, '.'), "");
}

TEST(FigureText, NumbersAsReadKeepTheirShortestForm)
{
    const std::vector<std::pair<double, const char*>> cases = {
        {100, "100"}, {0.125, "0.1250"}, {123.456, "123.4560"}, {1e22, "1e+22"}, {1.234e-7, "1.2340e-07"},
        {-0.5, "-0.5"}, {24.5, "24.5"}, {-0.0, "-0"}, {1.5e-7, "1.5e-07"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(app::EchoText(value, '.'), text);
    EXPECT_EQ(app::EchoText(0.125, ','), "0,1250");
    EXPECT_EQ(app::EchoText(3.25, ','), "3,25");
}

// ---------------------------------------------------------------------------
// The whole table against the exact analysis

struct Exact {
    B50 t, pOne, pTwo, percent, z, lowerPercent, upperPercent, zLower, zUpper;
};

Exact ExactRow(double mean, double sd, int n, double score)
{
    // The numbers as the table has them typed (their shortest texts), which
    // the table reads exactly.
    const B50 m(app::ShortestNumber(mean)), s(app::ShortestNumber(sd)), x(app::ShortestNumber(score)), nb = n;
    Exact e;
    e.z = (x - m) / s;
    e.t = e.z / sqrt((nb + 1) / nb);
    const boost::math::students_t_distribution<B50> student(n - 1);
    e.pOne = boost::math::cdf(boost::math::complement(student, abs(e.t)));
    e.pTwo = 2 * e.pOne;
    e.percent = 100 * boost::math::cdf(student, e.t);
    const long double c = std::sqrt(static_cast<long double>(n)) * ((static_cast<long double>(score) - mean) / sd);
    const B50 deltaLower = exact::NonCentralityIn<long double>(n - 1, c, 0.975L, 60, 400);
    const B50 deltaUpper = exact::NonCentralityIn<long double>(n - 1, c, 0.025L, 60, 400);
    const boost::math::normal_distribution<B50> normal;
    e.zLower = deltaLower / sqrt(nb);
    e.zUpper = deltaUpper / sqrt(nb);
    e.lowerPercent = 100 * boost::math::cdf(normal, e.zLower);
    e.upperPercent = 100 * boost::math::cdf(normal, e.zUpper);
    return e;
}

// The unit of the last digit of a number's text.
B50 LastUnit(const std::string& text)
{
    const auto e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    const auto point = mantissa.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    const int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
    return pow(B50(10), exponent - decimals);
}

// The exact value rounds to the text as the figure asks: to the nearest, or
// for the interval's limits outward within one unit of the last digit.
void ExpectDigitsHold(const std::string& column, const std::string& text, const B50& exact, Rounding rounding)
{
    SCOPED_TRACE(column + " = " + text);
    ASSERT_FALSE(text.empty());
    const B50 printed(text);
    const B50 unit = LastUnit(text);
    switch (rounding) {
    case Rounding::Nearest:
        EXPECT_LE(abs(printed - exact), unit / 2 * B50(1.000001)) << "exact " << exact.str(20);
        break;
    case Rounding::Down:
        EXPECT_LE(printed, exact) << "exact " << exact.str(20);
        EXPECT_LE(exact - printed, unit) << "exact " << exact.str(20);
        break;
    case Rounding::Up:
        EXPECT_GE(printed, exact) << "exact " << exact.str(20);
        EXPECT_LE(printed - exact, unit) << "exact " << exact.str(20);
        break;
    }
}

std::vector<std::string> Split(const std::string& line, char delimiter)
{
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == delimiter)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

TEST(TableFigures, EveryPrintedDigitHoldsAndEachIntervalHoldsItsEstimate)
{
    struct Case {
        double mean, sd;
        int n;
        double score;
    };
    const std::vector<Case> cases = {
        {100, 15, 20, 70},      {100, 15, 20, 130},   {50, 10, 5, 50},         {10, 2, 3, 14},
        {24.5, 3.25, 41, 19.75}, {0.125, 0.5, 20, 1.2}, {-5, 1e-3, 99, -5.002},  {1e6, 2e5, 12, 1.3e6},
        // Far tails, where the worksheet's integration loses the interval's
        // lower limit: the exact limits lie below 1e-29 here.
        {0, 1, 3, -30},         {0, 1, 5, -12},       {0, 1, 10, -9},          {100, 15, 40, 10},
        {0, 1, 200, -7},        {0, 1, 4, 40},        {0, 1, 1000, -60},
        // Large samples; the tail's switch near t = sqrt(3).
        {0, 1, 1000000, 2.5},   {0, 1, 100000000, -1.2}, {0, 1, 2147483646, 0.3}, {0, 1, 1000, 1.7329},
        // Long series of the interval (|c| beyond 1500).
        {0, 1, 1000000, 3},     {0, 1, 20, 400},      {0, 1, 100, 1000},       {0, 1, 3, 7500},
        // Limits at the edge of 0 and 100, p far below a double's range, and
        // subnormal differences.
        {0, 1, 20, 9.5},        {0, 1, 20, -9.5},     {0, 1, 3, 60},           {0, 1, 1000, 75},
        {-1e-320, 1, 4, 0},     {0, 1, 4, 5e-324},    {1e-300, 1e-290, 5, 0},
    };
    std::string csv = "mean,sd,n,score\n";
    for (const auto& c : cases)
        csv += app::ShortestNumber(c.mean) + "," + app::ShortestNumber(c.sd) + "," + std::to_string(c.n) + "," +
               app::ShortestNumber(c.score) + "\n";
    std::istringstream in(csv);
    std::ostringstream out;
    const app::BatchSummary summary = app::RunBatch(in, out);
    EXPECT_EQ(summary.rowsWithError, 0u);

    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    int outside = 0;
    const std::vector<std::string> header = Split(line, ',');
    for (const auto& c : cases) {
        ASSERT_TRUE(std::getline(lines, line));
        SCOPED_TRACE(line);
        const auto fields = Split(line, ',');
        ASSERT_EQ(fields.size(), header.size());
        auto at = [&](const std::string& name) {
            return fields[static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin())];
        };
        const Exact e = ExactRow(c.mean, c.sd, c.n, c.score);
        ExpectDigitsHold("t", at("t"), e.t, Rounding::Nearest);
        EXPECT_EQ(at("df"), std::to_string(c.n - 1));
        ExpectDigitsHold("p_one_tailed", at("p_one_tailed"), e.pOne, Rounding::Nearest);
        ExpectDigitsHold("p_two_tailed", at("p_two_tailed"), e.pTwo, Rounding::Nearest);
        ExpectDigitsHold("percent_below", at("percent_below"), e.percent, Rounding::Nearest);
        ExpectDigitsHold("ci_lower", at("ci_lower"), e.lowerPercent, Rounding::Down);
        ExpectDigitsHold("ci_upper", at("ci_upper"), e.upperPercent, Rounding::Up);
        ExpectDigitsHold("z_cc", at("z_cc"), e.z, Rounding::Nearest);
        ExpectDigitsHold("z_cc_ci_lower", at("z_cc_ci_lower"), e.zLower, Rounding::Down);
        ExpectDigitsHold("z_cc_ci_upper", at("z_cc_ci_upper"), e.zUpper, Rounding::Up);
        // As printed, each interval holds its estimate where the exact one
        // does: z_cc always; the percentage below not far out in a tail,
        // where the t-test's heavy tail leaves the limits behind (the normal
        // probabilities of the non-centralities fall much faster).
        EXPECT_LE(B50(at("z_cc_ci_lower")), B50(at("z_cc")));
        EXPECT_LE(B50(at("z_cc")), B50(at("z_cc_ci_upper")));
        const bool inside = e.lowerPercent <= e.percent && e.percent <= e.upperPercent;
        if (inside) {
            EXPECT_LE(B50(at("ci_lower")), B50(at("percent_below")));
            EXPECT_LE(B50(at("percent_below")), B50(at("ci_upper")));
        }
        if (!inside)
            ++outside;
    }
    // The exact estimate leaves its interval in the far tails of small samples
    // (mean 0, SD 1, n 3, score -30: 0.074% against at most 0.00011%).
    EXPECT_GT(outside, 0);
}

// The table's limit on n is told for a whole n beyond it; any n that is not
// whole gets the worksheet's message for that, however large.
TEST(TableFigures, SampleSizeLimitIsToldOnlyForAWholeNumber)
{
    const std::string limit = "Der Stichprobenumfang darf höchstens 2147483646 sein.";
    const std::string whole = "Der Stichprobenumfangswert muss eine Ganzzahl größer als 2 sein.";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"3000000000", "3000000000.000  ) " + limit},     {"2147483647", "2147483647.000  ) " + limit},
        {"3000000000.5", "3000000000.500  ) " + whole},   {"2147483646.5", "2147483646.500  ) " + whole},
        {"1e10", "10000000000.000  ) " + limit},          {"1.00000000005e10", "10000000000.500  ) " + whole}};
    std::string csv = "mean,sd,n,score\n";
    for (const auto& c : cases)
        csv += std::string("100,15,") + c.first + ",70\n";
    std::istringstream in(csv);
    std::ostringstream out;
    app::RunBatch(in, out);
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    for (const auto& [n, message] : cases) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_NE(line.find(message), std::string::npos) << line;
    }
}

// Large t with large df, where the tail's error bound is all amplification:
// exp passes on the absolute error of its argument, |ln Q| here in the
// thousands, and t's own rounding reaches Q times |d ln Q / d ln t|, near t^2.
// The p values print the digits that bound lets hold and not one more: with
// either term left out, these print a digit more than is assured.
TEST(TableFigures, PValuesAtLargeTAndDfPrintOnlyTheDigitsThatHold)
{
    struct Case {
        int n;
        double score;
        const char* pOneTailed;
    };
    const std::vector<Case> cases = {
        {100000, 100, "1.0185968056378e-2072"},  {1000000, 149.5, "3.820210769099e-4803"},
        {10000000, 60.25, "5.081260046071e-791"}, {10000, 190, "3.0283932391353e-3321"},
        {2147483646, 140, "2.44491426511e-4259"}, {300000, 31.7, "1.8047936394213e-220"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " score=" + std::to_string(c.score));
        const app::TableFigures f = app::ComputeTableFigures(0, 1, c.n, c.score, '.');
        const B50 nb = c.n;
        const B50 t = B50(c.score) / sqrt((nb + 1) / nb);
        const B50 exact =
            boost::math::cdf(boost::math::complement(boost::math::students_t_distribution<B50>(c.n - 1), t));
        const std::string text = app::FigureText(f.pOneTailed, '.');
        ExpectDigitsHold("p_one_tailed", text, exact, Rounding::Nearest);
        ExpectDigitsHold("p_two_tailed", app::FigureText(f.pTwoTailed, '.'), 2 * exact, Rounding::Nearest);
        EXPECT_EQ(text, c.pOneTailed);
    }
}

} // namespace

namespace {

// Limits whose normal probability lies beyond long double: no fault, the lower
// limit 0 and the upper one above it, and every figure a number within its
// bounds (the tail's relative error was once 0/0 there).
TEST(TableFigures, LimitsBeyondLongDoubleStayOutwardAndWithinTheirBounds)
{
    struct Case {
        double mean, sd;
        int n;
        double score;
        const char* lower;
        const char* upper;
    };
    const std::vector<Case> cases = {
        {0, 1, 5, -3000, "0", "1e-4900"},
        {0, 1, 2000, -150, "0", "7.6e-4589"},
        {0, 1, 5, 3000, "99.999999999999", "100.000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.score));
        const app::TableFigures f = app::ComputeTableFigures(c.mean, c.sd, c.n, c.score, '.');
        ASSERT_TRUE(f.hasInterval);
        EXPECT_EQ(app::FigureText(f.lowerPercent, '.'), c.lower);
        EXPECT_EQ(app::FigureText(f.upperPercent, '.'), c.upper);
        for (const Figure* figure : {&f.pOneTailed, &f.pTwoTailed, &f.percentBelow, &f.lowerPercent, &f.upperPercent}) {
            EXPECT_GE(figure->low, 0);
            EXPECT_LE(figure->high, figure == &f.pOneTailed ? 0.5L : figure == &f.pTwoTailed ? 1 : 100);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Any level, either side, every alternative

namespace {

using reference::B50;

TEST(TableFigures, TheLimitsProbabilitiesAreThoseOfTheLevelAsWritten)
{
    const auto probabilities = [](const char* text, app::IntervalSides sides) {
        return app::LimitProbabilitiesFor(*app::LevelFromText(text), sides);
    };
    EXPECT_EQ(probabilities("0.95", app::IntervalSides::Two).lower, 0.975L);
    EXPECT_EQ(probabilities("0.95", app::IntervalSides::Two).upper, 0.025L);
    EXPECT_EQ(probabilities(".950", app::IntervalSides::Two).lower, 0.975L);
    EXPECT_EQ(probabilities("0.999", app::IntervalSides::Two).upper, 0.0005L);
    EXPECT_EQ(probabilities("0.9", app::IntervalSides::One).lower, 0.9L);
    EXPECT_EQ(probabilities("0.9", app::IntervalSides::One).upper, 0.1L);
    EXPECT_EQ(probabilities("0.123456789012345678", app::IntervalSides::One).lower, 0.123456789012345678L);
}

// The exact analysis at any probability, each root found once.
class ExactLimits {
public:
    ExactLimits(double mean, double sd, int n, double score) : n_(n)
    {
        z_ = (B50(score) - B50(mean)) / B50(sd);
        c_ = sqrt(B50(n)) * z_;
        t_ = z_ / sqrt(B50(n + 1) / B50(n));
    }

    // 100 Phi(delta_p / sqrt(n)) and delta_p / sqrt(n), delta_p the root of
    // F'(c; n - 1, delta) = p, from the program's own limit as the guess.
    std::pair<B50, B50> PercentAndZ(const B50& p, long double guessZ)
    {
        const std::string key = p.str(30);
        auto found = roots_.find(key);
        if (found == roots_.end()) {
            const B50 guess = B50(guessZ) * sqrt(B50(n_));
            found = roots_.emplace(key, reference::NonCentralityAt(n_ - 1, c_, p, guess)).first;
        }
        const B50 z = found->second / sqrt(B50(n_));
        return {100 * boost::math::cdf(boost::math::normal_distribution<B50>(), z), z};
    }

    B50 Percent() const { return 100 * boost::math::cdf(Student(), t_); }

    B50 P(app::Alternative alternative) const
    {
        switch (alternative) {
        case app::Alternative::Less: return boost::math::cdf(Student(), t_);
        case app::Alternative::Greater: return boost::math::cdf(boost::math::complement(Student(), t_));
        case app::Alternative::TwoSided: return 2 * boost::math::cdf(boost::math::complement(Student(), abs(t_)));
        }
        return 0;
    }

private:
    boost::math::students_t_distribution<B50> Student() const { return boost::math::students_t_distribution<B50>(n_ - 1); }

    int n_;
    B50 z_, c_, t_;
    std::map<std::string, B50> roots_;
};

std::string Middle(const Figure& f) { return std::to_string(static_cast<double>((f.low + f.high) / 2)); }

TEST(TableFigures, EveryPrintedDigitHoldsAtAnyLevelOnEitherSideAndForEveryAlternative)
{
    struct Case {
        double mean, sd;
        int n;
        double score;
    };
    const std::vector<Case> cases = {
        {100, 15, 20, 70},
        {100, 15, 1000, 60},    // the non-centralities near -84
        {0, 1, 1000, -2.7},     // near -85
        {0, 1, 1000000, -2.7},  // near -2700, the series' long range
        {0, 1, 5, 3},
        {50, 10, 3, 50},        // t = 0
        {0, 1, 100000, 0.5},
    };
    const std::vector<const char*> levels = {"0.8", "0.9", "0.95", "0.99", "0.999"};
    const app::Alternative alternatives[] = {app::Alternative::Less, app::Alternative::Greater,
                                             app::Alternative::TwoSided};
    for (const auto& c : cases) {
        ExactLimits exact(c.mean, c.sd, c.n, c.score);
        const B50 percent = exact.Percent();
        int turn = 0;
        for (const char* levelText : levels) {
            const app::Level level = *app::LevelFromText(levelText);
            const B50 l(levelText);
            for (const auto sides : {app::IntervalSides::Two, app::IntervalSides::One}) {
                // One-sided at two of the levels, both ways; two-sided at all,
                // each with another alternative.
                const bool oneSided = sides == app::IntervalSides::One;
                if (oneSided && level.text != "0.9" && level.text != "0.99")
                    continue;
                for (const auto alternative : alternatives) {
                    if (oneSided && alternative == app::Alternative::TwoSided)
                        continue;
                    if (!oneSided && alternative != alternatives[turn++ % 3])
                        continue;
                    SCOPED_TRACE("n=" + std::to_string(c.n) + " score=" + std::to_string(c.score) + " level " +
                                 levelText + (oneSided ? " one-sided " : " two-sided ") +
                                 app::AlternativeName(alternative));
                    app::FigureOptions options;
                    options.level = level;
                    options.alternative = alternative;
                    options.sides = sides;
                    const app::TableFigures f = app::ComputeTableFigures(c.mean, c.sd, c.n, c.score, '.', options);
                    ASSERT_TRUE(f.hasPAlternative);
                    const B50 p = exact.P(alternative);
                    const std::string pText = app::FigureText(f.pAlternative, '.');
                    ExpectDigitsHold("p", pText, p, Rounding::Nearest);
                    EXPECT_NE(pText, "0");
                    ASSERT_TRUE(f.hasInterval);
                    const bool lower = !oneSided || alternative == app::Alternative::Greater;
                    const bool upper = !oneSided || alternative == app::Alternative::Less;
                    EXPECT_EQ(f.hasLowerLimit, lower);
                    EXPECT_EQ(f.hasUpperLimit, upper);
                    const std::string estimate = app::FigureText(f.percentBelow, '.');
                    if (lower) {
                        const B50 probability = oneSided ? l : (1 + l) / 2;
                        const auto [limit, z] = exact.PercentAndZ(probability, (f.zLower.low + f.zLower.high) / 2);
                        const std::string text = app::FigureText(f.lowerPercent, '.');
                        ExpectDigitsHold("ci_lower " + Middle(f.zLower), text, limit, Rounding::Down);
                        ExpectDigitsHold("z_cc_ci_lower", app::FigureText(f.zLower, '.'), z, Rounding::Down);
                        if (limit <= percent) {
                            EXPECT_LE(B50(text), B50(estimate));
                        }
                    }
                    if (upper) {
                        const B50 probability = oneSided ? 1 - l : (1 - l) / 2;
                        const auto [limit, z] = exact.PercentAndZ(probability, (f.zUpper.low + f.zUpper.high) / 2);
                        const std::string text = app::FigureText(f.upperPercent, '.');
                        ExpectDigitsHold("ci_upper " + Middle(f.zUpper), text, limit, Rounding::Up);
                        ExpectDigitsHold("z_cc_ci_upper", app::FigureText(f.zUpper, '.'), z, Rounding::Up);
                        if (limit >= percent) {
                            EXPECT_GE(B50(text), B50(estimate));
                        }
                    }
                    if (c.n == 1000 && c.score == 60 && level.text == "0.95" && !oneSided) {
                        // Exact to the sixth digit: 0.256451 .. 0.563571.
                        EXPECT_EQ(exact.PercentAndZ(B50("0.975"), 0).first.str(6), "0.256451");
                        EXPECT_EQ(exact.PercentAndZ(B50("0.025"), 0).first.str(6), "0.563571");
                    }
                }
            }
        }
    }
}

TEST(TableFigures, DefaultOptionsGiveTodaysFiguresAndAOneSidedIntervalNeedsADirection)
{
    const app::TableFigures plain = app::ComputeTableFigures(100, 15, 20, 70, '.');
    EXPECT_FALSE(plain.hasPAlternative);
    EXPECT_TRUE(plain.hasLowerLimit && plain.hasUpperLimit);
    app::FigureOptions options;
    options.alternative = app::Alternative::Less;
    const app::TableFigures withP = app::ComputeTableFigures(100, 15, 20, 70, '.', options);
    for (const auto& [a, b] : {std::pair{plain.lowerPercent, withP.lowerPercent}, {plain.upperPercent, withP.upperPercent},
                               {plain.zLower, withP.zLower}, {plain.percentBelow, withP.percentBelow}}) {
        EXPECT_EQ(a.low, b.low);
        EXPECT_EQ(a.high, b.high);
    }
    EXPECT_EQ(app::FigureText(withP.pAlternative, '.'), app::FigureText(plain.pOneTailed, '.'));
    // From the difference directly: the same figures.
    const app::TableFigures fromDifference = app::ComputeFiguresFromDifference(-30, 15, 20, '.');
    EXPECT_EQ(fromDifference.t, plain.t);
    EXPECT_EQ(fromDifference.upperPercent.high, plain.upperPercent.high);

    options.sides = app::IntervalSides::One;
    options.alternative = app::Alternative::TwoSided;
    EXPECT_THROW(app::ComputeTableFigures(100, 15, 20, 70, '.', options), std::invalid_argument);
    options.alternative.reset();
    EXPECT_THROW(app::ComputeTableFigures(100, 15, 20, 70, '.', options), std::invalid_argument);
}

} // namespace
