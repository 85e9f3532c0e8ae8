#include "Batch.h"
#include "ComputeCommand.h"
#include "SingleCase.h"

#include "CliRun.h"
#include "ExactSingleCase.h"

#include "Files.h"
#include "RecordingServices.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Table = std::vector<std::map<std::string, std::string>>;

// The rows of an RFC 4180 text with LF row ends, as header name -> field.
Table ParseOutput(const std::string& text, std::vector<std::string>* header = nullptr)
{
    std::vector<std::vector<std::string>> records(1);
    std::string field;
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += '"', ++i;
            else if (c == '"')
                inQuotes = false;
            else
                field += c;
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == ',') {
            records.back().push_back(field), field.clear();
        } else if (c == '\n') {
            records.back().push_back(field), field.clear();
            records.emplace_back();
        } else {
            field += c;
        }
    }
    EXPECT_TRUE(records.back().empty() && field.empty()) << "output does not end in a line end";
    records.pop_back();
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

BatchRun RunTable(const std::string& csv, unsigned threads = 2)
{
    std::istringstream in(csv);
    std::ostringstream out;
    BatchRun run;
    app::BatchOptions options;
    options.threads = threads;
    run.summary = app::RunBatch(in, out, options);
    run.out = out.str();
    run.rows = ParseOutput(run.out);
    return run;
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

// The worksheet's messages as one line: each run of line breaks one blank.
const std::string kSdMessage = "EINGABE FEHLER (  Standardabweichung der Kontrollgruppe oder normativen Gruppe:  "
                               "0.000  ) Le deviazioni standard devono avere un valore positivo.";
std::string SizeMessage(const std::string& value)
{
    return "EINGABE FEHLER (  Stichprobenumfang der normativen Gruppe:  " + value +
           "  ) Der Stichprobenumfangswert muss eine Ganzzahl größer als 2 sein.";
}
std::string NumericMessage(const std::string& caption, const std::string& text)
{
    return "EINGABE FEHLER (  " + caption + "  " + text + "  ) Bitte geben Sie nur numerische Daten ein.";
}

TEST(Batch, EveryRowEqualsTheSingleAnalysisInInputOrder)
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
    std::vector<std::string> header;
    // More threads than rows in flight, so that rows finish out of order.
    const BatchRun run = RunTable(csv, 4);
    ParseOutput(run.out, &header);
    EXPECT_EQ(header, (std::vector<std::string>(std::begin(app::kBatchColumns), std::end(app::kBatchColumns))));
    ASSERT_EQ(run.rows.size(), cases.size());
    EXPECT_EQ(run.summary.rows, cases.size());
    EXPECT_EQ(run.summary.rowsWithError, 0u);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto& row = run.rows[i];
        SCOPED_TRACE(row.at("id"));
        EXPECT_EQ(row.at("id"), "row" + std::to_string(i));
        const app::SingleCaseResult r = app::ComputeAnalysis({c.mean, c.sd, c.n, c.score});
        // Numbers read back to the very same doubles.
        EXPECT_EQ(Number(row.at("mean")), c.mean);
        EXPECT_EQ(Number(row.at("sd")), c.sd);
        EXPECT_EQ(Number(row.at("n")), c.n);
        EXPECT_EQ(Number(row.at("score")), c.score);
        EXPECT_EQ(Number(row.at("t")), r.t);
        EXPECT_EQ(row.at("df"), std::to_string(c.n - 1));
        EXPECT_EQ(Number(row.at("p_one_tailed")), r.pOneTailed);
        EXPECT_EQ(Number(row.at("p_two_tailed")), r.pTwoTailed);
        EXPECT_EQ(Number(row.at("percent_below")), r.percentBelow);
        EXPECT_EQ(Number(row.at("ci_lower")), r.lowerPercent);
        EXPECT_EQ(Number(row.at("ci_upper")), r.upperPercent);
        EXPECT_EQ(Number(row.at("z_cc")), static_cast<double>((static_cast<long double>(c.score) - c.mean) / c.sd));
        EXPECT_EQ(Number(row.at("z_cc_ci_lower")),
                  static_cast<double>(r.lowerNonCentrality / std::sqrt(static_cast<long double>(c.n))));
        EXPECT_EQ(Number(row.at("z_cc_ci_upper")),
                  static_cast<double>(r.upperNonCentrality / std::sqrt(static_cast<long double>(c.n))));
        EXPECT_EQ(row.at("error"), "");
    }
    // One thread gives the same bytes.
    EXPECT_EQ(RunTable(csv, 1).out, run.out);
}

