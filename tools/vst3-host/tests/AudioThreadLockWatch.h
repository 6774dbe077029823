#pragma once

// Watches the blocking lock calls of the threads that mark themselves as audio threads: the test program's
// own pthread_mutex_lock and pthread_rwlock_*lock stand in front of the C library's and count, on a watched
// thread, every call and every call that found the lock held by another thread (a wait). An audio thread
// may only try a lock; any blocking call made there is counted, a wait is one that stalled it.

/** Whether the watch is built in: not under the thread sanitizer, which owns the lock functions itself. */
bool isAudioLockWatchActive();

/** Marks the calling thread as watched while it lives. */
class AudioThreadLockScope
{
public:
    AudioThreadLockScope();
    ~AudioThreadLockScope();
    AudioThreadLockScope(const AudioThreadLockScope&) = delete;
    AudioThreadLockScope& operator=(const AudioThreadLockScope&) = delete;
};

/** What the watched threads did since the last reset. */
struct AudioLockCounts
{
    /** Blocking lock calls. */
    int calls = 0;
    /** Blocking lock calls that found the lock taken by another thread. */
    int waits = 0;
};

AudioLockCounts readAudioLockCounts();
void resetAudioLockCounts();
