/*
 * Lists the transpositions from highest to lowest, while the choice numbers exchanged with the
 * owner rise with pitch, so getChoice and showChoice mirror the index in opposite directions.
 */
#include "gui/panes/PitchTransposeMenu.h"

#include "gui/panes/ZoomPageControls.h"

#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstdio>

PitchTransposeMenu::PitchTransposeMenu(int x, int y, CControlListener* listener, int32_t tag, int width)
    : GOPopupMenuWithUpDownArrows(x, y, listener, tag, width, 0, 1, 0, nullptr, nullptr, nullptr)
{
    for (int i = 0; i < kEntries; ++i)
    {
        const int semitones = kNoTransposition - i;
        char text[8];
        std::snprintf(text, sizeof(text), semitones == 0 ? "%d " : "%+d ", semitones);
        addEntry(text);
    }
    setDefaultValue(intToParam(kNoTransposition));
    // The middle entry is its own mirror (48 - 24 = 24), so index and choice number agree here.
    setCurrentIndex(kNoTransposition, 1);
}

PitchTransposeMenu::~PitchTransposeMenu() = default;

int PitchTransposeMenu::getChoice() const
{
    // Entry 0, "+24 ", gives 48 and entry 48 gives 0; an index below 0 counts as entry 0.
    return kEntries - 1 - std::clamp(getSelectedIndex(), 0, kEntries - 1);
}

void PitchTransposeMenu::showChoice(float value)
{
    setCurrentIndex(kEntries - 1 - std::clamp(paramToInt(value), 0, kEntries - 1), 1);
}

void PitchTransposeMenu::sendChoice(GOPane& page)
{
    sendZoomChange(page, getTag(), intToParam(getChoice()));
}
