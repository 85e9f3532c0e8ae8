#pragma once
// The decimal separator of the user interface. A point until the application
// sets it from the user's regional settings at start.

#include <string>

namespace platform {

const std::string& DecimalSeparator();
void SetDecimalSeparator(std::string separator);

} // namespace platform
