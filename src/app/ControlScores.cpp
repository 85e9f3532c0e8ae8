/*
 * Reads columns of control scores from a delimited table or a plain list of numbers, and computes
 * their mean, SD and correlation. The header settles the delimiter, which in turn settles the
 * number notation and the field count each later row is held to. Cells without a value are kept as
 * empty entries, so that the columns stay aligned row by row; the single-column reader then drops
 * and counts them, and the correlation leaves out their pairs. Unreadable tables raise TableError,
 * while too few or unusable scores raise ControlScoresRefused. The statistics are summed in long
 * double with compensation and narrowed to double at the end.
 */
#include "ControlScores.h"

#include "FloatingPoint.h"
#include "Metrics_Papers_German.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

namespace app {

namespace {

// Neumaier's compensated sum in long double: the rounding error of every
// addition is kept apart and added at the end, so that the sum is good to a
// few units of a long double whatever the order and the cancellation.
class CompensatedSum {
public:
    // The larger operand comes first in the bracket, because only then does the difference recover
    // what the addition lost. Adding 1, 1e40 and -1e40 leaves sum_ at 0, but the second step puts
    // the lost 1 into compensation_, and Value() gives 1. The brackets must stay: a compiler
    // allowed to reorder floating-point sums would reduce the correction to 0.
    void Add(long double x)
    {
        const long double t = sum_ + x;
        if (std::fabs(sum_) >= std::fabs(x))
            compensation_ += (sum_ - t) + x;
        else
            compensation_ += (x - t) + sum_;
        sum_ = t;
    }
    long double Value() const { return sum_ + compensation_; }

private:
    long double sum_ = 0;
    long double compensation_ = 0;
};

std::string LineText(std::uint64_t line) { return "Zeile " + std::to_string(line); }

// For a chosen header, index runs parallel to the columns asked for, not to the order of the
// fields: asking for "b", "a" of the header "a;b" gives {1, 0}.
struct HeaderChoice {
    char delimiter = '\0';                // '\0': the header is one field, each row one cell
    std::vector<std::size_t> index;       // field of each column asked for
    std::vector<std::string> names;       // the header's names, as written (decoded)
    bool quotesText = false;              // every name of the header is in quotes
};

// The header's delimiter: the one of comma, semicolon and tab (or the one a
// "sep=" line names) with which the header names every column asked for. A
// header of one field, which every delimiter reads alike, makes a table of one
// column: each row is one cell, read as one number per line is.
HeaderChoice ReadScoreHeader(StreamSource& source, std::uint64_t& line, const std::vector<std::string>& columns)
{
    std::string wanted;
    for (const auto& c : columns)
        wanted += (wanted.empty() ? "\"" : ", \"") + c + "\"";
    // `line` is passed along so that it still counts the lines of the source when lines before the
    // header are skipped.
    const std::optional<char> named = SkipToHeader(source, line);
    // A failed read also leaves nothing to peek at, so it is tested before the table is called
    // empty.
    if (source.Peek() < 0 && !source.Failure().empty())
        throw TableError("Die Tabelle kann nicht gelesen werden: " + source.Failure() + ".");
    if (source.Peek() < 0)
        throw TableError("Die Tabelle ist leer: es fehlt die Kopfzeile mit der Spalte " + wanted + ".");

    struct Candidate {
        HeaderChoice choice;
        Record record;
        bool complete = true;
    };
    std::vector<Candidate> candidates;
    // Each delimiter reads the same header through its own PeekSource, which leaves the source
    // where it is; only the winner's bytes are skipped later. The names are decoded in a copy, as
    // the raw fields are needed again for the NUL test.
    for (const char d : named ? std::vector<char>{*named} : std::vector<char>{',', ';', '\t'}) {
        PeekSource peek(source);
        Candidate candidate;
        ReadRecord(peek, d, candidate.record);
        std::vector<std::string> names = candidate.record.fields;
        DecodeFields(names);
        candidate.choice.delimiter = d;
        for (const auto& column : columns) {
            // Names are compared trimmed and in lower case on both sides, so "Score" finds " score
            // ". Two header fields that agree in this way cannot be told apart and are refused.
            const std::string key = Lowercase(Trimmed(column));
            std::optional<std::size_t> found;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (Lowercase(Trimmed(names[i])) != key)
                    continue;
                if (found)
                    throw TableError("Die Spalte \"" + std::string(Trimmed(names[i])) +
                                     "\" steht zweimal in der Kopfzeile.");
                found = i;
            }
            if (found)
                candidate.choice.index.push_back(*found);
            else
                candidate.complete = false;
        }
        candidate.choice.names = std::move(names);
        candidates.push_back(std::move(candidate));
    }
    // A header that really splits is preferred to one read as a single field. Two splitting
    // delimiters can both fit: asked for "a", the header "a,b;a" offers it as the first field
    // under comma and as the second under semicolon, and is refused as ambiguous. The pointers
    // hold because `candidates` no longer changes.
    std::vector<const Candidate*> complete;
    for (const auto& c : candidates)
        if (c.complete && c.record.fields.size() > 1)
            complete.push_back(&c);
    if (complete.empty())
        for (const auto& c : candidates)
            if (c.complete) {
                complete.push_back(&c);
                break;  // one field: the same for every delimiter
            }
    if (complete.size() > 1)
        throw TableError("Das Trennzeichen der Kopfzeile ist nicht eindeutig (" +
                         DelimiterName(complete[0]->choice.delimiter) + " oder " +
                         DelimiterName(complete[1]->choice.delimiter) +
                         "); eine erste Zeile \"sep=;\", \"sep=,\" oder \"sep=\" mit Tabulator legt es fest.");
    // NUL bytes in the header point to UTF-16 text, a more useful message than a missing column,
    // so they are looked for first.
    if (complete.empty()) {
        for (const auto& c : candidates)
            for (const auto& f : c.record.fields)
                if (f.find('\0') != std::string::npos)
                    throw TableError("Die Tabelle enthält Nullbytes: ist sie UTF-16 ohne Byte-Order-Mark? "
                                     "Bitte als UTF-8 speichern (oder als UTF-16 mit Byte-Order-Mark).");
        throw TableError("In der Kopfzeile der Tabelle fehlt die Spalte " + wanted + ".");
    }
    const Candidate& chosen = *complete[0];
    if (chosen.record.unclosedQuote)
        throw TableError("Ein Anführungszeichen der Kopfzeile wird nicht geschlossen.");
    // The source itself moves past the header only now, and `line` with it; quoted fields can make
    // a header span several lines.
    source.Skip(chosen.record.bytes);
    line += chosen.record.lineEnds;
    HeaderChoice choice = chosen.choice;
    choice.quotesText = HeaderQuotesText(chosen.record);
    // A delimiter named by a "sep=" line stays in force even for a header of one field.
    if (chosen.record.fields.size() == 1 && !named)
        choice.delimiter = '\0';
    return choice;
}

} // namespace

