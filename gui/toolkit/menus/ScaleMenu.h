#pragma once

#include "gui/toolkit/menus/PresetMenu.h"

class XjEngine;

/**
    The part's tuning-file menu: a preset menu over "Settings Library/Presets/
    Tuning File" in the product's data folder, of ".tun" files. Choosing a file
    hands it to the owner (when the owner reads presets). It shows "Equal
    Temperament" or the part's tuning file.
*/
class ScaleMenu : public PresetMenu
{
public:
    /** The answer of valueText: the menu's value is its text. */
    static constexpr int kTextValue = 9999888;
    static constexpr int kWidth = 100;

    /**
        A menu at (x, y) for part (not owned; may be null), reporting to owner under tag; a chosen file
        reaches the owner's loadPreset with context.
    */
    ScaleMenu(XjEngine* part, int x, int y, GOPane* owner, int tag, int context = 0, int width = kWidth);
    /** Leaves its peer unlinked. */
    ~ScaleMenu() override;

    /** Shows "Equal Temperament", or the base name of the part's tuning file when it has one; so does the peer. */
    void showTuningFile();
    /**
        Links this menu with another of the same part (null: unlinks), so that the scale one of them shows is
        shown by both. A menu has one peer; linking replaces an earlier link on both sides.
    */
    void setPeer(ScaleMenu* other);
    ScaleMenu* getPeer() const { return peer; }
    using PresetMenu::valueText;
    /** The shown entry's text into text; kTextValue. */
    int valueText(XjString& text) const;

private:
    /** Shows the part's tuning file on this menu only. */
    void showOwnTuningFile();

    XjEngine* part;
    ScaleMenu* peer = nullptr;
};
