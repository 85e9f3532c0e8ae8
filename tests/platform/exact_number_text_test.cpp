// The exact conversions against the standard library's std::to_chars and
// std::from_chars: the same text byte for byte, the same ReadResult and value,
// on edge cases and on a seeded sweep over every exponent.

#include "ExactNumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::exact::FixedText;
using platform::exact::ReadDouble;
using platform::exact::ScientificText;
using platform::exact::ShortestText;

std::string StdFixed(long double v, int decimals)
{
    // The integer part of the largest long double with a 15-bit exponent has 4933 digits, so 6000
    // characters plus the decimals hold it with its sign and point.
    std::vector<char> buf(6000 + static_cast<std::size_t>(decimals));
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf.data(), r.ptr);
}

std::string StdScientific(double v, int decimals)
{
    // Scientific text has one digit before the point and, for a double, an exponent of at most
    // three digits, so 64 characters beyond the decimals are ample.
    std::vector<char> buf(64 + static_cast<std::size_t>(decimals));
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, decimals);
    return std::string(buf.data(), r.ptr);
}

std::string StdShortest(double v)
{
    // Without a format, to_chars picks the shorter of fixed and scientific notation, so even
    // -2.2250738585072014e-308 takes only 24 characters.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Reads text both ways and expects the same end, error and value (the value
// untouched where the reading fails).
void ExpectSameReading(const std::string& text)
{
    const double sentinel = -7.25;
    // Both outputs start from the same value. Where from_chars fails and leaves its own alone, the
    // bit comparison below holds only if ReadDouble wrote nothing either.
    double mine = sentinel, theirs = sentinel;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto a = ReadDouble(first, last, mine);
    const auto b = std::from_chars(first, last, theirs, std::chars_format::general);
    EXPECT_EQ(a.ptr - first, b.ptr - first) << '"' << text << '"';
    EXPECT_EQ(a.ec, b.ec) << '"' << text << '"';
    // NaNs can differ in their payload bits, so only being a NaN and the sign are compared here.
    if (std::isnan(theirs)) {
        EXPECT_TRUE(std::isnan(mine)) << text;
        EXPECT_EQ(std::signbit(mine), std::signbit(theirs)) << text;
    } else {
        // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(mine), std::bit_cast<std::uint64_t>(theirs))
            << '"' << text << "\" " << StdShortest(mine) << " vs " << StdShortest(theirs);
    }
}

void ExpectSameDoubleTexts(double v, int decimals)
{
    EXPECT_EQ(ShortestText(v), StdShortest(v));
    EXPECT_EQ(ScientificText(v, decimals), StdScientific(v, decimals)) << StdShortest(v);
    // StdFixed takes a long double; widening a double to it is exact, so the expected digits are
    // still those of v.
    EXPECT_EQ(FixedText(v, decimals), StdFixed(v, decimals)) << StdShortest(v);
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ExactNumberText, EdgeValuesWriteAsTheStandardLibrary)
{
    // Exact ties are among these: with no decimals 0.5, 1.5 and 2.5 go to the even neighbours 0, 2
    // and 2, and 0.125 with two decimals gives 0.12. By contrast 0.015 and 0.045 have no exact
    // binary form, so their stored value decides the rounding. The negated zero and NaN check how
    // the sign is written.
    const double values[] = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 2.5, 0.125, 1e22, 1e21, 1e23, 1.5e-7,
                             1e-4, 1e-3, 1e15, 1e16, 123456789012345678.0, 9.5, 0.05, 0.015, 0.045,
                             5e-324, 1e-310, 2.2250738585072014e-308, 2.2250738585072009e-308,
                             1.7976931348623157e308, 9007199254740993.0, 0x1p52, 0x1p53, 0x1p-1022,
                             -3.293011224400333, 96.70698877559967, kInf, -kInf, kNaN, -kNaN};
    for (const double v : values)
        for (const int decimals : {0, 1, 2, 3, 5, 12, 17, 30})
            ExpectSameDoubleTexts(v, decimals);
}

TEST(ExactNumberText, LongDoubleFixedTextAsTheStandardLibrary)
{
    // With no decimals 2.5 and 3.5 are ties and give 2 and 4. The small negative values round to
    // zero at few decimals, where the sign still has to match.
    const long double values[] = {0.0L, -0.0L, 0.0005L, -0.0005L, 0.0015L, 2.5L, 3.5L, -0.004L, 1e4000L,
                                  -1e-4000L, std::numeric_limits<long double>::max(),
                                  std::numeric_limits<long double>::denorm_min(), 2147483647.0L,
                                  0.1L, 1.0L / 3, std::numeric_limits<long double>::infinity(),
                                  -std::numeric_limits<long double>::quiet_NaN()};
    for (const long double v : values)
        for (const int decimals : {0, 2, 3, 12, 25})
            EXPECT_EQ(FixedText(v, decimals), StdFixed(v, decimals));
}

