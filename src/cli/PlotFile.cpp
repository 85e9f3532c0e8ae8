#include "PlotFile.h"

#include "ComputeCommand.h"
#include "Files.h"
#include "Metrics_Papers_German.h"
#include "Picture.h"
#include "Report.h"

#include <cstdio>
#include <exception>

namespace app {

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitFailed = 3;

constexpr std::size_t kMaxEntryLength = 6;

void Error(const std::string& message) { std::fputs((message + "\n").c_str(), stderr); }

} // namespace

int WritePlotFile(const std::string& path, const std::vector<std::string>& values)
{
    namespace M = Metrics_Papers_German;
    std::vector<EntryRow> rows;
    for (std::size_t row = 0; row < kRowCaptions.size() && row < values.size(); ++row) {
        // What is longer than a field takes never reaches the entry checks.
        if (M::CharacterCount(values[row]) > kMaxEntryLength) {
            M::LimitInputLength(values[row]);
            return kExitRefused;
        }
        rows.push_back({kRowCaptions[row], values[row]});
    }
    SingleCaseInput input;
    if (rows.size() != kRowCaptions.size() || ReadEntries(rows, input) != 0)
        return kExitRefused;

    std::string svg;
    try {
        svg = AnalysisPicture(input, ComputeAnalysis(input));
    } catch (const std::exception& e) {
        // A library error (an absurdly large difference) or a floating-point fault.
        Error(e.what());
        return kExitFailed;
    }

    if (path == "-") {
        if (std::fwrite(svg.data(), 1, svg.size(), stdout) != svg.size() || std::fflush(stdout) != 0) {
            std::perror("tavelkor-report");
            return kExitFailed;
        }
        return 0;
    }
    try {
        platform::WriteFileAtomically(path, svg);
    } catch (const std::exception& e) {
        Error("tavelkor-report: " + path + ": " + e.what());
        return kExitFailed;
    }
    return 0;
}

} // namespace app
