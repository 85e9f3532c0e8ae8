// The quick paths of WebAssembly's long double arithmetic (src/platform/wasm/
// Binary128Arithmetic.h), checked here against the compiler's __float128,
// whose operations are correctly rounded: wherever a quick path answers, its
// bits are the correctly rounded result's, and it answers the common case.

#include "wasm/Binary128Arithmetic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using platform::binary128::Words;
using u64 = std::uint64_t;

#if defined(__SIZEOF_FLOAT128__)

using Quad = __float128;

Words WordsOf(Quad x)
{
    Words w;
    std::memcpy(&w, &x, sizeof w);
    return w;
}

Quad QuadOf(const Words& w)
{
    Quad x;
    std::memcpy(&x, &w, sizeof x);
    return x;
}

std::string Hex(const Words& w)
{
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(w.hi),
                  static_cast<unsigned long long>(w.lo));
    return text;
}

// splitmix64: the same cases on every run.
class Cases {
public:
    u64 Next()
    {
        u64 z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }

    // A number with this exponent field and a fraction that often ends in a
    // run of zeros (short significands give exact results and exact ties) or
    // is all ones (carries through the whole significand; the products whose
    // partial sums overflow a word).
    Words WithExponent(int exponent)
    {
        u64 lo = Next();
        u64 hi = Next() & 0xffffffffffffu;
        switch (Next() % 4) {
        case 0: {
            const unsigned zeros = static_cast<unsigned>(Next() % 113);
            if (zeros >= 64) {
                lo = 0;
                hi &= ~((u64{1} << (zeros - 64)) - 1);
            } else {
                lo &= ~((u64{1} << zeros) - 1);
            }
            break;
        }
        case 1:
            if (Next() % 2) {
                lo = ~u64{0};
                hi = 0xffffffffffffu;
            } else {
                // Ones with a few holes.
                lo |= ~(u64{1} << (Next() % 64));
                hi |= 0xffffffffffffu & ~(u64{1} << (Next() % 48));
            }
            break;
        default: break;
        }
        return {lo, hi | (static_cast<u64>(exponent) << 48) | (Next() & 1 ? u64{1} << 63 : 0)};
    }

    // An operand pair: exponents close together (from the cancellation of
    // equal exponents to past the significand's width), anywhere in the range
    // and near both its ends; pairs whose product or quotient lands near an
    // end of the range; now and then a zero, a subnormal number, an infinity
    // or a NaN.
    void Pair(Words& a, Words& b)
    {
        constexpr int kBias = 0x3fff, kTop = 0x7ffe;
        int ea = 0;
        switch (Next() % 4) {
        case 0: ea = 1 + static_cast<int>(Next() % 200); break;
        case 1: ea = kTop - static_cast<int>(Next() % 200); break;
        case 2: ea = kBias - 200 + static_cast<int>(Next() % 400); break;
        default: ea = 1 + static_cast<int>(Next() % kTop); break;
        }
        const int near = static_cast<int>(Next() % 7) - 3;
        int eb = 0;
        switch (Next() % 8) {
        case 0: eb = kTop + kBias - ea + near; break;  // a product near the top
        case 1: eb = 1 + kBias - ea + near; break;     // near the bottom
        case 2: eb = ea + kBias - kTop + near; break;  // a quotient near the top
        case 3: eb = ea + kBias - 1 + near; break;     // near the bottom
        case 4: eb = 1 + static_cast<int>(Next() % kTop); break;
        default: eb = ea + static_cast<int>(Next() % 261) - 130; break;
        }
        if (eb < 1 || eb > kTop || Next() % 16 == 0)
            eb = static_cast<int>(Next() % 2) * 0x7fff;
        a = WithExponent(ea);
        b = WithExponent(eb);
        if (Next() % 2)
            std::swap(a, b);
    }

private:
    u64 state_ = 20240617;
};

struct Operation {
    const char* name;
    bool (*quick)(const Words&, const Words&, Words&);
    Quad (*exact)(Quad, Quad);
};

bool QuickAdd(const Words& a, const Words& b, Words& out) { return platform::binary128::Add(a, b, false, out); }
bool QuickSubtract(const Words& a, const Words& b, Words& out) { return platform::binary128::Add(a, b, true, out); }

const Operation kOperations[] = {
    {"+", QuickAdd, [](Quad a, Quad b) { return a + b; }},
    {"-", QuickSubtract, [](Quad a, Quad b) { return a - b; }},
    {"*", platform::binary128::Multiply, [](Quad a, Quad b) { return a * b; }},
    {"/", platform::binary128::Divide, [](Quad a, Quad b) { return a / b; }},
};

