/*
 * Checks floating point faults turned into exceptions, file replacement, text conversion, the
 * exchangeable user interface and the decimal separator. The fault tests share the pending fault
 * flags, so they begin by clearing them, and CheckFloatingPoint both throws for and takes away
 * what is pending. The file tests get a folder per process and test, removed afterwards. The last
 * two tests change state that outlives them and put it back.
 */
#include "DecimalSeparator.h"
#include "Errors.h"
#include "Files.h"
#include "FloatingPoint.h"
#include "RecordingServices.h"
#include "SkipUnlessCi.h"
#include "TextEncoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Volatile, so that the compiler cannot work out the divisions itself and the fault is raised
// while the test runs.
volatile long double zero = 0.0L;
volatile long double huge = std::numeric_limits<long double>::max();

TEST(FloatingPoint, EachFaultRaisesItsOwnErrorWithItsText)
{
    ClearFloatingPointFaults();
    volatile long double r = std::sqrt(-1.0L - zero);
    (void)r;
    try {
        CheckFloatingPoint();
        FAIL();
    } catch (const EInvalidOp& e) {
        EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
    // No clearing in between: the check that threw must have taken the invalid fault away, or it
    // would still be pending here.
    r = 1.0L / zero;
    try {
        CheckFloatingPoint();
        FAIL();
    } catch (const EZeroDivide& e) {
        EXPECT_STREQ(e.what(), "Floating point division by zero");
    }
    r = huge * 2.0L;
    try {
        CheckFloatingPoint();
        FAIL();
    } catch (const EOverflow& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
    // Underflow and inexact pass.
    r = std::numeric_limits<long double>::min() / 3.0L;
    EXPECT_NO_THROW(CheckFloatingPoint());
}

TEST(FloatingPoint, RaisedFaultsAreCheckedAsTheUnitsOwn)
{
    // Code that computes without the unit (the platform's own long double
    // arithmetic where there are no flags) raises its faults this way.
    ClearFloatingPointFaults();
    RaiseFault(kOverflowFault);
    EXPECT_THROW(CheckFloatingPoint(), EOverflow);
    // With two faults pending only one is thrown. Division by zero goes before overflow, although
    // overflow was raised first.
    RaiseFault(kOverflowFault);
    RaiseFault(kDivisionByZeroFault);
    EXPECT_THROW(CheckFloatingPoint(), EZeroDivide);
    RaiseFault(kInvalidFault);
    RaiseFault(kOverflowFault);
    EXPECT_THROW(CheckFloatingPoint(), EInvalidOp);
    // The throw above took the overflow along with the invalid fault, so nothing is reported late.
    EXPECT_NO_THROW(CheckFloatingPoint());
}

TEST(FloatingPoint, ScopeIgnoresEarlierFlagsAndHandsThemBack)
{
    ClearFloatingPointFaults();
    volatile long double r = 1.0L / zero;  // pending fault of the caller
    {
        FaultScope scope;
        // Raises nothing, so the check passes only if the caller's pending division by zero is out
        // of sight inside the scope.
        r = 2.0L + zero;
        EXPECT_NO_THROW(scope.Check());
    }
    EXPECT_THROW(CheckFloatingPoint(), EZeroDivide);

    // A fault raised in a scope and never checked stays there, with or
    // without faults of the caller pending.
    for (const bool callerFault : {false, true}) {
        SCOPED_TRACE(callerFault);
        ClearFloatingPointFaults();
        if (callerFault)
            r = 1.0L / zero;
        {
            FaultScope scope;
            r = std::numeric_limits<long double>::max();
            r = r * 2;  // overflow
            // Doubling the maximum gave infinity, and infinity less infinity has no value: that is
            // the invalid fault, on top of the overflow.
            r = r - r;  // invalid
        }
        if (callerFault) {
            EXPECT_THROW(CheckFloatingPoint(), EZeroDivide);
        }
        // In the round without a caller's fault this alone shows that the scope's overflow and
        // invalid faults did not leak out.
        EXPECT_NO_THROW(CheckFloatingPoint());
    }
    (void)r;
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process number and test name keep runs side by side out of each other's folders.
        dir = fs::temp_directory_path() /
              ("platform_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // A test may have taken the write permission from the folder, and without it an ordinary
        // user could not remove the files inside.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(TempDir, AtomicWriteReplacesTheFileAndLeavesNoTemporary)
{
    const std::string path = (dir / "a.txt").string();
    WriteFileAtomically(path, "first");
    WriteFileAtomically(path, "second\r\n");
    EXPECT_EQ(ReadWholeFile(path), "second\r\n");
    // A temporary file left beside the target would make this two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(TempDir, FailedWriteKeepsTheOldFile)
{
    const std::string path = (dir / "a.txt").string();
    WriteFileAtomically(path, "old");
    // Creating or renaming a file needs write permission on the folder, whatever the file's own
    // mode is. Others keep read and search permission, so the child can still reach the file.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    // Root ignores directory permissions, so the write is tried by an unprivileged child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: after setuid the process would no longer have the right to change
        // it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        try {
            WriteFileAtomically(path, "new");
        } catch (const EInOutError& e) {
            ::_exit(std::string(e.what()) == "File access denied" ? 0 : 1);
        }
        ::_exit(2);
    }
    // The child answers by exit code: 0 for the expected error, 1 for another text, 2 for no
    // error, 3 when privileges could not be dropped.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        SKIP_UNLESS_CI("cannot drop privileges");
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadWholeFile(path), "old");
}

TEST(Files, FullDiskIsReportedAsDiskFull)
{
    if (!fs::exists("/dev/full"))
        SKIP_UNLESS_CI("no /dev/full");
    EXPECT_EQ(InOutErrorFromErrno(ENOSPC).what(), std::string("Disk full"));
    EXPECT_EQ(InOutErrorFromErrno(EACCES).what(), std::string("File access denied"));
}

TEST(Files, Windows1252RoundTripAndCrLf)
{
    const std::string utf8 = "Abgeschätzter Prozentsatz – Größe €";
    const std::string ansi = Utf8ToWindows1252(utf8);
    // The literal is split after \xDF because the following "e" is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(ansi, "Abgesch\xE4tzter Prozentsatz \x96 Gr\xF6\xDF"
                    "e \x80");
    EXPECT_EQ(Windows1252ToUtf8(ansi), utf8);
    EXPECT_EQ(Utf8ToWindows1252("\xE2\x88\x9E"), "?");  // no infinity sign in the code page
    // A lone LF and a lone CR each become a pair, and the pair already there is not doubled.
    EXPECT_EQ(WithCrLf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
}

TEST(TextEncoding, Utf8FormsAndTheWindows1252Table)
{
    // Values on both sides of each change in length: 0x7F takes one byte, 0x80 two (C2 80), 0x800
    // three, 0x10000 four.
    const std::vector<std::pair<char32_t, std::string>> utf8 = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},  // surrogates and values past U+10FFFF: U+FFFD
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& [cp, bytes] : utf8) {
        // The "x" shows that the bytes are appended and what was there is kept.
        std::string out = "x";
        AppendUtf8(out, cp);
        EXPECT_EQ(out, "x" + bytes) << std::hex << static_cast<unsigned long>(cp);
    }

    const std::vector<std::pair<unsigned char, char32_t>> codePage = {
        {0x00, 0x00},   {0x7F, 0x7F},   {0x80, 0x20AC}, {0x8A, 0x0160}, {0x96, 0x2013}, {0x9F, 0x0178},
        {0xA0, 0xA0},   {0xE4, 0xE4},   {0xFF, 0xFF},   {0x81, 0x81},   {0x8D, 0x8D},   {0x8F, 0x8F},
        {0x90, 0x90},   {0x9D, 0x9D},
    };
    for (const auto& [byte, cp] : codePage)
        EXPECT_EQ(Windows1252CodePoint(byte), cp) << std::hex << int{byte};

    // The files' conversion writes '?' for the unused bytes, and takes no C1
    // control back to them.
    EXPECT_EQ(Windows1252ToUtf8("\x80\x81\x8D\x8F\x90\x9D\x9F"), "€?????Ÿ");
    EXPECT_EQ(Utf8ToWindows1252("\xC2\x81\xC2\x9D\xC5\xB8"), "??\x9F");
}

