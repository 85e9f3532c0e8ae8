#include "FloatingPoint.h"

#include "Errors.h"

#include <cmath>

namespace platform {

namespace {

[[noreturn]] void ThrowFault(int raised)
{
    if (raised & kInvalidFault)
        throw EInvalidOp();
    if (raised & kDivisionByZeroFault)
        throw EZeroDivide();
    throw EOverflow();
}

} // namespace

#if TAVELKOR_HARDWARE_FAULT_FLAGS

namespace {
constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
}

void ClearFloatingPointFaults() noexcept { std::feclearexcept(kFaultFlags); }

void RaiseFault(Fault fault) noexcept
{
    std::feraiseexcept(fault == kInvalidFault ? FE_INVALID : fault == kDivisionByZeroFault ? FE_DIVBYZERO : FE_OVERFLOW);
}

void CheckFloatingPoint()
{
    const int raised = std::fetestexcept(kFaultFlags);
    if (raised == 0)
        return;
    std::feclearexcept(kFaultFlags);
    ThrowFault(((raised & FE_INVALID) ? kInvalidFault : 0) | ((raised & FE_DIVBYZERO) ? kDivisionByZeroFault : 0) |
               ((raised & FE_OVERFLOW) ? kOverflowFault : 0));
}

double CheckResult(double value) noexcept { return value; }

// Reading the flags is cheap; writing them (the x87's status word goes
// through its whole environment) is not. A scope is entered and left, mostly,
// with no fault pending and none raised: then it only reads them.
FaultScope::FaultScope() noexcept : pending_(std::fetestexcept(kFaultFlags))
{
    if (pending_ != 0) {
        std::fegetexceptflag(&saved_, kFaultFlags);
        std::feclearexcept(kFaultFlags);
    }
}

FaultScope::~FaultScope()
{
    if (std::fetestexcept(kFaultFlags) == pending_)
        return;
    if (pending_ != 0)
        std::fesetexceptflag(&saved_, kFaultFlags);
    else
        std::feclearexcept(kFaultFlags);
}

#else

namespace {
// One word per thread, as the unit's flags are.
thread_local int softwareFlags = 0;
}

void ClearFloatingPointFaults() noexcept { softwareFlags = 0; }

void RaiseFault(Fault fault) noexcept { softwareFlags |= fault; }

void CheckFloatingPoint()
{
    const int raised = softwareFlags;
    if (raised == 0)
        return;
    softwareFlags = 0;
    ThrowFault(raised);
}

double CheckResult(double value) noexcept
{
    if (std::isnan(value))
        softwareFlags |= kInvalidFault;
    else if (std::isinf(value))
        softwareFlags |= kOverflowFault;
    return value;
}

FaultScope::FaultScope() noexcept : saved_(softwareFlags) { softwareFlags = 0; }

FaultScope::~FaultScope() { softwareFlags = saved_; }

#endif

} // namespace platform
