#include "Metrics_Papers_German.h"

#include "DecimalSeparator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Metrics_Papers_German::FormatFixed;

namespace {

struct FormatCase {
    double value;
    int decimals;
    int width;
    std::string expected;
};

// Results of printf("%W.Df") in the C locale.
const std::vector<FormatCase> kCases = {
    {0.5, 3, 1, "0.500"},
    {1, 3, 1, "1.000"},
    {50, 2, 1, "50.00"},
    {-1.95153, 3, 1, "-1.952"},
    {3.2857, 2, 1, "3.29"},
    {0.125, 2, 1, "0.12"},       // an exact tie goes to the even digit
    {0.375, 2, 1, "0.38"},
    {2.675, 2, 1, "2.67"},       // the binary value lies below 2.675
    {1.0005, 3, 1, "1.000"},     // and this one below 1.0005
    {-0.0001, 3, 1, "-0.000"},   // rounds to zero, keeps its sign
    {-0.0, 3, 3, "-0.000"},
    {0.0, 3, 3, "0.000"},
    {7, 0, 3, "  7"},            // padded on the left to the width
    {-5, 3, 3, "-5.000"},
    {2.5, 3, 8, "   2.500"},
    {1e20, 2, 1, "100000000000000000000.00"},
    {123456789.0, 3, 1, "123456789.000"},
};

TEST(FormatFixed, MatchesPrintfFixedNotation)
{
    for (const auto& c : kCases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals, c.width), c.expected)
            << c.value << " %" << c.width << "." << c.decimals << "f";
}

TEST(FormatFixed, UsesTheUserInterfacesSeparatorAndCountsItAsOneCharacter)
{
    const std::string saved = platform::DecimalSeparator();
    platform::SetDecimalSeparator(",");
    EXPECT_EQ(FormatFixed(-5, 3, 3), "-5,000");
    EXPECT_EQ(FormatFixed(3.2857, 2), "3,29");
    EXPECT_EQ(FormatFixed(7, 0, 3), "  7");
    // A separator of several bytes does not eat into the padding.
    platform::SetDecimalSeparator("\u066B");
    EXPECT_EQ(FormatFixed(2.5, 3, 8), "   2\u066B500");
    platform::SetDecimalSeparator(saved);
}

} // namespace
