// tavelkor-report two-tasks run as a script runs it: the report, its
// refusals, the table in both forms, and raw control scores.

#include "CliRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

class TwoTasksCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("tavelkor-two-tasks-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Takes the arguments as one piece of shell text, so the shell splits it at the spaces.
    // Anything that must stay one word has to be quoted already, as the result of File is.
    CliRun Run(const std::string& arguments) { return RunShell(std::string(TAVELKOR_REPORT_EXE) + " two-tasks " + arguments, dir_); }

    std::string File(const std::string& name, const std::string& text)
    {
        const fs::path path = dir_ / name;
        // Binary mode keeps line ends as given. The stream is a temporary that closes at the end
        // of this statement, so the file is complete before the program opens it.
        std::ofstream(path, std::ios::binary) << text;
        return Quoted(path.string());
    }

    // Stays in place for the whole test, so one file can serve several runs.
    fs::path dir_;
};

TEST_F(TwoTasksCli, ReportGivesBothTestsAndTheVerdict)
{
    // By hand, with sqrt(31 / 30) = 1.01653: A gives (60 - 100) / (15 * 1.01653) = -2.6233 and B
    // gives 5 / 15.248 = 0.32791. The difference is -45 with variance 225 + 225 - 2 * 0.5 * 225 =
    // 225, so t = -45 / 15.248 = -2.9512. For z_dcc the z values -2.6667 and 0.3333 differ by -3,
    // divided by sqrt(2 - 2 * 0.5) = 1.
    const CliRun run = Run("--a 100 15 60 --b 100 15 105 --r 0.5 --n 30 --alternative less");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : {" Aufgabe A: t = -2.6233, p = 0.0068695  (beeinträchtigt)",
                             " Aufgabe B: t = 0.32791, p = 0.62733  (im Normalbereich)",
                             " t = -2.9512, df = 29", " Zweiseitiger Test: p = 0.0062087",
                             " Einseitiger Test (less): p = 0.0031043",
                             " 95%-Konfidenzintervall: 0.006100% bis 1.59%", " t = -2.8669, df = 29",
                             " Effektgröße z_dcc = -3.0000",
                             " Kein Konfidenzintervall: die Prüfgröße ist nur näherungsweise t-verteilt.",
                             " URTEIL: klassische Dissoziation"})
        EXPECT_NE(run.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << run.out;
    // Higher is worse: task A is no longer impaired.
    const CliRun higher = Run("--a 100 15 60 --b 100 15 105 --r 0.5 --n 30 --worse higher");
    // With this option a score of 60 against a mean of 100 counts as good, so the same numbers no
    // longer yield a dissociation.
    EXPECT_NE(higher.out.find(" URTEIL: keine Dissoziation\n"), std::string::npos) << higher.out;
}

