/*
 * Fills two global strings from constants; both stay empty until InitProgramStrings runs.
 */
#include "Metrics_Papers_German.h"

namespace Metrics_Papers_German {

std::string ProgramTitle;
std::string DataFileName;

void InitProgramStrings()
{
    ProgramTitle = kTitle;
    DataFileName = kDataFileName;
}

} // namespace Metrics_Papers_German
