// The picture of an analysis rasterised, by Qt SVG (the renderer of the results
// window and of printing) and by rsvg-convert (a full SVG renderer, as a
// browser is), and measured pixel by pixel against figures computed here
// independently with Boost.Math:
//   - the curve's height in every pixel column is the estimated population's
//     density (t with n - 1 df stretched by SD sqrt((n + 1) / n));
//   - the score's line stands at the x computed from the score;
//   - the area under the curve left of the line is shaded and the area right of
//     it is not, and the share of the area left of the line is the report's
//     percentage, within one pixel column;
//   - the band's edges stand where the shares below are the report's limits,
//     within one pixel column, or at the plot's edge with an arrow;
//   - a score beyond 4 SD is pinned to the edge with an arrow, and only then is
//     there an arrow of the score's colour beside the plot;
//   - a score and its mirror about the mean give mirrored pictures.

#include "ComputeCommand.h"
#include "Picture.h"

#include "RequiredTool.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <boost/math/distributions/students_t.hpp>

#include <array>
#include <cmath>
#include <vector>

using app::PictureColours;
using app::PictureLayout;
using L = PictureLayout;

namespace {

constexpr int kScale = 2;  // pixels per unit of the picture

enum class Part { Background, CurveFill, Shading, Curve, Band, Score, Axis, Text, Other };

struct PaletteEntry {
    Part part;
    QColor colour;
};

const std::array<PaletteEntry, 8> kPalette = {{
    {Part::Background, QColor(PictureColours::kBackground)},
    {Part::CurveFill, QColor(PictureColours::kCurveFill)},
    {Part::Shading, QColor(PictureColours::kShading)},
    {Part::Curve, QColor(PictureColours::kCurve)},
    {Part::Band, QColor(PictureColours::kBand)},
    {Part::Score, QColor(PictureColours::kScore)},
    {Part::Axis, QColor(PictureColours::kAxis)},
    {Part::Text, QColor(PictureColours::kText)},
}};

// The part whose colour is nearest; Other for a blend far from all of them.
Part PartOf(QRgb pixel)
{
    int best = 1 << 30;
    Part part = Part::Other;
    for (const auto& entry : kPalette) {
        const int dr = qRed(pixel) - entry.colour.red();
        const int dg = qGreen(pixel) - entry.colour.green();
        const int db = qBlue(pixel) - entry.colour.blue();
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            part = entry.part;
        }
    }
    return best <= 40 * 40 ? part : Part::Other;
}

double Px(double unit) { return unit * kScale; }

