#include "BayesReport.h"

#include "FigureText.h"
#include "TableFigures.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string_view>

#ifndef __EMSCRIPTEN__
#include <thread>
#include <unistd.h>
#endif

namespace cli {

namespace {

enum BayesOptionId { kLevel = kBayesOptionFirstId, kAlternative, kSeed, kDraws, kThreads };

// A whole number written in decimal digits ("1000000"), or as digits with a
// power of ten ("1e6"); nothing for anything else or beyond `most`.
std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t most)
{
    std::uint64_t mantissa = 0;
    std::size_t i = 0;
    auto digits = [&](std::uint64_t& into) {
        const std::size_t start = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            const auto digit = static_cast<std::uint64_t>(text[i] - '0');
            if (into > (most - digit) / 10)
                return false;
            into = into * 10 + digit;
        }
        return i > start;
    };
    if (!digits(mantissa))
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        std::uint64_t exponent = 0;
        if (!digits(exponent) || exponent > 19)
            return std::nullopt;
        for (std::uint64_t k = 0; k < exponent; ++k) {
            if (mantissa > most / 10)
                return std::nullopt;
            mantissa *= 10;
        }
    }
    if (i != text.size())
        return std::nullopt;
    return mantissa;
}

std::string Percent(const app::Level& level) { return app::LevelPercentText(level, '.') + "%"; }

std::string Mc(const app::McFigure& figure)
{
    const app::McText text = app::McFigureText(figure, '.');
    return text.value + " ± " + text.error;
}

std::string PercentMc(const app::McFigure& figure)
{
    const app::McText text = app::McFigureText(figure, '.');
    return text.value + "% ± " + text.error;
}

std::string Exact(double value) { return app::FigureText(app::NearlyExact(value), '.', 6); }

const char* SideName(app::Alternative alternative)
{
    switch (alternative) {
    case app::Alternative::Less: return "kleiner, less";
    case app::Alternative::Greater: return "größer, greater";
    case app::Alternative::TwoSided: break;
    }
    return "zweiseitig, two-sided";
}

// The lines common to both reports: p, the percentage with its interval, the
// effect size with its interval, and the account of the draws.
std::string Results(const app::BayesFigures& f, const BayesSettings& settings, const std::string& below,
                    const std::string& above, const std::string& effectName)
{
    std::string out;
    out += " ERGEBNIS (Monte-Carlo mit " + std::to_string(f.draws) + " Ziehungen, Startwert " +
           std::to_string(f.seed) + "):\n";
    const bool greater = settings.alternative == app::Alternative::Greater;
    if (settings.alternative) {
        out += " Test (" + std::string(SideName(*settings.alternative)) + "): p = " +
               Mc(f.PValue(*settings.alternative)) + "\n";
    } else {
        out += " Einseitiger Test:  p = " + Mc(f.pOneTailed) + "\n";
        out += " Zweiseitiger Test: p = " + Mc(f.pTwoTailed) + "\n";
    }
    out += "\n";
    out += " Abgeschätzter Prozentsatz " + (greater ? above : below) + " = " +
           PercentMc(greater ? f.percentAbove : f.percentBelow) + "\n";
    out += " " + Percent(f.level) + "-Glaubwürdigkeitsintervall: " + PercentMc(greater ? f.aboveLower : f.belowLower) +
           " bis " + PercentMc(greater ? f.aboveUpper : f.belowUpper) + "\n";
    out += " Effektgröße " + effectName + " = " + Exact(f.effect) + "\n";
    out += " " + Percent(f.level) + "-Glaubwürdigkeitsintervall: " + Mc(f.effectLower) + " bis " + Mc(f.effectUpper) +
           "\n";
    out += "\n";
    out += " Hinter ± steht der Monte-Carlo-Standardfehler (Mittelwerte: SD/√N; Grenzen: 20 Teilstichproben);\n";
    out += " jede Zahl hat nur die Stellen, die er trägt. Derselbe Startwert gibt dieselben Zahlen.\n";
    return out;
}

