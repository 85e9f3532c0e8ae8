// tavelkor-report: the single-case analysis and its report on the command line.
//
//   tavelkor-report MEAN SD N SCORE [NOTE]
//
// The four values go through the worksheet's entry checks (a refusal prints the
// worksheet's message on standard error); the report goes to standard output as
// UTF-8 with "\n" line ends. The data file is not touched.

#include "ComputeCommand.h"
#include "Metrics_Papers_German.h"
#include "Report.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 3;

constexpr std::size_t kMaxEntryLength = 6;

const char* const kUsage =
    "Aufruf: tavelkor-report DURCHSCHNITT STANDARDABWEICHUNG STICHPROBENUMFANG TESTERGEBNIS [NOTIZEN]\n"
    "Vergleicht das Testergebnis einer Person mit einer Kontrollgruppe oder normativen Gruppe\n"
    "und schreibt den Bericht auf die Standardausgabe. Dezimaltrennzeichen ist der Punkt.\n";

int Run(int argc, char** argv)
{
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
