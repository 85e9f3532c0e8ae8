#pragma once
// File services: atomic replacement of a file, reading a whole file, and the
// conversion to the single-byte Windows-1252 text that the program writes.

#include <string>

namespace platform {

// Writes the bytes to a new file beside `path` and renames it over `path`, so the
// old file is either replaced whole or left exactly as it was. Throws EInOutError
// ("File access denied", "Disk full", or the system's message) on failure.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// Reads the whole file. Throws EInOutError when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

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
