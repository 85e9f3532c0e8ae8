// The faults of long double arithmetic where the unit has no flags.
//
// In WebAssembly a long double is a 128-bit float in software: every operation
// is a call into the compiler's runtime (__addtf3 and the others). The linker
// sends those calls here (--wrap, see ../CMakeLists.txt); each wrapper runs the
// runtime's operation and raises the fault that an IEEE unit flags for it:
//   invalid          a NaN from operands that are not NaN (inf - inf, 0 * inf,
//                    0 / 0, inf / inf);
//   division by zero a finite non-zero value divided by zero;
//   overflow         an infinity from finite operands, the conversion to double
//                    included.
// A NaN operand passes quietly, as on the unit.
//
// The common case, normal operands and a normal result, never faults: it is
// computed by the quick paths of Binary128Arithmetic.h, and only what they
// decline goes to the runtime and has its result looked at.

#include "Binary128Arithmetic.h"
#include "FloatingPoint.h"

#include <cstdint>
#include <cstring>

extern "C" {
long double __real___addtf3(long double, long double);
long double __real___subtf3(long double, long double);
long double __real___multf3(long double, long double);
long double __real___divtf3(long double, long double);
double __real___trunctfdf2(long double);
float __real___trunctfsf2(long double);
}

namespace {

static_assert(sizeof(long double) == 16, "binary128 long double");

namespace b128 = platform::binary128;

inline b128::Words WordsOf(long double x)
{
    b128::Words w;
    std::memcpy(&w, &x, sizeof w);
    return w;
}

inline long double FromWords(const b128::Words& w)
{
    long double x;
    std::memcpy(&x, &w, sizeof x);
    return x;
}

// The sign and exponent (16 bits) and whether the 112 mantissa bits are zero.
struct Parts {
    std::uint32_t exponent;  // 0x7fff for infinities and NaNs
    bool mantissaZero;
};

inline Parts Split(long double x)
{
    std::uint64_t w[2];
    std::memcpy(w, &x, sizeof w);  // little-endian: w[1] holds sign, exponent and the top of the mantissa
    return {static_cast<std::uint32_t>(w[1] >> 48) & 0x7fffu, w[0] == 0 && (w[1] & 0xffffffffffffu) == 0};
}

inline bool IsSpecial(long double x) { return Split(x).exponent == 0x7fff; }
inline bool IsNaN(long double x)
{
    const Parts p = Split(x);
    return p.exponent == 0x7fff && !p.mantissaZero;
}
inline bool IsZero(long double x)
{
    const Parts p = Split(x);
    return p.exponent == 0 && p.mantissaZero;
}

// The fault of an operation whose result r is an infinity or a NaN.
void Classify(long double a, long double b, long double r)
{
    if (IsNaN(r)) {
        if (!IsNaN(a) && !IsNaN(b))
            platform::RaiseFault(platform::kInvalidFault);
    } else if (!IsSpecial(a) && !IsSpecial(b)) {
        platform::RaiseFault(platform::kOverflowFault);
    }
}

// What the quick paths decline: the runtime's result, and its fault. Kept
// out of line, so that the quick path needs no stack frame of its own.
[[gnu::noinline]] long double RuntimeAdd(long double a, long double b)
{
    const long double r = __real___addtf3(a, b);
    if (IsSpecial(r)) [[unlikely]]
        Classify(a, b, r);
    return r;
}

[[gnu::noinline]] long double RuntimeSubtract(long double a, long double b)
{
    const long double r = __real___subtf3(a, b);
    if (IsSpecial(r)) [[unlikely]]
        Classify(a, b, r);
    return r;
}

[[gnu::noinline]] long double RuntimeMultiply(long double a, long double b)
{
    const long double r = __real___multf3(a, b);
    if (IsSpecial(r)) [[unlikely]]
        Classify(a, b, r);
    return r;
}

[[gnu::noinline]] long double RuntimeDivide(long double a, long double b)
{
    const long double r = __real___divtf3(a, b);
    if (IsSpecial(r)) [[unlikely]] {
        if (IsZero(b) && !IsSpecial(a) && !IsZero(a))
            platform::RaiseFault(platform::kDivisionByZeroFault);
        else
            Classify(a, b, r);
    }
    return r;
}

[[gnu::noinline]] double RuntimeToDouble(long double a)
{
    const double r = __real___trunctfdf2(a);
    if (!IsSpecial(a) && (r - r != 0)) [[unlikely]]
        platform::RaiseFault(platform::kOverflowFault);
    return r;
}

} // namespace

extern "C" {

long double __wrap___addtf3(long double a, long double b)
{
    b128::Words quick;
    if (b128::Add(WordsOf(a), WordsOf(b), false, quick)) [[likely]]
        return FromWords(quick);
    return RuntimeAdd(a, b);
}

long double __wrap___subtf3(long double a, long double b)
{
    b128::Words quick;
    if (b128::Add(WordsOf(a), WordsOf(b), true, quick)) [[likely]]
        return FromWords(quick);
    return RuntimeSubtract(a, b);
}

long double __wrap___multf3(long double a, long double b)
{
    b128::Words quick;
    if (b128::Multiply(WordsOf(a), WordsOf(b), quick)) [[likely]]
        return FromWords(quick);
    return RuntimeMultiply(a, b);
}

long double __wrap___divtf3(long double a, long double b)
{
    b128::Words quick;
    if (b128::Divide(WordsOf(a), WordsOf(b), quick)) [[likely]]
        return FromWords(quick);
    return RuntimeDivide(a, b);
}

double __wrap___trunctfdf2(long double a)
{
    std::uint64_t quick;
    if (b128::ToDouble(WordsOf(a), quick)) [[likely]] {
        double r;
        std::memcpy(&r, &quick, sizeof r);
        return r;
    }
    return RuntimeToDouble(a);
}

float __wrap___trunctfsf2(long double a)
{
    const float r = __real___trunctfsf2(a);
    if (!IsSpecial(a) && (r - r != 0)) [[unlikely]]
        platform::RaiseFault(platform::kOverflowFault);
    return r;
}

} // extern "C"
