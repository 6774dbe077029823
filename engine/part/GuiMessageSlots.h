#pragma once

#include <atomic>
#include <cstdint>

class XjString;

/**
    The seven message slots of an engine, handed from the engine's threads to the
    editor's idle without a lock: each slot keeps its text in a fixed buffer of
    atomic words behind a sequence counter (odd while a post writes it), so a post
    never allocates and never waits, and the idle copies a text only when no post
    changed it meanwhile. The pending flag is set after the text is complete.

    Any number of threads may post; two posts that meet on one slot keep the one
    that came first (the other is dropped after a bounded number of tries). Only
    the editor's idle takes.
*/
class GuiMessageSlots
{
public:
    static constexpr int kSlotCount = 7;
    /** Bytes a slot's text keeps (the terminating zero included); a longer text is cut. */
    static constexpr int kTextCapacity = 1024;

    /** Copies text (null: empty) into the slot and marks it pending; false when the slot is out of range or
        another post held it through every try. */
    bool post(int slot, const char* text);
    /** Stores the record and the value shared by all slots and marks the slot pending. */
    bool postRecord(int slot, void* record, int value);
    bool isPending(int slot) const;
    /** Clears a pending slot and copies its text; false when nothing was pending (or the text is being
        rewritten right now, in which case the slot stays pending). */
    bool take(int slot, XjString& text);
    /** take, also giving the record and value of the last postRecord. */
    bool take(int slot, XjString& text, void*& record, float& value);

private:
    static constexpr int kWords = kTextCapacity / 8;
    struct Slot
    {
        std::atomic<uint32_t> sequence{0};
        std::atomic<bool> pending{false};
        std::atomic<uint32_t> length{0};
        std::atomic<uint64_t> words[kWords] = {};
    };
    bool beginWrite(Slot& s);
    Slot slots[kSlotCount];
    std::atomic<void*> record{nullptr};
    std::atomic<float> value{-1.0f};
};