TEST_F(TwoTasksCli, RefusalsAndWrongCalls)
{
    struct Case {
        const char* arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"--a 100 15 60 --b 100 15 105 --r 1 --n 30", 1, "Korrelation r = 1"},
        {"--a 100 15 60 --b 100 15 105 --r -1.5 --n 30", 1, "zwischen -1 und 1 liegen (eingegeben: -1.5)"},
        {"--a 100 0 60 --b 100 15 105 --r 0.5 --n 30", 1, "Standardabweichung der Aufgabe A muss größer als 0"},
        {"--a 100 15 60 --b 100 15 105 --r 0.5 --n 2", 1, "Stichprobenumfang n muss eine ganze Zahl von 3"},
        {"--a 100 15 --b 100 15 105 --r 0.5 --n 30", 2, "--a braucht drei Werte"},
        {"--a 100 15 60 --b 100 15 105 --r 0.5", 2, "es fehlt --n"},
        {"--a 100 15 60 --b 100 15 105 --r 0,5 --n 30", 2, "--r ist keine Zahl"},
        {"--a 100 15 60 --b 100 15 105 --r 0.5 --n 30 --worse sideways", 2, "--worse nimmt lower oder higher"},
        {"--a 100 15 60 --a 1 2 3 --b 100 15 105 --r 0.5 --n 30", 2, "--a ist zweimal angegeben"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(TwoTasksCli, TableAnswersEachRowInTheFormOfTheInput)
{
    const std::string header = "id,mean_a,sd_a,score_a,mean_b,sd_b,score_b,r,n\n";
    const std::string rows = "P1,100,15,94.3,50,5,52.88,0.6,28\n"
                             "P2,100,15,60,100,15,105,1,30\n"
                             "P3,100,15,60,100,15,105,0.5,30\n";
    // The middle row has r = 1 and is refused. The other two must still be answered, and the exit
    // code reports that not all rows were.
    const CliRun run = Run("--csv " + File("t.csv", header + rows));
    EXPECT_EQ(run.exitCode, 1) << run.err;  // P2 is refused
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "id,mean_a,sd_a,score_a,mean_b,sd_b,score_b,r,n,t_a,p_a,t_b,p_b,udt_t,udt_df,udt_p_two_tailed,"
              "udt_percent,udt_ci_lower,udt_ci_upper,rsdt_t,rsdt_p_two_tailed,rsdt_percent,z_dcc,verdict,error\n");
    EXPECT_NE(run.out.find("\nP1,100,15,94.3,50,5,52.88,0.6,28,-0.373390800174793,"), std::string::npos) << run.out;
    // The percentage is half the two-tailed p times 100: 0.5107402 / 2 = 0.2553701, printed as
    // 25.537....
    EXPECT_NE(run.out.find(",27,0.510740214811312,25.5370107405656,13.8947,39.6902,"), std::string::npos);
    EXPECT_NE(run.out.find("\nP2,100,15,60,100,15,105,1,30,,,,,,,,,,,,,,,,Zeile 3: Die Korrelation r = 1"), std::string::npos);
    EXPECT_NE(run.out.find(",-3.00000000000000,klassische Dissoziation,\n"), std::string::npos);

    // The German form: semicolons in, semicolons, decimal commas, a byte
    // order mark and CR LF out; the same figures.
    std::string german = header + rows;
    for (char& c : german)
        c = c == ',' ? ';' : c;
    german = "id;mean_a;sd_a;score_a;mean_b;sd_b;score_b;r;n\nP1;100;15;94,3;50;5;52,88;0,6;28\n";
    const CliRun semicolon = Run("--csv " + File("g.csv", german));
    EXPECT_EQ(semicolon.exitCode, 0) << semicolon.err;
    // The byte order mark must be the very first thing in the output, in front of the header.
    EXPECT_EQ(semicolon.out.rfind("\xEF\xBB\xBFid;mean_a;", 0), 0u);
    EXPECT_NE(semicolon.out.find("\r\nP1;100;15;94,3;50;5;52,88;0,6;28;-0,373390800174793;"), std::string::npos)
        << semicolon.out;
    EXPECT_NE(semicolon.out.find(";13,8947;39,6902;"), std::string::npos);

    // A header without the two-task columns is refused by name.
    const CliRun missing = Run("--csv " + File("m.csv", "id,mean,sd,n,score\nP,1,1,5,1\n"));
    // Without the needed columns no row can be answered, so the whole call fails with 2. The
    // message lists just the absent names; n is in this header and is not listed.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("In der Kopfzeile der Tabelle fehlt: mean_a, sd_a, score_a, mean_b, sd_b, score_b, r"),
              std::string::npos)
        << missing.err;
}