// All the digits of a long double: those of the standard library's fixed text
// with as many decimals as the value has binary places, without the zeros
// around them.
TEST(ExactNumberText, ExactDecimalIsEveryDigitOfTheValue)
{
    const long double values[] = {0.0L, 0.5L, -0.1L, 1.0L / 3, 100, 1e20L, 123.456L, 7e-30L,
                                  std::numeric_limits<long double>::denorm_min(), 1e-4900L};
    for (const long double v : values) {
        const platform::ExactDecimal d = platform::exact::ExactDecimalOf(v);
        // Zero has no nonzero digit for the searches below to find, so it is checked apart.
        if (v == 0) {
            EXPECT_TRUE(d.digits.empty());
            continue;
        }
        // A value with k binary places ends after k decimals. The smallest subnormal of a 15-bit
        // exponent is 2^-16494 at the least, so 16500 decimals write each value in full, without
        // rounding.
        std::string text = StdFixed(std::fabs(v), 16500);
        text.erase(text.find('.'), 1);
        const auto first = text.find_first_not_of('0');
        // The text with no decimals gives the number of integer digits as long as rounding adds
        // none, which holds for the values listed. A value such as 9.5 would become 10 and count
        // one too many.
        const long long integerDigits = static_cast<long long>(StdFixed(std::fabs(v), 0).size());
        // The value is 0.digits times ten to the power of point. For 100 the first nonzero digit
        // is at index 0 of three integer digits, so point is 3 and digits is "1"; for 0.5 it is at
        // index 1 after one integer digit, so point is 0.
        EXPECT_EQ(d.point, integerDigits - static_cast<long long>(first)) << static_cast<double>(v);
        EXPECT_EQ(d.digits, text.substr(first, text.find_last_not_of('0') + 1 - first)) << static_cast<double>(v);
    }
}

TEST(ExactNumberText, GrammarAndRangeAsTheStandardLibrary)
{
    // from_chars accepts no leading plus or space, and an incomplete exponent is left unread: "1e"
    // gives 1 and ends before the e. 2.4703282292062327e-324 and its neighbour ending in 8 lie on
    // either side of half the smallest subnormal; 1.7976931348623158e308 still rounds to the
    // largest double, while the one ending in 9 is out of range. The twenty-digit exponents do not
    // fit in 64 bits.
    const char* texts[] = {
        "", "-", ".", "-.", "e5", "+1", " 1", "1", "-0", "0", "00012", "1.", ".5", "-.5e-3x", "1e", "1e+",
        "1e-", "1E5", "1.5E+3", "1e+0", "1.2.3", "12a", "1,5", "0x1p3", "inf", "-Infinity", "INF", "infin",
        "infinityx", "nan", "NaN", "-nan", "nan(", "nan()", "nan(abc_1)", "nan(a b)", "nanx", "in", "na",
        "1e-400", "1e-310", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
        "2.47032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180817996189898282347722858865463328355177969898199387398005390939063150356595155702263922908583924491051844359318028499365361525003193704576782492193656236698636584807570015857692699037063119282795585513329278343384093519780155312465972635795746227664652728272200563740064854999770965994704540208281662262378573934507363390079677619305775067401763246736009689513405355374585166611342237666786041621596804619144672918403005300575308490487653917113865916462395249126236538818796362393732804238910186723484976682350898633885879256283027559956575244555072551893136908362547791869486679949683240497058210285131854513962138377228261454376934125320985913276672363281255e-324",
        "1e309", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "1.797693134862315708145274237317043567981e308", "1.797693134862315708145274237317043567980e308",
        "179769313486231580793728971405301e276", "1e99999999999999999999", "1e-99999999999999999999",
        "0e99999999999999999999", "0.000e-999999", "0.0000000000000000000000000000001e31",
        "9007199254740993", "9007199254740993.0000000000000000000000000000001", "9007199254740995",
        "2.2250738585072011e-308", "2.2250738585072012e-308", "100", "24.5", "-70"};
    for (const char* text : texts)
        ExpectSameReading(text);

    // A long run of digits: the digits past those needed still decide a tie.
    std::string half = "9007199254740993";
    ExpectSameReading(half + std::string(2000, '0'));
    ExpectSameReading(half + std::string(2000, '0') + "1");
    // The 1 stands at decimal place 1501, so the text means 0.1, although 1e-1501 and 1e1500 are
    // each outside the range of a double.
    ExpectSameReading("0." + std::string(1500, '0') + "1e1500");
}

TEST(ExactNumberText, SeededSweepOfDoublesWritesAsTheStandardLibrary)
{
    std::mt19937_64 random(20240617);
    std::uniform_int_distribution<int> decimals(0, 25);
    for (int i = 0; i < 40000; ++i) {
        // Random bits cover every exponent, subnormals, infinities and NaNs.
        const double v = std::bit_cast<double>(random());
        // One value in eight gets up to 25 decimals, the others 0 to 5. The sweep ends at the
        // first value that differs, which keeps the output short.
        ExpectSameDoubleTexts(v, i % 8 == 0 ? decimals(random) : decimals(random) % 6);
        if (HasFailure())
            return;
    }
    // Values of the size that reports show, with few digits (many ties).
    std::uniform_int_distribution<int> digits(0, 99999);
    std::uniform_int_distribution<int> scale(0, 8);
    for (int i = 0; i < 20000; ++i) {
        // For example 12345 and a scale of 3 give 12.345. A zero at odd i becomes -0.0, so its
        // sign is covered too.
        const double v = digits(random) / std::pow(10.0, scale(random)) * (i % 2 ? -1 : 1);
        ExpectSameDoubleTexts(v, decimals(random) % 5);
        if (HasFailure())
            return;
    }
}

