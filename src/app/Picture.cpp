// The picture of one analysis as SVG.

#include "Picture.h"

#include "DecimalSeparator.h"
#include "FloatingPoint.h"
#include "Metrics_Papers_German.h"
#include "NumberText.h"
#include "SvgWriter.h"
#include "distrib.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace app {

namespace {

using L = PictureLayout;
using C = PictureColours;
using Point = SvgWriter::Point;

constexpr double kUnitsPerSd = (L::kPlotRight - L::kPlotLeft) / (2 * L::kStandardDeviations);
constexpr double kCentre = (L::kPlotLeft + L::kPlotRight) / 2;
// The curve is drawn through a point every kCurveStep units: the chord of a
// step lies within a hundredth of a unit of the curve.
constexpr double kCurveStep = 2;
constexpr double kScoreTop = 40;      // the top of the score's line
constexpr double kArrowY = 30;        // the arrow of a score beyond the plot
constexpr double kLabelY = 33;        // the score's label
constexpr double kTickLabelY = 212;
constexpr double kMeanLabelY = 228;
constexpr double kCaptionY1 = 252;
constexpr double kCaptionY2 = 270;
constexpr const char* kFont = "DejaVu Sans, Verdana, Arial, sans-serif";

std::string Num(double v) { return SvgWriter::Number(v); }

// The population's scores as the analysis estimates them from the sample: the
// t distribution with n - 1 degrees of freedom, stretched by SD · √((n + 1) / n)
// about the mean. The report's percentage is its share below the score
// (100 · P(T ≤ t) of the modified t-test); with n growing it becomes the normal
// curve of the sample's mean and SD. Positions are in SDs from the mean.
class EstimatedPopulation {
public:
    explicit EstimatedPopulation(std::int32_t sampleSize)
        : t_(static_cast<long double>(sampleSize) - 1),
          stretch_(std::sqrt((static_cast<long double>(sampleSize) + 1) / sampleSize))
    {
    }

    // The density at z relative to the normal curve's peak, so that every
    // picture's curve holds the same area.
    double Height(double z)
    {
        constexpr long double kNormalPeak = 0.398942280401432677940L;  // 1 / √(2π)
        return static_cast<double>(t_.Density(z / stretch_) / stretch_ / kNormalPeak);
    }

    // The share of the population below z.
    double Share(double z) { return static_cast<double>(t_.Cdf(z / stretch_)); }

    // The point whose share below is p; -infinity or +infinity when that point
    // lies beyond the plot's edge.
    double PointOfShare(double p)
    {
        double low = -L::kStandardDeviations;
        double high = L::kStandardDeviations;
        if (!(p > Share(low)))
            return -std::numeric_limits<double>::infinity();
        if (!(p < Share(high)))
            return std::numeric_limits<double>::infinity();
        // Halving to far below a hundredth of a unit of the picture.
        for (int i = 0; i < 40; ++i) {
            const double mid = (low + high) / 2;
            (Share(mid) < p ? low : high) = mid;
        }
        return (low + high) / 2;
    }

private:
    distrib::tT_distribution t_;
    long double stretch_;
};

// What the picture shows of one analysis, in SDs from the mean.
struct Figures {
    double z = 0;       // the score
    double zLower = 0;  // the band: the points whose shares below are the limits
    double zUpper = 0;
};

// NaN cannot come from an analysis; should one arrive, it stands at the mean
// rather than in the coordinates.
double Sane(double v) { return std::isnan(v) ? 0 : v; }

Figures FiguresOf(const SingleCaseInput& input, const SingleCaseResult& result, EstimatedPopulation& population,
                  const PictureBand& band = {})
{
    Figures f;
    f.z = Sane(static_cast<double>((static_cast<long double>(input.score) - input.sampleMean) /
                                   input.standardDeviation));
    // A one-sided band has no limit on its open side: it runs on beyond the
    // plot's edge there.
    constexpr double kOpen = std::numeric_limits<double>::infinity();
    f.zLower = band.hasLower ? population.PointOfShare(result.lowerPercent / 100) : -kOpen;
    f.zUpper = band.hasUpper ? population.PointOfShare(result.upperPercent / 100) : kOpen;
    return f;
}

// x of a point z SDs from the mean, held within the plot.
double XOf(double z)
{
    const double held = std::clamp(z, -L::kStandardDeviations, L::kStandardDeviations);
    return kCentre + held * kUnitsPerSd;
}

// The curve from the left edge of the plot to x.
std::vector<Point> CurveUpTo(double x, EstimatedPopulation& population)
{
    std::vector<Point> points;
    const auto at = [&](double px) {
        return Point{px, L::kBaseline - (L::kBaseline - L::kPeak) * population.Height((px - kCentre) / kUnitsPerSd)};
    };
    for (double px = L::kPlotLeft; px < x; px += kCurveStep)
        points.push_back(at(px));
    points.push_back(at(x));
    return points;
}

// ---------------------------------------------------------------------------
// Numbers as text

// An entered value: the shortest form that reads back to it.
std::string Value(double v) { return platform::WithDecimalSeparator(platform::ShortestText(v)); }

// A percentage as the report prints it ("%1.2f%%").
std::string Percent(double v) { return Metrics_Papers_German::FormatFixed(v, 2, 1) + "%"; }

// A point of the scale to three significant digits of the SD.
std::string ScaleValue(double v, double sd)
{
    const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(sd))), 0, 12);
    return Metrics_Papers_German::FormatFixed(v, decimals, 1);
}

