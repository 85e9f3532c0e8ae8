#pragma once
// Numbers as they were typed, kept as decimals: the difference of two typed
// numbers computed exactly, then rounded once to long double. Two close numbers
// of large magnitude (341.2 and 352.8) each lose some 1e-17 of their value when
// read as doubles, and their difference cancels most of the value but none of
// that error; from the decimal texts the difference is exact before its one
// rounding, so that a figure computed from it holds for the numbers as typed.

#include <optional>
#include <string>
#include <string_view>

namespace app {

// A decimal number: (-1)^negative × digits × 10^exponent, digits without
// leading zeros ("" for zero).
struct TypedDecimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

// The decimal of a text in the plain form: an optional minus sign, digits
// with at most one point (at least one digit), an optional exponent ("e" or
// "E", a sign, digits). No blanks, no plus sign, no decimal comma.
std::optional<TypedDecimal> TypedDecimalOf(std::string_view text);

// a - b, exactly.
TypedDecimal Difference(const TypedDecimal& a, const TypedDecimal& b);

// The decimal rounded to long double: within one unit of the last place of the
// x87's long double where its last digit lies within 10^±27 of its 38 leading
// digits (every number typed in a table of test scores), and within a few
// units otherwise.
long double ValueOf(const TypedDecimal& decimal);

} // namespace app
