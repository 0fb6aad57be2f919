#include "platform/kernel/profile_store.h"

#include "platform/kernel/whole_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// No profile a user or this program writes comes near this; a bigger file
// is not read at all rather than read until memory runs out.
constexpr std::size_t MaxProfileSize = 1 << 20;

bool isSymbolicLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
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
    std::string text;
    switch (const int rc = files::ReadWholeFile(path, MaxProfileSize, &text)) {
    case 0:
        break;
    // Nothing that could hold records: the next write puts a file there or
    // says why it cannot.
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case files::NotARegularFile:
        return ReadResult::Missing;
    default:
        (void)rc;
        return ReadResult::Failed;
    }
    *records = parseProfile(text);
    return ReadResult::Read;
}

bool writeProfileFile(const std::string& path, const Records& records)
{
    if (path.empty())
        return false;
    if (!makeDirectories(parentOf(path)))
        return false;
    // A file the reader would refuse is no profile: every later query would
    // find nothing and every later write would be refused, so the old file
    // stays and this write fails.
    const std::string text = formatProfile(records);
    if (text.size() > MaxProfileSize)
        return false;
    // A profile kept as a symbolic link (a dotfile collection, say) is written
    // where the link points, so that the link survives; a new file is private.
    const int rc = files::ReplaceFile(path, text, 0600);
    if (rc != 0 && isSymbolicLink(path)) {
        std::string target;
        files::ResolveWriteTarget(path, &target);
        const std::string reason = rc == ELOOP                    ? "Verknüpfungen im Kreis"
                                   : rc == files::NotARegularFile ? "keine gewöhnliche Datei"
                                   : rc == files::ReadOnlyFile    ? "schreibgeschützt"
                                                                  : std::strerror(rc);
        std::fprintf(stderr,
                     "tirvosa: Einstellungen nicht gespeichert: %s verweist auf %s (%s); "
                     "die Verknüpfung bleibt.\n",
                     path.c_str(), target.empty() ? "?" : target.c_str(), reason.c_str());
    }
    return rc == 0;
}

} // namespace kernel::profile
