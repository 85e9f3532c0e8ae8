#pragma once
// The decimal separator of the user interface. A point until the application
// sets it from the user's regional settings at start.

#include <string>
#include <utility>

namespace platform {

const std::string& DecimalSeparator();
void SetDecimalSeparator(std::string separator);

// Sets the separator for the life of the scope and puts the previous one back.
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(std::string separator) : saved_(DecimalSeparator())
    {
        SetDecimalSeparator(std::move(separator));
    }
    ~DecimalSeparatorScope() { SetDecimalSeparator(saved_); }
    DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
    DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

private:
    std::string saved_;
};

// A number written with a point, with the point replaced by the separator.
std::string WithDecimalSeparator(const std::string& plain);

} // namespace platform
