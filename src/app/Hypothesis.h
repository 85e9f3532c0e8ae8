#pragma once
// The question a test answers: the direction stated in advance, and the level
// of an interval. Shared by every method and every front-end, so that a level or
// a direction is read and named the same way everywhere.

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The alternative hypothesis, for the p of a stated direction:
//   less:      P(T <= t)     (a deficit)
//   greater:   P(T >= t)     (a strength)
//   two-sided: 2 P(T >= |t|)
enum class Alternative { Less, Greater, TwoSided };

// "less", "greater", "two-sided"; nothing for any other text.
std::optional<Alternative> AlternativeFromText(std::string_view text);
const char* AlternativeName(Alternative alternative);

// Whether an interval bounds the estimate on both sides, or on one side only
// (the upper limit for "less", the lower for "greater").
enum class IntervalSides { Two, One };

// A confidence or credible level: a number 0 < L < 1 written with a point and
// at least one digit after it ("0.9", "0.95", ".999"). The value is the
// double nearest the text; the text itself is kept for the report, so that
// 0.999 is named "99,9%" and not by a rounded binary value.
struct Level {
    double value = 0.95;
    std::string text = "0.95";
};

// The level written in `text`, or nothing for a text that is not a number in
// (0, 1) with a point (a decimal comma, "1", "95", "0", "abc").
std::optional<Level> LevelFromText(std::string_view text);

// The level as a percentage for a report line, with `decimalMark`, without
// trailing zeros: "95", "90", "99,9", "99.99".
std::string LevelPercentText(const Level& level, char decimalMark);

} // namespace app
