// The page's interface to the power planner and to the Bayesian test of
// "Weitere Auswertungen". The texts typed are read and checked here, with the
// core's rules and German messages; the figures, texts and pictures are the
// core's (PowerPlan.h, Bayes.h, BayesText.h), the same as the command line's.
//
// The Bayesian test runs batch by batch (BayesRun): the worker calls one batch
// at a time and looks for a cancel between two calls, and the figures are the
// same as in one go, and as natively, batch b always coming from stream b.

#include "BayesText.h"
#include "DecimalSeparator.h"
#include "PowerPlan.h"
#include "Report.h"
#include "TableText.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cctype>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using emscripten::val;

namespace {

char Mark()
{
    const std::string& separator = platform::DecimalSeparator();
    return separator.empty() ? '.' : separator[0];
}

// A message's numbers with the page's decimal mark: a point between two digits.
std::string WithMark(std::string text)
{
    const char mark = Mark();
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 1])))
            text[i] = mark;
    return text;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

val ToArray(const std::vector<std::string>& strings)
{
    val out = val::array();
    for (const std::string& s : strings)
        out.call<void>("push", s);
    return out;
}

// A field's text refused: which field, and why, in German.
struct Refusal {
    std::string field;
    std::string message;
};

// The planner's fields: {id: [caption, text]}; each read is checked at once.
class Form {
public:
    explicit Form(const val& form) : form_(form) {}

    std::string Text(const std::string& field) const { return form_[field].as<std::string>(); }

    // A number typed with a decimal comma or point (where neither can be a
    // thousands separator), blanks around it allowed.
    double Number(const std::string& field, const std::string& caption) const
    {
        const std::string text = Text(field);
        app::NumberProblem why = app::NumberProblem::None;
        const auto value = app::ReadNumber(app::Trimmed(text), app::Notation::Either, &why);
        if (!value) {
            std::string message = caption + ": \"" + text + "\" ist keine Zahl.";
            if (const std::string hint = app::NumberProblemHint(why); !hint.empty())
                message += " " + hint;
            throw Refusal{field, message};
        }
        return *value;
    }

    std::int64_t WholeNumber(const std::string& field, const std::string& caption) const
    {
        const double value = Number(field, caption);
        if (value != std::floor(value) || std::fabs(value) > 1e12)
            throw Refusal{field, caption + ": \"" + Text(field) + "\" ist keine ganze Zahl."};
        return static_cast<std::int64_t>(value);
    }

    static void Check(const std::string& field, const std::string& caption, const std::string& problem)
    {
        if (!problem.empty())
            throw Refusal{field, caption + ": " + problem};
    }

private:
    val form_;
};

// ---------------------------------------------------------------------------
// The power planner

// The request from the planner's texts {mean, sd, score, alpha, alternative,
// powerCase, mode: "n" or "target", n, target, maxN}, checked in the order of
// the fields; throws Refusal.
app::PowerPlanRequest PlanRequest(const val& formIn)
{
    const Form form(formIn);
    app::PowerPlanRequest r;
    app::PowerQuestion& q = r.question;
    q.mean = form.Number("mean", "Durchschnitt");
    q.sd = form.Number("sd", "Standardabweichung");
    if (!(q.sd > 0))
        Form::Check("sd", "Standardabweichung", app::PowerQuestionProblem(q));
    q.score = form.Number("score", "Testergebnis");
    Form::Check("score", "Testergebnis", app::PowerQuestionProblem(q));
    q.alpha = form.Number("alpha", "Alpha");
    Form::Check("alpha", "Alpha", app::PowerQuestionProblem(q));
    q.alternative = app::AlternativeFromText(form.Text("alternative")).value_or(app::Alternative::Less);
    q.powerCase = app::PowerCaseFromText(form.Text("powerCase")).value_or(app::PowerCase::Random);
    if (form.Text("mode") == "target") {
        const double target = form.Number("target", "Zielpower");
        Form::Check("target", "Zielpower", app::TargetPowerProblem(target));
        r.target = target;
        const std::int64_t maxN = form.WholeNumber("maxN", "Größtes n");
        Form::Check("maxN", "Größtes n", app::LargestSampleSizeProblem(maxN));
        r.maxN = static_cast<std::int32_t>(maxN);
    } else {
        const std::int64_t n = form.WholeNumber("n", "Stichprobenumfang n");
        Form::Check("n", "Stichprobenumfang n", app::SampleSizeProblem(n));
        r.first = r.last = static_cast<std::int32_t>(n);
    }
    return r;
}

// The checks alone, on the page's own thread before the worker is asked:
// {ok} or {ok: false, field, message}.
val CheckPowerPlan(const val& formIn)
{
    val out = val::object();
    try {
        PlanRequest(formIn);
        out.set("ok", true);
    } catch (const Refusal& refusal) {
        out.set("ok", false);
        out.set("field", refusal.field);
        out.set("message", WithMark(refusal.message));
    }
    return out;
}

