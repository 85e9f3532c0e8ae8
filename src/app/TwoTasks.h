#pragma once
// Two tasks: is the gap between a person's scores on two tasks unusual, given
// the controls' means, SDs and the correlation r of the two tasks in a sample
// of n?
//
// - The unstandardised difference test, for tasks on the same scale: the
//   single-case test applied to the difference score A - B, whose SD in the
//   controls is s_d = sqrt(sa^2 + sb^2 - 2 r sa sb). Its percentage has an
//   exact interval through the non-central t on the difference scores.
// - The revised standardised difference test, for tasks on different scales:
//   the statistic on za - zb whose small-sample denominator makes it
//   approximately t with n - 1 degrees of freedom. It has no interval, since
//   the statistic is t only approximately.
// - The verdict on a dissociation, from each task's one-score test at alpha in
//   the direction of impairment and the standardised test two-tailed at alpha.
//
// Every figure carries the range in which its exact value lies (see
// TableFigures.h), so that it is printed with the digits that hold.

#include "Hypothesis.h"
#include "TableFigures.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

struct TaskScores {
    double mean = 0;
    double sd = 0;  // > 0
    double score = 0;
};

struct TwoTasksInput {
    TaskScores a, b;
    double r = 0;           // the controls' correlation of the two tasks, -1 <= r < 1
    std::int32_t n = 0;     // the controls' sample size, >= 3
};

// Which end of both tasks' scales is the impaired one.
enum class Worse { Lower, Higher };

struct TwoTasksOptions {
    Level level;                             // of the unstandardised test's interval
    double alpha = 0.05;                     // of the verdict's tests, 0 < alpha < 1
    Worse worse = Worse::Lower;
};

// The figures of a t statistic with n - 1 degrees of freedom: the statistic,
// its p for each alternative and the percentage of controls beyond it on its
// own side, 100 P(T > |t|) (the percentage below for a negative t, above for a
// positive one).
struct TestFigures {
    Figure t;
    long double tValue = 0;  // the computed statistic, within t's range
    std::int32_t degreesOfFreedom = 0;
    Figure pLess, pGreater, pTwoSided;
    Figure percentBeyond;
    const Figure& P(Alternative alternative) const
    {
        return alternative == Alternative::Less ? pLess : alternative == Alternative::Greater ? pGreater : pTwoSided;
    }
};

// One task's single-case test: t, and the one-tailed p in the direction of
// impairment, which the verdict compares with alpha.
struct TaskTest {
    TestFigures test;
    Figure pImpairment;
    bool impaired = false;
};

struct UnstandardisedDifference {
    TestFigures test;  // t = (A - B) / (s_d sqrt((n + 1) / n))
    bool hasInterval = false;
    Figure lowerPercent, upperPercent;  // the interval on percentBeyond at the level
    std::string intervalProblem;        // why there is none
};

struct StandardisedDifference {
    TestFigures test;  // the statistic signed as za - zb
    Figure zDcc;       // (za - zb) / sqrt(2 - 2r)
};

enum class Verdict { Classical, Strong, None };

// "klassische Dissoziation", "starke Dissoziation", "keine Dissoziation".
const char* VerdictText(Verdict verdict);

struct TwoTasksResult {
    TaskTest a, b;
    UnstandardisedDifference udt;
    StandardisedDifference rsdt;
    bool differenceSignificant = false;  // the standardised test, two-tailed at alpha
    Verdict verdict = Verdict::None;
};

// An input that cannot be analysed; what() names the input and says why.
class TwoTasksRefused : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Why the input cannot be analysed ("" when it can): an SD of either task not
// above 0, r outside [-1, 1) or r = 1, n below 3, a value that is no finite
// number. Numbers in the message have decimalMark.
std::string TwoTasksRefusal(const TwoTasksInput& input, char decimalMark);

// The whole analysis. Throws TwoTasksRefused for an input TwoTasksRefusal
// refuses, and platform::EOverflow for statistics beyond the range of a
// double. An interval the search cannot give is told in udt.intervalProblem,
// with decimalMark in its numbers.
TwoTasksResult ComputeTwoTasks(const TwoTasksInput& input, const TwoTasksOptions& options, char decimalMark);

// The controls of both tasks from their raw scores: two named columns of a
// table (read as ControlScores.h reads them), the rows where either score is
// missing left out and counted; each task's mean and SD and the correlation
// over the complete pairs, computed accurately. Throws TableError and
// ControlScoresRefused as ReadScoreTable, DescribeScores and Correlate do.
struct TwoTaskControls {
    double meanA = 0, sdA = 0, meanB = 0, sdB = 0, r = 0;
    std::int32_t n = 0;
    std::uint64_t leftOut = 0;  // rows with one or both scores missing
    std::uint64_t rowsInWindows1252 = 0;
};
TwoTaskControls ReadTwoTaskControls(std::istream& in, const std::string& columnA, const std::string& columnB);

// The German report of the analysis, line by line (UTF-8, without line
// ends): the inputs, each task's test, both difference tests, the verdict
// with its criteria. `controlsNote`, when not empty, is a line on where the
// controls' values came from. Numbers have decimalMark and the digits that
// hold (5 significant at most, the interval's limits 4, outward).
std::vector<std::string> BuildTwoTasksReport(const TwoTasksInput& input, const TwoTasksResult& result,
                                             const TwoTasksOptions& options, std::optional<Alternative> alternative,
                                             const std::string& controlsNote, char decimalMark);

// The statistic of the standardised difference test from za - zb, r and n,
// in long double, without its error account: the stable root of methods'
// quadratic, for the tests and the picture.
long double StandardisedDifferenceStatistic(long double zDifference, long double r, std::int32_t n);

// The decision "p < alpha" for a figure: on its range where the whole range
// lies on one side of alpha, and on the middle of the range where alpha lies
// within it (a range some units of the last place wide).
bool Below(const Figure& p, double alpha);

} // namespace app
