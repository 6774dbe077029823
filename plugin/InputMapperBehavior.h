#pragma once

/**
    One live page (or half page) of the input mapper: a block of 25 mapper
    parameters that say which of its slots are switched on and how notes,
    controllers, program changes and the mouse switch them.
*/
class InputMapperBehavior
{
public:
    static constexpr int kParameterCount = 25;
    // Offsets inside the block.
    static constexpr int kMouseOnOff = 1;
    static constexpr int kCcOnOff = 2;
    static constexpr int kProgramChangeOnOff = 3;
    static constexpr int kNoteOnOff = 4;
    static constexpr int kUseStack = 5;
    static constexpr int kMouseMode = 6;
    static constexpr int kCcMode = 7;
    static constexpr int kProgramChangeMode = 8;
    static constexpr int kNoteMode = 9;
    static constexpr int kStepNext = 10;
    static constexpr int kStepPrevious = 11;
    static constexpr int kChannels = 14;
    static constexpr int kFirstSwitch = 16;

    virtual ~InputMapperBehavior() = default;

    /** "Simple", "DualLeft" or "DualRight": the archive element of the block. */
    virtual const char* getName() const = 0;
    /** How many slots the page shows. */
    virtual int getSlotCount() const = 0;
    /** The first slot the page shows. */
    virtual int getFirstSlot() const { return 0; }
    /** Mapper index of the block's first parameter. */
    int getBase() const { return base; }
    /** Mapper index of the switch of slot (0..7). */
    int switchIndex(int slot) const { return base + kFirstSwitch + slot; }

    /**
        The defaults of the block as (mapper index, value) pairs handed to set:
        every parameter 0, the page's own slots on, and controllers, program
        changes and notes allowed to switch them.
    */
    template <typename Set> void resetToDefaults(Set set) const
    {
        for (int k = 0; k < kParameterCount; ++k)
            set(base + k, 0.0f);
        for (int slot = getFirstSlot(); slot < getFirstSlot() + getSlotCount(); ++slot)
            set(switchIndex(slot), 1.0f);
        set(base + kCcOnOff, 1.0f);
        set(base + kProgramChangeOnOff, 1.0f);
        set(base + kNoteOnOff, 1.0f);
    }

protected:
    explicit InputMapperBehavior(int firstIndex) : base(firstIndex) {}

private:
    int base;
};

/** The single live page: eight slots. */
class InputMapperLiveSinglePaneBehavior : public InputMapperBehavior
{
public:
    InputMapperLiveSinglePaneBehavior() : InputMapperBehavior(10) {}
    const char* getName() const override { return "Simple"; }
    int getSlotCount() const override { return 8; }
};

/** The left half of the dual live page: slots 0..3. */
class InputMapperDualLeftPaneBehavior : public InputMapperBehavior
{
public:
    InputMapperDualLeftPaneBehavior() : InputMapperBehavior(35) {}
    const char* getName() const override { return "DualLeft"; }
    int getSlotCount() const override { return 4; }
};

/** The right half of the dual live page: slots 4..7. */
class InputMapperDualRightPaneBehavior : public InputMapperBehavior
{
public:
    InputMapperDualRightPaneBehavior() : InputMapperBehavior(60) {}
    const char* getName() const override { return "DualRight"; }
    int getSlotCount() const override { return 4; }
    int getFirstSlot() const override { return 4; }
};