std::string Inputs(const std::vector<std::string>& inputLines)
{
    if (inputLines.empty())
        return {};
    std::string out = " EINGABEN:\n";
    for (const auto& line : inputLines)
        out += " " + line + "\n";
    return out + "\n";
}

} // namespace

const std::vector<OptionSpec> kBayesOptionSpecs = {
    {kLevel, "level", 0, true},     {kAlternative, "alternative", 0, true}, {kSeed, "seed", 0, true},
    {kDraws, "draws", 0, true},     {kThreads, "threads", 0, true},
};

unsigned ThreadsFromText(const std::string& value)
{
    const auto threads = WholeNumber(value, 1024);
    if (!threads || *threads == 0)
        throw UsageError("--threads nimmt eine ganze Zahl von 1 bis 1024, nicht \"" + value + "\"");
    return static_cast<unsigned>(*threads);
}

bool ApplyBayesOption(BayesSettings& settings, const GivenOption& option)
{
    const std::string& value = option.value;
    switch (option.spec->id) {
    case kLevel: {
        const auto level = app::LevelFromText(value);
        if (!level)
            throw UsageError("--level nimmt eine Zahl zwischen 0 und 1 mit Dezimalpunkt (0.95), nicht \"" + value +
                             "\"");
        settings.options.level = *level;
        return true;
    }
    case kAlternative: {
        const auto alternative = app::AlternativeFromText(value);
        if (!alternative)
            throw UsageError("--alternative nimmt less, greater oder two-sided, nicht \"" + value + "\"");
        settings.alternative = alternative;
        return true;
    }
    case kSeed: {
        const auto seed = WholeNumber(value, UINT64_MAX);
        if (!seed)
            throw UsageError("--seed nimmt eine ganze Zahl von 0 bis " + std::to_string(UINT64_MAX) + ", nicht \"" +
                             value + "\"");
        settings.options.seed = *seed;
        return true;
    }
    case kDraws: {
        const auto draws = WholeNumber(value, app::kMostBayesDraws);
        if (!draws || *draws < app::kFewestBayesDraws)
            throw UsageError("--draws nimmt eine ganze Zahl von " + std::to_string(app::kFewestBayesDraws) + " (1e4) bis " +
                             std::to_string(app::kMostBayesDraws) + " (1e8), nicht \"" + value + "\"");
        settings.options.draws = *draws;
        return true;
    }
    case kThreads: settings.threads = ThreadsFromText(value); return true;
    default: return false;
    }
}

app::BatchRunner ThreadedRunner(unsigned threads, bool progress)
{
#ifdef __EMSCRIPTEN__
    (void)threads;
    (void)progress;
    return app::RunBatchesInTurn;
#else
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    const bool showProgress = progress && ::isatty(STDERR_FILENO);
    return [threads, showProgress](int count, const std::function<void(int)>& task) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        std::atomic<int> next{0};
        std::mutex mutex;
        int done = 0;
        double lastShown = -1;
        bool shown = false;
        std::exception_ptr failure;
        auto work = [&] {
            for (;;) {
                const int index = next++;
                if (index >= count)
                    return;
                try {
                    task(index);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!failure)
                        failure = std::current_exception();
                    next = count;
                    return;
                }
                std::lock_guard lock(mutex);
                ++done;
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                if (showProgress && done < count && seconds > 0.5 && seconds > lastShown + 0.25) {
                    lastShown = seconds;
                    shown = true;
                    const auto left = static_cast<long long>(seconds * (count - done) / done + 0.5);
                    const std::string line = "\rZiehungen: " + std::to_string(100 * done / count) + " %, noch " +
                                             std::to_string(left / 60) + ":" + (left % 60 < 10 ? "0" : "") +
                                             std::to_string(left % 60) + "\033[K";
                    std::fputs(line.c_str(), stderr);
                }
            }
        };
        std::vector<std::thread> helpers;
        const unsigned helperCount = std::min<unsigned>(threads, static_cast<unsigned>(count)) - 1;
        for (unsigned i = 0; i < helperCount; ++i)
            helpers.emplace_back(work);
        work();
        for (auto& helper : helpers)
            helper.join();
        if (shown)
            std::fputs("\r\033[K", stderr);
        if (failure)
            std::rethrow_exception(failure);
    };
