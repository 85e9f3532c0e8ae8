#include "FloatingPoint.h"

#include "Errors.h"

namespace platform {

void ClearFloatingPointFaults() noexcept { std::feclearexcept(kFaultFlags); }

void CheckFloatingPoint()
{
    const int raised = std::fetestexcept(kFaultFlags);
    if (raised == 0)
        return;
    std::feclearexcept(kFaultFlags);
    if (raised & FE_INVALID)
        throw EInvalidOp();
    if (raised & FE_DIVBYZERO)
        throw EZeroDivide();
    throw EOverflow();
}

FaultScope::FaultScope() noexcept
{
    std::fegetexceptflag(&saved_, kFaultFlags);
    std::feclearexcept(kFaultFlags);
}

FaultScope::~FaultScope() { std::fesetexceptflag(&saved_, kFaultFlags); }

} // namespace platform
