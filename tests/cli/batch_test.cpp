#include "Batch.h"

#include "CliRun.h"

#include "Files.h"
#include "RecordingServices.h"
#include "FailingSource.h"
#include "Rfc4180.h"

#include <boost/math/distributions/students_t.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ios>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Table = std::vector<std::map<std::string, std::string>>;

// The rows of an RFC 4180 text, as header name -> field: a UTF-8 byte order
// mark is dropped, and rows end in LF, or in CR LF when `crlf`. A lone CR is
// an error here, as it is a row end to other readers.
Table ParseOutput(const std::string& text, char delimiter = ',', bool crlf = false,
                  std::vector<std::string>* header = nullptr)
{
    const Rfc4180Text read = ReadRfc4180(text, delimiter, crlf ? RowEnds::CrLf : RowEnds::Lf);
    EXPECT_TRUE(read.faults.empty()) << read.faults.front();
    const std::vector<std::vector<std::string>>& records = read.records;
    Table rows;
    if (records.empty())
        return rows;
    if (header)
        *header = records[0];
    for (std::size_t r = 1; r < records.size(); ++r) {
        EXPECT_EQ(records[r].size(), records[0].size()) << "row " << r;
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < records[r].size() && i < records[0].size(); ++i)
            row[records[0][i]] = records[r][i];
        rows.push_back(row);
    }
    return rows;
}

struct BatchRun {
    std::string out;
    app::BatchSummary summary;
    Table rows;
};

// Runs a table; the result table is parsed in the form the options ask for,
// or else in the comma form.
BatchRun RunTable(const std::string& csv, unsigned threads = 2, app::BatchOptions options = {})
{
    std::istringstream in(csv);
    std::ostringstream out;
    BatchRun run;
    options.threads = threads;
    run.summary = app::RunBatch(in, out, options);
    run.out = out.str();
    const char delimiter = options.delimiter.value_or(',');
    run.rows = ParseOutput(run.out, delimiter, delimiter == ';');
    return run;
}

// The comma form with decimal points, whatever the input's form.
app::BatchOptions CommaForm()
{
    app::BatchOptions options;
    options.delimiter = ',';
    options.decimalMark = '.';
    return options;
}

double Number(const std::string& text)
{
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << "not a number: " << text;
    return value;
}

const std::vector<std::string> kResultColumns = {"t",        "df",           "p_one_tailed", "p_two_tailed",
                                                 "percent_below", "ci_lower", "ci_upper",     "z_cc",
                                                 "z_cc_ci_lower", "z_cc_ci_upper"};

const std::string kMeanCaption = "Durchschnitt der Kontrollgruppe oder normativen Gruppe:";
const std::string kSizeCaption = "Stichprobenumfang der normativen Gruppe:";
const std::string kScoreCaption = "Testergebnis der Person:";

// The worksheet's messages as one line: each run of line breaks one blank.
const std::string kSdMessage = "EINGABE FEHLER (  Standardabweichung der Kontrollgruppe oder normativen Gruppe:  "
                               "0.000  ) Le deviazioni standard devono avere un valore positivo.";
std::string SizeMessage(const std::string& value)
{
    return "EINGABE FEHLER (  " + kSizeCaption + "  " + value +
           "  ) Der Stichprobenumfangswert muss eine Ganzzahl größer als 2 sein.";
}
std::string NumericMessage(const std::string& caption, const std::string& text)
{
    return "EINGABE FEHLER (  " + caption + "  " + text + "  ) Bitte geben Sie nur numerische Daten ein.";
}

TEST(Batch, RowsComeOutInInputOrderOnAnyNumberOfThreads)
{
    struct Case {
        double mean, sd;
        int n;
        double score;
    };
    const std::vector<Case> cases = {
        {100, 15, 20, 70}, {10, 2, 3, 14}, {50, 10, 5, 50},      {100, 15, 20, 130},  {0.1, 0.3, 7, -0.7},
        {-5, 1e-3, 99, -5.002}, {1e6, 2e5, 12, 1.3e6}, {100, 15, 3, 55}, {24.5, 3.25, 41, 19.75},
    };
    std::string csv = "id,mean,sd,n,score\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        csv += "row" + std::to_string(i) + "," + app::ShortestNumber(c.mean) + "," + app::ShortestNumber(c.sd) +
               "," + std::to_string(c.n) + "," + app::ShortestNumber(c.score) + "\n";
    }
    // More threads than rows in flight, so that rows finish out of order.
    const BatchRun run = RunTable(csv, 4);
    std::vector<std::string> header;
    ParseOutput(run.out, ',', false, &header);
    EXPECT_EQ(header, (std::vector<std::string>(std::begin(app::kBatchColumns), std::end(app::kBatchColumns))));
    ASSERT_EQ(run.rows.size(), cases.size());
    EXPECT_EQ(run.summary.rows, cases.size());
    EXPECT_EQ(run.summary.rowsWithError, 0u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto& row = run.rows[i];
        SCOPED_TRACE(row.at("id"));
        EXPECT_EQ(row.at("id"), "row" + std::to_string(i));
        // The numbers as read come back as the very same doubles.
        EXPECT_EQ(Number(row.at("mean")), c.mean);
        EXPECT_EQ(Number(row.at("sd")), c.sd);
        EXPECT_EQ(Number(row.at("n")), c.n);
        EXPECT_EQ(Number(row.at("score")), c.score);
        EXPECT_EQ(row.at("df"), std::to_string(c.n - 1));
        for (const auto& col : kResultColumns)
            EXPECT_NE(row.at(col), "") << col;
        EXPECT_EQ(row.at("error"), "");
    }
    // One thread gives the same bytes.
    EXPECT_EQ(RunTable(csv, 1).out, run.out);
}

