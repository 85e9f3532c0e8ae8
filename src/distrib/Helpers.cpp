// Numeric helpers, message texts and the two routines that raise argument
// errors.

#include "Internal.h"

#include "DecimalSeparator.h"
#include "NumberText.h"

#include <cmath>
#include <limits>
#include <string>

namespace distrib {

std::string MessageText(std::int32_t id)
{
    switch (id) {
    case 1301: return "Parameter 1 muss größer sein als ";
    case 1302: return "Das Argument darf nicht kleiner sein als ";
    case 1303: return "Der Parameter muss kleiner sein als ";
    case 1304: return "Parameter 1 muss eine ganze Zahl sein";
    case 1305: return "Parameter 2 muss größer sein als ";
    case 1306: return "Parameter 2 darf nicht kleiner sein als ";
    case 1307: return "Parameter 2 muss kleiner sein als ";
    case 1308: return "Parameter 2 muss eine ganze Zahl sein";
    case 1309: return "Parameter 3 muss größer sein als ";
    case 1310: return "Parameter 3 darf nicht kleiner sein als ";
    case 1311: return "Parameter 3 muss kleiner sein als ";
    case 1312: return "Parameter 3 muss eine ganze Zahl sein";
    case 1315: return "Das Argument darf nicht größer sein als ";
    case 1361: return "Das Argument ist größer als der zulässige Höchstwert 2147483647";
    case 1362: return "Der Erwartungswert dieser Verteilung existiert nicht";
    case 1363: return "Die Varianz dieser Verteilung existiert nicht";
    default: return "";
    }
}

bool NearlyEqual(Real a, Real b)
{
    platform::FaultScope scope;
    detail::RequireNumber(a);
    detail::RequireNumber(b);
    const bool result = std::fabs(a - b) < Tolerance;
    scope.Check();
    return result;
}

bool IsWholeNumber(Real x)
{
    detail::RequireNumber(x);
    if (std::fabs(x) >= LargeValue)
        return false;
    const Real nearest = static_cast<Real>(detail::RoundToInteger(x));
    return std::fabs(x - nearest) < Tolerance;
}

std::string FormatLimit(Real x)
{
    detail::RequireNumber(x);
    if (std::isinf(x))
        return x < 0 ? "-∞" : "∞";
    // Fixed notation with twelve decimals, then the pattern's optional digits:
    // trailing zeros and a bare trailing point are dropped.
    return platform::WithDecimalSeparator(platform::TrimmedFixedText(x, 12));
}

bool RaiseArgumentErrorIf(bool condition, std::int32_t id)
{
    if (condition)
        throw EArgumentError(id, MessageText(id));
    return true;
}

bool CheckArgument(std::int32_t id, Real value, Real limit)
{
    detail::RequireNumber(value);
    detail::RequireNumber(limit);
    bool raise = false;
    switch (id) {
    case 1301: case 1305: case 1309: raise = value <= limit; break;
    case 1302: case 1306: case 1310: raise = value < limit; break;
    case 1303: case 1307: case 1311: raise = value >= limit; break;
    case 1315: raise = value > limit; break;
    default: break;
    }
    if (raise)
        throw EArgumentError(id, MessageText(id) + FormatLimit(limit));
    return true;
}

Real IntegerPower(Real base, std::int32_t n) { return detail::Checked(detail::IntegerPower, base, n); }

Real RealPower(Real base, Real exponent) { return detail::Checked(detail::RealPower, base, exponent); }

std::int32_t FloorToInteger(Real x)
{
    detail::RequireNumber(x);
    return detail::FloorToInteger(x);
}

namespace detail {

std::int64_t RoundToInteger(Real x)
{
    // llrint rounds in the current mode, which the library leaves at
    // round-to-nearest-even (one conversion, where nearbyint would first save
    // and restore the whole floating-point environment).
    return static_cast<std::int64_t>(std::llrint(x));
}

Real IntegerPower(Real base, std::int32_t n)
{
    if (n == 0)
        return 1;
    std::uint32_t m = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    Real r = 1;
    Real q = base;
    while (true) {
        if (m & 1u)
            r *= q;
        m >>= 1;
        if (m == 0)
            break;
        q *= q;
    }
    return n < 0 ? 1 / r : r;
}

Real RealPower(Real base, Real exponent)
{
    if (exponent == 0)
        return 1;
    if (base == 0 && exponent > 0)
        return 0;
    if (std::trunc(exponent) == exponent && std::fabs(exponent) <= LargeValue)
        return IntegerPower(base, static_cast<std::int32_t>(exponent));
    return std::exp(exponent * std::log(base));
}

std::int32_t FloorToInteger(Real x)
{
    // A value outside the 32-bit range cannot be converted: a trapping unit
    // reports that as an invalid operation.
    if (!(std::fabs(x) < 4294967296.0L))
        throw platform::EInvalidOp();
    // The conversion truncates towards zero; below a negative x's integer
    // part lies its floor.
    std::int64_t result = static_cast<std::int64_t>(x);
    if (static_cast<Real>(result) > x)
        --result;
    if (result < std::numeric_limits<std::int32_t>::min() ||
        result > std::numeric_limits<std::int32_t>::max())
        throw platform::EInvalidOp();
    return static_cast<std::int32_t>(result);
}

} // namespace detail
} // namespace distrib
