/*
 * Each replaced lock function finds the C library's version through next and hands it, with the
 * matching try function, to watchedLock. There a per-thread flag, set by AudioThreadLockScope,
 * decides whether the call is counted; the two counters are shared by all watched threads.
 */
#include "tools/vst3-host/tests/AudioThreadLockWatch.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__)
#define NIMBRA_LOCK_WATCH 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NIMBRA_LOCK_WATCH 0
#endif
#endif
#ifndef NIMBRA_LOCK_WATCH
// Reached only when neither the compiler's macro nor its feature test reported the thread
// sanitizer.
#define NIMBRA_LOCK_WATCH 1
#endif

namespace
{
thread_local bool watched = false;
std::atomic<int> calls{0};
std::atomic<int> waits{0};
} // namespace

bool isAudioLockWatchActive()
{
    return NIMBRA_LOCK_WATCH != 0;
}

AudioThreadLockScope::AudioThreadLockScope()
{
    watched = true;
}

AudioThreadLockScope::~AudioThreadLockScope()
{
    watched = false;
}

AudioLockCounts readAudioLockCounts()
{
    return {calls.load(), waits.load()};
}

void resetAudioLockCounts()
{
    calls = 0;
    waits = 0;
}

#if NIMBRA_LOCK_WATCH
namespace
{
/** The C library's own entry point of name, looked up once (the lookup takes none of the locks watched). */
template <typename Function>
Function next(std::atomic<Function>& slot, const char* name)
{
    Function f = slot.load(std::memory_order_acquire);
    if (f == nullptr)
    {
        // RTLD_NEXT skips the definitions below; finding those instead would make them call
        // themselves without end. Threads racing here store the same address.
        f = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_release);
    }
    return f;
}

/** Counts a blocking call of a watched thread; a failed try first tells that it would wait. */
template <typename Lock>
int watchedLock(Lock* lock, int (*tryLock)(Lock*), int (*blocking)(Lock*))
{
    if (watched)
    {
        ++calls;
        // A successful try already holds the lock, so the blocking call must be skipped. One free
        // and one held lock give 2 calls and 1 wait.
        if (tryLock(lock) == 0) return 0;
        ++waits;
    }
    return blocking(lock);
}

using MutexFunction = int (*)(pthread_mutex_t*);
using RwFunction = int (*)(pthread_rwlock_t*);
// Constant initialization makes these slots usable by locks taken before dynamic initializers run.
std::atomic<MutexFunction> mutexLock{nullptr};
std::atomic<RwFunction> readLock{nullptr}, writeLock{nullptr};
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
{
    return watchedLock<pthread_mutex_t>(mutex, pthread_mutex_trylock,
                                                        next(mutexLock, "pthread_mutex_lock"));
}

extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept
{
    return watchedLock<pthread_rwlock_t>(lock, pthread_rwlock_tryrdlock,
                                                      next(readLock, "pthread_rwlock_rdlock"));
}

extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept
{
    return watchedLock<pthread_rwlock_t>(lock, pthread_rwlock_trywrlock,
                                                      next(writeLock, "pthread_rwlock_wrlock"));
}
#endif
