#pragma once

#include "gui/toolkit/core/GOPane.h"

#include <array>

class GOOnOffButton;
class GOPopupMenu;

/** The actuation of learned live selections: "Latch" and "Touch", and in the full form also "Switch" and "Single Sound". */
class ActuationMenu
{
public:
    /** A menu at (x, y) with the entries of the short (Latch, Touch) or full form. */
    static GOPopupMenu* create (int x, int y, CControlListener* listener, int tag, bool full);
};

/**
    The settings of one behaviour block of the input mapper: which learns
    select parts (controller, program change, note), whether the stack plays
    along in Live mode, the MIDI channel, the actuation of mouse, controller
    and note selections, and how note names and program numbers are shown.
    Every control edits the block's own parameter (first id + offset).
*/
class InputMapperLiveZoomPane : public GOPane
{
public:
    /** Offsets in a behaviour block. */
    static constexpr int kCcOnOff = 2, kProgramOnOff = 3, kNoteOnOff = 4, kStackDuringLive = 5, kMouseMode = 6, kCcMode = 7,
                         kNoteMode = 9, kNoteDisplay = 12, kProgramDisplay = 13, kChannels = 14;
    static constexpr int kWidth = 760, kHeight = 110;

    /** x, y: the pane's top left; firstId: the block's first master id (11, 36 or 61). */
    InputMapperLiveZoomPane (int x, int y, GOControlListener* parent, int firstId);
    ~InputMapperLiveZoomPane() override;

    int getFirstId() const { return firstId; }
    GOOnOffButton* getSwitch (int offset) const;
    GOPopupMenu* getMenu (int offset) const;

private:
    int firstId;
    std::array<GOOnOffButton*, 4> switches{};
    std::array<GOPopupMenu*, 6> menus{};
    std::array<CBitmap*, 4> images{};
};
