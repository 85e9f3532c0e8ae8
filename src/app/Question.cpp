#include "Question.h"

#include "ComputeCommand.h"
#include "DecimalSeparator.h"
#include "FloatingPoint.h"
#include "Metrics_Papers_German.h"

#include <cmath>
#include <stdexcept>

namespace app {

namespace {

std::string LevelName(const Question& q)
{
    const std::string separator = platform::DecimalSeparator();
    return LevelPercentText(q.level, separator.empty() ? '.' : separator[0]);
}

double PercentAt(long double delta, std::int32_t n)
{
    const long double root = std::sqrt(static_cast<long double>(n));
    return static_cast<double>(
        static_cast<long double>(Metrics_Papers_German::NormalCdf(static_cast<double>(delta / root))) * 100);
}

} // namespace

bool IsDefaultQuestion(const Question& q)
{
    return q.level.value == 0.95 && !q.alternative && q.sides == IntervalSides::Two;
}

QuestionResult ComputeAnalysisFor(const SingleCaseInput& input, const Question& question)
{
    QuestionResult out;
    if (IsDefaultQuestion(question)) {
        out.result = ComputeAnalysis(input);
        return out;
    }
    const bool oneSided = question.sides == IntervalSides::One;
    if (oneSided && question.alternative != Alternative::Less && question.alternative != Alternative::Greater)
        throw std::invalid_argument("Ein einseitiges Intervall braucht die Richtung less oder greater.");
    SingleCaseResult& r = out.result;
    r = ComputeSingleCase(input);
    const long double df = r.degreesOfFreedom;
    const long double c = r.nonCentralityEstimate;
    const long double level = question.level.value;
    platform::FaultScope faults;
    out.hasLower = !oneSided || question.alternative == Alternative::Greater;
    out.hasUpper = !oneSided || question.alternative == Alternative::Less;
    if (out.hasLower) {
        const long double delta = FindNonCentrality(df, c, oneSided ? level : (1 + level) / 2);
        r.lowerNonCentrality = static_cast<double>(delta);
        r.lowerPercent = PercentAt(delta, input.sampleSize);
    }
    if (out.hasUpper) {
        const long double delta = FindNonCentrality(df, c, oneSided ? 1 - level : (1 - level) / 2);
        r.upperNonCentrality = static_cast<double>(delta);
        r.upperPercent = PercentAt(delta, input.sampleSize);
    }
    if (question.alternative) {
        // P(T <= t) from the one-tailed p, which is the tail on the side of t.
        const long double below = r.t < 0 ? static_cast<long double>(r.pOneTailed) : 1 - static_cast<long double>(r.pOneTailed);
        switch (*question.alternative) {
        case Alternative::Less: out.pAlternative = static_cast<double>(below); break;
        case Alternative::Greater: out.pAlternative = static_cast<double>(1 - below); break;
        case Alternative::TwoSided: out.pAlternative = r.pTwoTailed; break;
        }
    }
    faults.Check();
    return out;
}

std::vector<std::string> BuildQuestionReport(const std::string& title, const std::vector<EntryRow>& rows,
                                             const std::vector<std::string>& noteLines,
                                             const std::string& noteCaption, const QuestionResult& result,
                                             const Question& question)
{
    std::vector<std::string> lines = BuildReport(title, rows, noteLines, noteCaption, result.result);
    if (IsDefaultQuestion(question))
        return lines;
    using Metrics_Papers_German::FormatFixed;
    const std::string level = LevelName(question);
    const std::string sided = question.sides == IntervalSides::One ? " (einseitig)" : "";
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.rfind(" Niedrigeres 95%-Konfidenzintervall = ", 0) == 0) {
            if (result.hasLower)
                out.push_back(" Niedrigeres " + level + "%-Konfidenzintervall" + sided + " = " +
                              FormatFixed(result.result.lowerPercent, 2, 1) + "%");
            continue;
        }
        if (line.rfind(" Höheres 95%-Konfidenzintervall     = ", 0) == 0) {
            if (result.hasUpper)
                out.push_back(" Höheres " + level + "%-Konfidenzintervall" + sided +
                              std::string(sided.empty() ? "     " : "") + " = " +
                              FormatFixed(result.result.upperPercent, 2, 1) + "%");
            continue;
        }
        out.push_back(line);
        if (line.rfind(" Zweiseitiger Test: p  = ", 0) == 0 && result.pAlternative)
            out.push_back(" Hypothese " + std::string(AlternativeName(*question.alternative)) +
                          " (vorab festgelegt): p  = " + FormatFixed(*result.pAlternative, 3, 1));
    }
    return out;
}

PictureBand BandFor(const QuestionResult& result, const Question& question)
{
    PictureBand band;
    band.levelText = LevelName(question);
    band.hasLower = result.hasLower;
    band.hasUpper = result.hasUpper;
    return band;
}

} // namespace app
