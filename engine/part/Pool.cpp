/*
 * Lends out objects that were added beforehand, using one in-use flag per slot and a linear scan
 * from slot 0. Adding fills the slots without gaps, which is why the scans can stop at count. The
 * note and oscillator pools build on the same acquire and release and prepare an object as it is
 * handed out.
 */
#include "engine/part/Pool.h"

#include "content/groove/SlicedLoopOsc.h"

Pool::Pool()
{
    for (int i = 0; i < kCapacity; ++i)
    {
        items[i] = nullptr;
        // Empty slots count as taken until add puts an object there and clears the flag.
        inUse[i] = 1;
    }
}

void* Pool::nextFree(int& pos)
{
    for (int i = pos < 0 ? 0 : pos; i < count; ++i)
        if (inUse[i] == 0)
        {
            // Leaves the cursor behind the hit, so calling again with the same pos walks on
            // through the pool.
            pos = i + 1;
            return items[i];
        }
    return nullptr;
}

void* Pool::nextUsed(int& pos)
{
    for (int i = pos < 0 ? 0 : pos; i < count; ++i)
        if (inUse[i] == 1)
        {
            pos = i + 1;
            return items[i];
        }
    return nullptr;
}

int Pool::add(void* object)
{
    if (object == nullptr) return 0;
    for (int i = 0; i < kCapacity; ++i)
        if (items[i] == nullptr)
        {
            items[i] = object;
            inUse[i] = 0;
            ++count;
            return 1;
        }
    return 0;
}

void* Pool::acquire()
{
    for (int i = 0; i < count; ++i)
        if (inUse[i] == 0)
        {
            inUse[i] = 1;
            return items[i];
        }
    return nullptr;
}

int Pool::indexOf(const void* object) const
{
    if (object == nullptr) return -1;
    for (int i = 0; i < count; ++i)
        if (items[i] == object) return i;
    return -1;
}

int Pool::release(void* object)
{
    const int i = indexOf(object);
    if (i < 0) return 0;
    // Releasing an object that is already free changes nothing and still answers 1.
    inUse[i] = 0;
    return 1;
}

PoolableNote* NotePool::acquireAndReset()
{
    // The cast back from void* relies on addNote having stored a PoolableNote pointer.
    auto* note = static_cast<PoolableNote*>(acquire());
    if (note != nullptr) note->reset(indexOf(note), count);
    return note;
}

int NotePool::releaseNote(PoolableNote* note)
{
    if (note == nullptr) return 0;
    // The oscillators go back first, while the note is still marked in use.
    note->releaseOscillators();
    return release(note);
}

int OscPoolBundle::release(void* object)
{
    int released = 0;
    // The caller need not know which pool lent the object, as a pool that does not hold it answers
    // 0 and stays unchanged.
    for (Pool* pool : pools)
        if (pool != nullptr && pool->release(object) != 0) released = 1;
    return released;
}

SlicedLoopOsc* SlicedLoopOscPool::acquireLoopOsc(float frequency, float sampleRate)
{
    auto* osc = static_cast<SlicedLoopOsc*>(acquire());
    if (osc != nullptr) osc->setSampleRates(frequency, sampleRate);
    return osc;
}
