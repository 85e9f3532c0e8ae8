#pragma once
// A planning question put to the power calculator, as every front-end asks
// it: the power at one n or over a range of n, or the smallest n that reaches
// a target power; its German text and the content of its picture. The command
// line (tavelkor-report power) and the page print from here.

#include "Power.h"
#include "PowerPicture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct PowerPlanRequest {
    PowerQuestion question;
    // Without a target: the power at n = first .. last (first == last for one n).
    std::int32_t first = 0, last = 0;
    // With a target: the smallest n in 3 .. maxN whose power reaches it.
    std::optional<double> target;
    std::int32_t maxN = kDefaultLargestSampleSize;
};

struct PowerPlan {
    std::vector<PowerPoint> rows;                // every n computed, in order
    std::optional<SampleSizeResult> sampleSize;  // with a target
};

// Called now and then during a long computation with the n reached and the
// last n there will be.
using PowerProgress = std::function<void(std::int32_t n, std::int32_t last)>;

// The powers the request asks for. The request must be free of problems (the
// checks of Power.h); throws what PowerCalculator throws.
PowerPlan ComputePowerPlan(const PowerPlanRequest& request, const PowerProgress& progress = {});

// The picture's content: a range as computed; one n with the curve from 3 to
// twice it (at least 20) and that n marked; a target with the n scanned and,
// when reached, the curve a little beyond the n found, which is marked (else
// the highest power).
PowerPictureContent PowerPlanPicture(const PowerPlanRequest& request, const PowerPlan& plan);

// The heading with the inputs, ending in " ERGEBNIS:\n", and the result: the
// power at one n, a table over a range, or the n needed (or that no n in the
// range reaches the target, with the highest power and its n).
std::string PowerPlanHeading(const PowerQuestion& question, char decimalMark);
std::string PowerPlanResult(const PowerPlanRequest& request, const PowerPlan& plan, char decimalMark);

// The note that no n reaches the target, on one line (for a table's reader).
std::string PowerTargetMissed(const PowerPlanRequest& request, const PowerPlan& plan, char decimalMark);

} // namespace app
