// tavelkor-report two-tasks: is the gap between a person's scores on two tasks
// unusual? The unstandardised and the revised standardised difference test and
// the verdict on a dissociation, as a German report, or for every row of a
// table with --csv.
//
//   tavelkor-report two-tasks --a MEAN SD SCORE --b MEAN SD SCORE --r R --n N
//       [--level L] [--alternative less|greater|two-sided] [--alpha A] [--worse lower|higher]
//   tavelkor-report two-tasks --controls FILE --column-a NAME --column-b NAME --a SCORE --b SCORE [...]
//   tavelkor-report two-tasks --csv FILE [--delimiter=D] [--decimal-comma | --decimal-point] [...]
//
// --bayes adds the Bayesian standardised and unstandardised difference tests
// (BayesReport.h) to the report, or makes the table the Bayesian one.

#include "Arguments.h"
#include "Batch.h"
#include "BayesReport.h"
#include "ControlScores.h"
#include "FigureText.h"
#include "Subcommands.h"
#include "TwoTasks.h"
#include "TwoTasksTable.h"

#include "Metrics_Papers_German.h"
#include "NumberText.h"

#include "Errors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace cli {

namespace {

// These three agree with the exit statuses spelled out at the end of kUsage. Status 1 also ends a
// table run that was written in full but has a row with an error.
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 3;

// Written by hand, apart from the code: the default prior is set in CommandLine and the exit
// statuses in the constants above, so a change there needs the same change here.
const char* const kUsage =
    "Aufruf: tavelkor-report two-tasks --a DURCHSCHNITT SD TESTERGEBNIS --b DURCHSCHNITT SD TESTERGEBNIS\n"
    "                                  --r KORRELATION --n STICHPROBENUMFANG [OPTIONEN]\n"
    "        tavelkor-report two-tasks --controls DATEI --column-a NAME --column-b NAME\n"
    "                                  --a TESTERGEBNIS --b TESTERGEBNIS [OPTIONEN]\n"
    "        tavelkor-report two-tasks --csv DATEI [OPTIONEN]\n"
    "        tavelkor-report two-tasks --bayes [--prior calibrated|standard] ... [--csv DATEI]\n"
    "Vergleicht die Testergebnisse einer Person in zwei Aufgaben mit einer Kontrollgruppe:\n"
    "unstandardisierter und revidierter standardisierter Differenztest, Urteil über eine\n"
    "Dissoziation. Dezimaltrennzeichen ist der Punkt.\n"
    "\n"
    "Optionen:\n"
    "  --level L                  Niveau des Konfidenzintervalls, mit --bayes auch der\n"
    "                             Glaubwürdigkeitsintervalle (0.95)\n"
    "  --alternative RICHTUNG     less, greater oder two-sided: das p dieser Richtung\n"
    "  --alpha A                  Signifikanzniveau des Urteils (0.05)\n"
    "  --worse lower|higher       welche Richtung beeinträchtigt ist (lower)\n"
    "  --controls DATEI           Rohwerte der Kontrollgruppe, mit --column-a und --column-b\n"
    "  --csv DATEI                die Tabelle mit den Spalten mean_a, sd_a, score_a, mean_b,\n"
    "                             sd_b, score_b, r, n (und id) auswerten; - liest die Standardeingabe\n"
    "  --delimiter=TRENNZEICHEN   , ; oder tab; --decimal-comma, --decimal-point (mit --csv)\n"
    "  --threads N                Zahl der Threads (Vorgabe: alle Kerne); die Zahlen hängen nicht davon ab\n"
    "  -h, --help                 diese Hilfe\n"
    "\n"
    "Bayes'sche Tests (Monte-Carlo, jede Zahl mit ihrem Standardfehler):\n"
    "  --bayes                    dazu der Bayes'sche standardisierte und nicht standardisierte\n"
    "                             Differenztest; mit --csv die Tabelle mit den Spalten bayes_p_one_tailed,\n"
    "                             bayes_p_two_tailed, bayes_percent, bayes_ci_lower, bayes_ci_upper (je mit\n"
    "                             _se), seed und draws des standardisierten Tests\n"
    "  --prior calibrated|standard  die Priori beider Tests (calibrated, braucht n ab 4)\n"
    "  --draws N                  Zahl der Ziehungen, 10000 bis 100000000, auch 1e6 (1000000)\n"
    "  --seed S                   Startwert des Zufallsgenerators (20250611)\n"
    "\n"
    "Exit-Status: 0 ausgewertet; 1 ein Wert abgelehnt (mit --csv: eine Zeile mit Meldung in error);\n"
    "2 falscher Aufruf oder eine Datei, die nicht gelesen werden kann; 3 außerhalb des\n"
    "Rechenbereichs, oder die Ausgabe kann nicht geschrieben werden.\n";

// --level, --alternative and the Bayesian options are those of
// kBayesOptions, read by ApplyBayesOption.
enum OptionId {
    // The switch in Parse goes by these ids. It sees an option only after ApplyBayesOption has
    // declined it, so the options that function reads need no id here.
    kHelp, kR, kN, kAlpha, kWorse, kCsv, kDelimiter, kDecimalComma, kDecimalPoint, kControls, kColumnA, kColumnB,
    kBayes, kPrior
};

// The parsed options point into this list: it lives as long as the program.
const std::vector<KnownOption>& Options()
{
    // Built once, on the first call, and never changed afterwards. A later insertion could move
    // the elements and leave the parsed options' pointers to them dangling.
    static const std::vector<KnownOption> options = [] {
        std::vector<KnownOption> list = {
            {kHelp, "help", 'h', false},       {kR, "r", 0, true},
            {kN, "n", 0, true},                {kAlpha, "alpha", 0, true},
            {kWorse, "worse", 0, true},        {kCsv, "csv", 0, true},
            {kDelimiter, "delimiter", 0, true}, {kDecimalComma, "decimal-comma", 0, false},
            {kDecimalPoint, "decimal-point", 0, false}, {kControls, "controls", 0, true},
            {kColumnA, "column-a", 0, true},   {kColumnB, "column-b", 0, true},
            {kBayes, "bayes", 0, false},       {kPrior, "prior", 0, true},
        };
        // One list for both groups lets a single ParseArguments call accept them in any order on
        // the command line.
        list.insert(list.end(), kBayesOptions.begin(), kBayesOptions.end());
        return list;
    }();
    return options;
}

// Turns a failed write into exit status 3, so that a full disk or a closed pipe does not pass for
// success.
int WriteStdout(const std::string& text)
{
    return WriteStandardOutput(text) ? 0 : kExitFailed;
}

// For input that could be read but whose values are not accepted; a malformed command line throws
// UsageError instead. It returns the status so that callers can write "return Refuse(...)".
int Refuse(const std::string& message)
{
    std::fputs(("tavelkor-report: " + message + "\n").c_str(), stderr);
    return kExitRefused;
}

// A number on the command line: the locale-free reading, a point as the
// decimal mark, nothing after it.
double Number(const std::string& what, const std::string& text)
{
    double value = 0;
    const auto [end, ec] = platform::ReadDouble(text.data(), text.data() + text.size(), value);
    // The reading must end exactly at the end of the text: "0,5" stops at the comma and "12x" at
    // the x, and both are refused. The last test keeps out infinities and NaN, which would
    // otherwise run on into the tests.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        throw UsageError(what + " ist keine Zahl: \"" + text + "\" (Dezimalpunkt, z. B. 0.5)");
    return value;
}

// What Parse found, with numbers of the single case still as text. RunTwoTasksCommand converts
// them, after it is settled which mode applies.
struct CommandLine {
    bool help = false;
    // Empty means not given. Otherwise each holds MEAN SD SCORE in that order, or the score alone
    // with --controls.
    std::vector<std::string> a, b;  // --a and --b with their values
    // An empty optional tells an absent option from one given with an empty value, which the
    // checks at the end of Parse rely on.
    std::optional<std::string> r, n, controls, columnA, columnB, csv;
    // Its level and alternative are filled in only after the option loop, from bayesSettings.
    app::TwoTasksTableOptions options;
    app::BatchOptions table;
    // The delimiter and decimal options as the user wrote them, kept so that the message refusing
    // them without --csv can quote the first.
    std::vector<std::string> tableOptions;
    bool bayes = false;
    BayesSettings bayesSettings;
    app::BayesPrior prior = app::BayesPrior::Calibrated;
    std::vector<std::string> bayesOptions;  // as given: --prior, --seed, --draws
    std::string threadsOption;              // --threads as given
    std::string alternativeOption;          // --alternative as given
};

// --a and --b take three values (one with --controls), which the option
// parser of one value per option cannot: they are taken out first.
CommandLine Parse(int argc, char** argv)
{
    CommandLine line;
    // A first pass looks for --controls alone, since it decides how many values --a and --b take
    // and may stand after them, as in "--a 61 --b 48 --controls FILE".
    bool controls = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            break;
        controls = controls || arg == "--controls" || arg.rfind("--controls=", 0) == 0;
    }
    const std::size_t count = controls ? 1 : 3;
    // The program name and the subcommand stay in front, so that ParseArguments can start at index
    // 2 just as with the full command line.
    std::vector<char*> rest = {argv[0], argv[1]};
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // From "--" on everything is copied unread, the "--" included: an --a behind it is not
        // taken as the option.
        if (arg == "--") {
            for (; i < argc; ++i)
                rest.push_back(argv[i]);
            break;
        }
        // The form with "=" holds a single word and could not carry three values. It is refused
        // with --controls too, so that one spelling holds in both modes.
        if (arg.rfind("--a=", 0) == 0 || arg.rfind("--b=", 0) == 0)
            throw UsageError(arg.substr(0, 3) + " nimmt " + (controls ? "das Testergebnis" : "drei Werte") +
                             ", durch Leerzeichen getrennt: " + arg.substr(0, 3) +
                             (controls ? " TESTERGEBNIS" : " DURCHSCHNITT SD TESTERGEBNIS"));
        if (arg != "--a" && arg != "--b") {
            rest.push_back(argv[i]);
            continue;
        }
        std::vector<std::string>& values = arg == "--a" ? line.a : line.b;
        // At least one value is stored for each option taken, so a list that is not empty means
        // the option has been seen before.
        if (!values.empty())
            throw UsageError("die Option " + arg + " ist zweimal angegeben");
        // The last value stands at i + count and must lie before argc. With --a at index 2 and
        // three values that is index 5, so argc has to be at least 6.
        if (i + static_cast<int>(count) >= argc)
            throw UsageError("die Option " + arg + " braucht " +
                             (controls ? std::string("das Testergebnis") : std::string("drei Werte: DURCHSCHNITT SD TESTERGEBNIS")));
        for (std::size_t k = 0; k < count; ++k) {
            // Advances the outer loop's own index, so that the loop goes on behind the last value
            // and the values never reach the list for ParseArguments.
            const std::string value = argv[++i];
            // Two dashes mean the next option has begun too early, as in "--a 100 15 --r 0.6". A
            // single dash passes, since a score or mean may be negative.
            if (value.rfind("--", 0) == 0)
                throw UsageError("die Option " + arg + " braucht " +
                                 (controls ? std::string("das Testergebnis")
                                           : std::string("drei Werte: DURCHSCHNITT SD TESTERGEBNIS")));
            values.push_back(value);
        }
    }
    const Arguments arguments = ParseArguments(static_cast<int>(rest.size()), rest.data(), 2, Options());
    // Catches a surplus value: of "--a 100 15 70 5" the first three are taken above and the 5 is
    // left over here.
    if (!arguments.values.empty())
        throw UsageError("unerwarteter Wert \"" + arguments.values[0] + "\"");
    for (const auto& option : arguments.options) {
        const std::string& value = option.value;
        // True means the option has been read into bayesSettings. What remains is to note its
        // spelling where some mode refuses it; --level is not noted, as it holds in every mode.
        if (ApplyBayesOption(line.bayesSettings, option)) {
            const std::string name = option.known->name;
            if (name == "seed" || name == "draws")
                line.bayesOptions.push_back(option.given);
            else if (name == "threads")
                line.threadsOption = option.given;
            else if (name == "alternative")
                line.alternativeOption = option.given;
            continue;
        }
        switch (option.known->id) {
        case kHelp: line.help = true; break;
        case kR: line.r = value; break;
        case kN: line.n = value; break;
        case kControls: line.controls = value; break;
        case kColumnA: line.columnA = value; break;
        case kColumnB: line.columnB = value; break;
        case kCsv: line.csv = value; break;
        case kBayes: line.bayes = true; break;
        case kPrior:
            if (value == "calibrated")
                line.prior = app::BayesPrior::Calibrated;
            else if (value == "standard")
                line.prior = app::BayesPrior::Standard;
            else
                throw UsageError("--prior nimmt calibrated oder standard, nicht \"" + value + "\"");
            // Noted even when it names the default, so that --prior without --bayes is refused
            // below and not silently ignored.
            line.bayesOptions.push_back(option.given);
            break;
        case kAlpha: {
            // An empty result means the text is no level; the value is used only after that test.
            const auto alpha = app::LevelFromText(value);
            if (!alpha)
                throw UsageError("--alpha nimmt eine Zahl zwischen 0 und 1 mit Dezimalpunkt (0.05), nicht \"" + value + "\"");
            line.options.analysis.alpha = alpha->value;
            break;
        }
        case kWorse:
            if (value == "lower")
                line.options.analysis.worse = app::Worse::Lower;
            else if (value == "higher")
                line.options.analysis.worse = app::Worse::Higher;
            else
                throw UsageError("--worse nimmt lower oder higher, nicht \"" + value + "\"");
            break;
        case kDelimiter:
        case kDecimalComma:
        case kDecimalPoint:
            ApplyTableFormOption(option, line.table.delimiter, line.table.decimalMark);
            line.tableOptions.push_back(option.given);
            break;
        }
    }
    // The shared options were read into bayesSettings only, so level, direction and threads are
    // copied to where the other tests and the table look for them. This has to follow the loop:
    // before it, only the defaults would be copied.
    line.options.analysis.level = line.bayesSettings.options.level;
    line.options.alternative = line.bayesSettings.alternative;
    line.table.threads = line.bayesSettings.threads;
    // Ahead of the checks on combinations, so that --help alone does not complain of a missing
    // --a. A malformed option has already thrown by now.
    if (line.help)
        return line;
    if (!line.bayes && !line.bayesOptions.empty())
        throw UsageError(line.bayesOptions[0] + " gilt nur mit --bayes");
    // Without --bayes and --csv nothing is computed that takes a number of threads.
    if (!line.bayes && !line.csv && !line.threadsOption.empty())
        throw UsageError(line.threadsOption + " gilt nur mit --bayes oder --csv");
    // The Bayesian table gets its settings from BayesOptions, which does not pass the direction
    // on; the option would have no effect there.
    if (line.bayes && line.csv && !line.alternativeOption.empty())
        throw UsageError(line.alternativeOption + " gilt nicht mit --bayes --csv");
    // The table brings its own values. The return leaves the checks below to the single case.
    if (line.csv) {
        if (!line.a.empty() || !line.b.empty() || line.r || line.n || line.controls)
            throw UsageError("mit --csv stehen die Werte in der Tabelle, nicht auf der Befehlszeile");
        return line;
    }
    if (!line.tableOptions.empty())
        throw UsageError(line.tableOptions[0] + " gilt nur mit --csv");
    if (line.a.empty() || line.b.empty())
        throw UsageError("es fehlt " + std::string(line.a.empty() ? "--a" : "--b"));
    // The single case has two sources for means, SDs, r and n: the command line or the control
    // scores. Each branch demands its own options and refuses those of the other, so that no
    // figure has two origins.
    if (line.controls) {
        if (!line.columnA || !line.columnB)
            throw UsageError("--controls braucht --column-a und --column-b");
        if (line.r || line.n)
            throw UsageError("mit --controls kommen r und n aus den Kontrollwerten");
    } else {
        if (line.columnA || line.columnB)
            throw UsageError("--column-a und --column-b gelten nur mit --controls");
        if (!line.r || !line.n)
            throw UsageError("es fehlt " + std::string(!line.r ? "--r" : "--n"));
    }
    return line;
}

