// Reading and replacing files that someone else may have put in the program's
// folder: FIFOs, devices behind links, huge files, read-only files, links,
// overlong names, leftovers of killed saves.

#include "Errors.h"
#include "Files.h"

#include "ChildProcess.h"
#include "SkipUnlessCi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

// ---------------------------------------------------------------------------
// The test binary stands in for two C library calls, to see what a save asks of
// the system: every fsync is recorded with the path of its descriptor, and
// every umask is counted.

namespace {
struct SyncRecord {
    std::string path;
    bool directory = false;
    std::string watched;  // what g_watch held when a folder was synced
};
std::vector<SyncRecord> g_syncs;
std::string g_watch;
int g_umaskCalls = 0;
} // namespace

extern "C" int fsync(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code ec;
    const fs::path p = fs::read_symlink(link, ec);
    struct stat st {};
    ::fstat(fd, &st);
    SyncRecord r{p.string(), S_ISDIR(st.st_mode), {}};
    if (r.directory && !g_watch.empty()) {
        std::ifstream in(g_watch, std::ios::binary);
        r.watched.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    g_syncs.push_back(std::move(r));
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" mode_t umask(mode_t mask)
{
    ++g_umaskCalls;
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

mode_t SetUmaskQuietly(mode_t mask) { return static_cast<mode_t>(::syscall(SYS_umask, mask)); }

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "tavelkor-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = fs::canonical(pattern);
        // Reachable and writable by an unprivileged user, for the tests that drop
        // privileges (no sticky bit, so the folder alone would allow a rename).
        fs::permissions(dir, fs::perms::all);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void Put(const fs::path& p, const std::string& bytes)
    {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::vector<std::string> Names(const fs::path& d) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

// 0 when the call threw EInOutError with `message`, 2 when it did not throw, 4
// for another message.
int ThrowsInOut(const std::function<void()>& call, const std::string& message)
{
    try {
        call();
    } catch (const EInOutError& e) {
        return e.what() == message ? 0 : 4;
    }
    return 2;
}

TEST_F(HostileFiles, ReadingRefusesAnythingButARegularFileWithoutBlocking)
{
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const fs::path zeroLink = dir / "zero";
    fs::create_symlink("/dev/zero", zeroLink);
    const fs::path ttyLink = dir / "null";
    fs::create_symlink("/dev/null", ttyLink);

    for (const fs::path& p : {fifo, zeroLink, ttyLink}) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(InChild([&] {
                      return ThrowsInOut([&] { ReadWholeFile(p.string()); }, "File access denied");
                  }),
                  0);
        EXPECT_EQ(InChild([&] {
                      return ThrowsInOut([&] { ReadFilePrefix(p.string(), 64 * 1024); },
                                         "File access denied");
                  }),
                  0);
    }
}

TEST_F(HostileFiles, PrefixReadStopsAtItsLimitAndSaysWhetherTheFileGoesOn)
{
    const fs::path p = dir / "big";
    Put(p, "100 15 20 ");
    // A sparse file far larger than anything could read in the time allowed.
    if (::truncate(p.c_str(), off_t{1} << 40) != 0)
        GTEST_SKIP() << "no sparse terabyte file here";
    EXPECT_EQ(InChild([&] {
                  const FilePrefix r = ReadFilePrefix(p.string(), 64 * 1024);
                  return r.bytes.size() == 64 * 1024 && !r.complete && r.bytes.starts_with("100 15 20 ")
                             ? 0
                             : 5;
              }),
              0);

    for (const std::size_t size : {std::size_t{0}, std::size_t{4096}, std::size_t{4097}}) {
        Put(p, std::string(size, 'x'));
        const FilePrefix exact = ReadFilePrefix(p.string(), 4096);
        EXPECT_EQ(exact.bytes, std::string(std::min<std::size_t>(size, 4096), 'x'));
        EXPECT_EQ(exact.complete, size <= 4096) << size;
    }
}

TEST_F(HostileFiles, SavingReplacesOnlyARegularFileTheUserMayWrite)
{
    const fs::path readOnly = dir / "results.txt";
    Put(readOnly, "old");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const int code = InChild(
        [&] { return ThrowsInOut([&] { WriteFileAtomically(readOnly.string(), "new"); }, "File access denied"); },
        /*unprivileged=*/true);
    if (code == 77)
        SKIP_UNLESS_CI("cannot drop to an unprivileged user");
    EXPECT_EQ(code, 0) << "2: the read-only file was replaced";
    EXPECT_EQ(ReadWholeFile(readOnly.string()), "old");
    if (::geteuid() == 0) {
        // Root may write the file, so for root the save goes through.
        WriteFileAtomically(readOnly.string(), "new");
        EXPECT_EQ(ReadWholeFile(readOnly.string()), "new");
    }

    // A FIFO, directly or behind a link, is not replaced by a plain file.
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    fs::create_symlink("fifo", dir / "link-to-fifo");
    for (const fs::path& p : {fifo, dir / "link-to-fifo"}) {
        EXPECT_EQ(ThrowsInOut([&] { WriteFileAtomically(p.string(), "x"); }, "File access denied"), 0);
        EXPECT_TRUE(fs::is_fifo(fifo));
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"fifo", "link-to-fifo", "results.txt"}));
}

TEST_F(HostileFiles, FailedSaveOfAChosenFileNamesItSaysNothingWasSavedAndWhy)
{
    const auto failure = [](const fs::path& p) -> std::string {
        try {
            SaveChosenFile(p.string(), "neu");
        } catch (const ESaveError& e) {
            EXPECT_EQ(e.Path(), p.string());
            return e.what();
        }
        return "saved";
    };
    const std::string head = "Die Datei konnte nicht gespeichert werden. Es wurde nichts gespeichert.\r\rDatei: ";

    // A folder that is not there: nothing is made anywhere.
    const fs::path lost = dir / "fehlt" / "results.txt";
    EXPECT_EQ(failure(lost), head + lost.string() + "\rGrund: Datei oder Verzeichnis nicht gefunden");
    EXPECT_TRUE(Names(dir).empty());

    // Something that is no regular file: it stays as it was, and the message says so.
    const fs::path fifo = dir / "results.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    EXPECT_EQ(failure(fifo),
              head + fifo.string() + "\rGrund: Keine Berechtigung\r\rDie vorhandene Datei ist unverändert.");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"results.txt"});

    // A save that works is a plain save.
    SaveChosenFile((dir / "ok.txt").string(), "neu");
    EXPECT_EQ(ReadWholeFile((dir / "ok.txt").string()), "neu");
}

