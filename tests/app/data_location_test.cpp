#include "DataLocation.h"
#include "NormativeData.h"

#include "Errors.h"
#include "Files.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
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
        GTEST_SKIP() << "cannot drop to an unprivileged user";
    EXPECT_EQ(code, 0) << "9: no program folder, 10: folder called writable, 11: XDG_DATA_HOME lost, 12: no absolute home";

    // And as root the same folder is writable.
    EXPECT_TRUE(app::CurrentDataLocationFacts().programDirectoryWritable);
}

} // namespace