// The UTF-16 bytes of an ASCII-and-Latin-1 text, with its byte order mark.
std::string Utf16(const std::string& utf8, bool littleEndian)
{
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned cp = static_cast<unsigned char>(utf8[i]);
        if (cp >= 0xC0) {  // two-byte UTF-8
            cp = (cp & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        }
        const char lo = static_cast<char>(cp & 0xFF), hi = static_cast<char>(cp >> 8);
        out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

TEST(Batch, ReadsTheTableForms)
{
    const std::string plainTable = "id,mean,sd,n,score\nMüller,100,15,20,70\nB,10,2,3,14.5\n";
    const BatchRun plain = RunTable(plainTable);
    ASSERT_EQ(plain.rows.size(), 2u);
    // The same table in other dresses gives the same result rows.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"semicolon, decimal comma and point, CR LF", "ID;Mean;SD;N;Score\r\nMüller;100;15;20;70\r\nB;10,0;2;3;14,5\r\n"},
        {"tab, pasted from a spreadsheet", "id\tmean\tsd\tn\tscore\nMüller\t100\t15\t20\t70\nB\t10\t2\t3\t14,5\n"},
        {"Excel's sep= line", "sep=;\r\nid;mean;sd;n;score\r\nMüller;100;15;20;70\r\nB;10;2;3;14,5\r\n"},
        {"byte order mark, no final line end", "\xEF\xBB\xBFid,mean,sd,n,score\nMüller,100,15,20,70\nB,10,2,3,14.5"},
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBFid,mean,sd,n,score\nMüller,100,15,20,70\nB,10,2,3,14.5\n"},
        {"a byte order mark after empty lines, and one before a row",
         "\n\r\n\xEF\xBB\xBFid,mean,sd,n,score\nMüller,100,15,20,70\n\xEF\xBB\xBF\"B\",10,2,3,14.5\n"},
        {"quoted fields and blanks", "\"id\", \"mean\" ,sd,n,score\n\"Müller\",\"100\", 15 ,20,70\n\"B\",+10,2,\"3\",1.45e1\n"},
        {"extra columns in any place, other order, a quote inside a header field",
         "note,score,n,sd,mean,id,Größe (Zoll \")\n\"a, b\",70,20,15,100,Müller,\nz,14.5,3,2,10,B,Monitor 24\"\n"},
        {"empty lines and empty rows",
         "\n\nid,mean,sd,n,score\n\nMüller,100,15,20,70\r\n\r\n,,,,\n , \"\",,,\nB,10,2,3,14.5\n\n"},
        {"lone CR row ends", "id,mean,sd,n,score\rMüller,100,15,20,70\rB,10,2,3,14.5\r"},
        {"Windows-1252", "id;mean;sd;n;score\r\nM\xFCller;100;15;20;70\r\nB;10;2;3;14,5\r\n"},
        {"UTF-16, little-endian", Utf16("id\tmean\tsd\tn\tscore\r\nMüller\t100\t15\t20\t70\r\nB\t10\t2\t3\t14,5\r\n", true)},
        {"UTF-16, big-endian", Utf16("id\tmean\tsd\tn\tscore\r\nMüller\t100\t15\t20\t70\r\nB\t10\t2\t3\t14,5\r\n", false)},
    };
    for (const auto& [name, csv] : forms) {
        SCOPED_TRACE(name);
        const BatchRun run = RunTable(csv, 2, CommaForm());
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(run.summary.rowsWithError, 0u);
        EXPECT_EQ(run.summary.rowsInWindows1252, name == "Windows-1252" ? 1u : 0u);
    }

    // Ids keep what they hold, quoted again where needed; without an id column
    // the output has none.
    const BatchRun ids =
        RunTable("id;mean;sd;n;score\n\"Müller; \"\"Hans\"\"\nzweite Zeile\";100;15;20;70\n x ;100;15;20;70\n\"a\rb\";1;2;3;4\n",
                 2, CommaForm());
    ASSERT_EQ(ids.rows.size(), 3u);
    EXPECT_EQ(ids.rows[0].at("id"), "Müller; \"Hans\"\nzweite Zeile");
    EXPECT_NE(ids.out.find("\n\"Müller; \"\"Hans\"\"\nzweite Zeile\",100,"), std::string::npos);
    EXPECT_EQ(ids.rows[1].at("id"), " x ");
    EXPECT_EQ(ids.rows[2].at("id"), "a\rb");
    // Windows-1252 ids keep the code page's unused bytes as the C1 controls of
    // the same number; UTF-16 characters beyond U+FFFF come through whole.
    const BatchRun ansi = RunTable("id;mean;sd;n;score\r\n\x80\x81\x9D\xFF;100;15;20;70\r\n", 2, CommaForm());
    ASSERT_EQ(ansi.rows.size(), 1u);
    EXPECT_EQ(ansi.rows[0].at("id"), "€\u0081\u009Dÿ");
    const std::string smiley("\x3D\xD8\x00\xDE", 4);  // U+1F600 as a surrogate pair, little-endian
    const BatchRun astral =
        RunTable(Utf16("id\tmean\tsd\tn\tscore\r\n", true) + smiley + Utf16("\t1\t2\t3\t4", true).substr(2), 2,
                 CommaForm());
    ASSERT_EQ(astral.rows.size(), 1u);
    EXPECT_EQ(astral.rows[0].at("id"), "\U0001F600");
    const BatchRun noId = RunTable("mean,sd,n,score\n100,15,20,70\n");
    EXPECT_EQ(noId.out.rfind("mean,sd,n,score,t,df,", 0), 0u);
    EXPECT_EQ(noId.rows.at(0).count("id"), 0u);
}

TEST(Batch, AnswersInTheFormTheTableCameIn)
{
    const std::string rows = "P1;0,125;0,5;20;1,2\r\n";
    const BatchRun german = RunTable("id;mean;sd;n;score\r\n" + rows, 2, [] {
        app::BatchOptions o;
        o.delimiter = ';';
        return o;
    }());
    // Semicolons, decimal commas, a byte order mark and CR LF.
    EXPECT_EQ(german.out.rfind("\xEF\xBB\xBFid;mean;sd;n;score;t;df;", 0), 0u);
    ASSERT_EQ(german.rows.size(), 1u);
    EXPECT_EQ(german.rows[0].at("mean"), "0,1250");
    EXPECT_EQ(german.rows[0].at("t"), "2,09818515683935");
    for (const auto& col : kResultColumns)
        EXPECT_EQ(german.rows[0].at(col).find('.'), std::string::npos) << col;
    // Without options the semicolon table is answered in the same form.
    std::istringstream in("id;mean;sd;n;score\r\n" + rows);
    std::ostringstream out;
    app::RunBatch(in, out);
    EXPECT_EQ(out.str(), german.out);

    // A comma table: commas, points, LF; a tab table: tabs, points, LF.
    const BatchRun comma = RunTable("id,mean,sd,n,score\nP1,0.125,0.5,20,1.2\n");
    EXPECT_EQ(comma.out.find('\r'), std::string::npos);
    EXPECT_EQ(comma.rows.at(0).at("t"), "2.09818515683935");
    std::istringstream tabIn("id\tmean\tsd\tn\tscore\nP1\t0,125\t0,5\t20\t1,2\n");
    std::ostringstream tabOut;
    app::RunBatch(tabIn, tabOut);
    EXPECT_EQ(tabOut.str().rfind("id\tmean\tsd\tn\tscore\tt\t", 0), 0u);
    EXPECT_NE(tabOut.str().find("\nP1\t0.1250\t0.5\t20\t1.2\t2.09818515683935\t19\t"), std::string::npos);

    // The options choose: a comma table in the German form, a semicolon table
    // with decimal points; a decimal comma in a comma table is refused.
    app::BatchOptions toGerman;
    toGerman.delimiter = ';';
    EXPECT_EQ(RunTable("id,mean,sd,n,score\nP1,0.125,0.5,20,1.2\n", 2, toGerman).out, german.out);
    app::BatchOptions points;
    points.decimalMark = '.';
    std::istringstream pointIn("id;mean;sd;n;score\r\n" + rows);
    std::ostringstream pointOut;
    app::RunBatch(pointIn, pointOut, points);
    EXPECT_NE(pointOut.str().find("\r\nP1;0.1250;0.5;20;1.2;2.09818515683935;19;"), std::string::npos);
    app::BatchOptions clash;
    clash.decimalMark = ',';
    std::istringstream clashIn("mean,sd,n,score\n1,2,3,4\n");
    std::ostringstream clashOut;
    EXPECT_THROW(app::RunBatch(clashIn, clashOut, clash), app::BatchError);
}

TEST(Batch, RefusedRowsCarryTheirMessageAndTheRestGoesOn)
{
    const std::string sdPositive = "EINGABE FEHLER (  Standardabweichung der Kontrollgruppe oder normativen Gruppe:  ";
    struct Case {
        std::string row;
        std::string echo;  // mean,sd,n,score as written back
        std::string error;
    };
    const std::vector<Case> cases = {
        {"A,100,15,20,70", "100,15,20,70", ""},
        {"B,100,0,20,70", "100,0,20,70", kSdMessage},
        // The first refusal in the worksheet's order.
        {"C,100,-0,2,x", "100,-0,2,", std::string(kSdMessage).replace(kSdMessage.find("0.000"), 0, "-")},
        {"D,100,15,2.5,70", "100,15,2.5,70", SizeMessage("2.500")},
        {"E,100,15,2,70", "100,15,2,70", SizeMessage("2.000")},
        // A whole number too large is told so, not called too small.
        {"F,100,15,1e10,70", "100,15,1e+10,70",
         "EINGABE FEHLER (  " + kSizeCaption + "  10000000000.000  ) Der Stichprobenumfang darf höchstens 2147483646 sein."},
        // A huge n is shown shortened, not with its 301 digits: as typed where
        // it is too large, in its shortest form where it is negative.
        {"G,100,15,-1e300,70", "100,15,-1e+300,70", SizeMessage("-1e+300")},
        {"g,100,15,1e300,70", "100,15,1e+300,70",
         "EINGABE FEHLER (  " + kSizeCaption + "  1e300  ) Der Stichprobenumfang darf höchstens 2147483646 sein."},
        {"H,,15,20,70", ",15,20,70",
         "EINGABE FEHLER (  " + kMeanCaption + "  ) Es wurden keine Daten in diesem Feld eingegeben."},
        {"I,100,15,20,7O", "100,15,20,", NumericMessage(kScoreCaption, "7O")},
        {"J,-,15,20,70", ",15,20,70", NumericMessage(kMeanCaption, "-")},
        {"K,100,15,20,inf", "100,15,20,", NumericMessage(kScoreCaption, "inf")},
        {"L,100,15,20,1e999", "100,15,20,", NumericMessage(kScoreCaption, "1e999")},
        // Numbers in another notation: refused with what to write instead.
        {"M,100,15,20,\"1,5\"", "100,15,20,",
         "EINGABE FEHLER (  " + kScoreCaption +
             "  1,5  ) In einer Tabelle mit Komma als Trennzeichen ist der Punkt das Dezimalzeichen (1.5)."},
        {"N,1 000,15,20,70", ",15,20,70",
         "EINGABE FEHLER (  " + kMeanCaption +
             "  1 000  ) Bitte ohne Tausendertrennzeichen und ohne Leerzeichen in der Zahl schreiben."},
        // A floating-point fault of the analysis: t beyond a double.
        {"O,-1e308,1e-300,20,1e308", "-1e+308,1e-300,20,1e+308", "Floating point overflow"},
        // A decimal comma in a comma table would shift the values: the row is refused.
        // The fields are shown where the header has them, for finding the row.
        {"P,100,5,15,20,70", "100,5,15,20", "Die Zeile hat 6 Felder, die Kopfzeile 5."},
        {"Q,100,15,20,70", "100,15,20,70", ""},
    };
    std::string csv = "id,mean,sd,n,score\n";
    for (const auto& c : cases)
        csv += c.row + "\n";
    csv += "R,100,15,20,\"70\n";  // a quote never closed
    csv += "S,1,2,3,4\n";
    platform::RecordingServices recorder;
    const BatchRun run = RunTable(csv);
    ASSERT_EQ(run.rows.size(), cases.size() + 1);
    // Each refusal names its line and the field it is about.
    const std::map<char, std::string> field = {{'B', ", Spalte 3 (sd)"}, {'C', ", Spalte 3 (sd)"},
                                               {'D', ", Spalte 4 (n)"},  {'E', ", Spalte 4 (n)"},
                                               {'F', ", Spalte 4 (n)"},  {'G', ", Spalte 4 (n)"}, {'g', ", Spalte 4 (n)"},
                                               {'H', ", Spalte 2 (mean)"}, {'I', ", Spalte 5 (score)"},
                                               {'J', ", Spalte 2 (mean)"}, {'K', ", Spalte 5 (score)"},
                                               {'L', ", Spalte 5 (score)"}, {'M', ", Spalte 5 (score)"},
                                               {'N', ", Spalte 2 (mean)"}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& row = run.rows[i];
        SCOPED_TRACE(cases[i].row);
        EXPECT_EQ(row.at("id"), cases[i].row.substr(0, 1));
        EXPECT_EQ(row.at("mean") + "," + row.at("sd") + "," + row.at("n") + "," + row.at("score"), cases[i].echo);
        const auto where = field.find(cases[i].row[0]);
        EXPECT_EQ(row.at("error"), cases[i].error.empty() ? ""
                                                          : "Zeile " + std::to_string(i + 2) +
                                                                (where == field.end() ? "" : where->second) + ": " +
                                                                cases[i].error);
        for (const auto& col : kResultColumns)
            EXPECT_EQ(row.at(col).empty(), !cases[i].error.empty()) << col;
    }
    // The unclosed quote takes the rest of the table, and says so.
    EXPECT_EQ(run.rows.back().at("error"),
              "Zeile 20: Ein Anführungszeichen der Zeile wird nicht geschlossen. Ab Zeile 20 ist der Rest der Tabelle, bis "
              "Zeile 21, ein einziges Feld.");
    EXPECT_EQ(run.summary.rows, cases.size() + 1);
    EXPECT_EQ(run.summary.rowsWithError, cases.size() - 2 + 1);
    // Nothing reached the services of the calling thread.
    EXPECT_TRUE(recorder.events.empty());
}

TEST(Batch, NumbersInTheNotationOfTheirTable)
{
    // Semicolon table: decimal comma, and a point where it cannot be a
    // thousands separator; tab table: either, on the same condition.
    struct Case {
        char delimiter;
        std::string field;
        std::string echo;  // "" for a refusal
    };
    const std::vector<Case> cases = {
        {';', "24,5", "24.5"},   {';', "24.5", "24.5"},     {';', "0.125", "0.1250"}, {';', "1234.567", "1234.5670"},
        {';', "1,000", "1"},     {';', "1.5e3", "1500"},    {';', "1.000", ""},       {';', "-12.500", ""},
        {';', "1.000,5", ""},    {';', "1.000.000", ""},    {';', "1'000", ""},       {';', "+-100", ""},
        {'\t', "0,125", "0.1250"}, {'\t', "24.5", "24.5"},  {'\t', "1,000", ""},      {'\t', "1.000", ""},
        {',', "\"1,000\"", ""},  {',', "1.000", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.delimiter) + " " + c.field);
        const std::string d(1, c.delimiter);
        const BatchRun run =
            RunTable("mean" + d + "sd" + d + "n" + d + "score\n" + c.field + d + "15" + d + "20" + d + "70\n", 1,
                     CommaForm());
        ASSERT_EQ(run.rows.size(), 1u);
        EXPECT_EQ(run.rows[0].at("mean"), c.echo);
        EXPECT_EQ(run.rows[0].at("error").empty(), !c.echo.empty()) << run.rows[0].at("error");
    }
    // The refusals say what to write instead.
    const BatchRun ambiguous = RunTable("mean;sd;n;score\n1.000;15;20;70\n", 1, CommaForm());
    EXPECT_EQ(ambiguous.rows.at(0).at("error"),
              "Zeile 2, Spalte 1 (mean): EINGABE FEHLER (  " + kMeanCaption +
                  "  1.000  ) Tausenderpunkt oder Dezimalpunkt? In dieser Tabelle bitte ohne Tausendertrennzeichen "
                  "und mit Dezimalkomma schreiben (1000 oder 1,5).");
}

