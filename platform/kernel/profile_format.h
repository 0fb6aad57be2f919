// The text form of a profile file: records of bytes by application name and
// key. Pure functions; the file handling lives in profile_store.cpp.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kernel::profile {

// application name -> key -> the record's bytes
using Records = std::map<std::string, std::map<std::string, std::string>>;

// Every record that can be read from text; lines that cannot be understood
// are skipped, so a damaged file loses only what is damaged.
Records parseProfile(std::string_view text);

std::string formatProfile(const Records& records);

} // namespace kernel::profile
