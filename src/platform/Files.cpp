#include "Files.h"

#include "Errors.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

EInOutError InOutErrorFromErrno(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return EInOutError(kFileAccessDenied, err);
    case ENOSPC:
    case EDQUOT:
        return EInOutError(kDiskFull, err);
    default:
        return EInOutError(std::strerror(err), err);
    }
}

std::string SystemReason(int err)
{
    switch (err) {
    case EACCES:
        return "Keine Berechtigung";
    case EPERM:
        return "Die Operation ist nicht erlaubt";
    case EROFS:
        return "Das Dateisystem ist nur lesbar";
    case ENOSPC:
        return "Auf dem Gerät ist kein Speicherplatz mehr frei";
    case EDQUOT:
        return "Der zugeteilte Speicherplatz (Quota) ist erschöpft";
    case ENOENT:
        return "Datei oder Verzeichnis nicht gefunden";
    case ENOTDIR:
        return "Ein Teil des Pfades ist kein Verzeichnis";
    case EISDIR:
        return "Ist ein Verzeichnis";
    case ENAMETOOLONG:
        return "Der Dateiname ist zu lang";
    case ELOOP:
        return "Zu viele Ebenen symbolischer Verknüpfungen";
    case EIO:
        return "Ein-/Ausgabefehler";
    case EFBIG:
        return "Die Datei ist zu groß";
    case EINVAL:
        return "Ungültiger Dateiname oder ungültiges Argument";
    case EBUSY:
        return "Das Gerät oder die Datei ist belegt";
    case EMFILE:
    case ENFILE:
        return "Zu viele offene Dateien";
    case ENOMEM:
        return "Nicht genug Arbeitsspeicher";
    default:
        return std::string(std::strerror(err)) + " (Fehler " + std::to_string(err) + ")";
    }
}

namespace {

std::string SaveErrorMessage(const std::string& path, int errorCode, const std::string& fallbackReason,
                             bool fileKept)
{
    std::string message = "Die Datei konnte nicht gespeichert werden. Es wurde nichts gespeichert.\r\r";
    message += "Datei: " + path + "\r";
    message += "Grund: " + (errorCode != 0 ? SystemReason(errorCode) : fallbackReason);
    if (fileKept)
        message += "\r\rDie vorhandene Datei ist unverändert.";
    return message;
}

} // namespace

ESaveError::ESaveError(const std::string& path, int errorCode, const std::string& fallbackReason, bool fileKept)
    : EInOutError(SaveErrorMessage(path, errorCode, fallbackReason, fileKept), errorCode), path_(path)
{
}

namespace {

// Removes the temporary file unless the rename has consumed it.
struct TempFile {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!keep && !path.empty())
            ::unlink(path.c_str());
    }
};

constexpr int kMaxLinkHops = 40;  // as the kernel allows before ELOOP
constexpr std::size_t kRandomLength = 6;
constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsRandomChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Follows symbolic links at the last component of `path` to the file they name
// (which need not exist yet). The folders on the way are left to the kernel.
//
// A link is followed only when it belongs to the user or to the owner of its
// folder (the rule the kernel applies in shared folders): in a folder that
// several users share, another user's link could otherwise make this user's
// save overwrite any file this user may write.
std::string FollowLinks(const std::string& path)
{
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current.string();
        if (hops == kMaxLinkHops)
            throw InOutErrorFromErrno(ELOOP);
        if (st.st_uid != ::geteuid()) {
            const fs::path folder = current.has_parent_path() ? current.parent_path() : fs::path(".");
            struct stat dirSt {};
            if (::stat(folder.c_str(), &dirSt) != 0 || dirSt.st_uid != st.st_uid)
                throw EInOutError(kFileAccessDenied, EACCES);
        }
        std::error_code ec;
        const fs::path link = fs::read_symlink(current, ec);
        if (ec)
            throw InOutErrorFromErrno(ec.value());
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
}

// Removes temporary files of ours for the stem ".NAME." that a save killed
// between creating and renaming left behind, once they are old enough that no
// running save can still be writing them. Only regular files of this user that
// match the pattern exactly are touched; failures are ignored.
void RemoveStaleTemporaries(const std::string& dir, const std::string& stem)
{
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name.size() != stem.size() + kRandomLength || name.substr(0, stem.size()) != stem)
            continue;
        const std::string_view suffix = name.substr(stem.size());
        if (!std::all_of(suffix.begin(), suffix.end(), IsRandomChar))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || now - st.st_mtime < kStaleTemporarySeconds)
            continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// Makes the rename durable: without this a power cut can bring the old file back.
// The new file is in place already, so a failure here is not reported.
void SyncDirectory(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

std::string RandomSuffix()
{
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kRandomAlphabet - 2);
    std::string out;
    for (std::size_t i = 0; i < kRandomLength; ++i)
        out += kRandomAlphabet[pick(generator)];
    return out;
}

} // namespace

std::string TemporaryStem(const std::string& name, long nameMax)
{
    // "." + name + "." + six random characters.
    const std::size_t extra = 2 + kRandomLength;
    std::string kept = name;
    if (nameMax > 0 && kept.size() + extra > static_cast<std::size_t>(nameMax)) {
        std::size_t cut = static_cast<std::size_t>(nameMax) > extra ? static_cast<std::size_t>(nameMax) - extra : 0;
        // Not in the middle of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80)
            --cut;
        kept.resize(cut);
    }
    return "." + kept + ".";
}

void WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    namespace fs = std::filesystem;
    const std::string targetPath = FollowLinks(path);
    const fs::path target(targetPath);
    std::string dir = target.parent_path().string();
    if (dir.empty())
        dir = ".";

    // An existing file must be one the user may write (as the user: root may
    // write anything), and a regular file: the rename would otherwise replace
    // a device, a FIFO or a file the user was not allowed to change.
    mode_t mode = 0666;
    bool existing = false;
    struct stat st {};
    if (::stat(targetPath.c_str(), &st) == 0) {
        existing = true;
        if (!S_ISREG(st.st_mode))
            throw EInOutError(kFileAccessDenied, S_ISDIR(st.st_mode) ? EISDIR : EACCES);
        if (::faccessat(AT_FDCWD, targetPath.c_str(), W_OK, AT_EACCESS) != 0)
            throw InOutErrorFromErrno(errno);
        // Permission bits only: setuid, setgid and sticky do not pass to a copy.
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        throw InOutErrorFromErrno(errno);
    }

    long nameMax = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    const std::string stem = TemporaryStem(target.filename().string(), nameMax);
    RemoveStaleTemporaries(dir, stem);

    // A new file is created 0666 and the kernel takes off the umask; a copy of an
    // existing one starts private and gets the old bits on its descriptor below.
    TempFile tmp;
    for (int attempt = 0; tmp.fd < 0; ++attempt) {
        std::string candidate = (fs::path(dir) / (stem + RandomSuffix())).string();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              existing ? 0600 : 0666);
        if (fd >= 0) {
            tmp.fd = fd;
            tmp.path = std::move(candidate);
        } else if (errno != EEXIST || attempt == 100) {
            throw InOutErrorFromErrno(errno);
        }
    }

    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(tmp.fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw InOutErrorFromErrno(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // A failure to copy the mode is not worth losing the save for.
    if (existing)
        (void)::fchmod(tmp.fd, mode);
    if (::fsync(tmp.fd) != 0)
        throw InOutErrorFromErrno(errno);
    const int fd = tmp.fd;
    tmp.fd = -1;
    if (::close(fd) != 0)
        throw InOutErrorFromErrno(errno);
    if (::rename(tmp.path.c_str(), targetPath.c_str()) != 0)
        throw InOutErrorFromErrno(errno);
    tmp.keep = true;
    SyncDirectory(dir);
}

void SaveChosenFile(const std::string& path, const std::string& bytes)
{
    try {
        WriteFileAtomically(path, bytes);
    } catch (const EInOutError& e) {
        struct stat st {};
        const bool kept = ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
        throw ESaveError(path, e.ErrorCode(), e.what(), kept);
    }
}

namespace {

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO from blocking the
// open; the type is checked before opening (a device is not even opened) and
// again on the descriptor, which is what is actually read.
int OpenRegularFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EInOutError(kFileAccessDenied, EACCES);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw InOutErrorFromErrno(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EInOutError(kFileAccessDenied, EACCES);
    }
    return fd;
}

// Appends up to `limit` bytes; returns false when the file ended before.
bool ReadUpTo(int fd, std::string& out, std::size_t limit)
{
    char buf[4096];
    while (out.size() < limit) {
        const std::size_t want = std::min(sizeof buf, limit - out.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throw InOutErrorFromErrno(err);
        }
        if (n == 0)
            return false;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::string ReadWholeFile(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    std::string out;
    ReadUpTo(fd, out, std::string().max_size());
    ::close(fd);
    return out;
}

FilePrefix ReadFilePrefix(const std::string& path, std::size_t maxBytes)
{
    const int fd = OpenRegularFile(path);
    FilePrefix prefix;
    // One byte more than wanted tells whether the file goes on.
    const bool more = ReadUpTo(fd, prefix.bytes, maxBytes + 1) && prefix.bytes.size() > maxBytes;
    ::close(fd);
    if (more) {
        prefix.bytes.resize(maxBytes);
        prefix.complete = false;
    }
    return prefix;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFileQuietly(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string Utf8ToWindows1252(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        std::size_t len;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            len = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            len = 4;
        } else {
            out += '?';
            ++i;
            continue;
        }
        bool ok = i + len <= utf8.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + k]);
            if ((b & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        i += len;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        // The code page's characters at 0x80 to 0x9F (the C1 controls are none of them).
        char mapped = '?';
        if (cp >= 0x100)
            for (int b = 0x80; b < 0xA0; ++b)
                if (Windows1252CodePoint(static_cast<unsigned char>(b)) == cp)
                    mapped = static_cast<char>(b);
        out += mapped;
    }
    return out;
}

std::string Windows1252ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const char32_t cp = Windows1252CodePoint(static_cast<unsigned char>(c));
        // The bytes the code page leaves unused become '?'.
        AppendUtf8(out, cp >= 0x80 && cp < 0xA0 ? U'?' : cp);
    }
    return out;
}

std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace platform
