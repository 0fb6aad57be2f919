#include "platform/doscalls.h"

#include <cstring>
#include <unistd.h>

APIRET DosQueryProgramPath(char* pszPath, ULONG cb)
{
    if (pszPath == nullptr || cb == 0)
        return ERROR_INVALID_PARAMETER;
    // The kernel's link resolves symlinks and PATH look-ups, which argv[0]
    // does not: a program started as "tirvosa" from PATH must still find the
    // database that lies beside its real file.
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
        return ERROR_FILENAME_EXCED_RANGE;
    if (static_cast<ULONG>(n) >= cb)
        return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(pszPath, buffer, static_cast<size_t>(n));
    pszPath[n] = '\0';
    return NO_ERROR;
}