ScoreTable ReadScoreTable(std::istream& in, const std::vector<std::string>& columns)
{
    StreamSource source(in);
    std::uint64_t line = 1;
    HeaderChoice header;
    // With no column asked for there is no header: the first line is already data, and a single
    // nameless column takes every row.
    if (columns.empty()) {
        header.index = {0};
        header.names = {""};
    } else {
        header = ReadScoreHeader(source, line, columns);
    }
    // Every score counts for the mean and SD: a read error anywhere refuses
    // the table, with the line where reading stopped.
    if (!source.Failure().empty())
        throw TableError("Die Tabelle kann ab Zeile " + std::to_string(line) +
                         " nicht weiter gelesen werden: " + source.Failure() + ".");
    // A table of one column has no delimiter: a NUL byte splits its row, as in
    // UTF-16 without a byte order mark, and is refused as that.
    const char delimiter = header.delimiter;
    // Without a delimiter nothing tells which decimal mark to expect, so either notation is
    // accepted; otherwise the delimiter decides.
    const Notation notation = delimiter == '\0' ? Notation::Either : NotationOf(delimiter);
    const std::size_t fieldCount = delimiter == '\0' ? 1 : header.names.size();
    // Marks the fields that are asked for, so that the search for decimal commas can tell them
    // from the others.
    std::vector<bool> used(fieldCount, false);
    for (const std::size_t i : header.index)
        used[i] = true;

    ScoreTable table;
    // The column takes the header's own spelling, trimmed, not the caller's.
    for (std::size_t k = 0; k < header.index.size(); ++k)
        table.columns.push_back({std::string(Trimmed(header.names[header.index[k]])), {}});

    Record record;
    for (;;) {
        // A byte order mark is skipped before any row, not just the first, since it would
        // otherwise stick to the row's first field and spoil its number.
        while (source.StartsWith(kByteOrderMark))
            source.Skip(kByteOrderMark.size());
        // A quoted field may contain line ends, so a row can cover several lines; messages name
        // the one it starts on.
        const std::uint64_t first = line;
        RecordRead read;
        try {
            read = ReadRecord(source, delimiter, record);
        } catch (const TableError& e) {  // a row too long
            throw TableError(LineText(first) + ": " + e.what());
        }
        // Tested before End, because a read that breaks off may look like the end of the table and
        // would silently shorten the sample.
        if (!source.Failure().empty())
            throw TableError("Die Tabelle kann ab Zeile " + std::to_string(first) +
                             " nicht weiter gelesen werden: " + source.Failure() + ".");
        if (read == RecordRead::End)
            break;
        line += record.lineEnds;
        if (!record.unclosedQuote && IsEndOfFileMark(record))
            continue;  // a final Ctrl-Z: no row, and no empty cell
        if (record.unclosedQuote)
            throw TableError(LineText(first) + ": Ein Anführungszeichen wird nicht geschlossen.");
        // A blank row still gives one empty cell per column, which keeps the columns equally long.
        // It is handled before the field count, which a blank line in a table of several columns
        // would not meet.
        if (AllFieldsEmpty(record)) {
            for (auto& column : table.columns)
                column.cells.push_back(std::nullopt);
            continue;
        }
        if (record.fields.size() != fieldCount) {
            if (delimiter == '\0')
                throw TableError(LineText(first) + " enthält Nullbytes: ist die Datei UTF-16 ohne Byte-Order-Mark? "
                                                   "Bitte als UTF-8 speichern (oder als UTF-16 mit Byte-Order-Mark).");
            throw TableError(LineText(first) + " hat " + std::to_string(record.fields.size()) +
                             " Felder, die Kopfzeile " + std::to_string(fieldCount) + ".");
        }
        const TextGuess guess = DecodeFields(record.fields);
        table.rowsInWindows1252 += guess == TextGuess::Windows1252 ? 1 : 0;
        table.rowsInMacRoman += guess == TextGuess::MacRoman ? 1 : 0;
        // All the columns are searched for a split decimal comma before any number is read;
        // otherwise the halves of such a number could be taken for two valid values.
        for (std::size_t k = 0; k < header.index.size(); ++k) {
            const std::size_t i = header.index[k];
            const std::string problem =
                DecimalCommaSuspect(record, delimiter, used, header.names, i, table.columns[k].name,
                                    header.quotesText);
            if (!problem.empty())
                throw TableError(LineText(first) + ": " + problem);
        }
        for (std::size_t k = 0; k < header.index.size(); ++k) {
            const std::string_view text = Trimmed(record.fields[header.index[k]]);
            if (text.empty()) {
                table.columns[k].cells.push_back(std::nullopt);
                continue;
            }
            NumberProblem why = NumberProblem::None;
            const std::optional<double> value = ReadNumber(text, notation, &why);
            if (!value) {
                std::string message = LineText(first) + ": \"" + std::string(text) + "\"";
                if (!table.columns[k].name.empty())
                    message += " in der Spalte \"" + table.columns[k].name + "\"";
                message += " ist keine Zahl.";
                if (why != NumberProblem::None)
                    message += " " + NumberProblemHint(why);
                else if (columns.empty() && first == 1)
                    message += " Ist es eine Kopfzeile, dann bitte die Spalte mit ihrem Namen wählen.";
                throw TableError(message);
            }
            table.columns[k].cells.push_back(*value);
        }
    }
    return table;
}

