// tavelkor-report bayes: the Bayesian test for a deficit, by Monte Carlo.
//
//   tavelkor-report bayes [OPTIONS] [--] MEAN SD N SCORE
//   tavelkor-report bayes --csv FILE [OPTIONS]
//   tavelkor-report bayes --controls FILE [--column NAME] [OPTIONS] [--] SCORE   (also with --csv)
//
// The four values go through the worksheet's entry checks, as for the
// single-case report. With --csv every row of the table (the columns of the
// single-case table) gets the Bayesian figures with their Monte Carlo errors,
// through the same table pipeline (see Batch.h); each row's draws are its own,
// so that the figures are the same whatever the number of threads.

#include "Arguments.h"
#include "Batch.h"
#include "BayesReport.h"
#include "BayesText.h"
#include "ControlsOption.h"
#include "CsvTable.h"
#include "FigureText.h"
#include "RowAnalysis.h"
#include "ComputeCommand.h"
#include "Metrics_Papers_German.h"
#include "NumberText.h"
#include "Report.h"
#include "Subcommands.h"

#include "Errors.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace cli {

namespace {

// A refused value and a table with at least one faulty row both give 1, so a script can tell them
// from a wrong call.
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 3;

const char* const kBayesUsage =
    "Aufruf: tavelkor-report bayes [OPTIONEN] DURCHSCHNITT STANDARDABWEICHUNG STICHPROBENUMFANG TESTERGEBNIS\n"
    "Der Bayes'sche Test auf ein Defizit (Priori ∝ 1/σ²) als Monte-Carlo-Schätzung: p einseitig und\n"
    "zweiseitig (zweimal der kleinere Schwanz), der Prozentsatz unter dem Testergebnis und z_cc mit\n"
    "ihren Glaubwürdigkeitsintervallen, jede Zahl mit ihrem Monte-Carlo-Standardfehler und nur den\n"
    "Stellen, die er trägt. Dezimaltrennzeichen ist der Punkt.\n"
    "\n"
    "Aufruf: tavelkor-report bayes --csv DATEI [OPTIONEN]\n"
    "Wertet jede Zeile einer CSV-Tabelle mit den Spalten mean, sd, n, score (und id) aus; Spalten\n"
    "bayes_p_one_tailed, bayes_p_two_tailed, bayes_percent, bayes_ci_lower, bayes_ci_upper, jede mit\n"
    "ihrem Standardfehler in einer Spalte mit _se, dazu seed und draws.\n"
    "\n"
    "Aufruf: tavelkor-report bayes --controls KONTROLLWERTE [--column SPALTE] [OPTIONEN] TESTERGEBNIS\n"
    "        tavelkor-report bayes --controls KONTROLLWERTE [--column SPALTE] --csv DATEI [OPTIONEN]\n"
    "Durchschnitt, Standardabweichung und Stichprobenumfang aus den Rohwerten der Kontrollgruppe:\n"
    "eine Zahl je Zeile, oder mit --column die Spalte SPALTE einer Tabelle; - liest die Standardeingabe.\n"
    "Die Tabelle von --csv braucht dann nur die Spalte score (und id).\n"
    "\n"
    "Optionen:\n"
    "  --level L            Niveau der Glaubwürdigkeitsintervalle, 0 < L < 1 (Vorgabe 0.95)\n"
    "  --alternative A      less, greater oder two-sided: nur das p dieser Richtung (nicht mit --csv)\n"
    "  --draws N            Zahl der Ziehungen, 10000 bis 100000000, auch 1e6 (Vorgabe 1000000)\n"
    "  --seed S             Startwert des Zufallsgenerators, 0 bis 18446744073709551615 (Vorgabe 20250611)\n"
    "  --threads N          Zahl der Threads (Vorgabe: alle Kerne); die Zahlen hängen nicht davon ab\n"
    "  --csv DATEI          die Tabelle in DATEI auswerten; - liest die Standardeingabe\n"
    "  --controls DATEI     die Rohwerte der Kontrollgruppe aus DATEI; - liest die Standardeingabe\n"
    "  --column SPALTE      die Spalte der Kontrollwerte in einer Tabelle mit Kopfzeile\n"
    "  --delimiter=TRENNZEICHEN, --decimal-comma, --decimal-point   wie beim Aufruf ohne bayes\n"
    "  -h, --help           diese Hilfe\n"
    "  --                   Ende der Optionen: was folgt, sind Werte (auch solche mit -)\n"
    "\n"
    "Exit-Status: 0 ausgewertet; 1 ein Wert abgelehnt; 2 falscher Aufruf oder die Tabelle kann nicht\n"
    "gelesen werden; 3 außerhalb des Rechenbereichs, oder der Bericht kann nicht geschrieben werden.\n";

// Numbers for the options that Parse handles itself. The entries of kBayesOptions are recognised
// by ApplyBayesOption before the switch sees them.
enum OptionId { kHelp, kCsv, kDelimiter, kDecimalComma, kDecimalPoint, kControls, kColumn };

// The parsed options point into this list: it lives as long as the program.
const std::vector<KnownOption>& BayesCommandOptions()
{
    // Built once, on the first call, and not changed afterwards. Growing the list later could move
    // its entries and leave the pointers in GivenOption dangling.
    static const std::vector<KnownOption> options = [] {
        std::vector<KnownOption> list = {
            {kHelp, "help", 'h', false},
            {kCsv, "csv", 0, true},
            {kDelimiter, "delimiter", 0, true},
            {kDecimalComma, "decimal-comma", 0, false},
            {kDecimalPoint, "decimal-point", 0, false},
            {kControls, "controls", 0, true},
            {kColumn, "column", 0, true},
        };
        list.insert(list.end(), kBayesOptions.begin(), kBayesOptions.end());
        return list;
    }();
    return options;
}

// The command line after sorting. An absent optional means that the option was not given, which
// differs from an option given with an empty value.
struct CommandLine {
    bool help = false;
    BayesSettings settings;
    std::optional<std::string> csv;
    std::optional<std::string> controls;  // --controls FILE
    std::optional<std::string> column;    // --column NAME
    app::BatchOptions table;
    // Options tied to the presence of --csv, as the user wrote them. A leading "!" marks one that
    // is forbidden with --csv; the others require it.
    std::vector<std::string> tableOptions;
    std::vector<std::string> values;
};

// Reads from argv[2], after the program and subcommand names. Whether options fit together is
// checked only after all have been read, so their order on the command line does not matter.
CommandLine Parse(int argc, char** argv)
{
    const Arguments arguments = ParseArguments(argc, argv, 2, BayesCommandOptions());
    CommandLine line;
    for (const auto& option : arguments.options) {
        if (ApplyBayesOption(line.settings, option)) {
            // The conversion to std::string makes this compare the text; two const char pointers
            // would be compared by address.
            if (option.known->name == std::string("alternative"))
                line.tableOptions.push_back("!" + option.given);
            continue;
        }
        const std::string& value = option.value;
        switch (option.known->id) {
        case kHelp: line.help = true; break;
        case kCsv: line.csv = value; break;
        case kControls: line.controls = value; break;
        case kColumn: line.column = value; break;
        case kDelimiter:
        case kDecimalComma:
        case kDecimalPoint:
            ApplyTableFormOption(option, line.table.delimiter, line.table.decimalMark);
            line.tableOptions.push_back(option.given);
            break;
        default: break;
        }
    }
    line.values = arguments.values;
    // Help skips the checks of combinations below, so "--help --column x" still shows the help.
    // Unknown or repeated options have already been refused by ParseArguments.
    if (line.help)
        return line;
    // "--alternative" is stored as "!--alternative" and refused when --csv is present, with the
    // mark cut off for the message. "--delimiter" is stored as it is and refused when --csv is
    // absent.
    for (const auto& given : line.tableOptions) {
        if (given[0] == '!') {
            if (line.csv)
                throw UsageError(given.substr(1) + " gilt nicht mit --csv");
        } else if (!line.csv) {
            throw UsageError(given + " gilt nur mit --csv");
        }
    }
    if (line.csv && !line.values.empty())
        throw UsageError("mit --csv stehen keine Werte auf der Befehlszeile (\"" + line.values[0] + "\")");
    if (line.column && !line.controls)
        throw UsageError("--column gilt nur mit --controls");
    // After this check a call with --controls and without --csv has exactly one value, which
    // RunBayesCommand relies on when it reads values[0].
    if (line.controls && !line.csv) {
        if (line.values.empty())
            throw UsageError("mit --controls fehlt das Testergebnis der Person");
        if (line.values.size() > 1)
            throw UsageError("mit --controls steht nur das Testergebnis auf der Befehlszeile, nicht \"" +
                             line.values[1] + "\"");
    }
    return line;
}

int Write(const std::string& text)
{
    return WriteStandardOutput(text) ? 0 : kExitFailed;
}

// The table's columns: the one-score table's inputs echoed, each Bayesian
// figure and its error, then the seed and the draws.
std::vector<std::string_view> BayesColumns()
{
    // The order must match the fields that the row function in BayesTable puts together: the four
    // inputs, then the figures. The id and the error text are handed to AppendTableRow separately.
    std::vector<std::string_view> columns = {"id", "mean", "sd", "n", "score"};
    columns.insert(columns.end(), kBayesFigureColumns.begin(), kBayesFigureColumns.end());
    columns.push_back("error");
    return columns;
}

// The Bayesian table: the one-score table's inputs and checks, the Bayesian
// figures in place of the exact ones.
app::TableKind BayesTable(const app::BayesOptions& options)
{
    // Shared ownership keeps the method alive in the returned TableKind after this function has
    // ended, including in copies of its row function.
    auto method = std::make_shared<app::RowMethod>();
    // The options are captured by value because this function object outlives the call, and it may
    // run on several threads at once. The threads are spent on the rows, so a row's test gets
    // RunBatchesInTurn where the single report uses a ThreadedRunner.
    method->figures = [options](const app::AcceptedRow& row, char mark) {
        return BayesTableFields(
            app::BayesDeficitTest({row.mean, row.sd, row.n, row.score}, options, app::RunBatchesInTurn), mark);
    };
    const std::size_t figureCount = kBayesFigureColumns.size();
    return app::TableKind{
        app::OneScoreTable().inputColumns,
        BayesColumns(),
        [method, figureCount](std::string& out, const app::Row& row, const app::Layout& layout,
                              const app::OutputForm& form) {
            // AnalyseRow applies the entry checks and calls the method's figures for a row that
            // passes them.
            const app::RowOutcome outcome = app::AnalyseRow(row, layout, form, method.get());
            std::vector<std::string> fields;
            // An input that has no value becomes an empty cell; the others are echoed with the
            // decimal mark of the result table.
            for (const auto& value : outcome.values)
                fields.push_back(value ? app::EchoText(*value, form.decimalMark) : std::string());
            // Adds exactly figureCount cells even when the row was refused or the method gave
            // fewer figures. Without the empty cells the following columns would shift to the
            // left.
            for (std::size_t i = 0; i < figureCount; ++i)
                fields.push_back(outcome.analysed && i < outcome.methodFigures.size() ? outcome.methodFigures[i]
                                                                                       : std::string());
            app::AppendTableRow(out, layout, form, outcome.id, fields, outcome.message);
            // True counts the row as faulty in the summary, which decides the exit status in
            // RunTable.
            return !outcome.message.empty();
        },
    };
}

// Runs the whole table to standard output and turns the outcome into an exit status: 0 when no row
// has a message, 1 when at least one has, 2 when the input cannot be opened or the run throws
// BatchError.
int RunTable(CommandLine& line)
{
    const std::string& path = *line.csv;
    // Declared here because the stream returned by OpenInput may be this very object, which must
    // stay open until the run is over.
    std::ifstream file;
    std::istream* const in = OpenInput(path, file);
    if (!in)
        return kExitUsage;
    app::BatchOptions& options = line.table;
    options.threads = line.settings.threads;
    // The layout reaches the row function through its kind, so this object has to live until the
    // run has ended.
    const app::TableKind kind = BayesTable(line.settings.options);
    // Every row takes a while: the rows done, where someone watches standard
    // error and the result table goes elsewhere.
    if (::isatty(STDERR_FILENO) && !::isatty(STDOUT_FILENO)) {
        // Time of the last display in seconds, with -1 for none yet. It is shared so that copies
        // of the callback keep one common time.
        auto lastShown = std::make_shared<double>(-1);
        options.progress = [lastShown](const app::BatchProgress& p) {
            if (p.finished) {
                // Clears the counter only if one was shown, so a quick run leaves the terminal
                // untouched.
                if (*lastShown >= 0)
                    std::fputs("\r\033[K", stderr);
                return;
            }
            // Nothing appears in the first half second, and later displays are at least a quarter
            // of a second apart: after one at 0.6 s the next comes at 0.85 s or later.
            if (p.seconds < 0.5 || p.seconds < *lastShown + 0.25)
                return;
            *lastShown = p.seconds;
            // The carriage return goes back to the start of the line and the escape sequence
            // erases what is left of the previous text.
            std::fputs(("\r" + std::to_string(p.rowsDone) + " Zeilen\033[K").c_str(), stderr);
        };
    }
    try {
        const app::BatchSummary summary = app::RunTable(*in, std::cout, options, kind);
        // The table is complete in this case too; status 1 only says that some row has a message
        // in its error column.
        return summary.rowsWithError > 0 ? kExitRefused : 0;
    } catch (const app::BatchError& e) {
        // Flushed before the message, so that rows already written come ahead of it when both
        // streams go to the same place.
        std::cout.flush();
        std::fputs((std::string("tavelkor-report: ") + e.what() + "\n").c_str(), stderr);
        return kExitUsage;
    }
}

} // namespace

