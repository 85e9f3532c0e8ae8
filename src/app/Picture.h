#pragma once
// The picture of one analysis, as SVG text: the bell curve of the population's
// scores on the test's own scale (mean ± 4 SD), the person's score as a
// vertical line with the area under the curve below it shaded, the 95% interval
// on the percentage as a band, an axis in the test's units with the mean marked,
// and a caption with the report's figures. Every front-end shows this same text.
//
// The curve is the population as the analysis knows it from the sample: the t
// distribution with n - 1 degrees of freedom stretched by SD · √((n + 1) / n)
// about the mean. The report's percentage, 100 · P(T ≤ t) of the modified
// t-test, is its share below the score, so the shaded area is the percentage
// the caption states. With n growing the curve becomes the normal curve of the
// sample's mean and SD; for small samples it is lower and wider, as the
// uncertainty of the sample's own mean and SD asks. (The normal curve itself
// would show 2.28% below a score 2 SD under the mean, where the report says
// 3.29% for a sample of 20, and 0.38% against 3.58% for 2.67 SD and a sample
// of 5.)
//
// The band stands at the scores whose shares below are the interval's two
// limits, so that the shaded area would end within the band for any percentage
// within the interval. A score or a band edge beyond ±4 SD is pinned to the
// plot's edge with an arrow; the score's label keeps its value.
//
// Numbers in the caption, the title and the description are written as the
// report writes them, with platform::DecimalSeparator().

#include "SingleCase.h"

#include <string>

namespace app {

// Where the parts stand, in SVG user units; the picture is kWidth × kHeight.
struct PictureLayout {
    static constexpr double kWidth = 440;
    static constexpr double kHeight = 284;
    static constexpr double kPlotLeft = 20;    // x of mean - 4 SD
    static constexpr double kPlotRight = 420;  // x of mean + 4 SD
    static constexpr double kStandardDeviations = 4;
    static constexpr double kBaseline = 196;   // y of the axis, the curve's zero
    static constexpr double kPeak = 56;        // y of the curve's top, at the mean
    static constexpr double kBandTop = 44;     // y of the interval band's top edge
};

// The colours of the parts; each is used for one part of the plot alone.
struct PictureColours {
    static constexpr const char* kBackground = "#ffffff";
    static constexpr const char* kCurveFill = "#dce6f2";  // the area under the curve
    static constexpr const char* kShading = "#5b8cc4";    // the area below the score
    static constexpr const char* kCurve = "#1f3b5c";      // the curve's line
    static constexpr const char* kBand = "#f0cf86";       // the interval band
    static constexpr const char* kScore = "#c62828";      // the score's line and arrow
    static constexpr const char* kAxis = "#555555";       // axis, ticks, mean mark
    static constexpr const char* kText = "#222222";
};

// The SVG document (UTF-8) for an analysis whose result ComputeAnalysis gave
// (sample size at least 3).
std::string AnalysisPicture(const SingleCaseInput& input, const SingleCaseResult& result);

// The band of an interval at another level, or of a one-sided one: its level
// in percent as the report writes it ("90", "99,9"), and the limits it has
// (the result's lowerPercent and upperPercent). A one-sided band runs from its
// limit on beyond the plot's edge, with an arrow there, and its name says
// "einseitig". The default is the picture above.
struct PictureBand {
    std::string levelText = "95";
    bool hasLower = true;
    bool hasUpper = true;
    // The percentages of the captions and the description as the report
    // prints them ("3,29%"), where the report prints the accurate figures;
    // empty: the result's values to two decimals, as the worksheet's report.
    std::string belowText, lowerText, upperText;
};

std::string AnalysisPicture(const SingleCaseInput& input, const SingleCaseResult& result, const PictureBand& band);

// The picture's <title> and <desc>: in German, with the figures.
std::string AnalysisPictureTitle(const SingleCaseInput& input, const SingleCaseResult& result);
std::string AnalysisPictureTitle(const SingleCaseInput& input, const SingleCaseResult& result,
                                 const PictureBand& band);
std::string AnalysisPictureDescription(const SingleCaseInput& input, const SingleCaseResult& result);

} // namespace app
