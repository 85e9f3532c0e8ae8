// Loaded before the C library (LD_PRELOAD) into tavelkor-report by the batch
// tests: read() of the table fails with EIO once FAIL_READ_AFTER bytes of it
// have been read, as a failing disk or network file system does. The table
// is standard input when FAIL_READ_FD is 0, otherwise the file whose path is
// FAIL_READ_PATH.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsTable(int fd)
{
    const char* wantedFd = std::getenv("FAIL_READ_FD");
    if (wantedFd)
        return fd == std::atoi(wantedFd);
    const char* path = std::getenv("FAIL_READ_PATH");
    if (!path || fd < 3)
        return false;
    char link[PATH_MAX];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    return n > 0 && std::string(link, static_cast<std::size_t>(n)) == path;
}

long long readSoFar = 0;

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    const char* after = std::getenv("FAIL_READ_AFTER");
    if (!after || !IsTable(fd))
        return real(fd, buffer, count);
    const long long limit = std::atoll(after);
    if (readSoFar >= limit) {
        errno = EIO;
        return -1;
    }
    const auto most = static_cast<size_t>(limit - readSoFar);
    const ssize_t got = real(fd, buffer, count < most ? count : most);
    if (got > 0)
        readSoFar += got;
    return got;
}
