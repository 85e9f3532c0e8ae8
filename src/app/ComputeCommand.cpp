/*
 * Carries typed entries to a finished single-case analysis without needing a window. ReadEntries
 * fills the input row by row and reports the first row refused; ComputeAnalysis, meant for
 * accepted input only, runs the test and then the interval that builds on it.
 */
#include "ComputeCommand.h"

#include "Metrics_Papers_German.h"

namespace app {

int ReadEntries(const std::vector<EntryRow>& rows, SingleCaseInput& input)
{
    using namespace Metrics_Papers_German;

    // EntryError has to be read right after its own ReadEntry, before the next row is read. Fields
    // accepted before a refusal stay written in `input`, so it is complete only on 0. Fewer than
    // four rows make at() throw.
    double value = ReadEntry(rows.at(0).text, rows.at(0).caption);
    if (EntryError)
        return 1;
    input.sampleMean = value;

    value = ReadEntry(rows.at(1).text, rows.at(1).caption);
    if (EntryError || !CheckPositiveSD(rows.at(1).caption, value))
        return 2;
    input.standardDeviation = value;

    value = ReadEntry(rows.at(2).text, rows.at(2).caption);
    if (EntryError || !CheckSampleSize(rows.at(2).caption, value))
        return 3;
    // CheckSampleSize has made sure that the value is whole and within what the
    // analysis counts with, so the conversion is exact.
    input.sampleSize = static_cast<std::int32_t>(value);

    value = ReadEntry(rows.at(3).text, rows.at(3).caption);
    if (EntryError)
        return 4;
    input.score = value;
    return 0;
}

SingleCaseResult ComputeAnalysis(const SingleCaseInput& input)
{
    SingleCaseResult result = ComputeSingleCase(input);
    // The interval takes the degrees of freedom and the noncentrality estimate from the result, so
    // the test must come first.
    const AbnormalityInterval interval = ComputeAbnormalityInterval(
        result.degreesOfFreedom, result.nonCentralityEstimate, input.sampleSize);
    result.lowerPercent = interval.lowerPercent;
    result.upperPercent = interval.upperPercent;
    result.lowerNonCentrality = static_cast<double>(interval.lowerNonCentrality);
    result.upperNonCentrality = static_cast<double>(interval.upperNonCentrality);
    return result;
}

} // namespace app
