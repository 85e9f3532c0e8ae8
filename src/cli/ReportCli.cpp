// tavelkor-report: the single-case analysis and its report on the command line.
//
//   tavelkor-report [--level L] [--alternative A] [--interval S] [--] MEAN SD N SCORE [NOTE]
//   tavelkor-report --csv FILE [--delimiter=D] [--decimal-comma | --decimal-point]
//                   [--level L] [--alternative A] [--interval S]
//   tavelkor-report --plot FILE [--] MEAN SD N SCORE   (the picture; see PlotFile.h)
//   tavelkor-report --controls FILE [--column NAME] SCORE [NOTE]   (also with --csv or --plot)
//   tavelkor-report --help | --version
//
// The four values go through the worksheet's entry checks (a refusal prints the
// worksheet's message on standard error); the report goes to standard output as
// UTF-8 with "\n" line ends. With --csv, every row of a table is analysed and
// the result table goes to standard output (see Batch.h). The data file is not
// touched. --level, --alternative and --interval ask another question than the
// worksheet's (see TableFigures.h): the report then names it and prints every
// figure from the accurate core; the table gains the columns level,
// alternative and p.

#include "Arguments.h"
#include "Batch.h"
#include "BayesReport.h"
#include "ControlsOption.h"
#include "Subcommands.h"
#include "ComputeCommand.h"
#include "Metrics_Papers_German.h"
#include "NumberText.h"
#include "Errors.h"
#include "Files.h"
#include "Hypothesis.h"
#include "TableFigures.h"
#include "Picture.h"
#include "Report.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#ifndef TAVELKOR_VERSION
#define TAVELKOR_VERSION "1.0"
#endif

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 3;

constexpr std::size_t kMaxEntryLength = 6;

// Writes `text` to standard output: 0, or kExitFailed with the system's reason
// on standard error.
int WriteStdout(const std::string& text)
{
    return cli::WriteStandardOutput(text) ? 0 : kExitFailed;
}

// --plot: the picture of the analysis of accepted entries (UTF-8 SVG, numbers
// with a point) written to `path`, replacing an existing file atomically, or to
// standard output for "-". kExitFailed for a file that cannot be written (the
// old file then stays as it was; the message is on standard error). An input
// beyond the library's range throws as the report's analysis does.
int WritePicture(const std::string& path, const app::SingleCaseInput& input)
{
    const std::string svg = app::AnalysisPicture(input, app::ComputeAnalysis(input));
    return cli::WriteOutput(path, svg) ? 0 : kExitFailed;
}

