/*
 * Collects parameter changes and refresh requests from several threads in a fixed table and hands
 * them to a target when drained. A post becomes one 64-bit word that replaces a waiting word of
 * its key or takes an empty entry; if neither works, the overflow flag makes the next drain
 * refresh everything. Words enter and leave by atomic exchange, so one thread alone gets a removed
 * word, and that thread also frees the pane slot the word names. Posts and drains have no effect
 * until the table is enabled.
 */
#include "gui/toolkit/params/ParameterUpdateQueue.h"

#include <bit>

namespace
{
constexpr auto acquire = std::memory_order_acquire;
constexpr auto release = std::memory_order_release;
constexpr auto acquireRelease = std::memory_order_acq_rel;
} // namespace

// The key fills the upper half and the value the lower: key -2 with value 3 gives
// 0xFFFFFFFE00000003, and keyOf turns the upper half back into -2.
uint64_t ParameterUpdateQueue::pack (int key, uint32_t value)
{
    return (uint64_t (uint32_t (key)) << 32) | value;
}

int ParameterUpdateQueue::keyOf (uint64_t word)
{
    return int (uint32_t (word >> 32));
}

uint32_t ParameterUpdateQueue::valueOf (uint64_t word)
{
    return uint32_t (word);
}

ParameterUpdateQueue::ParameterUpdateQueue()
{
    // Relaxed stores are enough here, as no other thread can reach the object during construction.
    for (auto& pane : panes)
        pane.store (nullptr, std::memory_order_relaxed);
    for (auto& entry : entries)
        entry.store (pack (kEmptyKey, 0), std::memory_order_relaxed);
    clearUpdates (0, 0, 0);
}

// Disabling does not empty the table: words already waiting stay and are applied once it is
// enabled again.
void ParameterUpdateQueue::setEnabled (bool shouldBeEnabled)
{
    enabled.store (shouldBeEnabled, release);
}

bool ParameterUpdateQueue::isEnabled() const
{
    return enabled.load (acquire);
}

bool ParameterUpdateQueue::hasOverflowed() const
{
    return overflow.load (acquire);
}

// Reads the entries one after another, so while other threads post the result is not a snapshot of
// one moment.
int ParameterUpdateQueue::countPending() const
{
    int pending = 0;
    for (const auto& entry : entries)
        if (keyOf (entry.load (acquire)) != kEmptyKey)
            ++pending;
    return pending;
}

uint32_t ParameterUpdateQueue::claimPane (GOPane* pane)
{
    if (pane == nullptr)
        return kNoPane;
    for (uint32_t i = 0; i < uint32_t (kEntryCount); ++i)
    {
        // Must be reset for each slot, because a failed exchange overwrites it with the pointer
        // found there.
        GOPane* expected = nullptr;
        if (panes[i].compare_exchange_strong (expected, pane, acquireRelease, acquire))
            return i;
    }
    return kNoPane;
}

// Accepts any word and returns null for other keys and for kNoPane, which lies beyond the pool, so
// callers need not check first. Call it only for a word that is out of the table, or the slot
// could be reused while a waiting word still names it.
GOPane* ParameterUpdateQueue::releasePane (uint64_t word)
{
    const uint32_t slot = valueOf (word);
    if (keyOf (word) != kRefreshPane || slot >= uint32_t (kEntryCount))
        return nullptr;
    return panes[slot].exchange (nullptr, acquireRelease);
}

void ParameterUpdateQueue::postUpdate (int key, float value, GOPane* pointer, int intValue)
{
    if (! enabled.load (acquire) || key == kEmptyKey)
        return;

    // A parameter post must pass a negative intValue, or the integer's bits are stored and later
    // read as a float. A request posted with -1 and -1.0f stores the bits 0xBF800000, which are
    // negative as an int, and apply then ignores it.
    uint32_t payload;
    if (key == kRefreshPane)
    {
        payload = claimPane (pointer);
        // A null pane is no overflow: its word carries kNoPane and drains to nothing. A full pool
        // is one, since a wanted refresh is lost.
        if (pointer != nullptr && payload == kNoPane)
        {
            overflow.store (true, release);
            return;
        }
    }
    else if (intValue >= 0)
        payload = uint32_t (intValue);
    else
        payload = std::bit_cast<uint32_t> (value);

    const uint64_t word = pack (key, payload);
    // Slices skip the replacement because those of several parts wait under the same key, and one
    // part would overwrite another.
    if ((key == kRefreshPartSlice || ! replaceWaiting (key, word)) && ! takeEmptyEntry (word))
    {
        // The word never entered the table, so no drain would give its pane slot back.
        releasePane (word);
        overflow.store (true, release);
    }
}

