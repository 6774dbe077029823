/*
 * Recycles released strings through a mutex-guarded stack laid over the inherited array. release
 * appends to the array and then takes stack and top from it; acquire pops from the same end.
 * Allocating a new string and deleting a rejected one both happen outside the lock.
 */
#include "foundation/XjStringPool.h"

#include "foundation/UnloadRelease.h"

std::atomic<bool> gStringPoolingEnabled{true};

XjStringPool::XjStringPool() : XjDynArray(static_cast<int>(sizeof(XjString*)))
{
    growBy = 4096;
}

XjStringPool::~XjStringPool()
{
    for (int i = 0; i <= top; ++i)
        delete stack[i];
    top = -1;
    stack = nullptr;
}

XjStringPool& XjStringPool::shared()
{
    // Never destroyed with the statics (strings may be released during static destruction); freed at unload.
    static XjStringPool* pool = UnloadRelease::make(pool);
    return *pool;
}

XjString* XjStringPool::acquire()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (top >= 0)
        {
            XjString* string = stack[top];
            --top;
            // count has to follow top down, because the next append goes in at count; a stale
            // count would leave the popped pointer on the stack to be handed out twice.
            count = top + 1;
            return string;
        }
    }
    return new XjString(nullptr);
}

void XjStringPool::release(XjString* string)
{
    if (string == nullptr) return;
    if (gStringPoolingEnabled.load(std::memory_order_relaxed) && string->capacity < kMaxPooledCapacity)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (XjArray::append(&string) != nullptr)
        {
            stack = reinterpret_cast<XjString**>(data);
            top = count - 1;
            return;
        }
    }
    delete string;
}