TEST(Batch, StandardisedDifferenceLimitsAgreeWithBoost)
{
    struct Case {
        int n;
        double d;  // (score - mean) / sd
    };
    const std::vector<Case> cases = {{20, -2}, {3, 2}, {5, 0}, {10, 0.5}, {50, -3}, {100, 1.25}};
    std::string csv = "n,score,mean,sd\n";  // any column order
    for (const auto& c : cases)
        csv += std::to_string(c.n) + "," + app::ShortestNumber(c.d) + ",0,1\n";
    const BatchRun run = RunTable(csv);
    ASSERT_EQ(run.rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("n=" + std::to_string(c.n) + " d=" + app::ShortestNumber(c.d));
        const exact::Exact e = exact::ExactAnalysis(c.n, c.d);
        const long double root = std::sqrt(static_cast<long double>(c.n));
        EXPECT_EQ(Number(run.rows[i].at("z_cc")), c.d);
        // The search stops within 1e-6 of each non-centrality.
        EXPECT_NEAR(Number(run.rows[i].at("z_cc_ci_lower")), static_cast<double>(e.deltaLower / root), 2e-6 / root);
        EXPECT_NEAR(Number(run.rows[i].at("z_cc_ci_upper")), static_cast<double>(e.deltaUpper / root), 2e-6 / root);
        EXPECT_LT(Number(run.rows[i].at("z_cc_ci_lower")), Number(run.rows[i].at("z_cc_ci_upper")));
    }
}

TEST(Batch, ReadsTheTableForms)
{
    const BatchRun plain = RunTable("id,mean,sd,n,score\nA,100,15,20,70\nB,10,2,3,14.5\n");
    ASSERT_EQ(plain.rows.size(), 2u);
    // The same table in other dresses gives the same result rows.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"semicolon, decimal comma and point, CR LF", "ID;Mean;SD;N;Score\r\nA;100;15;20;70\r\nB;10,0;2;3;14,5\r\n"},
        {"byte order mark, no final line end", "\xEF\xBB\xBFid,mean,sd,n,score\nA,100,15,20,70\nB,10,2,3,14.5"},
        {"quoted fields and blanks", "\"id\", \"mean\" ,sd,n,score\n\"A\",\"100\", 15 ,20,70\n\"B\",+10,2,\"3\",1.45e1\n"},
        {"extra columns in any place, other order",
         "note,score,n,sd,mean,id,x\n\"a, b\",70,20,15,100,A,\nz,14.5,3,2,10,B,1\n"},
        {"empty lines and empty rows", "\n\nid,mean,sd,n,score\n\nA,100,15,20,70\r\n\r\n,,,,\n , \"\",,,\nB,10,2,3,14.5\n\n"},
        {"lone CR row ends", "id,mean,sd,n,score\rA,100,15,20,70\rB,10,2,3,14.5\r"},
    };
    for (const auto& [name, csv] : forms) {
        SCOPED_TRACE(name);
        const BatchRun run = RunTable(csv);
        EXPECT_EQ(run.out, plain.out);
        EXPECT_EQ(run.summary.rowsWithError, 0u);
    }

    // Ids keep what they hold, quoted again where needed; without an id column
    // the output has none.
    const BatchRun ids = RunTable("id;mean;sd;n;score\n\"Müller; \"\"Hans\"\"\nzweite Zeile\";100;15;20;70\n x ;100;15;20;70\n");
    ASSERT_EQ(ids.rows.size(), 2u);
    EXPECT_EQ(ids.rows[0].at("id"), "Müller; \"Hans\"\nzweite Zeile");
    EXPECT_NE(ids.out.find("\n\"Müller; \"\"Hans\"\"\nzweite Zeile\",100,"), std::string::npos);
    EXPECT_EQ(ids.rows[1].at("id"), " x ");
    const BatchRun noId = RunTable("mean,sd,n,score\n100,15,20,70\n");
    EXPECT_EQ(noId.out.rfind("mean,sd,n,score,t,df,", 0), 0u);
    EXPECT_EQ(noId.rows.at(0).count("id"), 0u);
}

