#include "TwoTasks.h"

#include "ControlScores.h"
#include "FigureText.h"
#include "X87Real.h"

#include "Errors.h"
#include "FloatingPoint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace app {

namespace {

// As the table's figures: the x87's rounding on every platform, every error
// bound in units of its last place at 1.
using R = X87Real;
const R kEpsilon = R::Exact(0x1p-63L);

// The density of Student's t lies below 0.4 for any degrees of freedom: a
// probability moves by less than 0.4 times the move of t.
const R kMostDensity = R(0.4L);

Figure Make(R low, R high, Rounding rounding = Rounding::Nearest) { return {low.Value(), high.Value(), rounding}; }

Figure Within(Figure figure, long double least, long double most)
{
    figure.low = std::clamp(figure.low, least, most);
    figure.high = std::clamp(figure.high, least, most);
    return figure;
}

// The figures of a statistic t, computed as `t` within `error` of the exact
// statistic of the input, with nu degrees of freedom.
TestFigures StudentFigures(R t, R error, std::int32_t degreesOfFreedom)
{
    TestFigures f;
    f.tValue = t.Value();
    f.degreesOfFreedom = degreesOfFreedom;
    f.t = Make(t - error, t + error);
    if (!(std::fabs(f.tValue) <= DBL_MAX))
        throw platform::EOverflow();
    const R nu = degreesOfFreedom;
    const R magnitude = Abs(t);
    const TailProbability tail = StudentUpperTail(nu.Value(), magnitude.Value());
    const R q = R::Exact(tail.value);
    // StudentUpperTail counts a few units of rounding in t; the rest of t's
    // error moves ln Q by at most |d ln Q / d ln t| <= 1 + (nu + 1) y times
    // its relative size, y = t^2 / (nu + t^2) taken at the far end of t's
    // range, where it is largest; and Q itself by at most 0.4 times t's move.
    R spread = q * R::Exact(tail.relativeError) + q * 2 * kEpsilon;
    if (error > R(0)) {
        const R far = magnitude + error;
        const R y = far * far / (nu + far * far);
        R moved = kMostDensity * error;
        if (magnitude > R(0)) {
            const R logMove = (error / magnitude) * (1 + (nu + 1) * y);
            if (logMove < R(0.5L))
                moved = std::min(moved, q * logMove * (1 + logMove));
        }
        spread += moved;
    }
    // A probability is at most 1 and the tail at most 1/2; the bounds keep to that.
    const Figure tailFigure = Within(Make(q - spread, q + spread), 0, 0.5L);
    const R other = 1 - q;
    const Figure otherFigure = Within(Make(other - spread - kEpsilon, other + spread + kEpsilon), 0, 1);
    // For t = 0 both one-tailed p are 1/2, and the two-sided p is 1.
    const bool negative = t < R(0);
    f.pLess = negative ? tailFigure : otherFigure;
    f.pGreater = negative ? otherFigure : tailFigure;
    f.pTwoSided = Within(Make(2 * q - 2 * spread, 2 * q + 2 * spread), 0, 1);
    f.percentBeyond = Within(Make(100 * q - 100 * spread, 100 * q + 100 * spread), 0, 50);
    return f;
}

// x - y rounded, and in `rest` the exact remainder x - y - rounded (Knuth's
// two-sum; both doubles are exact in the x87's long double).
R Difference(double x, double y, R& rest)
{
    const R a = x;
    const R b = -R(y);
    const R sum = a + b;
    const R bPart = sum - a;
    rest = (a - (sum - bPart)) + (b - bPart);
    return sum;
}

// sqrt((n + 1) / n), within 2 units of its last place.
R SampleFactor(std::int32_t n)
{
    const R nr = n;
    return Sqrt((nr + 1) / nr);
}

std::string Number(double value, char decimalMark) { return EchoText(value, decimalMark); }

// The interval at `level` on the percentage of controls beyond the difference
// D on its side: the one-score interval of the difference scores at -|D|,
// whose percentage below is that percentage.
void DifferenceInterval(UnstandardisedDifference& udt, long double difference, long double sd, std::int32_t n,
                        const Level& level, char decimalMark)
{
    FigureOptions options;
    options.level = level;
    try {
        const TableFigures figures = ComputeFiguresFromDifference(-std::fabs(difference), sd, n, decimalMark, options);
        udt.hasInterval = figures.hasInterval;
        udt.lowerPercent = figures.lowerPercent;
        udt.upperPercent = figures.upperPercent;
        udt.intervalProblem = figures.intervalProblem;
    } catch (const platform::Exception&) {
        udt.intervalProblem = "Kein Konfidenzintervall: der Unterschied liegt außerhalb des Rechenbereichs.";
    }
}

} // namespace

