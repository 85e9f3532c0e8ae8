/*
 * Runs the report program as a child process, the way a shell user would, and checks its exit
 * code, standard output and standard error. Expected reports and pictures are mostly computed in
 * the test itself by calling the app functions directly, then compared byte for byte with what the
 * program printed or wrote. Literal fragments beside them pin down the wording and number format.
 * Exit code 0 stands for success, 1 for refused values, 2 for a wrong call and 3 for a failed
 * calculation or file write. Temporary directories carry the process id and are removed again, so
 * tests share no files.
 */
#include "ComputeCommand.h"
#include "ControlScores.h"
#include "Picture.h"
#include "Report.h"
#include "SingleCase.h"

#include "CliRun.h"
#include "Files.h"
#include "Metrics_Papers_German.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each argument is quoted on its own, so a note with spaces or line breaks reaches the program as
// one argument. The directory is gone when the function returns, so a caller can use only what the
// returned CliRun holds, and files a test wants to keep must lie elsewhere.
CliRun RunCli(const std::vector<std::string>& args)
{
    // The process id keeps test programs running at the same time apart. Within one process every
    // call uses the same path, so calls must follow one another and not overlap.
    const fs::path dir = fs::path(::testing::TempDir()) / ("tavelkor-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string command = Quoted(TAVELKOR_REPORT_EXE);
    for (const auto& a : args)
        command += " " + Quoted(a);
    const CliRun run = RunShell(command, dir);
    fs::remove_all(dir);
    return run;
}

// Puts a line feed after every line, the last one included: {"a", "b"} becomes "a\nb\n". An empty
// list gives an empty string.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

TEST(ReportCli, PrintsTheWorkedExamplesReport)
{
    // The note ends in a line break, yet the expected report below has just two note lines: the
    // final break must not add an empty third one.
    const CliRun run = RunCli({"100", "15", "20", "70", "Patient A\nzweite Zeile\n"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // The interval is computed from the degrees of freedom and the non-centrality estimate of the
    // first result, so this call has to come first. The two limits are then copied into the result
    // before the report is built from it.
    app::SingleCaseResult r = app::ComputeSingleCase({100, 15, 20, 70});
    const auto interval = app::ComputeAbnormalityInterval(r.degreesOfFreedom, r.nonCentralityEstimate, 20);
    r.lowerPercent = interval.lowerPercent;
    r.upperPercent = interval.upperPercent;
    std::vector<app::EntryRow> rows;
    for (int i = 0; i < 4; ++i)
        rows.push_back({app::kRowCaptions[i], std::vector<std::string>{"100", "15", "20", "70"}[i]});
    // The whole output is compared with a report built in this process. A change in BuildReport
    // would alter both sides alike, which is why the literal fragments below are checked as well.
    EXPECT_EQ(run.out, Joined(app::BuildReport(Metrics_Papers_German::kTitle, rows,
                                               {"Patient A", "zweite Zeile"}, app::kNoteCaption, r)));
    // The numbers with a point, whatever the environment says.
    EXPECT_NE(run.out.find("\n Benutzer Notizen: Patient A\n               zweite Zeile\n \n EINGABEN:\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("\n Testergebnis der Person= 70\n\n\n ERGEBNIS:\n"), std::string::npos);
    // By hand: (70 - 100) / (15 * sqrt(21 / 20)) = -30 / 15.3704 = -1.9518, printed with three
    // decimals.
    EXPECT_NE(run.out.find("\n und der Kontrollgruppe: t = -1.952\n"), std::string::npos);
    EXPECT_NE(run.out.find("\n Höheres 95%-Konfidenzintervall     = 11.07%\n\n"), std::string::npos);
    // Lines of the report end in a line feed alone.
    EXPECT_EQ(run.out.find('\r'), std::string::npos);

    // Without a note the note block is left out.
    const CliRun bare = RunCli({"100", "15", "20", "70"});
    // The fifth argument is optional: four values are a complete call.
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_EQ(bare.out.find("Benutzer Notizen"), std::string::npos);
}

TEST(ReportCli, RefusesWhatTheWorksheetRefusesWithItsMessage)
{
    const std::string sdCaption = "Standardabweichung der Kontrollgruppe oder normativen Gruppe:";
    // Each pair holds the arguments and the full text expected on standard error. A number that is
    // refused comes back with three decimals (0 as 0.000, 2.5 as 2.500), while text that is no
    // number comes back as typed, as with 7O, which ends in a letter.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"", "15", "20", "70"},
         "EINGABE FEHLER\n\n(  Durchschnitt der Kontrollgruppe oder normativen Gruppe:  )\n\n"
         "Es wurden keine Daten in diesem Feld eingegeben.\n"},
        {{"100", "0", "20", "70"},
         "EINGABE FEHLER\n(  " + sdCaption + "  0.000  )\nLe deviazioni standard devono avere un valore positivo.\n"},
        {{"100", "15", "2.5", "70"},
         "EINGABE FEHLER\n(  Stichprobenumfang der normativen Gruppe:  2.500  )\n"
         "Der Stichprobenumfangswert muss eine Ganzzahl größer als 2 sein.\n"},
        {{"100", "15", "20", "7O"},
         "EINGABE FEHLER\n(  Testergebnis der Person:  7O  )\n\nBitte geben Sie nur numerische Daten ein.\n"},
        {{"100", "15", "20", "1000000"}, "Maximum length of input is 6 characters.\n"},
        // Six characters (seven bytes): not too long, but not a number.
        {{"100", "15", "20", "12345ä"},
         "EINGABE FEHLER\n(  Testergebnis der Person:  12345ä  )\n\nBitte geben Sie nur numerische Daten ein.\n"},
    };
    for (const auto& [args, message] : cases) {
        // The trace reads the first four arguments, so a new case needs at least four.
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2] + " " + args[3]);
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, message);
        // A refusal leaves standard output empty, so a script that redirects it gets no partial
        // report.
        EXPECT_EQ(run.out, "");
    }
    // Six characters are accepted.
    EXPECT_EQ(RunCli({"100.00", "15.000", "20.000", "-70.00"}).exitCode, 0);
}

