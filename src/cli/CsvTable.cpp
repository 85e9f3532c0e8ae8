#include "CsvTable.h"

#include "FigureText.h"
#include "NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ios>
#include <limits>
#include <string_view>
#include <system_error>

namespace app {

namespace {

// ---------------------------------------------------------------------------
// The header

// The columns that the header record names with this delimiter; the names of
// the missing required columns in `missing` (score alone when the control
// scores stand for mean, sd and n).
Layout LayoutOf(std::vector<std::string> names, char delimiter, std::vector<std::string>& missing,
                bool controls, const TableKind& kind)
{
    DecodeFields(names);
    const auto& columns = kind.inputColumns;
    Layout layout;
    layout.kind = &kind;
    layout.index.resize(columns.size());
    layout.delimiter = delimiter;
    layout.notation = NotationOf(delimiter);
    layout.fieldCount = names.size();
    layout.columnOfField.assign(names.size(), -1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = Lowercase(Trimmed(names[i]));
        for (std::size_t col = 0; col < columns.size(); ++col) {
            if (name != columns[col])
                continue;
            if (layout.index[col])
                throw BatchError("Die Spalte \"" + name + "\" steht zweimal in der Kopfzeile.");
            layout.index[col] = i;
            layout.columnOfField[i] = static_cast<int>(col);
        }
    }
    layout.names = std::move(names);
    missing.clear();
    for (std::size_t col = controls ? kScore : kMean; col < columns.size(); ++col)
        if (!layout.index[col])
            missing.emplace_back(columns[col]);
    return layout;
}

// The columns level and alternative, which set the question of their row;
// kColumnCount marks them as used in columnOfField.
void FindQuestionColumns(Layout& layout)
{
    for (std::size_t i = 0; i < layout.names.size(); ++i) {
        const std::string name = Lowercase(Trimmed(layout.names[i]));
        std::optional<std::size_t>* index =
            name == "level" ? &layout.levelIndex : name == "alternative" ? &layout.alternativeIndex : nullptr;
        if (!index)
            continue;
        if (*index)
            throw BatchError("Die Spalte \"" + name + "\" steht zweimal in der Kopfzeile.");
        *index = i;
        layout.columnOfField[i] = kColumnCount;
    }
}

// With control scores: a header of one field ("score") names its column with
// every delimiter alike; it is read as a tab table, whose numbers take a
// decimal comma or a point, as a column copied from a spreadsheet has them.
template <class Candidate>
void ChooseForControls(std::vector<const Candidate*>& complete)
{
    if (complete.size() > 1 && std::all_of(complete.begin(), complete.end(),
                                            [](const Candidate* c) { return c->layout.fieldCount == 1; }))
        complete.erase(complete.begin(), complete.end() - 1);
}

// The control scores stand for the columns mean, sd and n, which the table
// must then not have: its own values there would be silently passed by.
void UseControls(Layout& layout, const SampleStatistics& controls)
{
    for (std::size_t col = kMean; col < kScore; ++col)
        if (layout.index[col])
            throw BatchError("Mit Kontrollwerten kommen mean, sd und n aus ihnen; die Tabelle hat aber selbst eine "
                             "Spalte \"" + layout.names[*layout.index[col]] + "\".");
    layout.controls = controls;
}

// Reads the header row and tells the delimiter from it: the one of comma,
// semicolon and tab (or the one a "sep=" line names) with which it names all
// required columns.
// The required columns of a kind, as a list for a message.
std::string RequiredColumns(const TableKind& kind, bool controls)
{
    std::string list;
    for (std::size_t col = controls ? kScore : kMean; col < kind.inputColumns.size(); ++col)
        list += (list.empty() ? "" : ", ") + std::string(kind.inputColumns[col]);
    return list;
}

Layout ReadHeader(StreamSource& source, std::uint64_t& line, const std::optional<SampleStatistics>& controls,
                  const TableKind& kind)
{
    const std::string required = RequiredColumns(kind, controls.has_value());
    const std::optional<char> named = SkipToHeader(source, line);
    if (source.Peek() < 0 && !source.Failure().empty())
        throw BatchError("Die Tabelle kann nicht gelesen werden: " + source.Failure() + ".");
    if (source.Peek() < 0)
        throw BatchError(controls ? "Die Tabelle ist leer: es fehlt die Kopfzeile mit der Spalte score."
                                  : "Die Tabelle ist leer: es fehlt die Kopfzeile mit den Spalten " + required + ".");

    struct Candidate {
        Layout layout;
        std::vector<std::string> missing;
        Record record;
    };
    std::vector<Candidate> candidates;
    for (const char d : named ? std::vector<char>{*named} : std::vector<char>{',', ';', '\t'}) {
        PeekSource peek(source);
        Candidate candidate;
        ReadRecord(peek, d, candidate.record);
        candidate.layout = LayoutOf(candidate.record.fields, d, candidate.missing, controls.has_value(), kind);
        candidates.push_back(std::move(candidate));
    }
    // A header that a read error cut short is no header.
    if (!source.Failure().empty() && !candidates[0].record.lastWasLineEnd)
        throw BatchError("Die Tabelle kann nicht gelesen werden: " + source.Failure() + ".");
    std::vector<const Candidate*> complete;
    for (const auto& c : candidates)
        if (c.missing.empty())
            complete.push_back(&c);
    if (controls)
        ChooseForControls(complete);
    if (complete.size() > 1)
        throw BatchError("Das Trennzeichen der Kopfzeile ist nicht eindeutig (" +
                         DelimiterName(complete[0]->layout.delimiter) + " oder " +
                         DelimiterName(complete[1]->layout.delimiter) +
                         "); eine erste Zeile \"sep=;\", \"sep=,\" oder \"sep=\" mit Tabulator legt es fest.");
    if (complete.empty()) {
        for (const auto& c : candidates)
            for (const auto& f : c.record.fields)
                if (f.find('\0') != std::string::npos)
                    throw BatchError("Die Tabelle enthält Nullbytes: ist sie UTF-16 ohne Byte-Order-Mark? "
                                     "Bitte als UTF-8 speichern (oder als UTF-16 mit Byte-Order-Mark).");
        const Candidate* most = &candidates[0];
        for (const auto& c : candidates)
            if (c.layout.fieldCount > most->layout.fieldCount)
                most = &c;
        if (most->record.unclosedQuote)
            throw BatchError("Ein Anführungszeichen der Kopfzeile wird nicht geschlossen.");
        std::string list;
        for (const auto& name : most->missing)
            list += (list.empty() ? "" : ", ") + name;
        throw BatchError("In der Kopfzeile der Tabelle fehlt: " + list + " (nötig sind die Spalten " + required +
                         ", getrennt durch Komma, Semikolon oder Tabulator).");
    }
    const Candidate& chosen = *complete[0];
    if (chosen.record.unclosedQuote)
        throw BatchError("Ein Anführungszeichen der Kopfzeile wird nicht geschlossen.");
    source.Skip(chosen.record.bytes);
    line += chosen.record.lineEnds;
    Layout layout = chosen.layout;
    layout.quotesText = HeaderQuotesText(chosen.record);
    if (controls)
        UseControls(layout, *controls);
    if (&kind == &OneScoreTable())
    FindQuestionColumns(layout);
    return layout;
}

// ---------------------------------------------------------------------------
// Rows

std::string Lines(std::uint64_t first, std::uint64_t last)
{
    return std::to_string(first) + " bis " + std::to_string(last);
}

// A decimal comma in a table separated by commas splits a number in two
// fields. Where the rest of the row still has as many fields as the header (a
// writer that leaves off a trailing empty field), "70,5" would be read as 70
// followed by a 5 in the next column. Such a row is refused when a required
// number is a whole number directly followed, in a column the table does not
// use, by digits alone: that is how a decimal comma looks, and a value there
// that is meant is written in quotes. `field` receives the field of the
// number.
std::string DecimalCommaProblem(const Record& record, const Layout& layout, std::optional<std::size_t>& field)
{
    std::vector<bool> used(layout.columnOfField.size());
    for (std::size_t i = 0; i < used.size(); ++i)
        used[i] = layout.columnOfField[i] != -1;
    for (std::size_t col = kMean; col < layout.index.size(); ++col) {
        if (!layout.index[col])
            continue;
        std::string problem = DecimalCommaSuspect(record, layout.delimiter, used, layout.names, *layout.index[col],
                                                  layout.kind->inputColumns[col], layout.quotesText);
        if (!problem.empty()) {
            field = *layout.index[col];
            return problem;
        }
    }
    return {};
}

// The cells of the question's columns.
void QuestionCellsOf(Record& record, const Layout& layout, Row& row)
{
    if (layout.levelIndex)
        row.level = Trimmed(record.fields[*layout.levelIndex]);
    if (layout.alternativeIndex)
        row.alternative = Trimmed(record.fields[*layout.alternativeIndex]);
}

Row RowOf(Record& record, const Layout& layout, std::uint64_t firstLine, std::uint64_t lastLine)
{
    Row row;
    row.text.resize(layout.index.size());
    const TextGuess guess = DecodeFields(record.fields);
    row.windows1252 = guess == TextGuess::Windows1252;
    row.macRoman = guess == TextGuess::MacRoman;
    // The id, where the row has one, even when the rest cannot be read: it
    // tells which row it is.
    if (layout.HasId() && *layout.index[kId] < record.fields.size())
        row.text[kId] = record.fields[*layout.index[kId]];
    if (record.unclosedQuote) {
        row.problem = "Ein Anführungszeichen der Zeile wird nicht geschlossen.";
        if (lastLine > firstLine)
            row.problem += " Ab Zeile " + std::to_string(firstLine) + " ist der Rest der Tabelle, bis Zeile " +
                           std::to_string(lastLine) + ", ein einziges Feld.";
        return row;
    }
    // The fields where the header has them: for a row of the wrong count
    // they are shown for finding it, not analysed.
    for (std::size_t col = 0; col < layout.index.size(); ++col)
        if (layout.index[col] && *layout.index[col] < record.fields.size())
            row.text[col] = record.fields[*layout.index[col]];
    if (record.fields.size() != layout.fieldCount) {
        // Most likely a decimal comma in a table separated by commas, or a
        // delimiter inside an unquoted text: the values would be shifted.
        row.problem = "Die Zeile hat " + std::to_string(record.fields.size()) + " Felder, die Kopfzeile " +
                      std::to_string(layout.fieldCount) + ".";
        if (lastLine > firstLine)
            row.problem += " Sie reicht über die Zeilen " + Lines(firstLine, lastLine) +
                           ": Anführungszeichen schließen Zeilenumbrüche ein.";
        return row;
    }
    row.problem = DecimalCommaProblem(record, layout, row.problemField);
    if (!row.problem.empty())
        return row;
    QuestionCellsOf(record, layout, row);
    return row;
}

// ---------------------------------------------------------------------------
// Writing

void AppendField(std::string& out, std::string_view text, char delimiter);

// A text that a spreadsheet would take for a formula (=, +, -, @, a tab or a
// CR first) is written with an apostrophe before it, in quotes, so that Calc
// and Excel show it as text; a number stays as it is.
void AppendTextField(std::string& out, std::string_view text, char delimiter)
{
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
        !ReadNumber(text, Notation::Point)) {
        out += "\"'";
        for (const char c : text) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
        return;
    }
    AppendField(out, text, delimiter);
}

void AppendField(std::string& out, std::string_view text, char delimiter)
{
    const char special[] = {delimiter, '"', '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

// ---------------------------------------------------------------------------
// The table

TableReader::TableReader(std::istream& in, const std::optional<SampleStatistics>& controls, const TableKind& kind)
    : source_(in), layout_(ReadHeader(source_, line_, controls, kind))
{
}

bool TableReader::Next(Row& row)
{
    if (!failure_.empty())
        return false;
    Record record;
    try {
        for (;;) {
            while (source_.StartsWith(kByteOrderMark))
                source_.Skip(kByteOrderMark.size());
            const std::uint64_t first = line_;
            const RecordRead read = ReadRecord(source_, layout_.delimiter, record);
            // A read error: a record that had reached its line end is whole
            // and goes on; the one the error cut short is not analysed.
            const bool whole = read == RecordRead::Record && record.lastWasLineEnd && !record.unclosedQuote;
            if (!source_.Failure().empty() && !whole) {
                failure_ = "Die Tabelle kann ab Zeile " + std::to_string(first) +
                           " nicht weiter gelesen werden: " + source_.Failure() + ".";
                return false;
            }
            if (read == RecordRead::End)
                return false;
            line_ += record.lineEnds;
            if (!record.unclosedQuote && AllFieldsEmpty(record))
                continue;
            commaDecimals_ = commaDecimals_ || (layout_.delimiter == ',' && QuotedDecimalComma(record));
            const std::uint64_t last = record.lastWasLineEnd ? line_ - 1 : line_;
            row = RowOf(record, layout_, first, last);
            row.line = first;
            row.commaDecimals = commaDecimals_;
            return true;
        }
    } catch (const BatchError& e) {
        // A row too long.
        failure_ = "Zeile " + std::to_string(line_) + ": " + e.what();
        return false;
    }
}

std::string Location(const Layout& layout, std::uint64_t line, std::optional<std::size_t> field)
{
    std::string text = "Zeile " + std::to_string(line);
    if (field) {
        text += ", Spalte " + std::to_string(*field + 1);
        if (*field < layout.names.size() && !Trimmed(layout.names[*field]).empty())
            text += " (" + std::string(Trimmed(layout.names[*field])) + ")";
    }
    return text;
}

Notation RowNotation(const Layout& layout, const Row& row)
{
    return layout.notation == Notation::Point && row.commaDecimals ? Notation::PointAmongCommas : layout.notation;
}


// ---------------------------------------------------------------------------
// The result table

namespace {

// The question of the options, and whether the result shows its columns.
void SetQuestion(OutputForm& form, const Layout& layout, const BatchOptions& options)
{
    if (options.level)
        form.question.level = *options.level;
    form.question.alternative = options.alternative;
    form.question.sides = options.sides;
    form.questionColumns = options.level || options.alternative || options.sides != IntervalSides::Two ||
                           layout.HasQuestionColumns();
    if (options.sides == IntervalSides::One && options.alternative != Alternative::Less &&
        options.alternative != Alternative::Greater && !layout.alternativeIndex)
        throw BatchError("Ein einseitiges Intervall braucht die Alternative less oder greater: mit --alternative "
                         "oder in einer Spalte alternative der Tabelle.");
}

} // namespace

OutputForm OutputFormFor(const Layout& layout, const BatchOptions& options)
{
    OutputForm form;
    form.delimiter = options.delimiter.value_or(layout.delimiter);
    const bool german = form.delimiter == ';';
    form.decimalMark = options.decimalMark.value_or(german ? ',' : '.');
    form.byteOrderMark = german;
    form.lineEnd = german ? "\r\n" : "\n";
    if (form.delimiter == ',' && form.decimalMark == ',')
        throw BatchError("Das Dezimalkomma passt nicht zum Komma als Trennzeichen.");
    SetQuestion(form, layout, options);
    return form;
}

std::string ShortestNumber(double value) { return platform::ShortestText(value); }

std::string ResultHeader(const Layout& layout, const OutputForm& form)
{
    std::string header = form.byteOrderMark ? std::string(kByteOrderMark) : std::string();
    bool first = true;
    for (const std::string_view name : layout.kind->outputColumns) {
        if (name == "id" && !layout.HasId())
            continue;
        if (std::string_view(name) == "error" && form.questionColumns)
            for (const char* question : kQuestionColumns)
                header += std::string(1, form.delimiter) + question;
        if (!first)
            header += form.delimiter;
        first = false;
        header += name;
    }
    header += form.lineEnd;
    return header;
}

void AppendTableRow(std::string& out, const Layout& layout, const OutputForm& form, const std::string& id,
                    const std::vector<std::string>& fields, const std::string& message)
{
    const char d = form.delimiter;
    if (layout.HasId()) {
        AppendTextField(out, id, d);
        out += d;
    }
    for (const auto& field : fields) {
        AppendField(out, field, d);
        out += d;
    }
    AppendTextField(out, message, d);
    out += form.lineEnd;
}

namespace {

// The row's level (with the table's decimal mark), alternative and p.
void AppendQuestionFields(std::string& out, const OutputForm& form, const RowOutcome& outcome)
{
    const char d = form.delimiter;
    out += outcome.level;
    out += d;
    out += outcome.alternative;
    out += d;
    if (outcome.analysed && outcome.figures.hasPAlternative)
        out += FigureText(outcome.figures.pAlternative, form.decimalMark);
    out += d;
}

} // namespace

void AppendResultRow(std::string& out, const Layout& layout, const OutputForm& form, const RowOutcome& outcome)
{
    const char d = form.delimiter;
    const char mark = form.decimalMark;
    if (layout.HasId()) {
        AppendTextField(out, outcome.id, d);
        out += d;
    }
    for (const auto& value : outcome.values) {
        if (value)
            out += EchoText(*value, mark);
        out += d;
    }
    if (outcome.analysed) {
        const TableFigures& f = outcome.figures;
        auto exact = [&](long double v) { return FigureText(NearlyExact(v), mark); };
        auto lower = [&](const Figure& figure) { return f.hasLowerLimit ? FigureText(figure, mark) : std::string(); };
        auto upper = [&](const Figure& figure) { return f.hasUpperLimit ? FigureText(figure, mark) : std::string(); };
        out += exact(f.t) + d + std::to_string(f.degreesOfFreedom) + d + FigureText(f.pOneTailed, mark) + d +
               FigureText(f.pTwoTailed, mark) + d + FigureText(f.percentBelow, mark) + d + lower(f.lowerPercent) +
               d + upper(f.upperPercent) + d + exact(f.z) + d + lower(f.zLower) + d + upper(f.zUpper) + d;
    } else {
        out.append(10, d);
    }
    if (form.questionColumns)
        AppendQuestionFields(out, form, outcome);
    AppendTextField(out, outcome.message, d);
    out += form.lineEnd;
}

} // namespace app
