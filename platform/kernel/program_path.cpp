#include "platform/kernel/program_path.h"

#include "platform/doscalls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kernel {
namespace {

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string realFile(const std::string& path)
{
    char resolved[PATH_MAX];
    if (path.empty() || ::realpath(path.c_str(), resolved) == nullptr || !isExecutableFile(resolved))
        return {};
    return resolved;
}

std::string joined(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string fileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A bare name was found on the search path; an empty entry there stands
// for the working folder.
std::string searchPath(const std::string& name, const std::string& path, const std::string& cwd)
{
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t colon = std::min(path.find(':', from), path.size());
        const std::string folder = path.substr(from, colon - from);
        from = colon + 1;
        // The shell takes a relative entry against the working folder.
        const bool relative = folder.empty() || folder.front() != '/';
        if (relative && cwd.empty())
            continue;
        const std::string candidate = joined(relative ? joined(cwd, folder) : folder, name);
        if (!candidate.empty() && candidate.front() == '/' && isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace

std::string ResolveProgramPath(const ProgramPathSources& sources)
{
    // Without the link (no /proc in some containers) the name the program
    // was started by is resolved as the shell resolved it.
    const std::string& name = sources.argv0;
    const auto fromStartName = [&]() -> std::string {
        if (name.empty())
            return {};
        if (name.find('/') != std::string::npos)
            return realFile(name.front() == '/' ? name : joined(sources.cwd, name));
        return realFile(searchPath(name, sources.path, sources.cwd));
    };
    if (!sources.exeLink.empty()) {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(sources.exeLink.c_str(), buffer, sizeof buffer);
        if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
            const std::string linked(buffer, static_cast<std::size_t>(n));
            // Started through the dynamic loader ("ld-linux... /path/tirvosa"),
            // the link names the loader; the start name then names the
            // program. A start name that leads nowhere leaves the link.
            if (fileName(linked) != fileName(name)) {
                if (std::string started = fromStartName();
                    !started.empty() && fileName(started) != fileName(linked))
                    return started;
            }
            return linked;
        }
    }
    return fromStartName();
}

} // namespace kernel

APIRET DosQueryProgramPath(char* pszPath, ULONG cb)
{
    if (pszPath == nullptr || cb == 0)
        return ERROR_INVALID_PARAMETER;
    // The kernel's link resolves symlinks and PATH look-ups, which argv[0]
    // does not: a program started as "tirvosa" from PATH must still find the
    // database that lies beside its real file. The C library keeps argv[0]
    // for the fallback, so the caller need not hand it down.
    // Only this fallback reads the search path, as the shell that started
    // the program did (with the C library's default when there is none).
    char cwd[PATH_MAX];
    const char* path = std::getenv("PATH");
    const kernel::ProgramPathSources sources{"/proc/self/exe", program_invocation_name,
                                             ::getcwd(cwd, sizeof cwd) ? cwd : "",
                                             path ? path : "/bin:/usr/bin"};
    const std::string found = kernel::ResolveProgramPath(sources);
    if (found.empty()) {
        std::fprintf(stderr,
                     "tirvosa: cannot find the program's own file (no /proc/self/exe, \"%s\" not found)\n",
                     program_invocation_name);
        return ERROR_PATH_NOT_FOUND;
    }
    if (found.size() >= cb)
        return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(pszPath, found.c_str(), found.size() + 1);
    return NO_ERROR;
}
