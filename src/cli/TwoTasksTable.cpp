/*
 * Builds the two table descriptions for comparing one person's scores on two tasks, one with
 * classical difference tests and one with Bayesian figures. Each description pairs input and
 * output column names with a callback that turns one row into one output row. Both callbacks take
 * the same path: ReadInput parses and checks the values, the values are echoed, the statistics are
 * computed and formatted, and the fields are padded to a fixed count. A row that cannot be
 * analysed still yields a full-width row, with the reason passed along as its message. The column
 * lists and the order in which the callbacks push fields must therefore be changed together.
 */
#include "TwoTasksTable.h"

#include "BayesReport.h"

#include "FigureText.h"
#include "Metrics_Papers_German.h"

#include "Errors.h"

#include <array>
#include <cmath>

namespace app {

namespace {

// Value i sits in input column 1 + i, because column 0 is the id; n, for example, is values[7] and
// row.text[8].
constexpr std::size_t kValues = 8;  // mean_a .. n, after id

// The verdict's options, the columns, and for each row its figures as text.
std::vector<std::string_view> OutputColumns(const TwoTasksTableOptions& options)
{
    std::vector<std::string_view> columns = {
        "id",       "mean_a",  "sd_a",   "score_a", "mean_b",           "sd_b",         "score_b",
        "r",        "n",       "t_a",    "p_a",     "t_b",              "p_b",          "udt_t",
        "udt_df",   "udt_p_two_tailed",  "udt_percent", "udt_ci_lower", "udt_ci_upper", "rsdt_t",
        "rsdt_p_two_tailed", "rsdt_percent", "z_dcc", "verdict"};
    // An empty optional compares unequal to both directions, so without a stated alternative, as
    // with TwoSided, no column is added. AppendRow tests for the same cases and pushes its two
    // extra p values in this order.
    if (options.alternative == Alternative::Less) {
        columns.push_back("udt_p_less");
        columns.push_back("rsdt_p_less");
    } else if (options.alternative == Alternative::Greater) {
        columns.push_back("udt_p_greater");
        columns.push_back("rsdt_p_greater");
    }
    columns.push_back("error");
    return columns;
}

// Why a row's values cannot be analysed, or nothing; the input when they can.
std::optional<TwoTasksInput> ReadInput(const Row& row, const Layout& layout, const OutputForm& form,
                                       std::array<std::optional<double>, kValues>& values, std::string& message)
{
    std::array<NumberProblem, kValues> why{};
    // All eight fields are parsed before any is judged, so the caller can still echo the readable
    // ones when an earlier one fails.
    for (std::size_t i = 0; i < kValues; ++i)
        values[i] = ReadNumber(row.text[1 + i], RowNotation(layout, row), &why[i]);
    // Only the first unreadable column is reported; the message tells a blank field from text that
    // is no number.
    for (std::size_t i = 0; i < kValues; ++i) {
        if (values[i])
            continue;
        const std::string text(Trimmed(row.text[1 + i]));
        message = Location(layout, row.line, layout.index[1 + i]) + ": In der Spalte " + std::string(layout.kind->inputColumns[1 + i]) +
                  (text.empty() ? " fehlt der Wert." : " ist \"" + text + "\" keine Zahl.");
        if (why[i] != NumberProblem::None)
            message += " " + NumberProblemHint(why[i]);
        return std::nullopt;
    }
    const double n = *values[7];
    // The condition is written as a negated conjunction so that a NaN, which fails every
    // comparison, is refused too. With n = 20.5, trunc gives 20 and the row is refused. The range
    // check also has to come before the cast to a 32-bit integer below.
    if (!(n == std::trunc(n) && n >= 3 && n <= Metrics_Papers_German::kLargestSampleSize)) {
        message = Location(layout, row.line, layout.index[8]) + ": Der Stichprobenumfang n muss eine ganze Zahl von 3 bis " +
                  std::to_string(Metrics_Papers_German::kLargestSampleSize) + " sein (eingegeben: " +
                  (std::fabs(n) < 1e15 ? EchoText(n, form.decimalMark) : std::string("zu groß")) + ").";
        return std::nullopt;
    }
    TwoTasksInput input{{*values[0], *values[1], *values[2]},
                        {*values[3], *values[4], *values[5]},
                        *values[6],
                        static_cast<std::int32_t>(n)};
    // Checks on the values taken together come last; an empty text means the input is accepted.
    // The refusal belongs to no single column, so its location names none.
    message = TwoTasksRefusal(input, form.decimalMark);
    if (!message.empty()) {
        message = Location(layout, row.line, std::nullopt) + ": " + message;
        return std::nullopt;
    }
    return input;
}

// Returns true when the row carries a message, which includes a row whose figures are complete
// except for the interval.
bool AppendRow(std::string& out, const Row& row, const Layout& layout, const OutputForm& form,
               const TwoTasksTableOptions& options)
{
    const char mark = form.decimalMark;
    // Without a directional alternative there are 25 columns, so 25 - 2 - 8 = 15 result fields; a
    // direction makes it 17.
    const std::size_t resultFields = OutputColumns(options).size() - 2 - kValues;  // without id, values, error
    std::vector<std::string> fields;
    std::string message =
        row.problem.empty() ? std::string() : Location(layout, row.line, row.problemField) + ": " + row.problem;
    std::array<std::optional<double>, kValues> values{};
    std::optional<TwoTasksInput> input;
    // A row that already arrived with a problem is not parsed, so its values stay empty and its
    // first message is kept.
    if (message.empty())
        input = ReadInput(row, layout, form, values, message);
    // An unread value adds an empty field instead of being skipped, which keeps the later columns
    // in place.
    for (const auto& value : values)
        fields.push_back(value ? EchoText(*value, mark) : std::string());
    if (input) {
        try {
            const TwoTasksResult f = ComputeTwoTasks(*input, options.analysis, mark);
            auto text = [&](const Figure& figure) { return FigureText(figure, mark); };
            auto limit = [&](const Figure& figure) { return f.udt.hasInterval ? text(figure) : std::string(); };
            // The order must match the columns from t_a to verdict in OutputColumns, since nothing
            // but position links a figure to its heading.
            const std::vector<std::string> results = {
                text(f.a.test.t),           text(f.a.pImpairment),          text(f.b.test.t),
                text(f.b.pImpairment),      text(f.udt.test.t),             std::to_string(f.udt.test.degreesOfFreedom),
                text(f.udt.test.pTwoSided), text(f.udt.test.percentBeyond), limit(f.udt.lowerPercent),
                limit(f.udt.upperPercent),  text(f.rsdt.test.t),            text(f.rsdt.test.pTwoSided),
                text(f.rsdt.test.percentBeyond), text(f.rsdt.zDcc),         VerdictText(f.verdict)};
            fields.insert(fields.end(), results.begin(), results.end());
            if (options.alternative && *options.alternative != Alternative::TwoSided) {
                fields.push_back(text(f.udt.test.P(*options.alternative)));
                fields.push_back(text(f.rsdt.test.P(*options.alternative)));
            }
            // A missing interval does not discard the row: the two limits stay blank, the other
            // figures remain and the reason becomes the message.
            if (!f.udt.hasInterval)
                message = f.udt.intervalProblem;
        } catch (const platform::Exception& e) {
            // A statistic beyond the range of a double.
            message = Location(layout, row.line, std::nullopt) + ": " + e.what();
        }
    }
    // Pads a row that failed before its results were added, from 8 fields to 23 or 25, so that
    // every row has the same width. The id and the message are handed over separately.
    fields.resize(kValues + resultFields);
    AppendTableRow(out, layout, form, row.text[0], fields, message);
    return !message.empty();
}

// Follows the same steps as AppendRow, but the figures come from one Bayesian test and their
// number is fixed by kBayesFigureColumns rather than by the options.
bool AppendBayesRow(std::string& out, const Row& row, const Layout& layout, const OutputForm& form,
                    const TwoTaskBayesOptions& options)
{
    std::vector<std::string> fields;
    std::string message = row.problem;
    std::array<std::optional<double>, kValues> values{};
    std::optional<TwoTasksInput> input;
    if (message.empty())
        input = ReadInput(row, layout, form, values, message);
    for (const auto& value : values)
        fields.push_back(value ? EchoText(*value, form.decimalMark) : std::string());
    if (input) {
        try {
            const std::vector<std::string> figures =
                cli::BayesTableFields(BayesTwoTaskTest(cli::BayesInput(*input), options), form.decimalMark);
            fields.insert(fields.end(), figures.begin(), figures.end());
        } catch (const platform::Exception& e) {
            // n = 3 with the calibrated prior, or a difference beyond a double.
            message = e.what();
        }
    }
    // After a refusal or an exception the fields hold just the eight echoed values; the resize
    // adds blanks for the Bayesian figures.
    fields.resize(kValues + cli::kBayesFigureColumns.size());
    AppendTableRow(out, layout, form, row.text[0], fields, message);
    return !message.empty();
}

} // namespace

// The heading list takes its middle part from kBayesFigureColumns, the same array that sets the
// padding in AppendBayesRow. The callback captures the options by value because it is used after
// this call has returned, when the caller's object may be gone.
TableKind TwoTasksBayesTable(const TwoTaskBayesOptions& options)
{
    std::vector<std::string_view> columns = {"id",   "mean_a", "sd_a", "score_a", "mean_b",
                                             "sd_b", "score_b", "r",   "n"};
    columns.insert(columns.end(), cli::kBayesFigureColumns.begin(), cli::kBayesFigureColumns.end());
    columns.push_back("error");
    return TableKind{
        {"id", "mean_a", "sd_a", "score_a", "mean_b", "sd_b", "score_b", "r", "n"},
        columns,
        [options](std::string& out, const Row& row, const Layout& layout, const OutputForm& form) {
            return AppendBayesRow(out, row, layout, form, options);
        },
    };
}

// Headings and rows must come from the same options, as the alternative changes the column count;
// the callback therefore keeps its own copy of those given to OutputColumns.
TableKind TwoTasksTable(const TwoTasksTableOptions& options)
{
    return TableKind{
        {"id", "mean_a", "sd_a", "score_a", "mean_b", "sd_b", "score_b", "r", "n"},
        OutputColumns(options),
        [options](std::string& out, const Row& row, const Layout& layout, const OutputForm& form) {
            return AppendRow(out, row, layout, form, options);
        },
    };
}

} // namespace app
