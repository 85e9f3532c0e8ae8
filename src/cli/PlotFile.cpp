/*
 * Computes the analysis and renders it as one complete SVG string before the destination is
 * touched, so an input that throws leaves no partial output behind.
 */
#include "PlotFile.h"

#include "ComputeCommand.h"
#include "Files.h"
#include "Picture.h"

#include <cstdio>
#include <exception>

namespace app {

namespace {

constexpr int kExitFailed = 3;

void Error(const std::string& message) { std::fputs((message + "\n").c_str(), stderr); }

} // namespace

int WritePlotFile(const std::string& path, const SingleCaseInput& input)
{
    const std::string svg = AnalysisPicture(input, ComputeAnalysis(input));
    if (path == "-") {
        // The flush is tested too, because a full disk or closed pipe may show only when the
        // buffered bytes leave the process.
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
