#pragma once
// File services: atomic replacement of a file, reading a whole file, and the
// conversion to the single-byte Windows-1252 text that the program writes.

#include <string>

namespace platform {

// Writes the bytes to a new file beside `path` and renames it over `path`, so the
// old file is either replaced whole or left exactly as it was. Throws EInOutError
// ("File access denied", "Disk full", or the system's message) on failure.
//
// - A symbolic link at `path` is followed: its target is replaced, by a temporary
//   file in the target's folder, and the link stays. Only a link of the user's
//   own or of its folder's owner is followed; another's is "File access denied".
// - An existing file that the user may not write, or anything but a regular file,
//   is refused with "File access denied", even where the folder would allow the
//   rename.
// - The new file keeps the old one's permission bits (without setuid, setgid and
//   sticky); a new file gets 0666 less the umask.
// - The folder is synced after the rename, and temporary files of ours for the
//   same name that a killed save left behind more than a day ago are removed.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// Saves a file that the user chose, by WriteFileAtomically. On failure nothing
// was written and an old file of that name is as it was; the ESaveError thrown
// says so, with the file's name and the system's reason.
void SaveChosenFile(const std::string& path, const std::string& bytes);

// How old a temporary file of ours must be before a later save removes it: no
// save still writes it by then.
inline constexpr long kStaleTemporarySeconds = 24L * 60 * 60;

// The name of the temporary file for a file called `name`, without its six
// random characters: "." + name + "." when that leaves room for them within the
// folder's name limit `nameMax`, else with `name` shortened to fit.
std::string TemporaryStem(const std::string& name, long nameMax);

// Reads the whole file. Only a regular file is read (opened without blocking, so
// a FIFO cannot hang the caller); anything else, like a file that cannot be
// opened, throws EInOutError ("File access denied").
std::string ReadWholeFile(const std::string& path);

struct FilePrefix {
    std::string bytes;
    bool complete = true;  // false when the file goes on beyond `bytes`
};

// Reads at most `maxBytes` from the start of a regular file, with the same checks
// as ReadWholeFile.
FilePrefix ReadFilePrefix(const std::string& path, std::size_t maxBytes);

bool FileExists(const std::string& path);

// Deletes the file; failure is ignored (returns false).
bool DeleteFileQuietly(const std::string& path);

// UTF-8 to Windows-1252. Characters that the code page lacks become '?'.
std::string Utf8ToWindows1252(const std::string& utf8);

// Windows-1252 to UTF-8.
std::string Windows1252ToUtf8(const std::string& bytes);

// Turns every line end (LF, CR LF or a lone CR) into CR LF.
std::string WithCrLf(const std::string& text);

} // namespace platform
