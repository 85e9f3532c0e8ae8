#pragma once
// Sets the user interface's decimal separator for one test and restores it.

#include "DecimalSeparator.h"

#include <string>
#include <utility>

class SeparatorGuard {
public:
    explicit SeparatorGuard(std::string sep) : saved_(platform::DecimalSeparator())
    {
        platform::SetDecimalSeparator(std::move(sep));
    }
    ~SeparatorGuard() { platform::SetDecimalSeparator(saved_); }
    SeparatorGuard(const SeparatorGuard&) = delete;
    SeparatorGuard& operator=(const SeparatorGuard&) = delete;

private:
    std::string saved_;
};
