#pragma once
// Numbers of the result table as text.
//
// No number the table writes has exactly three digits after its decimal mark:
// a spreadsheet set to the other convention reads "0.125" or "1,952" as a
// number with a thousands separator (125, 1952), but it takes "0.1250" or
// "1,95" for text. A figure then shows one digit fewer; a number as read gets a
// trailing zero, which keeps its value.

#include "TableFigures.h"

#include <string>

namespace app {

// The most significant digits of a figure (at most maxDigits) that hold for
// every value of its range: to the nearest, when the whole range rounds to the
// same text (the exact value then rounds to it too); for the limits of an
// interval outward, the lower down and the upper up, at most one unit of the
// last digit away from any value of the range. Fixed notation from 1e-4 to
// below 1e15, scientific notation ("1.70e-29") beyond, also past the range of
// a double ("1.6e-715"). A figure below 1e-4900, where long double runs out of
// digits, is "0"; an upper limit there is "1e-4900". Every decision is made on
// the exact decimal values of the range's ends, so that the same range gives
// the same text on every platform. A range that is not one (an end infinite or
// not a number, or low above high) has no text: "".
std::string FigureText(const Figure& figure, char decimalMark, int maxDigits = 15);

// A figure in the report's fixed form, `decimals` digits after the mark
// ("%1.3f"), rounded as the figure asks where its whole range decides the
// digits, with more decimals where it does not (a range across a rounding
// boundary). A figure that is not 0 is never written as 0: where the fixed
// form would show only zeros, its significant digits (at most 3) stand
// instead ("0.000123", "2.5e-09"). Beyond 1e14 as FigureText.
std::string FixedFigureText(const Figure& figure, char decimalMark, int decimals);

// A double in the shortest form that reads back to it, with decimalMark.
std::string EchoText(double value, char decimalMark);

} // namespace app