TEST(Services, RecorderAnswersQueuedQuestionsAndRestoresTheConsole)
{
    Services* before = &Ui();
    {
        RecordingServices rec;
        // One answer for two questions: the first gets true, the second finds the queue empty and
        // gets false.
        rec.confirmAnswers = {true};
        EXPECT_EQ(&Ui(), &rec);
        Ui().Beep();
        Ui().ShowWarning("EINGABE FEHLER\r\rx");
        EXPECT_TRUE(Ui().Confirm("Programm beenden?"));
        EXPECT_FALSE(Ui().Confirm("Programm beenden?"));
        EXPECT_EQ(rec.Count(RecordingServices::Kind::Confirm), 2);
        EXPECT_EQ(rec.Texts(RecordingServices::Kind::Warning).at(0), "EINGABE FEHLER\r\rx");
    }
    // The recorder's end has put the earlier services back.
    EXPECT_EQ(&Ui(), before);
    EXPECT_EQ(MessageLines("a\r\rb\r\nc"), "a\n\nb\nc");
}

TEST(DecimalSeparatorSetting, StartsAsPoint)
{
    EXPECT_EQ(DecimalSeparator(), ".");
    SetDecimalSeparator(",");
    EXPECT_EQ(DecimalSeparator(), ",");
    // The setting outlasts this test, and other tests in the process expect the point.
    SetDecimalSeparator(".");
}

} // namespace
