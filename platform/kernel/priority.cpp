// Thread priority, mapped onto the calling thread's nice value.
//
// The original system has four classes with 32 levels each. Here a call that
// names a class sets the thread's level within it to delta, taken relative to
// the level the process started with (so the list filler's -10 lowers it and
// the expansion thread's +15 and later 0 raise it and put it back); with
// PRTYC_NOCHANGE the delta is added to the present level. Regular levels -31
// to +31 map onto nice values base+19 .. base-20; idle time is nice 19;
// the two upper classes lie 10 above the regular band.
//
// Lowering a nice value needs privileges that a desktop program usually does
// not have; the call then reports ERROR_ACCESS_DENIED and the thread keeps
// its priority. The program never looks at the result, and nothing it does
// depends on the priority.
#include "platform/doscalls.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr LONG kMaxLevel = 31;

int processBaseNice()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

// Captured while the program starts, before any thread changed its own.
const int g_baseNice = processBaseNice();

struct ThreadPriority {
    ULONG priorityClass = PRTYC_REGULAR;
    LONG level = 0;
};
thread_local ThreadPriority t_priority;

int niceFor(const ThreadPriority& p)
{
    int nice = g_baseNice;
    switch (p.priorityClass) {
    case PRTYC_IDLETIME:
        nice = 19;
        break;
    case PRTYC_REGULAR:
        nice = g_baseNice - p.level * 20 / kMaxLevel;
        break;
    default:
        nice = g_baseNice - 10 - p.level * 10 / kMaxLevel;
        break;
    }
    return std::clamp(nice, -20, 19);
}

} // namespace

APIRET DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG id)
{
    // Only the calling thread's own priority can be changed.
    if (scope != PRTYS_THREAD || id != 0)
        return ERROR_INVALID_PARAMETER;
    if (ulClass > PRTYC_FOREGROUNDSERVER || delta < -kMaxLevel || delta > kMaxLevel)
        return ERROR_INVALID_PARAMETER;

    ThreadPriority wanted = t_priority;
    if (ulClass == PRTYC_NOCHANGE) {
        wanted.level = std::clamp(wanted.level + delta, -kMaxLevel, kMaxLevel);
    } else {
        wanted.priorityClass = ulClass;
        wanted.level = delta;
    }
    // The level is kept even when the system refuses the nice value, so that
    // a later call that goes back to the base level still lands there.
    t_priority = wanted;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceFor(wanted)) != 0)
        return (errno == EACCES || errno == EPERM) ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
    return NO_ERROR;
}
