// POSIX error numbers as the original system's return codes.
#pragma once

#include "platform/os2def.h"

namespace kernel {

// The code of the same meaning; ERROR_GEN_FAILURE for an error that has none.
// ENOENT always maps to ERROR_FILE_NOT_FOUND here: whether a missing path is
// a missing file or a missing directory is decided by the caller that knows
// the path.
APIRET apiretFromErrno(int err);

} // namespace kernel
