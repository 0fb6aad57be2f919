// The runtime's thread start and end, and sleeping.
#include "platform/doscalls.h"
#include "platform/test_hooks.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

struct StartBlock {
    void (*start)(void*);
    void* arg;
    std::size_t stackSize; // what the caller asked for, allowance included
};

// Ids are handed out once and never reused; 1 is the main thread's.
std::atomic<int> g_nextThreadId{2};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What the caller asks for is what its own frames need, as on the original
// system. Linux keeps more on a thread's stack than that system did (the
// thread descriptor, the static thread-local storage of every loaded library,
// the guard page), so a fixed allowance goes on top. The sanitizers enlarge
// every frame with their red zones and bookkeeping, and a 64 KiB stack that
// is ample in a normal build overflows under them: there the size is
// multiplied.
std::size_t threadStackSize(unsigned requested)
{
    constexpr std::size_t kLinuxAllowance = 256 * 1024;
    constexpr std::size_t kSanitizerFactor = 8;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t size = requested + kLinuxAllowance;
    if (kSanitized)
        size *= kSanitizerFactor;
    size = (size + page - 1) / page * page;
    if (size < static_cast<std::size_t>(PTHREAD_STACK_MIN))
        size = PTHREAD_STACK_MIN;
    return size;
}

// A thread started ahead of time, waiting for the next _beginthread. On a
// machine whose cores are busy a new thread waits for a time slice (about
// 2 ms here), while a waiting thread that is woken runs within tens of
// microseconds; a letter change must not wait for the scheduler. Each
// thread still runs one entry only: it gets its own thread-local storage,
// and ends when its entry ends. A thread inherits the priority of the one
// that starts it, so a spare is handed only to a caller at the priority the
// spare runs at: every entry starts at its caller's priority, as a thread
// started for it would.
struct Spare {
    std::mutex mutex;
    std::condition_variable cv;
    StartBlock job{nullptr, nullptr, 0}; // set once, under mutex
    std::size_t stackSize = 0;
    int nice = 0; // of the thread that started it, which it runs at too
};

std::mutex g_spareMutex;
Spare* g_spare = nullptr; // guarded by g_spareMutex: the one that waits

// A child of fork() has only the thread that forked: the spare it inherits
// by name waits in the parent. The lock is held across the fork, so that the
// child does not inherit it taken by a thread it does not have.
const int g_spareAcrossFork = pthread_atfork([] { g_spareMutex.lock(); }, [] { g_spareMutex.unlock(); },
                                             [] {
                                                 g_spare = nullptr;
                                                 g_spareMutex.unlock();
                                             });

int startThread(std::size_t stackSize, void* (*main)(void*), void* arg)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return EAGAIN;
    // Nobody ever joins a thread of the program: it runs detached, and the
    // end of the process ends it.
    int rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (rc == 0)
        rc = pthread_attr_setstacksize(&attr, stackSize);
    pthread_t thread;
    if (rc == 0)
        rc = pthread_create(&thread, &attr, main, arg);
    pthread_attr_destroy(&attr);
    return rc;
}

void* spareMain(void* p);

// The calling thread's nice value; false when it cannot be read.
bool currentNice(int* nice)
{
    errno = 0;
    *nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0;
}

// Called by _beginthread once the entry is under way, so that the spare
// runs at the caller's priority. When no spare can be started, the next
// _beginthread starts a thread of its own.
void provideSpare(std::size_t stackSize)
{
    {
        std::lock_guard lock(g_spareMutex);
        if (g_spare != nullptr)
            return;
    }
    int nice;
    if (!currentNice(&nice))
        return;
    auto* spare = new (std::nothrow) Spare;
    if (spare == nullptr)
        return;
    spare->stackSize = stackSize;
    spare->nice = nice;
    if (startThread(stackSize, spareMain, spare) != 0)
        delete spare;
}

void* spareMain(void* p)
{
    auto* spare = static_cast<Spare*>(p);
    {
        std::lock_guard lock(g_spareMutex);
        if (g_spare != nullptr) {
            // Another thread made one first.
            delete spare;
            return nullptr;
        }
        g_spare = spare;
    }
    StartBlock job;
    {
        std::unique_lock lock(spare->mutex);
        spare->cv.wait(lock, [spare] { return spare->job.start != nullptr; });
        job = spare->job;
    }
    // The hand-over notified under the mutex and touches spare no more.
    delete spare;
    job.start(job.arg);
    return nullptr;
}

void* threadMain(void* p)
{
    const StartBlock block = *static_cast<StartBlock*>(p);
    delete static_cast<StartBlock*>(p);
    block.start(block.arg);
    return nullptr;
}

void hand(Spare* spare, const StartBlock& job)
{
    std::lock_guard lock(spare->mutex);
    spare->job = job;
    spare->cv.notify_one();
}

void endAtOnce(void*)
{
}

// The waiting spare, taken out of its place, when its stack is big enough
// and it runs at the caller's priority. One that does not fit is ended, so
// that a spare fit for this caller can take its place.
Spare* takeSpare(std::size_t stackSize)
{
    int nice;
    const bool niceKnown = currentNice(&nice);
    Spare* spare;
    {
        std::lock_guard lock(g_spareMutex);
        spare = g_spare;
        g_spare = nullptr;
    }
    if (spare == nullptr)
        return nullptr;
    if (niceKnown && spare->stackSize >= stackSize && spare->nice == nice)
        return spare;
    hand(spare, {endAtOnce, nullptr, spare->stackSize});
    return nullptr;
}

} // namespace

int _beginthread(void (*start)(void*), void* /*pStack*/, unsigned stackSize, void* arg)
{
    if (start == nullptr)
        return -1;
    const std::size_t size = threadStackSize(stackSize);
    if (Spare* spare = takeSpare(size)) {
        hand(spare, {start, arg, size});
    } else {
        auto* block = new (std::nothrow) StartBlock{start, arg, size};
        if (block == nullptr)
            return -1;
        const int rc = startThread(size, threadMain, block);
        if (rc != 0) {
            delete block;
            errno = rc;
            return -1;
        }
    }
    // The next spare is started here, while the entry gets going on another
    // core, and at the caller's priority.
    provideSpare(size);
    return g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
}

void _endthread()
{
    testhooks::threadEnds();
    pthread_exit(nullptr);
}

APIRET DosSleep(ULONG msec)
{
    if (msec == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(msec));
    return NO_ERROR;
}