std::vector<std::string> BuildTwoTasksReport(const TwoTasksInput& in, const TwoTasksResult& f,
                                             const TwoTasksOptions& o, std::optional<Alternative> alternative,
                                             const std::string& controlsNote, char decimalMark)
{
    auto echo = [&](double v) { return EchoText(v, decimalMark); };
    auto Text = [&](const Figure& figure) { return FigureText(figure, decimalMark, 5); };
    auto Percent = [&](const Figure& figure) { return Text(figure) + "%"; };
    auto task = [&](const char* name, const TaskScores& s) {
        return std::string(" Aufgabe ") + name + ":  Durchschnitt = " + echo(s.mean) +
               ", Standardabweichung = " + echo(s.sd) + ", Testergebnis der Person = " + echo(s.score);
    };
    const std::string worse = o.worse == Worse::Lower ? "niedrigere" : "höhere";
    const std::string alpha = echo(o.alpha);
    auto single = [&](const char* name, const TaskTest& t) {
        return std::string(" Aufgabe ") + name + ": t = " + Text(t.test.t) + ", p = " + Text(t.pImpairment) +
               (t.impaired ? "  (beeinträchtigt)" : "  (im Normalbereich)");
    };
    const std::string levelText = LevelPercentText(o.level, decimalMark);
    std::vector<std::string> lines = {
        "",
        " Zwei Aufgaben: Unterschied zwischen den Testergebnissen einer Person",
        "",
        " EINGABEN:",
        task("A", in.a),
        task("B", in.b),
        " Korrelation der beiden Aufgaben in der Kontrollgruppe: r = " + echo(in.r),
        " Stichprobenumfang der Kontrollgruppe: n = " + std::to_string(in.n),
    };
    if (!controlsNote.empty())
        lines.push_back(controlsNote);
    auto direction = [&](const TestFigures& t) {
        std::vector<std::string> out = {" Zweiseitiger Test: p = " + Text(t.pTwoSided)};
        if (alternative && *alternative != Alternative::TwoSided)
            out.push_back(std::string(" Einseitiger Test (") + AlternativeName(*alternative) +
                          "): p = " + Text(t.P(*alternative)));
        return out;
    };
    const std::vector<std::string> single_lines = {
        "",
        "",
        " ERGEBNIS:",
        " Einzeltests der Aufgaben (einseitig in Richtung der Beeinträchtigung; " + worse +
            " Werte sind schlechter; alpha = " + alpha + "):",
        single("A", f.a),
        single("B", f.b),
        "",
        " Unstandardisierter Differenztest (Aufgaben auf derselben Skala):",
        " t = " + Text(f.udt.test.t) + ", df = " + std::to_string(f.udt.test.degreesOfFreedom),
    };
    lines.insert(lines.end(), single_lines.begin(), single_lines.end());
    for (const auto& l : direction(f.udt.test))
        lines.push_back(l);
    lines.push_back(" Abgeschätzter Prozentsatz der Kontrollgruppe, deren Unterschied noch weiter in");
    lines.push_back(" dieselbe Richtung geht = " + Percent(f.udt.test.percentBeyond));
    if (f.udt.hasInterval)
        lines.push_back(" " + levelText + "%-Konfidenzintervall: " + FigureText(f.udt.lowerPercent, decimalMark, 4) +
                        "% bis " + FigureText(f.udt.upperPercent, decimalMark, 4) + "%");
    else
        lines.push_back(" " + f.udt.intervalProblem);
    const std::vector<std::string> rest = {
        "",
        " Revidierter standardisierter Differenztest (Aufgaben auf verschiedenen Skalen):",
        " t = " + Text(f.rsdt.test.t) + ", df = " + std::to_string(f.rsdt.test.degreesOfFreedom),
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    for (const auto& l : direction(f.rsdt.test))
        lines.push_back(l);
    const std::vector<std::string> end = {
        " Abgeschätzter Prozentsatz der Kontrollgruppe mit einem noch extremeren standardisierten",
        " Unterschied = " + Percent(f.rsdt.test.percentBeyond),
        " Effektgröße z_dcc = " + Text(f.rsdt.zDcc),
        " Kein Konfidenzintervall: die Prüfgröße ist nur näherungsweise t-verteilt.",
        "",
        " URTEIL: " + std::string(VerdictText(f.verdict)),
        " (klassisch: in einer Aufgabe beeinträchtigt, in der anderen im Normalbereich; stark: in",
        " beiden beeinträchtigt; jeweils mit signifikantem Unterschied im standardisierten Test,",
        " zweiseitig bei alpha = " + alpha + ")",
        "",
    };
    lines.insert(lines.end(), end.begin(), end.end());
    return lines;
}

const char* VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Classical: return "klassische Dissoziation";
    case Verdict::Strong: return "starke Dissoziation";
    case Verdict::None: return "keine Dissoziation";
    }
    return "";
}

