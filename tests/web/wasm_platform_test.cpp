// The platform layer as WebAssembly builds it (src/platform/wasm/): the faults
// that its long double operations, conversions and functions raise where the
// unit has no flags, its arithmetic's rounding, and the precision of expl, logl
// and log1pl. Built by scripts/build-web.sh and run under node by
// scripts/checks/web.sh.

#include "Errors.h"
#include "FloatingPoint.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

namespace {

int passed = 0, failed = 0;

void Check(const std::string& name, bool ok)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED %s\n", name.c_str());
    }
}

// What CheckFloatingPoint throws after `operation`: "invalid", "zero",
// "overflow" or "" for nothing.
std::string FaultOf(const std::function<void()>& operation)
{
    platform::ClearFloatingPointFaults();
    operation();
    try {
        platform::CheckFloatingPoint();
    } catch (const platform::EInvalidOp&) {
        return "invalid";
    } catch (const platform::EZeroDivide&) {
        return "zero";
    } catch (const platform::EOverflow&) {
        return "overflow";
    }
    return "";
}

// Opaque to the compiler, so that nothing is folded away.
volatile long double vZero = 0, vOne = 1, vTwo = 2, vHuge = std::numeric_limits<long double>::max(),
                     vInf = std::numeric_limits<long double>::infinity(),
                     vNaN = std::numeric_limits<long double>::quiet_NaN(), vBig = 1e300L, vSmall = 1e-300L, vSubnormal = 1e-4940L;
volatile long double sink;
volatile double sinkDouble;

struct Reference {
    long double x, value;
};

constexpr Reference kExp[] = {
    {-11000.25L, 4.4887502648008985575435785829730772046714e-4778L},
    {-700.5L, 5.9801961186397912064121073304951000479808e-305L},
    {-20L, 2.0611536224385578279659403801558209763758e-9L},
    {-1.5L, 2.2313016014842982893328047076401252134217e-1L},
    {-0.001L, 9.9900049983337499166805535716765597470236e-1L},
    {0L, 1.0000000000000000000000000000000000000000e+0L},
    {1e-10L, 1.0000000001000000000050000000001666666667e+0L},
    {0.0054L, 1.0054146062794676982159607191876669841489e+0L},
    {0.3L, 1.3498588075760031039837443133280073303783e+0L},
    {1L, 2.7182818284590452353602874713526624977572e+0L},
    {2.5L, 1.2182493960703473438070175951167966183183e+1L},
    {10.75L, 4.6630028453524329213366470785752141746393e+4L},
    {709.9L, 2.0214020561196098782240064713560173720326e+308L},
    {800L, 2.7263745721125665673647795463672697579666e+347L},
    {11356L, 7.0491457999856624384619674883378496286206e+4931L},
};
constexpr Reference kLog[] = {
    {1e-4000L, -9.2103403719761827360719658187374568304044e+3L},
    {1e-400L, -9.2103403719761827360719658187374568304044e+2L},
    {1e-300L, -6.9077552789821370520539743640530926228033e+2L},
    {0.001L, -6.9077552789821370520539743640530926228033e+0L},
    {0.5L, -6.9314718055994530941723212145817656807550e-1L},
    {0.99L, -1.0050335853501441183548857558547706085515e-2L},
    {0.999999L, -1.0000005000003333335833335333335000001429e-6L},
    {1L, 0.0000000000000000000000000000000000000000e+40L},
    {1.0000001L, 9.9999995000000333333308333335333333166667e-8L},
    {1.5L, 4.0546510810816438197801311546434913657199e-1L},
    {2L, 6.9314718055994530941723212145817656807550e-1L},
    {10L, 2.3025850929940456840179914546843642076011e+0L},
    {1e300L, 6.9077552789821370520539743640530926228033e+2L},
    {1e400L, 9.2103403719761827360719658187374568304044e+2L},
    {1e4000L, 9.2103403719761827360719658187374568304044e+3L},
};
constexpr Reference kLog1p[] = {
    {-0.999L, -6.9077552789821370520539743640530926228033e+0L},
    {-0.5L, -6.9314718055994530941723212145817656807550e-1L},
    {-0.007L, -7.0246149369644598741122875539301114587568e-3L},
    {-1e-9L, -1.0000000005000000003333333335833333335333e-9L},
    {1e-20L, 9.9999999999999999999500000000000000000000e-21L},
    {0.0077L, 7.6705063042197006477658864282147655902852e-3L},
    {0.5L, 4.0546510810816438197801311546434913657199e-1L},
    {3L, 1.3862943611198906188344642429163531361510e+0L},
    {1e30L, 6.9077552789821370520539743640531926228033e+1L},
};

