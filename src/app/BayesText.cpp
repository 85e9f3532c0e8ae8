/*
 * Turns the figures of a Bayesian test into a German plain-text report, and reads the typed number
 * of draws and the seed. Both reports are put together in the same order: a title naming the
 * prior, the caller's input lines, for the calibrated two-task test the acceptance count, then a
 * block of results they share. The two readers go through one parser and differ in the limits they
 * set; on refusal they return nothing and fill in a German message. Nothing is kept between calls.
 */
#include "BayesText.h"

#include "FigureText.h"
#include "TableFigures.h"

namespace app {

namespace {

std::string Percent(const Level& level, char mark) { return LevelPercentText(level, mark) + "%"; }

// Value and error must come from the same McFigureText call, since the place the value is rounded
// to follows from the error.
std::string Mc(const McFigure& figure, char mark)
{
    const McText text = McFigureText(figure, mark);
    return text.value + " ± " + text.error;
}

std::string PercentMc(const McFigure& figure, char mark)
{
    const McText text = McFigureText(figure, mark);
    return text.value + "% ± " + text.error;
}

// For the plug-in effect, which is computed and not drawn, and so has no Monte Carlo error to set
// its digits.
std::string Exact(double value, char mark) { return FigureText(NearlyExact(value), mark, 6); }

// TwoSided leaves the switch for the last return, so that every path gives a text.
const char* SideName(Alternative alternative)
{
    switch (alternative) {
    case Alternative::Less: return "kleiner, less";
    case Alternative::Greater: return "größer, greater";
    case Alternative::TwoSided: break;
    }
    return "zweiseitig, two-sided";
}

// The lines common to both reports: p, the percentage with its interval, the
// effect size with its interval, and the account of the draws.
std::string Results(const BayesFigures& f, std::optional<Alternative> alternative, char mark,
                    const std::string& below, const std::string& above, const std::string& effectName)
{
    std::string out;
    out += " ERGEBNIS (Monte-Carlo mit " + std::to_string(f.draws) + " Ziehungen, Startwert " +
           std::to_string(f.seed) + "):\n";
    // An empty optional equals no enumerator: without an alternative this is false, and the
    // percentage below is shown, as for Less and TwoSided.
    const bool greater = alternative == Alternative::Greater;
    if (alternative) {
        out += " Test (" + std::string(SideName(*alternative)) + "): p = " + Mc(f.PValue(*alternative), mark) + "\n";
    } else {
        out += " Einseitiger Test:  p = " + Mc(f.pOneTailed, mark) + "\n";
        out += " Zweiseitiger Test: p = " + Mc(f.pTwoTailed, mark) + "\n";
    }
    out += "\n";
    out += " Abgeschätzter Prozentsatz " + (greater ? above : below) + " = " +
           PercentMc(greater ? f.percentAbove : f.percentBelow, mark) + "\n";
    out += " " + Percent(f.level, mark) + "-Glaubwürdigkeitsintervall: " +
           PercentMc(greater ? f.aboveLower : f.belowLower, mark) + " bis " +
           PercentMc(greater ? f.aboveUpper : f.belowUpper, mark) + "\n";
    out += " Effektgröße " + effectName + " = " + Exact(f.effect, mark) + "\n";
    out += " " + Percent(f.level, mark) + "-Glaubwürdigkeitsintervall: " + Mc(f.effectLower, mark) + " bis " +
           Mc(f.effectUpper, mark) + "\n";
    out += "\n";
    // The 20 is written out in the text, so it has to follow kBayesBatches if that changes.
    out += " Hinter ± steht der Monte-Carlo-Standardfehler (Mittelwerte: SD/√N; Grenzen: 20 Teilstichproben);\n";
    out += " jede Zahl hat nur die Stellen, die er trägt. Derselbe Startwert gibt dieselben Zahlen.\n";
    return out;
}

// Without input lines the block is left out, heading included; otherwise an empty line closes it.
std::string Inputs(const std::vector<std::string>& inputLines)
{
    if (inputLines.empty())
        return {};
    std::string out = " EINGABEN:\n";
    for (const auto& line : inputLines)
        out += " " + line + "\n";
    return out + "\n";
}

} // namespace

std::optional<std::uint64_t> BayesCountFromText(std::string_view text, std::uint64_t most)
{
    std::uint64_t mantissa = 0;
    std::size_t i = 0;
    // Reads digits from i on and leaves i at the first other character. False when there is no
    // digit at all, so that "", "e6" and "1e" are refused, and when the number would exceed
    // `most`.
    auto digits = [&](std::uint64_t& into) {
        const std::size_t start = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            const auto digit = static_cast<std::uint64_t>(text[i] - '0');
            // Tested before multiplying, so that nothing wraps even with UINT64_MAX as the limit.
            // With most = 100000000, "100000001" fails at its last digit: 10000000 > (100000000 -
            // 1) / 10 = 9999999. A `most` below 9 could make the subtraction wrap.
            if (into > (most - digit) / 10)
                return false;
            into = into * 10 + digit;
        }
        return i > start;
    };
    if (!digits(mantissa))
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        std::uint64_t exponent = 0;
        // 10^19 is the largest power of ten that fits 64 bits; the limit holds for a mantissa of 0
        // too.
        if (!digits(exponent) || exponent > 19)
            return std::nullopt;
        for (std::uint64_t k = 0; k < exponent; ++k) {
            // With most = 100000000, "1e8" passes, while "2e8" is refused in the eighth round,
            // where 20000000 > 10000000.
            if (mantissa > most / 10)
                return std::nullopt;
            mantissa *= 10;
        }
    }
    // Whatever is left over refuses the whole text: a space, a decimal mark, or the end of "1e6x".
    if (i != text.size())
        return std::nullopt;
    return mantissa;
}

