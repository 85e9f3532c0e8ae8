#pragma once
// Floating-point fault detection through the <cfenv> status flags.
//
// The numeric code behaves as if invalid operation, division by zero and overflow
// trapped: wherever a NaN or an infinity could otherwise flow on, it calls
// CheckFloatingPoint(), which throws EInvalidOp, EZeroDivide or EOverflow when the
// corresponding flag is raised (and clears the flags). Underflow and inexact pass.

#include <cfenv>

namespace platform {

inline constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Clears the three fault flags.
void ClearFloatingPointFaults() noexcept;

// Throws the error of the first raised fault flag (invalid, then division by
// zero, then overflow) after clearing the flags; returns when none is raised.
void CheckFloatingPoint();

// Brackets one public numeric operation. The constructor saves the flags that
// were pending in the caller and clears them, so that a flag raised earlier by
// unrelated code is not blamed on this operation; Check() throws for a fault
// raised inside the scope; the destructor puts the caller's flags back, so an
// enclosing scope still sees its own faults.
class FaultScope {
public:
    FaultScope() noexcept;
    ~FaultScope();
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;

    void Check() { CheckFloatingPoint(); }

private:
    std::fexcept_t saved_;
};

} // namespace platform
