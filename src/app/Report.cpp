// The report of one analysis, line by line.

#include "Report.h"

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

std::vector<std::string> BuildReport(const std::string& title, const std::vector<EntryRow>& rows,
                                     const std::vector<std::string>& noteLines,
                                     const std::string& noteCaption, const SingleCaseResult& result)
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

    if (!noteLines.empty()) {
        lines.push_back(" " + noteCaption + " " + noteLines.front());
        for (std::size_t i = 1; i < noteLines.size(); ++i)
            lines.push_back(kNoteIndent + noteLines[i]);
        lines.push_back(" ");
    }

    lines.push_back(" EINGABEN:");
    for (const auto& row : rows)
        lines.push_back(Metrics_Papers_German::InputEchoLine(row.caption, row.text));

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