app::TwoTaskBayesOptions BayesOptions(const CommandLine& line)
{
    app::TwoTaskBayesOptions options;
    // Assigns the base part alone; the members the derived type adds keep their defaults, except
    // the prior set next.
    static_cast<app::BayesOptions&>(options) = line.bayesSettings.options;
    options.prior = line.prior;
    return options;
}

int RunTableMode(const CommandLine& line)
{
    // Requires line.csv to be set, which the caller has tested.
    const std::string& path = *line.csv;
    // Declared out here because the stream that OpenInput returns may be this one, and it has to
    // live until the table is read.
    std::ifstream file;
    std::istream* const in = OpenInput(path, file);
    if (!in)
        return kExitUsage;
    try {
        const app::TableKind kind = line.bayes ? app::TwoTasksBayesTable(BayesOptions(line))
                                               : app::TwoTasksTable(line.options);
        const app::BatchSummary summary = app::RunTable(*in, std::cout, line.table, kind);
        // The notes on encoding go to stderr, so that standard output holds nothing but the table
        // and can be piped on.
        if (summary.rowsInWindows1252 > 0)
            std::fputs(("tavelkor-report: Hinweis: " + std::to_string(summary.rowsInWindows1252) +
                        (summary.rowsInWindows1252 == 1 ? " Zeile war kein UTF-8 und wurde"
                                                        : " Zeilen waren kein UTF-8 und wurden") +
                        " als Windows-1252 gelesen.\n")
                           .c_str(),
                       stderr);
        if (summary.rowsInMacRoman > 0)
            std::fputs(("tavelkor-report: Hinweis: " + std::to_string(summary.rowsInMacRoman) +
                        (summary.rowsInMacRoman == 1 ? " Zeile war kein UTF-8 und wurde"
                                                     : " Zeilen waren kein UTF-8 und wurden") +
                        " als Mac Roman gelesen.\n")
                           .c_str(),
                       stderr);
        // Rows with an error do not stop the run: the table is complete, and the status tells a
        // script to look at its error column.
        return summary.rowsWithError > 0 ? kExitRefused : 0;
    } catch (const app::BatchError& e) {
        // Rows written before the failure may still sit in the buffer; flushing puts them out
        // ahead of the message.
        std::cout.flush();
        std::fputs((std::string("tavelkor-report: ") + e.what() + "\n").c_str(), stderr);
        return kExitUsage;
    }
}

} // namespace

