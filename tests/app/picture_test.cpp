// The picture of an analysis as SVG text: well-formed by xmllint with its texts
// reading back unchanged whatever the decimal separator holds, the caption, title
// and description stating the report's figures, the band's scores, and every
// coordinate finite and within the picture however far out the inputs lie. The
// pixels are checked by the rasterising tests (tests/app/qt/picture_raster.cpp).

#include "Picture.h"

#include "CliRun.h"
#include "ComputeCommand.h"
#include "Files.h"
#include "Metrics_Papers_German.h"
#include "NumberText.h"
#include "Report.h"
#include "RequiredTool.h"
#include "SkipUnlessCi.h"
#include "DecimalSeparator.h"
#include "SvgWriter.h"

#include <boost/math/distributions/students_t.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using app::PictureLayout;
using app::SingleCaseInput;

namespace {

// The member what only labels failures in the trace; no check depends on it.
struct Case {
    SingleCaseInput input;
    const char* what;
};

// The inputs are mean, SD, sample size and score. The plot reaches 4 SD to either side of the
// mean, which for mean 100 and SD 15 is 40 to 160. So 40 lies exactly on the edge, while 20 and
// 180 are more than 5 SD out and must be pinned there. The tiny SD beside a large mean puts the
// whole axis between 999998.9996 and 999999.0004.
const std::vector<Case> kCases = {
    {{100, 15, 20, 70}, "worked example"},
    {{100, 15, 20, 130}, "its mirror"},
    {{10, 2, 3, 14}, "smallest sample, upper limit 100.00"},
    {{50, 10, 5, 50}, "score at the mean"},
    {{100, 15, 5, 60}, "band beyond the left edge"},
    {{100, 15, 20, 20}, "far below"},
    {{100, 15, 20, 180}, "far above"},
    {{100, 15, 20, 40}, "exactly 4 SD below"},
    {{999999, 0.0001, 3, 999999}, "large mean, tiny SD"},
    {{-5, 0.5, 5000, -5.2}, "large sample"},
};

// Shortest texts keep values such as 0.0001 recognisable in a failure message.
std::string Trace(const SingleCaseInput& in)
{
    return platform::ShortestText(in.sampleMean) + " " + platform::ShortestText(in.standardDeviation) + " " +
           std::to_string(in.sampleSize) + " " + platform::ShortestText(in.score);
}

fs::path TempDir()
{
    // The process id keeps test processes running side by side out of each other's directory.
    // Creating it again is harmless, and the caller removes it.
    const fs::path dir = fs::path(::testing::TempDir()) / ("tavelkor-picture-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// The figures the report prints after "= " on the lines that begin so.
std::string ReportFigure(const std::vector<std::string>& report, const std::string& start)
{
    // rfind with position 0 matches only at the start of the line, and the first such line wins.
    // The figure is what follows the last "= ". If no line matches, the returned marker names the
    // missing start, so the failed search in the picture explains itself.
    for (const auto& line : report)
        if (line.rfind(start, 0) == 0)
            return line.substr(line.rfind("= ") + 2);
    return "<missing: " + start + ">";
}

TEST(SvgWriter, EscapesTextAndWritesPlainNumbers)
{
    // The length 8 in the last case is one more than the seven characters written, so the
    // literal's closing NUL is part of the input and has to be dropped as well. Tab and line feed
    // stay, as XML allows them.
    const std::vector<std::pair<std::string, std::string>> escapes = {
        {"3,29%", "3,29%"},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"Bevölkerung", "Bevölkerung"},
        {std::string("x\x01y\x1f\tz\n", 8), "xy\tz\n"},  // controls XML forbids are left out
    };
    for (const auto& [text, expected] : escapes)
        EXPECT_EQ(app::XmlEscaped(text), expected);

    // At most two decimals, without trailing zeros: 195.949 becomes 195.95. -0.001 rounds to zero
    // and must not keep its minus sign, and 1e6 must not appear with an exponent.
    const std::vector<std::pair<double, std::string>> numbers = {
        {12.5, "12.5"}, {-3, "-3"}, {0, "0"}, {-0.001, "0"}, {195.949, "195.95"}, {1e6, "1000000"}, {0.1, "0.1"},
    };
    for (const auto& [value, expected] : numbers)
        EXPECT_EQ(app::SvgWriter::Number(value), expected) << value;
}

TEST(Picture, IsWellFormedAndItsTextsReadBackWhateverTheSeparator)
{
    const std::string xmllint = FindTool("xmllint");
    if (xmllint.empty())
        SKIP_UNLESS_CI("xmllint is missing (package libxml2-utils)");
    const fs::path dir = TempDir();
    const std::string file = (dir / "picture.svg").string();
    // The title and the description as an XML reader sees them, in one run.
    const auto readTexts = [&] {
        // local-name() finds the elements without the SVG namespace being registered with xmllint.
        // The fragment is left open on purpose: title or desc completes it, and the '@@' between
        // the two shows where one text ends.
        const std::string element = "string(/*[local-name()='svg']/*[local-name()='";
        const CliRun run = RunShell(Quoted(xmllint) + " --xpath " +
                                        Quoted("concat(" + element + "title']), '@@', " + element + "desc']))") +
                                        " " + Quoted(file),
                                    dir);
        // xmllint ends what it prints with a line end.
        return run.out.substr(0, run.out.size() - (!run.out.empty() && run.out.back() == '\n'));
    };
    // A separator with markup characters must stay text.
    for (const char* separator : {",", "<&>\""}) {
        // Set before the analysis and still in force when the expected texts are built, so the
        // picture and the comparison use the same separator.
        platform::DecimalSeparatorScope guard(separator);
        for (const auto& c : kCases) {
            SCOPED_TRACE(Trace(c.input) + " (" + c.what + "), separator " + separator);
            const app::SingleCaseResult result = app::ComputeAnalysis(c.input);
            // Each case overwrites the same file, so the checks below must run before the next one
            // is written.
            platform::WriteFileAtomically(file, app::AnalysisPicture(c.input, result));
            const CliRun check = RunShell(Quoted(xmllint) + " --noout " + Quoted(file), dir);
            EXPECT_EQ(check.exitCode, 0) << check.err;
            // xmllint can print warnings and still exit with 0, so its error output has to be
            // empty too.
            EXPECT_EQ(check.err, "");
            // The title and description functions return plain text, and the markup characters are
            // escaped only in the picture. Reading them back through an XML parser undoes the
            // escaping, so both sides must be equal even with the separator <&>".
            EXPECT_EQ(readTexts(), app::AnalysisPictureTitle(c.input, result) + "@@" +
                                       app::AnalysisPictureDescription(c.input, result));
        }
    }
    fs::remove_all(dir);
}

TEST(Picture, CaptionTitleAndDescriptionStateTheReportsFigures)
{
    for (const char* separator : {",", "."}) {
        platform::DecimalSeparatorScope guard(separator);
        for (const auto& c : kCases) {
            SCOPED_TRACE(Trace(c.input) + " (" + c.what + "), separator " + separator);
            const app::SingleCaseResult result = app::ComputeAnalysis(c.input);
            // The expected figures are cut out of the finished report instead of being formatted
            // here, so picture and report cannot round differently without a failure.
            const std::vector<std::string> report =
                app::BuildReport("T", {}, {}, app::kNoteCaption, result);
            const std::string percent = ReportFigure(report, " Testergebnis fällt");
            const std::string lower = ReportFigure(report, " Niedrigeres 95%-Konfidenzintervall");
            const std::string upper = ReportFigure(report, " Höheres 95%-Konfidenzintervall");

            // The enclosing > and </text> make sure that the sentence is the whole content of its
            // element. A plain search is enough because neither separator in this test needs
            // escaping.
            const std::string svg = app::AnalysisPicture(c.input, result);
            EXPECT_NE(svg.find(">Geschätzter Anteil der Bevölkerung darunter: " + percent + "</text>"),
                      std::string::npos);
            EXPECT_NE(svg.find(">95%-Konfidenzintervall: " + lower + " bis " + upper + "</text>"),
                      std::string::npos);
            const std::string title = app::AnalysisPictureTitle(c.input, result);
            const std::string desc = app::AnalysisPictureDescription(c.input, result);
            EXPECT_NE(title.find(" " + percent + " der Bevölkerung darunter, 95%-Konfidenzintervall " + lower +
                                 " bis " + upper),
                      std::string::npos)
                << title;
            EXPECT_NE(desc.find("unter dem Testergebnis: " + percent + ". "), std::string::npos) << desc;
            EXPECT_NE(desc.find("Prozentsatzes, " + lower + " bis " + upper + ", "), std::string::npos) << desc;
            EXPECT_NE(desc.find("Stichprobenumfang " + std::to_string(c.input.sampleSize)), std::string::npos);
        }
    }
}

TEST(Picture, DescriptionGivesTheBandsScoresOrItsEdges)
{
    platform::DecimalSeparatorScope guard(",");
    // The band's scores: where the share of the curve below is each limit, the
    // curve being the t distribution with n - 1 df stretched by SD sqrt((n+1)/n).
    const SingleCaseInput worked{100, 15, 20, 70};
    const app::SingleCaseResult r = app::ComputeAnalysis(worked);
    const boost::math::students_t_distribution<double> t(19);
    // 21.0 keeps the division in floating point; 21 / 20 as integers would give 1 and lose the
    // stretch. Here it is about 1.0247, which widens SD 15 to about 15.37.
    const double stretch = 15 * std::sqrt(21.0 / 20);
    const auto score = [&](double percent) {
        return Metrics_Papers_German::FormatFixed(100 + stretch * boost::math::quantile(t, percent / 100), 1, 1);
    };
    // At 50 percent the quantile is 0 and the score is the mean, 100,0; the two limits are turned
    // into scores in the same way and must match to one decimal.
    const std::string desc = app::AnalysisPictureDescription(worked, r);
    EXPECT_NE(desc.find("als Band von " + score(r.lowerPercent) + " bis " + score(r.upperPercent) + " eingezeichnet."),
              std::string::npos)
        << desc;

    // The first two inputs mirror each other about the mean 100, and so do their band ends: 87,8
    // and 112,2 are both 12,2 away. The scores 20 and 180 appear twice because the description has
    // to place both the band and the score beyond the edge.
    const std::vector<std::pair<SingleCaseInput, std::string>> edges = {
        {{100, 15, 5, 60}, "ist als Band vom linken Rand bis 87,8 eingezeichnet; es reicht über den linken Rand hinaus."},
        {{100, 15, 5, 140}, "ist als Band von 112,2 bis zum rechten Rand eingezeichnet; es reicht über den rechten Rand hinaus."},
        {{100, 15, 20, 20}, "liegt ganz links jenseits des Randes"},
        {{100, 15, 20, 180}, "liegt ganz rechts jenseits des Randes"},
        {{100, 15, 20, 20}, "mehr als 4 Standardabweichungen unter dem Mittelwert und ist am linken Rand mit einem Pfeil"},
        {{100, 15, 20, 180}, "mehr als 4 Standardabweichungen über dem Mittelwert und ist am rechten Rand mit einem Pfeil"},
    };
    for (const auto& [input, expected] : edges) {
        const std::string text = app::AnalysisPictureDescription(input, app::ComputeAnalysis(input));
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

TEST(Picture, EveryCoordinateIsFiniteAndWithinThePicture)
{
    // The leading \s keeps longer names such as stroke-width from matching. Group 1 holds the
    // value of a single coordinate or size, group 2 the whole point list of a polygon or polyline,
    // which the second expression splits into pairs.
    const std::regex number(R"(\s(?:x|y|x1|y1|x2|y2|width|height)="([^"]*)\"|\spoints="([^"]*)\")");
    const std::regex pair(R"((-?[0-9.]+),(-?[0-9.]+))");
    for (const auto& c : kCases) {
        SCOPED_TRACE(Trace(c.input) + " (" + c.what + ")");
        const std::string svg = app::AnalysisPicture(c.input, app::ComputeAnalysis(c.input));
        std::vector<double> values;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), number); it != std::sregex_iterator(); ++it) {
            if ((*it)[1].matched) {
                // The start value lies far outside the picture, so a text that ReadDouble does not
                // turn into a number fails the lower bound instead of passing as 0.
                double v = -1e9;
                const std::string s = (*it)[1];
                platform::ReadDouble(s.data(), s.data() + s.size(), v);
                values.push_back(v);
            } else {
                const std::string points = (*it)[2];
                for (auto p = std::sregex_iterator(points.begin(), points.end(), pair); p != std::sregex_iterator(); ++p)
                    for (int k : {1, 2}) {
                        double v = -1e9;
                        const std::string s = (*p)[k];
                        platform::ReadDouble(s.data(), s.data() + s.size(), v);
                        values.push_back(v);
                    }
            }
        }
        // Without a minimum count the loop below would pass on an empty list, for example after a
        // change in how attributes are written. The number is high enough to demand the points of
        // the curve as well.
        ASSERT_GT(values.size(), 400u);
        // A NaN fails both comparisons and an infinity fails one, so the two bounds also prove
        // that the values are finite.
        for (const double v : values) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, PictureLayout::kWidth);
        }
    }
}

} // namespace

namespace {

// The axis' tick labels: the texts at the labels' baseline.
std::vector<std::string> TickLabels(const std::string& svg)
{
    std::vector<std::string> labels;
    // The labels are recognised by their y position alone, so 212 must follow if the layout moves
    // them. If nothing matches, the list is empty and the caller's minimum of four labels fails.
    const std::regex label("<text [^>]*y=\"212\"[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it)
        labels.push_back((*it)[1]);
    return labels;
}

TEST(Picture, TickLabelsShowTheirStepsDecimalsAndAScoreAtTheEdgeStaysOnThePlot)
{
    // The point is needed by the search for '.' below and by std::stod, which would stop at a
    // comma.
    platform::DecimalSeparatorScope guard(".");
    // SD 0.5, 0.2 and 0.05 give steps of 0.5, 0.2 and 0.05: every label with
    // the step's decimals, each a different multiple of the step.
    const std::vector<std::tuple<SingleCaseInput, double, int>> steps = {
        {{10, 0.5, 20, 9}, 0.5, 1}, {{3, 0.2, 20, 2.9}, 0.2, 1}, {{1, 0.05, 20, 0.97}, 0.05, 2}};
    for (const auto& [input, step, decimals] : steps) {
        SCOPED_TRACE(Trace(input));
        const std::vector<std::string> labels = TickLabels(app::AnalysisPicture(input, app::ComputeAnalysis(input)));
        ASSERT_GE(labels.size(), 4u);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const std::string& text = labels[i];
            SCOPED_TRACE(text);
            const auto point = text.find('.');
            ASSERT_NE(point, std::string::npos);
            // For 8.5 the length is 3 and the point is at index 1, which leaves 3 - 1 - 1 = 1
            // decimal.
            EXPECT_EQ(static_cast<int>(text.size() - point - 1), decimals);
            // A label must be a whole number of steps: 8.5 / 0.5 is 17. The tolerance is there
            // because 0.2 and 0.05 have no exact binary form.
            const double units = std::stod(text) / step;
            EXPECT_NEAR(units, std::round(units), 1e-6);
            // Strictly rising values also rule out two ticks that show the same text, as would
            // happen with too few decimals.
            if (i > 0) {
                EXPECT_LT(std::stod(labels[i - 1]), std::stod(text));
            }
        }
    }
    // A score exactly 4 SD out lies on the plot's edge: drawn there, with no
    // arrow; a little further out it is pinned with one.
    for (const auto& [input, pinned] : std::vector<std::pair<SingleCaseInput, bool>>{
             {{100, 15, 20, 40}, false}, {{100, 15, 20, 160}, false}, {{100, 15, 20, 39.9}, true},
             {{100, 15, 20, 160.1}, true}}) {
        // Mean 100 and SD 15 put the edges at 40 and 160, which still count as inside; 39.9 and
        // 160.1 are the first tenths beyond them.
        SCOPED_TRACE(Trace(input));
        const std::string svg = app::AnalysisPicture(input, app::ComputeAnalysis(input));
        // The arrow: a triangle at the arrow's height (y 24 to 36, tip at 30).
        const std::regex arrow("<polygon points=\"[-0-9.]+,24 [-0-9.]+,36 [-0-9.]+,30\"");
        // Only the heights are fixed in the expression, so it finds the arrow at either edge. The
        // description must mention the arrow in exactly the cases where it is drawn.
        EXPECT_EQ(std::regex_search(svg, arrow), pinned);
        EXPECT_EQ(app::AnalysisPictureDescription(input, app::ComputeAnalysis(input)).find("Pfeil") != std::string::npos,
                  pinned);
    }
}

} // namespace
