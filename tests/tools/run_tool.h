// Runs the built tirvosa-db as a user would, and collects what it printed.
#pragma once

#include <string>
#include <sys/resource.h>
#include <vector>

struct ToolRun {
    int exitStatus = -1; // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct ToolLimits {
    rlim_t fileSize = RLIM_INFINITY; // bytes one file may grow to
    bool ignoreFileSizeSignal = false;
    // A run that takes longer is ended by SIGALRM: a tool that hangs fails
    // the test instead of holding it up.
    unsigned seconds = 60;
    // Where standard output goes instead of being collected (/dev/full, say).
    std::string standardOutput;
};

ToolRun RunTool(const std::vector<std::string>& args, const ToolLimits& limits = {});

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
std::vector<std::string> DirectoryEntries(const std::string& dir);