std::optional<std::uint64_t> BayesDrawsFromText(std::string_view text, std::string& problem)
{
    const auto draws = BayesCountFromText(text, kMostBayesDraws);
    // The parser knows an upper limit only, so the lower one is tested here: "9999" is read and
    // then refused.
    if (!draws || *draws < kFewestBayesDraws) {
        problem = "Die Zahl der Ziehungen \"" + std::string(text) + "\" ist nicht erlaubt: sie muss eine ganze Zahl von " +
                  std::to_string(kFewestBayesDraws) + " (1e4) bis " + std::to_string(kMostBayesDraws) + " (1e8) sein.";
        return std::nullopt;
    }
    problem.clear();
    return draws;
}

std::optional<std::uint64_t> BayesSeedFromText(std::string_view text, std::string& problem)
{
    // A seed of 0 is allowed, so the test below must ask whether there is a value, not whether it
    // is nonzero.
    const auto seed = BayesCountFromText(text, UINT64_MAX);
    if (!seed) {
        problem = "Der Startwert \"" + std::string(text) + "\" ist nicht erlaubt: er muss eine ganze Zahl von 0 bis " +
                  std::to_string(UINT64_MAX) + " sein.";
        return std::nullopt;
    }
    problem.clear();
    return seed;
}

std::vector<std::string> BayesInputLines(const std::vector<EntryRow>& rows)
{
    std::vector<std::string> lines;
    for (const EntryRow& row : rows) {
        std::string caption = row.caption;
        // The test for an empty caption guards back(), which needs at least one character. One
        // colon is removed at most.
        if (!caption.empty() && caption.back() == ':')
            caption.pop_back();
        lines.push_back(caption + "= " + row.text);
    }
    return lines;
}

std::string DeficitBayesReport(const std::vector<std::string>& inputLines, const BayesFigures& figures,
                               std::optional<Alternative> alternative, char decimalMark)
{
    std::string out = "\n Bayes'scher Test auf ein Defizit (Monte-Carlo-Schätzung; Priori ∝ 1/σ²)\n\n";
    out += Inputs(inputLines);
    out += Results(figures, alternative, decimalMark, "der Bevölkerung unter dem Testergebnis",
                   "der Bevölkerung über dem Testergebnis", "z_cc");
    return out;
}

std::string TwoTaskBayesReport(const std::vector<std::string>& inputLines, const BayesFigures& figures,
                               const TwoTaskBayesOptions& options, std::optional<Alternative> alternative,
                               char decimalMark)
{
    std::string out = "\n Bayes'scher Test auf einen ";
    out += options.standardised ? "standardisierten" : "nicht standardisierten";
    out += " Unterschied zwischen zwei Aufgaben (Monte-Carlo-Schätzung; Priori: ";
    out += options.prior == BayesPrior::Calibrated ? "kalibriert" : "Standard";
    out += ")\n\n";
    out += Inputs(inputLines);
    // Only the calibrated prior is drawn by rejection, so only there do proposals and accepted
    // draws differ in meaning.
    if (options.prior == BayesPrior::Calibrated && figures.proposals > 0)
        out += " Verwerfungsverfahren: " + std::to_string(figures.draws) + " von " +
               std::to_string(figures.proposals) + " gezogenen Kovarianzmatrizen angenommen.\n\n";
    out += Results(figures, alternative, decimalMark, "der Kontrollen mit einem kleineren Unterschied (A - B)",
                   "der Kontrollen mit einem größeren Unterschied (A - B)", options.standardised ? "z_dcc" : "D/s_d");
    return out;
}

} // namespace app