QImage RenderWithQt(const std::string& svg)
{
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    if (!renderer.isValid())
        return {};
    QImage image(static_cast<int>(Px(L::kWidth)), static_cast<int>(Px(L::kHeight)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

QImage RenderWithRsvg(const std::string& svg, const std::string& tool)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("picture.svg"));
    const QString out = dir.filePath(QStringLiteral("picture.png"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(svg.data(), static_cast<qint64>(svg.size())) < 0)
        return {};
    file.close();
    QProcess process;
    process.start(QString::fromStdString(tool),
                  {QStringLiteral("--zoom=%1").arg(kScale), QStringLiteral("--background-color=white"), in,
                   QStringLiteral("-o"), out});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// The population as the analysis estimates it, computed here with Boost.
class Population {
public:
    explicit Population(int n) : t_(n - 1), stretch_(std::sqrt((n + 1.0) / n)) {}
    // The curve's height in pixels, z SDs from the mean.
    double HeightPx(double z) const
    {
        const double normalPeak = 1 / std::sqrt(2 * M_PI);
        return Px(L::kBaseline - L::kPeak) * boost::math::pdf(t_, z / stretch_) / stretch_ / normalPeak;
    }
    double Share(double z) const { return boost::math::cdf(t_, z / stretch_); }
    double PointOfShare(double p) const
    {
        if (p <= 0)
            return -INFINITY;
        if (p >= 1)
            return INFINITY;
        return stretch_ * boost::math::quantile(t_, p);
    }
    // The share of the drawn part of the curve (mean ± 4 SD) below a point whose
    // share of the whole curve is p.
    double VisibleShare(double p) const
    {
        const double lo = Share(-L::kStandardDeviations);
        const double hi = Share(L::kStandardDeviations);
        return std::clamp((p - lo) / (hi - lo), 0.0, 1.0);
    }

private:
    boost::math::students_t_distribution<double> t_;
    double stretch_;
};

constexpr double kCentre = (L::kPlotLeft + L::kPlotRight) / 2;
constexpr double kUnitsPerSd = (L::kPlotRight - L::kPlotLeft) / (2 * L::kStandardDeviations);

// x in pixels of a point z SDs from the mean, held within the plot, and back.
double XPx(double z)
{
    return Px(kCentre + std::clamp(z, -L::kStandardDeviations, L::kStandardDeviations) * kUnitsPerSd);
}
double ZOfPx(double x) { return (x / kScale - kCentre) / kUnitsPerSd; }

// The columns of `part` in one row, as [first, last + 1) in pixels, within
// [from, to); empty when there are none.
struct Run {
    double first = 0;
    double end = 0;
    int count = 0;
};

Run RunOf(const QImage& image, int row, Part part, int from, int to)
{
    Run run;
    for (int c = from; c < to; ++c) {
        if (PartOf(image.pixel(c, row)) != part)
            continue;
        if (run.count == 0)
            run.first = c;
        run.end = c + 1;
        ++run.count;
    }
    return run;
}

// How much of a pixel the curve's line covers: where its colour lies between
// the colour of what is behind the line and the line's own.
double Coverage(QRgb pixel, QRgb behind)
{
    const QColor line(PictureColours::kCurve);
    const double d[3] = {double(line.red() - qRed(behind)), double(line.green() - qGreen(behind)),
                         double(line.blue() - qBlue(behind))};
    const double p[3] = {double(qRed(pixel) - qRed(behind)), double(qGreen(pixel) - qGreen(behind)),
                         double(qBlue(pixel) - qBlue(behind))};
    const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    return length > 0 ? std::clamp((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length, 0.0, 1.0) : 0;
}

// The curve's height above the baseline in each pixel column of the plot,
// from the middle of its line; columns where the line is hidden (under the
// score's line) are filled in from their neighbours. Where the line reaches
// down into the axis, which hides its lower half, the height is taken from the
// line's top edge and its half width.
std::vector<double> CurveHeights(const QImage& image)
{
    const int left = static_cast<int>(Px(L::kPlotLeft));
    const int right = static_cast<int>(Px(L::kPlotRight));
    const double baseline = Px(L::kBaseline);
    const double halfWidth = Px(1.5) / 2;
    std::vector<double> heights(static_cast<std::size_t>(right - left), NAN);
    for (int c = left; c < right; ++c) {
        double sum = 0;
        int count = 0;
        int first = -1;
        int last = -1;
        for (int r = static_cast<int>(Px(L::kBandTop)); r <= static_cast<int>(baseline) + 2; ++r)
            if (PartOf(image.pixel(c, r)) == Part::Curve) {
                sum += r + 0.5;
                ++count;
                first = first < 0 ? r : first;
                last = r;
            }
        if (count == 0)
            continue;
        double middle = sum / count;
        if (last >= baseline - 2 && first >= 3) {
            const QRgb behind = image.pixel(c, first - 3);
            const double top = first + 1 - Coverage(image.pixel(c, first - 1), behind) -
                               Coverage(image.pixel(c, first), behind);
            middle = top + halfWidth;
        }
        heights[static_cast<std::size_t>(c - left)] = std::max(0.0, baseline - middle);
    }
    for (std::size_t i = 0; i < heights.size(); ++i) {
        if (!std::isnan(heights[i]))
            continue;
        std::size_t j = i;
        while (j < heights.size() && std::isnan(heights[j]))
            ++j;
        const double before = i > 0 ? heights[i - 1] : (j < heights.size() ? heights[j] : 0);
        const double after = j < heights.size() ? heights[j] : before;
        for (std::size_t k = i; k < j; ++k)
            heights[k] = before + (after - before) * static_cast<double>(k - i + 1) / static_cast<double>(j - i + 1);
        i = j;
    }
    return heights;
}

// The share of the measured area left of x (pixels), and the share of one
// pixel column there.
struct Share {
    double left;
    double column;
};

Share ShareLeftOf(const std::vector<double>& heights, double x)
{
    const double left = Px(L::kPlotLeft);
    double total = 0;
    double below = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const double c = left + static_cast<double>(i);
        total += heights[i];
        below += heights[i] * std::clamp(x - c, 0.0, 1.0);
    }
    const auto at = static_cast<std::size_t>(std::clamp(x - left, 0.0, static_cast<double>(heights.size() - 1)));
    return {below / total, heights[at] / total};
}

std::vector<std::pair<const char*, app::SingleCaseInput>> Cases()
{
    return {
        {"worked example 100 15 20 70", {100, 15, 20, 70}},
        {"mirror 100 15 20 130", {100, 15, 20, 130}},
        {"smallest sample 10 2 3 14", {10, 2, 3, 14}},
        {"at the mean 50 10 5 50", {50, 10, 5, 50}},
        {"band beyond the left edge 100 15 5 60", {100, 15, 5, 60}},
        {"far below 100 15 20 20", {100, 15, 20, 20}},
        {"far above 100 15 20 180", {100, 15, 20, 180}},
        {"odd scale 23.7 4.13 12 27.9", {23.7, 4.13, 12, 27.9}},
    };
}

} // namespace

class PictureRasterTest : public QObject {
    Q_OBJECT

private:
    // The picture of `input` rasterised by the renderer of the current row.
    QImage Render(const std::string& svg)
    {
        QFETCH(QString, renderer);
        if (renderer == QLatin1String("qt"))
            return RenderWithQt(svg);
        const std::string tool = FindTool("rsvg-convert");
        if (tool.empty())
            return {};
        return RenderWithRsvg(svg, tool);
    }

    bool RendererMissing()
    {
        QFETCH(QString, renderer);
        return renderer == QLatin1String("rsvg") && FindTool("rsvg-convert").empty();
    }

private slots:
    void measuredAgainstTheReport_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("sd");
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("score");
        for (const char* renderer : {"qt", "rsvg"})
            for (const auto& [name, in] : Cases())
                QTest::addRow("%s, %s", renderer, name)
                    << QString::fromLatin1(renderer) << in.sampleMean << in.standardDeviation << in.sampleSize << in.score;
    }

    void measuredAgainstTheReport()
    {
        if (RendererMissing()) {
            if (UnderCi())
                QFAIL("rsvg-convert is missing (package librsvg2-bin)");
            QSKIP("rsvg-convert is missing");
        }
        QFETCH(double, mean);
        QFETCH(double, sd);
        QFETCH(int, n);
        QFETCH(double, score);
        const app::SingleCaseInput input{mean, sd, n, score};
        const app::SingleCaseResult result = app::ComputeAnalysis(input);
        const QImage image = Render(app::AnalysisPicture(input, result));
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), static_cast<int>(Px(L::kWidth)));

        const Population population(n);
        const double z = (score - mean) / sd;
        const int left = static_cast<int>(Px(L::kPlotLeft));
        const int right = static_cast<int>(Px(L::kPlotRight));
        const int bandRow = static_cast<int>(Px(L::kBandTop + 3));

        // The score's line, at the x computed from the score (at the edge when
        // the score lies beyond it).
        const Run line = RunOf(image, bandRow, Part::Score, left - 4, right + 4);
        QVERIFY(line.count > 0);
        const double lineX = (line.first + line.end) / 2;
        QVERIFY2(std::fabs(lineX - XPx(z)) <= 1, qPrintable(QStringLiteral("line at %1, expected %2").arg(lineX).arg(XPx(z))));

        // The curve, column by column.
        const std::vector<double> heights = CurveHeights(image);
        double worst = 0;
        for (std::size_t i = 0; i < heights.size(); ++i) {
            const double x = left + static_cast<double>(i) + 0.5;
            if (std::fabs(x - lineX) > kScale + 2)
                worst = std::max(worst, std::fabs(heights[i] - population.HeightPx(ZOfPx(x))));
        }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("curve off by %1 px").arg(worst)));

        // Shaded left of the line, not right of it, just above the axis.
        const int shadingRow = static_cast<int>(Px(L::kBaseline)) - 4;
        int wrong = 0;
        for (int c = left; c < right; ++c) {
            if (population.HeightPx(ZOfPx(c + 0.5)) < 7 || std::fabs(c + 0.5 - lineX) < kScale + 1)
                continue;
            const Part part = PartOf(image.pixel(c, shadingRow));
            wrong += part != (c + 0.5 < lineX ? Part::Shading : Part::CurveFill);
        }
        QCOMPARE(wrong, 0);

        // The shaded share of the area is the report's percentage.
        const Share shaded = ShareLeftOf(heights, lineX);
        const double expected = population.VisibleShare(result.percentBelow / 100);
        QVERIFY2(std::fabs(shaded.left - expected) <= shaded.column + 1e-4,
                 qPrintable(QStringLiteral("shaded %1, expected %2, a column %3").arg(shaded.left).arg(expected).arg(shaded.column)));

        // The band: its edges where the shares below are the report's limits.
        const Run band = RunOf(image, bandRow, Part::Band, left, right);
        QVERIFY(band.count > 0);
        const std::array<std::pair<double, double>, 2> edges = {{{band.first, result.lowerPercent}, {band.end, result.upperPercent}}};
        for (const auto& [edge, percent] : edges) {
            const double zEdge = population.PointOfShare(percent / 100);
            if (std::fabs(zEdge) > L::kStandardDeviations)
                continue;  // checked below, with the arrows
            QVERIFY2(std::fabs(edge - XPx(zEdge)) <= 1,
                     qPrintable(QStringLiteral("band edge at %1, expected %2").arg(edge).arg(XPx(zEdge))));
            const Share atEdge = ShareLeftOf(heights, edge);
            QVERIFY2(std::fabs(atEdge.left - population.VisibleShare(percent / 100)) <= atEdge.column + 1e-4,
                     qPrintable(QStringLiteral("share at the band's edge %1 for %2%").arg(atEdge.left).arg(percent)));
        }

        // Arrows beside the plot: the band's where it goes on beyond an edge,
        // the score's where the score does.
        const auto partInMargin = [&](Part part, bool leftSide, double fromUnit, double toUnit) {
            for (int r = static_cast<int>(Px(fromUnit)); r < static_cast<int>(Px(toUnit)); ++r)
                for (int c = leftSide ? 0 : right + 3; c < (leftSide ? left - 3 : image.width()); ++c)
                    if (PartOf(image.pixel(c, r)) == part)
                        return true;
            return false;
        };
        const double zLower = population.PointOfShare(result.lowerPercent / 100);
        const double zUpper = population.PointOfShare(result.upperPercent / 100);
        QCOMPARE(partInMargin(Part::Band, true, L::kBandTop, L::kBandTop + 12), zLower < -L::kStandardDeviations);
        QCOMPARE(partInMargin(Part::Band, false, L::kBandTop, L::kBandTop + 12), zUpper > L::kStandardDeviations);
        QCOMPARE(partInMargin(Part::Score, true, 0, L::kBandTop), z < -L::kStandardDeviations);
        QCOMPARE(partInMargin(Part::Score, false, 0, L::kBandTop), z > L::kStandardDeviations);
    }

    void mirroredScoresGiveMirroredPictures_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<double>("below");
        QTest::addColumn<double>("above");
        QTest::addColumn<int>("n");
        for (const char* renderer : {"qt", "rsvg"}) {
            QTest::addRow("%s, 70 and 130, n 20", renderer) << QString::fromLatin1(renderer) << 70.0 << 130.0 << 20;
            QTest::addRow("%s, 60 and 140, n 5", renderer) << QString::fromLatin1(renderer) << 60.0 << 140.0 << 5;
            QTest::addRow("%s, 20 and 180, n 20", renderer) << QString::fromLatin1(renderer) << 20.0 << 180.0 << 20;
        }
    }

    // Left and right swap, and so do the shaded and the unshaded area: the
    // mirror's area below is the original's area above. The rows of the plot
    // are compared, from the band's top to the axis; labels stay unmirrored.
    void mirroredScoresGiveMirroredPictures()
    {
        if (RendererMissing()) {
            if (UnderCi())
                QFAIL("rsvg-convert is missing (package librsvg2-bin)");
            QSKIP("rsvg-convert is missing");
        }
        QFETCH(double, below);
        QFETCH(double, above);
        QFETCH(int, n);
        const app::SingleCaseInput a{100, 15, n, below};
        const app::SingleCaseInput b{100, 15, n, above};
        const QImage imageA = Render(app::AnalysisPicture(a, app::ComputeAnalysis(a)));
        const QImage imageB = Render(app::AnalysisPicture(b, app::ComputeAnalysis(b)));
        QVERIFY(!imageA.isNull() && !imageB.isNull());
        const auto swapped = [](Part p) {
            return p == Part::Shading ? Part::CurveFill : p == Part::CurveFill ? Part::Shading : p;
        };
        int compared = 0;
        int differing = 0;
        for (int r = static_cast<int>(Px(L::kBandTop)); r <= static_cast<int>(Px(L::kBaseline)); ++r)
            for (int c = 0; c < imageA.width(); ++c) {
                const Part pa = PartOf(imageA.pixel(c, r));
                const Part pb = PartOf(imageB.pixel(imageB.width() - 1 - c, r));
                if (pa == Part::Other || pb == Part::Other)
                    continue;  // a blend at an edge
                ++compared;
                differing += pa != swapped(pb);
            }
        QVERIFY(compared > imageA.width() * 250);
        // Anti-aliased edges blend differently over the shaded and the unshaded
        // area: a few hundred pixels; a band or a line a pixel off gives
        // thousands.
        QVERIFY2(differing <= 2 * imageA.height(),
                 qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(compared)));
    }
};

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    PictureRasterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "picture_raster.moc"
