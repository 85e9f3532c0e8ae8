// The figures of the result table: the Student t tail against Boost.Math in
// 50 decimal digits, and their text.

#include "FigureText.h"
#include "TableFigures.h"

#include <boost/math/distributions/students_t.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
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
        }
    }
    EXPECT_EQ(app::StudentUpperTail(7, 0).value, 0.5L);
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
        {{1e15L, 1e15L}, '.', "1.00000000000000e+15"},
        // Outward: the lower limit down, the upper up, each within a unit of
        // its last digit of the whole range.
        {{0.28946831L, 0.28946896L, Rounding::Down}, '.', "0.289468"},
        {{99.99999L, 100, Rounding::Up}, '.', "100.00000"},
        {{100 * (1 - 16 * kEps), 100, Rounding::Down}, '.', "99.999999999999"},
        {{100 * (1 - 16 * kEps), 100, Rounding::Up}, '.', "100.000000000000"},
        // Never three digits behind the mark: one digit fewer.
        {{11.0674992L, 11.0675041L, Rounding::Up}, '.', "11.07"},
        {{1.952L, 1.952L}, ',', "1,95200000000000"},
        {{1.9521L, 1.9522L}, ',', "1,95"},
        // A range across zero: the unit just above its width.
        {{-1e-7L, 1e-7L, Rounding::Down}, '.', "-1e-06"},
        {{-1e-7L, 1e-7L, Rounding::Up}, '.', "1e-06"},
        // Past the range of a double, and past what long double holds.
        {{1.552305573e-715L, 1.552305574e-715L, Rounding::Up}, '.', "1.552305574e-715"},
        {{1e-4910L, 1e-4905L}, '.', "0"},
        {{0, 1e-4905L, Rounding::Up}, '.', "1e-4900"},
        {{0, 0}, '.', "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(app::FigureText(c.figure, c.mark), c.text);
    }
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

} // namespace
