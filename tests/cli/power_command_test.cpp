// tavelkor-report power as a script runs it: its text, table, CSV and picture,
// and the refusals of each input with its allowed range and exit status.

#include "CliRun.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// These tests run the power subcommand in a shell and compare its text, CSV, SVG file and messages
// with expected fragments. WorkDir returns the same folder throughout the process and accepts that
// it already exists, so a picture written by one run can be read back afterwards. RunPower puts
// the subcommand before the quoted arguments and runs in that folder, and Has does the substring
// checks. An expected fragment that ends in a newline or a space also pins where a number ends.
fs::path WorkDir()
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("tavelkor-power-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

CliRun RunPower(const std::vector<std::string>& args)
{
    std::string command = Quoted(TAVELKOR_REPORT_EXE) + " power";
    for (const auto& a : args)
        command += " " + Quoted(a);
    return RunShell(command, WorkDir());
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PowerCommand, OneNARangeAndATarget)
{
    // The published example: 70 against N(100, 15), n = 10, alpha 0.1.
    CliRun run = RunPower({"--mean", "100", "--sd", "15", "--score", "70", "--n", "10", "--alpha", "0.1"});
    // A power below 1 is a normal result, so the exit status is 0.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "Power bei n = 10: 0.703903272\n")) << run.out;

    // Given a target instead of --n, the command searches for the n itself.
    run = RunPower({"--mean", "0", "--sd", "1", "--score", "-1.6", "--case", "fixed", "--target-power", "0.3"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(run.out, "mindestens 0.3: n = 8\n")) << run.out;

    // An unreachable target is an answer, not an error, so the status stays 0. A score one SD
    // below the mean has a one-sided p near 0.16 once n is large, well above the default alpha of
    // 0.05. More controls therefore do not help, and the best power lies at the smallest n, 3.
    run = RunPower({"--mean", "0", "--sd", "1", "--score", "-1", "--case", "fixed", "--target-power", ".5"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Has(run.out, "wird für kein n von 3 bis 10000 erreicht")) << run.out;
    EXPECT_TRUE(Has(run.out, "Höchste Power in diesem Bereich: 0.10522") && Has(run.out, " bei n = 3\n")) << run.out;
}

TEST(PowerCommand, CsvHasOneRowPerN)
{
    // Both ends of 5:7 are included, which gives rows for 5, 6 and 7.
    const CliRun run = RunPower({"--mean", "100", "--sd", "15", "--score", "70", "--n", "5:7", "--csv",
                                 "--alternative", "two-sided", "--case", "fixed"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Alpha was not passed, yet its default 0.05 stands in each row. The comparison stops after
    // "0.", so the power values themselves are not pinned here.
    const std::string expectedStart = "n,alpha,alternative,case,power\n5,0.05,two-sided,fixed,0.";
    EXPECT_EQ(run.out.substr(0, expectedStart.size()), expectedStart) << run.out;
    EXPECT_TRUE(Has(run.out, "\n6,0.05,two-sided,fixed,0.") && Has(run.out, "\n7,0.05,two-sided,fixed,0."));
    // The header and three rows, each ended by a newline, make four.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4);
}

TEST(PowerCommand, PlotIsWrittenWholeWithGermanTitleAndTheMarks)
{
    const fs::path file = WorkDir() / "power.svg";
    // The old content makes sure the run has to replace an existing file, not just create one.
    platform::WriteFileAtomically(file.string(), "old");
    const CliRun run = RunPower({"--mean", "0", "--sd", "1", "--score", "-1.7", "--case", "fixed", "--target-power",
                                 "0.8", "--plot", file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string svg = platform::ReadWholeFile(file.string());
    EXPECT_TRUE(Has(svg, "<title id=\"power-title\">Power des Einzelfalltests")) << svg.substr(0, 400);
    // -1.7 lies barely beyond the one-sided 5% limit of about -1.645, so reaching 0.8 takes as
    // many as 618 controls.
    EXPECT_TRUE(Has(svg, "n = 618 mit der Power 0.8001"));
    EXPECT_TRUE(Has(svg, "stroke-dasharray"));  // the target line
    EXPECT_TRUE(Has(svg, "<circle"));            // the chosen n
    // A folder that is not there: nothing written, exit 3.
    const CliRun failed = RunPower({"--mean", "0", "--sd", "1", "--score", "-2", "--n", "5", "--plot",
                                    (WorkDir() / "missing" / "p.svg").string()});
    // 3 keeps a failed write apart from a refused value (1) and a wrong call (2).
    EXPECT_EQ(failed.exitCode, 3);
}

TEST(PowerCommand, EachInputRefusedWithItsRange)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // --sd is left out because each case brings its own, and an option given twice is refused.
    const std::vector<std::string> base = {"--mean", "100", "--score", "70"};
    // Values out of range or unreadable end with 1, while missing, conflicting or repeated options
    // end with 2. For --n, 20:10 is refused as a range because it runs backwards, but 2:10 is
    // refused for its lower end, with the same wording as a single 2.
    const std::vector<Case> cases = {
        {{"--sd", "0", "--n", "5"}, 1, "--sd: Die Standardabweichung 0 ist nicht erlaubt: sie muss größer als 0"},
        {{"--sd", "-15", "--n", "5"}, 1, "--sd: Die Standardabweichung -15"},
        {{"--sd", "15", "--n", "5", "--alpha", "0.51"}, 1, "--alpha: Das Signifikanzniveau Alpha 0.51 ist nicht erlaubt: es muss größer als 0 und höchstens 0.5 sein"},
        {{"--sd", "15", "--n", "5", "--alpha", "0"}, 1, "--alpha: Das Signifikanzniveau Alpha 0 "},
        {{"--sd", "15", "--target-power", "1"}, 1, "--target-power: Die Zielpower 1 ist nicht erlaubt: sie muss größer als 0 und kleiner als 1 sein"},
        {{"--sd", "15", "--target-power", "0"}, 1, "--target-power: Die Zielpower 0 "},
        {{"--sd", "15", "--n", "2"}, 1, "--n: Der Stichprobenumfang 2 ist nicht erlaubt: er muss eine ganze Zahl von 3 bis 1000000 sein"},
        {{"--sd", "15", "--n", "20:10"}, 1, "--n: Der Bereich 20:10 ist nicht erlaubt"},
        {{"--sd", "15", "--n", "2:10"}, 1, "--n: Der Stichprobenumfang 2 "},
        {{"--sd", "15", "--target-power", "0.8", "--max-n", "1000001"}, 1, "--max-n: Der größte Stichprobenumfang 1000001 ist nicht erlaubt: er muss von 3 bis 1000000 reichen"},
        {{"--sd", "15", "--n", "5.5"}, 1, "--n: \"5.5\" ist keine ganze Zahl"},
        {{"--sd", "abc", "--n", "5"}, 1, "--sd: \"abc\" ist keine Zahl"},
        {{"--sd", "15", "--n", "5", "--alternative", "lower"}, 1, "less, greater oder two-sided"},
        {{"--sd", "15"}, 2, "power braucht --n oder --target-power"},
        {{"--sd", "15", "--n", "5", "--target-power", "0.8"}, 2, "schließen einander aus"},
        {{"--sd", "15", "--n", "5", "--n", "6"}, 2, "zweimal"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps the options of one from reaching the next.
        std::vector<std::string> args = base;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = RunPower(args);
        // The expected message names the failing case, since the arguments are not printed.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
        // A refused call leaves the output empty, so a script cannot take part of a result for a
        // whole one.
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