// An empty column name means a list without a header. The minimum of 3 is applied to the scores
// left after empty cells are dropped: five rows with three blanks are refused.
ControlScores ReadControlScores(std::istream& in, const std::string& column)
{
    ScoreTable table = ReadScoreTable(in, column.empty() ? std::vector<std::string>{} : std::vector{column});
    ControlScores out;
    out.column = table.columns.front().name;
    out.rowsInWindows1252 = table.rowsInWindows1252;
    out.rowsInMacRoman = table.rowsInMacRoman;
    for (const auto& cell : table.columns.front().cells) {
        if (cell)
            out.scores.push_back(*cell);
        else
            ++out.emptyCells;
    }
    if (out.scores.size() < 3)
        throw ControlScoresRefused("Es " + std::string(out.scores.size() == 1 ? "ist nur 1 Kontrollwert"
                                                                               : "sind nur " +
                                                                                     std::to_string(out.scores.size()) +
                                                                                     " Kontrollwerte") +
                                   " da; nötig sind mindestens 3.");
    return out;
}

ControlScores ReadControlScores(std::string_view text, const std::string& column)
{
    std::istringstream in{std::string(text)};
    return ReadControlScores(in, column);
}

// Worked through for 2, 4 and 9: the sum 15 gives a first mean of 5, the deviations -3, -1 and 4
// sum to 0, their squares to 26, so the variance is 26 / 2 = 13 and the SD about 3.6056.
SampleStatistics DescribeScores(const std::vector<double>& scores)
{
    const std::size_t count = scores.size();
    // Repeated here because the scores may come from a caller that did not read them with
    // ReadControlScores; it also keeps minmax_element below from an empty range.
    if (count < 3)
        throw ControlScoresRefused("Es sind nur " + std::to_string(count) +
                                   " Kontrollwerte da; nötig sind mindestens 3.");
    // The limit is applied before the count is narrowed to int32_t at the end.
    if (count > static_cast<std::size_t>(Metrics_Papers_German::kLargestSampleSize))
        throw ControlScoresRefused("Es sind mehr als " + std::to_string(Metrics_Papers_German::kLargestSampleSize) +
                                   " Kontrollwerte.");
    // Equal scores are recognised by exact comparison, as rounding in the mean could leave them a
    // tiny SD above 0.
    const auto [low, high] = std::minmax_element(scores.begin(), scores.end());
    if (*low == *high)
        throw ControlScoresRefused("Die Kontrollwerte sind alle gleich: ihre Standardabweichung ist 0.");

    // Opened before the first sum and checked after the last root, so that the whole calculation
    // lies between the two.
    platform::FaultScope faults;
    const auto n = static_cast<long double>(count);
    CompensatedSum sum;
    for (const double x : scores)
        sum.Add(x);
    const long double first = sum.Value() / n;
    // The deviations from the first mean; their sum, nearly 0, corrects both
    // the mean and the sum of squares (the corrected two-pass algorithm).
    CompensatedSum deviations;
    CompensatedSum squares;
    for (const double x : scores) {
        const long double d = static_cast<long double>(x) - first;
        deviations.Add(d);
        squares.Add(d * d);
    }
    const long double correction = deviations.Value();
    const long double mean = first + correction / n;
    long double squaresAboutMean = squares.Value() - correction * correction / n;
    // Rounding may push a sum of squares near 0 just below it, and the root of a negative number
    // would be NaN.
    if (squaresAboutMean < 0)
        squaresAboutMean = 0;
    const long double variance = squaresAboutMean / (n - 1);
    // One Newton step in long double: where the C library computes the long
    // double root in double (WebAssembly), it is then good to the long
    // double's precision all the same.
    long double sd = std::sqrt(variance);
    // The guard prevents a division by 0. For a variance of 13 and a rough root of 3.6, the step
    // adds (13 - 12.96) / 7.2 = 0.00556 and gives 3.60556, against the true 3.60555.
    if (sd > 0)
        sd += (variance - sd * sd) / (2 * sd);
    faults.Check();
    // Written as negated comparisons so that a NaN is refused as well; `sd > DBL_MAX` would let it
    // pass. The test precedes the casts, because a long double may hold values a double cannot.
    if (!(sd <= static_cast<long double>(DBL_MAX)) || !(std::fabs(mean) <= static_cast<long double>(DBL_MAX)))
        throw ControlScoresRefused("Die Standardabweichung der Kontrollwerte liegt außerhalb des Rechenbereichs.");
    SampleStatistics out;
    out.mean = static_cast<double>(mean);
    out.sd = static_cast<double>(sd);
    out.n = static_cast<std::int32_t>(count);
    // An SD above 0 in long double can still become 0 as a double, and a later division by it
    // would fail, so the narrowed value is tested.
    if (!(out.sd > 0))
        throw ControlScoresRefused("Die Standardabweichung der Kontrollwerte ist zu klein für die Rechnung.");
    return out;
}

