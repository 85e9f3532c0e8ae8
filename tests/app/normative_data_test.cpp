/*
 * Checks saving, loading and deleting the entry texts against real files in a directory that each
 * fixture test gets for itself. Saves are compared byte by byte, and loads are compared as row
 * texts, including the rows already filled when a load fails. Cases that need lost privileges, a
 * full disk or protection from a hang run through RunInChild, which forks, hands the body a pipe
 * and returns exit code and error text. File modes and contents are set up in the parent before
 * the fork, because both processes share the file system. The child reports by exit code, and the
 * parent makes the assertions.
 */
#include "NormativeData.h"

#include "ComputeCommand.h"
#include "Errors.h"
#include "Files.h"
#include "RecordingServices.h"
#include "SkipUnlessCi.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using app::EntryTexts;

namespace {

// path_ only names the data file; SetUp does not create it, so a test that writes nothing starts
// with a missing file.
class NormativeDataFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "tavelkor-data-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, which is why pattern is a mutable string. The
        // directory is created for its owner alone, so the permissions are widened afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Reachable by an unprivileged user, for the tests that drop privileges.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        path_ = (dir_ / "tavelkor.txt").string();
    }
    void TearDown() override
    {
        std::error_code ec;
        // Gives the owner back the rights that a test took from the entries, before they are
        // removed. With ec, permissions and remove_all record a failure there instead of throwing
        // out of the cleanup.
        for (const auto& e : fs::recursive_directory_iterator(dir_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    void Write(const std::string& bytes) const
    {
        // The stream is a temporary, so the file is flushed and closed when the statement ends and
        // a load may follow at once. Existing content is truncated, and binary mode keeps bytes
        // such as \r\n and \x1A as given.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    std::string Read() const { return platform::ReadWholeFile(path_); }
    // Directory order is unspecified, so comparing this list directly works for a single expected
    // entry; more entries would have to be sorted first.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
    std::string path_;
};

// Saved, the eight texts give eight blanks: three between the numbers and five after 70, so each
// empty row still leaves its blank.
const EntryTexts kWorkedExample = {"100", "15", "20", "70", "", "", "", ""};

TEST_F(NormativeDataFile, SavesTheEntryTextsAsOneLineAndReadsBackTheSampleOnly)
{
    app::SaveCurrentData(path_, kWorkedExample);
    EXPECT_EQ(Read(), "100 15 20 70     ");

    EntryTexts loaded;
    app::LoadPreviousData(path_, 3, loaded);
    // The count 3 limits the load to the first three rows; the 70 in the file is not put into the
    // fourth.
    EXPECT_EQ(loaded, (EntryTexts{"100", "15", "20", "", "", "", "", ""}));

    // A later save replaces the file whole and leaves nothing else behind.
    app::SaveCurrentData(path_, {"015", "15.50", "20.0", "-3", "", "", "", ""});
    EXPECT_EQ(Read(), "015 15.50 20.0 -3     ");
    EXPECT_EQ(Entries(), std::vector<std::string>{"tavelkor.txt"});
    app::LoadPreviousData(path_, 3, loaded);
    // The save keeps the texts as typed, while the load reads them as numbers and writes them
    // anew: 015 becomes 15, 15.50 becomes 15.5 and 20.0 becomes 20.
    EXPECT_EQ(loaded[0], "15");
    EXPECT_EQ(loaded[1], "15.5");
    EXPECT_EQ(loaded[2], "20");
}

// Also used for ReadSavedValues below. In a failing case the rows hold what was read before the
// bad number, and the remaining ones are empty.
struct LoadCase {
    std::string content;
    std::vector<std::string> rows;  // the three rows after the load
    bool fails;                     // with "Invalid numeric input"
};

TEST_F(NormativeDataFile, ReadsHandEditedFiles)
{
    const std::string longNumber = "1" + std::string(64, '0');  // 65 characters
    // Numbers missing at the end of the file count as 0, but a malformed one stops the load. The
    // 65-character number is cut after 64: the first row gets 1 and 63 zeros, the left-over 0
    // becomes the second number, and the third is missing and so 0. Too small a value such as
    // -1e-400 becomes 0, whereas 1e400 is an error.
    const std::vector<LoadCase> cases = {
        {"100\r\n15\r\n20\r\n", {"100", "15", "20"}, false},
        {"\t100\t\t15   \t20\n70", {"100", "15", "20"}, false},
        {"", {"0", "0", "0"}, false},
        {"100 15", {"100", "15", "0"}, false},
        {"100 15\x1A 20", {"100", "15", "0"}, false},  // Ctrl-Z ends the file
        {"100 15 20\x1A" "abc", {"100", "15", "20"}, false},
        {"100 15 20 abc", {"100", "15", "20"}, false},  // only three numbers are read
        {".00005 -2.250 1e2", {"0.00005", "-2.25", "100"}, false},
        {"3.14159265 123456789 1.5E-3", {"3.14159", "123457000", "0.0015"}, false},
        {"+5 -0 -1e-400", {"5", "0", "0"}, false},
        {"999999.7 5. 2.5e+1", {"1000000", "5", "25"}, false},
        {longNumber, {"1" + std::string(63, '0'), "0", "0"}, false},  // 64 characters a number
        {"100 abc 20", {"100", "", ""}, true},
        {"- 15 20", {"", "", ""}, true},
        {"100 . 20", {"100", "", ""}, true},
        {"1e 2 3", {"", "", ""}, true},
        {"1,5 2 3", {"", "", ""}, true},
        {"1e400 2 3", {"", "", ""}, true},
        {"100 15 0x14", {"100", "15", ""}, true},
        {"100 15 2\xE4", {"100", "15", ""}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("content [" + c.content + "]");
        Write(c.content);
        EntryTexts texts;
        // A marker in the row just past the count; it must survive successful and failed loads
        // alike.
        texts[3] = "70";
        try {
            app::LoadPreviousData(path_, 3, texts);
            // Reached only if the load did not throw, so together with the check in the handler it
            // catches both a missing and an unexpected error.
            EXPECT_FALSE(c.fails);
        } catch (const platform::EInOutError& e) {
            EXPECT_TRUE(c.fails);
            EXPECT_STREQ(e.what(), "Invalid numeric input");
        }
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3), c.rows);
        EXPECT_EQ(texts[3], "70");
    }
}

TEST_F(NormativeDataFile, MissingFileLeavesTheRowsAndDeletingIsQuiet)
{
    // A missing file differs from an empty one: here the row keeps its text, while the empty file
    // above turns the rows into 0.
    EntryTexts texts;
    texts[0] = "keep";
    app::LoadPreviousData(path_, 3, texts);
    EXPECT_EQ(texts[0], "keep");

    EXPECT_NO_THROW(app::DeleteDataFile(path_));
    Write("1 2 3 4     ");
    app::DeleteDataFile(path_);
    EXPECT_FALSE(fs::exists(path_));
}

TEST(SixDigitText, PlainDecimalWithAtMostSixSignificantDigits)
{
    // Rounding to six digits may change digits before the decimal point: 1234567 becomes 1234570,
    // and 999999.5 carries over to 1000000. Exponents are written out as zeros, and negative zero
    // loses its sign.
    const std::vector<std::pair<double, std::string>> cases = {
        {100, "100"},          {15.5, "15.5"},         {0.00005, "0.00005"},
        {-2.25, "-2.25"},      {0, "0"},               {-0.0, "0"},
        {1234567, "1234570"},  {999999.5, "1000000"},  {1e-7, "0.0000001"},
        {0.1 + 0.2, "0.3"},    {-123.4567, "-123.457"}, {1e21, "1000000000000000000000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(app::SixDigitText(value), text) << value;
}

// ---------------------------------------------------------------------------
// Failed saves. The test runs as root, which ignores directory permissions, so
// each case runs in a forked child that first takes away the privilege or the
// space; the child reports the error text through a pipe.

constexpr int kSkip = 77;

// exitCode stays -1 if no pipe could be made, and is also -1 for a child ended by a signal.
struct ChildOutcome {
    int exitCode = -1;
    std::string message;
};

// The body runs in the child and its return value becomes the exit code; an escaping exception
// becomes 3. The child leaves through _exit, so it neither returns into the test framework nor
// flushes output buffers copied from the parent.
ChildOutcome RunInChild(const std::function<int(int fd)>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int code = 1;
        try {
            code = body(fds[1]);
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildOutcome out;
    char buf[256];
    ssize_t n;
    // read reports the end only when no write end is open, so the parent has closed its own copy
    // first. Draining the pipe before waitpid also keeps a child with a long message from blocking
    // on a full pipe.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.message.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Saves and sends the error's text: 0 when the save threw EInOutError, 2 when it
// succeeded.
int SaveAndReport(int fd, const std::string& path)
{
    try {
        // These texts differ from the worked example, so a save that replaced the old file would
        // show up when it is read again.
        app::SaveCurrentData(path, {"1", "2", "3", "4", "", "", "", ""});
    } catch (const platform::EInOutError& e) {
        const std::string text = e.what();
        (void)!::write(fd, text.data(), text.size());
        return 0;
    }
    return 2;
}

// A save by an unprivileged user fails with "File access denied" and leaves
// the worked example's file alone, with nothing beside it.
#define ExpectSaveAsNobodyDenied(whyNot)                                                   \
    do {                                                                                   \
        const ChildOutcome out = RunInChild([&](int fd) {                                  \
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))       \
                return kSkip;                                                              \
            return SaveAndReport(fd, path_);                                               \
        });                                                                                \
        if (out.exitCode == kSkip)                                                         \
            SKIP_UNLESS_CI("cannot drop to an unprivileged user");                          \
        ASSERT_EQ(out.exitCode, 0) << (whyNot);                                            \
        EXPECT_EQ(out.message, "File access denied");                                      \
        EXPECT_EQ(Read(), "100 15 20 70     ");                                            \
        EXPECT_EQ(Entries(), std::vector<std::string>{"tavelkor.txt"});                    \
    } while (false)

TEST_F(NormativeDataFile, SaveIntoReadOnlyDirectoryKeepsTheOldFile)
{
    app::SaveCurrentData(path_, kWorkedExample);
    // Only the directory loses its write permission; the file keeps its own. This is done after
    // the first save, which still needs the directory writable.
    fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    // A macro rather than a function, so that its ASSERT_EQ returns from the test body itself.
    ExpectSaveAsNobodyDenied("the save did not fail");
}

TEST_F(NormativeDataFile, UnreadableFileIsAnAccessError)
{
    Write("100 15 20 70     ");
    fs::permissions(path_, fs::perms::none);
    const ChildOutcome out = RunInChild([&](int fd) {
        // The group has to go first: once the user id is given up, the process may no longer
        // change its group. A run that is not root skips the drop, since the file's mode already
        // binds it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return kSkip;
        EntryTexts texts;
        try {
            app::LoadPreviousData(path_, 3, texts);
        } catch (const platform::EInOutError& e) {
            const std::string text = e.what();
            (void)!::write(fd, text.data(), text.size());
            // 0 needs both the error and an untouched first row; 4 means that the error came after
            // a row was filled, and 2 that nothing was thrown.
            return texts[0].empty() ? 0 : 4;
        }
        return 2;
    });
    if (out.exitCode == kSkip)
        SKIP_UNLESS_CI("cannot drop to an unprivileged user");
    ASSERT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.message, "File access denied");
}

TEST_F(NormativeDataFile, SaveOntoFullDiskKeepsTheOldFile)
{
    const std::string mountPoint = (dir_ / "disk").string();
    fs::create_directory(mountPoint);
    const std::string path = mountPoint + "/tavelkor.txt";

    // The order of the three calls matters. A new namespace can still pass mounts on to the old
    // one, so everything is made private before the tmpfs is mounted. The mount ends with the
    // child, which is why the disk's contents are checked inside it.
    const ChildOutcome out = RunInChild([&](int fd) {
        // A private mount namespace, so that the tiny disk is never seen outside
        // this child.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_PRIVATE | MS_REC, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16k") != 0)
            return kSkip;
        // Must succeed while there is still room; if it throws, RunInChild turns that into exit
        // code 3.
        app::SaveCurrentData(path, kWorkedExample);
        // Fill the rest of the disk.
        {
            // Up to 64 blocks of 4096 bytes make 256 KiB, far more than the 16 KiB disk. Flushing
            // each block brings the write error to the stream at once, which ends the loop.
            std::ofstream filler(mountPoint + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && filler; ++i)
                filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
        }
        const int code = SaveAndReport(fd, path);
        if (code != 0)
            return code;
        if (platform::ReadWholeFile(path) != "100 15 20 70     ")
            return 5;
        for (const auto& e : fs::directory_iterator(mountPoint)) {
            const std::string name = e.path().filename().string();
            if (name != "tavelkor.txt" && name != "filler")
                return 6;  // a temporary file was left behind
        }
        return 0;
    });
    if (out.exitCode == kSkip)
        GTEST_SKIP() << "cannot mount a private tmpfs (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(out.exitCode, 0) << "2: save succeeded, 5: old file changed, 6: leftover file";
    EXPECT_EQ(out.message, "Disk full");
}

// ---------------------------------------------------------------------------
// Files that another user of the folder may have put in place of the data file.

// Loads in a child that is stopped after ten seconds; sends the error's text.
// 0: the load threw EInOutError and left the rows alone, 2: it did not throw,
// -1: it hung or ran out of memory.
ChildOutcome LoadInChild(const std::string& path)
{
    // SIGALRM is left at its default action, which kills the child; RunInChild then reports -1
    // instead of letting the test run hang.
    return RunInChild([&](int fd) {
        ::alarm(10);
        EntryTexts texts;
        texts[0] = "keep";
        try {
            app::LoadPreviousData(path, 3, texts);
        } catch (const platform::EInOutError& e) {
            const std::string text = e.what();
            (void)!::write(fd, text.data(), text.size());
            return texts[0] == "keep" ? 0 : 4;
        }
        return 2;
    });
}

TEST_F(NormativeDataFile, FifoOrDeviceInPlaceOfTheFileIsAFileThatCannotBeRead)
{
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0666), 0);
    ChildOutcome out = LoadInChild(path_);
    EXPECT_EQ(out.exitCode, 0) << "-1: the start hangs on the FIFO";
    EXPECT_EQ(out.message, "File access denied");

    fs::remove(path_);
    // /dev/zero opens at once but never reaches an end, so it tests the reading where the FIFO
    // tests the opening.
    fs::create_symlink("/dev/zero", path_);
    out = LoadInChild(path_);
    EXPECT_EQ(out.exitCode, 0) << "-1: /dev/zero is read without end";
    EXPECT_EQ(out.message, "File access denied");
}

TEST_F(NormativeDataFile, OnlyTheStartOfAHugeFileIsRead)
{
    Write("100 15 20 70     ");
    // Extends the 17 written bytes to 2^40 without storing the rest; the hole reads as zero bytes.
    // A file system that refuses this size skips the test.
    if (::truncate(path_.c_str(), off_t{1} << 40) != 0)
        GTEST_SKIP() << "no sparse terabyte file here";
    const ChildOutcome out = RunInChild([&](int) {
        ::alarm(10);
        EntryTexts texts;
        app::LoadPreviousData(path_, 3, texts);
        return texts[0] == "100" && texts[1] == "15" && texts[2] == "20" ? 0 : 5;
    });
    EXPECT_EQ(out.exitCode, 0) << "-1: the whole file was read";
}

TEST(ReadSavedValues, ANumberBeyondAPartialReadIsRefusedNotGuessed)
{
    const std::string blanks(100, ' ');
    // With complete false, a number that touches the end of the bytes may continue and is refused.
    // The first case passes because 20 is followed by a blank and 70 is never needed. The 64 ones
    // pass because the length limit already ends the number; rounding to six digits then leaves
    // 111111 and 58 zeros.
    const std::vector<LoadCase> partial = {
        {"100 15 20 70", {"100", "15", "20"}, false},
        {"100 15 20", {"100", "15", ""}, true},  // "20" may go on: "200"?
        {"100 15 ", {"100", "15", ""}, true},    // the third number lies beyond
        {"100 15 " + std::string(64, '1'), {"100", "15", "111111" + std::string(58, '0')}, false},
        {"100 15 20\x1A", {"100", "15", "20"}, false},  // Ctrl-Z: the file ends here
        {"100" + blanks, {"100", "", ""}, true},
    };
    for (const auto& c : partial) {
        SCOPED_TRACE("bytes [" + c.content + "]");
        EntryTexts texts;
        try {
            app::ReadSavedValues(c.content, /*complete=*/false, 3, texts);
            EXPECT_FALSE(c.fails);
        } catch (const platform::EInOutError& e) {
            EXPECT_TRUE(c.fails);
            EXPECT_STREQ(e.what(), "Invalid numeric input");
        }
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3), c.rows);
    }
}

