/*
 * Fills a menu with transpositions and converts between its entry numbers and the choice numbers
 * the engine uses. Both directions run through mapped.
 */
#include "gui/panes/layer/PitchTransposeMenu.h"

#include "gui/panes/layer/ZoomPageControls.h"

#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstdio>

PitchTransposeMenu::PitchTransposeMenu(int x, int y, CControlListener* listener, int32_t tag, int width,
                                       Coding codingIn)
    : GOPopupMenuWithUpDownArrows(x, y, listener, tag, width, 0, 1, 0, nullptr, nullptr, nullptr), coding(codingIn)
{
    for (int i = 0; i < kEntries; ++i)
    {
        const int semitones = kNoTransposition - i;
        char text[8];
        // Zero is printed without a sign; the longest text, "+24 ", fits with its terminator.
        std::snprintf(text, sizeof(text), semitones == 0 ? "%d " : "%+d ", semitones);
        addEntry(text);
    }
    // Entry 24 is choice 24 in both codings, so default and selection need no mapping.
    setDefaultValue(intToParam(kNoTransposition));
    setCurrentIndex(kNoTransposition, 1);
}

PitchTransposeMenu::~PitchTransposeMenu() = default;

int PitchTransposeMenu::mapped(int n) const
{
    const int clamped = std::clamp(n, 0, kEntries - 1);
    // Entry 20, "+4", is choice 28 when raising and 20 when lowering.
    return coding == Coding::kRaises ? kEntries - 1 - clamped : clamped;
}

int PitchTransposeMenu::getChoice() const
{
    return mapped(getSelectedIndex());
}

void PitchTransposeMenu::showChoice(float value)
{
    setCurrentIndex(mapped(paramToInt(value)), 1);
}

void PitchTransposeMenu::sendChoice(GOPane& page)
{
    sendZoomChange(page, getTag(), intToParam(getChoice()));
}
