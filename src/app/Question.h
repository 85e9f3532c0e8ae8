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

#include <optional>
#include <string>
#include <vector>

namespace app {

struct Question {
    Level level;
    std::optional<Alternative> alternative;
    IntervalSides sides = IntervalSides::Two;  // One needs Less or Greater
};

bool IsDefaultQuestion(const Question& question);

struct QuestionResult {
    SingleCaseResult result;   // lowerPercent and upperPercent at the question's level
    bool hasLower = true;      // a one-sided interval has one limit: the upper for less,
    bool hasUpper = true;      // the lower for greater
    std::optional<double> pAlternative;  // P(T <= t), P(T >= t) or 2 P(T >= |t|)
};

// The analysis with the interval's non-centralities searched at the level's
// quantiles, (1 + L) / 2 and (1 - L) / 2, or L alone for a lower and 1 - L for
// an upper one-sided limit. Throws std::invalid_argument for a one-sided
// interval without less or greater.
QuestionResult ComputeAnalysisFor(const SingleCaseInput& input, const Question& question);

// The report of BuildReport whose interval lines name the level ("Niedrigeres
// 90%-Konfidenzintervall"), leave out the missing limit of a one-sided
// interval, and which adds the p of the stated direction after the two p.
std::vector<std::string> BuildQuestionReport(const std::string& title, const std::vector<EntryRow>& rows,
                                             const std::vector<std::string>& noteLines,
                                             const std::string& noteCaption, const QuestionResult& result,
                                             const Question& question);

// The picture's band for the question (its level with the decimal separator).
PictureBand BandFor(const QuestionResult& result, const Question& question);

} // namespace app
