/*
 * Turns a person's scores on two tasks and the computed verdict into one SVG string. Both scores
 * become z values, and two small mappings carry z values to pixels for the grid, the diagonal, the
 * ellipse and the person alike, so that these stay aligned. Elements are written from back to
 * front, because SVG paints later ones over earlier ones. The verdict is taken from the result as
 * it stands; the geometry comes from the input alone, so both must belong to the same analysis.
 */
#include "TwoTasksPicture.h"

#include "FigureText.h"
#include "SvgWriter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace app {

namespace {

// The plot spans x 50 to 410 and y 20 to 380. The margins hold the tick labels, axis names and
// caption, and leave room for the half of the person's diamond that sticks out when it sits on an
// edge.
constexpr double kWidth = 420;
constexpr double kHeight = 460;
constexpr double kLeft = 50, kTop = 20, kSide = 360;  // the square plot
// chi-square with 2 degrees of freedom at 0.95: the ellipse holds 95% of the
// controls' (za, zb) under a binormal with correlation r.
constexpr double kChiSquare95 = 5.991464547107979;

} // namespace

// Needs both SDs above 0 and r within [-1, 1], since they serve as divisors and under square roots
// here.
std::string TwoTasksPicture(const TwoTasksInput& in, const TwoTasksResult& result, char decimalMark)
{
    const double za = (in.a.score - in.a.mean) / in.a.sd;
    const double zb = (in.b.score - in.b.mean) / in.b.sd;
    // The plotted range: +-4 SD, the person drawn at the edge beyond it.
    constexpr double kRange = 4;
    // With these numbers z = 0 falls on x = 230 and z = 6 is held at 4, so x = 410.
    auto x = [&](double z) { return kLeft + (std::clamp(z, -kRange, kRange) + kRange) / (2 * kRange) * kSide; };
    // Turned round against x, because SVG's y grows downwards: z = 4 gives 20, z = -4 gives 380.
    auto y = [&](double z) { return kTop + (kRange - std::clamp(z, -kRange, kRange)) / (2 * kRange) * kSide; };
    // For readable text only; coordinates go through SvgWriter::Number, which is not given
    // decimalMark.
    auto number = [&](double v) { return EchoText(v, decimalMark); };
    auto figure = [&](const Figure& f) { return FigureText(f, decimalMark, 4); };

    const std::string verdict = VerdictText(result.verdict);
    // Uses the unclamped za and zb, so a person drawn at the edge is still described by the real
    // values.
    const std::string description =
        "Standardisierte Testergebnisse der Person: Aufgabe A " + figure(NearlyExact(za)) + ", Aufgabe B " +
        figure(NearlyExact(zb)) + "; Ellipse: 95% der Kontrollgruppe bei r = " + number(in.r) + ". Urteil: " +
        verdict + ".";
    SvgWriter svg(kWidth, kHeight, {{"role", "img"}, {"aria-labelledby", "tt-title tt-desc"}});
    svg.Text("title", {{"id", "tt-title"}}, "Zwei Aufgaben: die Person gegenüber der Kontrollgruppe");
    svg.Text("desc", {{"id", "tt-desc"}}, description);
    svg.Empty("rect", {{"x", SvgWriter::Number(kLeft)}, {"y", SvgWriter::Number(kTop)},
                       {"width", SvgWriter::Number(kSide)}, {"height", SvgWriter::Number(kSide)},
                       {"fill", "#ffffff"}, {"stroke", "#555555"}});
    // Grid and ticks at whole SDs.
    for (int k = -4; k <= 4; ++k) {
        const std::string label = std::to_string(k);
        svg.Empty("line", {{"x1", SvgWriter::Number(x(k))}, {"y1", SvgWriter::Number(kTop)},
                           {"x2", SvgWriter::Number(x(k))}, {"y2", SvgWriter::Number(kTop + kSide)},
                           {"stroke", k == 0 ? "#999999" : "#e4e4e4"}});
        svg.Empty("line", {{"x1", SvgWriter::Number(kLeft)}, {"y1", SvgWriter::Number(y(k))},
                           {"x2", SvgWriter::Number(kLeft + kSide)}, {"y2", SvgWriter::Number(y(k))},
                           {"stroke", k == 0 ? "#999999" : "#e4e4e4"}});
        svg.Text("text", {{"x", SvgWriter::Number(x(k))}, {"y", SvgWriter::Number(kTop + kSide + 16)},
                          {"text-anchor", "middle"}, {"font-size", "11"}}, label);
        svg.Text("text", {{"x", SvgWriter::Number(kLeft - 8)}, {"y", SvgWriter::Number(y(k) + 4)},
                          {"text-anchor", "end"}, {"font-size", "11"}}, label);
    }
    // No difference: za = zb.
    svg.Empty("line", {{"x1", SvgWriter::Number(x(-kRange))}, {"y1", SvgWriter::Number(y(-kRange))},
                       {"x2", SvgWriter::Number(x(kRange))}, {"y2", SvgWriter::Number(y(kRange))},
                       {"stroke", "#777777"}, {"stroke-dasharray", "4 3"}});
    // The ellipse along the axes (1, 1) and (1, -1), with variances 1 + r and 1 - r.
    std::vector<SvgWriter::Point> ellipse;
    // For r = 0.5 the half-axes are about 3.00 and 1.73. Whatever r is, the ellipse reaches at
    // most sqrt(5.99) = 2.45 on either axis, so the clamping never flattens it.
    const double u = std::sqrt(kChiSquare95 * (1 + in.r));
    const double v = std::sqrt(kChiSquare95 * (1 - in.r));
    for (int i = 0; i < 120; ++i) {
        const double angle = 2 * std::numbers::pi * i / 120;
        const double p = u * std::cos(angle), q = v * std::sin(angle);
        // Rotates (p, q) by 45 degrees onto the z axes: at angle 0 and r = 0.5, za = zb = 2.12.
        // The points are 3 degrees apart and the polygon closes itself.
        ellipse.push_back({x((p + q) / std::numbers::sqrt2), y((p - q) / std::numbers::sqrt2)});
    }
    svg.Empty("polygon", {{"points", SvgWriter::Points(ellipse)}, {"fill", "#cfe3f7"}, {"fill-opacity", "0.7"},
                          {"stroke", "#2b6cb0"}});
    // The person, a diamond.
    const double px = x(za), py = y(zb);
    svg.Empty("polygon", {{"points", SvgWriter::Points({{px, py - 7}, {px + 7, py}, {px, py + 7}, {px - 7, py}})},
                          {"fill", "#c53030"}, {"stroke", "#ffffff"}});
    svg.Text("text", {{"x", SvgWriter::Number(kLeft + kSide / 2)}, {"y", SvgWriter::Number(kTop + kSide + 34)},
                      {"text-anchor", "middle"}, {"font-size", "12"}},
             "Aufgabe A (z)");
    svg.Text("text", {{"x", "14"}, {"y", SvgWriter::Number(kTop + kSide / 2)}, {"text-anchor", "middle"},
                      {"font-size", "12"}, {"transform", "rotate(-90 14 " + SvgWriter::Number(kTop + kSide / 2) + ")"}},
             "Aufgabe B (z)");
    svg.Text("text", {{"x", SvgWriter::Number(kWidth / 2)}, {"y", SvgWriter::Number(kHeight - 12)},
                      {"text-anchor", "middle"}, {"font-size", "13"}, {"font-weight", "bold"}},
             "Urteil: " + verdict + " (Person: z_A = " + figure(NearlyExact(za)) + ", z_B = " +
                 figure(NearlyExact(zb)) + ")");
    return svg.Finish();
}

} // namespace app
