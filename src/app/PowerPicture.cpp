/*
 * Draws a power curve as one SVG text. PowerPicture builds a Scale from the first and last n of
 * the curve, and the curve, ticks, target line and mark get their coordinates from it. Title and
 * description come first, then background, area, axes, labels, target line, curve, mark and
 * caption; later elements paint over earlier ones, so the order matters. The curve needs at least
 * one point and increasing n. Coordinates keep the decimal point, while numbers meant for readers
 * get the caller's decimal mark.
 */
#include "PowerPicture.h"

#include "NumberText.h"
#include "SvgWriter.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using Point = SvgWriter::Point;

// Sizes in the SVG's own units, with y growing downwards: the baseline (196) lies below the plot's
// top (24). The plot is 368 wide and 172 high.
constexpr double kWidth = 440;
constexpr double kHeight = 284;
constexpr double kPlotLeft = 52;
constexpr double kPlotRight = 420;
constexpr double kPlotTop = 24;
constexpr double kBaseline = 196;
constexpr double kTickLabelY = 212;
constexpr double kAxisTitleY = 230;
constexpr double kCaptionY1 = 252;
constexpr double kCaptionY2 = 270;
constexpr const char* kFont = "DejaVu Sans, Verdana, Arial, sans-serif";

// The colours of the analysis picture, each for one part.
constexpr const char* kBackground = "#ffffff";
constexpr const char* kCurve = "#1f3b5c";
constexpr const char* kArea = "#dce6f2";
constexpr const char* kTarget = "#c62828";
constexpr const char* kMark = "#5b8cc4";
constexpr const char* kAxis = "#555555";
constexpr const char* kText = "#222222";

std::string Num(double v) { return SvgWriter::Number(v); }

// For text shown to readers; coordinates go through Num instead, as SVG takes a point and not a
// comma as the decimal sign.
std::string WithMark(std::string text, char decimalMark)
{
    for (char& c : text)
        if (c == '.')
            c = decimalMark;
    return text;
}

std::string Value(double v, char decimalMark) { return WithMark(platform::ShortestText(v), decimalMark); }

// Maps n and power to the plot. With first = 3 and last = 20, n = 10 falls at 52 + 7 / 17 * 368,
// about 203.5.
struct Scale {
    std::int32_t first, last;
    double X(double n) const
    {
        // A curve of one n has no width to divide by; its point goes to the middle, x = 236.
        if (last == first)
            return (kPlotLeft + kPlotRight) / 2;
        return kPlotLeft + (n - first) / (last - first) * (kPlotRight - kPlotLeft);
    }
    static double Y(long double power)
    {
        // Power 0 lands on the baseline and 1 on the top, so 0.5 gives 196 - 0.5 * 172 = 110. The
        // clamp keeps a value outside [0, 1] within the plot.
        return kBaseline - static_cast<double>(std::clamp(power, 0.0L, 1.0L)) * (kBaseline - kPlotTop);
    }
};

// The step of the n axis' ticks: 1, 2 or 5 times a power of ten, some six ticks.
double TickStep(double span)
{
    // At least 1, so that ticks fall on whole n even for a short range.
    const double raw = std::max(span / 6, 1.0);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    // f lies from 1 to below 10. A span of 97 gives raw 16.17, power 10 and f 1.617, hence steps
    // of 20; a span of 48 gives f = 8, which rounds up to 10.
    return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * power;
}

// The curve's points; where many n share a column of the picture, their
// lowest and highest power, so that no bump of a curve that is not monotone
// gets lost.
std::vector<Point> CurvePoints(const std::vector<PowerPoint>& curve, const Scale& scale)
{
    std::vector<Point> points;
    // Up to 800 points are drawn one for one; beyond that more than two n fall on a unit of the
    // plot's width on average, and the points are reduced per unit.
    if (curve.size() <= 800) {
        for (const auto& p : curve)
            points.push_back({scale.X(p.n), Scale::Y(p.power)});
        return points;
    }
    std::size_t i = 0;
    while (i < curve.size()) {
        const double column = std::floor(scale.X(curve[i].n));
        long double low = curve[i].power, high = curve[i].power;
        std::size_t j = i;
        bool highFirst = false;
        // The first pass matches, as j starts at i, so a round takes at least one n and the outer
        // loop ends. The extreme updated last is the one met later: powers 0.5, 0.7, 0.3 leave
        // highFirst true.
        for (; j < curve.size() && std::floor(scale.X(curve[j].n)) == column; ++j) {
            if (curve[j].power > high) {
                high = curve[j].power;
                highFirst = false;
            }
            if (curve[j].power < low) {
                low = curve[j].power;
                highFirst = true;
            }
        }
        // Both extremes share the x of the column's first n and follow in the order the curve met
        // them. At most 369 columns of two points come out, however many n there are.
        const double x = scale.X(curve[i].n);
        if (highFirst) {
            points.push_back({x, Scale::Y(high)});
            points.push_back({x, Scale::Y(low)});
        } else {
            points.push_back({x, Scale::Y(low)});
            points.push_back({x, Scale::Y(high)});
        }
        i = j;
    }
    return points;
}