TEST(Batch, ADecimalCommaInACommaTableIsRefusedWhereItCouldPass)
{
    // The row leaves off the note: "70,5" would be score 70 and note 5.
    const BatchRun run = RunTable("id,mean,sd,n,score,note\nP01,100,15,20,70,5\nP02,100,15,20,70,\"5\"\n"
                                  "P03,100,15,20,70,Notiz\n");
    ASSERT_EQ(run.rows.size(), 3u);
    EXPECT_EQ(run.rows[0].at("error"),
              "Zeile 2, Spalte 5 (score): Steht in \"70,5\" ein Dezimalkomma? Auf score = 70 folgt in der Spalte \"note\" die Zahl 5. In einer "
              "Tabelle mit Komma als Trennzeichen gilt der Dezimalpunkt (70.5); ist 5 ein Wert der Spalte \"note\", "
              "dann bitte in Anführungszeichen (\"5\").");
    EXPECT_EQ(run.rows[0].at("t"), "");
    // Quoted, the 5 is a note; a text is no fraction.
    EXPECT_EQ(run.rows[1].at("error"), "");
    EXPECT_EQ(run.rows[2].at("error"), "");
}

TEST(Batch, RsTablesGoThroughWithTheirFurtherColumns)
{
    // R quotes every text, the header's names too, and writes numbers as
    // they are: a whole score followed by a whole age is two numbers there.
    const BatchRun plain = RunTable("id,mean,sd,n,score\nP01,100,15,20,70\n\"Müller, Hans\",24.5,3.25,41,19.75\n"
                                    "P03,50,10,5,50\n=HYPERLINK(1),100,15,20,130\n",
                                    2, CommaForm());
    ASSERT_EQ(plain.rows.size(), 4u);
    for (const std::string name : {"r-write-csv.csv", "r-write-csv-rownames.csv", "r-write-csv2.csv"}) {
        SCOPED_TRACE(name);
        const BatchRun run = RunTable(platform::ReadWholeFile(std::string(TAVELKOR_FIXTURES) + "/" + name), 2,
                                      CommaForm());
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(run.summary.rowsWithError, 0u);
    }
    // Without quotes around the header, the same row is still the misread it
    // may be (see ADecimalCommaInACommaTableIsRefusedWhereItCouldPass).
    const BatchRun quoted = RunTable("\"id\",\"mean\",\"sd\",\"n\",\"score\",\"note\"\n\"P01\",100,15,20,70,5\n");
    ASSERT_EQ(quoted.rows.size(), 1u);
    EXPECT_EQ(quoted.rows[0].at("error"), "");
    EXPECT_EQ(quoted.rows[0].at("score"), "70");
}