// The step of the axis' ticks: 1, 2 or 5 times a power of ten, some eight
// ticks over the eight SDs.
double TickStep(double sd)
{
    const double power = std::pow(10.0, std::floor(std::log10(sd)));
    const double f = sd / power;
    return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * power;
}

int TickDecimals(double step) { return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 12); }

// ---------------------------------------------------------------------------
// The texts

// A percentage as the report prints it: its text where the band carries one.
std::string Percent(double v, const std::string& text) { return text.empty() ? Percent(v) : text; }

std::string Caption1(const SingleCaseResult& r, const PictureBand& band)
{
    return "Geschätzter Anteil der Bevölkerung darunter: " + Percent(r.percentBelow, band.belowText);
}

// "95%-Konfidenzintervall", "90%-Konfidenzintervall (einseitig)".
std::string IntervalName(const PictureBand& band)
{
    return band.levelText + "%-Konfidenzintervall" + (band.hasLower && band.hasUpper ? "" : " (einseitig)");
}

// "0,29% bis 11,07%", "bis 8,50%", "ab 1,20%".
std::string IntervalRange(const SingleCaseResult& r, const PictureBand& band)
{
    const std::string lower = Percent(r.lowerPercent, band.lowerText);
    const std::string upper = Percent(r.upperPercent, band.upperText);
    if (!band.hasLower)
        return "bis " + upper;
    if (!band.hasUpper)
        return "ab " + lower;
    return lower + " bis " + upper;
}

std::string Caption2(const SingleCaseResult& r, const PictureBand& band)
{
    return IntervalName(band) + ": " + IntervalRange(r, band);
}

// ---------------------------------------------------------------------------
// The parts of the picture

void DrawBand(SvgWriter& svg, const Figures& f)
{
    double left = XOf(f.zLower);
    double right = XOf(f.zUpper);
    // A band wholly beyond an edge still shows as a strip there.
    constexpr double kNarrowest = 2;
    if (right - left < kNarrowest) {
        if (right <= L::kPlotLeft + kNarrowest / 2)
            right = L::kPlotLeft + kNarrowest;
        else if (left >= L::kPlotRight - kNarrowest / 2)
            left = L::kPlotRight - kNarrowest;
        else
            left = right - kNarrowest;
        left = std::min(left, right - kNarrowest);
    }
    svg.Empty("rect", {{"x", Num(left)},
                       {"y", Num(L::kBandTop)},
                       {"width", Num(right - left)},
                       {"height", Num(L::kBaseline - L::kBandTop)},
                       {"fill", C::kBand}});
    // An arrowhead at the top of a side that goes on beyond the plot.
    const double y = L::kBandTop + 5;
    if (f.zLower < -L::kStandardDeviations)
        svg.Empty("polygon", {{"points", SvgWriter::Points({{L::kPlotLeft - 2, y - 5}, {L::kPlotLeft - 2, y + 5}, {L::kPlotLeft - 12, y}})},
                              {"fill", C::kBand}});
    if (f.zUpper > L::kStandardDeviations)
        svg.Empty("polygon", {{"points", SvgWriter::Points({{L::kPlotRight + 2, y - 5}, {L::kPlotRight + 2, y + 5}, {L::kPlotRight + 12, y}})},
                              {"fill", C::kBand}});
}

