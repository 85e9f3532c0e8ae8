#pragma once
// Floating-point fault detection.
//
// The numeric code behaves as if invalid operation, division by zero and overflow
// trapped: wherever a NaN or an infinity could otherwise flow on, it calls
// CheckFloatingPoint(), which throws EInvalidOp, EZeroDivide or EOverflow when the
// corresponding fault was raised (and clears the faults). Underflow and inexact
// pass.
//
// Natively the faults are the unit's <cfenv> status flags. Where the platform has
// none (WebAssembly: fetestexcept always answers 0), they are a word of software
// flags, set by the platform's own long double arithmetic and functions (see
// wasm/), by CheckResult for results computed in hardware double, and read by the
// same CheckFloatingPoint and FaultScope. The numeric code is the same on both.

#include <cfenv>

#if defined(FE_INVALID) && defined(FE_DIVBYZERO) && defined(FE_OVERFLOW)
#define TAVELKOR_HARDWARE_FAULT_FLAGS 1
#else
#define TAVELKOR_HARDWARE_FAULT_FLAGS 0
#endif

namespace platform {

// The three faults, as the software flags count them.
enum Fault : int { kInvalidFault = 1, kDivisionByZeroFault = 2, kOverflowFault = 4 };

// Clears the three faults.
void ClearFloatingPointFaults() noexcept;

// Raises a fault as the unit would: natively its flag, elsewhere the software
// flag.
void RaiseFault(Fault fault) noexcept;

// Throws the error of the first raised fault (invalid, then division by zero,
// then overflow) after clearing the faults; returns when none is raised.
void CheckFloatingPoint();

// For a result that the platform may have computed without its faults being
// seen (double arithmetic where there are no flags): a NaN is the invalid
// operation, an infinity the overflow, that the unit would have flagged. Where
// the flags are the unit's, they have seen it already and this does nothing.
// Returns the value.
double CheckResult(double value) noexcept;

// Brackets one public numeric operation. The constructor saves the faults that
// were pending in the caller and clears them, so that a fault raised earlier by
// unrelated code is not blamed on this operation; Check() throws for a fault
// raised inside the scope; the destructor puts the caller's faults back, so an
// enclosing scope still sees its own faults.
class FaultScope {
public:
    FaultScope() noexcept;
    ~FaultScope();
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;

    void Check() { CheckFloatingPoint(); }

private:
#if TAVELKOR_HARDWARE_FAULT_FLAGS
    int pending_;          // the caller's faults, as fetestexcept tells them
    std::fexcept_t saved_; // and as saved, where there were any
#else
    int saved_;
#endif
};

} // namespace platform
