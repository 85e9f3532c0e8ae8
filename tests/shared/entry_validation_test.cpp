/*
 * Checks the path of a typed figure: the key filter and length limit, reading the text into a
 * number, then the range checks on that number, plus finding the program's folder. The tested
 * functions report through the beeps and warnings that a RecordingServices object collects while
 * it exists, so it is created before the calls. Reading also reports through the global
 * EntryError, which has to be looked at before the next read replaces it. Messages are compared
 * character by character, carriage returns included.
 */
#include "Metrics_Papers_German.h"

#include "DecimalSeparator.h"
#include "Errors.h"
#include "RecordingServices.h"
#include "DecimalSeparator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace Metrics_Papers_German;
using platform::RecordingServices;
using Kind = platform::RecordingServices::Kind;

namespace {

const std::string kCaption = "Stichprobenumfang der normativen Gruppe:";
// The key filter's warning names neither field nor text; a refused ReadEntry quotes both in
// parentheses.
const std::string kNumericWarning = "EINGABE FEHLER\r\rBitte geben Sie nur numerische Daten ein.";

// ---------------------------------------------------------------------------
// The number notation and the texts of its refusals.

struct EntryCase {
    std::string text;
    bool refused;
    double value;  // checked only when accepted
};

TEST(ReadEntry, AcceptsTheNotationAndRefusesEverythingElseWithItsMessage)
{
    // Blanks are skipped, so "1 2" reads as 12 and blanks alone as 0. A minus counts only as the
    // very first character, which is why " -5" and "5-" are refused.
    const std::vector<EntryCase> cases = {
        {"12", false, 12},    {"-3", false, -3},    {"-0.5", false, -0.5}, {".5", false, 0.5},
        {"5.", false, 5},     {"1 2", false, 12},   {"   ", false, 0},     {".", false, 0},
        {"100.0", false, 100}, {"015", false, 15},  {"12a", true, 0},      {"1,5", true, 0},
        {"+5", true, 0},      {" -5", true, 0},     {"5-", true, 0},       {"1e3", true, 0},
        {"1.2.3", true, 0},   {"\t5", true, 0},     {"5ä", true, 0},
    };
    // The separator of the user interface plays no part in reading.
    for (const char* sep : {".", ","}) {
        // The expected results are the same in both passes: "1,5" is refused even while the comma
        // is the user's separator.
        platform::DecimalSeparatorScope guard(sep);
        for (const auto& c : cases) {
            SCOPED_TRACE("text [" + c.text + "] separator " + sep);
            // A new recorder for each case keeps the events of earlier cases out of the
            // comparison.
            RecordingServices ui;
            EntryError = !c.refused;  // must be overwritten
            const double v = ReadEntry(c.text, kCaption);
            EXPECT_EQ(EntryError, c.refused);
            if (c.refused) {
                // Comparing the whole event list also proves that there is exactly one warning and
                // no beep.
                EXPECT_EQ(ui.events,
                          (std::vector<RecordingServices::Event>{
                              {Kind::Warning, "EINGABE FEHLER\r(  " + kCaption + "  " + c.text +
                                                  "  )\r\rBitte geben Sie nur numerische Daten ein."}}));
            } else {
                EXPECT_TRUE(ui.events.empty());
                // Exact equality is fair here because whole numbers and 0.5 have exact binary
                // forms.
                EXPECT_EQ(v, c.value);
            }
        }
    }
}

TEST(ReadEntry, EmptyTextSaysThatNoDataWereEntered)
{
    RecordingServices ui;
    // Preset to the opposite of the expected result, so a flag left untouched fails the test.
    EntryError = false;
    ReadEntry("", kCaption);
    EXPECT_TRUE(EntryError);
    // Unlike the refusal of non-numeric text, this message has two carriage returns before the
    // parenthesis and quotes only the caption.
    EXPECT_EQ(ui.Texts(Kind::Warning),
              std::vector<std::string>{"EINGABE FEHLER\r\r(  " + kCaption +
                                       "  )\r\rEs wurden keine Daten in diesem Feld eingegeben."});
    EXPECT_EQ(ui.Count(Kind::Beep), 0);
}

TEST(ReadEntry, LoneMinusIsNegativeZero)
{
    RecordingServices ui;
    const double v = ReadEntry("-", kCaption);
    EXPECT_FALSE(EntryError);
    EXPECT_EQ(v, 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit tells them apart. The sign matters later:
    // the range check shows this value as "-0.000".
    EXPECT_TRUE(std::signbit(v));
}

TEST(ReadEntry, DigitWeightsStayExactBeyondTheNinthDecimal)
{
    // 10^10 and more do not fit the 32-bit power; a wrapped weight would give
    // nonsense here.
    RecordingServices ui;
    // The 1 stands at the tenth decimal and the 5 at the eleventh, so their weights need 10^10 and
    // 10^11, while a signed 32-bit integer ends at 2147483647.
    EXPECT_DOUBLE_EQ(ReadEntry("0.00000000015", kCaption), 1.5e-10);
    // The final 7 lies far below the spacing of doubles near 2, about 4.4e-16, so it must vanish
    // without disturbing the result.
    EXPECT_DOUBLE_EQ(ReadEntry("2.0000000000000000000000000000007", kCaption), 2.0);
    EXPECT_DOUBLE_EQ(ReadEntry("0.1234567890123", kCaption), 0.1234567890123);
    EXPECT_FALSE(EntryError);
}

TEST(ReadEntry, IntegerPartBeyondTheDoubleRangeIsAnOverflow)
{
    RecordingServices ui;
    // 400 nines come to about 1e400, past the largest double of about 1.8e308. This raises an
    // exception instead of giving the usual warning.
    EXPECT_THROW(ReadEntry(std::string(400, '9'), kCaption), platform::EOverflow);
    // A long fraction is harmless: its late digits simply add nothing.
    EXPECT_DOUBLE_EQ(ReadEntry("0." + std::string(5000, '3'), kCaption), 1.0 / 3.0);
    EXPECT_FALSE(EntryError);
}

// ---------------------------------------------------------------------------
// Range checks: the value shows as "%3.3f" with the user's decimal separator.

struct CheckCase {
    bool sampleSize;  // else standard deviation
    std::string text;
    bool accepted;
    std::string shown;  // with "." standing for the separator
};

TEST(RangeChecks, RefuseWithTheValueInTheUsersNotation)
{
    // The checks judge the number, not its spelling: "3.0" passes as a whole number, while "3.5"
    // fails although it is above 2. For the standard deviation 0 itself is refused and 0.001
    // passes.
    const std::vector<CheckCase> cases = {
        {false, "0", false, "0.000"},  {false, "-5", false, "-5.000"},
        {false, "-", false, "-0.000"}, {false, "0.001", true, ""},
        {true, "2", false, "2.000"},   {true, "2.5", false, "2.500"},
        {true, "3.5", false, "3.500"}, {true, "-4", false, "-4.000"},
        {true, "3", true, ""},         {true, "3.0", true, ""},
        {true, "999999", true, ""},
    };
    for (const char* sep : {".", ","}) {
        platform::DecimalSeparatorScope guard(sep);
        for (const auto& c : cases) {
            SCOPED_TRACE("text [" + c.text + "] separator " + sep);
            RecordingServices ui;
            const double v = ReadEntry(c.text, kCaption);
            // A refused read would leave its own warning in the recorder and no meaningful value
            // to check, so the test stops here.
            ASSERT_FALSE(EntryError);
            const bool ok = c.sampleSize ? CheckSampleSize(kCaption, v) : CheckPositiveSD(kCaption, v);
            EXPECT_EQ(ok, c.accepted);
            if (c.accepted) {
                EXPECT_TRUE(ui.events.empty());
                continue;
            }
            std::string shown = c.shown;
            // Turns "2.500" into "2,500" for the comma pass. Each refused case needs a point in
            // its shown text, since replace throws when find returns npos.
            shown.replace(shown.find('.'), 1, sep);
            const std::string tail = c.sampleSize
                                         ? "Der Stichprobenumfangswert muss eine Ganzzahl größer als 2 sein."
                                         : "Le deviazioni standard devono avere un valore positivo.";
            EXPECT_EQ(ui.events, (std::vector<RecordingServices::Event>{
                                     {Kind::Warning, "EINGABE FEHLER\r(  " + kCaption + "  " + shown +
                                                         "  )\r" + tail}}));
        }
    }
}

TEST(RangeChecks, SampleSizeBeyondWhatTheAnalysisCountsIsRefusedBeforeConversion)
{
    // The analysis counts in 32 bits, n + 1 included. Larger sizes, which only a
    // hand-edited data file or a caller other than the worksheet can bring, are
    // refused with the sample-size message instead of being converted.
    const std::vector<std::pair<double, std::string>> cases = {
        {2147483646.0, ""},  // the largest accepted
        {2147483647.0, "2147483647.000"},
        {2147483648.0, "2147483648.000"},  // 2^31
        {1e10, "10000000000.000"},
        {1e19, "10000000000000000000.000"},  // beyond 64 bits as well
        {-1e19, "-10000000000000000000.000"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {std::nan(""), "nan"},
    };
    // An empty shown text marks an accepted value. The largest is 2147483646, because n + 1 is
    // then 2147483647, the top of the signed 32-bit range. The expected texts rely on the point
    // being the separator in force.
    for (const auto& [value, shown] : cases) {
        SCOPED_TRACE(shown);
        RecordingServices ui;
        EXPECT_EQ(CheckSampleSize(kCaption, value), shown.empty());
        if (shown.empty())
            EXPECT_TRUE(ui.events.empty());
        else
            EXPECT_EQ(ui.events, (std::vector<RecordingServices::Event>{
                                     {Kind::Warning, "EINGABE FEHLER\r(  " + kCaption + "  " + shown +
                                                         "  )\rDer Stichprobenumfangswert muss eine Ganzzahl größer als 2 sein."}}));
    }
}

// ---------------------------------------------------------------------------
// Key filter and length limit.

TEST(FilterNumericKey, PassesEditingKeysDigitsPointAndMinusOnly)
{
    RecordingServices ui;
    // Iterating a u32string leaves out the terminating null that a loop over the bare literal
    // would include.
    for (char32_t ch : std::u32string(U"\b\t\r-.0123456789"))
        EXPECT_EQ(FilterNumericKey(ch), ch);
    EXPECT_TRUE(ui.events.empty());

    // Comma, blank, letters, plus, the clipboard shortcuts, a line feed, an umlaut.
    for (char32_t ch : std::u32string(U", a+\x03\x16\x18\nä")) {
        // The recorder outlives the loop, so the previous key's beep and warning must go first.
        ui.Clear();
        // The null character means that the key is swallowed.
        EXPECT_EQ(FilterNumericKey(ch), U'\0');
        EXPECT_EQ(ui.events, (std::vector<RecordingServices::Event>{{Kind::Beep, ""},
                                                                     {Kind::Warning, kNumericWarning}}));
    }
}

TEST(LimitInputLength, BeepsWarnsAndKeepsTheFirstSixCharacters)
{
    RecordingServices ui;
    EXPECT_EQ(LimitInputLength("1234567"), "123456");
    EXPECT_EQ(ui.events, (std::vector<RecordingServices::Event>{
                             {Kind::Beep, ""}, {Kind::Warning, "Maximum length of input is 6 characters."}}));
    // Characters, not bytes: an umlaut is two bytes of UTF-8.
    EXPECT_EQ(LimitInputLength("äöüäöüß"), "äöüäöü");
    // A limit of six bytes would already stop after "1ä345", as the umlaut takes two.
    EXPECT_EQ(LimitInputLength("1ä3456€x"), "1ä3456");
    // Seven characters in ten bytes: the umlaut takes two and the euro sign three.
    EXPECT_EQ(CharacterCount("1ä3456€"), 7u);
    EXPECT_EQ(CharacterCount(""), 0u);
}

// ---------------------------------------------------------------------------
// The program's directory.

TEST(ProgramDirectory, IsTheFolderOfTheProgramFile)
{
    // The cut falls at the last slash, and doubled slashes there go too. A file directly under the
    // root gives the same empty result as a bare name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/tavelkor/tavelkor", "/opt/tavelkor"},    // no extension
        {"/opt/a.exe.dir/prog.exe", "/opt/a.exe.dir"},  // ".exe" in a folder name
        {"/opt/tools/Calc.EXE", "/opt/tools"},
        {"/home/x//prog", "/home/x"},
        {"rel/dir/prog", "rel/dir"},
        {"/prog", ""},
        {"prog", ""},
    };
    for (const auto& [path, dir] : cases)
        EXPECT_EQ(DirectoryOfProgramFile(path), dir) << path;

    const std::string here = ProgramDirectory();
    // Calling back() on an empty string is undefined, so this has to stop the test.
    ASSERT_FALSE(here.empty());
    EXPECT_NE(here.back(), '/');
    // Ties the test to its own executable, which must be called shared_tests.
    EXPECT_TRUE(std::filesystem::is_regular_file(here + "/shared_tests"));
}

} // namespace
