// tavelkor-report power: the power of the single-case test for a planned
// number of controls, a table of it over a range of n, or the smallest n that
// reaches a target power; as a German text, as CSV (--csv), and as a picture
// of the power against n (--plot). The figures are the core's (Power.h).

#include "Arguments.h"
#include "Subcommands.h"

#include "Files.h"
#include "NumberText.h"
#include "Power.h"
#include "PowerPicture.h"
#include "PowerPlan.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace cli {

namespace {

// A refused value and a failed run have statuses of their own; for a wrong call the status is
// whatever ReportUsageError returns.
constexpr int kExitRefused = 1;
constexpr int kExitFailed = 3;

// The limits and defaults in this text are literals. A change to kDefaultLargestSampleSize or
// kLargestAlpha has to be carried over here by hand.
const char* const kPowerUsage =
    "Aufruf: tavelkor-report power --mean M --sd S --score X --n N [OPTIONEN]\n"
    "        tavelkor-report power --mean M --sd S --score X --n A:B [OPTIONEN]\n"
    "        tavelkor-report power --mean M --sd S --score X --target-power P [--max-n K] [OPTIONEN]\n"
    "Die Power des Einzelfalltests (modifizierter t-Test) für eine Kontrollgruppe von n Personen,\n"
    "exakt über die nichtzentrale t-Verteilung: die Wahrscheinlichkeit, dass der Test eine Person\n"
    "mit dem Testergebnis X auffällig findet, wenn die Kontrollen aus N(M, S²) stammen.\n"
    "\n"
    "  --mean M               Durchschnitt der Population der Kontrollen\n"
    "  --sd S                 ihre Standardabweichung (größer als 0)\n"
    "  --score X              das Testergebnis der Person\n"
    "  --n N                  Stichprobenumfang der Kontrollgruppe (3 bis 1000000)\n"
    "  --n A:B                eine Tabelle der Power für n von A bis B\n"
    "  --target-power P       statt --n: das kleinste n, dessen Power P erreicht (0 < P < 1)\n"
    "  --max-n K              bis zu welchem n gesucht wird (Vorgabe 10000, höchstens 1000000)\n"
    "  --alpha A              Signifikanzniveau, 0 < A <= 0.5 (Vorgabe 0.05)\n"
    "  --alternative R        less, greater oder two-sided (Vorgabe less)\n"
    "  --case F               random: das Testergebnis streut um X mit der Standardabweichung S\n"
    "                         (wie in veröffentlichten Power-Tabellen; Vorgabe);\n"
    "                         fixed: die Person hat genau das Testergebnis X\n"
    "  --csv                  als CSV: n,alpha,alternative,case,power, eine Zeile je n\n"
    "  --plot DATEI.svg       die Power gegen n als Bild in DATEI.svg; - auf die Standardausgabe\n"
    "  -h, --help             diese Hilfe\n"
    "\n"
    "Exit-Status: 0 berechnet; 1 ein Wert abgelehnt; 2 falscher Aufruf; 3 außerhalb des\n"
    "Rechenbereichs, oder die Ausgabe kann nicht geschrieben werden.\n";

// These ids also serve as indices, into kPowerOptions and into the values array in Read, so their
// order has to match the option table and kPlot has to stay last.
enum Id { kHelp, kMean, kSd, kScore, kN, kAlpha, kAlternative, kCase, kTarget, kMaxN, kCsv, kPlot };

// One entry per Id, in the same order: Read takes the name of a missing required option from the
// position of its id. The last member tells whether the option takes a value.
const std::vector<KnownOption> kPowerOptions = {
    {kHelp, "help", 'h', false},       {kMean, "mean", 0, true},      {kSd, "sd", 0, true},
    {kScore, "score", 0, true},        {kN, "n", 0, true},            {kAlpha, "alpha", 0, true},
    {kAlternative, "alternative", 0, true}, {kCase, "case", 0, true}, {kTarget, "target-power", 0, true},
    {kMaxN, "max-n", 0, true},         {kCsv, "csv", 0, false},       {kPlot, "plot", 0, true},
};

// A value that is refused: its message goes to standard error, exit 1.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole text has to be consumed: \"1,5\" leaves characters unread after the 1 and is refused,
// as are infinities and NaN. Later range checks can therefore count on a finite number.
double Number(const std::string& option, const std::string& text)
{
    double value = 0;
    const auto r = platform::ReadDouble(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(value))
        throw Refused("--" + option + ": \"" + text + "\" ist keine Zahl (endlich, mit Punkt als Dezimaltrennzeichen)");
    return value;
}

// Plain digits are summed exactly in integers; other text gets a second chance as a floating-point
// number with a whole value. A negative number passes here, so that the caller's range check can
// refuse it with a more fitting message.
std::int64_t WholeNumber(const std::string& option, const std::string& text)
{
    std::int64_t value = 0;
    // Twelve digits reach at most 999999999999, which keeps the sum below far from overflowing 64
    // bits.
    bool digits = !text.empty() && text.size() <= 12;
    for (const char c : text)
        digits = digits && c >= '0' && c <= '9';
    if (digits)
        for (const char c : text)
            value = value * 10 + (c - '0');
    if (!digits) {
        // A negative or fractional number is a number, but not a sample size.
        double number = 0;
        const auto r = platform::ReadDouble(text.data(), text.data() + text.size(), number);
        // \"-5\" gives -5 and \"1e3\" gives 1000, while \"20.5\" differs from its floor and is
        // refused. The bound keeps the cast within 64 bits, and infinity, which equals its own
        // floor, fails it.
        if (r.ec == std::errc() && r.ptr == text.data() + text.size() && number == std::floor(number) &&
            std::fabs(number) < 1e12)
            return static_cast<std::int64_t>(number);
        throw Refused("--" + option + ": \"" + text + "\" ist keine ganze Zahl");
    }
    return value;
}

// An empty problem text means the value is accepted; anything else ends the reading with the
// option's name in front.
void Check(const std::string& option, const std::string& problem)
{
    if (!problem.empty())
        throw Refused("--" + option + ": " + problem);
}

// Unless help is set, Read leaves it in one of two states: first and last both set, equal for a
// single n, or target set with maxN as the search limit. Run tells them apart by first alone.
struct Request {
    app::PowerQuestion question;
    std::optional<std::int32_t> first, last;  // --n N or --n A:B
    std::optional<double> target;
    std::int32_t maxN = app::kDefaultLargestSampleSize;
    bool csv = false;
    std::optional<std::string> plot;
    bool help = false;
};

// Faults of the call are looked for before any value is read, so \"--mean abc\" without --sd is
// reported as the missing option, not as a bad number. Values are then converted first and
// range-checked second, because the checks look at the question as a whole.
Request Read(int argc, char** argv)
{
    const Arguments arguments = ParseArguments(argc, argv, 2, kPowerOptions);
    if (!arguments.values.empty())
        throw UsageError("power nimmt nur Optionen, nicht \"" + arguments.values[0] + "\"");
    Request r;
    // Indexed by Id; the slots of help and csv stay empty because those go to flags. If an option
    // occurs twice in the list, the later value replaces the earlier one.
    std::optional<std::string> values[kPlot + 1];
    for (const auto& o : arguments.options) {
        if (o.known->id == kHelp)
            r.help = true;
        else if (o.known->id == kCsv)
            r.csv = true;
        else
            values[o.known->id] = o.value;
    }
    // Help wins over missing or conflicting options, but not over a stray positional argument,
    // which has already thrown above.
    if (r.help)
        return r;
    for (const Id required : {kMean, kSd, kScore})
        if (!values[required])
            throw UsageError("power braucht --" + std::string(kPowerOptions[static_cast<std::size_t>(required)].name));
    if (values[kN] && values[kTarget])
        throw UsageError("--n und --target-power schließen einander aus");
    if (!values[kN] && !values[kTarget])
        throw UsageError("power braucht --n oder --target-power");
    if (values[kMaxN] && !values[kTarget])
        throw UsageError("--max-n gilt nur mit --target-power");

    app::PowerQuestion& q = r.question;
    q.mean = Number("mean", *values[kMean]);
    q.sd = Number("sd", *values[kSd]);
    q.score = Number("score", *values[kScore]);
    if (values[kAlternative]) {
        const auto a = app::AlternativeFromText(*values[kAlternative]);
        if (!a)
            throw Refused("--alternative: \"" + *values[kAlternative] + "\" ist nicht erlaubt: less, greater oder two-sided");
        q.alternative = *a;
    }
    if (values[kCase]) {
        const auto c = app::PowerCaseFromText(*values[kCase]);
        if (!c)
            throw Refused("--case: \"" + *values[kCase] + "\" ist nicht erlaubt: random oder fixed");
        q.powerCase = *c;
    }
    if (values[kAlpha]) {
        const auto level = app::LevelFromText(*values[kAlpha]);
        // Text that LevelFromText does not take is tried as a plain number, so 0.7 gets as far as
        // the range check below while a word is refused here.
        q.alpha = level ? level->value : Number("alpha", *values[kAlpha]);
    }
    // The checks in the order of the inputs, each naming its option.
    if (!(q.sd > 0))
        Check("sd", app::PowerQuestionProblem(q));
    // PowerQuestionProblem judges the whole question and does not say which option is at fault, so
    // the known ranges of sd and alpha are tested here to pick the name.
    if (!(q.alpha > 0 && q.alpha <= app::kLargestAlpha))
        Check("alpha", app::PowerQuestionProblem(q));
    // With sd and alpha in range, whatever problem is left is reported under score.
    Check("score", app::PowerQuestionProblem(q));

    if (values[kN]) {
        const std::string& text = *values[kN];
        // Only the first colon splits: \"10:20\" gives 10 and 20, while in \"10:20:30\" the right
        // part \"20:30\" is no whole number and is refused.
        const auto colon = text.find(':');
        if (colon == std::string::npos) {
            const std::int64_t n = WholeNumber("n", text);
            Check("n", app::SampleSizeProblem(n));
            // The narrowing to 32 bits has to follow Check, since WholeNumber can return values
            // far beyond that range.
            r.first = r.last = static_cast<std::int32_t>(n);
        } else {
            const std::int64_t a = WholeNumber("n", text.substr(0, colon));
            const std::int64_t b = WholeNumber("n", text.substr(colon + 1));
            Check("n", app::SampleSizeRangeProblem(a, b));
            r.first = static_cast<std::int32_t>(a);
            r.last = static_cast<std::int32_t>(b);
        }
    } else {
        const auto level = app::LevelFromText(*values[kTarget]);
        const double target = level ? level->value : Number("target-power", *values[kTarget]);
        Check("target-power", app::TargetPowerProblem(target));
        r.target = target;
        if (values[kMaxN]) {
            const std::int64_t maxN = WholeNumber("max-n", *values[kMaxN]);
            Check("max-n", app::LargestSampleSizeProblem(maxN));
            r.maxN = static_cast<std::int32_t>(maxN);
        }
    }
    r.plot = values[kPlot];
    return r;
}

int Write(const std::string& text)
{
    return WriteStandardOutput(text) ? 0 : kExitFailed;
}

std::string Echo(double v) { return platform::ShortestText(v); }

// Fields follow the header line written in Run, so both have to change together. Numbers use a
// point as decimal mark, which leaves the comma free as the separator.
std::string CsvRow(const app::PowerQuestion& q, std::int32_t n, long double power)
{
    return std::to_string(n) + "," + Echo(q.alpha) + "," + app::AlternativeName(q.alternative) + "," +
           app::PowerCaseName(q.powerCase) + "," + app::PowerText(power, '.') + "\n";
}

// Where a scan is long and someone watches standard error (and the result
// does not go to the same terminal), the n reached, redrawn at most four times
// a second and cleared at the end.
class ScanNote {
public:
    // Both streams are examined once, at the start. With standard output on a terminal nothing is
    // drawn, so the note cannot mix with the result there.
    ScanNote() : shown_(::isatty(STDERR_FILENO) && !::isatty(STDOUT_FILENO)), start_(Clock::now()) {}
    // The line is erased only if something was drawn, which keeps escape sequences out of a
    // redirected standard error.
    ~ScanNote()
    {
        if (drawn_)
            std::fputs("\r\033[K", stderr);
    }
    bool operator()(std::int32_t n, std::int32_t last)
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        // The first second passes silently, so short scans show nothing. After a drawing at 1.1 s
        // the next one comes at the first call later than 1.35 s.
        if (shown_ && seconds > 1 && seconds > lastDrawn_ + 0.25) {
            lastDrawn_ = seconds;
            drawn_ = true;
            std::fputs(("\rn = " + std::to_string(n) + " von " + std::to_string(last) + "\033[K").c_str(), stderr);
        }
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_;
    double lastDrawn_ = 0;
};

// The picture is built completely before the output is opened or written.
int WritePlot(const std::string& path, const app::PowerPictureContent& content)
{
    const std::string svg = app::PowerPicture(content, '.');
    return WriteOutput(path, svg) ? 0 : kExitFailed;
}

// Turns the request into a plan, computes it, and builds the text or CSV in memory before anything
// goes to standard output. An exception from the computation therefore leaves no half-written
// result.
int Run(const Request& r)
{
    const app::PowerQuestion& q = r.question;
    app::PowerPlanRequest request;
    request.question = q;
    if (r.first) {
        request.first = *r.first;
        request.last = *r.last;
    } else {
        request.target = r.target;
        request.maxN = r.maxN;
    }
    // Declared outside the call because the callback refers to it. If the computation throws,
    // unwinding clears the drawn line before RunPowerCommand prints its message.
    ScanNote note;
    const app::PowerPlan plan =
        app::ComputePowerPlan(request, [&](std::int32_t n, std::int32_t last) { note(n, last); });
    std::string out;
    if (r.csv) {
        out = "n,alpha,alternative,case,power\n";
        for (const auto& p : plan.rows)
            out += CsvRow(q, p.n, p.power);
        // The CSV rows have no place for a missed target, so this goes to standard error and the
        // data stays parseable. The exit status is unaffected.
        if (plan.sampleSize && !plan.sampleSize->reached)
            std::fputs(("tavelkor-report: " + app::PowerTargetMissed(request, plan, '.') + "\n").c_str(), stderr);
    } else {
        out = app::PowerPlanHeading(q, '.') + app::PowerPlanResult(request, plan, '.');
    }
    if (r.plot) {
        // The picture goes first: if it cannot be written, the command ends with that status and
        // prints no figures.
        if (const int status = WritePlot(*r.plot, app::PowerPlanPicture(request, plan)); status != 0)
            return status;
        // The picture has taken standard output, so the text or CSV is dropped rather than
        // appended to the SVG.
        if (*r.plot == "-")
            return 0;
    }
    return Write(out);
}

} // namespace

// Reading and computing have separate try blocks, so that a refused value, a wrong call and a
// failed computation each lead to their own message and status.
int RunPowerCommand(int argc, char** argv)
{
    Request request;
    try {
        request = Read(argc, argv);
    } catch (const UsageError& e) {
        return ReportUsageError(e);
    } catch (const Refused& e) {
        std::fputs(("tavelkor-report: " + std::string(e.what()) + "\n").c_str(), stderr);
        return kExitRefused;
    }
    // Has to come before Run: a help request returns from Read with neither a sample size nor a
    // target set.
    if (request.help)
        return Write(kPowerUsage);
    try {
        return Run(request);
    } catch (const std::exception& e) {
        // Beyond the library's range (a non-centrality above 65536) or a
        // floating-point fault.
        std::fputs(("tavelkor-report: power: " + std::string(e.what()) +
                    " (außerhalb des Rechenbereichs der nichtzentralen t-Verteilung)\n")
                       .c_str(),
                   stderr);
        return kExitFailed;
    }
}

} // namespace cli