ControlSample ReadControlSample(std::istream& in, const std::string& column)
{
    ControlSample sample;
    sample.scores = ReadControlScores(in, column);
    sample.statistics = DescribeScores(sample.scores.scores);
    return sample;
}

// Pairs the columns by row, which is why the table reader keeps empty cells. For x = 1, 2, 3 and y
// = 1, 3, 2 both means are 2, the sums of squares are 2 and 2, the sum of products is 1, and r = 1
// / (√2 · √2) = 0.5.
Correlation Correlate(const std::vector<std::optional<double>>& x, const std::vector<std::optional<double>>& y)
{
    // Unequal lengths are a mistake of the calling code, not of the user's data, hence a different
    // exception from the refusals below.
    if (x.size() != y.size())
        throw std::invalid_argument("Correlate: columns of unequal length");
    Correlation out;
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A row counts as left out once, whether one of its cells is empty or both.
        if (x[i] && y[i])
            pairs.emplace_back(*x[i], *y[i]);
        else
            ++out.leftOut;
    }
    out.pairs = pairs.size();
    if (pairs.size() < 3)
        throw ControlScoresRefused("Es sind nur " + std::to_string(pairs.size()) +
                                   " vollständige Wertepaare da; nötig sind mindestens 3.");
    // Takes a pointer to `first` or `second`, so one test serves both columns; front() relies on
    // the minimum of 3 pairs above. It looks at the complete pairs only: a column that varies just
    // in rows left out counts as constant.
    auto constant = [&](auto member) {
        return std::all_of(pairs.begin(), pairs.end(),
                           [&](const auto& p) { return p.*member == pairs.front().*member; });
    };
    if (constant(&std::pair<double, double>::first) || constant(&std::pair<double, double>::second))
        throw ControlScoresRefused("Die Werte einer Spalte sind alle gleich: die Korrelation ist nicht bestimmt.");

    platform::FaultScope faults;
    const auto n = static_cast<long double>(pairs.size());
    CompensatedSum sx;
    CompensatedSum sy;
    for (const auto& [a, b] : pairs) {
        sx.Add(a);
        sy.Add(b);
    }
    const long double mx = sx.Value() / n;
    const long double my = sy.Value() / n;
    CompensatedSum dx, dy, dxx, dyy, dxy;
    for (const auto& [a, b] : pairs) {
        const long double u = static_cast<long double>(a) - mx;
        const long double v = static_cast<long double>(b) - my;
        dx.Add(u);
        dy.Add(v);
        dxx.Add(u * u);
        dyy.Add(v * v);
        dxy.Add(u * v);
    }
    // The deviations sum to nearly 0; what remains is the rounding error of the means, and the
    // terms in cx and cy take its effect out of all three sums.
    const long double cx = dx.Value();
    const long double cy = dy.Value();
    const long double sxx = dxx.Value() - cx * cx / n;
    const long double syy = dyy.Value() - cy * cy / n;
    const long double sxy = dxy.Value() - cx * cy / n;
    // Needed besides the exact test above: values that differ very little can have squares that
    // underflow to 0, which would put a 0 in the denominator.
    if (!(sxx > 0) || !(syy > 0))
        throw ControlScoresRefused("Die Werte einer Spalte sind alle gleich: die Korrelation ist nicht bestimmt.");
    // The square roots apart, so that the product of two large sums cannot
    // leave the range.
    long double r = sxy / (std::sqrt(sxx) * std::sqrt(syy));
    faults.Check();
    // For points on a straight line rounding can carry r slightly past 1 or -1, outside the range
    // of a correlation.
    r = std::clamp(r, -1.0L, 1.0L);
    out.r = static_cast<double>(r);
    return out;
}

} // namespace app
