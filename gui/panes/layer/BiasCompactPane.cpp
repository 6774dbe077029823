/*
 * Shows and edits one bias source through two popup menus and a switch, treating the side and key
 * menus as a single parameter. A choice in either menu is combined by encode and sent up under
 * brTag; a value arriving for brTag is split by decode and selects both menus. The key list runs
 * downwards from 127, so a menu index is 127 minus the key wherever the two are converted.
 */
#include "gui/panes/layer/BiasCompactPane.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/SignalControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float kKeyStep = 0.003937008f;
const CColor kBiasHighlight(94, 182, 255, 255);

GOPopupMenu* makeBiasMenu(int x, int y, CControlListener* listener, int32_t tag)
{
    auto* menu = new GOPopupMenu(x, y, listener, tag, true, false, 0, 87);
    menu->setFontColor(kBiasHighlight);
    return menu;
}
} // namespace

float BiasCompactPane::encode(int key, bool right)
{
    const float n = float(std::clamp(key, 0, 127));
    // Left values fill the lower half of 0..1 and right values the upper half; the small offsets
    // keep left 127 (0.4999) and right 0 (0.5001) on their own sides of 0.5. Key 60 on the right
    // gives about 0.7363, which decode turns into int(188.49) % 128 = 60.
    const float v = right ? n * kKeyStep + 0.5001f : n * kKeyStep - 0.0001f;
    return std::clamp(v, 0.0f, 1.0f);
}

void BiasCompactPane::decode(float value, int& key, bool& right)
{
    right = value >= 0.5f;
    key = std::clamp(int(value * 255.99f) % 128, 0, 127);
}

void BiasCompactPane::noteName(int key, char* buffer, int size)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The key must not be negative, or the remainder would index before the table. Key 61 gives
    // "C#4" and 127 gives "G9".
    std::snprintf(buffer, size_t(size), "%s%d", names[key % 12], key / 12 - 1);
}

BiasCompactPane::BiasCompactPane(int partBase, int biasIndex, int x, int y, GOControlListener* parent)
    : GOPane(parent, partBase), bias(std::clamp(biasIndex, 0, kBiasCount - 1)), brTag(partBase + keyId(bias))
{
    setViewSize(CRect(x, y, x + 230, y + 80), false);
    setMouseableArea(getViewSize());
    // The side menu carries tag -1 because it has no parameter of its own; valueChanged recognises
    // it by pointer.
    sideMenu = makeBiasMenu(x + 22, y + 45, this, -1);
    sideMenu->addEntry("Right");
    sideMenu->addEntry("Left");
    keyMenu = makeBiasMenu(x + 126, y + 45, this, brTag);
    char name[16];
    for (int key = 127; key >= 0; --key)
    {
        noteName(key, name, sizeof(name));
        keyMenu->addEntry(name);
    }
    fourX = new GOTextDisplayOnOff(x + 187, y + 9, 24, 24, this, partBase + fourXId(bias), true, false, false,
                                   kBiasHighlight, CColor(160, 160, 160, 255), kBiasHighlight, CColor(90, 90, 90, 255),
                                   CColor(20, 30, 40, 255), CColor(20, 20, 24, 255), false, 1, 3.0, false);
    fourX->setText("4X");
    addControl(sideMenu);
    addControl(keyMenu);
    addControlAndRegister(fourX);
    // This must come after both menus are filled, since it selects entries in them: C4, right
    // side.
    setParameterValue(brTag, encode(60, true));
}

BiasCompactPane::~BiasCompactPane()
{
    deleteControls();
}

int BiasCompactPane::shownKey() const
{
    // An index below 0 counts as the top entry, key 127.
    return 127 - std::clamp(keyMenu->getSelectedIndex(), 0, 127);
}

bool BiasCompactPane::shownRight() const
{
    return sideMenu->getSelectedIndex() == 0;
}

void BiasCompactPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == sideMenu || control == keyMenu)
    {
        // The two menus make one value: the key (top entry 127) and the side.
        SignalControl br(brTag, encode(shownKey(), shownRight()));
        GOPane::valueChanged(context, &br);
        return;
    }
    GOPane::valueChanged(context, control);
}

void BiasCompactPane::setParameterValue(int tag, float value)
{
    if (tag != brTag)
    {
        GOPane::setParameterValue(tag, value);
        return;
    }
    int key = 0;
    bool right = true;
    decode(value, key, right);
    sideMenu->setCurrentIndex(right ? 0 : 1, 0);
    keyMenu->setCurrentIndex(127 - key, 0);
    sideMenu->setDirty(true);
    keyMenu->setDirty(true);
}