TEST_F(NormativeDataFile, SampleSizeBeyondTheAnalysisIsRefusedWithTheEntryMessage)
{
    // Sizes that only a hand-edited file brings into the worksheet.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1e10", "10000000000.000"},
        {"2.14749e9", "2147490000.000"},  // just above what 32 bits can count
        {"1e19", "10000000000000000000.000"},
    };
    // 2147490000 is the first six-digit value above 2147483647, because the next lower one,
    // 2147480000, still fits. ReadEntries returns 3, the row counted from one, although its
    // caption has index 2.
    for (const auto& [size, shown] : cases) {
        SCOPED_TRACE(size);
        Write("100 15 " + size + " 70     ");
        EntryTexts texts;
        app::LoadPreviousData(path_, 3, texts);
        std::vector<app::EntryRow> rows;
        for (std::size_t i = 0; i < 4; ++i)
            rows.push_back({app::kRowCaptions[i], i < 3 ? texts[i] : "70"});
        // ui is not handed to ReadEntries, so it has to exist before the call for the warning to
        // be recorded in it.
        platform::RecordingServices ui;
        app::SingleCaseInput input;
        EXPECT_EQ(app::ReadEntries(rows, input), 3);
        EXPECT_EQ(ui.Texts(platform::RecordingServices::Kind::Warning),
                  std::vector<std::string>{"EINGABE FEHLER\r(  " + app::kRowCaptions[2] + "  " + shown +
                                           "  )\rDer Stichprobenumfangswert muss eine Ganzzahl größer als 2 sein."});
    }
}

// Renaming a new file over an old one needs write permission on the directory only, so a save that
// relied on that alone would succeed here. The denial has to come from the mode of the data file.
TEST_F(NormativeDataFile, ReadOnlyDataFileIsNotReplacedForAUserWhoMayNotWriteIt)
{
    app::SaveCurrentData(path_, kWorkedExample);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder is shared and writable, so only the file's own mode stands in the way.
    fs::permissions(dir_, fs::perms::all);
    ExpectSaveAsNobodyDenied("the read-only file was replaced");
}

} // namespace
