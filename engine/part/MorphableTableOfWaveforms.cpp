/*
 * Grows and empties a fixed array of waveform entries, keeping the entry objects for reuse and
 * letting the count decide which of them getEntry hands out.
 */
#include "engine/part/MorphableTableOfWaveforms.h"

#include <new>

UserWaveformTable* MorphableTableOfWaveforms::getEntry(int i) const
{
    return i >= 0 && i < getCount() ? entries[i].get() : nullptr;
}

bool MorphableTableOfWaveforms::ensureCount(int n)
{
    if (n > kMaxEntries) n = kMaxEntries;
    for (int i = getCount(); i < n; ++i)
    {
        if (entries[i] == nullptr)
        {
            entries[i].reset(new (std::nothrow) UserWaveformTable());
            if (entries[i] == nullptr) return false;
        }
        else
            entries[i]->clear();
        // Published only once entry i exists and is empty; when memory runs out, the entries
        // counted so far stay.
        count.store(i + 1, std::memory_order_release);
    }
    return true;
}

void MorphableTableOfWaveforms::releaseEntries()
{
    const int n = getCount();
    count.store(0, std::memory_order_release);
    for (int i = 0; i < n; ++i)
        entries[i]->clear();
}
