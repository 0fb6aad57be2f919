// Kernel and runtime operations: semaphores, threads, priority, sleeping and
// files, under the names the program calls them by. Implemented over POSIX and
// the C++ standard library in platform/kernel; no window system involved.
#pragma once

#include "platform/os2def.h"

// Return codes. Where a code has a meaning on the original system, the number
// is that system's, so that a number shown to the user means the same thing.
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FUNCTION = 1;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_INVALID_ACCESS = 12;
inline constexpr APIRET ERROR_WRITE_PROTECT = 19;
inline constexpr APIRET ERROR_NOT_READY = 21;
inline constexpr APIRET ERROR_READ_FAULT = 30;
inline constexpr APIRET ERROR_GEN_FAILURE = 31;
inline constexpr APIRET ERROR_SHARING_VIOLATION = 32;
inline constexpr APIRET ERROR_FILE_EXISTS = 80;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_INTERRUPT = 95;
inline constexpr APIRET ERROR_TOO_MANY_SEMAPHORES = 100;
inline constexpr APIRET ERROR_TOO_MANY_SEM_REQUESTS = 103;
inline constexpr APIRET ERROR_OPEN_FAILED = 110;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_DISK_FULL = 112;
inline constexpr APIRET ERROR_INVALID_LEVEL = 124;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr APIRET ERROR_NOT_OWNER = 288;
inline constexpr APIRET ERROR_TOO_MANY_POSTS = 298;
inline constexpr APIRET ERROR_ALREADY_POSTED = 299;
inline constexpr APIRET ERROR_ALREADY_RESET = 300;
inline constexpr APIRET ERROR_SEM_BUSY = 301;
inline constexpr APIRET ERROR_TIMEOUT = 640;

// ---- Semaphores -----------------------------------------------------------

inline constexpr ULONG DC_SEM_SHARED = 0x01;
inline constexpr ULONG SEM_IMMEDIATE_RETURN = 0;
inline constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;

// Semaphores are private to the process and unnamed: a name or DC_SEM_SHARED
// gives ERROR_INVALID_PARAMETER. Closing a semaphore that threads wait on is
// allowed and wakes them; their wait or request returns ERROR_INVALID_HANDLE.
// A stale or unknown handle always gives ERROR_INVALID_HANDLE.
//
// Event semaphores: a post raises the post count (ERROR_ALREADY_POSTED when it
// was above 0 already, the count still rises); a reset reports the count it
// had (ERROR_ALREADY_RESET when that was 0); a wait returns once the count is
// above 0 or a post happened while it waited, and leaves the count as it is.
APIRET DosCreateEventSem(PCSZ pszName, HEV* phev, ULONG flAttr, BOOL fState);
APIRET DosPostEventSem(HEV hev);
APIRET DosResetEventSem(HEV hev, ULONG* pulPostCt);
APIRET DosQueryEventSem(HEV hev, ULONG* pulPostCt);
APIRET DosWaitEventSem(HEV hev, ULONG ulTimeout);
APIRET DosCloseEventSem(HEV hev);

// Mutex semaphores are never recursive: a request by the owner fails at once
// with ERROR_TOO_MANY_SEM_REQUESTS. A request returns NO_ERROR when the caller
// now owns the semaphore and ERROR_TIMEOUT when the time ran out (at once for
// SEM_IMMEDIATE_RETURN). A release by a thread that does not own it gives
// ERROR_NOT_OWNER and changes nothing.
APIRET DosCreateMutexSem(PCSZ pszName, HMTX* phmtx, ULONG flAttr, BOOL fState);
APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout);
APIRET DosReleaseMutexSem(HMTX hmtx);
APIRET DosCloseMutexSem(HMTX hmtx);

// ---- Threads ----------------------------------------------------------------

inline constexpr ULONG PRTYS_PROCESS = 0;
inline constexpr ULONG PRTYS_PROCESSTREE = 1;
inline constexpr ULONG PRTYS_THREAD = 2;
inline constexpr ULONG PRTYC_NOCHANGE = 0;
inline constexpr ULONG PRTYC_IDLETIME = 1;
inline constexpr ULONG PRTYC_REGULAR = 2;
inline constexpr ULONG PRTYC_TIMECRITICAL = 3;
inline constexpr ULONG PRTYC_FOREGROUNDSERVER = 4;

// The runtime's thread start: returns the new thread's id, or -1 when the
// thread could not be started. pStack is accepted and ignored, as the stack
// is always supplied by the system.
int _beginthread(void (*start)(void*), void* pStack, unsigned stackSize, void* arg);
// Ends the calling thread; does not return.
[[noreturn]] void _endthread();

APIRET DosSleep(ULONG msec);
APIRET DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG id);

// ---- Files ------------------------------------------------------------------

inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr ULONG FIL_STANDARD = 1;
inline constexpr ULONG FILE_EXISTED = 1;
inline constexpr ULONG FILE_READONLY = 0x0001;

struct FDATE {
    USHORT value;
};
struct FTIME {
    USHORT value;
};

struct FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
};
static_assert(sizeof(FILESTATUS3) == 24);

struct EAOP2;

APIRET DosOpen(PCSZ pszFileName, HFILE* pHf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute,
               ULONG fsOpenFlags, ULONG fsOpenMode, EAOP2* peaop2);
APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, void* pInfo, ULONG cbInfoBuf);
APIRET DosRead(HFILE hf, void* pBuffer, ULONG cbRead, ULONG* pcbActual);
APIRET DosClose(HFILE hf);

// The full path of the running program, as the original runtime handed it to
// main in argv[0]. Fills at most cb bytes including the NUL; returns
// ERROR_FILENAME_EXCED_RANGE when it does not fit.
APIRET DosQueryProgramPath(char* pszPath, ULONG cb);
