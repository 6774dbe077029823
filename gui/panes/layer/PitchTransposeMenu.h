#pragma once

#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"

class GOPane;

/**
    A transposition menu with step arrows: 49 entries from "+24 " down to "-24 ". The owner sends
    the entry's choice number in place of the menu's own encoding and shows engine values through
    showChoice. 24 is no transposition in both codings: a harmony voice's choice n plays n - 24
    semitones (entry i stands for 48 - i), a layer's n plays 24 - n (entry i stands for i).
*/
class PitchTransposeMenu : public GOPopupMenuWithUpDownArrows
{
public:
    static constexpr int kEntries = 49;
    static constexpr int kNoTransposition = 24;

    /** How a choice number reads as semitones. */
    enum class Coding
    {
        kRaises, ///< n - 24 semitones (harmony voices)
        kLowers  ///< 24 - n semitones (a layer's "TuneSemi")
    };

    /** At (x, y), width wide; listener: the owner page. */
    PitchTransposeMenu(int x, int y, CControlListener* listener, int32_t tag, int width, Coding coding);
    ~PitchTransposeMenu() override;

    /** The choice number of the selected entry. */
    int getChoice() const;
    /** Selects the entry of the choice number that value encodes (clamped to the menu). */
    void showChoice(float value);
    /** Sends the menu's tag with the encoded choice number up from page. */
    void sendChoice(GOPane& page);

private:
    /** The entry of choice number n (and the choice of entry n: the mapping is its own inverse). */
    int mapped(int n) const;

    Coding coding;
};
