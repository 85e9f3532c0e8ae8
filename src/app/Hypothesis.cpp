/*
 * Reads a direction or a level from text and writes both back for reports. The two readers give
 * nullopt for a text they refuse. LevelFromText brings an accepted text to the form "0." plus
 * digits; LevelPercentText relies on that form and moves the point in the text, so the binary
 * value never reaches the percentage.
 */
#include "Hypothesis.h"

#include "NumberText.h"

#include <cstddef>

namespace app {

// The match is exact, case and blanks included; the accepted words are those AlternativeName
// writes, so a name reads back to its value.
std::optional<Alternative> AlternativeFromText(std::string_view text)
{
    if (text == "less")
        return Alternative::Less;
    if (text == "greater")
        return Alternative::Greater;
    if (text == "two-sided")
        return Alternative::TwoSided;
    return std::nullopt;
}

const char* AlternativeName(Alternative alternative)
{
    switch (alternative) {
    case Alternative::Less: return "less";
    case Alternative::Greater: return "greater";
    case Alternative::TwoSided: return "two-sided";
    }
    return "";
}

std::optional<Level> LevelFromText(std::string_view text)
{
    // Plain decimal only: an optional leading "0", a point, digits. Nothing
    // else can be a level in (0, 1), and refusing exponents and signs keeps
    // the text usable as the level's name.
    std::size_t i = 0;
    if (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size() || text[i] != '.')
        return std::nullopt;
    const std::size_t firstDigit = ++i;
    bool nonZero = false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        nonZero = nonZero || text[i] != '0';
    }
    if (i == firstDigit || !nonZero)
        return std::nullopt;
    Level level;
    const std::string owned(text);
    platform::ReadDouble(owned.data(), owned.data() + owned.size(), level.value);
    // Rounding can still reach an end of the range: a point and twenty nines read as the double 1.
    if (!(level.value > 0 && level.value < 1))
        return std::nullopt;
    // ".999" is kept as "0.999", since LevelPercentText cuts off two characters unseen.
    level.text = owned[0] == '.' ? "0" + owned : owned;
    return level;
}

std::string LevelPercentText(const Level& level, char decimalMark)
{
    // Shift the decimal text two places: "0.999" -> "99.9", "0.9" -> "90".
    const std::string digits = level.text.substr(2);  // after "0."
    std::string whole = digits.substr(0, 2);
    while (whole.size() < 2)
        whole += '0';
    std::string fraction = digits.size() > 2 ? digits.substr(2) : "";
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    // Only one zero goes: "0.05" gives "05", then "5", while "0.005" gives "00" and "5", then
    // "0.5".
    if (whole[0] == '0')
        whole.erase(0, 1);
    return fraction.empty() ? whole : whole + decimalMark + fraction;
}

} // namespace app
