/*
 * Puts up to four pages behind one radio bar and opens on the mixer. The constructor takes over
 * the caller's reference to the mixer and effects pages, but adds its own to the live and stack
 * pages, which another owner keeps too. The destructor takes the shown page out first and then
 * gives back one reference for each page and for the bar's strip.
 */
#include "gui/panes/master/MultiPages.h"

#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/effects/EffectsPaneGroup.h"
#include "gui/panes/master/EightPartMixerPane.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "platform/gui/CBitmap.h"

namespace
{
const char* const kMultiPageNames[MultiPages::kPageCount] = {"Mixer", "Effects", "Live", "Stack"};
// The bar sits top right, clear of the mixer's strips and the racks' rows.
constexpr int kMultiBarDx = 1160 - 20 - MultiPages::kPageCount * 60, kMultiBarDy = 8;
} // namespace

MultiPages::MultiPages(int x, int y, GOControlListener* parent, EightPartMixerPane* mixerPage,
                       EffectsPaneGroup* effectsPage, GOPane* livePage, GOPane* stackPage)
    : TabbedPaneWithRadioBar(kPageCount, makeStrip(kPageCount * 60, 18, kPageCount, kPageCount, kMultiPageNames),
                             x + kMultiBarDx, y + kMultiBarDy, parent, -1, nullptr),
      mixer(mixerPage), effects(effectsPage), live(livePage), stack(stackPage)
{
    // The strip is made inside the initialiser list, so its pointer is fetched back from the bar
    // here; the destructor needs it for forget().
    if (getBar() != nullptr) barStrip = getBar()->getBackground();
    addTab(mixer, kMultiPageNames[kMixerPage]);
    addTab(effects, kMultiPageNames[kEffectsPage]);
    // Pairs with the forget() in the destructor.
    for (GOPane* page : {live, stack})
        if (page != nullptr) page->remember();
    addTab(live, kMultiPageNames[kLivePage]);
    addTab(stack, kMultiPageNames[kStackPage]);
    selectTab(kMixerPage, false);
}

MultiPages::~MultiPages()
{
    // The pages are counted objects, as the main pane's other pages.
    if (GOPane* shown = getPage(getCurrentIndex())) removePane(shown, true);
    if (mixer != nullptr) mixer->forget();
    if (effects != nullptr) effects->forget();
    for (GOPane* page : {live, stack})
        if (page != nullptr) page->forget();
    if (barStrip != nullptr) barStrip->forget();
}
