#pragma once
// The text of the analysis report, and the fixed German texts of the worksheet.

#include "SingleCase.h"
#include "TableFigures.h"

#include <array>
#include <string>
#include <vector>

namespace app {

struct EntryRow {
    std::string caption;  // the row label's caption, e.g. "Testergebnis der Person:"
    std::string text;     // the field's text exactly as typed
};

// The captions of the worksheet's four entry rows, in row order.
inline const std::array<std::string, 4> kRowCaptions = {
    "Durchschnitt der Kontrollgruppe oder normativen Gruppe:",
    "Standardabweichung der Kontrollgruppe oder normativen Gruppe:",
    "Stichprobenumfang der normativen Gruppe:",
    "Testergebnis der Person:",
};

// The caption of the note's label.
inline const std::string kNoteCaption = "Benutzer Notizen:";

// The worksheet's description: one paragraph, sentences separated by one blank.
inline const std::string kDescriptionText =
    "Dieses Programm begleitet den Artikel von Velbrand, J. & Brenick, K. (2002): Intervals for the "
    "rarity of a single test score: a non-central t approach for case studies (Intervalle für die "
    "Seltenheit eines einzelnen Testergebnisses: ein Ansatz über die nichtzentrale t-Verteilung für "
    "Einzelfallstudien), Journal of Normative Case Comparison, 14, 211-224. "
    "Das Programm berechnet ob sich das Testergebnis einer Person signifikant von einer "
    "Kontrollgruppe oder normativen Gruppe unterscheidet und erstellt eine Punktabschätzung über die "
    "Abweichung der Testergebnisse. "
    "Das heißt, das Programm schätzt ab welcher Prozentsatz der Bevölkerung ein niedrigeres "
    "Testergebnis erhalten würde. "
    "Es errechnet dann ein 95%-Konfidenzintervall von diesem Prozentsatz. "
    "Die Daten der normativen Gruppe werden dann gespeichert und wieder in das Programm eingeladen "
    "wenn zusätzliche Personen berechnet werden sollen. "
    "Falls Sie neue normative Daten eingeben möchten klicken Sie bitte auf \"Daten löschen\". "
    "Die deutsche Übersetzung des Programms stammt von Lene Haberstroh-Quint.";

// The line that opens a report's results, after its inputs.
inline const std::string kResultHeading = " ERGEBNIS:";

// The line put between two reports in the results window: 70 hyphen-minus signs.
inline const std::string kReportDivider(70, '-');

// The report's lines (UTF-8, without line ends) for the given title, visible entry
// rows, note lines (as the note field breaks them), note caption and result.
// Numbers use platform::DecimalSeparator().
std::vector<std::string> BuildReport(const std::string& title, const std::vector<EntryRow>& rows,
                                     const std::vector<std::string>& noteLines,
                                     const std::string& noteCaption, const SingleCaseResult& result);

// The report for a question other than the worksheet's (any level, a stated
// direction, a one-sided interval), as the command line writes it: the lines of
// BuildReport, with every figure from the accurate figures in the same form
// ("%1.3f", "%1.2f%%"; more digits only where a figure is not 0 but would show
// as 0, or where its range does not decide the last digit; limits rounded
// outward). The interval's lines name the level ("Niedrigeres
// 90%-Konfidenzintervall"); a one-sided interval has only the line of its
// limit, called "einseitig"; a stated direction adds the line of its p after
// the two p lines; where the search gives no interval, its reason stands in
// place of the limits. Numbers use decimalMark.
std::vector<std::string> BuildReport(const std::string& title, const std::vector<EntryRow>& rows,
                                     const std::vector<std::string>& noteLines, const std::string& noteCaption,
                                     const TableFigures& figures, const FigureOptions& options, char decimalMark);

// The lines of a note text broken at its line ends (LF, CR LF or a lone CR). The
// empty line after a final line end does not count: "" has no lines, a single
// line end one empty line.
std::vector<std::string> SplitNoteLines(const std::string& note);

} // namespace app
