#pragma once

#include "gui/toolkit/PresetMenu.h"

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

    /** Shows "Equal Temperament", or the base name of the part's tuning file when it has one. */
    void showTuningFile();
    using PresetMenu::valueText;
    /** The shown entry's text into text; kTextValue. */
    int valueText(XjString& text) const;

private:
    XjEngine* part;
};
