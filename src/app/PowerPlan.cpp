/*
 * Answers a planning question in steps: ComputePowerPlan computes the powers, and the functions
 * after it turn the inputs and the plan into picture content or German text. Whether the request
 * has a target decides the path: without one the rows run from first to last, with one sampleSize
 * is set as well. Request and plan must belong together, since sampleSize is read unchecked once a
 * target is set, and the result text for a single n reads the first row.
 */
#include "PowerPlan.h"

#include "NumberText.h"

#include <algorithm>

namespace app {

namespace {

// Replaces every point, so it is meant for a bare number; a sentence would lose its full stops.
std::string WithMark(std::string text, char mark)
{
    std::replace(text.begin(), text.end(), '.', mark);
    return text;
}

// An input as the shortest text that reads back to it.
std::string Echo(double v, char mark) { return WithMark(platform::ShortestText(v), mark); }

std::string AlternativeText(Alternative a)
{
    switch (a) {
    case Alternative::Less: return "less (einseitig: Testergebnis unter dem Durchschnitt, ein Defizit)";
    case Alternative::Greater: return "greater (einseitig: Testergebnis über dem Durchschnitt)";
    case Alternative::TwoSided: return "two-sided (zweiseitig)";
    }
    return "";
}

std::string CaseText(const PowerQuestion& q, char mark)
{
    if (q.powerCase == PowerCase::Fixed)
        return "fixed (die Person hat genau das Testergebnis " + Echo(q.score, mark) + ")";
    return "random (das Testergebnis der Person streut um " + Echo(q.score, mark) +
           " mit der Standardabweichung der Population)";
}

} // namespace

PowerPlan ComputePowerPlan(const PowerPlanRequest& r, const PowerProgress& progress)
{
    PowerPlan plan;
    if (!r.target) {
        // One calculator serves the whole range, as it starts a quantile from that of the n
        // before; a new one per n would lose that start.
        PowerCalculator calculator(r.question);
        for (std::int32_t n = r.first; n <= r.last; ++n) {
            // Reports at multiples of 256, so a range such as 3 to 200 makes no progress call.
            // Here the call comes before the power of n is computed, in the scan below after it.
            if (n % 256 == 0 && progress)
                progress(n, r.last);
            plan.rows.push_back({n, calculator.Power(n)});
        }
        return plan;
    }
    // The observer collects the powers as the scan computes them, so the curve needs no second
    // pass. It returns true each time, as false would end the scan and leave a result for a part
    // of the range.
    plan.sampleSize = FindSampleSize(r.question, *r.target, r.maxN, [&](std::int32_t n, long double power) {
        plan.rows.push_back({n, power});
        if (n % 256 == 0 && progress)
            progress(n, r.maxN);
        return true;
    });
    return plan;
}

PowerPictureContent PowerPlanPicture(const PowerPlanRequest& r, const PowerPlan& plan)
{
    PowerPictureContent picture;
    picture.question = r.question;
    picture.curve = plan.rows;
    if (!r.target) {
        // A range of several n keeps its rows as the curve and gets no mark.
        if (r.first == r.last && !plan.rows.empty()) {
            // A single n: its curve from 3 to twice it, with it marked.
            picture.marked = plan.rows.front();
            // n = 5 gives 20, n = 50 gives 100, and n = 600000 stops at the limit of 1000000. For
            // an n within the limit the end is never below n, so the mark stays on the curve.
            const std::int32_t end = std::min(kLargestSampleSize, std::max(2 * r.first, 20));
            picture.curve.clear();
            PowerCalculator curve(r.question);
            for (std::int32_t m = kSmallestPowerSampleSize; m <= end; ++m)
                picture.curve.push_back({m, curve.Power(m)});
        }
        return picture;
    }
    const SampleSizeResult& result = *plan.sampleSize;
    picture.target = *r.target;
    picture.reached = result.reached;
    // When no n reaches the target, the best n is marked instead, and reached tells the picture
    // which wording to use.
    picture.marked = result.reached ? PowerPoint{result.n, result.power} : PowerPoint{result.bestN, result.bestPower};
    if (result.reached) {
        // The curve a little beyond the chosen n, to show how it goes on.
        PowerCalculator calculator(r.question);
        // A quarter of n more, but at least 10: n = 20 goes on to 30 and n = 100 to 125, though
        // not past maxN.
        const std::int32_t end = std::min(r.maxN, result.n + std::max(result.n / 4, 10));
        // Starts right after result.n, taking the scanned rows to end there; the picture needs
        // increasing n without a repeat.
        for (std::int32_t n = result.n + 1; n <= end; ++n)
            picture.curve.push_back({n, calculator.Power(n)});
    }
    return picture;
}

std::string PowerPlanHeading(const PowerQuestion& q, char mark)
{
    // The cast comes before the subtraction, so the difference is taken in long double. A score of
    // 70 with mean 100 and sd 15 gives -2; sd must not be 0.
    const long double d = (static_cast<long double>(q.score) - q.mean) / q.sd;
    return "\nPower des Einzelfalltests (modifizierter t-Test), exakt über die nichtzentrale t-Verteilung\n"
           "\n EINGABEN:\n"
           " Durchschnitt der Population der Kontrollen= " + Echo(q.mean, mark) + "\n" +
           " Standardabweichung der Population der Kontrollen= " + Echo(q.sd, mark) + "\n" +
           " Testergebnis der Person= " + Echo(q.score, mark) + " (" +
           WithMark(platform::TrimmedFixedText(d, 4), mark) + " Standardabweichungen vom Durchschnitt)\n" +
           " Signifikanzniveau Alpha= " + Echo(q.alpha, mark) + "\n" +
           " Alternativhypothese: " + AlternativeText(q.alternative) + "\n" +
           " Testergebnis: " + CaseText(q, mark) + "\n" + "\n ERGEBNIS:\n";
}

std::string PowerPlanResult(const PowerPlanRequest& r, const PowerPlan& plan, char mark)
{
    std::string out;
    if (!r.target) {
        if (r.first == r.last) {
            out += " Power bei n = " + std::to_string(r.first) + ": " + PowerText(plan.rows.front().power, mark) + "\n";
        } else {
            out += "       n  Power\n";
            for (const auto& p : plan.rows) {
                const std::string n = std::to_string(p.n);
                // Right-aligns n in 8 columns under the n of the table's head: 45 gets 6 spaces.
                // The size test keeps the unsigned 8 - n.size() from wrapping round to a huge
                // count.
                out += std::string(n.size() < 8 ? 8 - n.size() : 0, ' ') + n + "  " + PowerText(p.power, mark) + "\n";
            }
        }
        return out;
    }
    const SampleSizeResult& result = *plan.sampleSize;
    if (result.reached)
        return " Kleinster Stichprobenumfang mit einer Power von mindestens " + Echo(*r.target, mark) + ": n = " +
               std::to_string(result.n) + "\n Power bei n = " + std::to_string(result.n) + ": " +
               PowerText(result.power, mark) + "\n";
    return " Die Zielpower " + Echo(*r.target, mark) + " wird für kein n von " +
           std::to_string(kSmallestPowerSampleSize) + " bis " + std::to_string(r.maxN) +
           " erreicht.\n Höchste Power in diesem Bereich: " + PowerText(result.bestPower, mark) + " bei n = " +
           std::to_string(result.bestN) + "\n";
}

// For a plan whose target was not reached: it reads target and sampleSize unchecked and does not
// look at reached.
std::string PowerTargetMissed(const PowerPlanRequest& r, const PowerPlan& plan, char mark)
{
    const SampleSizeResult& result = *plan.sampleSize;
    return "Die Zielpower " + Echo(*r.target, mark) + " wird für kein n von 3 bis " + std::to_string(r.maxN) +
           " erreicht; höchste Power " + PowerText(result.bestPower, mark) + " bei n = " +
           std::to_string(result.bestN) + ".";
}

} // namespace app
