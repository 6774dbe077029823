/*
 * Passes texts and a shared record from posting threads to one reader without a lock. A post makes
 * the slot's sequence odd, writes the text words, makes it even again and only then raises the
 * pending flag. A take clears the flag, copies the words and accepts the copy only if the sequence
 * was even and did not change.
 */
#include "engine/part/GuiMessageSlots.h"

#include "foundation/XjString.h"

#include <algorithm>
#include <cstring>

namespace
{
// How often a post tries to get a slot that another post is writing, and a take to read a stable text.
constexpr int kWriteTries = 64;
constexpr int kReadTries = 16;
} // namespace

// Claims the slot by moving its sequence from even to odd. The weak exchange may fail even without
// a rival, which is one more reason for the loop; after success the caller must add 1 again or the
// slot stays locked.
bool GuiMessageSlots::beginWrite(Slot& s)
{
    for (int tries = 0; tries < kWriteTries; ++tries)
    {
        uint32_t sequence = s.sequence.load(std::memory_order_relaxed);
        if ((sequence & 1u) == 0 &&
            s.sequence.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acq_rel,
                                             std::memory_order_relaxed))
        {
            // Keeps the text stores that follow from being seen ahead of the odd sequence; it
            // pairs with the acquire fence in take.
            std::atomic_thread_fence(std::memory_order_release);
            return true;
        }
    }
    return false;
}

bool GuiMessageSlots::post(int slot, const char* text)
{
    if (slot < 0 || slot >= kSlotCount) return false;
    Slot& s = slots[slot];
    if (!beginWrite(s)) return false;
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > size_t(kTextCapacity - 1))
    {
        length = size_t(kTextCapacity - 1);
        // A cut never splits a UTF-8 sequence.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80)
            --length;
    }
    for (size_t w = 0; w * 8 < length; ++w)
    {
        // Zeroed because the last word may be partly filled: 11 bytes take two words, the second
        // with only 3 bytes of text.
        uint64_t word = 0;
        std::memcpy(&word, text + w * 8, std::min<size_t>(8, length - w * 8));
        s.words[w].store(word, std::memory_order_relaxed);
    }
    s.length.store(uint32_t(length), std::memory_order_relaxed);
    s.sequence.fetch_add(1, std::memory_order_release);
    s.pending.store(true, std::memory_order_release);
    return true;
}

// The slot's text is left alone, so the next take returns the earlier text along with the record.
// Record and value are single fields, so a later call for any slot replaces them.
bool GuiMessageSlots::postRecord(int slot, void* newRecord, int newValue)
{
    if (slot < 0 || slot >= kSlotCount) return false;
    record.store(newRecord, std::memory_order_relaxed);
    value.store(static_cast<float>(newValue), std::memory_order_relaxed);
    slots[slot].pending.store(true, std::memory_order_release);
    return true;
}

bool GuiMessageSlots::isPending(int slot) const
{
    return slot >= 0 && slot < kSlotCount && slots[slot].pending.load(std::memory_order_acquire);
}

bool GuiMessageSlots::take(int slot, XjString& text)
{
    void* ignoredRecord = nullptr;
    float ignoredValue = 0.0f;
    return take(slot, text, ignoredRecord, ignoredValue);
}

bool GuiMessageSlots::take(int slot, XjString& text, void*& recordOut, float& valueOut)
{
    if (slot < 0 || slot >= kSlotCount) return false;
    Slot& s = slots[slot];
    // Cleared before the copy, so a post that finishes during it raises the flag again and its
    // text is not lost.
    if (!s.pending.exchange(false, std::memory_order_acq_rel)) return false;
    recordOut = record.load(std::memory_order_relaxed);
    valueOut = value.load(std::memory_order_relaxed);
    char copy[kTextCapacity];
    for (int tries = 0; tries < kReadTries; ++tries)
    {
        const uint32_t before = s.sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) continue;
        // A post may be changing the length at this moment; the clamp keeps the copy inside the
        // buffer until the sequence check rejects it.
        const uint32_t length = std::min<uint32_t>(s.length.load(std::memory_order_relaxed), kTextCapacity - 1);
        for (uint32_t w = 0; w * 8 < length; ++w)
        {
            const uint64_t word = s.words[w].load(std::memory_order_relaxed);
            std::memcpy(copy + w * 8, &word, std::min<uint32_t>(8, length - w * 8));
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s.sequence.load(std::memory_order_relaxed) == before)
        {
            copy[length] = 0;
            text = copy;
            return true;
        }
    }
    // A post is rewriting the text: it marks the slot pending again when it is done.
    s.pending.store(true, std::memory_order_release);
    return false;
}
