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

// A file that does not exist, or something in its place that is not a file
// (a FIFO, a device, a directory, a link that never ends), reads as Missing
// with no records; a file that exists but cannot be read, or is larger than
// any profile, as Failed.
ReadResult readProfileFile(const std::string& path, Records* records);

// Replaces the file as a whole, creating its directory if need be, through
// the kernel's atomic file replacement: a crash leaves either the old file or
// the new one, never a mixture. A symbolic link is written through, its
// target created if missing; where that cannot be done the link is kept and
// the reason goes to standard error. Nothing that is not a writable regular
// file is replaced. False (and the old file untouched) on failure.
bool writeProfileFile(const std::string& path, const Records& records);

} // namespace kernel::profile