// The arithmetic as compiled here (its quick paths are checked natively
// against __float128 in tests/platform/): ties to even, carries, and the
// products and quotients of significands of all ones, which the runtime of
// emscripten 3.1.6 gets wrong (its 128 x 128-bit product drops a carry).
void CheckArithmetic()
{
    volatile long double one = 1, ulp = std::numeric_limits<long double>::epsilon();
    const long double half = ulp / 2;
    Check("1 + half an ulp ties to 1", one + half == 1);
    Check("(1 + ulp) + half an ulp ties to 1 + 2 ulp", (one + ulp) + half == 1 + 2 * ulp);
    Check("(1 + ulp) * 1.5 ties to even", (one + ulp) * 1.5L == 1.5L + 2 * ulp);
    const long double belowTwo = 2 - ulp;
    Check("(2 - ulp) + half an ulp carries into 2", belowTwo * one + half == 2);
    Check("1 / 3 rounds down", one / 3 == 0x1.5555555555555555555555555555p-2L);
    Check("1 / 5 rounds up", one / 5 == 0x1.999999999999999999999999999ap-3L);
    Check("an exact quotient is exact", (one + 5) / 3 == 2);
    Check("(1 + ulp) - 1 is exactly the ulp", (one + ulp) - one == ulp);
    const volatile long double allOnes = 2 - ulp;
    Check("(2 - ulp) squared", allOnes * allOnes == 4 - 4 * ulp);
    Check("1 / (2 - ulp)", one / allOnes == 0.5L + ulp / 2);
}

void CheckPrecision(const char* name, long double (*f)(long double), const Reference* table, int n)
{
    long double worst = 0;
    for (int i = 0; i < n; ++i) {
        const long double got = f(table[i].x);
        const long double error = table[i].value == 0 ? std::fabs(got) : std::fabs(got / table[i].value - 1);
        if (!(error <= worst))
            worst = error;
    }
    // The x87's own rounding is 5e-20; these are far inside it.
    Check(std::string(name) + " to 1e-27", worst < 1e-27L);
    std::printf("%s: largest relative error %Lg\n", name, worst);
}

} // namespace