std::string DirectionText(Alternative a)
{
    switch (a) {
    case Alternative::Less: return "einseitig (darunter)";
    case Alternative::Greater: return "einseitig (darüber)";
    case Alternative::TwoSided: return "zweiseitig";
    }
    return "";
}

std::string CaseText(PowerCase c)
{
    return c == PowerCase::Fixed ? "festes Testergebnis" : "zufälliges Testergebnis";
}

} // namespace

std::string PowerPicture(const PowerPictureContent& content, char decimalMark)
{
    const PowerQuestion& q = content.question;
    const Scale scale{content.curve.front().n, content.curve.back().n};
    auto powerText = [&](long double p) { return PowerText(p, decimalMark); };

    const std::string title = "Power des Einzelfalltests gegen den Stichprobenumfang n der Kontrollgruppe, " +
                              std::string("Testergebnis ") + Value(q.score, decimalMark) + " bei Durchschnitt " +
                              Value(q.mean, decimalMark) + " und Standardabweichung " + Value(q.sd, decimalMark);
    std::string desc = "Kurve der Power (von 0 bis 1) für n von " + std::to_string(scale.first) + " bis " +
                       std::to_string(scale.last) + ", Alpha " + Value(q.alpha, decimalMark) + ", " +
                       DirectionText(q.alternative) + ", " + CaseText(q.powerCase) + ". ";
    if (content.target)
        desc += "Die Zielpower " + Value(*content.target, decimalMark) +
                " ist als gestrichelte waagrechte Linie eingezeichnet. ";
    if (content.marked) {
        // Without a target the mark is just named; with one, "sie" refers back to the Zielpower of
        // the sentence before. The unreached wording needs that sentence too, so reached = false
        // belongs with a target.
        if (content.reached)
            desc += (content.target ? "Der kleinste Stichprobenumfang, der sie erreicht, n = " : "Markiert: n = ") +
                    std::to_string(content.marked->n) + " mit der Power " + powerText(content.marked->power) +
                    ", ist als senkrechte Linie mit Punkt markiert.";
        else
            desc += "Kein n im Bereich erreicht sie; die höchste Power, " + powerText(content.marked->power) +
                    " bei n = " + std::to_string(content.marked->n) + ", ist als senkrechte Linie mit Punkt markiert.";
    }

    // The ids must match those of title and desc below: a screen reader takes the image's name
    // from the elements they point to.
    SvgWriter svg(kWidth, kHeight, {{"role", "img"}, {"aria-labelledby", "power-title power-desc"}});
    svg.Text("title", {{"id", "power-title"}}, title);
    svg.Text("desc", {{"id", "power-desc"}}, desc);
    svg.Empty("rect", {{"x", "0"}, {"y", "0"}, {"width", Num(kWidth)}, {"height", Num(kHeight)}, {"fill", kBackground}});

    // Area under the curve and the curve.
    const std::vector<Point> line = CurvePoints(content.curve, scale);
    // Two corners on the baseline, below the last and then the first point, close the curve into a
    // shape; in the other order the outline would cross itself.
    std::vector<Point> area = line;
    area.push_back({line.back().x, kBaseline});
    area.push_back({line.front().x, kBaseline});
    svg.Empty("polygon", {{"points", SvgWriter::Points(area)}, {"fill", kArea}});

    // Axes: power at the left, n below.
    svg.Open("g", {{"stroke", kAxis}, {"stroke-width", "1"}});
    svg.Empty("line", {{"x1", Num(kPlotLeft)}, {"y1", Num(kBaseline)}, {"x2", Num(kPlotRight)}, {"y2", Num(kBaseline)}});
    svg.Empty("line", {{"x1", Num(kPlotLeft)}, {"y1", Num(kBaseline)}, {"x2", Num(kPlotLeft)}, {"y2", Num(kPlotTop)}});
    // Ticks at 0, 0.2 and so on up to 1; the labels further down run through the same values, so
    // that they line up.
    for (int i = 0; i <= 5; ++i) {
        const double y = Scale::Y(i / 5.0L);
        svg.Empty("line", {{"x1", Num(kPlotLeft - 5)}, {"y1", Num(y)}, {"x2", Num(kPlotLeft)}, {"y2", Num(y)}});
    }
    const double step = TickStep(scale.last - scale.first);
    std::vector<double> ticks;
    // Starts at the first multiple of the step inside the range: for n from 3 to 20 the step is 2
    // and the ticks run 4, 6 and so on up to 20.
    for (double n = std::ceil(scale.first / step) * step; n <= scale.last && ticks.size() < 20; n += step)
        ticks.push_back(n);
    if (ticks.empty())
        ticks.push_back(scale.first);
    for (const double n : ticks)
        svg.Empty("line", {{"x1", Num(scale.X(n))}, {"y1", Num(kBaseline)}, {"x2", Num(scale.X(n))}, {"y2", Num(kBaseline + 5)}});
    svg.Close();

    svg.Open("g", {{"font-family", kFont}, {"font-size", "10"}, {"fill", kText}});
    // The extra 3.5 lowers the text's baseline, so that digits of size 10 stand about level with
    // their tick.
    for (int i = 0; i <= 5; ++i)
        svg.Text("text", {{"x", Num(kPlotLeft - 8)}, {"y", Num(Scale::Y(i / 5.0L) + 3.5)}, {"text-anchor", "end"}},
                 Value(i / 5.0, decimalMark));
    for (const double n : ticks)
        svg.Text("text", {{"x", Num(scale.X(n))}, {"y", Num(kTickLabelY)}, {"text-anchor", "middle"}},
                 platform::FixedText(n, 0));
    svg.Text("text", {{"x", Num((kPlotLeft + kPlotRight) / 2)}, {"y", Num(kAxisTitleY)}, {"text-anchor", "middle"}},
             "Stichprobenumfang n der Kontrollgruppe");
    // Turned about its own anchor (12, 110), so that the text stays in place and reads upwards.
    svg.Text("text", {{"x", "12"}, {"y", Num((kPlotTop + kBaseline) / 2)}, {"text-anchor", "middle"},
                      {"transform", "rotate(-90 12 " + Num((kPlotTop + kBaseline) / 2) + ")"}},
             "Power");
    svg.Close();

    // Drawn after the area and before the curve, so that the fill does not hide the dashes and the
    // curve stays on top of them.
    if (content.target) {
        const double y = Scale::Y(*content.target);
        svg.Empty("line", {{"x1", Num(kPlotLeft)}, {"y1", Num(y)}, {"x2", Num(kPlotRight)}, {"y2", Num(y)},
                           {"stroke", kTarget}, {"stroke-width", "1.5"}, {"stroke-dasharray", "6 4"}});
    }

    // SVG fills a polyline by default, which would paint over the area and the target line; hence
    // the fill of none.
    svg.Empty("polyline", {{"points", SvgWriter::Points(line)},
                           {"fill", "none"},
                           {"stroke", kCurve},
                           {"stroke-width", "1.5"},
                           {"stroke-linejoin", "round"}});

    if (content.marked) {
        // X does not clamp, so the marked n must lie between the curve's first and last n, or the
        // mark lands outside the plot.
        const double x = scale.X(content.marked->n);
        const double y = Scale::Y(content.marked->power);
        svg.Empty("line", {{"x1", Num(x)}, {"y1", Num(kBaseline)}, {"x2", Num(x)}, {"y2", Num(y)},
                           {"stroke", kMark}, {"stroke-width", "1.5"}});
        svg.Empty("circle", {{"cx", Num(x)}, {"cy", Num(y)}, {"r", "4"}, {"fill", kMark}, {"stroke", kCurve}});
    }

    // The caption: what is marked, and the question.
    svg.Open("g", {{"font-family", kFont}, {"font-size", "11"}, {"fill", kText}});
    // Stays empty without mark and target. The comma goes in only after a mark, so that a target
    // alone starts the line.
    std::string caption1;
    if (content.marked)
        caption1 = (content.reached ? "n = " : "Nicht erreicht; höchste Power bei n = ") +
                   std::to_string(content.marked->n) + ": Power " + powerText(content.marked->power);
    if (content.target)
        caption1 += (caption1.empty() ? "" : ", ") + std::string("Ziel ") + Value(*content.target, decimalMark);
    svg.Text("text", {{"x", Num(kPlotLeft)}, {"y", Num(kCaptionY1)}}, caption1);
    svg.Text("text", {{"x", Num(kPlotLeft)}, {"y", Num(kCaptionY2)}},
             "Alpha " + Value(q.alpha, decimalMark) + ", " + DirectionText(q.alternative) + ", " +
                 CaseText(q.powerCase));
    svg.Close();
    return svg.Finish();
}

} // namespace app
