#include "RowAnalysis.h"

#include "ComputeCommand.h"
#include "FigureText.h"
#include "Metrics_Papers_German.h"
#include "Report.h"
#include "TypedDecimal.h"

#include "Errors.h"
#include "NumberText.h"
#include "Services.h"

#include <algorithm>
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
    if (problem != NumberProblem::None) {
        M::WarnEntry(caption, text, NumberProblemHint(problem));
        return;
    }
    M::ReadEntry(text, caption);
    if (!M::EntryError)
        M::WarnNotNumeric(caption, text);
}

// The checks of "Berechnen" in its order (mean; SD, then SD > 0; n, then a
// whole n above 2 and within what the analysis counts with; score). Messages
// go to the thread's services. Returns the values when the row passes.
// `refused` tells the value (0 mean, 1 sd, 2 n, 3 score) a refusal is about.
std::optional<AcceptedRow> Check(const Row& row, const std::array<std::optional<double>, 4>& v,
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
    // A cell, unlike an entry field, can hold a huge n: shown shortened
    // ("-1e+300"), not with its three hundred digits.
    if (!M::CheckSampleSize(caption[2], *v[2],
                            std::fabs(*v[2]) < 1e15 ? std::string() : platform::ShortestText(*v[2])))
        return std::nullopt;
    if (!v[3])
        return unreadable(3);
    // Whole and within range, checked.
    return AcceptedRow{*v[0], *v[1], static_cast<std::int32_t>(*v[2]), *v[3]};
}

// The question of the row: the options', with the row's own level and
// alternative where its cells have them. A cell that is neither is refused
// with its column and text. The level takes the table's decimal mark (a comma
// in a semicolon table), and is otherwise read as the command line reads it.
// `field` receives the field of a refused cell.
std::optional<FigureOptions> RowQuestion(const Row& row, const Layout& layout, const OutputForm& form,
                                         RowOutcome& outcome, MessageCapture& capture,
                                         std::optional<std::size_t>& field)
{
    FigureOptions question = form.question;
    if (!row.level.empty()) {
        std::string text = row.level;
        if (layout.notation != Notation::Point && std::count(text.begin(), text.end(), ',') == 1 &&
            text.find('.') == std::string::npos)
            text[text.find(',')] = '.';
        const std::optional<Level> level = LevelFromText(text);
        if (!level) {
            field = layout.levelIndex;
            capture.Add("Die Spalte level nimmt ein Niveau zwischen 0 und 1 (etwa " +
                        std::string(layout.notation == Notation::Point ? "0.9" : "0,9") + "), nicht \"" + row.level +
                        "\".");
            return std::nullopt;
        }
        question.level = *level;
    }
    if (!row.alternative.empty()) {
        const std::optional<Alternative> alternative = AlternativeFromText(row.alternative);
        if (!alternative) {
            field = layout.alternativeIndex;
            capture.Add("Die Spalte alternative nimmt less, greater oder two-sided, nicht \"" + row.alternative +
                        "\".");
            return std::nullopt;
        }
        question.alternative = *alternative;
    }
    outcome.level = EchoText(question.level.value, form.decimalMark);
    outcome.alternative = question.alternative ? AlternativeName(*question.alternative) : "";
    if (question.sides == IntervalSides::One && question.alternative != Alternative::Less &&
        question.alternative != Alternative::Greater) {
        capture.Add("Ein einseitiges Intervall braucht die Alternative less oder greater" +
                    std::string(question.alternative ? ", nicht two-sided." : "; diese Zeile nennt keine."));
        return std::nullopt;
    }
    return question;
}

} // namespace

RowOutcome AnalyseRow(const Row& row, const Layout& layout, const OutputForm& form, const RowMethod* method)
{
    MessageCapture capture;
    const platform::ThreadUiScope scope(capture);

    RowOutcome outcome;
    outcome.id = row.text[kId];
    auto& v = outcome.values;
    std::array<NumberProblem, 4> why{};
    // The numbers as typed, in the plain form, for the exact difference.
    std::array<std::string, 4> typed;
    // A row the reader refused shows what it has in its fields.
    for (std::size_t i = 0; i < 4; ++i)
        v[i] = ReadNumber(row.text[kMean + i], RowNotation(layout, row), &why[i], &typed[i]);
    if (layout.controls) {
        v[0] = layout.controls->mean;
        v[1] = layout.controls->sd;
        v[2] = layout.controls->n;
        // The controls' mean and SD as the result table shows them (the
        // shortest text that reads back to the double), so that the figures
        // hold for the numbers printed beside them, as for a typed row.
        typed[0] = ShortestNumber(layout.controls->mean);
        typed[1] = ShortestNumber(layout.controls->sd);
        typed[2].clear();
    }

    if (!row.problem.empty()) {
        capture.Add(Location(layout, row.line, row.problemField) + ": " + row.problem);
    } else {
        // The question's refusal comes after the checks' messages.
        MessageCapture questionProblem;
        std::optional<std::size_t> questionField;
        const std::optional<FigureOptions> question =
            form.questionColumns ? RowQuestion(row, layout, form, outcome, questionProblem, questionField)
                                 : FigureOptions{};
        std::size_t refused = 0;
        const auto accepted = Check(row, v, why, refused);
        if (!accepted) {
            // The refusal names its line and the field it is about.
            capture.text = Location(layout, row.line, layout.index[kMean + refused]) + ": " + capture.text;
        } else if (!question) {
            capture.Add(Location(layout, row.line, questionField) + ": " + questionProblem.text);
        } else {
            try {
                if (method) {
                    outcome.methodFigures = method->figures(*accepted, form.decimalMark);
                    outcome.analysed = true;
                    outcome.message = std::move(capture.text);
                    return outcome;
                }
                // x - m and the SD from the numbers as typed: their difference
                // exact, then rounded once, so that no rounding of the inputs is
                // lifted into the printed digits where x and m nearly cancel.
                const auto mean = TypedDecimalOf(typed[0]);
                const auto sd = TypedDecimalOf(typed[1]);
                const auto score = TypedDecimalOf(typed[3]);
                outcome.figures =
                    mean && sd && score
                        ? ComputeFiguresFromDifference(ValueOf(Difference(*score, *mean)), ValueOf(*sd),
                                                       accepted->n, form.decimalMark, *question)
                        : ComputeTableFigures(accepted->mean, accepted->sd, accepted->n, accepted->score,
                                              form.decimalMark, *question);
                outcome.analysed = true;
                if (!outcome.figures.hasInterval)
                    capture.Add(outcome.figures.intervalProblem);
            } catch (const platform::Exception& e) {
                // t beyond the range of a double.
                capture.Add(Location(layout, row.line, std::nullopt) + ": " + e.what());
            }
        }
    }
    outcome.message = std::move(capture.text);
    return outcome;
}

const TableKind& OneScoreTable()
{
    static const TableKind kind{
        {"id", "mean", "sd", "n", "score"},
        {std::begin(kBatchColumns), std::end(kBatchColumns)},
        [](std::string& out, const Row& row, const Layout& layout, const OutputForm& form) {
            const RowOutcome outcome = AnalyseRow(row, layout, form);
            AppendResultRow(out, layout, form, outcome);
            return !outcome.message.empty();
        },
    };
    return kind;
}

} // namespace app
