// Reading a level and a direction as the command line, the tables and the page
// take them.

#include "Hypothesis.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Level, ReadsPlainDecimalsInsideTheUnitIntervalAndNamesThemAsPercent)
{
    struct Case {
        const char* text;
        double value;
        const char* percentComma;
    };
    const Case accepted[] = {
        {"0.95", 0.95, "95"}, {"0.9", 0.9, "90"},      {".99", 0.99, "99"},
        {"0.999", 0.999, "99,9"}, {"0.05", 0.05, "5"}, {"0.9995", 0.9995, "99,95"},
    };
    for (const auto& c : accepted) {
        const std::optional<app::Level> level = app::LevelFromText(c.text);
        ASSERT_TRUE(level) << c.text;
        // Compared exactly: the text must give the same double as the literal in the table.
        EXPECT_EQ(level->value, c.value) << c.text;
        // The caller chooses the decimal separator, and a whole percentage gets none: 0.95 gives
        // 95, 0.9995 gives 99,95.
        EXPECT_EQ(app::LevelPercentText(*level, ','), c.percentComma) << c.text;
    }
    // Both ends of the interval are excluded. A point needs a digit after it but none before it,
    // so "0." fails where ".99" passes, and a trailing space is enough to refuse the text.
    for (const char* refused : {"0,9", "1", "1.0", "0", "0.0", "95", "-0.9", "0.9e0", "0.", ".", "", "abc", "0.9 "})
        EXPECT_FALSE(app::LevelFromText(refused)) << refused;
}

TEST(Alternative, ReadsTheThreeNamesAndNothingElse)
{
    for (const auto a : {app::Alternative::Less, app::Alternative::Greater, app::Alternative::TwoSided})
        EXPECT_EQ(app::AlternativeFromText(app::AlternativeName(a)), a);
    for (const char* refused : {"Less", "two_sided", "two.sided", "", "lower"})
        EXPECT_FALSE(app::AlternativeFromText(refused)) << refused;
}

} // namespace
