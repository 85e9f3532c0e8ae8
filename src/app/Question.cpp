/*
 * Sends a single-case analysis down one of two paths and fits the report and the picture's band to
 * it. ComputeAnalysisFor hands the default question to ComputeAnalysis and leaves figures unset;
 * another question goes to ComputeTableFigures, whose figures are kept and also reduced to
 * doubles. BuildQuestionReport and BandFor then go by whether figures is set, not by the question,
 * so they must get the question the result was computed for.
 */
#include "Question.h"

#include "ComputeCommand.h"
#include "DecimalSeparator.h"
#include "FigureText.h"

#include <cmath>
#include <stdexcept>

namespace app {

namespace {

char DecimalMark()
{
    const std::string separator = platform::DecimalSeparator();
    // Falls back to a point when the platform gives no separator.
    return separator.empty() ? '.' : separator[0];
}

FigureOptions OptionsOf(const Question& q)
{
    FigureOptions options;
    options.level = q.level;
    options.alternative = q.alternative;
    options.sides = q.sides;
    return options;
}

// The middle of a figure's range, for the picture, which draws far coarser
// than the range is wide.
double Middle(const Figure& figure)
{
    return static_cast<double>((figure.low + figure.high) / 2);
}

} // namespace

bool IsDefaultQuestion(const Question& q)
{
    // The comparison is exact: a level of 0.9500001 already takes the other path, and so does any
    // stated direction, even two-sided.
    return q.level.value == 0.95 && !q.alternative && q.sides == IntervalSides::Two;
}

QuestionResult ComputeAnalysisFor(const SingleCaseInput& input, const Question& question)
{
    QuestionResult out;
    if (IsDefaultQuestion(question)) {
        out.result = ComputeAnalysis(input);
        return out;
    }
    // An unset direction compares unequal to both values, so it throws here just as TwoSided does.
    if (question.sides == IntervalSides::One && question.alternative != Alternative::Less &&
        question.alternative != Alternative::Greater)
        throw std::invalid_argument("Ein einseitiges Intervall braucht die Richtung less oder greater.");
    const TableFigures f = ComputeTableFigures(input.sampleMean, input.standardDeviation, input.sampleSize,
                                               input.score, DecimalMark(), OptionsOf(question));
    out.figures = f;
    SingleCaseResult& r = out.result;
    r.t = static_cast<double>(f.t);
    r.degreesOfFreedom = f.degreesOfFreedom;
    r.pOneTailed = Middle(f.pOneTailed);
    r.pTwoTailed = Middle(f.pTwoTailed);
    r.percentBelow = Middle(f.percentBelow);
    // The non-centralities are the z values times the root of n: n = 25 and z = -2 give -10. The
    // limits below use the same factor.
    const double root = std::sqrt(static_cast<double>(input.sampleSize));
    r.nonCentralityEstimate = static_cast<double>(f.z) * root;
    // Both flags must hold, so figures without an interval yield neither limit. The fields of a
    // missing limit are not filled in below, so hasLower and hasUpper must be checked before
    // reading them.
    out.hasLower = f.hasInterval && f.hasLowerLimit;
    out.hasUpper = f.hasInterval && f.hasUpperLimit;
    if (out.hasLower) {
        r.lowerPercent = Middle(f.lowerPercent);
        r.lowerNonCentrality = Middle(f.zLower) * root;
    }
    if (out.hasUpper) {
        r.upperPercent = Middle(f.upperPercent);
        r.upperNonCentrality = Middle(f.zUpper) * root;
    }
    return out;
}

std::vector<std::string> BuildQuestionReport(const std::string& title, const std::vector<EntryRow>& rows,
                                             const std::vector<std::string>& noteLines,
                                             const std::string& noteCaption, const QuestionResult& result,
                                             const Question& question)
{
    if (!result.figures)
        return BuildReport(title, rows, noteLines, noteCaption, result.result);
    return BuildReport(title, rows, noteLines, noteCaption, *result.figures, OptionsOf(question), DecimalMark());
}

PictureBand BandFor(const QuestionResult& result, const Question& question)
{
    PictureBand band;
    band.levelText = LevelPercentText(question.level, DecimalMark());
    band.hasLower = result.hasLower;
    band.hasUpper = result.hasUpper;
    // Without figures the band's texts keep their initial values; with them, a limit's text is set
    // only when that limit exists.
    if (result.figures) {
        // The report's texts of the figures, so that picture and report agree
        // to the last digit (the limits rounded outward).
        const char mark = DecimalMark();
        band.belowText = FixedFigureText(result.figures->percentBelow, mark, 2) + "%";
        if (result.hasLower)
            band.lowerText = FixedFigureText(result.figures->lowerPercent, mark, 2) + "%";
        if (result.hasUpper)
            band.upperText = FixedFigureText(result.figures->upperPercent, mark, 2) + "%";
    }
    return band;
}

} // namespace app
