#pragma once

#include "gui/toolkit/GOPopupMenuWithUpDownArrows.h"

class GOPane;

/**
    A transposition menu with step arrows: 49 entries from "+24 " down to "-24 ". Entry i stands
    for the choice number 48 - i (24 is no transposition), so the owner sends the choice number in
    place of the menu's own encoding and shows engine values through showChoice.
*/
class PitchTransposeMenu : public GOPopupMenuWithUpDownArrows
{
public:
    static constexpr int kEntries = 49;
    static constexpr int kNoTransposition = 24;

    /** At (x, y), width wide; listener: the owner page. */
    PitchTransposeMenu(int x, int y, CControlListener* listener, int32_t tag, int width);
    ~PitchTransposeMenu() override;

    /** The choice number of the selected entry. */
    int getChoice() const;
    /** Selects the entry of the choice number that value encodes (clamped to the menu). */
    void showChoice(float value);
    /** Sends the menu's tag with the encoded choice number up from page. */
    void sendChoice(GOPane& page);
};