// The plan: {ok, lines (heading and result), picture (SVG)}, or {ok: false,
// field, message} for a refused text, or {ok: false, message} where the
// library cannot compute it. `progress(n, last)` is called now and then
// during a long scan.
val PowerPlanFor(const val& formIn, const val& progress)
{
    val out = val::object();
    app::PowerPlanRequest request;
    try {
        request = PlanRequest(formIn);
    } catch (const Refusal& refusal) {
        out.set("ok", false);
        out.set("field", refusal.field);
        out.set("message", WithMark(refusal.message));
        return out;
    }
    try {
        const char mark = Mark();
        const app::PowerPlan plan = app::ComputePowerPlan(request, [&](std::int32_t n, std::int32_t last) {
            if (!progress.isUndefined() && !progress.isNull())
                progress(n, last);
        });
        out.set("ok", true);
        out.set("lines", ToArray(Lines(app::PowerPlanHeading(request.question, mark) +
                                       app::PowerPlanResult(request, plan, mark))));
        out.set("picture", app::PowerPicture(app::PowerPlanPicture(request, plan), mark));
    } catch (const std::exception& e) {
        out.set("ok", false);
        out.set("message", std::string(e.what()) + " (außerhalb des Rechenbereichs der nichtzentralen t-Verteilung)");
    }
    return out;
}

// ---------------------------------------------------------------------------
// The Bayesian test for a deficit

struct Options {
    app::BayesOptions options;
    std::optional<app::Alternative> alternative;
};

// {level: "0.95", alternative: "" or a direction, draws, seed} (texts).
Options BayesOptionsFrom(const val& in)
{
    Options o;
    if (const auto level = app::LevelFromText(in["level"].as<std::string>()))
        o.options.level = *level;
    o.alternative = app::AlternativeFromText(in["alternative"].as<std::string>());
    std::string problem;
    const std::string draws = in["draws"].as<std::string>();
    if (const auto value = app::BayesDrawsFromText(app::Trimmed(draws), problem))
        o.options.draws = *value;
    else
        throw Refusal{"draws", problem};
    const std::string seed = in["seed"].as<std::string>();
    if (const auto value = app::BayesSeedFromText(app::Trimmed(seed), problem))
        o.options.seed = *value;
    else
        throw Refusal{"seed", problem};
    return o;
}

// The checks of the number of draws and the seed: {ok} or {ok: false, field,
// message}.
val CheckBayesOptions(const val& in)
{
    val out = val::object();
    try {
        BayesOptionsFrom(in);
        out.set("ok", true);
    } catch (const Refusal& refusal) {
        out.set("ok", false);
        out.set("field", refusal.field);
        out.set("message", refusal.message);
    }
    return out;
}

struct PendingRun {
    app::BayesRun run;
    std::optional<app::Alternative> alternative;
    std::vector<std::string> inputLines;
};

std::map<int, std::unique_ptr<PendingRun>> runs;
int nextRun = 1;

// Starts the test for accepted values (as "Berechnen" gives them) with the
// worksheet's texts for the report's inputs: {run: a handle, batches}, or
// {run: 0, message} where the core refuses.
val BayesStart(const val& inputIn, const val& textsIn, const val& optionsIn)
{
    val out = val::object();
    try {
        const Options o = BayesOptionsFrom(optionsIn);
        const app::DeficitInput input{inputIn["sampleMean"].as<double>(), inputIn["standardDeviation"].as<double>(),
                                      inputIn["sampleSize"].as<std::int32_t>(), inputIn["score"].as<double>()};
        std::vector<app::EntryRow> rows;
        for (std::size_t k = 0; k < app::kRowCaptions.size(); ++k)
            rows.push_back({app::kRowCaptions[k], textsIn[static_cast<unsigned>(k)].as<std::string>()});
        auto pending = std::make_unique<PendingRun>(
            PendingRun{app::StartBayesDeficitTest(input, o.options), o.alternative, app::BayesInputLines(rows)});
        const int id = nextRun++;
        runs[id] = std::move(pending);
        out.set("run", id);
        out.set("batches", app::BayesRun::BatchCount());
    } catch (const Refusal& refusal) {
        out.set("run", 0);
        out.set("message", refusal.message);
    } catch (const std::exception& e) {
        out.set("run", 0);
        out.set("message", std::string(e.what()));
    }
    return out;
}

// Draws one batch; "" or the message of a failure (the run is then over).
std::string BayesBatch(int id, int index)
{
    const auto found = runs.find(id);
    if (found == runs.end())
        return "Die Berechnung gibt es nicht mehr.";
    try {
        found->second->run.RunBatch(index);
        return "";
    } catch (const std::exception& e) {
        runs.erase(found);
        return e.what();
    }
}

// The report's lines when every batch has run, and the run is over:
// {lines} or {lines: [], message}.
val BayesReport(int id)
{
    val out = val::object();
    const auto found = runs.find(id);
    std::vector<std::string> lines;
    if (found == runs.end()) {
        out.set("message", std::string("Die Berechnung gibt es nicht mehr."));
    } else {
        try {
            const PendingRun& p = *found->second;
            lines = Lines(app::DeficitBayesReport(p.inputLines, p.run.Figures(), p.alternative, Mark()));
        } catch (const std::exception& e) {
            out.set("message", std::string(e.what()));
        }
        runs.erase(found);
    }
    out.set("lines", ToArray(lines));
    return out;
}

// A run cancelled: its draws are dropped.
void BayesDrop(int id) { runs.erase(id); }

} // namespace

EMSCRIPTEN_BINDINGS(tavelkor_planning)
{
    emscripten::function("checkPowerPlan", &CheckPowerPlan);
    emscripten::function("powerPlan", &PowerPlanFor);
    emscripten::function("checkBayesOptions", &CheckBayesOptions);
    emscripten::function("bayesStart", &BayesStart);
    emscripten::function("bayesBatch", &BayesBatch);
    emscripten::function("bayesReport", &BayesReport);
    emscripten::function("bayesDrop", &BayesDrop);
}