void DrawCurve(SvgWriter& svg, const Figures& f, EstimatedPopulation& population)
{
    std::vector<Point> area = CurveUpTo(L::kPlotRight, population);
    const std::vector<Point> line = area;
    area.push_back({L::kPlotRight, L::kBaseline});
    area.push_back({L::kPlotLeft, L::kBaseline});
    svg.Empty("polygon", {{"points", SvgWriter::Points(area)}, {"fill", C::kCurveFill}});

    // The area below the score; nothing when the score lies left of the plot.
    if (f.z > -L::kStandardDeviations) {
        const double x = XOf(f.z);
        std::vector<Point> shaded = CurveUpTo(x, population);
        shaded.push_back({x, L::kBaseline});
        shaded.push_back({L::kPlotLeft, L::kBaseline});
        svg.Empty("polygon", {{"points", SvgWriter::Points(shaded)}, {"fill", C::kShading}});
    }

    svg.Empty("polyline", {{"points", SvgWriter::Points(line)},
                           {"fill", "none"},
                           {"stroke", C::kCurve},
                           {"stroke-width", "1.5"},
                           {"stroke-linejoin", "round"}});
}

void DrawAxis(SvgWriter& svg, const SingleCaseInput& input)
{
    const double m = input.sampleMean;
    const double s = input.standardDeviation;
    svg.Empty("line", {{"x1", Num(L::kPlotLeft)},
                       {"y1", Num(L::kBaseline)},
                       {"x2", Num(L::kPlotRight)},
                       {"y2", Num(L::kBaseline)},
                       {"stroke", C::kAxis},
                       {"stroke-width", "1"}});

    const double step = TickStep(s);
    const int decimals = TickDecimals(step);
    const double lowest = m - L::kStandardDeviations * s;
    const double highest = m + L::kStandardDeviations * s;
    const double first = std::ceil(lowest / step);
    // Some eight ticks; the bound holds whatever the numbers.
    const double count = std::clamp(std::floor(highest / step) - first + 1, 0.0, 40.0);
    // Every label where they fit side by side, else every second one.
    const double spacing = step / s * kUnitsPerSd;
    const std::string widest =
        Metrics_Papers_German::FormatFixed(std::fabs(lowest) > std::fabs(highest) ? lowest : highest, decimals, 1);
    const double every = static_cast<double>(widest.size()) * 6.2 + 4 > spacing ? 2 : 1;

    svg.Open("g", {{"stroke", C::kAxis}, {"stroke-width", "1"}});
    std::vector<std::pair<double, std::string>> labels;
    for (int i = 0; i < static_cast<int>(count); ++i) {
        const double value = (first + i) * step;
        const double x = XOf((value - m) / s);
        svg.Empty("line", {{"x1", Num(x)}, {"y1", Num(L::kBaseline)}, {"x2", Num(x)}, {"y2", Num(L::kBaseline + 5)}});
        if (std::fmod(std::fabs(first + i), every) == 0)
            labels.push_back({x, Metrics_Papers_German::FormatFixed(value, decimals, 1)});
    }
    svg.Close();

    // A label that would reach beyond the picture ends at its edge instead.
    svg.Open("g", {{"font-family", kFont}, {"font-size", "10"}, {"fill", C::kText}, {"text-anchor", "middle"}});
    for (const auto& [x, text] : labels) {
        const double halfWidth = static_cast<double>(text.size()) * 3.1;
        if (x - halfWidth < 1)
            svg.Text("text", {{"x", "1"}, {"y", Num(kTickLabelY)}, {"text-anchor", "start"}}, text);
        else if (x + halfWidth > L::kWidth - 1)
            svg.Text("text", {{"x", Num(L::kWidth - 1)}, {"y", Num(kTickLabelY)}, {"text-anchor", "end"}}, text);
        else
            svg.Text("text", {{"x", Num(x)}, {"y", Num(kTickLabelY)}}, text);
    }
    svg.Close();

    // The mean: a long tick, a mark below the axis, and its value.
    svg.Empty("line", {{"x1", Num(kCentre)},
                       {"y1", Num(L::kBaseline)},
                       {"x2", Num(kCentre)},
                       {"y2", Num(L::kBaseline + 9)},
                       {"stroke", C::kAxis},
                       {"stroke-width", "2"}});
    svg.Empty("polygon", {{"points", SvgWriter::Points({{kCentre, kMeanLabelY - 12}, {kCentre - 4, kMeanLabelY - 6}, {kCentre + 4, kMeanLabelY - 6}})},
                          {"fill", C::kAxis}});
    svg.Text("text",
             {{"x", Num(kCentre)},
              {"y", Num(kMeanLabelY + 2)},
              {"font-family", kFont},
              {"font-size", "10"},
              {"fill", C::kText},
              {"text-anchor", "middle"}},
             "Mittelwert " + Value(m));
}

