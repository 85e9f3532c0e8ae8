#pragma once
// Folders the program writes into.

#include <string>

namespace platform {

// Creates the folder that is to hold `filePath`, and its missing parents, each
// with the given mode (less the umask). Folders that exist are left as they are.
// Throws EInOutError ("File access denied", ...) when one cannot be created.
void CreateFolderOfFile(const std::string& filePath, unsigned mode = 0700);

} // namespace platform
