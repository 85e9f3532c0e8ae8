#pragma once
// The normative-data file: the worksheet's eight entry texts on one line, each
// followed by a blank, in single-byte text beside the program.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace app {

using EntryTexts = std::array<std::string, 8>;

// The data file's path: DataDirectory() + "/" + DataFileName (DataLocation.h).
std::string DataFilePath();

// The data file's bytes for the eight texts: each followed by one blank, without
// a line end, in Windows-1252.
std::string DataFileBytes(const EntryTexts& texts);

// Writes the eight texts, each followed by one blank, without a line end. The
// old file is replaced atomically; on failure it stays as it was and
// platform::EInOutError is thrown.
void SaveCurrentData(const std::string& path, const EntryTexts& texts);

// How much of the data file is read at most.
inline constexpr std::size_t kMaxDataFileBytes = 64 * 1024;

// Reads the first `count` numbers of the file into texts[0 .. count-1] in the
// six-significant-digit form. No file: nothing changes. Missing numbers read as
// "0". A number that does not convert or a read failure throws
// platform::EInOutError; the rows filled before it keep their values. Only a
// regular file is read ("File access denied" for anything else), and only its
// first kMaxDataFileBytes.
void LoadPreviousData(const std::string& path, int count, EntryTexts& texts);

// The reading rule on the bytes of the file (or the start of them, `complete`
// false, when the file is longer): as LoadPreviousData after opening. A number
// that would need bytes beyond a partial read is "Invalid numeric input".
void ReadSavedValues(std::string_view bytes, bool complete, int count, EntryTexts& texts);

// A value read from the file as the entry fields take it: at most six
// significant digits, trailing zeros and a trailing point removed, plain decimal
// notation with a point ("15.5", "0.00005", "-2.25", "0").
std::string SixDigitText(double value);

// Deletes the data file if it exists; failure is not reported.
void DeleteDataFile(const std::string& path);

} // namespace app
