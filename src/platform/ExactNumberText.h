#pragma once
// The conversions of NumberText.h written out with exact integer arithmetic, for
// standard libraries without the floating-point std::to_chars and
// std::from_chars. They give the same text, byte for byte, and the same ReadResult
// and value as those functions: a binary value is expanded to its exact decimal
// digits (every binary fraction has a finite decimal expansion) and rounded
// there, ties to even; a decimal text is divided out exactly and rounded to the
// nearest double, ties to even.
//
// NumberText.cpp forwards to these where the standard library lacks the
// conversions; the tests compare them with the standard library's everywhere.

#include "NumberText.h"

#include <string>

namespace platform::exact {

std::string FixedText(long double value, int decimals);
ExactDecimal ExactDecimalOf(long double value);
std::string ScientificText(double value, int decimals);
std::string ShortestText(double value);
ReadResult ReadDouble(const char* first, const char* last, double& value);

} // namespace platform::exact
