#pragma once
// The picture of a two-task analysis: the person's standardised scores (za
// across, zb up) against the controls' 95% ellipse of (za, zb) for a
// correlation r, with the line za = zb of no difference, and the verdict in
// the caption. An SVG document (UTF-8) with a German title and description.

#include "TwoTasks.h"

#include <string>

namespace app {

std::string TwoTasksPicture(const TwoTasksInput& input, const TwoTasksResult& result, char decimalMark);

} // namespace app