void DrawScore(SvgWriter& svg, const SingleCaseInput& input, const Figures& f)
{
    const double x = XOf(f.z);
    const bool pinnedLeft = f.z < -L::kStandardDeviations;
    const bool pinnedRight = f.z > L::kStandardDeviations;
    svg.Empty("line", {{"x1", Num(x)},
                       {"y1", Num(L::kBaseline)},
                       {"x2", Num(x)},
                       {"y2", Num(pinnedLeft || pinnedRight ? kArrowY - 6 : kScoreTop)},
                       {"stroke", C::kScore},
                       {"stroke-width", "2"}});
    // A score beyond the plot stands at its edge, with an arrow outwards.
    if (pinnedLeft)
        svg.Empty("polygon", {{"points", SvgWriter::Points({{x, kArrowY - 6}, {x, kArrowY + 6}, {x - 14, kArrowY}})},
                              {"fill", C::kScore}});
    if (pinnedRight)
        svg.Empty("polygon", {{"points", SvgWriter::Points({{x, kArrowY - 6}, {x, kArrowY + 6}, {x + 14, kArrowY}})},
                              {"fill", C::kScore}});

    // The label above the line, kept within the picture.
    const std::string label = "Testergebnis " + Value(input.score);
    const double halfWidth = static_cast<double>(label.size()) * 3.4;
    std::string anchor = "middle";
    double labelX = x;
    if (pinnedLeft || x - halfWidth < 4) {
        anchor = "start";
        labelX = pinnedLeft ? x + 5 : 4;
    } else if (pinnedRight || x + halfWidth > L::kWidth - 4) {
        anchor = "end";
        labelX = pinnedRight ? x - 5 : L::kWidth - 4;
    }
    svg.Text("text",
             {{"x", Num(labelX)},
              {"y", Num(kLabelY)},
              {"font-family", kFont},
              {"font-size", "12"},
              {"font-weight", "bold"},
              {"fill", C::kText},
              {"text-anchor", anchor}},
             label);
}

void DrawCaption(SvgWriter& svg, const SingleCaseResult& result, const PictureBand& band)
{
    svg.Open("g", {{"font-family", kFont}, {"font-size", "11"}, {"fill", C::kText}});
    svg.Text("text", {{"x", Num(L::kPlotLeft)}, {"y", Num(kCaptionY1)}}, Caption1(result, band));
    // The band's colour before its interval.
    svg.Empty("rect", {{"x", Num(L::kPlotLeft)},
                       {"y", Num(kCaptionY2 - 9)},
                       {"width", "14"},
                       {"height", "10"},
                       {"fill", C::kBand}});
    svg.Text("text", {{"x", Num(L::kPlotLeft + 20)}, {"y", Num(kCaptionY2)}}, Caption2(result, band));
    svg.Close();
}

} // namespace

std::string AnalysisPictureTitle(const SingleCaseInput& input, const SingleCaseResult& result,
                                 const PictureBand& band)
{
    return "Testergebnis " + Value(input.score) + " im Vergleich zur Kontrollgruppe: geschätzt " +
           Percent(result.percentBelow, band.belowText) + " der Bevölkerung darunter, " + IntervalName(band) + " " +
           IntervalRange(result, band);
}

std::string AnalysisPictureTitle(const SingleCaseInput& input, const SingleCaseResult& result)
{
    return AnalysisPictureTitle(input, result, PictureBand{});
}

