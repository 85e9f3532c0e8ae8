// tavelkor-report bayes run as a script runs it: the report with its seed and
// draws, the same figures with one thread and with two, the table mode's
// columns through the table pipeline, and the refusals of a wrong call.

#include "CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test starts the report program through a shell, with every argument quoted, and checks the
// exit code and the text captured from its output and error streams. RunCli makes a scratch folder
// named by the process id for one call and removes it before returning, so a test that needs files
// across several calls keeps a folder of its own. Input text is written to in.csv and redirected
// to standard input for the calls that read their table with --csv -; empty input adds no
// redirection. Many figures are checked by running the program twice and requiring identical
// output, not by fixed numbers.
CliRun RunCli(const std::vector<std::string>& args, const std::string& input = "")
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("tavelkor-bayes-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string command = Quoted(TAVELKOR_REPORT_EXE);
    for (const auto& a : args)
        command += " " + Quoted(a);
    if (!input.empty()) {
        std::ofstream(dir / "in.csv", std::ios::binary) << input;
        command += " <" + Quoted((dir / "in.csv").string());
    }
    const CliRun run = RunShell(command, dir);
    fs::remove_all(dir);
    return run;
}

// Text counts as a line only once its newline arrives: "a\r\nb" gives just "a". Carriage returns
// are dropped, so CRLF output compares like LF output.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    return lines;
}

