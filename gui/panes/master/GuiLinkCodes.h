#pragma once

#include <utility>

/**
    What the editor shows, as far as a GUI link names it: the top tab
    (MasterPaneTab), and on a part tab the part editor's page
    (SynthEnginePane::Page) with the rack page of its Effects page and the
    position of its Main page's switch between the patch information and
    the layer overview.
*/
struct GuiLinkScreen
{
    int topTab = -1;
    int partPage = -1;
    int effectsPage = 0;
    /** The layers the part has; a layer page beyond them names nothing. */
    int layerCount = 4;
    /** The Main page's switch (PerPartMainPane::kInfoPosition or kLayerOverviewPosition); -1 unknown. */
    int mainPosition = -1;

    bool operator== (const GuiLinkScreen& other) const
    {
        return topTab == other.topTab && partPage == other.partPage && effectsPage == other.effectsPage
               && mainPosition == other.mainPosition;
    }
};

/**
    The two-byte GUI-link code of a learned control: a layer byte (0..3, 255
    none) and a page code (0 none) that names the page to bring on screen.
*/
namespace GuiLinkCodes
{
/** The cleared code. */
constexpr int kNoLayer = 255;
constexpr int kNoPage = 0;

/** The code of the screen: (layer, page); (255, 0) when the screen has no code. */
std::pair<int, int> encode (const GuiLinkScreen& screen);
/** The screen a code brings up (layerCount stays 4); false when the code names none. */
bool decode (int layer, int page, GuiLinkScreen& screen);
/** Whether a page code names a layer page (its layer byte holds the layer). */
bool isLayerCode (int page);
} // namespace GuiLinkCodes