bool Below(const Figure& p, double alpha)
{
    if (p.high < alpha)
        return true;
    if (p.low >= alpha)
        return false;
    return p.low / 2 + p.high / 2 < alpha;
}

std::string TwoTasksRefusal(const TwoTasksInput& input, char decimalMark)
{
    struct Named {
        const char* name;
        double value;
    };
    const Named values[] = {{"Durchschnitt der Aufgabe A", input.a.mean},
                            {"Standardabweichung der Aufgabe A", input.a.sd},
                            {"Testergebnis der Aufgabe A", input.a.score},
                            {"Durchschnitt der Aufgabe B", input.b.mean},
                            {"Standardabweichung der Aufgabe B", input.b.sd},
                            {"Testergebnis der Aufgabe B", input.b.score},
                            {"Korrelation r", input.r}};
    for (const auto& v : values)
        if (!std::isfinite(v.value))
            return std::string("Der Wert \"") + v.name + "\" ist keine endliche Zahl.";
    for (const auto& [task, sd] : {std::pair{"A", input.a.sd}, std::pair{"B", input.b.sd}})
        if (!(sd > 0))
            return std::string("Die Standardabweichung der Aufgabe ") + task + " muss größer als 0 sein (eingegeben: " +
                   Number(sd, decimalMark) + ").";
    if (input.r == 1)
        return "Die Korrelation r = 1 ist nicht auswertbar: bei vollständig korrelierten Aufgaben streut der "
               "Unterschied zwischen ihnen in der Kontrollgruppe nicht.";
    // Strictly inside: at r = -1 the controls' two scores are one score
    // mirrored, and their covariance has no inverse for the Bayesian tests.
    if (!(input.r > -1 && input.r < 1))
        return "Die Korrelation r der beiden Aufgaben muss zwischen -1 und 1 liegen (eingegeben: " +
               Number(input.r, decimalMark) + ").";
    if (input.n < 3)
        return "Der Stichprobenumfang n muss eine ganze Zahl größer als 2 sein (eingegeben: " + std::to_string(input.n) +
               ").";
    return {};
}

long double StandardisedDifferenceStatistic(long double zDifference, long double r, std::int32_t n)
{
    const long double nr = n;
    const long double m = nr - 1;
    const long double a = (1 + r) * (1 - r * r);
    const long double b = (1 - r) * (4 * m * m + 4 * (1 + r) * m + (1 + r) * (5 + r));
    const long double d = -2 * zDifference * zDifference * nr * m * m / (nr + 1);
    const long double y = -2 * d / (b + std::sqrt(b * b - 4 * a * d));
    return std::copysign(std::sqrt(y), zDifference);
}