bool ParameterUpdateQueue::replaceWaiting (int key, uint64_t word)
{
    // The whole table is searched before an empty entry is taken: an empty entry in
    // front of a waiting one would otherwise hold the newer value and be drained first.
    for (auto& entry : entries)
    {
        uint64_t current = entry.load (acquire);
        // A failed exchange reloads current, so the key is tested again; if a drain has emptied
        // the entry meanwhile, the search moves on.
        while (keyOf (current) == key)
        {
            if (entry.compare_exchange_weak (current, word, acquireRelease, acquire))
            {
                // After a successful exchange current still holds the replaced word, whose pane
                // slot is now unused.
                releasePane (current);
                return true;
            }
        }
    }
    return false;
}

bool ParameterUpdateQueue::takeEmptyEntry (uint64_t word)
{
    for (auto& entry : entries)
    {
        uint64_t current = entry.load (acquire);
        // Retries the same entry after a spurious failure and goes on to the next when another
        // thread has filled it.
        while (keyOf (current) == kEmptyKey)
            if (entry.compare_exchange_weak (current, word, acquireRelease, acquire))
                return true;
    }
    return false;
}

void ParameterUpdateQueue::clearUpdates (int key, int low, int high)
{
    const uint64_t empty = pack (kEmptyKey, 0);
    for (auto& entry : entries)
    {
        // Because 0 means the whole table, parameter 0 cannot be cleared on its own.
        if (key == 0)
        {
            releasePane (entry.exchange (empty, acquireRelease));
            continue;
        }
        uint64_t current = entry.load (acquire);
        for (;;)
        {
            // Key and value are checked again after each failed exchange, so a newer word outside
            // the range is kept.
            const int value = int (valueOf (current));
            if (keyOf (current) != key || value < low || value > high)
                break;
            if (entry.compare_exchange_weak (current, empty, acquireRelease, acquire))
            {
                releasePane (current);
                break;
            }
        }
    }
}

void ParameterUpdateQueue::drainUpdates (ParameterUpdateTarget& target)
{
    if (! enabled.load (acquire))
        return;

    // The flag is reset before the refresh, so a post dropped while the refresh runs sets it again
    // for the next drain.
    if (overflow.exchange (false, acquireRelease))
    {
        target.updateAll_PC (-1, 0, -1, nullptr);
        target.paramTitlesChanged();
    }

    const uint64_t empty = pack (kEmptyKey, 0);
    for (auto& entry : entries)
    {
        // A cheap look that spares empty entries the exchange; a word that arrives just afterwards
        // waits for the next drain.
        if (keyOf (entry.load (std::memory_order_relaxed)) == kEmptyKey)
            continue;
        const uint64_t word = entry.exchange (empty, acquireRelease);
        const int key = keyOf (word);
        // The entry may have been cleared between the look and the exchange.
        if (key == kEmptyKey)
            continue;
        // Frees the slot before the target is called, so posts made from within that call can use
        // it.
        GOPane* pane = releasePane (word);
        apply (target, key, valueOf (word), pane);
    }
}

void ParameterUpdateQueue::apply (ParameterUpdateTarget& target, int key, uint32_t value, GOPane* pane)
{
    if (key >= 0)
    {
        target.updateControl (key, std::bit_cast<float> (value));
        return;
    }

    const int number = int (value);
    switch (key)
    {
        case kRefreshPart:
            if (number < 0)
                return;
            target.updateAll_PC (number, 1, -1, nullptr);
            target.paramTitlesChanged();
            return;

        case kRefreshPartExtra:
            if (number < 0)
                return;
            // 80005 splits into part 5 and extra 2.
            target.updateAll_PC (number % kPartFactor, 1, number / kPartFactor, nullptr);
            target.paramTitlesChanged();
            return;

        case kRefreshAll:
            target.updateAll_PC (-1, 0, -1, nullptr);
            target.paramTitlesChanged();
            return;

        case kRefreshPane:
            if (pane != nullptr)
                target.refreshPaneControls (pane);
            return;

        case kRefreshPartSlice:
        {
            if (number < 0)
                return;
            // 162800 splits into part 4 and start 2800.
            const int part = number / kPartFactor;
            int start = number % kPartFactor;
            // Replaces start by the next start. A value of -1 ends the refresh, and the bound on
            // part keeps part x 40000 + start within an int.
            target.updateAll_PC (part, 0, -1, &start);
            // The next slice lands in an entry this drain has passed: one slice per drain.
            if (start >= 0 && start < kPartFactor && part <= (INT32_MAX - start) / kPartFactor)
                postUpdate (kRefreshPartSlice, 0.0f, nullptr, part * kPartFactor + start);
            return;
        }

        default:
            return;
    }
}
