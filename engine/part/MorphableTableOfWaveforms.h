#pragma once

#include "engine/voice/UserWaveformTable.h"

#include <atomic>
#include <memory>

/**
    An ordered list of up to 17 user waveforms that an oscillator morphs
    through. Entries are made on demand and empty when new; the count is
    published last, so a reader sees only entries that exist.
*/
class MorphableTableOfWaveforms
{
public:
    /** Most entries a table holds; larger indexes act on the last one. */
    static constexpr int kMaxEntries = 17;

    MorphableTableOfWaveforms() = default;
    MorphableTableOfWaveforms(const MorphableTableOfWaveforms&) = delete;
    MorphableTableOfWaveforms& operator=(const MorphableTableOfWaveforms&) = delete;

    /** The number of entries. */
    int getCount() const { return count.load(std::memory_order_acquire); }
    /** Entry i, null at or past the count. */
    UserWaveformTable* getEntry(int i) const;
    /** Appends empty entries until the table holds n (at most kMaxEntries); false when memory is short. */
    bool ensureCount(int n);
    /** Empties every entry (no name, no data) and drops the count to 0; the entry objects stay for reuse. */
    void releaseEntries();

private:
    std::unique_ptr<UserWaveformTable> entries[kMaxEntries];
    std::atomic<int> count{0};
};