bool IsNormal(const Words& w)
{
    const unsigned e = static_cast<unsigned>(w.hi >> 48) & 0x7fff;
    return e != 0 && e != 0x7fff;
}

TEST(Binary128Arithmetic, QuickPathsAreCorrectlyRoundedAndTakeTheCommonCase)
{
    constexpr int kCases = 1000000;
    for (const Operation& op : kOperations) {
        Cases cases;
        int wrong = 0, missed = 0;
        for (int i = 0; i < kCases; ++i) {
            Words a, b, quick;
            cases.Pair(a, b);
            const Words exact = WordsOf(op.exact(QuadOf(a), QuadOf(b)));
            if (op.quick(a, b, quick)) {
                if ((quick.lo != exact.lo || quick.hi != exact.hi) && ++wrong <= 5)
                    ADD_FAILURE() << Hex(a) << " " << op.name << " " << Hex(b) << ": " << Hex(quick) << ", exactly "
                                  << Hex(exact);
            } else if (IsNormal(a) && IsNormal(b) && IsNormal(exact)) {
                // Declined although operands and result are normal: only a
                // result that rounding carried to the range's edge may be.
                const unsigned e = static_cast<unsigned>(exact.hi >> 48) & 0x7fff;
                if (e != 1 && ++missed <= 5)
                    ADD_FAILURE() << Hex(a) << " " << op.name << " " << Hex(b) << " declined, result " << Hex(exact);
            }
        }
        EXPECT_EQ(wrong, 0) << op.name;
        EXPECT_EQ(missed, 0) << op.name;
    }
}

TEST(Binary128Arithmetic, ConversionToDoubleIsCorrectlyRounded)
{
    Cases cases;
    int wrong = 0;
    for (int i = 0; i < 1000000; ++i) {
        const Words a = cases.WithExponent(0x3fff - 1100 + static_cast<int>(cases.Next() % 2200));
        const double exact = static_cast<double>(QuadOf(a));
        u64 exactBits;
        std::memcpy(&exactBits, &exact, sizeof exactBits);
        u64 quick;
        if (platform::binary128::ToDouble(a, quick)) {
            if (quick != exactBits && ++wrong <= 5)
                ADD_FAILURE() << "double(" << Hex(a) << ")";
        } else {
            // Declined: the double is subnormal, zero or infinite.
            const unsigned e = static_cast<unsigned>(exactBits >> 52) & 0x7ff;
            EXPECT_TRUE(e == 0 || e == 0x7ff || e == 1) << Hex(a);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Ties, carries and the products where a dropped carry shows.
TEST(Binary128Arithmetic, KnownAnswers)
{
    const Quad one = 1;
    const Quad ulp = QuadOf({0, 0x3f8f000000000000u});  // 2^-112
    const Quad oneAndAHalf = QuadOf({0, 0x3fff800000000000u});
    struct Case {
        const char* what;
        Quad a, b;
        int op;  // index into kOperations
        Quad expected;
    } const cases[] = {
        {"1 + half an ulp ties to 1", one, ulp / 2, 0, one},
        {"(1 + ulp) + half an ulp ties to even", one + ulp, ulp / 2, 0, one + 2 * ulp},
        {"(2 - ulp) + half an ulp carries into 2", 2 - ulp, ulp / 2, 0, 2},
        {"(1 + ulp) - 1 is the ulp", one + ulp, one, 1, ulp},
        {"(1 + ulp) * 1.5 ties to even", one + ulp, oneAndAHalf, 2, oneAndAHalf + 2 * ulp},
        {"(2 - ulp) squared", 2 - ulp, 2 - ulp, 2, 4 - 4 * ulp},
        {"1 / 3 rounds down", one, 3, 3, QuadOf({0x5555555555555555u, 0x3ffd555555555555u})},
        {"1 / 5 rounds up", one, 5, 3, QuadOf({0x999999999999999au, 0x3ffc999999999999u})},
        {"6 / 3 is exact", 6, 3, 3, 2},
        {"1 / (2 - ulp)", one, 2 - ulp, 3, one / 2 + ulp / 2},
    };
    for (const Case& c : cases) {
        Words out;
        ASSERT_TRUE(kOperations[c.op].quick(WordsOf(c.a), WordsOf(c.b), out)) << c.what;
        const Words expected = WordsOf(c.expected);
        EXPECT_TRUE(out.lo == expected.lo && out.hi == expected.hi) << c.what << ": " << Hex(out);
    }
}

#else

TEST(Binary128Arithmetic, QuickPathsAreCorrectlyRoundedAndTakeTheCommonCase)
{
    GTEST_SKIP() << "no __float128 to compare with";
}

#endif

} // namespace