TEST(ReportCli, UsageAndLibraryErrors)
{
    // No values, one too few and one too many: outside the --plot, --csv and --controls forms a
    // call has four values and perhaps a note.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"100", "15", "20"},
                             std::vector<std::string>{"1", "2", "3", "4", "5", "6"}}) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 2);
        // rfind with position 0 can match only at the very start, so a result of 0 means "begins
        // with". The same idiom is used further down.
        EXPECT_EQ(run.err.rfind("Aufruf: tavelkor-report DURCHSCHNITT STANDARDABWEICHUNG "
                                "STICHPROBENUMFANG TESTERGEBNIS [NOTIZEN]\n", 0),
                  0u)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    // A difference of a billion standard deviations leaves the library's range.
    const CliRun run = RunCli({"0", ".00001", "999999", "999999"});
    // The entries stay within six characters and the SD is above zero, so they pass the entry
    // checks and the failure arises in the calculation. That is why the code is 3 and not 1.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err, "");
    EXPECT_EQ(run.out, "");
}

TEST(ReportCli, PlotWritesThePictureOrLeavesTheFileAlone)
{
    // The directory has a name of its own because RunCli deletes its directory after each call. A
    // picture stored there would be gone before it could be read.
    const fs::path dir = fs::path(::testing::TempDir()) / ("tavelkor-plot-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "bild.svg").string();
    const app::SingleCaseInput input{100, 15, 20, 70};
    // The expected picture is made in this process from the same four values. All three successful
    // calls below must reproduce it exactly.
    const std::string picture = app::AnalysisPicture(input, app::ComputeAnalysis(input));
    // The share is the lower tail of Student's t at -1.9518 with 19 degrees of freedom, 0.03293,
    // hence 3.29%.
    ASSERT_NE(picture.find("3.29%"), std::string::npos);  // numbers with a point

    CliRun run = RunCli({"--plot", file, "100", "15", "20", "70"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Joining both streams checks in one step that each is empty: with a file as its target the
    // program says nothing.
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(platform::ReadWholeFile(file), picture);
    // A file name of "-" sends the picture to standard output instead.
    run = RunCli({"--plot", "-", "100", "15", "20", "70"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, picture);
    // Without this the next comparison could pass on the file left by the first run.
    fs::remove(file);
    // The joined form --plot=FILE, with -- ending the options, must do the same as the separate
    // form above.
    run = RunCli({"--plot=" + file, "--", "100", "15", "20", "70"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(platform::ReadWholeFile(file), picture);

    // Refused entries, a wrong call, a library error and a file that cannot be
    // written: the single-case mode's messages and exit codes, and the old
    // file as it was.
    platform::WriteFileAtomically(file, "alt");
    const std::string sdCaption = "Standardabweichung der Kontrollgruppe oder normativen Gruppe:";
    // Arguments, exit code and message. How the message is used depends on the code: for 1 it is
    // the whole text, for 3 only its beginning, and for 2 it is not used, since the loop looks for
    // the usage line instead. The call with "Notiz" shows that --plot takes no note.
    const std::vector<std::tuple<std::vector<std::string>, int, std::string>> failures = {
        {{"--plot", file, "100", "0", "20", "70"}, 1,
         "EINGABE FEHLER\n(  " + sdCaption + "  0.000  )\nLe deviazioni standard devono avere un valore positivo.\n"},
        {{"--plot", file, "100", "15", "20", "1000000"}, 1, "Maximum length of input is 6 characters.\n"},
        {{"--plot", file, "100", "15", "20"}, 2, ""},
        {{"--plot", file, "100", "15", "20", "70", "Notiz"}, 2, ""},
        {{"--plot", file, "0", ".00001", "999999", "999999"}, 3, ""},
        {{"--plot", (dir / "fehlt" / "bild.svg").string(), "100", "15", "20", "70"}, 3,
         "tavelkor-report: " + (dir / "fehlt" / "bild.svg").string() + ": "},
    };
    for (const auto& [args, code, message] : failures) {
        SCOPED_TRACE(args[2] + " " + args[3] + " " + args.back());
        run = RunCli(args);
        EXPECT_EQ(run.exitCode, code);
        EXPECT_EQ(run.out, "");
        if (code == 2)
            EXPECT_NE(run.err.find("Aufruf: tavelkor-report --plot DATEI.svg "), std::string::npos) << run.err;
        else if (code == 3)
            EXPECT_EQ(run.err.rfind(message, 0), 0u) << run.err;
        else
            EXPECT_EQ(run.err, message);
        // Checked after every failure, so a case that truncates or replaces the old file is caught
        // at that case and not at the end.
        EXPECT_EQ(platform::ReadWholeFile(file), "alt");
    }
    // A missing parent directory is reported and not created.
    EXPECT_FALSE(fs::exists(dir / "fehlt"));
    fs::remove_all(dir);
}

TEST(ReportCli, KeepsTheCommandLineConventions)
{
    // Help and version on standard output, exit 0.
    for (const std::string option : {"--help", "-h"}) {
        const CliRun help = RunCli({option});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind("Aufruf: tavelkor-report DURCHSCHNITT", 0), 0u);
        // The help text must also name the table option, in both its separate and its joined form.
        EXPECT_NE(help.out.find("--csv DATEI, --csv=DATEI"), std::string::npos);
    }
    const CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tavelkor-report 1.0\n");

    // A wrong call names what is wrong.
    const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
        {{"--frobnicate", "100", "15", "20", "70"}, "unbekannte Option \"--frobnicate\""},
        {{"100", "15", "20", "70", "-x"}, "unbekannte Option \"-x\" (ein Wert, der mit - beginnt, steht nach --)"},
        {{"--version=2"}, "die Option --version nimmt keinen Wert"},
        {{"--delimiter=;", "100", "15", "20", "70"}, "--delimiter gilt nur mit --csv"},
        {{"--plot", "bild.svg", "--csv", "t.csv"}, "--csv und --plot schließen einander aus"},
    };
    for (const auto& [args, message] : wrong) {
        SCOPED_TRACE(args[0]);
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        // The complete message is compared: program name, the reason and a pointer to --help. The
        // full usage text is not repeated here, unlike in a call with the wrong number of values.
        EXPECT_EQ(run.err, "tavelkor-report: " + message + "\nAufruf: tavelkor-report --help zeigt, wie es geht.\n");
    }

    // Negative numbers are values; after -- everything is.
    const CliRun plain = RunCli({"100", "15", "20", "-70"});
    // -70 begins with a minus sign but reads as a number, so it counts as a value, whereas -x in
    // the list above is taken for an option.
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(RunCli({"--", "100", "15", "20", "-70"}).out, plain.out);
    // After -- the same -x is no longer an option and becomes the note.
    const CliRun note = RunCli({"--", "100", "15", "20", "70", "-x"});
    EXPECT_EQ(note.exitCode, 0) << note.err;
    EXPECT_NE(note.out.find("Benutzer Notizen: -x"), std::string::npos);
}

// ---------------------------------------------------------------------------
// --controls: the sample's mean, SD and n from its raw scores.

class ReportCliControls : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with a new
    // directory and TearDown removes it even after a failed assertion.
    void SetUp() override
    {
        dir_ = fs::path(::testing::TempDir()) / ("tavelkor-controls-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the full path without quotes, because Run quotes each argument itself. Quoting it
    // here too would make the quotes part of the file name.
    std::string File(const std::string& name, const std::string& bytes)
    {
        const fs::path path = dir_ / name;
        platform::WriteFileAtomically(path.string(), bytes);
        return path.string();
    }
    // tavelkor-report with `args`, standard input from `input` (a shell word).
    CliRun Run(const std::vector<std::string>& args, const std::string& input = "/dev/null")
    {
        // Unlike RunCli, this works in the fixture's directory and leaves it in place, so several
        // calls in one test can read the same files. Standard input is always redirected: by
        // default it is /dev/null, so a program that reads it meets the end at once and does not
        // wait for a terminal.
        std::string command = Quoted(TAVELKOR_REPORT_EXE);
        for (const auto& a : args)
            command += " " + Quoted(a);
        return RunShell(command + " <" + Quoted(input), dir_);
    }

    fs::path dir_;
};

std::string Comma(std::string text)
{
    for (char& c : text)
        if (c == '.')
            c = ',';
    return text;
}

// Twelve scores as a column copied from a German spreadsheet: decimal commas,
// CR LF, one empty cell.
const std::string kTwelve = "101,5\r\n98\r\n104,25\r\n\r\n95,5\r\n110\r\n99,75\r\n102\r\n97,5\r\n106\r\n100,25\r\n93\r\n108,5\r\n";

TEST_F(ReportCliControls, OneCaseReportShowsTheMeanSdAndNItUsed)
{
    const std::string controls = File("controls.txt", kTwelve);
    const app::ControlScores scores = app::ReadControlScores(std::string_view(kTwelve));
    // The text has thirteen lines, one of them empty. The empty cell must be skipped and not read
    // as a score of 0, which would change mean, SD and n.
    ASSERT_EQ(scores.scores.size(), 12u);
    const app::SampleStatistics s = app::DescribeScores(scores.scores);

    const CliRun run = Run({"--controls", controls, "85", "Patient B"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The hint about the skipped cell goes to standard error, while the exit code stays 0 and the
    // report itself is unaffected.
    EXPECT_EQ(run.err, "tavelkor-report: " + controls +
                           ": Hinweis: 1 leere Zelle übersprungen; 12 Kontrollwerte gelesen.\n");
    const std::vector<std::string> texts = {platform::ShortestText(s.mean), platform::ShortestText(s.sd), "12", "85"};
    std::vector<app::EntryRow> rows;
    for (int i = 0; i < 4; ++i)
        rows.push_back({app::kRowCaptions[i], texts[i]});
    // The analysis gets the mean and SD as computed, not rounded to what a typed entry could hold.
    // The scores add up to 1216.25, so the mean is 1216.25 / 12 = 101.354166..., which has no
    // finite decimal form.
    const app::SingleCaseResult r = app::ComputeAnalysis({s.mean, s.sd, 12, 85});
    EXPECT_EQ(run.out, Joined(app::BuildReport(Metrics_Papers_German::kTitle, rows, {"Patient B"}, app::kNoteCaption, r)));
    EXPECT_NE(run.out.find("\n Durchschnitt der Kontrollgruppe oder normativen Gruppe= " + texts[0] + "\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("\n Stichprobenumfang der normativen Gruppe= 12\n"), std::string::npos);

    // The same from standard input, and from the named column of a table.
    const CliRun piped = Run({"--controls", "-", "85", "Patient B"}, controls);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, run.out);
    // The same twelve scores as a table, with a separator line, a header, ids K1 to K12 and
    // decimal commas. The report must not depend on which form the scores came in.
    std::string table = "sep=;\r\nid;Rohwert\r\n";
    int k = 0;
    for (const double x : scores.scores)
        table += "K" + std::to_string(++k) + ";" + Comma(platform::ShortestText(x)) + "\r\n";
    // The column is asked for as "rohwert" though the header says "Rohwert": the case of the
    // letters does not matter.
    const CliRun column = Run({"--controls", File("table.csv", table), "--column", "rohwert", "85", "Patient B"});
    EXPECT_EQ(column.exitCode, 0) << column.err;
    EXPECT_EQ(column.out, run.out);

    // The picture of the same analysis.
    const CliRun plot = Run({"--controls", controls, "--plot", "-", "85"});
    EXPECT_EQ(plot.exitCode, 0) << plot.err;
    EXPECT_EQ(plot.out, app::AnalysisPicture({s.mean, s.sd, 12, 85}, r));

    // Another question asked of the same controls: the report of that
    // question, from the accurate figures.
    app::FigureOptions question;
    // These options repeat what the command line below says in words (0.9, less, one-sided). A
    // change to one needs the same change to the other.
    question.level = *app::LevelFromText("0.9");
    question.alternative = app::Alternative::Less;
    question.sides = app::IntervalSides::One;
    const CliRun asked = Run({"--controls", controls, "--level", "0.9", "--alternative", "less", "--interval",
                              "one-sided", "85", "Patient B"});
    ASSERT_EQ(asked.exitCode, 0) << asked.err;
    // The report for a question of this kind is built from TableFigures and not from the
    // SingleCaseResult used above, so another form of BuildReport is checked here.
    const app::TableFigures figures = app::ComputeTableFigures(s.mean, s.sd, 12, 85, '.', question);
    EXPECT_EQ(asked.out, Joined(app::BuildReport(Metrics_Papers_German::kTitle, rows, {"Patient B"},
                                                 app::kNoteCaption, figures, question, '.')));
    EXPECT_NE(asked.out.find(" Höheres einseitiges 90%-Konfidenzintervall = "), std::string::npos);
}

TEST_F(ReportCliControls, TableTakesTheControlsForEveryRow)
{
    const std::string controls = File("controls.txt", kTwelve);
    const app::SampleStatistics s = app::DescribeScores(app::ReadControlScores(std::string_view(kTwelve)).scores);
    // The table has only id and score; mean, SD and n come from the controls for every row. The x
    // in row C is no number, which makes the exit code 1 although rows A and B are answered.
    const CliRun run = Run({"--controls", controls, "--csv", File("t.csv", "id;score\r\nA;85\r\nB;120,5\r\nC;x\r\n")});
    ASSERT_EQ(run.exitCode, 1) << run.err;  // row C
    // The same rows with the controls' values written out give the same table
    // (score in the same place, for the place a refusal names).
    const std::string mean = Comma(platform::ShortestText(s.mean));
    const std::string sd = Comma(platform::ShortestText(s.sd));
    const CliRun written = Run({"--csv", File("w.csv", "id;score;mean;sd;n\r\nA;85;" + mean + ";" + sd + ";12\r\nB;120,5;" +
                                                      mean + ";" + sd + ";12\r\nC;x;" + mean + ";" + sd +
                                                      ";12\r\n")});
    EXPECT_EQ(written.exitCode, 1);
    // Equal output covers the refused row too, including the text of its error.
    EXPECT_EQ(run.out, written.out);
    EXPECT_NE(run.out.find("\r\nA;" + mean + ";"), std::string::npos) << run.out;

    // A table of the column score alone, with either decimal mark.
    const CliRun alone = Run({"--controls", controls, "--csv", "-"}, File("s.csv", "score\n85\n120,5\n"));
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    // The input has a single column and so no separator to follow; the output uses tabs. The three
    // values from the controls are placed before the score, and the results come after it.
    EXPECT_EQ(alone.out.substr(0, alone.out.find('\n')), "mean\tsd\tn\tscore\tt\tdf\tp_one_tailed\tp_two_tailed\t"
                                                         "percent_below\tci_lower\tci_upper\tz_cc\tz_cc_ci_lower\t"
                                                         "z_cc_ci_upper\terror");
}

TEST_F(ReportCliControls, RefusalsNameTheFileAndTheLine)
{
    // A valid file for the cases in which something other than the controls has to cause the
    // refusal.
    const std::string good = File("good.txt", kTwelve);
    const std::string missing = (dir_ / "missing.txt").string();
    // err is a fragment that may stand anywhere in standard error, so a case can leave out the
    // temporary path in front of the file name.
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;
    };
    // The files are written while this list is built, so all of them exist before the first run. A
    // file that cannot be read as scores gives 2. Scores that are read but cannot be analysed give
    // 1: too few of them, or all equal, which makes the SD 0.
    const std::vector<Case> cases = {
        {{"--controls", missing, "70"}, 2, missing + ": Datei oder Verzeichnis nicht gefunden"},
        {{"--controls", File("a.txt", "1\n2\nabc\n4\n"), "70"}, 2, "a.txt: Kontrollwerte: Zeile 3: \"abc\" ist keine Zahl."},
        {{"--controls", File("b.txt", "1\n\n2\n"), "70"}, 1, "b.txt: Kontrollwerte: Es sind nur 2 Kontrollwerte da; nötig sind mindestens 3."},
        {{"--controls", File("c.txt", "5\n5\n5\n"), "70"}, 1, "Die Kontrollwerte sind alle gleich"},
        {{"--controls", File("d.csv", "id;x\n1;2\n"), "--column", "score", "70"}, 2, "fehlt die Spalte \"score\""},
        {{"--controls", good, "1234567"}, 1, "Maximum length of input is 6 characters."},
        {{"--controls", good, "--csv", File("e.csv", "id;mean;score\nA;100;70\n")}, 2,
         "die Tabelle hat aber selbst eine Spalte \"mean\""},
        {{"--column", "x", "100", "15", "20", "70"}, 2, "tavelkor-report: --column gilt nur mit --controls"},
        {{"--controls", good}, 2, "tavelkor-report: mit --controls fehlt das Testergebnis der Person"},
        {{"--controls", good, "70", "note", "x"}, 2, "nur das Testergebnis (und eine Notiz) auf der Befehlszeile, nicht \"x\""},
        {{"--controls", good, "--csv", good, "70"}, 2, "mit --csv stehen keine Werte auf der Befehlszeile"},
    };
    for (const Case& c : cases) {
        // The second argument is usually the path of the file, which tells the cases apart in a
        // failure message.
        SCOPED_TRACE(c.args[1]);
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exit) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

} // namespace