TwoTasksResult ComputeTwoTasks(const TwoTasksInput& input, const TwoTasksOptions& options, char decimalMark)
{
    if (const std::string refusal = TwoTasksRefusal(input, decimalMark); !refusal.empty())
        throw TwoTasksRefused(refusal);

    TwoTasksResult result;
    const std::int32_t n = input.n;
    const std::int32_t df = n - 1;
    long double differenceValue = 0, sdValue = 0;
    {
        platform::FaultScope faults;
        const R k = SampleFactor(n);  // within 2 units
        const R sa = input.a.sd;
        const R sb = input.b.sd;
        const R r = input.r;
        // The deviations from the means, each within a unit of its last
        // place, and what their rounding left out, exactly.
        R daRest = 0, dbRest = 0;
        const R da = Difference(input.a.score, input.a.mean, daRest);
        const R db = Difference(input.b.score, input.b.mean, dbRest);

        // Each task's single-case test: t within 5 units.
        auto task = [&](R deviation, R sd) {
            TaskTest test;
            const R t = deviation / (sd * k);
            test.test = StudentFigures(t, Abs(t) * 6 * kEpsilon, df);
            test.pImpairment = options.worse == Worse::Lower ? test.test.pLess : test.test.pGreater;
            test.impaired = Below(test.pImpairment, options.alpha);
            return test;
        };
        result.a = task(da, sa);
        result.b = task(db, sb);

        // The unstandardised test. D = da - db with the rests of da and db
        // added back, so that D holds where da and db cancel: within a unit
        // of D's last place for each of its two roundings, and the rounding of
        // the rests, below a unit of the rests' own. s_d^2 is a sum of terms
        // that are never negative, (sa - sb)^2 + 2 (1 - r) sa sb, within 6
        // units; s_d within 4.
        const R rests = daRest - dbRest;
        const R difference = (da - db) + rests;
        const R differenceError = kEpsilon * (2 * Abs(difference) + Abs(rests) + kEpsilon * (Abs(da) + Abs(db)));
        const R gap = sa - sb;
        const R sdDifference = Sqrt(gap * gap + 2 * (1 - r) * sa * sb);
        const R scale = sdDifference * k;
        const R t = difference / scale;
        result.udt.test = StudentFigures(t, differenceError / scale * (1 + 16 * kEpsilon) + Abs(t) * 12 * kEpsilon, df);
        differenceValue = difference.Value();
        sdValue = sdDifference.Value();

        // The standardised test on za - zb, za and zb within 2 units each.
        const R za = da / sa;
        const R zb = db / sb;
        const R zGap = za - zb;
        const R zGapError = kEpsilon * (2 * Abs(za) + 2 * Abs(zb) + Abs(zGap));
        // The stable root: a, b and d carry a few units each and no
        // cancellation (a >= 0, b > 0, d <= 0), y+ some 20 and |t| some 12
        // beyond those of (za - zb)^2; 32 counted. |t| grows with |za - zb|
        // at most as fast as it does at 0, by sqrt(2 n (n - 1)^2 / ((n + 1) b)).
        const R nr = n;
        const R m = nr - 1;
        const R a = (1 + r) * (1 - r * r);
        const R b = (1 - r) * (4 * m * m + 4 * (1 + r) * m + (1 + r) * (5 + r));
        const R d = -2 * zGap * zGap * nr * m * m / (nr + 1);
        const R y = -2 * d / (b + Sqrt(b * b - 4 * a * d));
        const R magnitude = Sqrt(y);
        const R rsdt = zGap < R(0) ? -magnitude : magnitude;
        const R slope = Sqrt(2 * nr * m * m / ((nr + 1) * b));
        result.rsdt.test = StudentFigures(rsdt, slope * zGapError * (1 + 64 * kEpsilon) + magnitude * 32 * kEpsilon, df);
        // z_dcc: sqrt(2 - 2r) within 2 units.
        const R root = Sqrt(2 - 2 * r);
        const R zDcc = zGap / root;
        const R zDccError = zGapError / root * (1 + 8 * kEpsilon) + Abs(zDcc) * 4 * kEpsilon;
        result.rsdt.zDcc = Make(zDcc - zDccError, zDcc + zDccError);
        faults.Check();
    }
    DifferenceInterval(result.udt, differenceValue, sdValue, n, options.level, decimalMark);

    result.differenceSignificant = Below(result.rsdt.test.pTwoSided, options.alpha);
    if (result.differenceSignificant && result.a.impaired && result.b.impaired)
        result.verdict = Verdict::Strong;
    else if (result.differenceSignificant && result.a.impaired != result.b.impaired)
        result.verdict = Verdict::Classical;
    else
        result.verdict = Verdict::None;
    return result;
}

TwoTaskControls ReadTwoTaskControls(std::istream& in, const std::string& columnA, const std::string& columnB)
{
    const ScoreTable table = ReadScoreTable(in, {columnA, columnB});
    const auto& a = table.columns.at(0).cells;
    const auto& b = table.columns.at(1).cells;
    TwoTaskControls controls;
    controls.rowsInWindows1252 = table.rowsInWindows1252;
    std::vector<double> pairedA, pairedB;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] && b[i]) {
            pairedA.push_back(*a[i]);
            pairedB.push_back(*b[i]);
        } else if (a[i] || b[i]) {
            ++controls.leftOut;
        }
    }
    const Correlation correlation = Correlate(a, b);
    const SampleStatistics sa = DescribeScores(pairedA);
    const SampleStatistics sb = DescribeScores(pairedB);
    controls.meanA = sa.mean;
    controls.sdA = sa.sd;
    controls.meanB = sb.mean;
    controls.sdB = sb.sd;
    controls.r = correlation.r;
    controls.n = sa.n;
    return controls;
}

} // namespace app
