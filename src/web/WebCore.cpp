// The browser edition's interface to the core, compiled to WebAssembly.
//
// The page is a shell: every rule of the worksheet and the results (the key
// filter, the length rule, the check of pasted text, the entry checks of
// "Berechnen" and their messages, the focus after a refusal, the data file's
// bytes and their reading, the analysis, the report and the saved file's bytes)
// is decided here by the same code as the desktop program's. Each call runs with
// WebServices installed, which collects the beeps and message boxes that the
// core asks for; the page shows them, in order, as its modal boxes.
//
// The page runs one instance on its own thread for the typing rules and a second
// one in a worker for the analysis, so that a long analysis never blocks it.

#include "ComputeCommand.h"
#include "ControlScores.h"
#include "Question.h"
#include "DecimalSeparator.h"
#include "Errors.h"
#include "Files.h"
#include "Metrics_Papers_German.h"
#include "NormativeData.h"
#include "NumberText.h"
#include "Picture.h"
#include "Report.h"
#include "Services.h"
#include "SingleCase.h"
#include "TableText.h"
#include "TwoTasks.h"
#include "TwoTasksPicture.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using emscripten::val;

namespace {

// The worksheet's configuration, as the desktop's (TemplateForm.h).
constexpr int kInputCount = 4;
constexpr int kSavedValueCount = 3;
constexpr std::size_t kMaxInputLength = 6;
constexpr int kMaxNoteLength = 250;

const std::string kQuitQuestion = "Programm beenden?";
const std::string kNothingSelected = "You have not selected any text.";
const std::string kResultsCaption = "Results viewer: ";

// The services of the page: what the core asks for is kept in order and handed
// to the page with the call's answer. Questions are never asked by the calls
// below; the page asks its own ("Programm beenden?") with the text from here.
class WebServices : public platform::Services {
public:
    using Services::Confirm;

    WebServices() : messages_(val::array()) { platform::SetUi(this); }
    ~WebServices() override { platform::SetUi(nullptr); }

