#include "Directories.h"

#include "Errors.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

void CreateFolderOfFile(const std::string& filePath, unsigned mode)
{
    const std::size_t slash = filePath.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return;  // the current folder or the root: both exist
    const std::string folder = filePath.substr(0, slash);

    // Each prefix ending before a separator, then the folder itself, from the top.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0) {
            const int err = errno;
            struct stat st {};
            if (err != EEXIST || ::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                throw InOutErrorFromErrno(err == EEXIST ? ENOTDIR : err);
        }
        if (end == std::string::npos)
            break;
    }
}

} // namespace platform
