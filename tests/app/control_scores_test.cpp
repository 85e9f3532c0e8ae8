// Control scores: reading a column by the table mode's rules, and the mean,
// SD and correlation against 50-digit references.

#include "ControlScores.h"

#include <boost/multiprecision/cpp_bin_float.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using B50 = boost::multiprecision::cpp_bin_float_50;

// Only right for ASCII input: each byte gets a zero high byte after it, so "1" becomes 31 00. The
// mark FF FE in front is what tells the reader the byte order.
std::string Utf16LittleEndian(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        // Appended as a char, since a string literal holding only a zero byte would append
        // nothing.
        out += '\0';
    }
    return out;
}

TEST(ControlScores, ReadsAColumnAsTheTableModeReadsATable)
{
    struct Case {
        const char* what;
        std::string text;
        // Empty for a bare column without a header; otherwise the header name to look up.
        std::string column;
        std::vector<double> scores;
        std::uint64_t empty;
    };
    // The expected numbers are all exact binary fractions, so they can be compared with ==. In the
    // semicolon table the cells under Wert are 1,5, empty, 2,5, 3 and empty, which gives three
    // scores and two empty cells. Literals are split after a hex escape because the escape would
    // otherwise swallow a following hex digit such as the "e" or "1".
    const std::vector<Case> cases = {
        {"one per line", "1\n2\n3\n", "", {1, 2, 3}, 0},
        {"copied from Calc: decimal commas, CR LF, an empty cell", "12,5\r\n13\r\n\r\n14,25\r\n", "", {12.5, 13, 14.25}, 1},
        {"copied from Excel: blanks and a tab at the end", " 1,5\t\r\n2.5\r\n-3\r\n", "", {1.5, 2.5, -3}, 0},
        {"exponent, plus sign, no final line end", "1e2\n+2\n0,125", "", {100, 2, 0.125}, 0},
        {"byte order mark", "\xEF\xBB\xBF" "1\n2\n3\n", "", {1, 2, 3}, 0},
        {"quoted cell", "\"1,5\"\n2\n3\n", "", {1.5, 2, 3}, 0},
        {"UTF-16 with its mark", Utf16LittleEndian("1,5\r\n2\r\n3\r\n"), "", {1.5, 2, 3}, 0},
        {"semicolon table: decimal comma, column named in another case", "id;Wert\nA;1,5\nB;\nC;2,5\nD;3\n;\n",
         "wert", {1.5, 2.5, 3}, 2},
        {"comma table: decimal point", "id,score\n1,10.5\n2,11\n3,12\n", "score", {10.5, 11, 12}, 0},
        {"tab table", "score\tx\n1,5\ta\n2\tb\n3\tc\n", "score", {1.5, 2, 3}, 0},
        {"one-column table", "score\n1,5\n2\n3\n", "score", {1.5, 2, 3}, 0},
        {"Excel's sep line", "sep=;\nx;score\na;1,5\nb;2\nc;3\n", "score", {1.5, 2, 3}, 0},
        {"Windows-1252 header", "Gr\xF6\xDF" "e;x\n1;a\n2;b\n3;c\n", "Gr\xC3\xB6\xC3\x9F" "e", {1, 2, 3}, 0},
        {"empty lines before the header", "\n\nscore;x\n1;a\n2;b\n3;c\n", "score", {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const app::ControlScores read = app::ReadControlScores(std::string_view(c.text), c.column);
        EXPECT_EQ(read.scores, c.scores);
        EXPECT_EQ(read.emptyCells, c.empty);
    }
    const app::ControlScores cp1252 =
        app::ReadControlScores(std::string_view("Gr\xF6\xDF" "e;x\n1;a\n2;b\n3;\xE4\n"), "gr\xC3\xB6\xC3\x9F" "e");
    // The name comes back in the header's own spelling and as UTF-8, not as the caller typed it
    // with a small g.
    EXPECT_EQ(cp1252.column, "Gr\xC3\xB6\xC3\x9F" "e");
    // Both the header and the last row hold bytes that are not UTF-8, but the expected count is 1:
    // the header is not counted.
    EXPECT_EQ(cp1252.rowsInWindows1252, 1u);
}

TEST(ControlScores, RefusesWhatIsNoColumnOfScoresNamingTheLine)
{
    struct Case {
        std::string text;
        std::string column;
        // A fragment to be found anywhere in the exception's text, so it may stop in mid-sentence.
        std::string message;
    };
    // Line numbers count from 1 and include the header, and an unclosed quote is reported where it
    // opens. Texts with zero bytes are built with an explicit length, because a plain literal
    // would end at the first one. The UTF-32 mark begins with the UTF-16 mark FF FE, so the two
    // zero bytes after it must decide.
    const std::vector<Case> cases = {
        {"1\n2\nabc\n4\n", "", "Zeile 3: \"abc\" ist keine Zahl."},
        {"score\n1\n2\n3\n", "", "Zeile 1: \"score\" ist keine Zahl. Ist es eine Kopfzeile"},
        {"1\n1.000\n3\n", "", "Zeile 2: \"1.000\" ist keine Zahl. Tausenderpunkt oder Dezimalpunkt?"},
        {"1\n2\n1 000\n", "", "Zeile 3: \"1 000\" ist keine Zahl. Bitte ohne Tausendertrennzeichen"},
        {"12;5\n2\n3\n", "", "Zeile 1: \"12;5\" ist keine Zahl."},
        {"id,score\n1,2.5\n2,3,5\n", "score", "Zeile 3 hat 3 Felder, die Kopfzeile 2."},
        {"id,score\n1,2,5\n", "score", "Zeile 2 hat 3 Felder"},
        {"score,note\n1.5,x\n70,5\n", "score", "Zeile 3: Steht in \"70,5\" ein Dezimalkomma?"},
        {"id;score\nA;1,5\nB;x\n", "score", "Zeile 3: \"x\" in der Spalte \"score\" ist keine Zahl."},
        {"a;b\n1;2\n", "c", "In der Kopfzeile der Tabelle fehlt die Spalte \"c\"."},
        {"a;score;Score\n1;2;3\n", "score", "steht zweimal in der Kopfzeile"},
        {"", "score", "Die Tabelle ist leer"},
        {std::string("1\0\n\0", 4), "", "Zeile 1 enthält Nullbytes"},
        {"1\n2\n\"3\n4\n", "", "Zeile 3: Ein Anführungszeichen wird nicht geschlossen."},
        {std::string("\xFF\xFE\0\0" "1", 5), "", "UTF-32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            app::ReadControlScores(std::string_view(c.text), c.column);
            // Reached only if the text was accepted. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "read";
        } catch (const app::TableError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Read, but too few for a sample: empty cells do not count.
    for (const std::string text : {"", "1\n", "1\n\n2\n", "1\r\n\r\n\r\n2\r\n"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(app::ReadControlScores(std::string_view(text)), app::ControlScoresRefused);
    }
}

TEST(ControlScores, DescribesSmallSamplesAndRefusesUnusableOnes)
{
    // The squared deviations are 2.25 + 0.25 + 0.25 + 2.25 = 5, divided by n - 1 = 3: the sample
    // SD, not the population's.
    const app::SampleStatistics s = app::DescribeScores({1, 2, 3, 4});
    EXPECT_EQ(s.mean, 2.5);
    EXPECT_EQ(s.sd, std::sqrt(5.0 / 3.0));
    EXPECT_EQ(s.n, 4);
    // Equal scores have SD 0 exactly, however many there are (a mean that is
    // not exactly the score would leave a tiny SD that the analysis takes).
    EXPECT_THROW(app::DescribeScores(std::vector<double>(5000, 0.1)), app::ControlScoresRefused);
    EXPECT_THROW(app::DescribeScores({1, 2}), app::ControlScoresRefused);
    // Beyond a double's range: refused, not an infinite SD.
    EXPECT_THROW(app::DescribeScores({-1.7e308, 1.7e308, 1.7e308}), app::ControlScoresRefused);
    // Squaring 1e308 overflows a double although the SD itself fits: in exact terms it is
    // sqrt(2e616 / 2) = 1e308. The refused sample above differs in that its SD, about 1.96e308,
    // exceeds the largest double, about 1.80e308.
    const app::SampleStatistics huge = app::DescribeScores({-1e308, 1e308, 0});
    EXPECT_EQ(huge.mean, 0);
    EXPECT_EQ(huge.sd, 1e308);
}

// A million scores near 10^9 that differ by about 1: the sum of squares in one
// pass cancels every digit of the variance; the two compensated passes give the
// doubles nearest to the exact mean and SD.
TEST(ControlScores, MeanAndSdExactOnAMillionScoresNearABillion)
{
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    std::vector<double> scores(1000000);
    for (double& x : scores)
        x = 1e9 + spread(random);

    // The reference is computed from the same scores, so it holds whatever values the library's
    // distribution yields for this seed. With 50 digits the sum of a million such doubles is
    // exact.
    B50 sum = 0;
    for (const double x : scores)
        sum += x;
    const B50 mean = sum / scores.size();
    B50 squares = 0;
    for (const double x : scores)
        squares += (B50(x) - mean) * (B50(x) - mean);
    const B50 sd = sqrt(squares / (scores.size() - 1));

    const app::SampleStatistics s = app::DescribeScores(scores);
    // The reference is rounded to double only here, once, so equality demands the nearest double.
    EXPECT_EQ(s.mean, static_cast<double>(mean));
    EXPECT_EQ(s.sd, static_cast<double>(sd));
    EXPECT_EQ(s.n, 1000000);

    double naiveSum = 0;
    double naiveSquares = 0;
    for (const double x : scores) {
        naiveSum += x;
        naiveSquares += x * x;
    }
    const double n = static_cast<double>(scores.size());
    // naiveSquares is near 1e24, where neighbouring doubles lie about 1.3e8 apart, while the sum
    // of squared deviations sought is only about 3.3e5.
    const double naiveVariance = (naiveSquares - naiveSum * naiveSum / n) / (n - 1);
    // Guards the sample itself: if the simple formula came within 10 % of the variance, the checks
    // above would show little. The negated comparison also holds for a NaN.
    EXPECT_FALSE(std::fabs(naiveVariance - static_cast<double>(sd * sd)) < 0.1 * static_cast<double>(sd * sd))
        << "the one-pass sum of squares was expected to fail: " << naiveVariance;
}

TEST(ControlScores, CorrelationLeavesOutIncompletePairsAndHoldsItsDigits)
{
    // Complete pairs are (1, 2), (2, 4) and (5, 10), exactly on a line. The last position lacks
    // both values and still counts as one pair left out.
    const app::Correlation exact = app::Correlate({1, 2, std::nullopt, 4, 5, std::nullopt},
                                                  {2, 4, 6, std::nullopt, 10, std::nullopt});
    EXPECT_EQ(exact.r, 1);
    EXPECT_EQ(exact.pairs, 3u);
    EXPECT_EQ(exact.leftOut, 3u);
    EXPECT_EQ(app::Correlate({1, 2, 3, 4}, {4, 3, 2, 1}).r, -1);
    // Only two complete pairs remain, too few although each list has three entries.
    EXPECT_THROW(app::Correlate({1, 2, std::nullopt}, {1, 2, 3}), app::ControlScoresRefused);
    // A constant list has no spread, so r would be 0 / 0.
    EXPECT_THROW(app::Correlate({1, 2, 3}, {5, 5, 5}), app::ControlScoresRefused);
    // Unequal lengths are a caller's error, hence a different exception type from unusable data.
    EXPECT_THROW(app::Correlate({1, 2, 3}, {1, 2}), std::invalid_argument);

    // 10^5 pairs near 10^9, r about 0.6.
    std::mt19937_64 random(7);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::vector<std::optional<double>> x, y;
    for (int i = 0; i < 100000; ++i) {
        const double u = unit(random);
        const double v = unit(random);
        // Drops i = 0, 97, ..., 99910, which is 1030 + 1 = 1031 values, the count expected below.
        x.push_back(i % 97 == 0 ? std::optional<double>() : 1e9 + u);
        // The variance of y is 0.36 + 0.64 = 1 and its covariance with u is 0.6, so r is about
        // 0.6.
        y.push_back(1e9 + 0.6 * u + 0.8 * v);
    }
    // The means must come from complete pairs only; a y whose x is missing would shift my.
    B50 mx = 0, my = 0, count = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] && y[i]) {
            mx += *x[i];
            my += *y[i];
            count += 1;
        }
    mx /= count;
    my /= count;
    B50 sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] && y[i]) {
            sxx += (*x[i] - mx) * (*x[i] - mx);
            syy += (*y[i] - my) * (*y[i] - my);
            sxy += (*x[i] - mx) * (*y[i] - my);
        }
    // No division by n - 1 is needed, as it cancels between numerator and denominator.
    const double reference = static_cast<double>(sxy / sqrt(sxx * syy));
    const app::Correlation r = app::Correlate(x, y);
    EXPECT_EQ(r.pairs + r.leftOut, 100000u);
    EXPECT_EQ(r.leftOut, 1031u);
    // The tolerance is twice the gap to the next double above the reference, about 2.2e-16 near
    // 0.6.
    EXPECT_NEAR(r.r, reference, 2 * std::nextafter(reference, 1.0) - 2 * reference);
}

} // namespace