// Parses the call, loads the control sample if one is named, then either hands over to RunTable or
// checks four values and writes a single report. Each step that fails returns its own exit status
// at once.
int RunBayesCommand(int argc, char** argv)
{
    CommandLine line;
    try {
        line = Parse(argc, argv);
    } catch (const UsageError& e) {
        return ReportUsageError(e);
    }
    if (line.help)
        return Write(kBayesUsage);
    std::optional<app::SampleStatistics> controls;
    if (line.controls) {
        // LoadControls sets the status when it returns no sample, and that status becomes the
        // program's.
        int status = 0;
        const std::optional<app::ControlSample> sample =
            LoadControls(*line.controls, line.column.value_or(""), status);
        if (!sample)
            return status;
        controls = sample->statistics;
    }
    if (line.csv) {
        // Every row then uses these statistics, and the table needs only its score column.
        line.table.controls = controls;
        return RunTable(line);
    }
    if (controls) {
        // The sample's values as they were used, in the shortest form that
        // reads back to the same double, and the score.
        line.values = {platform::ShortestText(controls->mean), platform::ShortestText(controls->sd),
                       std::to_string(controls->n), line.values[0]};
    }
    // Only typed values can fail this test, since the controls case has just filled in all four.
    if (line.values.size() != 4) {
        std::fputs(kBayesUsage, stderr);
        return kExitUsage;
    }
    namespace M = Metrics_Papers_German;
    std::vector<app::EntryRow> rows;
    for (std::size_t row = 0; row < 4; ++row) {
        const std::string& text = line.values[row];
        // A field takes no more than 6 characters, as on the worksheet (the
        // control sample's values are no typed fields).
        if ((!controls || row == 3) && M::CharacterCount(text) > 6) {
            M::LimitInputLength(text);
            return kExitRefused;
        }
        rows.push_back({app::kRowCaptions[row], text});
    }
    // The report's input lines come from the texts, not from the parsed numbers, so they show the
    // values as they were entered.
    const std::vector<std::string> inputLines = app::BayesInputLines(rows);
    app::SingleCaseInput input;
    if (controls) {
        // The sample's values as computed; the score through the worksheet's check.
        input = {controls->mean, controls->sd, controls->n, 0};
        input.score = M::ReadEntry(rows[3].text, rows[3].caption);
        // ReadEntry signals a refusal through EntryError rather than its return value, so this has
        // to be tested before the score is used.
        if (M::EntryError)
            return kExitRefused;
    } else if (app::ReadEntries(rows, input) != 0) {
        return kExitRefused;
    }
    // Unlike in a table, there is just one test here, so the threads and the progress setting go
    // to the test itself.
    const app::BayesFigures figures = app::BayesDeficitTest(
        {input.sampleMean, input.standardDeviation, input.sampleSize, input.score}, line.settings.options,
        ThreadedRunner(line.settings.threads, line.settings.progress));
    return Write(DeficitBayesReport(inputLines, figures, line.settings));
}

} // namespace cli