const char* const kUsage =
    "Aufruf: tavelkor-report DURCHSCHNITT STANDARDABWEICHUNG STICHPROBENUMFANG TESTERGEBNIS [NOTIZEN]\n"
    "Vergleicht das Testergebnis einer Person mit einer Kontrollgruppe oder normativen Gruppe\n"
    "und schreibt den Bericht auf die Standardausgabe. Dezimaltrennzeichen ist der Punkt.\n"
    "\n"
    "Aufruf: tavelkor-report --csv DATEI [--delimiter=TRENNZEICHEN] [--decimal-comma | --decimal-point]\n"
    "Wertet jede Zeile einer CSV-Tabelle mit den Spalten mean, sd, n, score (und id) aus\n"
    "und schreibt die Ergebnistabelle auf die Standardausgabe, in der Form der Tabelle\n"
    "(Semikolon: Dezimalkomma, Byte-Order-Mark und CR LF; Komma oder Tabulator: Dezimalpunkt).\n"
    "\n"
    "Mit --level, --alternative oder --interval (vor den Werten) beantworten Bericht und Tabelle\n"
    "eine andere Frage als die des Arbeitsblatts (95%-Konfidenzintervall, beide p-Werte).\n"
    "\n"
    "Aufruf: tavelkor-report --plot DATEI.svg DURCHSCHNITT STANDARDABWEICHUNG STICHPROBENUMFANG TESTERGEBNIS\n"
    "Schreibt das Bild der Auswertung als SVG in DATEI.svg; - schreibt es auf die Standardausgabe.\n"
    "\n"
    "Aufruf: tavelkor-report --controls KONTROLLWERTE [--column SPALTE] TESTERGEBNIS [NOTIZEN]\n"
    "        tavelkor-report --controls KONTROLLWERTE [--column SPALTE] --csv DATEI\n"
    "Durchschnitt, Standardabweichung und Stichprobenumfang aus den Rohwerten der Kontrollgruppe:\n"
    "eine Zahl je Zeile, oder mit --column die Spalte SPALTE einer Tabelle; - liest die Standardeingabe.\n"
    "Die Tabelle von --csv braucht dann nur die Spalte score (und id).\n"
    "\n"
    "Optionen:\n"
    "  --csv DATEI, --csv=DATEI    die Tabelle in DATEI auswerten; - liest die Standardeingabe\n"
    "  --plot DATEI, --plot=DATEI  das Bild der Auswertung in DATEI schreiben; - auf die Standardausgabe\n"
    "  --controls DATEI            die Rohwerte der Kontrollgruppe aus DATEI; - liest die Standardeingabe\n"
    "  --column SPALTE             die Spalte der Kontrollwerte in einer Tabelle mit Kopfzeile\n"
    "  --delimiter=TRENNZEICHEN    Trennzeichen der Ergebnistabelle: , ; oder tab\n"
    "  --decimal-comma             Dezimalkomma in der Ergebnistabelle\n"
    "  --decimal-point             Dezimalpunkt in der Ergebnistabelle\n"
    "  --threads N                 Zahl der Threads der Tabelle, 1 bis 1024 (Vorgabe: alle Kerne);\n"
    "                              die Ergebnistabelle hängt nicht davon ab\n"
    "  --level L                   Konfidenzniveau der Intervalle, 0 < L < 1 mit Dezimalpunkt (0.9, 0.99);\n"
    "                              ohne die Option 0.95\n"
    "  --alternative RICHTUNG      less, greater oder two-sided: das p dieser Alternativhypothese\n"
    "                              (less: P(T <= t), greater: P(T >= t), two-sided: 2 P(T >= |t|))\n"
    "  --interval SEITEN           two-sided (beide Grenzen) oder one-sided: nur die obere Grenze\n"
    "                              für less, nur die untere für greater\n"
    "  -h, --help                  diese Hilfe\n"
    "  --version                   die Version\n"
    "  --                          Ende der Optionen: was folgt, sind Werte (auch solche mit -)\n"
    "\n"
    "Exit-Status: 0 ausgewertet; 1 ein Wert abgelehnt (mit --csv: eine Zeile mit Meldung in error);\n"
    "2 falscher Aufruf, oder die Tabelle kann nicht (ganz) gelesen oder das Ergebnis nicht\n"
    "geschrieben werden; 3 außerhalb des Rechenbereichs der Statistik, oder der Bericht kann\n"
    "nicht geschrieben werden.\n";

// ---------------------------------------------------------------------------
// Options (see Arguments.h).

enum OptionId {
    kHelp, kVersion, kCsv, kPlot, kDelimiter, kDecimalComma, kDecimalPoint, kControls, kColumn, kLevel, kAlternative,
    kInterval, kThreads
};

const std::vector<cli::KnownOption> kOptions = {
    {kHelp, "help", 'h', false},
    {kVersion, "version", 0, false},
    {kCsv, "csv", 0, true},
    {kPlot, "plot", 0, true},
    {kDelimiter, "delimiter", 0, true},
    {kDecimalComma, "decimal-comma", 0, false},
    {kDecimalPoint, "decimal-point", 0, false},
    {kControls, "controls", 0, true},
    {kColumn, "column", 0, true},
    {kLevel, "level", 0, true},
    {kAlternative, "alternative", 0, true},
    {kInterval, "interval", 0, true},
    {kThreads, "threads", 0, true},
};

struct CommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::string> csv;
    std::optional<std::string> plot;
    std::optional<char> delimiter;
    std::optional<char> decimalMark;
    unsigned threads = 0;                   // --threads; 0: all cores
    std::vector<std::string> tableOptions;  // as given, for the error outside table mode
    std::optional<std::string> controls;    // --controls FILE
    std::optional<std::string> column;      // --column NAME
    // The question (--level, --alternative, --interval), and the first of
    // these options as given, for the error with --plot.
    app::FigureOptions question;
    std::string questionOption;
    std::vector<std::string> values;
};

using cli::UsageError;

