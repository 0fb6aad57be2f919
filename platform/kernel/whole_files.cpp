#include "platform/kernel/whole_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kernel::files {

namespace {

constexpr char TemporaryMarker[] = ".tirvosa-tmp-";
constexpr std::size_t TemporaryRandomLength = 6; // mkstemp's XXXXXX
constexpr int MaxLinkHops = 40;                  // as the kernel's own limit
// What marks a temporary file as ours beyond its name: the sticky bit on a
// regular file. No editor, copy or backup sets it on a file, so a user's own
// ".NAME.tirvosa-tmp-backup" is never taken for ours. The file is private
// while it is written and keeps the mark until it has its final name; on a
// regular file the bit means nothing, so one left on the new file by a
// writer killed right after the rename does no harm.
constexpr mode_t TemporaryMark = S_ISVTX;
constexpr mode_t TemporaryMode = TemporaryMark | S_IRUSR | S_IWUSR;

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name beside target that its temporary files begin with. A long target
// name is cut (never inside a UTF-8 character) so that the whole temporary
// name stays within what the directory takes: a target name the file system
// accepts must not fail for its temporary file.
std::string temporaryPrefix(const std::string& target)
{
    long nameMax = ::pathconf(directoryOf(target).c_str(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    const std::size_t fixed = 1 + (sizeof TemporaryMarker - 1) + TemporaryRandomLength;
    std::string name = nameOf(target);
    const std::size_t room =
        static_cast<std::size_t>(nameMax) > fixed ? static_cast<std::size_t>(nameMax) - fixed : 1;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return "." + name + TemporaryMarker;
}

int closeChecked(int fd)
{
    // The descriptor is gone after close even when it reports an error, and
    // EINTR is no loss of data on Linux.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

int writeAll(int fd, const std::string& content)
{
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// A writer holds a lock on its temporary file until the rename, and the lock
// ends with the writer's process; a temporary file that can be locked is
// therefore one whose writer is gone.
int createTemporary(const std::string& target, std::string* temporary)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string name = directoryOf(target) + "/" + temporaryPrefix(target) + "XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -errno;
        // A cleaner may have taken the new file for a stale one in the moment
        // before it was locked; then it is gone or going, and a new one is made.
        struct stat st;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            // Marked only once locked, so a cleaner never sees a marked file
            // whose writer is at work but holds no lock yet. Without the mark
            // the file is merely never cleaned up.
            (void)::fchmod(fd, TemporaryMode);
            *temporary = name;
            return fd;
        }
        ::close(fd);
    }
    return -EAGAIN;
}

bool isTemporaryName(const std::string& entry, const std::string& prefix)
{
    if (entry.size() != prefix.size() + TemporaryRandomLength || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

bool isMarkedTemporary(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & TemporaryMark) != 0;
}

void removeIfStale(int directoryFd, const char* entry)
{
    // The type is known before anything is opened: opening a device or a
    // FIFO that merely bears a matching name may have effects of its own.
    struct stat named;
    if (::fstatat(directoryFd, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || !isMarkedTemporary(named))
        return;
    const int fd = ::openat(directoryFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened;
    struct stat still;
    // Only our own marked files, whose writer no longer holds them, and only
    // while the name still stands for the file we locked.
    if (::fstat(fd, &opened) == 0 && isMarkedTemporary(opened) && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(directoryFd, entry, &still, AT_SYMLINK_NOFOLLOW) == 0 && still.st_dev == opened.st_dev &&
        still.st_ino == opened.st_ino)
        ::unlinkat(directoryFd, entry, 0);
    ::close(fd);
}

void syncDirectory(const std::string& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

int OpenRegularFile(const char* path, int accessFlags, int* fd)
{
    int opened;
    do {
        opened = ::open(path, accessFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        const int error = errno;
        // A socket, or a FIFO opened for writing without a reader, cannot be
        // opened at all; say what it is rather than what the open tripped on.
        struct stat st;
        if ((error == ENXIO || error == ENODEV || error == EOPNOTSUPP) && ::stat(path, &st) == 0 &&
            !S_ISREG(st.st_mode))
            return NotARegularFile;
        return error;
    }
    struct stat st;
    if (::fstat(opened, &st) != 0) {
        const int error = errno;
        ::close(opened);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(opened);
        return NotARegularFile;
    }
    const int flags = ::fcntl(opened, F_GETFL);
    if (flags >= 0)
        ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
    *fd = opened;
    return 0;
}

int ReadWholeFile(const std::string& path, std::size_t limit, std::string* content)
{
    content->clear();
    int fd = -1;
    if (const int rc = OpenRegularFile(path.c_str(), O_RDONLY, &fd); rc != 0)
        return rc;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(fd);
        return EFBIG;
    }
    content->reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            content->clear();
            return error;
        }
        if (n == 0)
            break;
        if (static_cast<std::size_t>(n) > limit - content->size()) {
            ::close(fd);
            content->clear();
            return EFBIG;
        }
        content->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

int ResolveWriteTarget(const std::string& path, std::string* target)
{
    std::string current = path;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            *target = current;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = current;
            return 0;
        }
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        if (static_cast<std::size_t>(n) == link.size())
            return ENAMETOOLONG;
        link.resize(static_cast<std::size_t>(n));
        current = link[0] == '/' ? link : directoryOf(current) + "/" + link;
    }
    return ELOOP;
}

int ReplaceFile(const std::string& path, const std::string& content, mode_t newFileMode)
{
    std::string target;
    if (const int rc = ResolveWriteTarget(path, &target); rc != 0)
        return rc;

    mode_t mode;
    struct stat old;
    if (::stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode))
            return NotARegularFile;
        // Root may write anything; a file without any write bit was still
        // meant to stay as it is.
        if ((old.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return ReadOnlyFile;
        mode = old.st_mode & 07777 & ~TemporaryMark;
    } else if (errno == ENOENT) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = newFileMode & ~mask;
    } else {
        return errno;
    }

    // A stale temporary file may hold the room this write needs (a small
    // disk filled by a killed write); the lock keeps a busy one.
    RemoveStaleTemporaries(target);
    std::string temporary;
    const int fd = createTemporary(target, &temporary);
    if (fd < 0)
        return -fd;
    // The lock lives on in the duplicate while the written descriptor is
    // closed and checked, until the rename has taken the temporary name away.
    const int lockFd = ::dup(fd);
    int rc = lockFd < 0 ? errno : 0;
    if (rc == 0)
        rc = writeAll(fd, content);
    if (rc == 0 && ::fsync(fd) != 0)
        rc = errno;
    // The final permissions, still with the mark, so that a writer killed
    // before the rename leaves a file the next write knows as its own.
    if (rc == 0 && ::fchmod(fd, mode | TemporaryMark) != 0)
        rc = errno;
    if (const int closed = closeChecked(fd); rc == 0)
        rc = closed;
    if (rc == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        rc = errno;
    if (rc != 0)
        ::unlink(temporary.c_str());
    else
        (void)::fchmod(lockFd, mode);
    if (lockFd >= 0)
        ::close(lockFd);
    if (rc != 0)
        return rc;
    // The rename itself reaches the disk only with its directory.
    syncDirectory(directoryOf(target));
    RemoveStaleTemporaries(target);
    return 0;
}

void RemoveStaleTemporaries(const std::string& target)
{
    const std::string prefix = temporaryPrefix(target);
    DIR* directory = ::opendir(directoryOf(target).c_str());
    if (directory == nullptr)
        return;
    while (const dirent* entry = ::readdir(directory)) {
        if (isTemporaryName(entry->d_name, prefix))
            removeIfStale(::dirfd(directory), entry->d_name);
    }
    ::closedir(directory);
}

} // namespace kernel::files
