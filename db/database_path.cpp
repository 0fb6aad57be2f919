#include "db/database.h"

#include <cstring>

bool BuildDatabasePath(PCSZ programPath, char* out, ULONG outSize)
{
    if (out == nullptr || outSize == 0)
        return false;
    out[0] = '\0';
    if (programPath == nullptr)
        return false;
    const std::size_t length = std::strlen(programPath);
    // The whole program path is copied into the buffer before it is cut, so it
    // has to fit with its NUL even though the result is one character shorter.
    if (length < 3 || length + 1 > outSize)
        return false;
    const std::size_t kept = length - 3;
    std::memcpy(out, programPath, kept);
    std::memcpy(out + kept, "DB", 3);
    return true;
}
