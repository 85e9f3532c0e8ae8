// The whole "Berechnen" road on four typed rows: the entry checks, then for
// accepted rows the test, the interval and the picture. Rows are the input's
// lines, each cut to the six characters an entry field holds.
//
// The interval search takes long for very large non-centralities, so inputs
// with |c| = sqrt(n) |score - mean| / SD above 40, or with more than 5000 in the
// sample, are only checked as far as the entries.

#include "ComputeCommand.h"
#include "FuzzCheck.h"
#include "Metrics_Papers_German.h"
#include "NumberText.h"
#include "Picture.h"
#include "RecordingServices.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Every coordinate and length of the picture is a number within it.
bool CoordinatesWithin(const std::string& svg, double limit)
{
    static const std::vector<std::string> names = {" x=\"",  " y=\"",     " x1=\"",     " y1=\"",     " x2=\"",
                                                   " y2=\"", " width=\"", " height=\"", " points=\""};
    for (const std::string& name : names) {
        for (std::size_t at = svg.find(name); at != std::string::npos; at = svg.find(name, at + 1)) {
            const std::size_t begin = at + name.size();
            const std::size_t end = svg.find('"', begin);
            if (end == std::string::npos)
                return false;
            const char* p = svg.data() + begin;
            const char* const last = svg.data() + end;
            while (p < last) {
                double v = 0;
                const platform::ReadResult r = platform::ReadDouble(p, last, v);
                if (r.ec != std::errc() || !(v >= 0 && v <= limit))
                    return false;
                p = r.ptr;
                while (p < last && (*p == ' ' || *p == ','))
                    ++p;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::RecordingServices& ui = *new platform::RecordingServices;
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::vector<app::EntryRow> rows;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        std::string text;
        if (pos <= input.size()) {
            const std::size_t end = std::min(input.find('\n', pos), input.size());
            text = input.substr(pos, end - pos);
            pos = end + 1;
        }
        if (Metrics_Papers_German::CharacterCount(text) > 6)
            text = Metrics_Papers_German::LimitInputLength(text);
        rows.push_back({app::kRowCaptions[i], text});
    }

    ui.Clear();
    app::SingleCaseInput in;
    const int refused = app::ReadEntries(rows, in);
    if (refused != 0) {
        FUZZ_CHECK(refused >= 1 && refused <= 4);
        FUZZ_CHECK(ui.Count(platform::RecordingServices::Kind::Warning) == 1);
        return 0;
    }
    FUZZ_CHECK(ui.events.empty());
    FUZZ_CHECK(in.standardDeviation > 0);
    FUZZ_CHECK(in.sampleSize >= 3 && in.sampleSize <= 999999);

    const double c = std::sqrt(static_cast<double>(in.sampleSize)) * (in.score - in.sampleMean) /
                     in.standardDeviation;
    if (!(std::fabs(c) <= 40) || in.sampleSize > 5000)
        return 0;

    const app::SingleCaseResult r = app::ComputeAnalysis(in);
    FUZZ_CHECK(r.degreesOfFreedom == in.sampleSize - 1);
    FUZZ_CHECK(r.pOneTailed >= 0 && r.pOneTailed <= 1);
    FUZZ_CHECK(std::fabs(r.pTwoTailed - 2 * r.pOneTailed) <= 1e-12);
    FUZZ_CHECK(r.percentBelow >= 0 && r.percentBelow <= 100);
    // The two limits are ordered and are percentages.
    FUZZ_CHECK(r.lowerPercent >= 0 && r.lowerPercent <= r.upperPercent && r.upperPercent <= 100);
    FUZZ_CHECK(r.lowerNonCentrality <= r.upperNonCentrality);
    // The score's side of the mean decides the side of t.
    if (in.score > in.sampleMean)
        FUZZ_CHECK(r.t > 0);
    if (in.score < in.sampleMean)
        FUZZ_CHECK(r.t < 0);

    // The picture: within its bounds, and its caption with the report's figure.
    const std::string svg = app::AnalysisPicture(in, r);
    FUZZ_CHECK(CoordinatesWithin(svg, app::PictureLayout::kWidth));
    FUZZ_CHECK(svg.find("darunter: " + Metrics_Papers_German::FormatFixed(r.percentBelow, 2, 1) + "%<") !=
               std::string::npos);
    return 0;
}
