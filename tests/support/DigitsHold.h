#pragma once
// Whether a printed figure keeps only digits that hold against an exact value
// in 50 digits: to the nearest within half a unit of its last digit, or, for
// an interval's limits, outward within one unit.

#include "TableFigures.h"

#include <boost/multiprecision/cpp_bin_float.hpp>

#include <gtest/gtest.h>

#include <string>

namespace digits {

using B50 = boost::multiprecision::cpp_bin_float_50;

// The unit of the last digit of a number's text (decimal point).
inline B50 LastUnit(const std::string& text)
{
    const auto e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    const auto point = mantissa.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    const int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
    return pow(B50(10), exponent - decimals);
}

inline void ExpectDigitsHold(const std::string& what, const std::string& text, const B50& exact,
                             app::Rounding rounding, int leastDigits = 0)
{
    SCOPED_TRACE(what + " = " + text);
    ASSERT_FALSE(text.empty());
    const B50 printed(text);
    const B50 unit = LastUnit(text);
    switch (rounding) {
    case app::Rounding::Nearest:
        EXPECT_LE(abs(printed - exact), unit / 2 * B50(1.000001)) << "exact " << exact.str(25);
        break;
    case app::Rounding::Down:
        EXPECT_LE(printed, exact) << "exact " << exact.str(25);
        EXPECT_LE(exact - printed, unit) << "exact " << exact.str(25);
        break;
    case app::Rounding::Up:
        EXPECT_GE(printed, exact) << "exact " << exact.str(25);
        EXPECT_LE(printed - exact, unit) << "exact " << exact.str(25);
        break;
    }
    // Enough digits that the figure says something: its last digit's unit
    // small against the value.
    if (leastDigits > 0 && exact != 0) {
        EXPECT_LE(unit, abs(exact) * pow(B50(10), 1 - leastDigits)) << "too few digits";
    }
}

} // namespace digits
