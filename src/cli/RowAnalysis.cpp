#include "RowAnalysis.h"

#include "ComputeCommand.h"
#include "Metrics_Papers_German.h"
#include "Report.h"
#include "TypedDecimal.h"

#include "Errors.h"
#include "Services.h"

#include <cmath>

namespace app {

namespace {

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

// The warning for a field that is no number: where it is a number in another
// notation, what to write instead; otherwise the worksheet's own (ReadEntry
// warns about an empty text and about any text its notation refuses), and the
// same wording for the few texts that its notation reads but that are no
// number here ("-", ".", "1 2").
void RefuseUnreadable(const std::string& caption, std::string_view field, NumberProblem problem)
{
    namespace M = Metrics_Papers_German;
    const std::string text(Trimmed(field));
    switch (problem) {
    case NumberProblem::Grouping:
        M::WarnEntry(caption, text, "Bitte ohne Tausendertrennzeichen und ohne Leerzeichen in der Zahl schreiben.");
        return;
    case NumberProblem::AmbiguousPoint:
        M::WarnEntry(caption, text,
                     "Tausenderpunkt oder Dezimalpunkt? In dieser Tabelle bitte ohne Tausendertrennzeichen und mit "
                     "Dezimalkomma schreiben (1000 oder 1,5).");
        return;
    case NumberProblem::AmbiguousComma:
        M::WarnEntry(caption, text,
                     "Tausenderkomma oder Dezimalkomma? Bitte ohne Tausendertrennzeichen schreiben (1000 oder 1,5).");
        return;
    case NumberProblem::CommaNotAllowed:
        M::WarnEntry(caption, text,
                     "In einer Tabelle mit Komma als Trennzeichen ist der Punkt das Dezimalzeichen (1.5).");
        return;
    case NumberProblem::GroupedAmongCommas:
        M::WarnEntry(caption, text,
                     "Tausenderpunkt oder Dezimalpunkt? Die Tabelle schreibt Dezimalkommas in Anführungszeichen, wie "
                     "ein Export mit Tausendertrennzeichen; bitte ohne Tausendertrennzeichen exportieren, oder mit "
                     "Semikolon als Trennzeichen.");
        return;
    case NumberProblem::None:
        break;
    }
    M::ReadEntry(text, caption);
    if (!M::EntryError)
        M::WarnNotNumeric(caption, text);
}

struct Accepted {
    double mean, sd;
    std::int32_t n;
    double score;
};

// The checks of "Berechnen" in its order (mean; SD, then SD > 0; n, then a
// whole n above 2 and within what the analysis counts with; score). Messages
// go to the thread's services. Returns the values when the row passes.
// `refused` tells the value (0 mean, 1 sd, 2 n, 3 score) a refusal is about.
std::optional<Accepted> Check(const Row& row, const std::array<std::optional<double>, 4>& v,
                              const std::array<NumberProblem, 4>& why, std::size_t& refused)
{
    namespace M = Metrics_Papers_German;
    const auto& caption = kRowCaptions;
    auto unreadable = [&](std::size_t i) {
        refused = i;
        RefuseUnreadable(caption[i], row.text[kMean + i], why[i]);
        return std::nullopt;
    };
    if (!v[0])
        return unreadable(0);
    if (!v[1])
        return unreadable(1);
    refused = 1;
    if (!M::CheckPositiveSD(caption[1], *v[1]))
        return std::nullopt;
    if (!v[2])
        return unreadable(2);
    refused = 2;
    if (*v[2] > M::kLargestSampleSize && *v[2] == std::trunc(*v[2])) {
        // A whole number the worksheet's message would call too small:
        // shown shortened where it is long (1e+300, not 301 digits).
        const std::string shown =
            *v[2] < 1e15 ? M::FormatFixed(*v[2], 3, 3) : std::string(Trimmed(row.text[kN]));
        M::WarnEntry(caption[2], shown,
                     "Der Stichprobenumfang darf höchstens " + std::to_string(M::kLargestSampleSize) + " sein.");
        return std::nullopt;
    }
    if (!M::CheckSampleSize(caption[2], *v[2]))
        return std::nullopt;
    if (!v[3])
        return unreadable(3);
    // Whole and within range, checked.
    return Accepted{*v[0], *v[1], static_cast<std::int32_t>(*v[2]), *v[3]};
}

} // namespace

RowOutcome AnalyseRow(const Row& row, const Layout& layout, const OutputForm& form)
{
    MessageCapture capture;
    const platform::ThreadUiScope scope(capture);

    RowOutcome outcome;
    outcome.id = row.text[kId];
    auto& v = outcome.values;
    std::array<NumberProblem, 4> why{};
    std::array<std::string, 4> typed;
    for (std::size_t i = 0; i < 4; ++i)
        v[i] = ReadNumber(row.text[kMean + i],
                          layout.notation == Notation::Point && row.commaDecimals ? Notation::PointAmongCommas
                                                                                  : layout.notation,
                          &why[i], &typed[i]);

    std::size_t refused = 0;
    if (!row.problem.empty()) {
        capture.Add(Location(layout, row.line, row.problemField) + ": " + row.problem);
    } else if (const auto accepted = Check(row, v, why, refused)) {
        try {
            // x - m and the SD from the numbers as typed: their difference
            // exact, then rounded once, so that no rounding of the inputs is
            // lifted into the printed digits where x and m nearly cancel.
            const auto mean = TypedDecimalOf(typed[0]);
            const auto sd = TypedDecimalOf(typed[1]);
            const auto score = TypedDecimalOf(typed[3]);
            outcome.figures =
                mean && sd && score
                    ? ComputeFiguresFromDifference(ValueOf(Difference(*score, *mean)), ValueOf(*sd), accepted->n,
                                                   form.decimalMark)
                    : ComputeTableFigures(accepted->mean, accepted->sd, accepted->n, accepted->score,
                                          form.decimalMark);
            outcome.analysed = true;
            if (!outcome.figures.hasInterval)
                capture.Add(outcome.figures.intervalProblem);
        } catch (const platform::Exception& e) {
            // t beyond the range of a double.
            capture.Add(Location(layout, row.line, std::nullopt) + ": " + e.what());
        }
    } else {
        // The refusal names its line and the field it is about.
        capture.text = Location(layout, row.line, layout.index[kMean + refused]) + ": " + capture.text;
    }
    outcome.message = std::move(capture.text);
    return outcome;
}

} // namespace app
