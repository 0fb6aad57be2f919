#include "db/database.h"
#include "platform/doscalls.h"

#include <cstdlib>

APIRET LoadDatabase(PCSZ pszPath, BYTE** ppDatabaseImage, EntryTable* pTable, LONG* pLetterFlags)
{
    HFILE file = NULLHANDLE;
    ULONG action = 0;
    APIRET rc =
        DosOpen(pszPath, &file, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
                OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY, nullptr);
    if (rc != NO_ERROR)
        return rc;

    // The original went on regardless after the open and reported success
    // with whatever had arrived; a failure from here on is reported instead,
    // so that the user sees the error box rather than a half-empty table.
    FILESTATUS3 status{};
    rc = DosQueryFileInfo(file, FIL_STANDARD, &status, sizeof status);
    if (rc != NO_ERROR) {
        DosClose(file);
        return rc;
    }
    const ULONG size = status.cbFile;
    // One byte more than the content; it is never written. Computed in
    // size_t so that a size of 0xFFFFFFFF cannot wrap to an empty block.
    auto* image = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(size) + 1));
    if (image == nullptr) {
        DosClose(file);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    ULONG bytesRead = 0;
    rc = DosRead(file, image, size, &bytesRead);
    DosClose(file);
    if (rc == NO_ERROR && bytesRead != size)
        rc = ERROR_READ_FAULT;
    if (rc != NO_ERROR) {
        std::free(image);
        return rc;
    }

    DecodeDatabaseImage(image, size, pTable, pLetterFlags);
    *ppDatabaseImage = image;
    return NO_ERROR;
}