int main()
{
    // Arithmetic: each fault as an IEEE unit flags it; NaN operands pass quietly.
    Check("0 / 0 is invalid", FaultOf([] { sink = vZero / vZero; }) == "invalid");
    Check("inf - inf is invalid", FaultOf([] { sink = vInf - vInf; }) == "invalid");
    Check("0 * inf is invalid", FaultOf([] { sink = vZero * vInf; }) == "invalid");
    Check("1 / 0 divides by zero", FaultOf([] { sink = vOne / vZero; }) == "zero");
    Check("max * 2 overflows", FaultOf([] { sink = vHuge * vTwo; }) == "overflow");
    Check("max + max overflows", FaultOf([] { sink = vHuge + vHuge; }) == "overflow");
    Check("1 / 1e-4940 overflows", FaultOf([] { sink = vOne / vSubnormal; }) == "overflow");
    Check("a NaN operand passes", FaultOf([] { sink = vNaN + vOne; }) == "");
    Check("inf + 1 passes", FaultOf([] { sink = vInf + vOne; }) == "");
    Check("inf / 0 passes", FaultOf([] { sink = vInf / vZero; }) == "");
    // An infinite operand in second place is no overflow either: the flag is
    // judged on both operands.
    Check("1 + inf passes", FaultOf([] { sink = vOne + vInf; }) == "");
    Check("1 - inf passes", FaultOf([] { sink = vOne - vInf; }) == "");
    Check("2 * inf passes", FaultOf([] { sink = vTwo * vInf; }) == "");
    Check("max + inf passes", FaultOf([] { sink = vHuge + vInf; }) == "");
    Check("1 / inf passes", FaultOf([] { sink = vOne / vInf; }) == "");
    Check("underflow passes", FaultOf([] { sink = vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall * vSmall; }) == "");
    // The conversion to double: a long double beyond its range overflows.
    Check("1e300 * 1e300 to double overflows", FaultOf([] { sinkDouble = static_cast<double>(vBig * vBig); }) == "overflow");
    Check("a NaN to double passes", FaultOf([] { sinkDouble = static_cast<double>(vNaN); }) == "");
    // Functions.
    Check("log 0 divides by zero", FaultOf([] { sink = std::log(vZero); }) == "zero");
    Check("log -1 is invalid", FaultOf([] { sink = std::log(-vOne); }) == "invalid");
    Check("log1p -1 divides by zero", FaultOf([] { sink = std::log1p(-vOne); }) == "zero");
    Check("log1p -2 is invalid", FaultOf([] { sink = std::log1p(-vTwo); }) == "invalid");
    Check("exp 12000 overflows", FaultOf([] { sink = std::exp(12000 * vOne); }) == "overflow");
    Check("exp 800 is finite, as on the x87", FaultOf([] { sink = std::exp(800 * vOne); }) == "" && std::isfinite(sink));
    Check("exp -12000 underflows quietly to 0", FaultOf([] { sink = std::exp(-12000 * vOne); }) == "" && sink == 0);
    Check("exp inf passes", FaultOf([] { sink = std::exp(vInf); }) == "");
    Check("sqrt -1 is invalid", FaultOf([] { sink = std::sqrt(-vOne); }) == "invalid");
    Check("log 1e-400 is finite", std::fabs(std::log(1e-400L) + 921.0340371976182736L) < 1e-12L);
    // A scope keeps its caller's faults apart and gives them back.
    platform::ClearFloatingPointFaults();
    sink = vOne / vZero;
    {
        platform::FaultScope scope;
        sink = vOne + vOne;
        bool clean = true;
        try {
            scope.Check();
        } catch (const platform::EMathError&) {
            clean = false;
        }
        Check("a scope does not see its caller's faults", clean);
    }
    bool back = false;
    try {
        platform::CheckFloatingPoint();
    } catch (const platform::EZeroDivide&) {
        back = true;
    }
    Check("the caller's fault is back after the scope", back);
    // A double computed in hardware: its NaN or infinity checked explicitly.
    Check("CheckResult: infinity is an overflow",
          FaultOf([] { platform::CheckResult(std::numeric_limits<double>::infinity()); }) == "overflow");
    Check("CheckResult: NaN is invalid",
          FaultOf([] { platform::CheckResult(std::numeric_limits<double>::quiet_NaN()); }) == "invalid");
    Check("CheckResult: a number passes", FaultOf([] { platform::CheckResult(1.5); }) == "");

    CheckArithmetic();

    CheckPrecision("expl", [](long double x) { return std::exp(x); }, kExp, sizeof kExp / sizeof *kExp);
    CheckPrecision("logl", [](long double x) { return std::log(x); }, kLog, sizeof kLog / sizeof *kLog);
    CheckPrecision("log1pl", [](long double x) { return std::log1p(x); }, kLog1p, sizeof kLog1p / sizeof *kLog1p);

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
