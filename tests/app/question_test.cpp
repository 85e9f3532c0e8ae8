// The worksheet's analysis for another level, a stated direction and a
// one-sided interval: at the default exactly the worksheet's; otherwise the
// limits at the level's quantiles, named in the report and the picture.

#include "ComputeCommand.h"
#include "Metrics_Papers_German.h"
#include "Picture.h"
#include "Question.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Mean, standard deviation, sample size and score, in that order. Rows() repeats the four values
// as text, so both must change together, or the report would echo inputs its results do not belong
// to.
const app::SingleCaseInput kInput{100, 15, 20, 70};

std::vector<app::EntryRow> Rows()
{
    std::vector<app::EntryRow> rows;
    for (int i = 0; i < 4; ++i)
        rows.push_back({app::kRowCaptions[i], std::vector<std::string>{"100", "15", "20", "70"}[i]});
    return rows;
}

// The parsed level is dereferenced without a check, so level must be a text that LevelFromText
// accepts. An empty alternative states no direction.
app::Question Ask(const char* level, std::optional<app::Alternative> alternative,
                  app::IntervalSides sides = app::IntervalSides::Two)
{
    return {*app::LevelFromText(level), alternative, sides};
}

std::vector<std::string> Report(const app::Question& q, const app::QuestionResult& r)
{
    return app::BuildQuestionReport(Metrics_Papers_German::kTitle, Rows(), {}, app::kNoteCaption, r, q);
}

// Whole lines are compared, so the leading blank and the padding before the equals sign count too.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Question, TheDefaultIsTheWorksheetsAnalysisReportAndPicture)
{
    const app::Question q;
    const app::QuestionResult r = app::ComputeAnalysisFor(kInput, q);
    const app::SingleCaseResult worksheet = app::ComputeAnalysis(kInput);
    EXPECT_EQ(Report(q, r), app::BuildReport(Metrics_Papers_German::kTitle, Rows(), {}, app::kNoteCaption, worksheet));
    EXPECT_EQ(app::AnalysisPicture(kInput, r.result, app::BandFor(r, q)), app::AnalysisPicture(kInput, worksheet));
}

TEST(Question, LimitsAtTheLevelsQuantilesNamedInReportAndPicture)
{
    const app::QuestionResult r95 = app::ComputeAnalysisFor(kInput, {});
    const app::Question q90 = Ask("0.9", std::nullopt);
    const app::QuestionResult r90 = app::ComputeAnalysisFor(kInput, q90);
    // A lower level cuts off more in each tail, 0.05 instead of 0.025, so both limits move
    // inwards: the lower one rises from 0.29 to 0.42.
    EXPECT_GT(r90.result.lowerPercent, r95.result.lowerPercent);
    EXPECT_LT(r90.result.upperPercent, r95.result.upperPercent);
    EXPECT_TRUE(Has(Report(q90, r90), " Niedrigeres 90%-Konfidenzintervall = 0.42%"));

    // A one-sided limit at 90% is the two-sided 80% limit on that side: the
    // same quantile, 0.1.
    const app::QuestionResult r80 = app::ComputeAnalysisFor(kInput, Ask("0.8", std::nullopt));
    const app::Question less = Ask("0.9", app::Alternative::Less, app::IntervalSides::One);
    const app::QuestionResult rLess = app::ComputeAnalysisFor(kInput, less);
    EXPECT_FALSE(rLess.hasLower);
    // Equality is exact, so a rounding difference between (1 - 0.8) / 2 and 1 - 0.9 that shifted
    // the limit would fail here.
    EXPECT_EQ(rLess.result.upperPercent, r80.result.upperPercent);
    const std::vector<std::string> lines = Report(less, rLess);
    // The word stands in the line of each limit, so a count of one shows that the dropped lower
    // limit leaves no line behind.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Konfidenzintervall") != std::string::npos; }),
              1);
    EXPECT_TRUE(Has(lines, " Höheres einseitiges 90%-Konfidenzintervall = 7.02%"));
    EXPECT_TRUE(Has(lines, " Test auf ein Defizit (Alternative less): p  = 0.033"));
    const std::string picture = app::AnalysisPicture(kInput, rLess.result, app::BandFor(rLess, less));
    EXPECT_NE(picture.find("90%-Konfidenzintervall (einseitig): bis 7.02%"), std::string::npos);

    const app::Question greater = Ask("0.9", app::Alternative::Greater, app::IntervalSides::One);
    const app::QuestionResult rGreater = app::ComputeAnalysisFor(kInput, greater);
    EXPECT_FALSE(rGreater.hasUpper);
    EXPECT_EQ(rGreater.result.lowerPercent, r80.result.lowerPercent);
    // The score lies below the mean, so this direction takes the large tail: 1 - 0.033 = 0.967.
    EXPECT_TRUE(Has(Report(greater, rGreater), " Test auf eine Stärke (Alternative greater): p  = 0.967"));

    // A one-sided interval needs a direction to choose its limit: less keeps the upper one,
    // greater the lower. A two-sided alternative names neither, so the computation throws.
    EXPECT_THROW(app::ComputeAnalysisFor(kInput, Ask("0.9", app::Alternative::TwoSided, app::IntervalSides::One)),
                 std::invalid_argument);
}

} // namespace
