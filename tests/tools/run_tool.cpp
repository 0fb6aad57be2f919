/*
 * Runs the tool in a forked child whose standard output and error go to fresh temporary files,
 * under an alarm and a file-size limit, then waits and reads both files back into a ToolRun. The
 * remaining helpers read, write, test for and list files.
 */
#include "tests/tools/run_tool.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

ToolRun RunTool(const std::vector<std::string>& args, const ToolLimits& limits)
{
    // mkstemp replaces the trailing XXXXXX in place, so these must be writable arrays.
    char outPath[] = "/tmp/tirvosa-tool-out-XXXXXX";
    char errPath[] = "/tmp/tirvosa-tool-err-XXXXXX";
    const int outFd = ::mkstemp(outPath);
    const int errFd = ::mkstemp(errPath);
    ToolRun run;
    if (outFd < 0 || errFd < 0)
        return run;

    std::vector<char*> argv;
    std::string program = TIRVOSA_DB_TOOL;
    argv.push_back(program.data());
    // execv wants mutable char pointers, so the arguments are copied before taking data().
    std::vector<std::string> copies = args;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // When standardOutput is set, the collected out file stays empty.
        const int out =
            limits.standardOutput.empty() ? outFd : ::open(limits.standardOutput.c_str(), O_WRONLY);
        ::dup2(out, 1);
        ::dup2(errFd, 2);
        // The alarm survives the exec.
        ::alarm(limits.seconds);
        const rlimit limit{limits.fileSize, limits.fileSize};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // With SIGXFSZ ignored, a write past the limit fails with an error the tool must handle,
        // instead of killing it.
        std::signal(SIGXFSZ, limits.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After a signal, exitStatus keeps its default of -1.
    if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    ::close(outFd);
    ::close(errFd);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    ::unlink(outPath);
    ::unlink(errPath);
    return run;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    // lstat counts a dangling symbolic link as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> DirectoryEntries(const std::string& dir)
{
    std::vector<std::string> names;
    // A directory that cannot be opened yields an empty list; names come unsorted, in readdir
    // order.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}