TEST(Batch, RowsBeyondTheIntervalsReachAreToldInTheUsersTerms)
{
    const BatchRun run = RunTable("id,mean,sd,n,score\n"
                                  "A,100,15,1000000000,70\n"
                                  "B,0,.00001,999999,999999\n"
                                  "C,100,15,2147483646,99.9\n"
                                  "D,0,1,3,12000\n");
    ASSERT_EQ(run.rows.size(), 4u);
    // The test and the point estimate stand; the interval is missing, and why.
    EXPECT_EQ(run.rows[0].at("error"),
              "Kein Konfidenzintervall: Bei n = 1000000000 liegt das Testergebnis mit 2.00 Standardabweichungen "
              "unter dem Durchschnitt zu weit ab; die Nichtzentralität (Standardabweichungen mal √n, hier "
              "-63245.55) und die Grenzen ihres Intervalls müssen zwischen -32768 und 32768 bleiben.");
    EXPECT_EQ(run.rows[0].at("df"), "999999999");
    EXPECT_NE(run.rows[0].at("p_one_tailed"), "");
    EXPECT_EQ(run.rows[0].at("ci_lower"), "");
    EXPECT_EQ(run.rows[0].at("z_cc_ci_upper"), "");
    EXPECT_NE(run.rows[1].at("error").find("Kein Konfidenzintervall: Bei n = 999999 liegt das Testergebnis mit "
                                           "1.0000e+11 Standardabweichungen über"),
              std::string::npos)
        << run.rows[1].at("error");
    // The largest n, near the score: an interval.
    EXPECT_EQ(run.rows[2].at("error"), "");
    EXPECT_NE(run.rows[2].at("ci_lower"), "");
    // |c| below 32768, but the upper limit lies beyond it (2 degrees of freedom).
    EXPECT_NE(run.rows[3].at("error").find("Kein Konfidenzintervall: Bei n = 3 "), std::string::npos);
    EXPECT_EQ(run.summary.rowsWithError, 3u);
}

TEST(Batch, TablesThatCannotBeUsed)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Die Tabelle ist leer"},
        {"\n\n", "Die Tabelle ist leer"},
        {"id,mean,sd,score\n1,2,3,4\n", "In der Kopfzeile der Tabelle fehlt: n"},
        {"mean;sd;n\n", "In der Kopfzeile der Tabelle fehlt: score"},
        {"mean,sd,n,score,Mean\n", "Die Spalte \"mean\" steht zweimal"},
        {"mean sd n score\n1 2 3 4\n", "In der Kopfzeile der Tabelle fehlt: mean, sd, n, score"},
        {"mean;sd;n;score;x,mean,sd,n,score\n", "Das Trennzeichen der Kopfzeile ist nicht eindeutig (Komma oder "
                                                "Semikolon)"},
        {"sep=|\nmean|sd|n|score\n", "Die erste Zeile \"sep=|\" nennt ein Trennzeichen"},
        {"\"mean,sd,n,score\n1,2,3,4\n", "Ein Anführungszeichen der Kopfzeile wird nicht geschlossen."},
        {"mean,sd,n,\"score\n", "Ein Anführungszeichen der Kopfzeile wird nicht geschlossen."},
        {std::string("\xFF\xFE\0\0m\0\0\0", 8), "Die Tabelle ist in UTF-32 gespeichert"},
        {std::string("m\0e\0a\0n\0,\0s\0d\0", 14), "ist sie UTF-16 ohne Byte-Order-Mark?"},
    };
    for (const auto& [csv, message] : cases) {
        SCOPED_TRACE(csv);
        std::istringstream in(csv);
        std::ostringstream out;
        try {
            app::RunBatch(in, out);
            ADD_FAILURE() << "no error";
        } catch (const app::BatchError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        EXPECT_EQ(out.str(), "");
    }
    // A header alone is a table without rows.
    const BatchRun empty = RunTable("mean,sd,n,score\n");
    EXPECT_EQ(empty.out, "mean,sd,n,score,t,df,p_one_tailed,p_two_tailed,percent_below,ci_lower,ci_upper,z_cc,"
                         "z_cc_ci_lower,z_cc_ci_upper,error\n");
    EXPECT_EQ(empty.summary.rows, 0u);
}

// Serves a table in parts and, between them, tells that nothing more is at
// hand (as a pipe from a slow producer does); calls `waiting` with the number
// of the part the reader waits for.
class PausingSource : public std::streambuf {
public:
    PausingSource(std::vector<std::string> parts, std::function<void(std::size_t)> waiting)
        : parts_(std::move(parts)), waiting_(std::move(waiting))
    {
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (next_ == parts_.size())
            return traits_type::eof();
        if (next_ > 0)
            waiting_(next_);
        std::string& part = parts_[next_++];
        setg(part.data(), part.data(), part.data() + part.size());
        return traits_type::to_int_type(*gptr());
    }
    std::streamsize showmanyc() override { return 0; }

private:
    std::vector<std::string> parts_;
    std::size_t next_ = 0;
    std::function<void(std::size_t)> waiting_;
};

TEST(Batch, RowsComeOutWhileTheInputPauses)
{
    // LF, CR LF, CR alone (old Mac files), and a CR LF split by the pause.
    const std::vector<std::vector<std::string>> inputs = {
        {"id,mean,sd,n,score\nA,100,15,20,70\n", "B,100,15,20,80\nC,100,15,20,90\n", "D,100,15,20,100\n"},
        {"id,mean,sd,n,score\r\nA,100,15,20,70\r\n", "B,100,15,20,80\r\nC,100,15,20,90\r\n", "D,100,15,20,100\r\n"},
        {"id,mean,sd,n,score\rA,100,15,20,70\r", "B,100,15,20,80\rC,100,15,20,90\r", "D,100,15,20,100\r"},
        {"id,mean,sd,n,score\r\nA,100,15,20,70\r", "\nB,100,15,20,80\r\nC,100,15,20,90\r", "\nD,100,15,20,100"},
    };
    for (const unsigned threads : {1u, 3u})
    for (const auto& parts : inputs) {
        SCOPED_TRACE(threads);
        SCOPED_TRACE(parts[0]);
        std::ostringstream out;
        std::vector<std::size_t> linesWhenWaiting;
        PausingSource source(parts,
                             [&](std::size_t) {
                                 const std::string text = out.str();
                                 linesWhenWaiting.push_back(
                                     static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
                             });
        std::istream in(&source);
        app::BatchOptions options;
        options.threads = threads;
        EXPECT_EQ(app::RunBatch(in, out, options).rows, 4u);
        // Before each wait, every row read so far is in the output.
        EXPECT_EQ(linesWhenWaiting, (std::vector<std::size_t>{2, 4}));
    }
}

// A table of `rows` rows of about 30 bytes, LF or CR line ends.
std::string LongTable(int rows, const std::string& lineEnd = "\n")
{
    std::string csv = "id,mean,sd,n,score" + lineEnd;
    for (int i = 0; i < rows; ++i)
        csv += "P" + std::to_string(i) + ",100,15," + std::to_string(3 + i % 40) + "," +
               std::to_string(60 + i % 50) + ".5" + lineEnd;
    return csv;
}

TEST(Batch, AReadErrorCostsNoRowThatWasRead)
{
    // Every row whole before the failing byte is analysed and written, and
    // the message gives the rows written and the line where reading stopped.
    for (const std::string lineEnd : {"\n", "\r"}) {
        const std::string csv = LongTable(3000, lineEnd);
        // Each row gives one line of the result table.
        const std::string all = RunTable(csv, 2).out;
        for (const std::size_t k : {std::size_t{5}, std::size_t{19}, std::size_t{20}, std::size_t{21},
                                    std::size_t{8191}, std::size_t{41809}, csv.size() - 1}) {
            for (const auto kind : {FailingSource::Kind::File, FailingSource::Kind::Pipe}) {
                const unsigned threads = kind == FailingSource::Kind::File ? 1 : 3;
                SCOPED_TRACE(testing::Message() << "k " << k << (kind == FailingSource::Kind::File ? " file" : " pipe")
                                                << (lineEnd == "\r" ? " CR" : " LF"));
                const std::string before = csv.substr(0, k);
                const std::size_t lastEnd = before.rfind(lineEnd);
                FailingSource source(csv, k, kind);
                std::istream in(&source);
                std::ostringstream out;
                app::BatchOptions options;
                options.threads = threads;
                std::string message;
                try {
                    app::RunBatch(in, out, options);
                } catch (const app::BatchError& e) {
                    message = e.what();
                }
                if (lastEnd == std::string::npos) {  // the header cut short
                    EXPECT_EQ(message, "Die Tabelle kann nicht gelesen werden: Ein-/Ausgabefehler.");
                    EXPECT_EQ(out.str(), "");
                    continue;
                }
                const auto lines = std::count(before.begin(), before.end(), lineEnd[0]);
                std::size_t end = 0;
                for (long i = 0; i < lines; ++i)
                    end = all.find('\n', end) + 1;
                EXPECT_EQ(out.str(), all.substr(0, end));
                const long rows = lines - 1;
                EXPECT_EQ(message, "Die Tabelle kann ab Zeile " + std::to_string(lines + 1) +
                                       " nicht weiter gelesen werden: Ein-/Ausgabefehler." +
                                       (rows == 1 ? std::string(" Die Zeile davor ist ausgewertet.")
                                                  : " Die " + std::to_string(rows) + " Zeilen davor sind ausgewertet."));
            }
        }
    }
}

TEST(Batch, ManyRowsOnSeveralThreadsKeepOrderAndTheirOwnMessages)
{
    // Accepted and refused rows mixed, so that messages and entry flags of
    // different threads would meet if they were shared.
    constexpr int kRows = 1200;
    std::string csv = "id,mean,sd,n,score\n";
    for (int i = 0; i < kRows; ++i) {
        const std::string id = std::to_string(i);
        switch (i % 4) {
        case 0: csv += id + ",100,15," + std::to_string(3 + i % 200) + "," + std::to_string(60 + i % 90) + "\n"; break;
        case 1: csv += id + ",100,0,20,70\n"; break;
        case 2: csv += id + ",100,15,20," + std::to_string(i) + "x\n"; break;
        default: csv += id + ",50,10,5," + std::to_string(40 + i % 20) + "\n"; break;
        }
    }
    const BatchRun many = RunTable(csv, 6);
    const BatchRun one = RunTable(csv, 1);
    EXPECT_EQ(many.out, one.out);
    ASSERT_EQ(many.rows.size(), std::size_t{kRows});
    for (int i = 0; i < kRows; ++i) {
        const auto& row = many.rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.at("id"), std::to_string(i));
        const std::string line = "Zeile " + std::to_string(i + 2);
        if (i % 4 == 1)
            EXPECT_EQ(row.at("error"), line + ", Spalte 3 (sd): " + kSdMessage);
        else if (i % 4 == 2)
            EXPECT_EQ(row.at("error"), line + ", Spalte 5 (score): " + NumericMessage(kScoreCaption, std::to_string(i) + "x"));
        else
            EXPECT_EQ(row.at("error"), "") << i;
    }
    EXPECT_EQ(many.summary.rowsWithError, std::uint64_t{kRows / 2});
}

