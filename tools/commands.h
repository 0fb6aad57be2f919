// The four commands of tirvosa-db. Each returns the process's exit status.
#pragma once

#include <string>

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitRefused = 1;
inline constexpr int ExitUsage = 2;

// Standard output of the commands. A write that fails is remembered by its
// first cause: later writes and the last flush often see no more than the
// stream's error flag, or a cause of their own.
void WriteOutput(const std::string& text);
void PrintOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flushes and closes standard output. Output that never arrived (a full
// disk, a closed pipe) is a failure however well the command went: a message
// names the first cause, and success becomes ExitRefused.
int FinishOutput(int status);

int RunPack(const std::string& sourcePath, const std::string& databasePath);
int RunDump(const std::string& databasePath);
int RunCheck(const std::string& databasePath);
int RunLookup(const std::string& databasePath, const std::string& abbreviation);