// Raw scores of both tasks: the pair with a missing value is left out and
// counted; the result is that of the scores' mean, SD and r typed in
// (A 1..5 and B 2 1 4 3 5: means 3, SDs sqrt(2.5), r = 0.8).
TEST_F(TwoTasksCli, RawControlScoresGiveTheSameAnalysisAsTheirStatistics)
{
    // The last row has a memory score but no naming score. If its 6 were kept for memory alone,
    // that mean would be 3.5 instead of 3. For r, the products of the deviations add up to 8 and
    // both sums of squares are 10, hence 8 / 10 = 0.8.
    const std::string controls = File("c.csv", "memory;naming\n1;2\n2;1\n3;4\n4;3\n5;5\n6;\n");
    const CliRun raw = Run("--controls " + controls + " --column-a memory --column-b naming --a -2 --b 4");
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_NE(raw.out.find("Spalten memory und naming: 5 vollständige Paare, 1 mit fehlendem Wert ausgelassen"),
              std::string::npos)
        << raw.out;
    // The SD is typed with 17 significant digits so that it comes as close to the computed value
    // as a double allows. A rounded 1.58 would change the printed figures.
    const CliRun typed = Run("--a 3 1.5811388300841898 -2 --b 3 1.5811388300841898 4 --r 0.8 --n 5");
    ASSERT_EQ(typed.exitCode, 0) << typed.err;
    // Only the part from the result heading on is compared, because the text before it differs:
    // the raw call also names the columns and the pairs left out. If the heading were absent,
    // substr would throw and the test would fail.
    const auto result = [](const std::string& out) { return out.substr(out.find(" ERGEBNIS:")); };
    EXPECT_EQ(result(raw.out), result(typed.out));
    EXPECT_NE(raw.out.find(" Korrelation der beiden Aufgaben in der Kontrollgruppe: r = 0.8\n"), std::string::npos);

    const CliRun noColumn = Run("--controls " + controls + " --column-a memory --column-b speed --a 1 --b 2");
    EXPECT_EQ(noColumn.exitCode, 2);
    EXPECT_NE(noColumn.err.find("speed"), std::string::npos) << noColumn.err;
}

} // namespace

// --bayes: both Bayesian tests as sections after the report, the same with one
// thread and with two; under the standard prior the unstandardised test
// converges to the exact unstandardised test (one-tailed p 0.0031043), and
// at 10^6 draws lies within four of its standard errors.
TEST_F(TwoTasksCli, BayesAddsBothTestsReproduciblyAndConvergesToTheExactTest)
{
    const std::string values = "--a 100 15 60 --b 100 15 105 --r 0.5 --n 30 --bayes";
    const CliRun one = Run(values + " --threads 1");
    ASSERT_EQ(one.exitCode, 0) << one.err;
    for (const char* line :
         {" URTEIL: klassische Dissoziation\n",
          " Bayes'scher Test auf einen standardisierten Unterschied zwischen zwei Aufgaben (Monte-Carlo-Schätzung; "
          "Priori: kalibriert)\n",
          " Bayes'scher Test auf einen nicht standardisierten Unterschied zwischen zwei Aufgaben",
          " ERGEBNIS (Monte-Carlo mit 1000000 Ziehungen, Startwert 20250611):\n", " Effektgröße z_dcc = -3.00000\n",
          " Verwerfungsverfahren: 1000000 von "})
        EXPECT_NE(one.out.find(line), std::string::npos) << line << "\n" << one.out;
    // The two outputs must be identical to the last digit, so the random draws may not depend on
    // how the work is divided among threads.
    const CliRun two = Run(values + " --threads 2");
    EXPECT_EQ(one.out, two.out);

    const CliRun standard = Run(values + " --prior standard --seed 5");
    ASSERT_EQ(standard.exitCode, 0) << standard.err;
    EXPECT_NE(standard.out.find("Priori: Standard)"), std::string::npos);
    // The line on the rejection method belongs to the calibrated prior; with the standard prior it
    // must not appear.
    EXPECT_EQ(standard.out.find("Verwerfungsverfahren"), std::string::npos);
    // The search for the p value has to start at the heading of the unstandardised test, since the
    // sections before it report p values of their own. The word "nicht" tells this heading from
    // that of the standardised test.
    const std::size_t section = standard.out.find("nicht standardisierten Unterschied");
    ASSERT_NE(section, std::string::npos);
    std::smatch m;
    // A named string is needed here: the match results point into it and are read after the
    // search.
    const std::string rest = standard.out.substr(section);
    ASSERT_TRUE(std::regex_search(rest, m, std::regex("Einseitiger Test:  p = ([0-9.]+) ± ([0-9.]+)\n"))) << rest;
    // Four standard errors are a wide margin: a normally distributed error exceeds it about 6
    // times in 100,000. The seed is fixed, so repeated runs give the same estimate.
    EXPECT_LT(std::fabs(std::stod(m[1]) - 0.0031043), 4 * std::stod(m[2])) << m[0];
    EXPECT_GT(std::stod(m[2]), 0);
}

