#pragma once

#include "foundation/XjArray.h"
#include "foundation/XjString.h"

#include <atomic>
#include <mutex>

/**
    A process-wide stack of short strings kept for reuse by pooled string lists.

    Only strings with a buffer below 20 bytes are kept, so the pool never holds
    large buffers; its storage grows by 4096 pointers and never shrinks.
*/
class XjStringPool : public XjDynArray
{
public:
    XjStringPool();
    /** Deletes the strings it holds. */
    ~XjStringPool() override;

    XjStringPool(const XjStringPool&) = delete;
    XjStringPool& operator=(const XjStringPool&) = delete;

    /** The one pool of the process. */
    static XjStringPool& shared();

    /** Pops a string (still holding its old text), or a new string without buffer when empty. */
    XjString* acquire();
    /** Keeps a short string while pooling is enabled; otherwise deletes it. Null does nothing. */
    void release(XjString* string);

    /** Capacities from this size up are deleted rather than pooled. */
    static constexpr uint32_t kMaxPooledCapacity = 20;

    /** Index of the last string on the stack; -1 when empty. */
    int32_t top = -1;
    /** The stack of string pointers (the array's storage). */
    XjString** stack = nullptr;

private:
    std::mutex mutex;
};

/** Process-wide switch: while clear, released strings are deleted instead of pooled. */
extern std::atomic<bool> gStringPoolingEnabled;
