// Whole-file reading and the atomic replacement of a file.
#pragma once

#include <string>

// False with a message (the system's reason) when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string* content, std::string* error);

// Writes content to a new file in path's directory and renames it over path,
// so that a reader sees either the old file or the whole new one, and a run
// that fails or is killed halfway leaves the old file as it was.
bool ReplaceFileAtomically(const std::string& path, const std::string& content, std::string* error);