TEST(SystemReason, SaysTheReasonsOfASaveInGermanAndAnyOtherWithItsNumber)
{
    const std::pair<int, const char*> german[] = {
        {ENOSPC, "Auf dem Gerät ist kein Speicherplatz mehr frei"},
        {EDQUOT, "Der zugeteilte Speicherplatz (Quota) ist erschöpft"},
        {EROFS, "Das Dateisystem ist nur lesbar"},
        {ENAMETOOLONG, "Der Dateiname ist zu lang"},
        {EIO, "Ein-/Ausgabefehler"},
    };
    for (const auto& [err, text] : german)
        EXPECT_EQ(SystemReason(err), text) << err;
    EXPECT_EQ(SystemReason(EXDEV), std::string(std::strerror(EXDEV)) + " (Fehler " + std::to_string(EXDEV) + ")");
}

TEST_F(HostileFiles, SavingThroughALinkReplacesItsTargetInTheTargetsFolder)
{
    const fs::path real = dir / "real";
    fs::create_directory(real);
    Put(real / "data.txt", "old");
    fs::create_symlink("real/data.txt", dir / "second");
    fs::create_symlink(dir / "second", dir / "tavelkor.txt");  // a chain: absolute, then relative

    g_syncs.clear();
    WriteFileAtomically((dir / "tavelkor.txt").string(), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "tavelkor.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "second"));
    EXPECT_EQ(ReadWholeFile((real / "data.txt").string()), "new");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"real", "second", "tavelkor.txt"}));
    EXPECT_EQ(Names(real), std::vector<std::string>{"data.txt"});
    // The temporary file was written, and the folder synced, beside the target.
    ASSERT_EQ(g_syncs.size(), 2u);
    EXPECT_EQ(fs::path(g_syncs[0].path).parent_path(), real);
    EXPECT_EQ(g_syncs[1].path, real.string());

    // A dangling link: the file it names is created.
    fs::create_symlink("real/new.txt", dir / "dangling");
    WriteFileAtomically((dir / "dangling").string(), "made");
    EXPECT_EQ(ReadWholeFile((real / "new.txt").string()), "made");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));

    fs::create_symlink("loop", dir / "loop");
    EXPECT_THROW(WriteFileAtomically((dir / "loop").string(), "x"), EInOutError);
}

TEST_F(HostileFiles, AnotherUsersLinkInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        SKIP_UNLESS_CI("giving a link to another user needs root");
    // Someone else has put a link where the data file belongs, aiming at a file
    // of the user's: the save must not overwrite it.
    const fs::path victim = dir / "victim.txt";
    Put(victim, "precious");
    const fs::path link = dir / "tavelkor.txt";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ThrowsInOut([&] { WriteFileAtomically(link.string(), "x"); }, "File access denied"), 0);
    EXPECT_EQ(ReadWholeFile(victim.string()), "precious");
    EXPECT_TRUE(fs::is_symlink(link));

    // The folder's owner may set such a link up for everyone.
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    WriteFileAtomically(link.string(), "x");
    EXPECT_EQ(ReadWholeFile(victim.string()), "x");
}

