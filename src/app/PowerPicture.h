#pragma once
// The picture of a power curve as SVG, in the style of the analysis picture
// (Picture.h): the power against the number of controls n, with the target
// power as a dashed line and the chosen n marked, and a German <title> and
// <desc> with the figures for screen readers.

#include "Power.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct PowerPoint {
    std::int32_t n;
    long double power;
};

struct PowerPictureContent {
    PowerQuestion question;
    std::vector<PowerPoint> curve;  // in increasing n, at least one point
    std::optional<double> target;   // the target power, drawn as a line
    std::optional<PowerPoint> marked;  // the chosen n (or the highest power when unreached)
    bool reached = true;            // whether the marked n reaches the target
};

std::string PowerPicture(const PowerPictureContent& content, char decimalMark);

} // namespace app