int RunTwoTasksCommand(int argc, char** argv)
{
    CommandLine line;
    app::TwoTasksInput input;
    try {
        line = Parse(argc, argv);
        if (line.help)
            return WriteStdout(kUsage);
        if (line.csv)
            return RunTableMode(line);
        if (line.controls) {
            // Only the scores come from the command line here. Means, SDs, r and n stay unset
            // until the control file has been read below.
            input.a.score = Number("--a", line.a[0]);
            input.b.score = Number("--b", line.b[0]);
        } else {
            input.a = {Number("--a DURCHSCHNITT", line.a[0]), Number("--a SD", line.a[1]),
                       Number("--a TESTERGEBNIS", line.a[2])};
            input.b = {Number("--b DURCHSCHNITT", line.b[0]), Number("--b SD", line.b[1]),
                       Number("--b TESTERGEBNIS", line.b[2])};
            input.r = Number("--r", *line.r);
            const double n = Number("--n", *line.n);
            // n is read as a floating-point number, so 20.0 passes and 20.5 fails, its truncation
            // being 20. The range is tested before the cast below, because converting a value that
            // does not fit the integer type is undefined.
            if (!(n == std::trunc(n) && n >= 3 && n <= Metrics_Papers_German::kLargestSampleSize))
                return Refuse("Der Stichprobenumfang n muss eine ganze Zahl von 3 bis " +
                              std::to_string(Metrics_Papers_German::kLargestSampleSize) + " sein (eingegeben: " +
                              *line.n + ").");
            input.n = static_cast<std::int32_t>(n);
        }
    } catch (const UsageError& e) {
        return ReportUsageError(e);
    }

    // Stays empty when the figures come from the command line.
    std::string controlsNote;
    if (line.controls) {
        const std::string& path = *line.controls;
        std::ifstream file;
        std::istream* const in = OpenInput(path, file);
        if (!in)
            return kExitUsage;
        try {
            const app::TwoTaskControls c = app::ReadTwoTaskControls(*in, *line.columnA, *line.columnB);
            input.a.mean = c.meanA;
            input.a.sd = c.sdA;
            input.b.mean = c.meanB;
            input.b.sd = c.sdB;
            input.r = c.r;
            input.n = c.n;
            // For example " Kontrollwerte aus k.csv, Spalten A und B: 18 vollständige Paare, 2 mit
            // fehlendem Wert ausgelassen"; the last part appears only if pairs were left out.
            controlsNote = " Kontrollwerte aus " + (path == "-" ? std::string("der Standardeingabe") : path) +
                           ", Spalten " + *line.columnA + " und " + *line.columnB + ": " + std::to_string(c.n) +
                           " vollständige Paare";
            if (c.leftOut > 0)
                controlsNote += ", " + std::to_string(c.leftOut) + " mit fehlendem Wert ausgelassen";
        } catch (const app::TableError& e) {
            // A table that cannot be read counts as a wrong call, status 2; control scores that
            // were read but are refused give status 1 in the next handler.
            std::fputs(("tavelkor-report: " + path + ": Kontrollwerte: " + e.what() + "\n").c_str(), stderr);
            return kExitUsage;
        } catch (const app::ControlScoresRefused& e) {
            return Refuse(path + ": Kontrollwerte: " + e.what());
        }
    }

    // Placed after both sources have filled the input, so that typed values and those from control
    // scores pass the same test. An empty text means nothing is refused.
    if (const std::string refusal = app::TwoTasksRefusal(input, '.'); !refusal.empty())
        return Refuse(refusal);
    // Calibrated is the default even without --bayes, so line.bayes has to be tested too;
    // otherwise n = 3 would be refused for the plain report as well.
    if (line.bayes && line.prior == app::BayesPrior::Calibrated && input.n < 4)
        return Refuse("Der Bayes'sche Test mit kalibrierter Priori braucht n ab 4 (eingegeben: " +
                      std::to_string(input.n) + "); mit --prior standard reicht n = 3.");
    const app::TwoTasksResult result = app::ComputeTwoTasks(input, line.options.analysis, '.');
    // The whole report is gathered before anything is written, so a failure during the computation
    // leaves no half report on standard output.
    std::string out;
    for (const auto& l : app::BuildTwoTasksReport(input, result, line.options.analysis, line.options.alternative,
                                                  controlsNote, '.'))
        out += l + '\n';
    if (line.bayes) {
        // The two Bayesian tests as sections after the report, which has shown the inputs.
        for (const bool standardised : {true, false})
            out += RunTwoTaskBayes(BayesInput(input), {}, standardised, line.prior, line.bayesSettings);
    }
    return WriteStdout(out);
}

} // namespace cli
