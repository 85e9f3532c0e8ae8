/*
 * Turns the command-line options of the Bayesian tests into settings, runs the batches of draws on
 * several threads and passes the figures on as a report or as table cells. ApplyBayesOption fills
 * a BayesSettings one option at a time; RunTwoTaskBayes copies it into the options of the test,
 * gives the core a runner made by ThreadedRunner and formats the outcome. Within a run the threads
 * share one counter that hands out batches and one mutex that guards progress and failure.
 */
#include "BayesReport.h"

#include "BayesText.h"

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

// The ids run from 1000 to 1004; a subcommand that appends these options must keep its own ids out
// of that range.
enum BayesOptionId { kLevel = kBayesOptionFirstId, kAlternative, kSeed, kDraws, kThreads };

} // namespace

const std::vector<KnownOption> kBayesOptions = {
    {kLevel, "level", 0, true},     {kAlternative, "alternative", 0, true}, {kSeed, "seed", 0, true},
    {kDraws, "draws", 0, true},     {kThreads, "threads", 0, true},
};

unsigned ThreadsFromText(const std::string& value)
{
    const auto threads = app::BayesCountFromText(value, 1024);
    // Zero needs its own check because it lies within the upper bound given to the parser. In
    // BayesSettings 0 means all cores, which the user gets by leaving the option out.
    if (!threads || *threads == 0)
        throw UsageError("--threads nimmt eine ganze Zahl von 1 bis 1024, nicht \"" + value + "\"");
    return static_cast<unsigned>(*threads);
}

// Each value is stored only after its check, so a throw leaves the earlier setting in place. With
// false nothing has changed, and the caller can match the option against its own.
bool ApplyBayesOption(BayesSettings& settings, const GivenOption& option)
{
    const std::string& value = option.value;
    switch (option.known->id) {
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
        const auto seed = app::BayesCountFromText(value, UINT64_MAX);
        if (!seed)
            throw UsageError("--seed nimmt eine ganze Zahl von 0 bis " + std::to_string(UINT64_MAX) + ", nicht \"" +
                             value + "\"");
        settings.options.seed = *seed;
        return true;
    }
    case kDraws: {
        const auto draws = app::BayesCountFromText(value, app::kMostBayesDraws);
        // The parser only gets the upper bound, so the lower one is checked here: 9999 is refused,
        // 10000 passes.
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
    // hardware_concurrency may return 0 where the number of cores is unknown; the maximum keeps at
    // least the calling thread.
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    // Decided once, when the runner is made: standard error redirected to a file gets no carriage
    // returns or escape sequences.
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
        // Every thread runs this same loop. It captures the locals by reference, so all helpers
        // must be joined before the runner returns.
        auto work = [&] {
            for (;;) {
                // The atomic increment gives each index to one thread only, and a quick thread
                // simply takes more batches. The task runs outside the lock, so it must bear
                // concurrent calls with different indices.
                const int index = next++;
                if (index >= count)
                    return;
                try {
                    task(index);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!failure)
                        failure = std::current_exception();
                    // Moves the counter to the end: the other threads finish the batch they are
                    // on, then find no more work. The exception is kept for the calling thread, as
                    // one that escapes a std::thread ends the program.
                    next = count;
                    return;
                }
                std::lock_guard lock(mutex);
                ++done;
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                if (showProgress && done < count && seconds > 0.5 && seconds > lastShown + 0.25) {
                    lastShown = seconds;
                    shown = true;
                    // Assumes the remaining batches take as long as those done: 40 of 100 after 50
                    // s gives 50 * 60 / 40 = 75 s, shown as "40 %, noch 1:15". `done` is at least
                    // 1 here, having just been incremented.
                    const auto left = static_cast<long long>(seconds * (count - done) / done + 0.5);
                    const std::string line = "\rZiehungen: " + std::to_string(100 * done / count) + " %, noch " +
                                             std::to_string(left / 60) + ":" + (left % 60 < 10 ? "0" : "") +
                                             std::to_string(left % 60) + "\033[K";
                    std::fputs(line.c_str(), stderr);
                }
            }
        };
        std::vector<std::thread> helpers;
        // One less than the threads wanted, because the calling thread works too: 8 threads for 3
        // batches start 2 helpers.
        const unsigned helperCount = std::min<unsigned>(threads, static_cast<unsigned>(count)) - 1;
        for (unsigned i = 0; i < helperCount; ++i)
            helpers.emplace_back(work);
        work();
        for (auto& helper : helpers)
            helper.join();
        // The progress line is erased before a failure is rethrown, so that an error message
        // starts on an empty line.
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
    // The order must match kBayesFigureColumns: five figures, each followed by its error, then
    // seed and draws, twelve texts in all.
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
    return app::DeficitBayesReport(inputLines, figures, settings.alternative, '.');
}

std::string TwoTaskBayesReport(const std::vector<std::string>& inputLines, const app::BayesFigures& figures,
                               const app::TwoTaskBayesOptions& options, const BayesSettings& settings)
{
    return app::TwoTaskBayesReport(inputLines, figures, options, settings.alternative, '.');
}

std::string RunTwoTaskBayes(const app::TwoTaskInput& input, const std::vector<std::string>& inputLines,
                            bool standardised, app::BayesPrior prior, const BayesSettings& settings)
{
    app::TwoTaskBayesOptions options;
    // Assigns only the base part (level, seed, draws); the two fields of the two-task test are set
    // separately below.
    static_cast<app::BayesOptions&>(options) = settings.options;
    options.standardised = standardised;
    options.prior = prior;
    const app::BayesFigures figures =
        app::BayesTwoTaskTest(input, options, ThreadedRunner(settings.threads, settings.progress));
    return TwoTaskBayesReport(inputLines, figures, options, settings);
}

} // namespace cli