    void Beep() override { Add("beep", ""); }
    void ShowWarning(const std::string& text) override { Add("warning", text); }
    bool Confirm(const std::string& text, platform::Answer) override
    {
        Add("confirm", text);
        return false;
    }
    void ShowError(const std::string& text) override { Add("error", text); }
    std::optional<std::string> AskSaveFileName(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    void PrintText(const std::string&, const platform::PrintFont&, const std::string& = {}) override
    {
        throw platform::Exception("Kein Drucker verfügbar.");
    }

    // The messages so far: [{kind, text}], each text with its line breaks as LF.
    val Messages() const { return messages_; }

private:
    void Add(const char* kind, const std::string& text)
    {
        val message = val::object();
        message.set("kind", std::string(kind));
        message.set("text", platform::MessageLines(text));
        messages_.call<void>("push", message);
    }

    val messages_;
};

std::vector<std::string> StringList(const val& array)
{
    std::vector<std::string> out;
    const auto n = array["length"].as<unsigned>();
    for (unsigned i = 0; i < n; ++i)
        out.push_back(array[i].as<std::string>());
    return out;
}

val ToArray(const std::vector<std::string>& strings)
{
    val out = val::array();
    for (const std::string& s : strings)
        out.call<void>("push", s);
    return out;
}

val Bytes(const std::string& bytes)
{
    // A copy: the view into the module's memory would not outlive the call.
    const val view(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<const unsigned char*>(bytes.data())));
    return val::global("Uint8Array").new_(view);
}

std::vector<app::EntryRow> Rows(const std::vector<std::string>& texts)
{
    std::vector<app::EntryRow> rows;
    for (int k = 0; k < kInputCount; ++k)
        rows.push_back({app::kRowCaptions[static_cast<std::size_t>(k)], texts.at(static_cast<std::size_t>(k))});
    return rows;
}

// ---------------------------------------------------------------------------
// Start

// Sets the program's strings and the decimal separator of the user's language.
void Initialize(const std::string& decimalSeparator)
{
    Metrics_Papers_German::InitProgramStrings();
    platform::SetDecimalSeparator(decimalSeparator);
}

val Texts()
{
    val texts = val::object();
    texts.set("title", Metrics_Papers_German::ProgramTitle);
    texts.set("resultsTitle", kResultsCaption + Metrics_Papers_German::ProgramTitle);
    texts.set("description", app::kDescriptionText);
    texts.set("noteCaption", app::kNoteCaption);
    texts.set("resultHeading", app::kResultHeading);
    texts.set("captions", ToArray({app::kRowCaptions.begin(), app::kRowCaptions.end()}));
    texts.set("quitQuestion", kQuitQuestion);
    texts.set("noteLimit", kMaxNoteLength);
    texts.set("dataFileName", std::string(Metrics_Papers_German::kDataFileName));
    texts.set("fileAccessDenied", std::string(platform::kFileAccessDenied));
    return texts;
}

// The data file's bytes (as the page keeps them) read into rows 1 to 3: the
// texts of the rows, and the error box of a file that does not read.
val LoadSavedValues(const std::string& bytes)
{
    WebServices ui;
    app::EntryTexts texts;
    try {
        app::ReadSavedValues(bytes, true, kSavedValueCount, texts);
    } catch (const std::exception& e) {
        ui.ShowError(e.what());
    }
    val out = val::object();
    out.set("texts", ToArray({texts.begin(), texts.begin() + kSavedValueCount}));
    out.set("messages", ui.Messages());
    return out;
}

// The row that takes the focus when the worksheet is shown: row 1 while it is
// empty, else the person's score, the first row after the saved values.
int FocusRowOnShow(const std::string& row1Text)
{
    if (row1Text.empty())
        return 1;
    return kSavedValueCount + 1 <= kInputCount ? kSavedValueCount + 1 : kSavedValueCount;
}

// ---------------------------------------------------------------------------
// Typing

// A key pressed in an entry field, as the character it types (control
// characters for Ctrl with a letter, 8, 9 and 13 for Backspace, Tab and
// Return): whether it goes in, and the messages of a refusal.
val KeyPress(int codePoint)
{
    WebServices ui;
    const bool accepted = Metrics_Papers_German::FilterNumericKey(static_cast<char32_t>(codePoint)) != U'\0';
    val out = val::object();
    out.set("accepted", accepted);
    out.set("messages", ui.Messages());
    return out;
}

// The length rule after a key's release (or after pasted text): an over-long
// text is cut to its first six characters, which are then selected.
val LengthRule(const std::string& text)
{
    WebServices ui;
    val out = val::object();
    const bool tooLong = Metrics_Papers_German::CharacterCount(text) > kMaxInputLength;
    out.set("cut", tooLong);
    out.set("text", tooLong ? Metrics_Papers_German::LimitInputLength(text) : text);
    out.set("messages", ui.Messages());
    return out;
}

// Text that enters a field other than by a typed key (pasted, dropped, put in
// by an input method): each character must pass the desktop's rule for such
// text (AdmitsInsertedCharacter: the key filter, control characters refused),
// or none of it is taken.
val AdmitInserted(const std::string& text)
{
    WebServices ui;
    bool accepted = true;
    for (std::size_t i = 0; i < text.size() && accepted;) {
        // One UTF-8 character.
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t ch = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            ch = (ch << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        accepted = Metrics_Papers_German::AdmitsInsertedCharacter(ch);
    }
    val out = val::object();
    out.set("accepted", accepted);
    out.set("messages", ui.Messages());
    return out;
}

// ---------------------------------------------------------------------------
// "Berechnen"

// The checks of "Berechnen" on the four texts (`modified[k]`: the user has
// changed row k + 1 since the page loaded it). A text made over-long by a key
// whose release went elsewhere is cut first, as on that release, and the
// command ends there ("cut": that row); otherwise the rows are read in order
// and the first refusal ends it ("refused": its row). When all are accepted,
// "input" holds the four values and "dataFile" the bytes the data file gets.
val CheckEntries(const val& textsIn, const val& modifiedIn)
{
    WebServices ui;
    const std::vector<std::string> texts = StringList(textsIn);
    val out = val::object();
    out.set("cut", 0);
    out.set("refused", 0);
    for (int k = 0; k < kInputCount; ++k) {
        const auto& text = texts.at(static_cast<std::size_t>(k));
        if (modifiedIn[k].as<bool>() && Metrics_Papers_German::CharacterCount(text) > kMaxInputLength) {
            out.set("cut", k + 1);
            out.set("text", Metrics_Papers_German::LimitInputLength(text));
            out.set("messages", ui.Messages());
            return out;
        }
    }
    app::SingleCaseInput input;
    try {
        if (const int refused = app::ReadEntries(Rows(texts), input)) {
            out.set("refused", refused);
            out.set("messages", ui.Messages());
            return out;
        }
    } catch (const std::exception& e) {
        // An entry beyond a double's range: the error box, and no report.
        ui.ShowError(e.what());
        out.set("failed", true);
        out.set("messages", ui.Messages());
        return out;
    }
    val values = val::object();
    values.set("sampleMean", input.sampleMean);
    values.set("standardDeviation", input.standardDeviation);
    values.set("sampleSize", input.sampleSize);
    values.set("score", input.score);
    out.set("input", values);
    app::EntryTexts all;
    for (int k = 0; k < kInputCount; ++k)
        all[static_cast<std::size_t>(k)] = texts.at(static_cast<std::size_t>(k));
    out.set("dataFile", Bytes(app::DataFileBytes(all)));
    out.set("messages", ui.Messages());
    return out;
}

// The analysis of accepted values, its report for the four texts and the note,
// and its picture (SVG, with the decimal separator of Initialize); "lines" is
// empty when the library refused (its message is the error box). A warning of
// the integration ("Too many steps") comes with the report, in "messages".
// Should the picture fail, the report stands without it and the error box
// follows it ("pictureMessages"), as on the desktop.
val Analyse(const val& inputIn, const val& textsIn, const std::string& note)
{
    app::SingleCaseInput input;
    input.sampleMean = inputIn["sampleMean"].as<double>();
    input.standardDeviation = inputIn["standardDeviation"].as<double>();
    input.sampleSize = inputIn["sampleSize"].as<std::int32_t>();
    input.score = inputIn["score"].as<double>();
    val out = val::object();
    std::vector<std::string> lines;
    app::SingleCaseResult result;
    {
        WebServices ui;
        try {
            result = app::ComputeAnalysis(input);
            lines = app::BuildReport(Metrics_Papers_German::ProgramTitle, Rows(StringList(textsIn)),
                                     app::SplitNoteLines(note), app::kNoteCaption, result);
        } catch (const std::exception& e) {
            ui.ShowError(e.what());
        }
        out.set("lines", ToArray(lines));
        out.set("messages", ui.Messages());
    }
    WebServices ui;
    std::string picture;
    if (!lines.empty()) {
        try {
            picture = app::AnalysisPicture(input, result);
        } catch (const std::exception& e) {
            ui.ShowError(e.what());
        }
    }
    out.set("picture", picture);
    out.set("pictureMessages", ui.Messages());
    return out;
}

// ---------------------------------------------------------------------------
// Results

// The lines a report adds to the results: a dividing line first when they
// already hold a line.
val LinesToAppend(int existingLines, const val& reportIn)
{
    std::vector<std::string> lines;
    if (existingLines > 0)
        lines.push_back(app::kReportDivider);
    for (const std::string& line : StringList(reportIn))
        lines.push_back(line);
    return ToArray(lines);
}

// The results file: every line ended by CR LF, in Windows-1252; no lines, no
// bytes.
val ResultsFileBytes(const val& linesIn)
{
    std::string text;
    for (const std::string& line : StringList(linesIn))
        text += line + "\n";
    return Bytes(platform::Utf8ToWindows1252(platform::WithCrLf(text)));
}

// The warning of "Auswahl drucken" without a selection.
val PrintSelection(const std::string& selection)
{
    WebServices ui;
    if (selection.empty())
        ui.ShowWarning(kNothingSelected);
    val out = val::object();
    out.set("print", !selection.empty());
    out.set("messages", ui.Messages());
    return out;
}

} // namespace

EMSCRIPTEN_BINDINGS(tavelkor)
{
    emscripten::function("initialize", &Initialize);
    emscripten::function("texts", &Texts);
    emscripten::function("loadSavedValues", &LoadSavedValues);
    emscripten::function("focusRowOnShow", &FocusRowOnShow);
    emscripten::function("keyPress", &KeyPress);
    emscripten::function("lengthRule", &LengthRule);
    emscripten::function("admitInserted", &AdmitInserted);
    emscripten::function("checkEntries", &CheckEntries);
    emscripten::function("analyse", &Analyse);
    emscripten::function("linesToAppend", &LinesToAppend);
    emscripten::function("resultsFileBytes", &ResultsFileBytes);
    emscripten::function("printSelection", &PrintSelection);
}

// ---------------------------------------------------------------------------
// "Weitere Auswertungen": control scores pasted as a column, and a question
// other than the worksheet's (another level, a direction, one-sided).

namespace {

// The pasted control scores (a column copied from a spreadsheet: decimal
// commas, tabs, CR LF): "ok" with their mean, SD and n, the texts that stand
// for them in the worksheet's rows 1 to 3 and the report, their count and the
// empty cells left out; or the message why they cannot be used.
val ReadControls(const std::string& text)
{
    val out = val::object();
    try {
        std::istringstream in(text);
        const app::ControlSample sample = app::ReadControlSample(in);
        const app::SampleStatistics& s = sample.statistics;
        out.set("ok", true);
        out.set("mean", s.mean);
        out.set("sd", s.sd);
        out.set("n", s.n);
        out.set("texts", ToArray({platform::ShortestText(s.mean), platform::ShortestText(s.sd), std::to_string(s.n)}));
        out.set("count", static_cast<double>(sample.scores.scores.size()));
        out.set("empty", static_cast<double>(sample.scores.emptyCells));
    } catch (const std::exception& e) {
        out.set("ok", false);
        out.set("message", std::string(e.what()));
    }
    return out;
}

// The level as a percentage with the page's decimal separator ("90", "99,9").
std::string LevelPercent(const std::string& text)
{
    const std::optional<app::Level> level = app::LevelFromText(text);
    const std::string separator = platform::DecimalSeparator();
    return level ? app::LevelPercentText(*level, separator.empty() ? '.' : separator[0]) : std::string();
}

// "Berechnen" with control scores: rows 1 to 3 are theirs, the score (row 4)
// goes through the worksheet's checks, as in CheckEntries. The data file is
// left as it is: it keeps what was typed.
val CheckWithControls(const val& textsIn, const val& modifiedIn, const val& controls)
{
    WebServices ui;
    const std::vector<std::string> typed = StringList(textsIn);
    std::vector<std::string> texts = StringList(controls["texts"]);
    texts.push_back(typed.at(3));
    val out = val::object();
    out.set("cut", 0);
    out.set("refused", 0);
    if (modifiedIn[3].as<bool>() && Metrics_Papers_German::CharacterCount(texts[3]) > kMaxInputLength) {
        out.set("cut", 4);
        out.set("text", Metrics_Papers_German::LimitInputLength(texts[3]));
        out.set("messages", ui.Messages());
        return out;
    }
    app::SingleCaseInput input;
    input.sampleMean = controls["mean"].as<double>();
    input.standardDeviation = controls["sd"].as<double>();
    input.sampleSize = controls["n"].as<std::int32_t>();
    try {
        input.score = Metrics_Papers_German::ReadEntry(texts[3], app::kRowCaptions[3]);
        if (Metrics_Papers_German::EntryError) {
            out.set("refused", 4);
            out.set("messages", ui.Messages());
            return out;
        }
    } catch (const std::exception& e) {
        ui.ShowError(e.what());
        out.set("failed", true);
        out.set("messages", ui.Messages());
        return out;
    }
    val values = val::object();
    values.set("sampleMean", input.sampleMean);
    values.set("standardDeviation", input.standardDeviation);
    values.set("sampleSize", input.sampleSize);
    values.set("score", input.score);
    out.set("input", values);
    out.set("texts", ToArray(texts));
    out.set("messages", ui.Messages());
    return out;
}

// Analyse for a question {level: "0.9", alternative: "less" or "", oneSided}:
// the report names its level and direction, the picture's band is its
// interval. The same answer as Analyse.
val AnalyseQuestion(const val& inputIn, const val& textsIn, const std::string& note, const val& questionIn)
{
    app::SingleCaseInput input;
    input.sampleMean = inputIn["sampleMean"].as<double>();
    input.standardDeviation = inputIn["standardDeviation"].as<double>();
    input.sampleSize = inputIn["sampleSize"].as<std::int32_t>();
    input.score = inputIn["score"].as<double>();
    app::Question question;
    if (const auto level = app::LevelFromText(questionIn["level"].as<std::string>()))
        question.level = *level;
    question.alternative = app::AlternativeFromText(questionIn["alternative"].as<std::string>());
    question.sides = questionIn["oneSided"].as<bool>() ? app::IntervalSides::One : app::IntervalSides::Two;
    val out = val::object();
    std::vector<std::string> lines;
    app::QuestionResult result;
    {
        WebServices ui;
        try {
            result = app::ComputeAnalysisFor(input, question);
            lines = app::BuildQuestionReport(Metrics_Papers_German::ProgramTitle, Rows(StringList(textsIn)),
                                             app::SplitNoteLines(note), app::kNoteCaption, result, question);
        } catch (const std::exception& e) {
            ui.ShowError(e.what());
        }
        out.set("lines", ToArray(lines));
        out.set("messages", ui.Messages());
    }
    WebServices ui;
    std::string picture;
    if (!lines.empty()) {
        try {
            picture = app::AnalysisPicture(input, result.result, app::BandFor(result, question));
        } catch (const std::exception& e) {
            ui.ShowError(e.what());
        }
    }
    out.set("picture", picture);
    out.set("pictureMessages", ui.Messages());
    return out;
}


// "Zwei Aufgaben": the request {a: [mean, sd, score], b: [...], r, n (texts
// as typed, a decimal comma or point), controls (two columns pasted with
// their header, or ""), level, alternative, alpha, worse}: the report's lines
// and the picture, or the message why the input cannot be analysed.
val AnalyseTwoTasks(const val& request)
{
    const std::string separator = platform::DecimalSeparator();
    const char mark = separator.empty() ? '.' : separator[0];
    val out = val::object();
    auto refuse = [&](const std::string& message) {
        out.set("message", message);
        out.set("lines", ToArray(std::vector<std::string>{}));
        out.set("picture", std::string());
        return out;
    };
    auto number = [](const std::string&, const std::string& text) {
        return app::ReadNumber(text, app::Notation::Either);
    };
    app::TwoTasksInput input;
    std::string controlsNote;
    const std::vector<std::string> a = StringList(request["a"]);
    const std::vector<std::string> b = StringList(request["b"]);
    const std::string controls = request["controls"].as<std::string>();
    const char* names[] = {"Durchschnitt", "Standardabweichung", "Testergebnis"};
    auto read = [&](const std::vector<std::string>& texts, const char* task, app::TaskScores& scores,
                    bool scoreOnly) -> std::string {
        double* targets[] = {&scores.mean, &scores.sd, &scores.score};
        for (int k = scoreOnly ? 2 : 0; k < 3; ++k) {
            const auto value = number(names[k], texts.at(static_cast<std::size_t>(k)));
            if (!value)
                return std::string(names[k]) + " der Aufgabe " + task + ": \"" + texts.at(static_cast<std::size_t>(k)) +
                       "\" ist keine Zahl.";
            *targets[k] = *value;
        }
        return {};
    };
    const bool fromControls = controls.find_first_not_of(" \t\r\n") != std::string::npos;
    if (std::string problem = read(a, "A", input.a, fromControls); !problem.empty())
        return refuse(problem);
    if (std::string problem = read(b, "B", input.b, fromControls); !problem.empty())
        return refuse(problem);
    if (fromControls) {
        try {
            // The first two names of the header are the tasks' columns.
            std::string header = controls.substr(0, controls.find_first_of("\r\n"));
            const char delimiter = header.find('\t') != std::string::npos ? '\t'
                                   : header.find(';') != std::string::npos ? ';' : ',';
            std::vector<std::string> columns;
            std::istringstream fields(header);
            for (std::string field; std::getline(fields, field, delimiter);)
                columns.emplace_back(app::Trimmed(field));
            if (columns.size() < 2)
                return refuse("Kontrollwerte: bitte zwei Spalten mit ihrer Kopfzeile einfügen (Aufgabe A, Aufgabe B).");
            std::istringstream in(controls);
            const app::TwoTaskControls c = app::ReadTwoTaskControls(in, columns[0], columns[1]);
            input.a.mean = c.meanA;
            input.a.sd = c.sdA;
            input.b.mean = c.meanB;
            input.b.sd = c.sdB;
            input.r = c.r;
            input.n = c.n;
            controlsNote = " Kontrollwerte eingefügt, Spalten " + columns[0] + " und " + columns[1] + ": " +
                           std::to_string(c.n) + " vollständige Paare";
            if (c.leftOut > 0)
                controlsNote += ", " + std::to_string(c.leftOut) + " mit fehlendem Wert ausgelassen";
        } catch (const std::exception& e) {
            return refuse(std::string("Kontrollwerte: ") + e.what());
        }
    } else {
        const auto r = number("r", request["r"].as<std::string>());
        if (!r)
            return refuse("Korrelation r: \"" + request["r"].as<std::string>() + "\" ist keine Zahl.");
        const auto n = number("n", request["n"].as<std::string>());
        if (!n || *n != std::trunc(*n) || *n < 3 || *n > Metrics_Papers_German::kLargestSampleSize)
            return refuse("Der Stichprobenumfang n muss eine ganze Zahl größer als 2 sein (eingegeben: " +
                          request["n"].as<std::string>() + ").");
        input.r = *r;
        input.n = static_cast<std::int32_t>(*n);
    }
    if (std::string refusal = app::TwoTasksRefusal(input, mark); !refusal.empty())
        return refuse(refusal);
    app::TwoTasksOptions options;
    if (const auto level = app::LevelFromText(request["level"].as<std::string>()))
        options.level = *level;
    if (const auto alpha = app::LevelFromText(request["alpha"].as<std::string>()))
        options.alpha = alpha->value;
    options.worse = request["worse"].as<std::string>() == "higher" ? app::Worse::Higher : app::Worse::Lower;
    const auto alternative = app::AlternativeFromText(request["alternative"].as<std::string>());
    try {
        const app::TwoTasksResult result = app::ComputeTwoTasks(input, options, mark);
        out.set("lines", ToArray(app::BuildTwoTasksReport(input, result, options, alternative, controlsNote, mark)));
        out.set("picture", app::TwoTasksPicture(input, result, mark));
        out.set("message", std::string());
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    return out;
}

} // namespace

EMSCRIPTEN_BINDINGS(tavelkor_more)
{
    emscripten::function("readControls", &ReadControls);
    emscripten::function("levelPercent", &LevelPercent);
    emscripten::function("checkWithControls", &CheckWithControls);
    emscripten::function("analyseQuestion", &AnalyseQuestion);
    emscripten::function("analyseTwoTasks", &AnalyseTwoTasks);
}
