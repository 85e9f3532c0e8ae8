#pragma once
// The worksheet's analysis for a question other than its fixed one: the
// interval at another level, or one-sided, and the p of a direction stated in
// advance; its report and the band of its picture. The page's "Weitere
// Auswertungen" ask through this; at the default question (95%, two-sided, no
// direction) everything is exactly ComputeAnalysis, BuildReport and
// AnalysisPicture.

#include "Hypothesis.h"
#include "Picture.h"
#include "Report.h"
#include "SingleCase.h"
#include "TableFigures.h"

#include <optional>
#include <string>
#include <vector>

namespace app {

// The question is the accurate figures' options: level, direction, sides.
using Question = FigureOptions;

bool IsDefaultQuestion(const Question& question);

struct QuestionResult {
    // For the picture: the figures' values as doubles (the interval's limits
    // and non-centralities at the question's level).
    SingleCaseResult result;
    bool hasLower = true;      // a one-sided interval has one limit: the upper for less,
    bool hasUpper = true;      // the lower for greater
    // The accurate figures the report prints, at the question's level; not set
    // for the default question, whose report is the worksheet's.
    std::optional<TableFigures> figures;
};

// The analysis for the question: at the default, the worksheet's own; otherwise
// the accurate figures of the command line and the tables at the question's
// level, sides and direction. Throws std::invalid_argument for a one-sided
// interval without less or greater.
QuestionResult ComputeAnalysisFor(const SingleCaseInput& input, const Question& question);

// The report: at the default, the worksheet's; otherwise the command line's
// report for that question (its interval lines naming the level, a one-sided
// interval's one limit, the p of the stated direction).
std::vector<std::string> BuildQuestionReport(const std::string& title, const std::vector<EntryRow>& rows,
                                             const std::vector<std::string>& noteLines,
                                             const std::string& noteCaption, const QuestionResult& result,
                                             const Question& question);

// The picture's band for the question (its level with the decimal separator).
PictureBand BandFor(const QuestionResult& result, const Question& question);

} // namespace app
