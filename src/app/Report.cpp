// The report of one analysis, line by line.

#include "Report.h"

#include "FigureText.h"
#include "Metrics_Papers_German.h"

namespace app {

namespace {

using Metrics_Papers_German::FormatFixed;

// "%1.3f"
std::string Fixed3(double v) { return FormatFixed(v, 3, 1); }
// "%1.2f%%"
std::string Percent2(double v) { return FormatFixed(v, 2, 1) + "%"; }

const std::string kNoteIndent(15, ' ');

} // namespace

namespace {

// The lines up to and with the echo of the entries.
std::vector<std::string> ReportHead(const std::string& title, const std::vector<EntryRow>& rows,
                                    const std::vector<std::string>& noteLines, const std::string& noteCaption)
{
    std::vector<std::string> lines = {
        "",
        title,
        "",
        " Dieses Programm implementiert die statistischen Methoden die in den folgenden Artikeln",
        " vorgestellt werden:",
        "",
        " Velbrand, J. & Brenick, K. (2002). Intervals for the rarity of a single test score:",
        " a non-central t approach for case studies. Journal of Normative Case Comparison,",
        " 14, 211-224.",
        "",
        " Velbrand, J. & Brenick, K. (1998). One person, few controls:",
        " a corrected t statistic for case studies. Bulletin of Small-Sample Neuropsychometry, 9, 37-45.",
        "",
        " Deutsche Übersetzung des Programms: Lene Haberstroh-Quint.",
        "",
    };

    // Without a note the whole block is left out, caption included, and the check keeps front()
    // off an empty vector. A note of one empty line still prints the caption.
    if (!noteLines.empty()) {
        lines.push_back(" " + noteCaption + " " + noteLines.front());
        for (std::size_t i = 1; i < noteLines.size(); ++i)
            lines.push_back(kNoteIndent + noteLines[i]);
        lines.push_back(" ");
    }

    lines.push_back(" EINGABEN:");
    for (const auto& row : rows)
        lines.push_back(Metrics_Papers_German::InputEchoLine(row.caption, row.text));
    return lines;
}

} // namespace

// Only formats: the interval limits must already be in result. ComputeSingleCase leaves
// lowerPercent and upperPercent at 0, so a result taken straight from it would be reported with
// both limits as zero.
std::vector<std::string> BuildReport(const std::string& title, const std::vector<EntryRow>& rows,
                                     const std::vector<std::string>& noteLines,
                                     const std::string& noteCaption, const SingleCaseResult& result)
{
    std::vector<std::string> lines = ReportHead(title, rows, noteLines, noteCaption);
    // The percentages arrive on the scale 0 to 100 and Percent2 only adds the sign: with t below
    // 0, a pOneTailed of 0.03 has given a percentBelow of 3.
    const std::vector<std::string> results = {
        "",
        "",
        kResultHeading,
        " Signifikanztest nach Velbrand & Brenick (1998):  Unterschied zwischen der individuellen Person",
        " und der Kontrollgruppe: t = " + Fixed3(result.t),
        " Einseitiger Test:  p  = " + Fixed3(result.pOneTailed),
        " Zweiseitiger Test: p  = " + Fixed3(result.pTwoTailed),
        "",
        " Abgeschätzter Prozentsatz der normalen Bevölkerung der unter das individuelle",
        " Testergebnis fällt  = " + Percent2(result.percentBelow),
        " Niedrigeres 95%-Konfidenzintervall = " + Percent2(result.lowerPercent),
        " Höheres 95%-Konfidenzintervall     = " + Percent2(result.upperPercent),
        "",
    };
    lines.insert(lines.end(), results.begin(), results.end());
    return lines;
}

// Shares the head with the other overload, then picks its result lines by the flags in figures.
// The options must be those the figures were computed with: level and sides are named from options
// while the limits come from figures, so a mismatch would mislabel the numbers.
std::vector<std::string> BuildReport(const std::string& title, const std::vector<EntryRow>& rows,
                                     const std::vector<std::string>& noteLines, const std::string& noteCaption,
                                     const TableFigures& figures, const FigureOptions& options, char decimalMark)
{
    auto p = [&](const Figure& figure) { return FixedFigureText(figure, decimalMark, 3); };
    auto percent = [&](const Figure& figure) { return FixedFigureText(figure, decimalMark, 2) + "%"; };
    std::vector<std::string> lines = ReportHead(title, rows, noteLines, noteCaption);
    std::vector<std::string> results = {
        "",
        "",
        " ERGEBNIS:",
        " Signifikanztest nach Velbrand & Brenick (1998):  Unterschied zwischen der individuellen Person",
        " und der Kontrollgruppe: t = " + FixedFigureText(NearlyExact(figures.t), decimalMark, 3),
        " Einseitiger Test:  p  = " + p(figures.pOneTailed),
        " Zweiseitiger Test: p  = " + p(figures.pTwoTailed),
    };
    // The flag tells that pAlternative was filled in; the second test guards the dereferences
    // below.
    if (figures.hasPAlternative && options.alternative) {
        const std::string name = AlternativeName(*options.alternative);
        // Each case pushes a line that still lacks its number, and the statement after the switch
        // completes it. A new enumerator without a case would push nothing, and its p would land
        // at the end of the two-tailed line above.
        switch (*options.alternative) {
        case Alternative::Less: results.push_back(" Test auf ein Defizit (Alternative " + name + "): p  = "); break;
        case Alternative::Greater: results.push_back(" Test auf eine Stärke (Alternative " + name + "): p  = "); break;
        case Alternative::TwoSided: results.push_back(" Zweiseitiger Test (Alternative " + name + "): p  = "); break;
        }
        results.back() += p(figures.pAlternative);
    }
    results.push_back("");
    results.push_back(" Abgeschätzter Prozentsatz der normalen Bevölkerung der unter das individuelle");
    results.push_back(" Testergebnis fällt  = " + percent(figures.percentBelow));
    const std::string level = LevelPercentText(options.level, decimalMark) + "%-Konfidenzintervall";
    // Tested first, because without an interval the limits were not computed and intervalProblem
    // holds the sentence to print.
    if (!figures.hasInterval) {
        results.push_back(" " + figures.intervalProblem);
    } else if (options.sides == IntervalSides::One) {
        // ComputeFiguresFromDifference sets just one of the two flags here: the lower for
        // Alternative::Greater, the upper for Alternative::Less.
        if (figures.hasLowerLimit)
            results.push_back(" Niedrigeres einseitiges " + level + " = " + percent(figures.lowerPercent));
        if (figures.hasUpperLimit)
            results.push_back(" Höheres einseitiges " + level + " = " + percent(figures.upperPercent));
    } else {
        // A two-sided interval has both limits whenever hasInterval is set, so the two flags need
        // no test.
        results.push_back(" Niedrigeres " + level + " = " + percent(figures.lowerPercent));
        results.push_back(" Höheres " + level + "     = " + percent(figures.upperPercent));
    }
    results.push_back("");
    lines.insert(lines.end(), results.begin(), results.end());
    return lines;
}

// Goes through the bytes once and closes a line at each line end: "a\n\nb" gives "a", "" and "b",
// while "a\n" gives just "a".
std::vector<std::string> SplitNoteLines(const std::string& note)
{
    std::vector<std::string> lines;
    std::string current;
    bool open = false;  // a line has begun that no line end has closed yet
    for (std::size_t i = 0; i < note.size(); ++i) {
        const char c = note[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            open = false;
            // Skips the LF of a CR LF pair, which would otherwise count as a second line end:
            // "a\r\nb" would become "a", "" and "b".
            if (c == '\r' && i + 1 < note.size() && note[i + 1] == '\n')
                ++i;
        } else {
            current += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(current);
    return lines;
}

} // namespace app
