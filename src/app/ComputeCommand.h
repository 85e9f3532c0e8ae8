#pragma once
// The steps of the "Berechnen" command that need no window: reading the entry rows
// with their checks, and the analysis of the accepted values.

#include "Report.h"
#include "SingleCase.h"

#include <vector>

namespace app {

// Reads rows 1 to 4 in order: each with ReadEntry, the standard deviation then
// with CheckPositiveSD and the sample size with CheckSampleSize. Stops at the
// first refusal (whose warning the check has shown) and returns that row's number
// (1 to 4); returns 0 with `input` filled when all four were accepted.
int ReadEntries(const std::vector<EntryRow>& rows, SingleCaseInput& input);

// The test and its 95% interval for accepted entries.
SingleCaseResult ComputeAnalysis(const SingleCaseInput& input);

} // namespace app
