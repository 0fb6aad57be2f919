// How the running program's own file is found: the kernel's link first, else
// the name the program was started by, as a shell would have found it.
#pragma once

#include "platform/os2def.h"

#include <string>

namespace kernel {

struct ProgramPathSources {
    std::string exeLink; // a link to the running file ("/proc/self/exe")
    std::string argv0;   // the name the program was started by
    std::string cwd;     // the working folder at start
    std::string path;    // the search path (PATH) a bare name was found on
};

// The real file of the program (symlinks resolved), or an empty text when
// none of the sources leads to an existing file.
std::string ResolveProgramPath(const ProgramPathSources& sources);

} // namespace kernel