// --level, --alternative, --interval; each value refused with the option's
// name and the value as given.
void ApplyQuestion(CommandLine& line, const cli::GivenOption& option)
{
    const std::string& value = option.value;
    if (line.questionOption.empty())
        line.questionOption = option.given;
    switch (option.known->id) {
    case kLevel:
        if (const auto level = app::LevelFromText(value))
            line.question.level = *level;
        else
            throw UsageError("--level nimmt ein Niveau zwischen 0 und 1 mit Dezimalpunkt (etwa 0.9 oder 0.99), "
                             "nicht \"" + value + "\"");
        return;
    case kAlternative:
        if (const auto alternative = app::AlternativeFromText(value))
            line.question.alternative = *alternative;
        else
            throw UsageError("--alternative nimmt less, greater oder two-sided, nicht \"" + value + "\"");
        return;
    case kInterval:
        if (value == "two-sided")
            line.question.sides = app::IntervalSides::Two;
        else if (value == "one-sided")
            line.question.sides = app::IntervalSides::One;
        else
            throw UsageError("--interval nimmt two-sided oder one-sided, nicht \"" + value + "\"");
        return;
    }
}

void Apply(CommandLine& line, const cli::GivenOption& option)
{
    const std::string& value = option.value;
    switch (option.known->id) {
    case kHelp: line.help = true; return;
    case kVersion: line.version = true; return;
    case kCsv: line.csv = value; return;
    case kPlot: line.plot = value; return;
    case kControls: line.controls = value; return;
    case kColumn: line.column = value; return;
    case kDelimiter:
    case kDecimalComma:
    case kDecimalPoint: cli::ApplyTableFormOption(option, line.delimiter, line.decimalMark); break;
    case kLevel:
    case kAlternative:
    case kInterval: ApplyQuestion(line, option); return;
    case kThreads: line.threads = cli::ThreadsFromText(value); break;
    }
    line.tableOptions.push_back(option.given);
}

CommandLine ParseCommandLine(int argc, char** argv)
{
    const cli::Arguments arguments = cli::ParseArguments(argc, argv, 1, kOptions);
    CommandLine line;
    for (const auto& option : arguments.options)
        Apply(line, option);
    line.values = arguments.values;
    const auto& question = line.question;
    if (question.sides == app::IntervalSides::One && question.alternative == app::Alternative::TwoSided)
        throw UsageError("--interval one-sided braucht --alternative less oder greater, nicht \"two-sided\"");
    // In a table, rows may name their own alternative.
    if (question.sides == app::IntervalSides::One && !question.alternative && !line.csv)
        throw UsageError("--interval one-sided braucht --alternative less oder greater");
    return line;
}

// Rows read before the progress line appears: a small table is done before it
// would be worth looking at.
constexpr std::uint64_t kProgressAfterRows = 5000;

std::string Integer(double value)
{
    return platform::FixedText(value, 0);
}

