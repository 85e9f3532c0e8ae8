#include "DataLocation.h"
#include "NormativeData.h"

#include "Errors.h"
#include "Files.h"

#include "ChildProcess.h"
#include "SkipUnlessCi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(DataLocation, BesideAWritableProgramElseInTheUsersDataFolder)
{
    struct Case {
        bool writable;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        // A copy the user may write keeps its file beside it, whatever the environment.
        {true, "/home/ute/.data", "/home/ute", "/opt/tavelkor"},
        {true, "", "", "/opt/tavelkor"},
        // An installed copy: an absolute XDG_DATA_HOME first, then the home folder.
        {false, "/home/ute/.data", "/home/ute", "/home/ute/.data/tavelkor"},
        {false, "/home/ute/.data/", "/home/ute", "/home/ute/.data/tavelkor"},
        {false, "", "/home/ute", "/home/ute/.local/share/tavelkor"},
        {false, "", "/home/ute/", "/home/ute/.local/share/tavelkor"},
        {false, "", "/", "/.local/share/tavelkor"},
        {false, "/", "/home/ute", "/tavelkor"},
        // A relative XDG_DATA_HOME is not to be used; nor is a relative home.
        {false, "data", "/home/ute", "/home/ute/.local/share/tavelkor"},
        {false, "./data", "/home/ute", "/home/ute/.local/share/tavelkor"},
        {false, "data", "ute", "/opt/tavelkor"},
        // Nowhere to go: the program's folder, where the save then fails visibly.
        {false, "", "", "/opt/tavelkor"},
    };
    for (const auto& c : cases) {
        const app::DataLocationFacts facts{"/opt/tavelkor", c.writable, c.xdg, c.home};
        EXPECT_EQ(app::ChooseDataDirectory(facts), c.expected)
            << "writable " << c.writable << ", XDG_DATA_HOME \"" << c.xdg << "\", HOME \"" << c.home << '"';
    }
}

class DataFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "tavelkor-location-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(DataFolder, FirstSaveCreatesThePrivateFolderAndItsParents)
{
    const fs::path folder = dir_ / "home" / ".local" / "share" / "tavelkor";
    const std::string path = (folder / "tavelkor.txt").string();
    app::SaveCurrentData(path, {"100", "15", "20", "70", "", "", "", ""});

    EXPECT_EQ(platform::ReadWholeFile(path), "100 15 20 70     ");
    for (fs::path p = folder; p != dir_; p = p.parent_path())
        EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_all) << p;
    // A second save finds the folder and replaces the file.
    app::SaveCurrentData(path, {"101", "16", "21", "71", "", "", "", ""});
    EXPECT_EQ(platform::ReadWholeFile(path), "101 16 21 71     ");
}

TEST_F(DataFolder, ExistingFolderKeepsItsPermissions)
{
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    app::SaveCurrentData((dir_ / "tavelkor.txt").string(), {"1", "2", "3", "4", "", "", "", ""});
    EXPECT_EQ(fs::status(dir_).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(DataFolder, FileInPlaceOfTheFolderIsAnInOutError)
{
    std::ofstream(dir_ / "tavelkor") << "not a folder";
    const std::string path = (dir_ / "tavelkor" / "tavelkor.txt").string();
    EXPECT_THROW(app::SaveCurrentData(path, {"1", "2", "3", "4", "", "", "", ""}), platform::EInOutError);
    EXPECT_EQ(platform::ReadWholeFile((dir_ / "tavelkor").string()), "not a folder");
}

// The test binary's folder belongs to whoever built it. Root may write anywhere,
// so the judgement is checked as an unprivileged user, who may not write there:
// that user's facts name the folder not writable, and without a usable HOME
// they take the home folder from the password entry.
TEST(DataLocation, FactsAreJudgedAsTheUserRunningTheProgram)
{
    if (::geteuid() != 0)
        SKIP_UNLESS_CI("needs root to drop to an unprivileged user");
    const int code = InChild([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 77;
        // Changing the user makes /proc/self unreadable to it; an exec would undo that.
        ::prctl(PR_SET_DUMPABLE, 1);
        ::setenv("HOME", "relative/home", 1);
        ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
        const app::DataLocationFacts facts = app::CurrentDataLocationFacts();
        if (facts.programDirectory.empty())
            return 9;
        if (facts.programDirectoryWritable)
            return 10;
        if (facts.xdgDataHome != "/xdg/data")
            return 11;
        if (facts.home.empty() || facts.home.front() != '/')
            return 12;
        return 0;
    });
    if (code == 77)
        SKIP_UNLESS_CI("cannot drop to an unprivileged user");
    EXPECT_EQ(code, 0) << "9: no program folder, 10: folder called writable, 11: XDG_DATA_HOME lost, 12: no absolute home";

    // And as root the same folder is writable.
    EXPECT_TRUE(app::CurrentDataLocationFacts().programDirectoryWritable);
}

// A set-id install runs with the program's effective ids and the user's real
// ones. Whether the program's folder is the user's to write must be judged
// with the real ids: with the effective ones, the program would take its own
// rights for the user's and keep one file for everyone in a folder that only
// it may write. Each case runs in a child of root that sets its ids apart as
// the kernel does for such a program.

struct Ids {
    uid_t realUid, effectiveUid;
    gid_t realGid, effectiveGid;
};

// Runs body with the ids (no supplementary groups). 20: the ids could not be set.
int WithIds(const Ids& ids, const std::function<int()>& body)
{
    return InChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(ids.realGid, ids.effectiveGid, ids.effectiveGid) != 0 ||
            ::setresuid(ids.realUid, ids.effectiveUid, ids.effectiveUid) != 0)
            return 20;
        // A changed user may no longer read /proc/self (the program's path).
        ::prctl(PR_SET_DUMPABLE, 1);
        return body();
    });
}

