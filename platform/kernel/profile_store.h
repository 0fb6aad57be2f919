// Where the profile files live and how they are read and written.
#pragma once

#include "platform/kernel/profile_format.h"

#include <string>

namespace kernel::profile {

// $XDG_CONFIG_HOME/tirvosa/profile.ini, by default ~/.config/tirvosa/profile.ini;
// empty when there is no home directory to put it in.
std::string userProfilePath();

// tirvosa/profile.ini in the first directory of $XDG_CONFIG_DIRS (by default
// /etc/xdg) that has one; empty when none has.
std::string systemProfilePath();

enum class ReadResult { Read, Missing, Failed };

// A file that does not exist reads as Missing with no records; one that exists
// but cannot be read as Failed.
ReadResult readProfileFile(const std::string& path, Records* records);

// Replaces the file as a whole, creating its directory if need be: the new
// text goes to a temporary file beside it, which is flushed to the disk and
// then renamed over the old one, so a crash leaves either the old file or the
// new one, never a mixture. False (and the old file untouched) on failure.
bool writeProfileFile(const std::string& path, const Records& records);

} // namespace kernel::profile