TEST(Batch, OneWorkerAnalysesOnTheCallingThreadAlone)
{
    // The path for platforms without threads: while the rows are written, the
    // process has no thread but this one.
    std::string csv = "mean,sd,n,score\n";
    for (int i = 0; i < 300; ++i)
        csv += "100,15,20," + std::to_string(60 + i % 50) + "\n";
    std::istringstream in(csv);
    std::ostringstream out;
    app::BatchOptions options;
    options.threads = 1;
    std::size_t mostThreads = 0;
    options.progress = [&](const app::BatchProgress&) {
        const auto tasks = std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
        mostThreads = std::max(mostThreads, static_cast<std::size_t>(tasks));
    };
    EXPECT_EQ(app::RunBatch(in, out, options).rows, 300u);
    EXPECT_EQ(mostThreads, 1u);
}

TEST(Batch, ProgressCountsTheInputsOwnBytes)
{
    // The time still needed is estimated from the input bytes done against the
    // file's size: at the end they are the whole input, UTF-16 (whose UTF-8
    // is some half of it) as well as bytes read as they are.
    std::string csv = "mean,sd,n,score\n";
    for (int i = 0; i < 200; ++i)
        csv += "100,15,20," + std::to_string(60 + i % 50) + "\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : csv)
        utf16 += std::string{c, '\0'};
    for (const std::string& input : {csv, utf16}) {
        std::istringstream in(input);
        std::ostringstream out;
        app::BatchOptions options;
        options.threads = 1;
        std::uint64_t last = 0;
        options.progress = [&](const app::BatchProgress& p) { last = p.bytesDone; };
        EXPECT_EQ(app::RunBatch(in, out, options).rows, 200u);
        EXPECT_EQ(last, input.size());
    }
}

// The figures against 50-digit references computed from the decimal texts as
// typed, not from the doubles nearest them: for close numbers of large
// magnitude the rounding of the inputs, which x - m cancels into, would show
// in the last digits of t, p and the percentage.
TEST(Batch, EveryPrintedDigitHoldsForTheNumbersAsTyped)
{
    using B50 = boost::multiprecision::cpp_bin_float_50;
    struct Case {
        std::string mean, sd, n, score;
    };
    const std::vector<Case> cases = {
        {"341.2", "3.65", "45", "352.8"},        {"100000.1", "0.3", "20", "100000.7"},
        {"123456.789", "0.001", "30", "123456.7891"}, {"-9876.54321", "0.0123", "12", "-9876.5"},
        {"1e6", "0.7", "50", "1000000.9"},       {"0.1", "0.3", "7", "-0.7"},
        {"5432.1", "0.11", "1000", "5432.3"},    {"77.77", "0.07", "3", "77.9"},
        {"2.675e3", "1.1e-2", "25", "2675.03"},  {"999999.99", "0.01", "8", "1000000.01"},
    };
    for (const char d : {',', ';'}) {
        std::string csv = std::string("mean") + d + "sd" + d + "n" + d + "score\n";
        auto typed = [&](std::string text) {
            if (d == ';')
                std::replace(text.begin(), text.end(), '.', ',');
            return text;
        };
        for (const auto& c : cases)
            csv += typed(c.mean) + d + typed(c.sd) + d + c.n + d + typed(c.score) + "\n";
        const BatchRun run = RunTable(csv, 2, CommaForm());
        ASSERT_EQ(run.rows.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            const auto& row = run.rows[i];
            SCOPED_TRACE(c.mean + " " + c.sd + " " + c.n + " " + c.score + " " + std::string(1, d));
            const B50 nb(c.n);
            const B50 z = (B50(c.score) - B50(c.mean)) / B50(c.sd);
            const B50 t = z / sqrt((nb + 1) / nb);
            const boost::math::students_t_distribution<B50> student(nb - 1);
            const B50 pOne = boost::math::cdf(boost::math::complement(student, abs(t)));
            const std::vector<std::pair<std::string, B50>> figures = {
                {"t", t}, {"z_cc", z}, {"p_one_tailed", pOne}, {"p_two_tailed", 2 * pOne},
                {"percent_below", 100 * boost::math::cdf(student, t)}};
            for (const auto& [column, exact] : figures) {
                const std::string& text = row.at(column);
                ASSERT_FALSE(text.empty()) << column;
                // Half a unit of the last printed digit.
                const auto e = text.find('e');
                const std::string mantissa = text.substr(0, e);
                const auto point = mantissa.find('.');
                const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
                const int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
                const B50 half = pow(B50(10), exponent - decimals) / 2;
                EXPECT_LE(abs(B50(text) - exact), half) << column << " = " << text << ", exact " << exact.str(25);
            }
        }
        // The example of the report: exactly 0.0014941590040380965.
        EXPECT_EQ(run.rows[0].at("p_one_tailed"), "0.00149415900403810");
    }
}

// ---------------------------------------------------------------------------
// Faults of table readers and writers that lose or misread rows without a word

TEST(TableCases, AQuoteInsideAnUnquotedFieldIsAnOrdinaryCharacter)
{
    // A quote opens a quoted field only at the start of a field: A"1 is an id,
    // not the start of a quoted section that would swallow the rows after it.
    for (const char d : {',', ';', '\t'}) {
        SCOPED_TRACE(std::string(1, d));
        std::string csv = "id,mean,sd,n,score,note\nA\"1,100,15,20,70,x\nB,100,15,20,80,24\"\"\nC,100,15,20,90,"
                          "\"q\"\nD\",100,15,20,100,y\n";
        std::replace(csv.begin(), csv.end(), ',', d);
        const BatchRun run = RunTable(csv, 2, CommaForm());
        ASSERT_EQ(run.rows.size(), 4u);
        EXPECT_EQ(run.summary.rows, 4u);
        EXPECT_EQ(run.summary.rowsWithError, 0u);
        const std::vector<std::string> ids = {"A\"1", "B", "C", "D\""};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(run.rows[i].at("id"), ids[i]);
            EXPECT_EQ(run.rows[i].at("error"), "");
        }
    }
}

