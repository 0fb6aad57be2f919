// The runtime's thread start and end, and sleeping.
#include "platform/doscalls.h"
#include "platform/test_hooks.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <new>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

struct StartBlock {
    void (*start)(void*);
    void* arg;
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

void* threadMain(void* p)
{
    const StartBlock block = *static_cast<StartBlock*>(p);
    delete static_cast<StartBlock*>(p);
    block.start(block.arg);
    return nullptr;
}

} // namespace

int _beginthread(void (*start)(void*), void* /*pStack*/, unsigned stackSize, void* arg)
{
    if (start == nullptr)
        return -1;
    auto* block = new (std::nothrow) StartBlock{start, arg};
    if (block == nullptr)
        return -1;

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete block;
        return -1;
    }
    // Nobody ever joins a thread of the program: it runs detached, and the
    // end of the process ends it.
    int rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (rc == 0)
        rc = pthread_attr_setstacksize(&attr, threadStackSize(stackSize));
    pthread_t thread;
    if (rc == 0)
        rc = pthread_create(&thread, &attr, threadMain, block);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete block;
        errno = rc;
        return -1;
    }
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