TEST_F(TwoTasksCli, BayesTableHasTheBayesColumnsAndTheSameRowsWithAnyNumberOfThreads)
{
    const std::string table = File("b.csv", "id;mean_a;sd_a;score_a;mean_b;sd_b;score_b;r;n\n"
                                            "P1;100;15;60;100;15;105;0,5;30\n"
                                            "P2;100;15;60;100;15;105;0,5;3\n"
                                            "P3;10;3;4;50;5;52;0,6;12\n");
    // The number of draws may be written as 1e4; the table shows it as 10000.
    const CliRun one = Run("--bayes --csv " + table + " --draws 1e4 --threads 1");
    const CliRun two = Run("--bayes --csv " + table + " --draws 1e4 --threads 2");
    // P2 has n = 3, which the calibrated prior refuses, while P1 and P3 are answered.
    EXPECT_EQ(one.exitCode, 1) << one.err;  // n = 3 with the calibrated prior
    EXPECT_EQ(one.out, two.out);
    EXPECT_EQ(one.out.substr(0, one.out.find('\n') + 1),
              "\xEF\xBB\xBFid;mean_a;sd_a;score_a;mean_b;sd_b;score_b;r;n;bayes_p_one_tailed;bayes_p_one_tailed_se;"
              "bayes_p_two_tailed;bayes_p_two_tailed_se;bayes_percent;bayes_percent_se;bayes_ci_lower;"
              "bayes_ci_lower_se;bayes_ci_upper;bayes_ci_upper_se;seed;draws;error\r\n");
    // The estimates are matched by pattern, with fixed leading digits only for the one-tailed p
    // and its standard error. Seed, draws and the empty error cell are compared exactly.
    EXPECT_TRUE(std::regex_search(one.out, std::regex("\nP1;100;15;60;100;15;105;0,5;30;0,00[0-9]+;0,0000[0-9]+;"
                                                       "[^;]+;[^;]+;0,[0-9]+;[^;]+;[^;]+;[^;]+;[^;]+;[^;]+;"
                                                       "20250611;10000;\r\n")))
        << one.out;
    EXPECT_NE(one.out.find("\nP2;100;15;60;100;15;105;0,5;3;;;;;;;;;;;;;Der Bayes-Test mit kalibrierter Priori"),
              std::string::npos);
    // The standard prior takes n = 3.
    const CliRun standard = Run("--bayes --prior standard --csv " + table + " --draws 1e4");
    // The same table now passes completely, so the refusal of P2 came from the prior and not from
    // the row itself.
    EXPECT_EQ(standard.exitCode, 0) << standard.out;
}

TEST_F(TwoTasksCli, BayesRefusesAWrongCall)
{
    // Leaves out --n on purpose: each case adds its own, and the last one needs a different value.
    const std::string values = "--a 100 15 60 --b 100 15 105 --r 0.5 ";
    struct Case {
        // A std::string and not a const char*, because most entries are built by joining and the
        // text must live as long as the case.
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // The last case is the only one with code 1: the call is well formed, but n = 3 is too small
    // for the calibrated prior, which is the default. The others fail on the options, either for a
    // value out of range or for an option that does not fit the mode.
    const Case cases[] = {
        {values + "--n 30 --seed 4", 2, "--seed gilt nur mit --bayes"},
        {values + "--n 30 --prior standard", 2, "--prior gilt nur mit --bayes"},
        {values + "--n 30 --threads 2", 2, "--threads gilt nur mit --bayes oder --csv"},
        {values + "--n 30 --bayes --prior flat", 2, "--prior nimmt calibrated oder standard"},
        {values + "--n 30 --bayes --threads 0", 2, "--threads nimmt eine ganze Zahl von 1 bis 1024"},
        {values + "--n 30 --bayes --draws 999", 2, "--draws nimmt"},
        {"--bayes --csv - --alternative less", 2, "--alternative gilt nicht mit --bayes --csv"},
        {values + "--n 3 --bayes", 1, "kalibrierter Priori braucht n ab 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}
