#include "DataLocation.h"

#include "Metrics_Papers_German.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace app {

namespace {

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// "/" becomes "", so that appending "/name" gives the right path.
std::string WithoutTrailingSlashes(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::string ChooseDataDirectory(const DataLocationFacts& facts)
{
    if (facts.programDirectoryWritable)
        return facts.programDirectory;
    if (IsAbsolute(facts.xdgDataHome))
        return WithoutTrailingSlashes(facts.xdgDataHome) + "/tavelkor";
    if (IsAbsolute(facts.home))
        return WithoutTrailingSlashes(facts.home) + "/.local/share/tavelkor";
    return facts.programDirectory;
}

bool UserMayCreateFilesIn(const std::string& directory)
{
    // access() judges with the real user and group ids: the user's own rights,
    // not those of a set-id program. Creating a file needs write and search.
    return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

DataLocationFacts CurrentDataLocationFacts()
{
    DataLocationFacts facts;
    facts.programDirectory = Metrics_Papers_German::ProgramDirectory();
    facts.programDirectoryWritable =
        UserMayCreateFilesIn(facts.programDirectory.empty() ? "/" : facts.programDirectory);
    facts.xdgDataHome = Environment("XDG_DATA_HOME");
    facts.home = Environment("HOME");
    if (!IsAbsolute(facts.home)) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            facts.home = pw->pw_dir;
    }
    return facts;
}

const std::string& DataDirectory()
{
    static const std::string directory = ChooseDataDirectory(CurrentDataLocationFacts());
    return directory;
}

} // namespace app
