// Numeric helpers, message texts and argument errors.

#include "TestSupport.h"

#include "DecimalSeparator.h"
#include "Errors.h"
#include "FloatingPoint.h"
#include "Internal.h"

#include <cmath>
#include <limits>

using namespace distrib;
using distrib_test::ExpectArgumentError;

namespace {

TEST(NearlyEqual, IsAStrictAbsoluteToleranceOf5e12)
{
    EXPECT_TRUE(NearlyEqual(1, 1 + 4e-12L));
    EXPECT_FALSE(NearlyEqual(1, 1 + 6e-12L));
    // The edge case is measured from 0 so that the difference is exactly Tolerance. Added to 1,
    // the tolerance would be rounded and the pair could land on either side of the limit.
    EXPECT_FALSE(NearlyEqual(0, Tolerance));  // exactly 5e-12 apart counts as different
    EXPECT_TRUE(NearlyEqual(1e6L, 1e6L));
}

TEST(IsWholeNumber, AcceptsValuesWithinToleranceOfAnIntegerBelowLargeValue)
{
    EXPECT_TRUE(IsWholeNumber(3 + 4.9e-12L));
    EXPECT_FALSE(IsWholeNumber(3 + 1e-8L));
    EXPECT_TRUE(IsWholeNumber(-1e-12L));
    EXPECT_TRUE(IsWholeNumber(2.5L - 0.5L));
    EXPECT_FALSE(IsWholeNumber(2.5L));
    // The magnitude limit is exclusive on both sides: 2147483646 passes, while 2147483647 and its
    // negative are refused although they are whole. Infinity gives a plain false here, unlike NaN,
    // which raises.
    EXPECT_TRUE(IsWholeNumber(2147483646));
    EXPECT_FALSE(IsWholeNumber(2147483647));
    EXPECT_FALSE(IsWholeNumber(-2147483647));
    EXPECT_FALSE(IsWholeNumber(std::numeric_limits<Real>::infinity()));
}

TEST(FormatLimit, PrintsAtMostTwelveDecimalsWithTheUserSeparator)
{
    EXPECT_EQ(FormatLimit(0), "0");
    EXPECT_EQ(FormatLimit(1), "1");
    EXPECT_EQ(FormatLimit(2147483647), "2147483647");
    EXPECT_EQ(FormatLimit(-2147483647), "-2147483647");
    EXPECT_EQ(FormatLimit(0.5L), "0.5");
    EXPECT_EQ(FormatLimit(1.0L / 3), "0.333333333333");
    // The twelfth decimal is rounded, not cut off, hence the final 7. Trailing zeros are dropped,
    // so 0.5 stays "0.5".
    EXPECT_EQ(FormatLimit(2.0L / 3), "0.666666666667");
    EXPECT_EQ(FormatLimit(1e-13L), "0");
    // A negative value that rounds to zero must lose its sign too, or a message would show "-0".
    EXPECT_EQ(FormatLimit(-1e-13L), "0");
    EXPECT_EQ(FormatLimit(123.25L), "123.25");
    EXPECT_EQ(FormatLimit(1e20L), "100000000000000000000");

    // The separator outlives this call, so it is set back at the end of the test. Otherwise later
    // checks in the same process that expect "0.5" would see "0,5".
    platform::SetDecimalSeparator(",");
    EXPECT_EQ(FormatLimit(0.5L), "0,5");
    EXPECT_EQ(FormatLimit(-12.125L), "-12,125");
    EXPECT_EQ(FormatLimit(7), "7");
    platform::SetDecimalSeparator(".");
}

TEST(MessageText, EveryRaisedIdHasAGermanTextAndTheUnusedOnesNone)
{
    for (std::int32_t id : {1301, 1302, 1303, 1304, 1305, 1306, 1307, 1308, 1309, 1310, 1311, 1312,
                            1315, 1361, 1362, 1363})
        EXPECT_FALSE(MessageText(id).empty()) << id;
    for (std::int32_t id : {1297, 1300, 1313, 1314, 1316, 1360, 1364, 0})
        EXPECT_EQ(MessageText(id), "") << id;
    // The text itself ends in a space, so the formatted limit can be appended directly.
    EXPECT_EQ(MessageText(1301) + FormatLimit(0), "Parameter 1 muss größer sein als 0");
}

TEST(CheckArgument, ComparesExactlyByTheKindOfItsIdAndShowsTheLimit)
{
    struct Case {
        std::int32_t id;
        Real value, limit;
        bool raises;
    };
    // Equal pairs tell the kinds apart: 0 against 0 raises for 1301 (must be greater) but passes
    // for 1302 (may be equal), and 5 against 5 raises for 1303 while 1 against 1 passes for 1315.
    // The values 1e-300 and -1e-13 lie well within Tolerance of 0, so they show that the
    // comparison is exact and does not go through NearlyEqual.
    const Case cases[] = {
        {1301, 0, 0, true},      {1301, 1e-300L, 0, false}, {1305, -1, 0, true},  {1309, 2, 1, false},
        {1302, 0, 0, false},     {1302, -1e-13L, 0, true},  {1306, -1, 0, true},  {1310, 0, 0, false},
        {1303, 5, 5, true},      {1303, 4.999L, 5, false},  {1307, 6, 5, true},   {1311, 4, 5, false},
        {1315, 1, 1, false},     {1315, 1 + 1e-7L, 1, true},
        {1300, -1e30L, 0, false}, {1304, 0, 0, false},      {1361, 1e30L, 0, false}, {1, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The expectations sit in a shared helper, so the trace is what ties a failure to its row.
        SCOPED_TRACE(c.id);
        if (c.raises)
            ExpectArgumentError([&] { CheckArgument(c.id, c.value, c.limit); }, c.id, FormatLimit(c.limit));
        else
            EXPECT_TRUE(CheckArgument(c.id, c.value, c.limit));
    }
    ExpectArgumentError([] { CheckArgument(1301, -2147483647, -2147483647); }, 1301, "-2147483647");
    ExpectArgumentError([] { CheckArgument(1315, 2, 0.5L); }, 1315, "0.5");
}

TEST(RaiseArgumentErrorIf, RaisesTheTextAloneOnlyWhenTheConditionHolds)
{
    EXPECT_TRUE(RaiseArgumentErrorIf(false, 1362));
    ExpectArgumentError([] { RaiseArgumentErrorIf(true, 1362); }, 1362);
    ExpectArgumentError([] { RaiseArgumentErrorIf(true, 1313); }, 1313);  // no text: empty message
    try {
        RaiseArgumentErrorIf(true, 1363);
    } catch (const platform::Exception& e) {  // the library's error is a platform error
        EXPECT_STREQ(e.what(), "Die Varianz dieser Verteilung existiert nicht");
    }
}

TEST(Powers, FollowTheirRulesForZeroNegativeAndWholeExponents)
{
    EXPECT_EQ(RealPower(0, 0), 1);
    EXPECT_EQ(RealPower(0, 2.5L), 0);
    EXPECT_EQ(RealPower(-2, 3), -8);
    EXPECT_EQ(RealPower(2, -1), 0.5L);
    EXPECT_NEAR(RealPower(4, 0.5L), 2, 1e-18L);
    EXPECT_NEAR(RealPower(10, 0.3L), std::pow(10.0L, 0.3L), 1e-17L);
    // 3^40 is below 2^64 and so fits a 64-bit significand without rounding; a route through
    // logarithms could miss the last digits.
    EXPECT_EQ(RealPower(3, 40), 12157665459056928801.0L);  // exact through the integer power

    EXPECT_EQ(IntegerPower(0, 0), 1);
    // The smallest 32-bit integer has no positive counterpart in that type, so negating the
    // exponent there would overflow. It is even, which makes the result 1.
    EXPECT_EQ(IntegerPower(-1, std::numeric_limits<std::int32_t>::min()), 1);
    EXPECT_EQ(IntegerPower(-1, 2147483647), -1);
    EXPECT_EQ(IntegerPower(2, 62), 4611686018427387904.0L);
    EXPECT_EQ(IntegerPower(2, -3), 0.125L);
    EXPECT_EQ(IntegerPower(1.5L, 5), 7.59375L);
}

TEST(Powers, FaultsRaiseThePlatformErrors)
{
    // Starting from clear flags lets the last line show that no raised error left its own flag
    // behind.
    distrib_test::ClearFaultFlags();
    EXPECT_THROW(IntegerPower(0, -1), platform::EZeroDivide);
    // The true value is merely tiny, yet an overflow is expected: the positive power 2^2147483648
    // already exceeds the range of Real.
    EXPECT_THROW(IntegerPower(2, std::numeric_limits<std::int32_t>::min()), platform::EOverflow);
    EXPECT_THROW(IntegerPower(1e3000L, 2), platform::EOverflow);
    EXPECT_THROW(RealPower(-2, 0.5L), platform::EInvalidOp);
    EXPECT_THROW(RealPower(0, -0.5L), platform::EZeroDivide);
    EXPECT_THROW(RealPower(10, 1e5L), platform::EOverflow);
    EXPECT_THROW(RealPower(std::nanl(""), 2), platform::EInvalidOp);
    EXPECT_TRUE(distrib_test::NoFaultFlags());
}

TEST(FloorToInteger, RoundsTowardMinusInfinityAndRefusesWhatDoesNotFit)
{
    // The range applies to the floored result, not to x: 2147483647.75 lies above the largest
    // integer but floors to it, while -2147483648.5 below would floor to -2147483649 and is
    // refused. No tolerance is applied either, so -1e-7 gives -1.
    const struct {
        Real x;
        std::int32_t expected;
    } cases[] = {{-2.5L, -3}, {-2, -2}, {2.7L, 2}, {-1e-7L, -1}, {0, 0}, {1e-300L, 0},
                 {2147483647, 2147483647}, {-2147483648.0L, std::numeric_limits<std::int32_t>::min()},
                 {2147483647.75L, 2147483647}, {-2147483647.25L, std::numeric_limits<std::int32_t>::min()},
                 {-0.0L, 0}, {-3, -3}};
    for (const auto& c : cases)
        EXPECT_EQ(FloorToInteger(c.x), c.expected) << static_cast<double>(c.x);
    EXPECT_THROW(FloorToInteger(2147483648.0L), platform::EInvalidOp);
    EXPECT_THROW(FloorToInteger(-2147483648.5L), platform::EInvalidOp);
    EXPECT_THROW(FloorToInteger(std::nanl("")), platform::EInvalidOp);
}

TEST(RoundToInteger, RoundsHalvesToTheEvenNeighbour)
{
    // 4503599627370497.5 is 2^52 + 1.5, a half that a 64-bit double cannot hold, so this row fails
    // if the value passes through double on the way. Its lower neighbour is odd, so it goes up to
    // 4503599627370498.
    const struct {
        Real x;
        std::int64_t expected;
    } cases[] = {{0.5L, 0},   {1.5L, 2},     {2.5L, 2},   {-0.5L, 0},          {-1.5L, -2},
                 {2.49L, 2},  {-2.51L, -3},  {7, 7},      {1e15L + 0.5L, 1000000000000000},
                 {4503599627370497.5L, 4503599627370498}};
    for (const auto& c : cases)
        EXPECT_EQ(detail::RoundToInteger(c.x), c.expected) << static_cast<double>(c.x);
}

TEST(Helpers, NaNArgumentsAreInvalidOperations)
{
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    EXPECT_THROW(NearlyEqual(nan, 0), platform::EInvalidOp);
    EXPECT_THROW(IsWholeNumber(nan), platform::EInvalidOp);
    EXPECT_THROW(FormatLimit(nan), platform::EInvalidOp);
    EXPECT_THROW(CheckArgument(1301, nan, 0), platform::EInvalidOp);
    // Equal infinities are refused as well, because their difference is NaN.
    EXPECT_THROW(NearlyEqual(std::numeric_limits<Real>::infinity(), std::numeric_limits<Real>::infinity()),
                 platform::EInvalidOp);
}

TEST(FaultScope, ALibraryCallNeitherBlamesNorClearsTheCallersPendingFlags)
{
    platform::ClearFloatingPointFaults();
    // The volatile operand keeps the division from being folded at compile time, so the flag is
    // really raised at run time.
    volatile Real zero = 0;
    volatile Real r = 1 / zero;  // a fault of the caller, not yet checked
    (void)r;
    EXPECT_NO_THROW(RealPower(2, 0.5L));
    // The caller's division by zero must still be found here, after the library call in between
    // has succeeded.
    EXPECT_THROW(platform::CheckFloatingPoint(), platform::EZeroDivide);
}

} // namespace
