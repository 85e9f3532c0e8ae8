#pragma once
// Where the normative-data file lives. A copy of the program in a folder that
// the user may write keeps the file beside the program, shared by everyone who
// runs that copy. An installed program (in /usr/bin, say) cannot write there, so
// the file goes to the user's own data folder for the program instead:
// $XDG_DATA_HOME/tavelkor, else ~/.local/share/tavelkor.

#include <string>

namespace app {

// What the choice depends on, gathered once at start.
struct DataLocationFacts {
    std::string programDirectory;     // without a trailing separator
    bool programDirectoryWritable = false;  // as the user running the program
    std::string xdgDataHome;          // the variable's value, "" when unset
    std::string home;                 // the user's home folder, "" when unknown
};

// The folder that holds the data file, without a trailing separator. XDG_DATA_HOME
// counts only when it is an absolute path, and so does the home folder; without
// either the program's directory is kept, where a save then fails visibly.
std::string ChooseDataDirectory(const DataLocationFacts& facts);

// Whether the user running the program may create files in the directory
// (write and search). Judged with the real user and group ids and the user's
// groups, as access() does, not with the effective ids: a set-id install of
// the program must not take its own rights for the user's, or it would keep one
// file for everyone in a folder that only it may write.
bool UserMayCreateFilesIn(const std::string& directory);

// The facts of this process: the program's directory, whether this user may
// create files in it, XDG_DATA_HOME, and HOME (else the real user's password
// entry's home).
DataLocationFacts CurrentDataLocationFacts();

// ChooseDataDirectory(CurrentDataLocationFacts()), worked out on the first call
// and kept for the rest of the run.
const std::string& DataDirectory();

} // namespace app
