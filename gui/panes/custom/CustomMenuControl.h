#pragma once

#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"

class CustomControlInfo;
class CustomSkin;

/**
    The menu controls of a custom page: kind 13 (Menu) is a plain menu of the record's choices; kinds 15 (Menu
    with steppers), 22 (Part gain menu), 30 and 31 (Transpose menus) carry previous/next arrows at their right
    end, the skin's "MenuStepper" image when it has one, else the built-in arrows the Settings page's menus
    use. The gain menu lists -24 to +10 dB and carries the part gain's fader position as its value; the
    transpose menus list +24 down to -24 semitones. Each carries the record's label under it (CustomStyledControls).
*/
class CustomMenuControl
{
public:
    /** True for the menu kinds that step with arrows. */
    static bool hasArrows(int kind);
    /**
        Builds record's menu at (x, y) with tag, its changes going to listener: width max(width, 50), one entry
        high (the style's background image, else 18; at least a third of the stepper image and 3/2 of the
        menu font's points), the skin's menu colour, background and font. Values are shown by the caller.
    */
    static GOPopupMenuWithUpDownArrowsWithLabelCompound* build(const CustomControlInfo& record, int x, int y,
                                                               int tag, int width, GOPane* listener,
                                                               const CustomSkin& skin);
};

/** The part gain menu: entries per dB, its value the part gain's fader position. */
class CustomGainMenu : public GOPopupMenuWithUpDownArrowsWithLabelCompound
{
public:
    using GOPopupMenuWithUpDownArrowsWithLabelCompound::GOPopupMenuWithUpDownArrowsWithLabelCompound;
    /** The entry nearest to the dB that fader position shows. */
    void setValue(float position) override;
    /** The fader position of the chosen entry's dB. */
    float getValue() const override;
};
