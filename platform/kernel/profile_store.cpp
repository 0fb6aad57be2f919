#include "platform/kernel/profile_store.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kernel::profile {

namespace {

constexpr const char kProfileName[] = "/tirvosa/profile.ini";

// XDG ignores relative paths in its variables.
std::string absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string homeDirectory()
{
    std::string home = absoluteEnv("HOME");
    if (!home.empty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string parentOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('/'));
}

bool makeDirectories(const std::string& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::string parent = parentOf(dir);
    if (!parent.empty() && parent != dir && !makeDirectories(parent))
        return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A profile kept as a symbolic link (a dotfile collection, say) is written
// where the link points, so that the link survives.
std::string resolveLink(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

} // namespace

std::string userProfilePath()
{
    std::string base = absoluteEnv("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = homeDirectory();
        if (home.empty())
            return {};
        base = home + "/.config";
    }
    return base + kProfileName;
}

std::string systemProfilePath()
{
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    std::string dirs = value != nullptr && value[0] != '\0' ? value : "/etc/xdg";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            const std::string path = dir + kProfileName;
            if (access(path.c_str(), F_OK) == 0)
                return path;
        }
        start = end + 1;
    }
    return {};
}

ReadResult readProfileFile(const std::string& path, Records* records)
{
    records->clear();
    if (path.empty())
        return ReadResult::Missing;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    std::string text;
    char chunk[8192];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    *records = parseProfile(text);
    return ReadResult::Read;
}

bool writeProfileFile(const std::string& linkPath, const Records& records)
{
    if (linkPath.empty())
        return false;
    const std::string path = resolveLink(linkPath);
    if (!makeDirectories(parentOf(path)))
        return false;

    std::string tempPath = path + ".XXXXXX";
    const int fd = mkostemp(tempPath.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file the user made readable to others stays so; a new one is private.
    struct stat old;
    if (stat(path.c_str(), &old) == 0)
        fchmod(fd, old.st_mode & 07777);

    const bool written = writeAll(fd, formatProfile(records)) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(tempPath.c_str(), path.c_str()) != 0) {
        unlink(tempPath.c_str());
        return false;
    }
    // The rename itself is made durable by flushing the directory.
    const int dirFd = open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

} // namespace kernel::profile
