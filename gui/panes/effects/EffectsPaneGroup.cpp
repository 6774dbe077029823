/*
 * Builds one rack pane per tab, owns them and passes calls on to them. A background image goes to
 * all the racks, while a meter update goes only to the rack of the current page, since the others
 * are not on show.
 */
#include "gui/panes/effects/EffectsPaneGroup.h"

#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/effects/EffectsRackPane.h"

#include "gui/toolkit/controls/GORadioButtons.h"
#include "platform/gui/CBitmap.h"

#include <string>

namespace
{
const char* const kPageNames[EffectsPaneGroup::kRackPages] = {"Aux 1", "Aux 2", "Aux 3", "Aux 4", "Master"};
/** The rack bar starts right of the racks' preset menu. */
constexpr int kBarDx = 274, kBarDy = 67, kRackDx = 23, kRackDy = 6;
} // namespace

EffectsPaneGroup::EffectsPaneGroup(int x, int y, GOControlListener* parent, XjEngine* master, bool masterVariant)
    : TabbedPaneWithRadioBar(kRackPages, makeStrip(kRackPages * 60, 18, kRackPages, kRackPages, kPageNames), x + kBarDx,
                             y + kBarDy, parent, -1, nullptr)
{
    // The strip was made inside the base initialiser, where no member could keep it, so it is
    // fetched back from the bar for the destructor to release.
    if (getBar() != nullptr) barStrip = getBar()->getBackground();
    for (int page = 0; page < kRackPages; ++page)
    {
        // Page 1 starts at id 453 (384 + 69) and the master page at 314; the offset is 0, so these
        // are also the engine's own ids.
        racks[size_t(page)] = new EffectsRackPane(x + kRackDx, y + kRackDy, this, firstIdOfPage(page), master, 0,
                                                  nullptr, kPageNames[page], -1, masterVariant && page == kMasterPage);
        addTab(racks[size_t(page)], kPageNames[page]);
    }
    selectTab(0, false);
}

EffectsPaneGroup::~EffectsPaneGroup()
{
    if (GOPane* shown = getPage(getCurrentIndex())) removePane(shown, true);
    for (EffectsRackPane* rack : racks) delete rack;
    if (barStrip != nullptr) barStrip->forget();
}

void EffectsPaneGroup::setRackBackground(CBitmap* image, int x, int y)
{
    for (EffectsRackPane* rack : racks)
        if (rack != nullptr) rack->setBackground(image, x, y);
}

EffectsRackPane* EffectsPaneGroup::getRackPane(int page) const
{
    return page >= 0 && page < kRackPages ? racks[size_t(page)] : nullptr;
}

void EffectsPaneGroup::updateMeters()
{
    if (EffectsRackPane* rack = getRackPane(getCurrentIndex())) rack->updateMeters();
}