TEST(TableCases, APlusAndAMinusTogetherAreNoNumber)
{
    // +-100 is not -100, in any column of any kind of table.
    for (const char d : {',', ';', '\t'}) {
        for (std::size_t column = 0; column < 4; ++column) {
            for (const std::string text : {"+-100", "-+100", "++100"}) {
                std::vector<std::string> fields = {"100", "15", "20", "70"};
                fields[column] = text;
                std::string row = fields[0] + d + fields[1] + d + fields[2] + d + fields[3];
                std::string header = std::string("mean") + d + "sd" + d + "n" + d + "score";
                SCOPED_TRACE(row);
                const BatchRun run = RunTable(header + "\n" + row + "\n", 1, CommaForm());
                ASSERT_EQ(run.rows.size(), 1u);
                const std::vector<std::string> names = {"mean", "sd", "n", "score"};
                EXPECT_EQ(run.rows[0].at(names[column]), "");
                EXPECT_EQ(run.rows[0].at("error"),
                          "Zeile 2, Spalte " + std::to_string(column + 1) + " (" + names[column] + "): " +
                          NumericMessage(std::vector<std::string>{kMeanCaption,
                                                                  "Standardabweichung der Kontrollgruppe oder "
                                                                  "normativen Gruppe:",
                                                                  kSizeCaption, kScoreCaption}[column],
                                         text));
                EXPECT_EQ(run.rows[0].at("t"), "");
            }
        }
    }
}

TEST(TableCases, TextWithALineBreakIsQuotedSoThatNoReaderSplitsTheRow)
{
    // A lone CR ends a row for many readers, as LF does: an id that holds one
    // is written in quotes, in every form of the result table.
    const std::string csv = "id;mean;sd;n;score\n\"a\rb\";100;15;20;70\n\"c\nd\";100;15;20;80\n\"e\r\nf\";1;2;3;4\n"
                            "\"g;h\";1;2;3;4\n\"i,j\";1;2;3;4\n\"k\tl\";1;2;3;4\n";
    for (const char d : {',', ';', '\t'}) {
        SCOPED_TRACE(std::string(1, d));
        app::BatchOptions options;
        options.delimiter = d;
        std::istringstream in(csv);
        std::ostringstream out;
        app::RunBatch(in, out, options);
        // ParseOutput fails on a CR outside quotes, as a row end it would be.
        const Table rows = ParseOutput(out.str(), d, d == ';');
        ASSERT_EQ(rows.size(), 6u);
        const std::vector<std::string> ids = {"a\rb", "c\nd", "e\r\nf", "g;h", "i,j", "k\tl"};
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(rows[i].at("id"), ids[i]);
            EXPECT_EQ(rows[i].at("error"), "");
        }
        // Every line of the output is a whole row: outside quotes no line end.
        EXPECT_NE(out.str().find("\n\"a\rb\"" + std::string(1, d)), std::string::npos);
    }
}

