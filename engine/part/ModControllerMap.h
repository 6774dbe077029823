#pragma once

/**
    The MIDI assignments of a part's eleven controller sources: per slot the
    MIDI status of the event class (176 control change, 208 channel pressure,
    224 pitch bend) and, for control changes, the controller number.
*/
class ModControllerMap
{
public:
    static constexpr int kSlotCount = 11;

    struct Entry
    {
        int kind = 0;
        int number = 0;
    };

    virtual ~ModControllerMap() = default;

    /** Sets a slot; other indexes are ignored. */
    virtual void setEntry(int index, int kind, int number);
    /** A slot, or an empty entry outside 0..10. */
    Entry getEntry(int index) const;

private:
    Entry slots[kSlotCount];
};
