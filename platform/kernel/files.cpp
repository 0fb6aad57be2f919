// Files, as far as the program reads them: open an existing regular file,
// ask its size, read it, close it.
//
// Share modes. Linux has none. OPEN_SHARE_DENYWRITE on a read-only open is
// checked with a read lease, which the kernel refuses (EAGAIN) while any
// process, this one included, has the file open for writing: that refusal is
// the original system's sharing violation. The lease is released at once,
// because while it is held a writer's open would make the kernel signal us.
// What is not emulated:
//   - a writer that opens the file after our check is not kept out;
//   - leases are only granted on regular files we own (or with CAP_LEASE) and
//     on file systems that support them; elsewhere the open goes on without
//     the check;
//   - OPEN_SHARE_DENYREAD and OPEN_SHARE_DENYREADWRITE are accepted and not
//     enforced.
// Only OPEN_ACTION_OPEN_IF_EXISTS with OPEN_ACTION_FAIL_IF_NEW is provided:
// nothing in the program creates or replaces a file through this layer.
#include "platform/doscalls.h"
#include "platform/kernel/errno_map.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/whole_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using namespace kernel;

namespace {

struct FileSlot : SlotBase {
    int fd = -1;
};

using FileTable = HandleTable<FileSlot, HandleKind::File>;

FileTable& fileTable()
{
    static auto* table = new FileTable;
    return *table;
}

std::unique_lock<std::mutex> lockLive(HFILE hf, FileSlot** slotOut)
{
    return fileTable().lockLive(hf, slotOut);
}

// The original system tells a missing file in an existing directory (file
// not found) from a path whose directory does not exist (path not found).
APIRET missingPathCode(const char* path)
{
    const std::string_view whole(path);
    const auto slash = whole.find_last_of('/');
    const std::string parent(slash == std::string_view::npos ? std::string_view(".")
                                                             : whole.substr(0, slash == 0 ? 1 : slash));
    struct stat st;
    if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// True when some process has the file open for writing.
bool heldOpenForWriting(int fd)
{
    // A lease break would be signalled with SIGIO, whose default action ends
    // the process; SIGURG is ignored by default, and we give the lease back
    // at once anyway.
    fcntl(fd, F_SETSIG, SIGURG);
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

FDATE packDate(const std::tm& t)
{
    const int year = std::clamp(t.tm_year + 1900 - 1980, 0, 127);
    return FDATE{static_cast<USHORT>((year << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday)};
}

FTIME packTime(const std::tm& t)
{
    return FTIME{static_cast<USHORT>((t.tm_hour << 11) | (t.tm_min << 5) | (std::min(t.tm_sec, 59) / 2))};
}

void packStamp(time_t when, FDATE* date, FTIME* time)
{
    std::tm t{};
    if (localtime_r(&when, &t) == nullptr || t.tm_year + 1900 < 1980) {
        *date = FDATE{0};
        *time = FTIME{0};
        return;
    }
    *date = packDate(t);
    *time = packTime(t);
}

} // namespace

APIRET DosOpen(PCSZ pszFileName, HFILE* pHf, ULONG* pulAction, ULONG /*cbFile*/, ULONG /*ulAttribute*/,
               ULONG fsOpenFlags, ULONG fsOpenMode, EAOP2* /*peaop2*/)
{
    if (pszFileName == nullptr || pHf == nullptr || pulAction == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (fsOpenFlags != (OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW))
        return ERROR_INVALID_PARAMETER;
    const ULONG access = fsOpenMode & 0x0007;
    const ULONG share = fsOpenMode & 0x0070;
    if (access > OPEN_ACCESS_READWRITE)
        return ERROR_INVALID_ACCESS;
    if (share < OPEN_SHARE_DENYREADWRITE || share > OPEN_SHARE_DENYNONE)
        return ERROR_INVALID_PARAMETER;

    const int accessFlag = access == OPEN_ACCESS_READONLY    ? O_RDONLY
                           : access == OPEN_ACCESS_WRITEONLY ? O_WRONLY
                                                             : O_RDWR;
    int fd = -1;
    const int opened = files::OpenRegularFile(pszFileName, accessFlag, &fd);
    // The original system refuses to open a directory as a file; a FIFO, a
    // device or a socket in the database's place is refused the same way.
    if (opened == files::NotARegularFile)
        return ERROR_ACCESS_DENIED;
    if (opened != 0)
        return opened == ENOENT ? missingPathCode(pszFileName) : apiretFromErrno(opened);

    if (share == OPEN_SHARE_DENYWRITE && access == OPEN_ACCESS_READONLY && heldOpenForWriting(fd)) {
        close(fd);
        return ERROR_SHARING_VIOLATION;
    }

    const HFILE hf = fileTable().allocate([fd](FileSlot& slot) { slot.fd = fd; });
    if (hf == NULLHANDLE) {
        close(fd);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    *pHf = hf;
    *pulAction = FILE_EXISTED;
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, void* pInfo, ULONG cbInfoBuf)
{
    FileSlot* slot = nullptr;
    auto lock = lockLive(hf, &slot);
    if (!lock)
        return ERROR_INVALID_HANDLE;
    if (ulInfoLevel != FIL_STANDARD)
        return ERROR_INVALID_LEVEL;
    if (pInfo == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (cbInfoBuf < sizeof(FILESTATUS3))
        return ERROR_BUFFER_OVERFLOW;

    struct stat st;
    if (fstat(slot->fd, &st) != 0)
        return apiretFromErrno(errno);
    // The record has 32 bits for the size; a size it cannot hold is an error,
    // never a wrong number.
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFFull)
        return ERROR_INVALID_PARAMETER;

    FILESTATUS3 info{};
    // Linux keeps no creation time in stat; the last change stands for it.
    packStamp(st.st_mtime, &info.fdateCreation, &info.ftimeCreation);
    packStamp(st.st_atime, &info.fdateLastAccess, &info.ftimeLastAccess);
    packStamp(st.st_mtime, &info.fdateLastWrite, &info.ftimeLastWrite);
    info.cbFile = static_cast<ULONG>(st.st_size);
    const auto allocated = static_cast<unsigned long long>(st.st_blocks) * 512ull;
    info.cbFileAlloc = static_cast<ULONG>(std::min(allocated, 0xFFFFFFFFull));
    info.attrFile = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? FILE_READONLY : FILE_NORMAL;
    *static_cast<FILESTATUS3*>(pInfo) = info;
    return NO_ERROR;
}

APIRET DosRead(HFILE hf, void* pBuffer, ULONG cbRead, ULONG* pcbActual)
{
    if (pcbActual == nullptr || (pBuffer == nullptr && cbRead > 0))
        return ERROR_INVALID_PARAMETER;
    *pcbActual = 0;
    FileSlot* slot = nullptr;
    auto lock = lockLive(hf, &slot);
    if (!lock)
        return ERROR_INVALID_HANDLE;

    // One call delivers everything up to cbRead or the end of the file, as on
    // the original system; Linux may hand a large read out in pieces.
    auto* out = static_cast<char*>(pBuffer);
    ULONG done = 0;
    while (done < cbRead) {
        const std::size_t chunk = std::min<std::size_t>(cbRead - done, 1u << 30);
        const ssize_t n = read(slot->fd, out + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *pcbActual = done;
            return apiretFromErrno(errno);
        }
        if (n == 0)
            break;
        done += static_cast<ULONG>(n);
    }
    *pcbActual = done;
    return NO_ERROR;
}

APIRET DosClose(HFILE hf)
{
    int fd = -1;
    {
        FileSlot* slot = nullptr;
        auto lock = lockLive(hf, &slot);
        if (!lock)
            return ERROR_INVALID_HANDLE;
        fd = slot->fd;
        slot->fd = -1;
        slot->open = false;
    }
    fileTable().recycle(hf);
    // The descriptor is gone after close even when it reports an error.
    return close(fd) == 0 || errno == EINTR ? NO_ERROR : apiretFromErrno(errno);
}