TEST_F(HostileFiles, FolderIsSyncedAfterTheRename)
{
    const fs::path p = dir / "a.txt";
    Put(p, "old");
    g_syncs.clear();
    g_watch = p.string();
    WriteFileAtomically(p.string(), "new");
    g_watch.clear();
    ASSERT_FALSE(g_syncs.empty());
    EXPECT_TRUE(g_syncs.back().directory);
    EXPECT_EQ(g_syncs.back().path, dir.string());
    EXPECT_EQ(g_syncs.back().watched, "new");  // synced after the rename
    ASSERT_GE(g_syncs.size(), 2u);
    EXPECT_FALSE(g_syncs[g_syncs.size() - 2].directory);  // the file itself, before
}

TEST_F(HostileFiles, NamesUpToTheLimitSaveAndTheTemporaryNameFits)
{
    for (const std::size_t length : {std::size_t{247}, std::size_t{248}, std::size_t{254}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const fs::path p = dir / std::string(length, 'n');
        WriteFileAtomically(p.string(), "one");
        WriteFileAtomically(p.string(), "two");
        EXPECT_EQ(ReadWholeFile(p.string()), "two");
        fs::remove(p);
    }
    EXPECT_TRUE(Names(dir).empty());

    EXPECT_EQ(TemporaryStem("tavelkor.txt", 255), ".tavelkor.txt.");
    EXPECT_EQ(TemporaryStem(std::string(247, 'a'), 255), "." + std::string(247, 'a') + ".");
    EXPECT_EQ(TemporaryStem(std::string(248, 'a'), 255), "." + std::string(247, 'a') + ".");
    // Not cut inside a character: "ä" is two bytes, the cut would fall between them.
    EXPECT_EQ(TemporaryStem(std::string(246, 'a') + "\xC3\xA4" + "b", 255), "." + std::string(246, 'a') + ".");
}

TEST_F(HostileFiles, ModeComesFromTheDescriptorWithoutSpecialBitsOrUmaskChanges)
{
    const mode_t saved = SetUmaskQuietly(027);
    g_umaskCalls = 0;
    const fs::path fresh = dir / "fresh.txt";
    WriteFileAtomically(fresh.string(), "x");
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 less the umask

    const fs::path old = dir / "old.txt";
    Put(old, "x");
    ASSERT_EQ(::chmod(old.c_str(), 07754), 0);
    WriteFileAtomically(old.string(), "y");
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0754u);  // setuid, setgid and sticky dropped
    EXPECT_EQ(g_umaskCalls, 0) << "the process-wide umask was changed during a save";
    SetUmaskQuietly(saved);
}

TEST_F(HostileFiles, LeftoversOfKilledSavesAreRemovedOnceADayOld)
{
    const auto age = [](const fs::path& p, int hours) {
        const auto t = std::chrono::system_clock::now() - std::chrono::hours(hours);
        const timeval tv{std::chrono::system_clock::to_time_t(t), 0};
        const timeval times[2] = {tv, tv};
        ASSERT_EQ(::utimes(p.c_str(), times), 0);
    };
    const std::string longName(255, 'L');
    const std::vector<std::pair<std::string, bool>> files = {
        {".tavelkor.txt.Ab3dE9", true},                       // ours, two days old
        {"." + std::string(247, 'L') + ".xyZ012", true},      // ours, for the long name
        {".tavelkor.txt.fresh1", false},                      // ours, but a save may still write it
        {".tavelkor.txt.Ab3dE", false},                       // five characters: not ours
        {".tavelkor.txt.Ab3d-9", false},                      // not our alphabet
        {".other.txt.Ab3dE9", false},                         // another file's
        {"tavelkor.txt.Ab3dE9", false},                       // no leading point
    };
    for (const auto& [name, _] : files) {
        Put(dir / name, "left");
        age(dir / name, name.find("fresh") != std::string::npos ? 1 : 48);
    }
    fs::create_directory(dir / ".tavelkor.txt.dir123");
    age(dir / ".tavelkor.txt.dir123", 48);

    WriteFileAtomically((dir / "tavelkor.txt").string(), "new");
    WriteFileAtomically((dir / longName).string(), "new");
    for (const auto& [name, removed] : files)
        EXPECT_EQ(fs::exists(dir / name), !removed) << name;
    EXPECT_TRUE(fs::is_directory(dir / ".tavelkor.txt.dir123"));
}

} // namespace