#endif
}

const std::vector<std::string_view> kBayesFigureColumns = {
    "bayes_p_one_tailed", "bayes_p_one_tailed_se", "bayes_p_two_tailed", "bayes_p_two_tailed_se",
    "bayes_percent",      "bayes_percent_se",      "bayes_ci_lower",     "bayes_ci_lower_se",
    "bayes_ci_upper",     "bayes_ci_upper_se",     "seed",               "draws",
};

std::vector<std::string> BayesTableFields(const app::BayesFigures& f, char decimalMark)
{
    std::vector<std::string> texts;
    for (const app::McFigure& figure : {f.pOneTailed, f.pTwoTailed, f.percentBelow, f.belowLower, f.belowUpper}) {
        const app::McText text = app::McFigureText(figure, decimalMark, true);
        texts.push_back(text.value);
        texts.push_back(text.error);
    }
    texts.push_back(std::to_string(f.seed));
    texts.push_back(std::to_string(f.draws));
    return texts;
}

app::TwoTaskInput BayesInput(const app::TwoTasksInput& input)
{
    app::TwoTaskInput bayes;
    bayes.meanA = input.a.mean;
    bayes.sdA = input.a.sd;
    bayes.scoreA = input.a.score;
    bayes.meanB = input.b.mean;
    bayes.sdB = input.b.sd;
    bayes.scoreB = input.b.score;
    bayes.r = input.r;
    bayes.n = input.n;
    return bayes;
}

std::string DeficitBayesReport(const std::vector<std::string>& inputLines, const app::BayesFigures& figures,
                               const BayesSettings& settings)
{
    std::string out = "\n Bayes'scher Test auf ein Defizit (Monte-Carlo-Schätzung; Priori ∝ 1/σ²)\n\n";
    out += Inputs(inputLines);
    out += Results(figures, settings, "der Bevölkerung unter dem Testergebnis",
                   "der Bevölkerung über dem Testergebnis", "z_cc");
    return out;
}

std::string TwoTaskBayesReport(const std::vector<std::string>& inputLines, const app::BayesFigures& figures,
                               const app::TwoTaskBayesOptions& options, const BayesSettings& settings)
{
    std::string out = "\n Bayes'scher Test auf einen ";
    out += options.standardised ? "standardisierten" : "nicht standardisierten";
    out += " Unterschied zwischen zwei Aufgaben (Monte-Carlo-Schätzung; Priori: ";
    out += options.prior == app::BayesPrior::Calibrated ? "kalibriert" : "Standard";
    out += ")\n\n";
    out += Inputs(inputLines);
    if (options.prior == app::BayesPrior::Calibrated && figures.proposals > 0)
        out += " Verwerfungsverfahren: " + std::to_string(figures.draws) + " von " +
               std::to_string(figures.proposals) + " gezogenen Kovarianzmatrizen angenommen.\n\n";
    out += Results(figures, settings, "der Kontrollen mit einem kleineren Unterschied (A - B)",
                   "der Kontrollen mit einem größeren Unterschied (A - B)", options.standardised ? "z_dcc" : "D/s_d");
    return out;
}

std::string RunTwoTaskBayes(const app::TwoTaskInput& input, const std::vector<std::string>& inputLines,
                            bool standardised, app::BayesPrior prior, const BayesSettings& settings)
{
    app::TwoTaskBayesOptions options;
    static_cast<app::BayesOptions&>(options) = settings.options;
    options.standardised = standardised;
    options.prior = prior;
    const app::BayesFigures figures =
        app::BayesTwoTaskTest(input, options, ThreadedRunner(settings.threads, settings.progress));
    return TwoTaskBayesReport(inputLines, figures, options, settings);
}

} // namespace cli
