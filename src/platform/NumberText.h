#pragma once
// Numbers as text, without locale: every conversion of the program between a
// floating-point value and its decimal text goes through these functions, so
// that the process locale never decides what a point means, and a platform whose
// standard library lacks the floating-point std::to_chars and std::from_chars
// has one place to supply them.
//
// Each conversion is correctly rounded: the text of a value is the exact binary
// value rounded to the digits asked for (ties to even), and a read value is the
// text's exact decimal value rounded to the nearest double (ties to even).

#include <string>
#include <system_error>

namespace platform {

// Fixed notation with `decimals` digits after the point ("%.*f"): "-0.50",
// "12", "-0". A minus sign is kept for negative values that round to zero.
std::string FixedText(long double value, int decimals);

// FixedText without trailing zeros after the point, nor a bare point, and "0"
// for a value that rounds to zero: "-0.5", "12", "0".
std::string TrimmedFixedText(long double value, int decimals);

// The exact decimal value of a finite long double, sign aside: its significant
// digits, without leading or trailing zeros (none for zero), and the place of
// the decimal point, so that |value| = 0.digits × 10^point. Every binary value
// has a finite decimal expansion; this is all of it, computed with integers,
// so that it is the same on every platform for the same value.
struct ExactDecimal {
    std::string digits;
    long long point = 0;
};
ExactDecimal ExactDecimalOf(long double value);

// Scientific notation with `decimals` digits after the point and an exponent of
// at least two digits ("%.*e"): "1.23450e+02", "5e-324".
std::string ScientificText(double value, int decimals);

// The shortest text that reads back to the same double, in the form
// std::to_chars gives without a format: "0.1", "-3", "1e+22", "1.5e-07".
std::string ShortestText(double value);

struct ReadResult {
    const char* ptr;  // the first character not taken
    std::errc ec;     // errc() on success; invalid_argument when no number begins at
                      // first (ptr == first then); result_out_of_range when the number
                      // is too large or too small for a double (ptr past it)
};

// Reads a double as std::from_chars does with its general format: an optional
// minus sign, decimal digits with at most one point (at least one digit), an
// optional exponent "e" or "E" with an optional sign and digits, or "inf",
// "infinity" or "nan" in any case ("nan(chars)" too). No plus sign, no blanks, no
// hexadecimal.
ReadResult ReadDouble(const char* first, const char* last, double& value);

} // namespace platform