TEST(ExactNumberText, SeededSweepOfLongDoublesWritesAsTheStandardLibrary)
{
    std::mt19937_64 random(77);
    // The 64 random bits are scaled by 2 to the power of exponent - 63, so a number with its top
    // bit set lands between 2^exponent and twice that.
    std::uniform_int_distribution<int> exponent(-80, 80);
    std::uniform_int_distribution<int> decimals(0, 20);
    for (int i = 0; i < 10000; ++i) {
        // A full mantissa at a moderate exponent, and now and then anywhere.
        long double v = std::ldexp(static_cast<long double>(random()), exponent(random) - 63);
        // The extra factor runs from 2^-16000 to 2^15999. Together with the moderate exponent the
        // value stays below 2^16080, short of the 2^16384 where a 15-bit exponent overflows.
        if (i % 50 == 0)
            v = std::ldexp(v, static_cast<int>(random() % 32000) - 16000);
        // Multiples of 50 are even, so the values scaled far out keep their positive sign.
        if (i % 2)
            v = -v;
        const int d = decimals(random);
        EXPECT_EQ(FixedText(v, d), StdFixed(v, d));
        if (HasFailure())
            return;
    }
}

TEST(ExactNumberText, SeededSweepOfTextsReadsAsTheStandardLibrary)
{
    std::mt19937_64 random(5);
    // Gives 0 to n - 1; n must be positive, since it is the divisor.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
    const auto digitsOf = [&](int n) {
        std::string s;
        for (int k = 0; k < n; ++k)
            s += static_cast<char>('0' + pick(10));
        return s;
    };
    for (int i = 0; i < 40000; ++i) {
        // Random digits with a point somewhere and an exponent near the ends of
        // the range as often as not.
        std::string s = i % 3 == 0 ? "-" : "";
        std::string digits = digitsOf(1 + pick(i % 10 == 0 ? 60 : 20));
        // The position may equal the length, so both ".123" and "123." occur.
        if (pick(2))
            digits.insert(static_cast<std::size_t>(pick(static_cast<int>(digits.size()) + 1)), ".");
        s += digits;
        if (pick(4) != 0) {
            // Half of the exponents spread over -350 to 349; the rest fall in 300 to 329 or -340
            // to -311, around the largest double and the smallest subnormal.
            const int e = pick(2) ? pick(700) - 350 : 300 + pick(30) - (pick(2) ? 0 : 640);
            s += (pick(2) ? "e" : "E") + std::to_string(e);
        }
        ExpectSameReading(s);
        if (HasFailure())
            return;
    }
}

TEST(ExactNumberText, HalfwayPointsBetweenDoublesReadAsTheStandardLibrary)
{
    // The exact midpoint of two neighbouring doubles, and a hair either side of
    // it, normal and subnormal.
    std::mt19937_64 random(99);
    for (int i = 0; i < 3000; ++i) {
        // The remainder by 2^52 leaves the exponent field zero. Otherwise the sign is cleared and
        // the remainder by the largest double's bits stays below them, so the next double up is
        // always finite.
        const std::uint64_t bits = i % 4 == 0 ? random() % (std::uint64_t{1} << 52)  // subnormal
                                              : (random() & ~(std::uint64_t{1} << 63)) % 0x7FEFFFFFFFFFFFFFu;
        const double low = std::bit_cast<double>(bits);
        const double high = std::nextafter(low, kInf);
        // The midpoint needs one bit more than a double's 53, so this is exact only where long
        // double is wider than double. It has at most 1075 binary places, which the 1100 decimals
        // below write in full.
        const long double mid = (static_cast<long double>(low) + high) / 2;
        // The exact digits of the midpoint, from the exact writer.
        const std::string exactMid = FixedText(mid, 1100);
        std::string trimmed = exactMid;
        // The text always has a point, which stops the loop before it can strip zeros of the
        // integer part.
        while (trimmed.back() == '0')
            trimmed.pop_back();
        if (trimmed.back() == '.')
            trimmed.pop_back();
        ExpectSameReading(trimmed);
        ExpectSameReading(trimmed + "0000001");
        std::string below = trimmed;
        std::size_t k = below.size() - 1;
        // The midpoint is above zero, so a nonzero digit is always found. Being 1 to 9, it can be
        // lowered without a borrow: 0.375 becomes 0.374, then 0.3749999 with the nines.
        while (below[k] == '0' || below[k] == '.')
            --k;
        --below[k];
        ExpectSameReading(below + "9999");
        if (HasFailure())
            return;
    }
}

} // namespace
