// The four commands of tirvosa-db. Each returns the process's exit status.
#pragma once

#include <string>

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitRefused = 1;
inline constexpr int ExitUsage = 2;

int RunPack(const std::string& sourcePath, const std::string& databasePath);
int RunDump(const std::string& databasePath);
int RunCheck(const std::string& databasePath);
int RunLookup(const std::string& databasePath, const std::string& abbreviation);
