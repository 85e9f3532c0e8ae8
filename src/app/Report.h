#pragma once
// The text of the analysis report.

#include "SingleCase.h"

#include <string>
#include <vector>

namespace app {

struct EntryRow {
    std::string caption;  // the row label's caption, e.g. "Testergebnis der Person:"
    std::string text;     // the field's text exactly as typed
};

// The line put between two reports in the results window: 70 hyphen-minus signs.
inline const std::string kReportDivider(70, '-');

// The report's lines (UTF-8, without line ends) for the given title, visible entry
// rows, note lines (as the note field breaks them), note caption and result.
// Numbers use platform::DecimalSeparator().
std::vector<std::string> BuildReport(const std::string& title, const std::vector<EntryRow>& rows,
                                     const std::vector<std::string>& noteLines,
                                     const std::string& noteCaption, const SingleCaseResult& result);

} // namespace app