TEST(Batch, RefusedRowsCarryTheirMessageAndTheRestGoesOn)
{
    const std::string mean = "Durchschnitt der Kontrollgruppe oder normativen Gruppe:";
    const std::string score = "Testergebnis der Person:";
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
        {"F,100,15,1e10,70", "100,15,1e+10,70", SizeMessage("10000000000.000")},
        {"G,100,15,-1e20,70", "100,15,-1e+20,70", SizeMessage("-1" + std::string(20, '0') + ".000")},
        {"H,,15,20,70", ",15,20,70",
         "EINGABE FEHLER (  " + mean + "  ) Es wurden keine Daten in diesem Feld eingegeben."},
        {"I,100,15,20,7O", "100,15,20,", NumericMessage(score, "7O")},
        {"J,-,15,20,70", ",15,20,70", NumericMessage(mean, "-")},
        {"K,100,15,20,inf", "100,15,20,", NumericMessage(score, "inf")},
        {"L,100,15,20,1e999", "100,15,20,", NumericMessage(score, "1e999")},
        {"M,100,15,20,\"1,5\"", "100,15,20,", NumericMessage(score, "1,5")},  // a comma only with semicolons
        // A floating-point fault of the analysis.
        {"N,-1e308,1e-300,20,1e308", "-1e+308,1e-300,20,1e+308", "Floating point overflow"},
        // A decimal comma in a comma table would shift the values: the row is refused.
        {"O,100,5,15,20,70", ",,,", "Die Zeile hat 6 Felder, die Kopfzeile 5."},
        {"P,100,15,20,70", "100,15,20,70", ""},
    };
    std::string csv = "id,mean,sd,n,score\n";
    for (const auto& c : cases)
        csv += c.row + "\n";
    csv += "Q,100,15,20,\"70\n";  // a quote never closed
    platform::RecordingServices recorder;
    const BatchRun run = RunTable(csv);
    ASSERT_EQ(run.rows.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& row = run.rows[i];
        SCOPED_TRACE(cases[i].row);
        EXPECT_EQ(row.at("id"), cases[i].row.substr(0, 1));
        EXPECT_EQ(row.at("mean") + "," + row.at("sd") + "," + row.at("n") + "," + row.at("score"), cases[i].echo);
        EXPECT_EQ(row.at("error"), cases[i].error);
        for (const auto& col : kResultColumns)
            EXPECT_EQ(row.at(col).empty(), !cases[i].error.empty()) << col;
    }
    EXPECT_EQ(run.rows.back().at("error"), "Ein Anführungszeichen der Zeile wird nicht geschlossen.");
    EXPECT_EQ(run.summary.rows, cases.size() + 1);
    EXPECT_EQ(run.summary.rowsWithError, cases.size() - 2 + 1);
    // Nothing reached the services of the calling thread.
    EXPECT_TRUE(recorder.events.empty());
}

TEST(Batch, LibraryRangeErrorGoesIntoItsRow)
{
    // A difference of a billion standard deviations leaves the library's range.
    const BatchRun run = RunTable("mean,sd,n,score\n0,.00001,999999,999999\n100,15,20,70\n");
    ASSERT_EQ(run.rows.size(), 2u);
    EXPECT_EQ(run.rows[0].at("error"), "Das Argument ist größer als der zulässige Höchstwert 2147483647");
    EXPECT_EQ(run.rows[0].at("t"), "");
    EXPECT_EQ(run.rows[1].at("error"), "");
    EXPECT_EQ(run.summary.rowsWithError, 1u);
}

TEST(Batch, TablesThatCannotBeUsed)
{
    for (const std::string csv : {"", "\n\n", "id,mean,sd,score\n1,2,3,4\n", "mean;sd;n\n", "mean,sd,n,score,Mean\n",
                                  "mean sd n score\n1 2 3 4\n"}) {
        SCOPED_TRACE(csv);
        std::istringstream in(csv);
        std::ostringstream out;
        EXPECT_THROW(app::RunBatch(in, out), app::BatchError);
        EXPECT_EQ(out.str(), "");
    }
    // A header alone is a table without rows.
    const BatchRun empty = RunTable("mean,sd,n,score\n");
    EXPECT_EQ(empty.out, "mean,sd,n,score,t,df,p_one_tailed,p_two_tailed,percent_below,ci_lower,ci_upper,z_cc,"
                         "z_cc_ci_lower,z_cc_ci_upper,error\n");
    EXPECT_EQ(empty.summary.rows, 0u);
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
        if (i % 4 == 1)
            EXPECT_EQ(row.at("error"), kSdMessage);
        else if (i % 4 == 2)
            EXPECT_EQ(row.at("error"), NumericMessage("Testergebnis der Person:", std::to_string(i) + "x"));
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
    EXPECT_EQ(fromFile.out, RunTable(good).out);

    const CliRun fromPipe = Shell("cat " + Quoted(file) + " | \"$EXE\" --csv -");
    EXPECT_EQ(fromPipe.exitCode, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.out, fromFile.out);
    // Progress is never written when standard error is not a terminal.
    EXPECT_EQ(fromPipe.err, "");

    // A refused row: its message in the table, exit 1, nothing on standard error.
    const CliRun bad = Shell("printf 'mean,sd,n,score\\n100,15,20,70\\n100,15,2,70\\n' | \"$EXE\" --csv -");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "");
    EXPECT_EQ(ParseOutput(bad.out).at(1).at("error"), SizeMessage("2.000"));

    // Tables that cannot be used and wrong calls: exit 2 with a message, no table.
    for (const std::string& command :
         {"\"$EXE\" --csv " + Quoted((dir / "missing.csv").string()), "\"$EXE\" --csv " + Quoted(dir.string()),
          std::string("printf 'mean,sd,score\\n1,2,3\\n' | \"$EXE\" --csv -"), std::string("\"$EXE\" --csv"),
          "\"$EXE\" --csv " + Quoted(file) + " extra"}) {
        SCOPED_TRACE(command);
        const CliRun run = Shell(command);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