namespace {

std::string Description(const SingleCaseInput& input, const SingleCaseResult& result, const Figures& f,
                        const PictureBand& band = {})
{
    const double m = input.sampleMean;
    const double s = input.standardDeviation;
    std::string d = "Glockenkurve der Testergebnisse in der Bevölkerung, geschätzt aus der Kontrollgruppe "
                    "oder normativen Gruppe mit dem Mittelwert " + Value(m) + ", der Standardabweichung " +
                    Value(s) + " und dem Stichprobenumfang " + platform::FixedText(input.sampleSize, 0) +
                    ", von 4 Standardabweichungen unter bis 4 Standardabweichungen über dem Mittelwert. ";
    d += "Das Testergebnis der Person, " + Value(input.score) + ", ";
    if (f.z < -L::kStandardDeviations)
        d += "liegt mehr als 4 Standardabweichungen unter dem Mittelwert und ist am linken Rand mit einem "
             "Pfeil nach links eingezeichnet. ";
    else if (f.z > L::kStandardDeviations)
        d += "liegt mehr als 4 Standardabweichungen über dem Mittelwert und ist am rechten Rand mit einem "
             "Pfeil nach rechts eingezeichnet; die ganze Fläche unter der Kurve ist schattiert. ";
    else
        d += "ist als senkrechte Linie eingezeichnet, die Fläche unter der Kurve links davon ist schattiert. ";
    d += "Geschätzter Prozentsatz der Bevölkerung unter dem Testergebnis: " +
         Percent(result.percentBelow, band.belowText) + ". ";
    d += "Das " + IntervalName(band) + " dieses Prozentsatzes, " + IntervalRange(result, band) + ", ";
    const auto beyondLeft = [](double z) { return z < -L::kStandardDeviations; };
    const auto beyondRight = [](double z) { return z > L::kStandardDeviations; };
    if (beyondLeft(f.zUpper))
        d += "liegt ganz links jenseits des Randes und ist dort als schmales Band mit einem Pfeil nach links "
             "eingezeichnet.";
    else if (beyondRight(f.zLower))
        d += "liegt ganz rechts jenseits des Randes und ist dort als schmales Band mit einem Pfeil nach rechts "
             "eingezeichnet.";
    else {
        d += "ist als Band ";
        d += beyondLeft(f.zLower) ? "vom linken Rand" : "von " + ScaleValue(m + s * f.zLower, s);
        d += beyondRight(f.zUpper) ? " bis zum rechten Rand" : " bis " + ScaleValue(m + s * f.zUpper, s);
        d += " eingezeichnet";
        if (beyondLeft(f.zLower) && beyondRight(f.zUpper))
            d += "; es reicht über beide Ränder hinaus";
        else if (beyondLeft(f.zLower))
            d += "; es reicht über den linken Rand hinaus";
        else if (beyondRight(f.zUpper))
            d += "; es reicht über den rechten Rand hinaus";
        d += ".";
    }
    return d;
}

} // namespace

std::string AnalysisPictureDescription(const SingleCaseInput& input, const SingleCaseResult& result)
{
    EstimatedPopulation population(input.sampleSize);
    return Description(input, result, FiguresOf(input, result, population));
}

std::string AnalysisPicture(const SingleCaseInput& input, const SingleCaseResult& result)
{
    return AnalysisPicture(input, result, PictureBand{});
}

std::string AnalysisPicture(const SingleCaseInput& input, const SingleCaseResult& result, const PictureBand& band)
{
    // The drawing raises no fault for an analysis' figures; a stray flag of
    // its arithmetic must not be blamed on the caller's next operation either.
    platform::FaultScope faults;
    EstimatedPopulation population(input.sampleSize);
    const Figures f = FiguresOf(input, result, population, band);

    SvgWriter svg(L::kWidth, L::kHeight,
                  {{"role", "img"}, {"aria-labelledby", "title desc"}, {"xml:lang", "de"}, {"lang", "de"}});
    svg.Text("title", {{"id", "title"}}, AnalysisPictureTitle(input, result, band));
    svg.Text("desc", {{"id", "desc"}}, Description(input, result, f, band));
    svg.Empty("rect", {{"x", "0"}, {"y", "0"}, {"width", Num(L::kWidth)}, {"height", Num(L::kHeight)}, {"fill", C::kBackground}});
    DrawBand(svg, f);
    DrawCurve(svg, f, population);
    DrawAxis(svg, input);
    DrawScore(svg, input, f);
    DrawCaption(svg, result, band);
    return svg.Finish();
}

} // namespace app
