#pragma once
// The decimal separator of the user interface. A point until the application
// sets it from the user's regional settings at start.

#include <string>

namespace platform {

const std::string& DecimalSeparator();
void SetDecimalSeparator(std::string separator);

// A number written with a point, with the point replaced by the separator.
std::string WithDecimalSeparator(const std::string& plain);

} // namespace platform
