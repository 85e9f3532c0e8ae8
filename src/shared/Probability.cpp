// Elementary probability routines used by the worksheet: Student t probability for
// whole degrees of freedom, the standard normal density and its integral by
// Simpson's rule, an integer power, and the echo line of an entry row.
//
// The arithmetic between steps runs in long double; every named intermediate
// (angle, sine, cosine, term, sum, stage estimate, Simpson estimate) is kept in a
// double, as the results that these routines hand on are.

#include "Metrics_Papers_German.h"

#include "FloatingPoint.h"
#include "Services.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace Metrics_Papers_German {

using Extended = long double;

thread_local std::int32_t StageCount = 0;
thread_local double StageEstimate = 0;

namespace {

// 2/pi and 1/sqrt(2 pi) as the calculator has always used them: nine and eight
// significant digits, not full precision.
constexpr Extended kTwoOverPi = 0.636619772L;
constexpr Extended kInvSqrtTwoPi = 0.39894228L;

constexpr std::int32_t kMaxSimpsonStages = 20;
constexpr const char* kTooManySteps = "Too many steps";

} // namespace

double StudentTCdf(std::int32_t df, double t)
{
    platform::FaultScope faults;

    const double theta = static_cast<double>(std::atan(static_cast<Extended>(t) /
                                                       std::sqrt(static_cast<Extended>(df))));
    const double sine = static_cast<double>(std::sin(static_cast<Extended>(theta)));
    const double cosine = static_cast<double>(std::cos(static_cast<Extended>(theta)));

    // A: P(|T| <= |t|) with the sign of t, by the closed-form series for odd and
    // for even degrees of freedom.
    Extended a = 0;
    if (df >= 2) {
        double term = (df % 2 != 0) ? cosine : 1.0;
        std::int32_t i = (df % 2 != 0) ? 3 : 2;
        double sum = term;
        while (i < df) {
            term = static_cast<double>(static_cast<Extended>(term) * cosine * cosine * (i - 1) / i);
            sum = static_cast<double>(static_cast<Extended>(sum) + term);
            i += 2;
        }
        a = static_cast<Extended>(sine) * sum;
    }
    if (df % 2 != 0)
        a = (a + theta) * kTwoOverPi;
    double result = static_cast<double>((1 + a) * 0.5L);
    // Far out in a tail the terms, rounded to doubles, can add up to a shade
    // more than 1, which would make 1 - F a negative p value ("-0.000").
    if (result > 1)
        result = 1;
    else if (result < 0)
        result = 0;
    faults.Check();
    return result;
}

std::int32_t IntPowerByProduct(std::int32_t base, std::int32_t exponent)
{
    // Repeated 32-bit product. Beyond the 32-bit range the product wraps, as the
    // machine's 32-bit multiplication does; the entry parser only asks for 10^k
    // with k <= 9, where it is exact.
    std::uint32_t result = 1;
    for (std::int32_t i = 0; i < exponent; ++i)
        result *= static_cast<std::uint32_t>(base);
    return static_cast<std::int32_t>(result);
}

double NormalDensity(double x)
{
    const Extended v = static_cast<Extended>(x);
    return static_cast<double>(std::exp(-0.5L * v * v) * kInvSqrtTwoPi);
}

double TrapezoidStage(std::int32_t stage, double a, double b)
{
    platform::FaultScope faults;
    const Extended width = static_cast<Extended>(b) - a;
    if (stage == 1) {
        StageEstimate = static_cast<double>(
            0.5L * width * (static_cast<Extended>(NormalDensity(a)) + NormalDensity(b)));
        StageCount = 1;
    } else {
        // StageCount new points, each in the middle of one interval of the
        // previous stage.
        const Extended h = width / StageCount;
        Extended x = a + 0.5L * h;
        double sum = 0;
        for (std::int32_t i = 0; i < StageCount; ++i) {
            sum = static_cast<double>(static_cast<Extended>(sum) +
                                      NormalDensity(static_cast<double>(x)));
            x += h;
        }
        StageEstimate = static_cast<double>(
            0.5L * (static_cast<Extended>(StageEstimate) + width * sum / StageCount));
        StageCount *= 2;
    }
    faults.Check();
    return StageEstimate;
}

double SimpsonIntegral(double a, double b)
{
    platform::FaultScope faults;

    double s = 1;
    double sPrevious = -1e30;
    double t = -1e30;  // the trapezoid value before the first stage
    std::int32_t j = 1;
    while (j <= kMaxSimpsonStages &&
           std::fabs(static_cast<Extended>(s) - sPrevious) >=
               1e-6L * std::fabs(static_cast<Extended>(sPrevious))) {
        sPrevious = s;
        const double tPrevious = t;
        t = TrapezoidStage(j, a, b);
        s = static_cast<double>((4.0L * t - tPrevious) / 3.0L);
        ++j;
    }
    faults.Check();
    if (j > kMaxSimpsonStages)
        platform::Ui().ShowWarning(kTooManySteps);
    return s;
}

double NormalCdf(double x)
{
    platform::FaultScope faults;
    const double result = static_cast<double>(static_cast<Extended>(SimpsonIntegral(0, x)) + 0.5L);
    faults.Check();
    return result;
}

std::string InputEchoLine(const std::string& caption, const std::string& text)
{
    // Blanks and control characters (bytes up to the blank) are trimmed; the bytes
    // of multi-byte UTF-8 characters are never touched.
    auto isTrimmed = [](char ch) { return static_cast<unsigned char>(ch) <= ' '; };
    std::size_t first = 0;
    std::size_t last = caption.size();
    while (first < last && isTrimmed(caption[first]))
        ++first;
    while (last > first && isTrimmed(caption[last - 1]))
        --last;
    const std::string trimmed = caption.substr(first, last - first);

    // The last colon at or before the end of the trimmed length, looked for in the
    // caption as given; 1-based position, 0 when there is none.
    std::size_t colon = 0;
    for (std::size_t pos = trimmed.size() + 1; pos >= 1; --pos) {
        if (pos <= caption.size() && caption[pos - 1] == ':') {
            colon = pos;
            break;
        }
    }
    // A caption without a colon is echoed whole.
    const std::size_t keep = colon != 0 ? colon - 1 : trimmed.size();
    return " " + trimmed.substr(0, keep) + "= " + text;
}

} // namespace Metrics_Papers_German
