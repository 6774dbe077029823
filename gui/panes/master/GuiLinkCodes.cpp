/*
 * Translates between a place in the editor and a pair of numbers, a layer and a page code. encode
 * turns a screen into one pair, and decode turns a pair back into a screen. The two are not exact
 * inverses: decode accepts ranges of codes that lead to the same screen, while encode gives a
 * single code for each. The part number is not carried, so decode goes to the first part's tab.
 */
#include "gui/panes/master/GuiLinkCodes.h"

#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"

namespace GuiLinkCodes
{
namespace
{
constexpr int kMultiMixer = 1;
constexpr int kSystem = 9;
constexpr int kMultiBrowser = 10;
constexpr int kOrb = 20;
constexpr int kCustom = 21;
constexpr int kArp = 22;
constexpr int kMainLayers = 23;
constexpr int kCommonRack = 24;
constexpr int kAuxRack = 25;
constexpr int kBrowser = 26;
constexpr int kMainInfo = 31;
constexpr int kVel = 32;
constexpr int kLayerRack = 44;
constexpr int kLayerEdit = 50;
} // namespace

// Codes that open a layer's own tab. 44, the layer's effects rack, is left out because decode
// sends it to the effects page; 50, which encode writes for a layer, is inside the 50 to 58 range.
bool isLayerCode (int page)
{
    return (page >= 27 && page <= 30) || (page >= 40 && page <= 43) || page == 45 || page == 46
           || (page >= 50 && page <= 58) || (page >= 60 && page <= 66) || (page >= 80 && page <= 83);
}

std::pair<int, int> encode (const GuiLinkScreen& screen)
{
    const std::pair<int, int> none { kNoLayer, kNoPage };
    if (screen.topTab == MasterPaneTab::kMulti)
        return { kNoLayer, kMultiMixer };
    if (screen.topTab == MasterPaneTab::kSystem)
        return { kNoLayer, kSystem };
    if (screen.topTab == MasterPaneTab::kMultiBrowser)
        return { kNoLayer, kMultiBrowser };
    // Tabs that are neither handled above nor part tabs have no code. From here on, the part's
    // page decides.
    if (! MasterPaneTab::isPartTab (screen.topTab))
        return none;
    switch (screen.partPage)
    {
    case SynthEnginePane::kOrbPage: return { kNoLayer, kOrb };
    case SynthEnginePane::kMainPage:
        // The switch's position picks the code; an unknown one counts as the layer overview.
        return { kNoLayer, screen.mainPosition == PerPartMainPane::kInfoPosition ? kMainInfo : kMainLayers };
    case SynthEnginePane::kArpPage: return { kNoLayer, kArp };
    case SynthEnginePane::kVelPage: return { kNoLayer, kVel };
    case SynthEnginePane::kBrowserPage: return { kNoLayer, kBrowser };
    case SynthEnginePane::kCustomPage: return { kNoLayer, kCustom };
    case SynthEnginePane::kEffectsPage:
        if (screen.effectsPage == SynthEnginePane::kAuxRackPage)
            return { kNoLayer, kAuxRack };
        if (screen.effectsPage == SynthEnginePane::kCommonRackPage)
            return { kNoLayer, kCommonRack };
        // Effects pages count layers from 1 and the pair counts from 0, so effects page 3 becomes
        // { 2, 44 }.
        if (screen.effectsPage >= 1 && screen.effectsPage <= 4)
            return { screen.effectsPage - 1, kLayerRack };
        return none;
    default:
        break;
    }
    // Relies on the four layer pages being numbered in a row. The third gives layer 2 and { 2, 50
    // }, provided the screen has at least three layers.
    const int layer = screen.partPage - SynthEnginePane::kLayerAPage;
    // The layer's page is its Edit page, with the LFO group on its first page.
    if (layer >= 0 && layer < 4 && layer < screen.layerCount)
        return { layer, kLayerEdit };
    return none;
}

// Starts from a default screen, so nothing of the caller's earlier contents survives. The layer is
// looked at only for codes that need one; the rest accept any value.
bool decode (int layer, int page, GuiLinkScreen& screen)
{
    screen = GuiLinkScreen();
    // All of 1 to 8 open the mixer tab, though encode only writes 1.
    if (page >= 1 && page <= 8)
    {
        screen.topTab = MasterPaneTab::kMulti;
        return true;
    }
    if (page == kSystem || page == kMultiBrowser)
    {
        screen.topTab = page == kSystem ? MasterPaneTab::kSystem : MasterPaneTab::kMultiBrowser;
        return true;
    }
    screen.topTab = MasterPaneTab::kFirstPart;
    switch (page)
    {
    case kOrb: screen.partPage = SynthEnginePane::kOrbPage; return true;
    case kCustom: screen.partPage = SynthEnginePane::kCustomPage; return true;
    case kArp: screen.partPage = SynthEnginePane::kArpPage; return true;
    case kMainLayers:
    case kMainInfo:
        screen.partPage = SynthEnginePane::kMainPage;
        screen.mainPosition = page == kMainInfo ? PerPartMainPane::kInfoPosition : PerPartMainPane::kLayerOverviewPosition;
        return true;
    case kVel: screen.partPage = SynthEnginePane::kVelPage; return true;
    case kBrowser: screen.partPage = SynthEnginePane::kBrowserPage; return true;
    case kCommonRack:
    case kAuxRack:
        screen.partPage = SynthEnginePane::kEffectsPage;
        screen.effectsPage = page == kAuxRack ? SynthEnginePane::kAuxRackPage : SynthEnginePane::kCommonRackPage;
        return true;
    case kLayerRack:
        // The rack needs a real layer, 0 to 3, which becomes effects page 1 to 4.
        if (layer < 0 || layer > 3)
            return false;
        screen.partPage = SynthEnginePane::kEffectsPage;
        screen.effectsPage = layer + 1;
        return true;
    default:
        break;
    }
    // Page 62 with layer 1 opens the second layer tab, while page 47 belongs to no range and fails
    // whatever the layer.
    if (! isLayerCode (page) || layer < 0 || layer > 3)
    {
        screen = GuiLinkScreen();
        return false;
    }
    // Every page of a layer lies on its layer tab.
    screen.partPage = SynthEnginePane::kLayerAPage + layer;
    return true;
}
} // namespace GuiLinkCodes
