/*
 * Checks the text report of the single-case analysis line by line, and with it the splitting of a
 * note into lines and the fixed description text. An expected report is put together from a
 * constant head, an optional note block and a constant tail, and compared as one vector with what
 * BuildReport returns. The worked example takes its numbers from the real computation, so it
 * covers calculation and formatting at once; a second report uses results set by hand to reach
 * boundary values. The decimal separator is state that BuildReport reads while formatting, so the
 * comparisons that expect a point come before the switch to a comma.
 */
#include "Report.h"

#include "DecimalSeparator.h"
#include "Metrics_Papers_German.h"
#include "SingleCase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using app::BuildReport;
using app::EntryRow;
using app::SingleCaseResult;
using Lines = std::vector<std::string>;

namespace {

// Each element is one report line. The title is written as two adjacent literals that the compiler
// joins; a comma between them would add a line and shift all that follow. The title must stay
// second, because a later test looks for it at index 1.
const Lines kHead = {
    "",
    "TAVELKOR_DEUTSCHE.EXE: Punktabschätzung und Konfidezintervall über die Abweichung der "
    "Testergebnisse",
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

// Results for the inputs 100, 15, 20 and 70: t = (70 - 100) / (15 * sqrt(21 / 20)) = -1.952 with
// 19 degrees of freedom. The block starts after the note, so it serves reports with and without
// one.
const Lines kWorkedExampleTail = {
    " EINGABEN:",
    " Durchschnitt der Kontrollgruppe oder normativen Gruppe= 100",
    " Standardabweichung der Kontrollgruppe oder normativen Gruppe= 15",
    " Stichprobenumfang der normativen Gruppe= 20",
    " Testergebnis der Person= 70",
    "",
    "",
    " ERGEBNIS:",
    " Signifikanztest nach Velbrand & Brenick (1998):  Unterschied zwischen der individuellen Person",
    " und der Kontrollgruppe: t = -1.952",
    " Einseitiger Test:  p  = 0.033",
    " Zweiseitiger Test: p  = 0.066",
    "",
    " Abgeschätzter Prozentsatz der normalen Bevölkerung der unter das individuelle",
    " Testergebnis fällt  = 3.29%",
    " Niedrigeres 95%-Konfidenzintervall = 0.29%",
    " Höheres 95%-Konfidenzintervall     = 11.07%",
    "",
};

// Captions and texts are paired by position, so texts must follow the caption order and not
// outnumber the captions.
std::vector<EntryRow> Rows(const std::vector<std::string>& texts)
{
    std::vector<EntryRow> rows;
    for (std::size_t i = 0; i < texts.size(); ++i)
        rows.push_back({app::kRowCaptions[i], texts[i]});
    return rows;
}

SingleCaseResult WorkedExample()
{
    SingleCaseResult r = app::ComputeSingleCase({100, 15, 20, 70});
    // ComputeSingleCase leaves both limits at 0, so the interval is computed separately and copied
    // in. The 20 must equal the sample size passed above.
    const auto interval =
        app::ComputeAbnormalityInterval(r.degreesOfFreedom, r.nonCentralityEstimate, 20);
    r.lowerPercent = interval.lowerPercent;
    r.upperPercent = interval.upperPercent;
    return r;
}

Lines Concat(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The input lines have no blank before their equals sign and so pass unchanged. A line that does
// match must contain a point, since replace throws when rfind finds none. Searching from the end
// hits the number: "t = -1.952" becomes "t = -1,952".
std::string WithComma(std::string line)
{
    // Only the numbers of the results block carry a decimal point.
    if (line.find(" = ") != std::string::npos)
        line.replace(line.rfind('.'), 1, ",");
    return line;
}

TEST(BuildReport, WorkedExampleLineByLine)
{
    const SingleCaseResult result = WorkedExample();
    const auto rows = Rows({"100", "15", "20", "70"});
    const std::string title = Metrics_Papers_German::kTitle;

    // No note: the note block is left out entirely.
    EXPECT_EQ(BuildReport(title, rows, {}, app::kNoteCaption, result),
              Concat({kHead, kWorkedExampleTail}));

    // The first note line shares its line with the caption, and a line holding a single blank
    // closes the block.
    EXPECT_EQ(BuildReport(title, rows, {"Patient A, Sitzung 2"}, app::kNoteCaption, result),
              Concat({kHead, {" Benutzer Notizen: Patient A, Sitzung 2", " "}, kWorkedExampleTail}));

    // Further lines stand behind 15 blanks; an empty line of the note stays.
    EXPECT_EQ(BuildReport(title, rows, {"erste Zeile", "", "dritte Zeile"}, app::kNoteCaption, result),
              Concat({kHead,
                      {" Benutzer Notizen: erste Zeile", "               ",
                       "               dritte Zeile", " "},
                      kWorkedExampleTail}));

    // The scope object lives to the end of the test. The result stays as computed above; only its
    // formatting changes.
    platform::DecimalSeparatorScope comma(",");
    Lines tail;
    for (const auto& line : kWorkedExampleTail)
        tail.push_back(WithComma(line));
    // Index 9 is the line with t. Checking it against a literal shows that the expected text
    // really has commas, so the next comparison cannot pass with a point on both sides.
    EXPECT_EQ(tail[9], " und der Kontrollgruppe: t = -1,952");
    EXPECT_EQ(BuildReport(title, rows, {}, app::kNoteCaption, result), Concat({kHead, tail}));
}

TEST(BuildReport, EchoesTextsAsTypedAndFormatsBoundaryValues)
{
    SingleCaseResult r;
    r.t = 0;
    r.degreesOfFreedom = 4;
    r.pOneTailed = 0.5;
    r.pTwoTailed = 1;
    r.percentBelow = 50;
    r.lowerPercent = 19.0436;
    r.upperPercent = 100;
    // The texts do not belong to the numbers in r. That "010" and "-.5" come back unchanged shows
    // that the input block is echoed and not formatted from parsed values.
    const Lines lines =
        BuildReport("T", Rows({"50.0", "010", "5", "-.5"}), {""}, app::kNoteCaption, r);
    const Lines expected = {
        " Benutzer Notizen: ",  // a note of a single Enter has one empty line
        " ",
        " EINGABEN:",
        " Durchschnitt der Kontrollgruppe oder normativen Gruppe= 50.0",
        " Standardabweichung der Kontrollgruppe oder normativen Gruppe= 010",
        " Stichprobenumfang der normativen Gruppe= 5",
        " Testergebnis der Person= -.5",
        "",
        "",
        " ERGEBNIS:",
        " Signifikanztest nach Velbrand & Brenick (1998):  Unterschied zwischen der individuellen Person",
        " und der Kontrollgruppe: t = 0.000",
        " Einseitiger Test:  p  = 0.500",
        " Zweiseitiger Test: p  = 1.000",
        "",
        " Abgeschätzter Prozentsatz der normalen Bevölkerung der unter das individuelle",
        " Testergebnis fällt  = 50.00%",
        " Niedrigeres 95%-Konfidenzintervall = 19.04%",
        " Höheres 95%-Konfidenzintervall     = 100.00%",
        "",
    };
    // This has to stop the test on failure, because the checks below index into lines and step
    // past the head, which needs at least that many elements.
    ASSERT_EQ(lines.size(), kHead.size() + expected.size());
    EXPECT_EQ(lines[1], "T");
    EXPECT_EQ(Lines(lines.begin() + static_cast<long>(kHead.size()), lines.end()), expected);
}

TEST(SplitNoteLines, BreaksAtEveryLineEndAndDropsTheEmptyLastLine)
{
    // A carriage return with a line feed counts as one break, and either alone counts as one too.
    // A line end closes its line without opening another, so "drei\n\n" gives "drei" and one empty
    // line. An empty note gives no lines, which leaves out the note block, while a lone line feed
    // gives one empty line and keeps it.
    const std::vector<std::pair<std::string, Lines>> cases = {
        {"", {}},
        {"\n", {""}},
        {"eins", {"eins"}},
        {"eins\n", {"eins"}},
        {"eins\r\nzwei\rdrei\n\n", {"eins", "zwei", "drei", ""}},
        {"\r\n\r\nx", {"", "", "x"}},
    };
    for (const auto& [note, lines] : cases)
        EXPECT_EQ(app::SplitNoteLines(note), lines) << note;
}

TEST(WorksheetTexts, DescriptionIsOneParagraphWithTheFixedSentences)
{
    const std::string& d = app::kDescriptionText;
    EXPECT_EQ(d.find('\n'), std::string::npos);
    EXPECT_EQ(d.find('\r'), std::string::npos);
    // Two blanks in a row would appear where joined pieces of the text both bring one at the seam.
    EXPECT_EQ(d.find("  "), std::string::npos);
    EXPECT_GT(Metrics_Papers_German::CharacterCount(d), 550u);  // shows the scroll bar
    // The five fixed sentences, in this order, between the citation and the credit.
    const std::string fixed =
        ". Das Programm berechnet ob sich das Testergebnis einer Person signifikant von einer "
        "Kontrollgruppe oder normativen Gruppe unterscheidet und erstellt eine Punktabschätzung über "
        "die Abweichung der Testergebnisse. Das heißt, das Programm schätzt ab welcher Prozentsatz "
        "der Bevölkerung ein niedrigeres Testergebnis erhalten würde. Es errechnet dann ein "
        "95%-Konfidenzintervall von diesem Prozentsatz. Die Daten der normativen Gruppe werden dann "
        "gespeichert und wieder in das Programm eingeladen wenn zusätzliche Personen berechnet werden "
        "sollen. Falls Sie neue normative Daten eingeben möchten klicken Sie bitte auf \"Daten "
        "löschen\". Die deutsche Übersetzung ";
    EXPECT_NE(d.find(fixed), std::string::npos);
}

} // namespace
