// tavelkor-report: the single-case analysis and its report on the command line.
//
//   tavelkor-report [--] MEAN SD N SCORE [NOTE]
//   tavelkor-report --csv FILE [--delimiter=D] [--decimal-comma | --decimal-point]
//   tavelkor-report --plot FILE [--] MEAN SD N SCORE   (the picture; see PlotFile.h)
//   tavelkor-report --help | --version
//
// The four values go through the worksheet's entry checks (a refusal prints the
// worksheet's message on standard error); the report goes to standard output as
// UTF-8 with "\n" line ends. With --csv, every row of a table is analysed and
// the result table goes to standard output (see Batch.h). The data file is not
// touched.

#include "Arguments.h"
#include "Batch.h"
#include "Subcommands.h"
#include "ComputeCommand.h"
#include "Metrics_Papers_German.h"
#include "NumberText.h"
#include "Errors.h"
#include "Files.h"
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
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::perror("tavelkor-report");
        return kExitFailed;
    }
    return 0;
}

// --plot: the picture of the analysis of accepted entries (UTF-8 SVG, numbers
// with a point) written to `path`, replacing an existing file atomically, or to
// standard output for "-". kExitFailed for a file that cannot be written (the
// old file then stays as it was; the message is on standard error). An input
// beyond the library's range throws as the report's analysis does.
int WritePicture(const std::string& path, const app::SingleCaseInput& input)
{
    const std::string svg = app::AnalysisPicture(input, app::ComputeAnalysis(input));
    if (path == "-")
        return WriteStdout(svg);
    try {
        platform::WriteFileAtomically(path, svg);
    } catch (const std::exception& e) {
        std::fputs(("tavelkor-report: " + path + ": " + e.what() + "\n").c_str(), stderr);
        return kExitFailed;
    }
    return 0;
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
    "Aufruf: tavelkor-report --plot DATEI.svg DURCHSCHNITT STANDARDABWEICHUNG STICHPROBENUMFANG TESTERGEBNIS\n"
    "Schreibt das Bild der Auswertung als SVG in DATEI.svg; - schreibt es auf die Standardausgabe.\n"
    "\n"
    "Optionen:\n"
    "  --csv DATEI, --csv=DATEI    die Tabelle in DATEI auswerten; - liest die Standardeingabe\n"
    "  --plot DATEI, --plot=DATEI  das Bild der Auswertung in DATEI schreiben; - auf die Standardausgabe\n"
    "  --delimiter=TRENNZEICHEN    Trennzeichen der Ergebnistabelle: , ; oder tab\n"
    "  --decimal-comma             Dezimalkomma in der Ergebnistabelle\n"
    "  --decimal-point             Dezimalpunkt in der Ergebnistabelle\n"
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

enum OptionId { kHelp, kVersion, kCsv, kPlot, kDelimiter, kDecimalComma, kDecimalPoint };

const std::vector<cli::OptionSpec> kOptions = {
    {kHelp, "help", 'h', false},
    {kVersion, "version", 0, false},
    {kCsv, "csv", 0, true},
    {kPlot, "plot", 0, true},
    {kDelimiter, "delimiter", 0, true},
    {kDecimalComma, "decimal-comma", 0, false},
    {kDecimalPoint, "decimal-point", 0, false},
};

struct CommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::string> csv;
    std::optional<std::string> plot;
    std::optional<char> delimiter;
    std::optional<char> decimalMark;
    std::vector<std::string> tableOptions;  // as given, for the error outside table mode
    std::vector<std::string> values;
};

using cli::UsageError;

void Apply(CommandLine& line, const cli::GivenOption& option)
{
    const std::string& value = option.value;
    switch (option.spec->id) {
    case kHelp: line.help = true; return;
    case kVersion: line.version = true; return;
    case kCsv: line.csv = value; return;
    case kPlot: line.plot = value; return;
    case kDelimiter:
        if (value == "," || value == ";")
            line.delimiter = value[0];
        else if (value == "tab" || value == "\t")
            line.delimiter = '\t';
        else
            throw UsageError("--delimiter nimmt , ; oder tab, nicht \"" + value + "\"");
        break;
    case kDecimalComma:
    case kDecimalPoint: {
        const char mark = option.spec->id == kDecimalComma ? ',' : '.';
        if (line.decimalMark && *line.decimalMark != mark)
            throw UsageError("--decimal-comma und --decimal-point schließen einander aus");
        line.decimalMark = mark;
        break;
    }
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

int RunCsv(const CommandLine& line)
{
    const std::string& path = *line.csv;
    namespace fs = std::filesystem;
    std::ifstream file;
    std::istream* in = &std::cin;
    std::uint64_t totalBytes = 0;
    if (path == "-") {
        struct stat st{};
        if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
            totalBytes = static_cast<std::uint64_t>(st.st_size);
    } else {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::fputs(("tavelkor-report: " + path + ": ist ein Verzeichnis\n").c_str(), stderr);
            return kExitUsage;
        }
        file.open(path, std::ios::binary);
        if (!file) {
            const std::string reason = platform::SystemReason(errno);
            std::fputs(("tavelkor-report: " + path + ": " + reason + "\n").c_str(), stderr);
            return kExitUsage;
        }
        if (fs::is_regular_file(path, ec))
            totalBytes = fs::file_size(path, ec);
        in = &file;
    }

    app::BatchOptions options;
    options.delimiter = line.delimiter;
    options.decimalMark = line.decimalMark;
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

int Run(int argc, char** argv)
{
    // A subcommand, named by the first argument, takes the whole command line.
    struct Subcommand {
        const char* name;
        int (*run)(int, char**);
    };
    static const Subcommand kSubcommands[] = {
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
        }
    } catch (const UsageError& e) {
        return cli::ReportUsageError(e);
    }
    if (line.help)
        return WriteStdout(kUsage);
    if (line.version)
        return WriteStdout("tavelkor-report " TAVELKOR_VERSION "\n");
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
    const app::SingleCaseResult result = app::ComputeAnalysis(input);

    const std::vector<std::string> noteLines = app::SplitNoteLines(values.size() == 5 ? values[4] : "");
    std::string out;
    for (const auto& line : app::BuildReport(Metrics_Papers_German::kTitle, rows, noteLines,
                                             app::kNoteCaption, result))
        out += line + '\n';
    return WriteStdout(out);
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