// The reader's rules, case by case: each input gives its rows' ids, means as
// echoed, and the start of their error (or none).
TEST(TableCases, TheReadersRulesCaseByCase)
{
    const std::string grouping = "EINGABE FEHLER (  " + kMeanCaption;
    struct Expected {
        std::string id, mean, error;  // error: its start, "" for none
    };
    struct Case {
        std::string name, input;
        std::vector<Expected> rows;
        std::uint64_t windows1252 = 0;
    };
    const std::string ambiguousPoint = "  ) Tausenderpunkt oder Dezimalpunkt? In dieser Tabelle";
    const std::string groupingMark = "  ) Bitte ohne Tausendertrennzeichen und ohne Leerzeichen";
    const std::string amongCommas = "  ) Tausenderpunkt oder Dezimalpunkt? Die Tabelle schreibt Dezimalkommas";
    auto refusal = [&](const std::string& line, const std::string&, const std::string& text,
                       const std::string& why) {
        return "Zeile " + line + ", Spalte 2 (mean): " + grouping + "  " + text + why;
    };
    std::vector<Case> cases = {
        // Grouped numbers of every shape, in the semicolon table.
        {"semicolon, grouped",
         "id;mean;sd;n;score\nA;100.000;1;20;3\nB;1.250;1;20;3\nC;-12.500;1;20;3\nD;1.000.000;1;20;3\nE;1.000,5;1;20;3\n"
         "F;0.250;1;20;3\nG;1000.5;1;20;3\nH;12.5000;1;20;3\nI;1.25;1;20;3\nJ;1,250;1;20;3\n",
         {{"A", "", refusal("2", "mean", "100.000", ambiguousPoint)},
          {"B", "", refusal("3", "mean", "1.250", ambiguousPoint)},
          {"C", "", refusal("4", "mean", "-12.500", ambiguousPoint)},
          {"D", "", refusal("5", "mean", "1.000.000", "  ) Bitte ohne Tausendertrennzeichen")},
          {"E", "", refusal("6", "mean", "1.000,5", "  ) Bitte ohne Tausendertrennzeichen")},
          {"F", "0.25", ""}, {"G", "1000.5", ""}, {"H", "12.5", ""}, {"I", "1.25", ""}, {"J", "1.25", ""}}},
        // ... and in the comma table: a plain English export reads 1.250 as
        // 1.25; one that writes decimal commas in quotes is a German export
        // with thousands grouping, and its 1.250 is refused.
        {"comma, plain", "id,mean,sd,n,score\nA,1.250,1,20,3\nB,12.500.000,1,20,3\nC,\"1,5\",1,20,3\n",
         {{"A", "1.25", ""},
          {"B", "", refusal("3", "mean", "12.500.000", "  ) Bitte ohne Tausendertrennzeichen")},
          {"C", "", "Zeile 4, Spalte 2 (mean): " + grouping + "  1,5  ) In einer Tabelle mit Komma"}}},
        {"comma, German export", "id,mean,sd,n,score,x\nA,\"50,5\",10,20,60,\nB,1.250,300,40,1.900,\nC,0.5,1,20,3,\n"
                                 "D,1.5,1,20,3,\n",
         {{"A", "", "Zeile 2, Spalte 2 (mean): " + grouping + "  50,5  ) In einer Tabelle mit Komma"},
          {"B", "", refusal("3", "mean", "1.250", amongCommas)}, {"C", "0.5", ""}, {"D", "1.5", ""}}},
        // Every grouping mark: apostrophe, blank, no-break, narrow no-break
        // and thin space.
        {"grouping marks", "id;mean;sd;n;score\nA;1'000;1;20;3\nB;1 000;1;20;3\nC;1\u00A0000;1;20;3\n"
                           "D;1\u202F000;1;20;3\nE;1\u2009000;1;20;3\n",
         {{"A", "", refusal("2", "mean", "1'000", groupingMark)},
          {"B", "", refusal("3", "mean", "1 000", groupingMark)},
          {"C", "", refusal("4", "mean", "1\u00A0000", groupingMark)},
          {"D", "", refusal("5", "mean", "1\u202F000", groupingMark)},
          {"E", "", refusal("6", "mean", "1\u2009000", groupingMark)}}},
        // Overlong and surrogate forms are no UTF-8: the row is Windows-1252.
        {"overlong two bytes", "id;mean;sd;n;score\n\xC0\xAF;1;1;20;3\n", {{"\u00C0\u00AF", "1", ""}}, 1},
        {"overlong three bytes", "id;mean;sd;n;score\n\xE0\x80\xAF;1;1;20;3\n", {{"\u00E0\u20AC\u00AF", "1", ""}}, 1},
        {"overlong four bytes", "id;mean;sd;n;score\n\xF0\x80\x80\xAF;1;1;20;3\n",
         {{"\u00F0\u20AC\u20AC\u00AF", "1", ""}}, 1},
        {"surrogate", "id;mean;sd;n;score\n\xED\xA0\x80;1;1;20;3\n", {{"\u00ED\u00A0\u20AC", "1", ""}}, 1},
        {"beyond U+10FFFF", "id;mean;sd;n;score\n\xF4\x90\x80\x80;1;1;20;3\n",
         {{"\u00F4\u0090\u20AC\u20AC", "1", ""}}, 1},
        // Mac Roman only where Windows-1252 gives letters no German text
        // uses, and no byte beyond Mac Roman's German letters.
        {"Mac Roman", "id;mean;sd;n;score\nM\x9Fller\x8A;1;1;20;3\n", {{"Müllerä", "1", ""}}, 0},
        {"Windows-1252 with Š and ü", "id;mean;sd;n;score\n\x8A\xFC;1;1;20;3\n", {{"Šü", "1", ""}}, 1},
        {"Windows-1252 with € and §", "id;mean;sd;n;score\n\x80\xA7;1;1;20;3\n", {{"€§", "1", ""}}, 1},
        // The decimal-comma rule: a whole number and digits alone in the
        // unused column after it, where the last column is unused.
        {"decimal comma, last column unused", "id,mean,sd,n,score,note\nA,100,15,20,70,5\n",
         {{"A", "100", "Zeile 2, Spalte 5 (score): Steht in \"70,5\" ein Dezimalkomma?"}}},
        {"decimal comma, last column used", "id,mean,note,sd,n,score\nA,100,5,15,20,70\n", {{"A", "100", ""}}},
        {"decimal comma, quoted", "id,mean,sd,n,score,note\nA,100,15,20,70,\"5\"\n", {{"A", "100", ""}}},
        {"decimal comma, no whole number", "id,mean,sd,n,score,note\nA,100,15,20,70.5,5\n", {{"A", "100", ""}}},
        {"decimal comma, no digits alone", "id,mean,sd,n,score,note\nA,100,15,20,70,5a\n", {{"A", "100", ""}}},
        {"decimal comma, a header in quotes", "\"id\",\"mean\",\"sd\",\"n\",\"score\",\"note\"\nA,100,15,20,70,5\n",
         {{"A", "100", ""}}},
        {"decimal comma, semicolon table", "id;mean;sd;n;score;note\nA;100;15;20;70;5\n", {{"A", "100", ""}}},
        // Line numbers, with and without a final line end.
        {"line, final line end", "id,mean,sd,n,score\nA,1,1,20,3\n\nB,x,1,20,3\n",
         {{"A", "1", ""}, {"B", "", "Zeile 4, Spalte 2 (mean): "}}},
        {"line, no final line end", "id,mean,sd,n,score\nA,1,1,20,3\n\nB,x,1,20,3",
         {{"A", "1", ""}, {"B", "", "Zeile 4, Spalte 2 (mean): "}}},
        {"line, after a quoted line break", "id,mean,sd,n,score\r\n\"A\r\nB\",1,1,20,3\r\nC,x,1,20,3",
         {{"A\r\nB", "1", ""}, {"C", "", "Zeile 4, Spalte 2 (mean): "}}},
        {"line, unclosed quote, final line end", "id,mean,sd,n,score\nA,1,1,20,\"3\nB,1,1,20,3\n",
         {{"A", "", "Zeile 2: Ein Anführungszeichen der Zeile wird nicht geschlossen. Ab Zeile 2 ist der Rest der "
                    "Tabelle, bis Zeile 3, ein einziges Feld."}}},
        {"line, unclosed quote, no final line end", "id,mean,sd,n,score\nA,1,1,20,\"3\nB,1,1,20,3",
         {{"A", "", "Zeile 2: Ein Anführungszeichen der Zeile wird nicht geschlossen. Ab Zeile 2 ist der Rest der "
                    "Tabelle, bis Zeile 3, ein einziges Feld."}}},
        {"line, a wrong count keeps its fields", "id,mean,sd,n,score\nA,1,1,20\n",
         {{"A", "1", "Zeile 2: Die Zeile hat 4 Felder, die Kopfzeile 5."}}},
        // A final Ctrl-Z, the end of a DOS file, is no row.
        {"Ctrl-Z", "id,mean,sd,n,score\r\nA,1,1,20,3\r\n\x1A", {{"A", "1", ""}}},
    };
    // sep= with each line end: later line numbers stay right.
    for (const std::string end : {"\n", "\r\n", "\r"})
        cases.push_back({"sep= and " + std::string(end == "\n" ? "LF" : end == "\r" ? "CR" : "CR LF"),
                         "sep=;" + end + "id;mean;sd;n;score" + end + "A;1;1;20;3" + end + "B;x;1;20;3" + end,
                         {{"A", "1", ""}, {"B", "", "Zeile 4, Spalte 2 (mean): "}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchRun run = RunTable(c.input, 1, CommaForm());
        ASSERT_EQ(run.rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(run.rows[i].at("id"), c.rows[i].id);
            EXPECT_EQ(run.rows[i].at("mean"), c.rows[i].mean);
            const std::string& error = run.rows[i].at("error");
            EXPECT_EQ(error.substr(0, c.rows[i].error.size()), c.rows[i].error) << error;
            if (c.rows[i].error.empty()) {
                EXPECT_EQ(error, "");
            }
        }
        EXPECT_EQ(run.summary.rowsInWindows1252, c.windows1252);
    }
}

// Text that a spreadsheet would run as a formula is written as text.
TEST(TableCases, NoTextBecomesALiveFormula)
{
    const std::string csv = "id;mean;sd;n;score\n=HYPERLINK(\"http://x\",\"y\");100;15;20;70\n@SUM(A1);100;15;20;70\n"
                            "+A1;100;15;20;70\n-A1;100;15;20;70\n\"\tA\";100;15;20;70\n\"\rA\";100;15;20;70\n"
                            "-5;100;15;20;70\n+3;100;15;20;70\nP=1;-100;15;20;-70\n";
    for (const char d : {',', ';'}) {
        SCOPED_TRACE(std::string(1, d));
        app::BatchOptions options;
        options.delimiter = d;
        const BatchRun run = RunTable(csv, 1, options);
        ASSERT_EQ(run.rows.size(), 9u);
        const std::vector<std::string> ids = {"'=HYPERLINK(\"http://x\",\"y\")", "'@SUM(A1)", "'+A1", "'-A1",
                                              "'\tA", "'\rA", "-5", "+3", "P=1"};
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(run.rows[i].at("id"), ids[i]);
        // In quotes, the apostrophe inside them; numbers as they are.
        EXPECT_NE(run.out.find("\n\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"" + std::string(1, d)), std::string::npos);
        EXPECT_NE(run.out.find("\nP=1" + std::string(1, d) + "-100" + std::string(1, d)), std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// The command line

class BatchCli : public ::testing::Test {
protected:
    fs::path dir = fs::path(::testing::TempDir()) / ("tavelkor-batch-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& text)
    {
        const fs::path p = dir / name;
        platform::WriteFileAtomically(p.string(), text);
        return p.string();
    }

    // Runs a shell command line of which `command` names the program as
    // "$EXE"; standard output and error are collected.
    CliRun Shell(const std::string& command)
    {
        return RunShell("EXE=" + Quoted(TAVELKOR_REPORT_EXE) + "; " + command, dir);
    }
};

TEST_F(BatchCli, FileAndPipeGiveTheSameTableAndTheExitCodes)
{
    const std::string good = "id;mean;sd;n;score\nA;100;15;20;70\nB;10;2;3;14,5\n";
    const std::string file = Write("good.csv", good);
    const CliRun fromFile = Shell("\"$EXE\" --csv " + Quoted(file));
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(fromFile.err, "");
    EXPECT_EQ(fromFile.out, RunTable(good, 2, [] {
                                app::BatchOptions o;
                                o.delimiter = ';';
                                return o;
                            }())
                                .out);
    EXPECT_EQ(Shell("\"$EXE\" --csv=" + Quoted(file)).out, fromFile.out);

    const CliRun fromPipe = Shell("cat " + Quoted(file) + " | \"$EXE\" --csv -");
    EXPECT_EQ(fromPipe.exitCode, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.out, fromFile.out);
    // Progress is never written when standard error is not a terminal.
    EXPECT_EQ(fromPipe.err, "");

    // The output options.
    const CliRun comma = Shell("\"$EXE\" --csv " + Quoted(file) + " --delimiter=, --decimal-point");
    EXPECT_EQ(comma.out, RunTable(good, 2, CommaForm()).out);
    EXPECT_EQ(Shell("\"$EXE\" --delimiter tab --csv " + Quoted(file)).out.rfind("id\tmean\t", 0), 0u);

    // A refused row: its message in the table, exit 1, nothing on standard error.
    const CliRun bad = Shell("printf 'mean,sd,n,score\\n100,15,20,70\\n100,15,2,70\\n' | \"$EXE\" --csv -");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "");
    EXPECT_EQ(ParseOutput(bad.out).at(1).at("error"), "Zeile 3, Spalte 3 (n): " + SizeMessage("2.000"));

    // Windows-1252 bytes: read, written as UTF-8, and told.
    const CliRun ansi = Shell("printf 'id;mean;sd;n;score\\r\\nM\\374ller;100;15;20;70\\r\\n' | \"$EXE\" --csv -");
    EXPECT_EQ(ansi.exitCode, 0);
    EXPECT_NE(ansi.out.find("\r\nMüller;100;15;20;70;"), std::string::npos);
    EXPECT_EQ(ansi.err, "tavelkor-report: Hinweis: 1 Zeile war kein UTF-8 und wurde als Windows-1252 gelesen (die "
                        "Kodierung ist geraten; als UTF-8 gespeichert ist die Tabelle eindeutig).\n");
    // Mac Roman, where Windows-1252 would give letters no German text uses.
    const CliRun mac = Shell("printf 'id;mean;sd;n;score\\r\\nM\\237ller \\212\\232\\247;100;15;20;70\\r\\n' | \"$EXE\" --csv -");
    EXPECT_EQ(mac.exitCode, 0);
    EXPECT_NE(mac.out.find("\r\nMüller äöß;100;15;20;70;"), std::string::npos) << mac.out;
    EXPECT_EQ(mac.err, "tavelkor-report: Hinweis: 1 Zeile war kein UTF-8 und wurde als Mac Roman gelesen (die "
                       "Kodierung ist geraten; als UTF-8 gespeichert ist die Tabelle eindeutig).\n");

    // Tables that cannot be used, read errors and wrong calls: exit 2 with a
    // message, no table.
    for (const std::string& command :
         {"\"$EXE\" --csv " + Quoted((dir / "missing.csv").string()), "\"$EXE\" --csv " + Quoted(dir.string()),
          "\"$EXE\" --csv - < " + Quoted(dir.string()),
          std::string("printf 'mean,sd,score\\n1,2,3\\n' | \"$EXE\" --csv -"), std::string("\"$EXE\" --csv"),
          "\"$EXE\" --csv " + Quoted(file) + " extra", "\"$EXE\" --csv " + Quoted(file) + " --delimiter=x",
          "\"$EXE\" --csv " + Quoted(file) + " --decimal-comma --delimiter=,"}) {
        SCOPED_TRACE(command);
        const CliRun run = Shell(command);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(Shell("\"$EXE\" --csv - < " + Quoted(dir.string())).err,
              "tavelkor-report: Die Tabelle kann nicht gelesen werden: Ist ein Verzeichnis.\n");
}

TEST_F(BatchCli, AnOptionGivenTwiceIsRefusedByName)
{
    // The first table or file would be dropped without a word.
    const std::string a = Write("a.csv", "mean,sd,n,score\n100,15,20,70\n");
    const std::string b = Write("b.csv", "mean,sd,n,score\n100,15,20,80\n");
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"--csv " + Quoted(a) + " --csv " + Quoted(b), "--csv"},
        {"--csv=" + Quoted(a) + " --csv " + Quoted(b), "--csv"},
        {"--plot " + Quoted((dir / "a.svg").string()) + " --plot " + Quoted((dir / "b.svg").string()) +
             " 100 15 20 70",
         "--plot"},
        {"--csv " + Quoted(a) + " --delimiter=, --delimiter=';'", "--delimiter"},
    };
    for (const auto& [arguments, option] : calls) {
        SCOPED_TRACE(arguments);
        const CliRun run = Shell("\"$EXE\" " + arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tavelkor-report: die Option " + option + " ist zweimal angegeben\n", 0), 0u) << run.err;
    }
    EXPECT_FALSE(fs::exists(dir / "a.svg"));
    EXPECT_FALSE(fs::exists(dir / "b.svg"));
}

TEST_F(BatchCli, TheSystemsReasonInGerman)
{
    const CliRun missing = Shell("\"$EXE\" --csv " + Quoted((dir / "missing.csv").string()));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err,
              "tavelkor-report: " + (dir / "missing.csv").string() + ": Datei oder Verzeichnis nicht gefunden\n");
    if (::geteuid() != 0) {
        const std::string locked = Write("locked.csv", "mean,sd,n,score\n");
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(Shell("\"$EXE\" --csv " + Quoted(locked)).err, "tavelkor-report: " + locked + ": Keine Berechtigung\n");
    }
}

TEST_F(BatchCli, AReadErrorOnAFileOrStandardInputCostsNoRow)
{
    // The real program on its real sources, read() failing with EIO after k
    // bytes: the output has exactly the rows whole before byte k.
    const std::string csv = LongTable(3000);
    const std::string file = Write("long.csv", csv);
    const std::string all = RunTable(csv, 2).out;
    for (const std::size_t k : {std::size_t{10}, std::size_t{4096}, std::size_t{41809}, csv.size() - 3}) {
        const std::string before = csv.substr(0, k);
        const auto lines = std::count(before.begin(), before.end(), '\n');
        std::size_t end = 0;
        for (long i = 0; i < lines; ++i)
            end = all.find('\n', end) + 1;
        const std::string preload = "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" +
                                    Quoted(TAVELKOR_FAIL_READ_LIB) + " FAIL_READ_AFTER=" + std::to_string(k);
        for (const std::string& command :
             {preload + " FAIL_READ_PATH=" + Quoted(fs::canonical(file).string()) + " \"$EXE\" --csv " + Quoted(file),
              preload + " FAIL_READ_FD=0 \"$EXE\" --csv - < " + Quoted(file)}) {
            SCOPED_TRACE(command);
            const CliRun run = Shell(command);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.out, all.substr(0, end));
            const std::string expected =
                lines == 0 ? "tavelkor-report: Die Tabelle kann nicht gelesen werden: Ein-/Ausgabefehler.\n"
                           : "tavelkor-report: Die Tabelle kann ab Zeile " + std::to_string(lines + 1) +
                                 " nicht weiter gelesen werden: Ein-/Ausgabefehler. Die " +
                                 std::to_string(lines - 1) + " Zeilen davor sind ausgewertet.\n";
            EXPECT_EQ(run.err, expected);
        }
    }
}

// --threads: one thread and two give the same table, byte for byte; a count
// below 1 or no count at all is refused by the option's name.
TEST_F(BatchCli, ThreadsChangeNothingInTheTable)
{
    std::string table = "id;mean;sd;n;score\n";
    for (int i = 0; i < 400; ++i)
        table += "r" + std::to_string(i) + ";100;15;" + std::to_string(i % 97 == 0 ? 2 : 3 + i % 50) + ";" +
                 std::to_string(40 + i % 90) + ",5\n";
    const std::string file = Write("many.csv", table);
    const CliRun one = Shell("\"$EXE\" --threads 1 --csv " + Quoted(file));
    const CliRun two = Shell("\"$EXE\" --csv " + Quoted(file) + " --threads=2 --level 0.9");
    const CliRun twoAtNinety = Shell("\"$EXE\" --csv " + Quoted(file) + " --threads 1 --level 0.9");
    EXPECT_EQ(one.exitCode, 1) << one.err;  // the rows with n = 2
    EXPECT_EQ(one.out, Shell("\"$EXE\" --csv " + Quoted(file) + " --threads 2").out);
    EXPECT_EQ(two.out, twoAtNinety.out);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 401);
    for (const std::string threads : {"0", "-1", "two", "1025", ""}) {
        SCOPED_TRACE(threads);
        const CliRun run = Shell("\"$EXE\" --csv " + Quoted(file) + " --threads=" + threads);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("--threads"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const CliRun outside = Shell("\"$EXE\" --threads 2 100 15 20 70");
    EXPECT_EQ(outside.exitCode, 2);
    EXPECT_NE(outside.err.find("--threads gilt nur mit --csv"), std::string::npos) << outside.err;
}

TEST_F(BatchCli, ARowComesOutBeforeTheNextArrives)
{
    // The producer sends the second row only once the first result row is in
    // the output; a reader that waited for more input, or held its output
    // back, would keep both waiting until the producer gives up.
    const CliRun run = Shell("{ cd " + Quoted(dir.string()) + " && mkfifo in || exit 9; "
                             "{ printf 'id,mean,sd,n,score\\nA,100,15,20,70\\n'; i=0; "
                             "  while ! grep -q '^A,' table.csv 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
                             "  if [ $i -lt 200 ]; then echo seen > producer; else echo 'gave up' > producer; fi; "
                             "  printf 'B,100,15,20,80\\n'; } > in & "
                             "\"$EXE\" --csv - < in > table.csv; status=$?; wait; cat producer; exit $status; }");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "seen\n");
    const Table rows = ParseOutput(platform::ReadWholeFile((dir / "table.csv").string()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].at("id"), "B");
}

} // namespace