TEST(BayesCli, ReportStatesSeedDrawsAndErrorsAndIsTheSameWithAnyNumberOfThreads)
{
    // The four plain values are mean, standard deviation, sample size and score, in that order.
    const CliRun one = RunCli({"bayes", "--threads", "1", "100", "15", "20", "70"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    // Neither --seed nor --draws is given, so this pins the defaults of both.
    EXPECT_NE(one.out.find("1000000 Ziehungen, Startwert 20250611"), std::string::npos) << one.out;
    // p near the exact 0.0329301, with an error of two digits and no digit
    // beyond the error's.
    EXPECT_TRUE(std::regex_search(one.out, std::regex("Einseitiger Test:  p = 0\\.0329?[0-9]{3} ± 0\\.0000[1-9][0-9]\n")))
        << one.out;
    EXPECT_NE(one.out.find("95%-Glaubwürdigkeitsintervall"), std::string::npos);
    const CliRun two = RunCli({"bayes", "--threads", "2", "100", "15", "20", "70"});
    ASSERT_EQ(two.exitCode, 0) << two.err;
    // The whole text is compared, so the report must not mention the thread count either.
    EXPECT_EQ(one.out, two.out);
    const CliRun other = RunCli({"bayes", "--seed", "7", "--draws", "1e4", "100", "15", "20", "70"});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_NE(other.out.find("10000 Ziehungen, Startwert 7"), std::string::npos) << other.out;
    EXPECT_NE(other.out, one.out);
}

TEST(BayesCli, AlternativeAndLevelChooseTheFigures)
{
    // 130 lies as far above the mean as 70 lies below it, so "greater" mirrors the exact 0.0329301
    // of the first test. Only the leading digits are compared, because 20000 draws leave a random
    // error in the later ones.
    const CliRun run = RunCli({"bayes", "--draws", "20000", "--alternative", "greater", "--level", "0.9", "100",
                               "15", "20", "130"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Test (größer, greater): p = 0.03"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("über dem Testergebnis = 3.2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("90%-Glaubwürdigkeitsintervall"), std::string::npos) << run.out;
}

TEST(BayesCli, TableHasTheBayesColumnsAndTheSameRowsWithAnyNumberOfThreads)
{
    // Six good rows with n = 5, 15, ... 55 and scores 70 to 75, separated by semicolons and ended
    // with CRLF.
    std::string table = "id;mean;sd;n;score\r\n";
    for (int i = 0; i < 6; ++i)
        table += "p" + std::to_string(i) + ";100;15;" + std::to_string(5 + 10 * i) + ";7" + std::to_string(i) + "\r\n";
    // A standard deviation of 0 gets this row refused while the rows before it are still computed.
    table += "bad;100;0;20;70\r\n";
    const CliRun one = RunCli({"bayes", "--csv", "-", "--draws", "20000", "--threads", "1"}, table);
    const CliRun two = RunCli({"bayes", "--csv", "-", "--draws", "20000", "--threads", "2"}, table);
    EXPECT_EQ(one.exitCode, 1) << one.err;  // the refused row
    EXPECT_EQ(one.out, two.out);
    const std::vector<std::string> lines = Lines(one.out);
    // One header, six computed rows and the refused row, which stays in the output.
    ASSERT_EQ(lines.size(), 8u) << one.out;
    EXPECT_EQ(lines[0], "\xEF\xBB\xBFid;mean;sd;n;score;bayes_p_one_tailed;bayes_p_one_tailed_se;bayes_p_two_tailed;"
                        "bayes_p_two_tailed_se;bayes_percent;bayes_percent_se;bayes_ci_lower;bayes_ci_lower_se;"
                        "bayes_ci_upper;bayes_ci_upper_se;seed;draws;error");
    // rfind with position 0 tests for a prefix. The input fields come back unchanged and the first
    // figure starts with "0,": semicolon input is answered with decimal commas.
    EXPECT_EQ(lines[1].rfind("p0;100;15;5;70;0,", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(";20250611;20000;"), std::string::npos) << lines[1];
    // The figures, seed and draws stay empty in a refused row, so its message still falls in the
    // error column.
    EXPECT_EQ(lines[7].rfind("bad;100;0;20;70;;;;;;;;;;;;;", 0), 0u) << lines[7];
    EXPECT_NE(lines[7].find("Standardabweichung"), std::string::npos) << lines[7];
}

TEST(BayesCli, RefusesAWrongCall)
{
    // Each call breaks one rule of the command line. 9999 is one below the 1e4 draws that other
    // tests run with, 1.5e6 is refused although 1e4 is accepted, and the level is a fraction such
    // as 0.9, not a percentage. Some options are refused only in combination: --alternative with a
    // table, --decimal-comma with typed values.
    const std::vector<std::vector<std::string>> calls = {
        {"bayes", "--draws", "9999", "100", "15", "20", "70"},
        {"bayes", "--draws", "100000001", "100", "15", "20", "70"},
        {"bayes", "--draws", "1.5e6", "100", "15", "20", "70"},
        {"bayes", "--seed", "-1", "100", "15", "20", "70"},
        {"bayes", "--threads", "0", "100", "15", "20", "70"},
        {"bayes", "--level", "95", "100", "15", "20", "70"},
        {"bayes", "--alternative", "left", "100", "15", "20", "70"},
        {"bayes", "--csv", "-", "--alternative", "less"},
        {"bayes", "--decimal-comma", "100", "15", "20", "70"},
        {"bayes", "--seed", "1", "--seed", "2", "100", "15", "20", "70"},
        {"bayes", "100", "15", "20"},
    };
    for (const auto& call : calls) {
        const CliRun run = RunCli(call);
        // The message prints call[1] and call[2], so an added call needs at least three entries.
        EXPECT_EQ(run.exitCode, 2) << call[1] << " " << call[2] << ": " << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // The call is well formed here and only the value is refused, hence 1 and not 2.
    const CliRun refused = RunCli({"bayes", "--draws", "1e4", "100", "-15", "20", "70"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.empty());
}

// Raw control scores (2, 4, 6, and an empty line: mean 4, SD 2, n 3) give the
// figures of the same values typed in, in the report and in the table.
TEST(BayesCli, ControlScoresGiveTheFiguresOfTheirStatistics)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("tavelkor-bayes-controls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string controls = (dir / "controls.csv").string();
    // The third data row has an empty speed cell but a filled errors cell, so the blank has to be
    // judged in the chosen column alone.
    std::ofstream(controls, std::ios::binary) << "speed;errors\n2;9\n4;1\n;5\n6;2\n";
    const std::string one = (dir / "one.txt").string();
    std::ofstream(one, std::ios::binary) << "1\n";

    // The "--" ends the options, so -1 is read as the score.
    const CliRun raw = RunCli({"bayes", "--draws", "1e4", "--controls", controls, "--column", "speed", "--", "-1"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    // The note about the empty cell goes to the error stream; in the output it would break the
    // comparison with the typed call below.
    EXPECT_NE(raw.err.find("1 leere Zelle"), std::string::npos) << raw.err;
    // SD 2 comes from dividing by n - 1: the squared deviations 4 + 0 + 4 over 2 give 4, whose
    // root is 2. Dividing by n would give about 1.63 and other figures.
    const CliRun typed = RunCli({"bayes", "--draws", "1e4", "--", "4", "2", "3", "-1"});
    ASSERT_EQ(typed.exitCode, 0) << typed.err;
    EXPECT_EQ(raw.out, typed.out);

    // --delimiter=, describes the piped table, while the controls file keeps its semicolons; the
    // speed column must still be found there.
    const CliRun table = RunCli({"bayes", "--draws", "1e4", "--controls", controls, "--column", "speed", "--csv", "-",
                                 "--delimiter=,"},
                                "id,score\nP,-1\n");
    ASSERT_EQ(table.exitCode, 0) << table.err;
    const CliRun typedTable = RunCli({"bayes", "--draws", "1e4", "--csv", "-", "--delimiter=,"},
                                     "id,mean,sd,n,score\nP,4,2,3,-1\n");
    // The piped table has only id and score, yet the outputs must match, so mean, sd and n from
    // the controls have to appear as columns of the result.
    EXPECT_EQ(table.out, typedTable.out);

    struct Case {
        std::vector<std::string> call;
        int exitCode;
        const char* message;
    };
    // Wrong options, a missing column and a missing file end with 2; a readable file with too few
    // control values ends with 1.
    const Case cases[] = {
        {{"bayes", "--column", "speed", "4", "2", "3", "-1"}, 2, "--column gilt nur mit --controls"},
        {{"bayes", "--controls", controls, "--column", "speed", "1", "2"}, 2, "nur das Testergebnis"},
        {{"bayes", "--controls", controls, "--column", "speed"}, 2, "fehlt das Testergebnis"},
        {{"bayes", "--controls", controls, "--column", "time", "1"}, 2, "time"},
        {{"bayes", "--controls", (dir / "none.csv").string(), "1"}, 2, "none.csv"},
        {{"bayes", "--controls", one, "1"}, 1, "Kontrollwerte"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli(c.call);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.call[2] << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // Removed only now, because the cases above still read the control files.
    fs::remove_all(dir);
}

} // namespace