TEST_F(DataFolder, WritabilityIsJudgedWithTheRealIdsNotTheEffectiveOnes)
{
    if (::geteuid() != 0)
        SKIP_UNLESS_CI("needs root to set real and effective ids apart");
    // Two unprivileged users and groups; folders that only the first user, or
    // only the first group, may write into.
    constexpr uid_t kUser = 65534, kOtherUser = 65533;
    constexpr gid_t kGroup = 65534, kOtherGroup = 65533;
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        fs::perms perms;
        Ids ids;
        bool writable;
    };
    const Case cases[] = {
        {"the user owns the folder, the program does not", kUser, 0, fs::perms::owner_all,
         {kUser, kOtherUser, kOtherGroup, kOtherGroup}, true},
        {"the program owns the folder, the user does not", kUser, 0, fs::perms::owner_all,
         {kOtherUser, kUser, kOtherGroup, kOtherGroup}, false},
        {"the user's group may write, the program's may not", 0, kGroup, fs::perms::group_all,
         {kOtherUser, kOtherUser, kGroup, kOtherGroup}, true},
        {"the program's group may write, the user's may not", 0, kGroup, fs::perms::group_all,
         {kOtherUser, kOtherUser, kOtherGroup, kGroup}, false},
    };
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / std::to_string(++made);
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), c.owner, c.group), 0);
        fs::permissions(folder, c.perms);
        const int code = WithIds(c.ids, [&] { return app::UserMayCreateFilesIn(folder.string()) ? 1 : 0; });
        if (code == 20)
            SKIP_UNLESS_CI("cannot set real and effective ids apart");
        EXPECT_EQ(code, c.writable ? 1 : 0) << "1: writable, 0: not";
    }
}

TEST(DataLocation, FactsAreThoseOfTheRealUserUnderASetIdInstall)
{
    // The program's own folder, root's and not nobody's to write: as nobody
    // running a program set-id to root, not writable, and the home folder is
    // nobody's; as root running a program set-id to nobody, the other way round.
    if (::geteuid() != 0)
        SKIP_UNLESS_CI("needs root to set real and effective ids apart");
    const auto homeOf = [](uid_t uid) {
        const passwd* entry = ::getpwuid(uid);
        return entry && entry->pw_dir ? std::string(entry->pw_dir) : std::string();
    };
    const std::string nobodyHome = homeOf(65534), rootHome = homeOf(0);
    ASSERT_FALSE(nobodyHome.empty() || rootHome.empty());
    ASSERT_NE(nobodyHome, rootHome);
    for (const bool userIsRoot : {false, true}) {
        SCOPED_TRACE(userIsRoot ? "root runs a program set-id to nobody" : "nobody runs a program set-id to root");
        const Ids ids = userIsRoot ? Ids{0, 65534, 0, 65534} : Ids{65534, 0, 65534, 0};
        const int code = WithIds(ids, [&] {
            ::setenv("HOME", "relative/home", 1);
            const app::DataLocationFacts facts = app::CurrentDataLocationFacts();
            if (facts.programDirectory.empty())
                return 9;
            if (facts.programDirectoryWritable != userIsRoot)
                return 10;
            if (facts.home != (userIsRoot ? rootHome : nobodyHome))
                return 11;
            return 0;
        });
        if (code == 20)
            SKIP_UNLESS_CI("cannot set real and effective ids apart");
        EXPECT_EQ(code, 0) << "9: no program folder, 10: the folder judged with the effective ids, "
                              "11: the effective user's home";
    }
}

} // namespace
