// tavelkor-report: the single-case analysis and its report on the command line.
//
//   tavelkor-report MEAN SD N SCORE [NOTE]
//   tavelkor-report --csv FILE        (FILE "-" for standard input)
//   tavelkor-report --plot FILE MEAN SD N SCORE   (the picture; see PlotFile.h)
//
// The four values go through the worksheet's entry checks (a refusal prints the
// worksheet's message on standard error); the report goes to standard output as
// UTF-8 with "\n" line ends. With --csv, every row of a table is analysed and
// the result table goes to standard output (see Batch.h). The data file is not
// touched.

#include "Batch.h"
#include "ComputeCommand.h"
#include "Metrics_Papers_German.h"
#include "NumberText.h"
#include "PlotFile.h"
#include "Report.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 3;

constexpr std::size_t kMaxEntryLength = 6;

const char* const kUsage =
    "Aufruf: tavelkor-report DURCHSCHNITT STANDARDABWEICHUNG STICHPROBENUMFANG TESTERGEBNIS [NOTIZEN]\n"
    "Vergleicht das Testergebnis einer Person mit einer Kontrollgruppe oder normativen Gruppe\n"
    "und schreibt den Bericht auf die Standardausgabe. Dezimaltrennzeichen ist der Punkt.\n"
    "\n"
    "Aufruf: tavelkor-report --csv DATEI\n"
    "Wertet jede Zeile einer CSV-Tabelle mit den Spalten mean, sd, n, score (und id) aus\n"
    "und schreibt die Ergebnistabelle auf die Standardausgabe; DATEI - liest die Standardeingabe.\n"
    "\n"
    "Aufruf: tavelkor-report --plot DATEI.svg DURCHSCHNITT STANDARDABWEICHUNG STICHPROBENUMFANG TESTERGEBNIS\n"
    "Schreibt das Bild der Auswertung als SVG in DATEI.svg; - schreibt es auf die Standardausgabe.\n";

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

int RunCsv(const std::string& path)
{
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
            const std::string reason = std::generic_category().message(errno);
            std::fputs(("tavelkor-report: " + path + ": " + reason + "\n").c_str(), stderr);
            return kExitUsage;
        }
        if (fs::is_regular_file(path, ec))
            totalBytes = fs::file_size(path, ec);
        in = &file;
    }

    app::BatchOptions options;
    // Only when someone watches standard error, and not when the result table
    // goes to the same terminal, where the line would run into the rows.
    if (::isatty(STDERR_FILENO) && !::isatty(STDOUT_FILENO))
        options.progress = ProgressLine(totalBytes);
    try {
        const app::BatchSummary summary = app::RunBatch(*in, std::cout, options);
        return summary.rowsWithError > 0 ? kExitRefused : 0;
    } catch (const app::BatchError& e) {
        std::cout.flush();
        std::fputs((std::string("tavelkor-report: ") + e.what() + "\n").c_str(), stderr);
        return kExitUsage;
    }
}

int Run(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--csv") {
        if (argc != 3) {
            std::fputs(kUsage, stderr);
            return kExitUsage;
        }
        return RunCsv(argv[2]);
    }
    if (argc >= 2 && std::string(argv[1]) == "--plot") {
        if (argc != 7) {
            std::fputs(kUsage, stderr);
            return kExitUsage;
        }
        return app::WritePlotFile(argv[2], {argv[3], argv[4], argv[5], argv[6]});
    }
    if (argc != 5 && argc != 6) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    namespace M = Metrics_Papers_German;
    std::vector<app::EntryRow> rows;
    for (int row = 0; row < 4; ++row) {
        const std::string text = argv[row + 1];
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
    const app::SingleCaseResult result = app::ComputeAnalysis(input);

    const std::vector<std::string> noteLines = app::SplitNoteLines(argc == 6 ? argv[5] : "");
    std::string out;
    for (const auto& line : app::BuildReport(Metrics_Papers_German::kTitle, rows, noteLines,
                                             app::kNoteCaption, result))
        out += line + '\n';
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::perror("tavelkor-report");
        return kExitFailed;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        // A library error (an absurdly large difference) or a floating-point fault.
        std::fputs(e.what(), stderr);
        std::fputc('\n', stderr);
        return kExitFailed;
    }
}