std::string Duration(double seconds)
{
    const auto total = static_cast<long long>(seconds + 0.5);
    const long long h = total / 3600;
    const long long m = total / 60 % 60;
    const long long s = total % 60;
    std::string out = h > 0 ? std::to_string(h) + ":" + (m < 10 ? "0" : "") : "";
    return out + std::to_string(m) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

// The progress line on standard error: rows done, rows per second and, when
// the size of the input is known, the time still needed. Redrawn at most four
// times a second and cleared at the end.
class ProgressLine {
public:
    explicit ProgressLine(std::uint64_t totalBytes) : totalBytes_(totalBytes) {}

    void operator()(const app::BatchProgress& p)
    {
        if (p.finished) {
            if (shown_)
                std::fputs("\r\033[K", stderr);
            return;
        }
        if (p.rowsDone < kProgressAfterRows || p.seconds < lastSeconds_ + 0.25)
            return;
        lastSeconds_ = p.seconds;
        shown_ = true;
        std::string line = "\r" + std::to_string(p.rowsDone) + " Zeilen, " +
                           Integer(static_cast<double>(p.rowsDone) / p.seconds) + " Zeilen/s";
        if (totalBytes_ > p.bytesDone && p.bytesDone > 0)
            line += ", noch " + Duration(p.seconds * static_cast<double>(totalBytes_ - p.bytesDone) /
                                         static_cast<double>(p.bytesDone));
        line += "\033[K";
        std::fputs(line.c_str(), stderr);
    }

private:
    std::uint64_t totalBytes_;
    double lastSeconds_ = -1;
    bool shown_ = false;
};

int RunCsv(const CommandLine& line, const std::optional<app::SampleStatistics>& controls = std::nullopt)
{
    const std::string& path = *line.csv;
    namespace fs = std::filesystem;
    std::ifstream file;
    std::istream* const in = cli::OpenInput(path, file);
    if (!in)
        return kExitUsage;
    std::uint64_t totalBytes = 0;
    if (path == "-") {
        struct stat st{};
        if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
            totalBytes = static_cast<std::uint64_t>(st.st_size);
    } else {
        std::error_code ec;
        if (fs::is_regular_file(path, ec))
            totalBytes = fs::file_size(path, ec);
    }

    app::BatchOptions options;
    options.delimiter = line.delimiter;
    options.decimalMark = line.decimalMark;
    options.controls = controls;
    options.threads = line.threads;
    if (!line.questionOption.empty()) {
        options.level = line.question.level;
        options.alternative = line.question.alternative;
        options.sides = line.question.sides;
    }
    // Only when someone watches standard error, and not when the result table
    // goes to the same terminal, where the line would run into the rows.
    if (::isatty(STDERR_FILENO) && !::isatty(STDOUT_FILENO))
        options.progress = ProgressLine(totalBytes);
    try {
        const app::BatchSummary summary = app::RunBatch(*in, std::cout, options);
        // The encoding of rows that are no UTF-8 is a guess, and said so.
        auto note = [](std::uint64_t rows, const char* encoding) {
            if (rows > 0)
                std::fputs(("tavelkor-report: Hinweis: " + std::to_string(rows) +
                            (rows == 1 ? " Zeile war" : " Zeilen waren") + " kein UTF-8 und wurde" +
                            (rows == 1 ? "" : "n") + " als " + encoding +
                            " gelesen (die Kodierung ist geraten; als UTF-8 gespeichert ist die Tabelle "
                            "eindeutig).\n")
                               .c_str(),
                           stderr);
        };
        note(summary.rowsInWindows1252, "Windows-1252");
        note(summary.rowsInMacRoman, "Mac Roman");
        return summary.rowsWithError > 0 ? kExitRefused : 0;
    } catch (const app::BatchError& e) {
        std::cout.flush();
        std::fputs((std::string("tavelkor-report: ") + e.what() + "\n").c_str(), stderr);
        return kExitUsage;
    }
}

// ---------------------------------------------------------------------------
// --controls: the control sample's mean, SD and n from its raw scores.

// The score alone stands on the command line (with a note, unless the picture
// is asked for); in table mode nothing does.
void CheckControlsCall(const CommandLine& line)
{
    if (line.column && !line.controls)
        throw UsageError("--column gilt nur mit --controls");
    if (!line.controls || line.csv)
        return;
    if (line.values.empty())
        throw UsageError("mit --controls fehlt das Testergebnis der Person");
    if (line.values.size() > (line.plot ? 1u : 2u))
        throw UsageError("mit --controls steht nur das Testergebnis" + std::string(line.plot ? "" : " (und eine Notiz)") +
                         " auf der Befehlszeile, nicht \"" + line.values[line.plot ? 1 : 2] + "\"");
}

// The report of accepted entries on standard output: the worksheet's, or for
// another question (--level, --alternative, --interval) the one whose every
// figure comes from the accurate core, numbers with a point.
int WriteReport(const CommandLine& line, const std::vector<app::EntryRow>& rows,
                const std::vector<std::string>& noteLines, const app::SingleCaseInput& input)
{
    std::vector<std::string> lines;
    if (!line.questionOption.empty()) {
        const app::TableFigures figures = app::ComputeTableFigures(
            input.sampleMean, input.standardDeviation, input.sampleSize, input.score, '.', line.question);
        lines = app::BuildReport(Metrics_Papers_German::kTitle, rows, noteLines, app::kNoteCaption, figures,
                                 line.question, '.');
    } else {
        lines = app::BuildReport(Metrics_Papers_German::kTitle, rows, noteLines, app::kNoteCaption,
                                 app::ComputeAnalysis(input));
    }
    std::string out;
    for (const auto& text : lines)
        out += text + '\n';
    return WriteStdout(out);
}

int RunWithControls(const CommandLine& line)
{
    int status = 0;
    const std::optional<app::ControlSample> sample = cli::LoadControls(*line.controls, line.column.value_or(""), status);
    if (!sample)
        return status;
    const app::SampleStatistics& stats = sample->statistics;
    if (line.csv)
        return RunCsv(line, stats);

    // The score goes through the worksheet's checks; the report shows the
    // sample's values as they were used, in the shortest form that reads back
    // to the same double.
    namespace M = Metrics_Papers_German;
    const std::string& score = line.values[0];
    if (M::CharacterCount(score) > kMaxEntryLength) {
        M::LimitInputLength(score);
        return kExitRefused;
    }
    const std::vector<app::EntryRow> rows = {
        {app::kRowCaptions[0], platform::ShortestText(stats.mean)},
        {app::kRowCaptions[1], platform::ShortestText(stats.sd)},
        {app::kRowCaptions[2], std::to_string(stats.n)},
        {app::kRowCaptions[3], score},
    };
    app::SingleCaseInput input{stats.mean, stats.sd, stats.n, 0};
    input.score = M::ReadEntry(score, rows[3].caption);
    if (M::EntryError)
        return kExitRefused;
    if (line.plot)
        return WritePicture(*line.plot, input);
    return WriteReport(line, rows, app::SplitNoteLines(line.values.size() == 2 ? line.values[1] : ""), input);
}

int Run(int argc, char** argv)
{
    // A subcommand, named by the first argument, takes the whole command line.
    struct Subcommand {
        const char* name;
        int (*run)(int, char**);
    };
    static const Subcommand kSubcommands[] = {
        {"power", cli::RunPowerCommand},
        {"bayes", cli::RunBayesCommand},
        {"two-tasks", cli::RunTwoTasksCommand},
        {nullptr, nullptr},
    };
    if (argc > 1)
        for (const auto& sub : kSubcommands)
            if (sub.name && std::string(argv[1]) == sub.name)
                return sub.run(argc, argv);

    CommandLine line;
    try {
        line = ParseCommandLine(argc, argv);
        if (!line.help && !line.version) {
            if (line.csv && line.plot)
                throw UsageError("--csv und --plot schließen einander aus");
            if (line.csv && !line.values.empty())
                throw UsageError("mit --csv stehen keine Werte auf der Befehlszeile (\"" + line.values[0] + "\")");
            if (!line.csv && !line.tableOptions.empty())
                throw UsageError(line.tableOptions[0] + " gilt nur mit --csv");
            CheckControlsCall(line);
            if (line.plot && !line.questionOption.empty())
                throw UsageError(line.questionOption + " gilt nicht mit --plot");
        }
    } catch (const UsageError& e) {
        return cli::ReportUsageError(e);
    }
    if (line.help)
        return WriteStdout(kUsage);
    if (line.version)
        return WriteStdout("tavelkor-report " TAVELKOR_VERSION "\n");
    if (line.controls)
        return RunWithControls(line);
    if (line.csv)
        return RunCsv(line);
    // The four values, and a note unless the picture is asked for.
    const std::vector<std::string>& values = line.values;
    if (values.size() != 4 && (values.size() != 5 || line.plot)) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    namespace M = Metrics_Papers_German;
    std::vector<app::EntryRow> rows;
    for (int row = 0; row < 4; ++row) {
        const std::string& text = values[static_cast<std::size_t>(row)];
        // A field takes no more than 6 characters: what is longer never reaches
        // the entry checks on the worksheet either.
        if (M::CharacterCount(text) > kMaxEntryLength) {
            M::LimitInputLength(text);
            return kExitRefused;
        }
        rows.push_back({app::kRowCaptions[static_cast<std::size_t>(row)], text});
    }

    app::SingleCaseInput input;
    if (app::ReadEntries(rows, input) != 0)
        return kExitRefused;
    if (line.plot)
        return WritePicture(*line.plot, input);
    return WriteReport(line, rows, app::SplitNoteLines(values.size() == 5 ? values[4] : ""), input);
}

} // namespace

int main(int argc, char** argv)
{
    // Standard input is read through a stream buffer of its own, which reports
    // a read error rather than taking it for the end, and returns what has
    // arrived rather than waiting for a full buffer.
    std::ios::sync_with_stdio(false);
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        // A library error (an absurdly large difference) or a floating-point fault.
        std::fputs(e.what(), stderr);
        std::fputc('\n', stderr);
        return kExitFailed;
    }
}
