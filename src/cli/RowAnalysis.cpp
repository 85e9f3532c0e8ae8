#include "RowAnalysis.h"

#include "ComputeCommand.h"
#include "Metrics_Papers_German.h"
#include "Report.h"

#include "Errors.h"
#include "Services.h"

#include <cmath>

namespace app {

namespace {

using Extended = long double;

// Collects the messages that the checks and the analysis show on this
// thread, each on one line.
class MessageCapture final : public platform::Services {
public:
    std::string text;

    void Beep() override {}
    void ShowWarning(const std::string& message) override { Add(message); }
    bool Confirm(const std::string& message, platform::Answer) override
    {
        Add(message);
        return false;
    }
    void ShowError(const std::string& message) override { Add(message); }
    std::optional<std::string> AskSaveFileName(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    void PrintText(const std::string&, const platform::PrintFont&, const std::string&) override
    {
        throw platform::Exception("Kein Drucker verfügbar.");
    }

    // Line breaks become one blank each run, so that an error stays on its row.
    void Add(const std::string& message)
    {
        if (!text.empty())
            text += ' ';
        bool lineBreak = false;
        for (const char c : message) {
            if (c == '\r' || c == '\n') {
                lineBreak = true;
                continue;
            }
            if (lineBreak && !text.empty() && text.back() != ' ')
                text += ' ';
            lineBreak = false;
            text += c;
        }
    }
};

// The warning for a field that is no number: the worksheet's own (ReadEntry
// warns about an empty text and about any text its notation refuses), and the
// same wording for the few texts that its notation reads but that are no
// number here ("-", ".", "1 2").
void RefuseUnreadable(const std::string& caption, std::string_view field)
{
    const std::string text(Trimmed(field));
    Metrics_Papers_German::ReadEntry(text, caption);
    if (!Metrics_Papers_German::EntryError)
        Metrics_Papers_German::WarnNotNumeric(caption, text);
}

// The checks of "Berechnen" in its order (mean; SD, then SD > 0; n, then a
// whole n above 2; score) and the analysis. Messages go to the thread's
// capture. Returns the result when the row could be analysed.
std::optional<SingleCaseResult> Analyse(const Row& row, const std::array<std::optional<double>, 4>& v)
{
    namespace M = Metrics_Papers_German;
    const auto& caption = kRowCaptions;
    if (!v[0]) {
        RefuseUnreadable(caption[0], row.text[kMean]);
        return std::nullopt;
    }
    if (!v[1]) {
        RefuseUnreadable(caption[1], row.text[kSd]);
        return std::nullopt;
    }
    if (!M::CheckPositiveSD(caption[1], *v[1]))
        return std::nullopt;
    if (!v[2]) {
        RefuseUnreadable(caption[2], row.text[kN]);
        return std::nullopt;
    }
    if (!M::CheckSampleSize(caption[2], *v[2]))
        return std::nullopt;
    if (!v[3]) {
        RefuseUnreadable(caption[3], row.text[kScore]);
        return std::nullopt;
    }
    SingleCaseInput input;
    input.sampleMean = *v[0];
    input.standardDeviation = *v[1];
    input.sampleSize = static_cast<std::int32_t>(*v[2]);  // whole and within range, checked
    input.score = *v[3];
    return ComputeAnalysis(input);
}

} // namespace

RowOutcome AnalyseRow(const Row& row, const Layout& layout)
{
    MessageCapture capture;
    const platform::ThreadUiScope scope(capture);

    RowOutcome outcome;
    outcome.id = row.text[kId];
    const bool decimalComma = layout.delimiter == ';';
    auto& v = outcome.values;
    if (row.problem.empty())
        for (std::size_t i = 0; i < 4; ++i)
            v[i] = ReadNumber(row.text[kMean + i], decimalComma);

    std::optional<SingleCaseResult> result;
    if (!row.problem.empty()) {
        capture.Add(row.problem);
    } else {
        try {
            result = Analyse(row, v);
        } catch (const platform::Exception& e) {
            // A library range error or a floating-point fault.
            capture.Add(e.what());
            result.reset();
        }
    }

    if (result) {
        const SingleCaseResult& r = *result;
        const Extended root = std::sqrt(static_cast<Extended>(*v[2]));
        const double z = static_cast<double>((static_cast<Extended>(*v[3]) - *v[0]) / *v[1]);
        const double zLower = static_cast<double>(r.lowerNonCentrality / root);
        const double zUpper = static_cast<double>(r.upperNonCentrality / root);
        outcome.analysed = true;
        outcome.t = r.t;
        outcome.degreesOfFreedom = r.degreesOfFreedom;
        outcome.figures = {r.pOneTailed, r.pTwoTailed, r.percentBelow, r.lowerPercent,
                           r.upperPercent, z, zLower, zUpper};
    }
    outcome.message = std::move(capture.text);
    return outcome;
}

} // namespace app
