// The Custom page's Settings switches and frame art over a real part engine: the Arp, Solo and Glide
// switches and the polyphony menu carry the part's values both ways (Glide switches all four layers and
// is lit while any layer glides), drawn as text switches in the page's own layout and with the skin's
// images where a skin file places them; the skin's Settings and Info backgrounds lie behind their pages'
// widgets, the overlays over every page, the splash hot spot asks for the information page, and all of
// them stay inside the page area; with pages the patch's picture is the page's second background. The
// Settings page's menus step with their arrows (the skin's or the built-in ones), wider with pages, inside
// the page area and clear of each other; a short skin background has the strip under it. No two of the
// Settings page's widgets overlap under skins with and without positions and pages: the velocity lock keeps
// its place beside the curve when the page area moves the two.

#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/custom/tests/CustomSkinArt.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/ChoiceValues.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/common/MasterInfoPages.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/common/VelocityCurveAndGlidePane.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "dsp/FaderTaper.h"
#include <functional>
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/menus/ScaleMenu.h"
#include "content/index/ThinningRule.h"
#include "foundation/PreferencesStore.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
void pressArt(CControl* button)
{
    ASSERT_NE(button, nullptr);
    CPoint p = button->getViewSize().getCenter();
    button->onMouseDown(p, kLButton);
    button->onMouseUp(p, 0);
}

/** Renders frame at scale (the frame sized to match). */
std::unique_ptr<CDrawContext> renderArt(CFrame& frame, double scale)
{
    CFrame::setMagnification(scale);
    frame.setSize(std::lround(1160 * scale), std::lround(670 * scale));
    return frame.renderToImage();
}

const CRect kArtPageArea(CustomPane::kOriginX, CustomPane::kOriginY, CustomPane::kPageRight, 660);

bool inPageArea(const CRect& box)
{
    return box.left >= kArtPageArea.left && box.right <= kArtPageArea.right && box.top >= kArtPageArea.top &&
           box.bottom <= kArtPageArea.bottom;
}
} // namespace

class CustomFrameArt : public CustomPage
{
protected:
    int flat(int local) const { return PartEditorIds::partBase(kPagePart) + local; }
    int layerGlide(int layer) const
    {
        return PartEditorIds::layerBase(kPagePart, layer) + CustomSettingsControls::kLayerGlideId;
    }
    CustomSettingsControls& settings() { return *page->getSettingsControls(); }
    /** Gives the part the library "Art" whose skin holds attributes and only the images (name, size, colour). */
    struct Image
    {
        const char* name;
        int width, height;
        CColor colour;
    };
    void useArtSkin(const std::string& attributes, const std::vector<Image>& images)
    {
        std::filesystem::remove_all(folder + "/Art/Custom Graphics"); // the last skin's images go
        useLibrarySkin("Art", attributes, [&](const std::string& skinFolder) {
            for (const Image& i : images) writeArtPng(skinFolder + "/" + i.name + ".png", i.width, i.height, i.colour);
        });
        ASSERT_TRUE(page->isFramePlacedBySkin());
    }
    /** Without pages: the three-way switch's cell (0 image, 1 Info, 2 Settings). */
    void showCell(int cell)
    {
        GORadioButtonBar* bar = page->getImageInfoSettingsSwitch();
        ASSERT_NE(bar, nullptr);
        const CRect box = bar->getViewSize();
        CPoint p(box.left + box.getWidth() * (cell + 0.5) / 3.0, box.getCenter().y);
        bar->onMouseDown(p, kLButton);
        bar->onMouseUp(p, 0);
        ASSERT_EQ(page->getShownPage(), cell);
    }
};

TEST_F(CustomFrameArt, TheSwitchesAndPolyphonyMenuCarryThePartsValuesBothWays)
{
    using S = CustomSettingsControls;
    // The page's own layout: drawn text switches, on the Settings page only.
    for (int s = 0; s < S::kSwitchCount; ++s)
    {
        ASSERT_NE(dynamic_cast<GOTextDisplayOnOff*>(settings().getSwitch(S::Switch(s))), nullptr) << s;
        EXPECT_FALSE(settings().getSwitch(S::Switch(s))->isVisible());
    }
    EXPECT_FALSE(settings().getPolyphonyMenu()->isVisible());
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    auto imagePage = renderArt(frame, 1.0);
    showCell(2);
    EXPECT_STREQ(dynamic_cast<GOTextDisplayOnOff*>(settings().getSwitch(S::kArpSwitch))->getTextPointer(), "Arp");
    for (int s = 0; s < S::kSwitchCount; ++s) EXPECT_TRUE(settings().getSwitch(S::Switch(s))->isVisible()) << s;
    EXPECT_TRUE(settings().getPolyphonyMenu()->isVisible());
    // Drawn where they stand, apart from each other and from the other Settings widgets.
    auto settingsPage = renderArt(frame, 1.0);
    EXPECT_TRUE(settingsPage->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-own-settings-1.0.png"));
    std::vector<CRect> boxes = {settings().getPolyphonyMenu()->getViewSize(), page->getGainMenu()->getViewSize(),
                                page->getOctaveMenu()->getViewSize(), settings().getBendUpMenu()->getViewSize(),
                                settings().getBendDownMenu()->getViewSize(), settings().viewArea()};
    for (int s = 0; s < S::kSwitchCount; ++s)
    {
        const CRect box = settings().getSwitch(S::Switch(s))->getViewSize();
        EXPECT_GT(differingPixels(*imagePage, *settingsPage, box), 40) << "switch " << s << " is drawn";
        EXPECT_TRUE(inPageArea(box));
        for (const CRect& other : boxes)
            EXPECT_FALSE(box.rectOverlap(other)) << "switch " << s << " overlaps " << other.left << "," << other.top;
        boxes.push_back(box);
    }
    frame.removeView(page.get(), false);

    // A click sends the switch's part value up the chain; Glide goes up as itself, for the part editor.
    struct Case
    {
        S::Switch which;
        std::vector<int> tags;
    };
    const Case cases[] = {{S::kArpSwitch, {flat(S::kArpId)}},
                          {S::kSoloSwitch, {flat(S::kSoloId)}},
                          {S::kGlideSwitch, {-1}}};
    for (const Case& c : cases)
        for (float expected : {1.0f, 0.0f})
        {
            SCOPED_TRACE(std::to_string(c.which) + " to " + std::to_string(expected));
            top.last.clear();
            pressArt(settings().getSwitch(c.which));
            for (int tag : c.tags)
            {
                ASSERT_EQ(top.last.count(tag), 1u) << tag;
                EXPECT_FLOAT_EQ(top.last[tag], expected) << tag;
            }
        }

    // The part's values come back: Arp and Solo by their ids, Glide lit while any layer glides.
    page->setParameterValue(flat(S::kArpId), 1.0f);
    page->setParameterValue(flat(S::kSoloId), 1.0f);
    EXPECT_FLOAT_EQ(settings().getSwitch(S::kArpSwitch)->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(settings().getSwitch(S::kSoloSwitch)->getValue(), 1.0f);
    for (int layer : {2, 0})
    {
        part->setParameter(PartEditorIds::kLayerOffset + PartEditorIds::kLayerStride * layer + S::kLayerGlideId, 1.0f);
        page->setParameterValue(layerGlide(layer), 1.0f);
        EXPECT_FLOAT_EQ(settings().getSwitch(S::kGlideSwitch)->getValue(), 1.0f) << "layer " << layer << " glides";
    }
    for (int layer : {2, 0})
    {
        part->setParameter(PartEditorIds::kLayerOffset + PartEditorIds::kLayerStride * layer + S::kLayerGlideId, 0.0f);
        page->setParameterValue(layerGlide(layer), 0.0f);
    }
    EXPECT_FLOAT_EQ(settings().getSwitch(S::kGlideSwitch)->getValue(), 0.0f) << "no layer glides";

    // Polyphony: entry k is k + 1 voices, the part's value as the Main page's menu sends it.
    GOPopupMenu* voices = settings().getPolyphonyMenu();
    ASSERT_EQ(voices->getNbEntries(), 64);
    for (int entry : {0, 7, 63})
    {
        voices->setCurrentIndex(entry, 1);
        page->valueChanged(nullptr, voices);
        EXPECT_FLOAT_EQ(top.last[flat(S::kPolyphonyId)], intToParam(entry)) << entry;
    }
    page->setParameterValue(flat(S::kPolyphonyId), intToParam(3));
    EXPECT_EQ(voices->getCurrentIndex(), 3);
}

TEST_F(CustomFrameArt, ASkinPlacesTheSwitchesAndPolyphonyMenuWithItsImagesAndDrawsThem)
{
    using S = CustomSettingsControls;
    // "ImageInfoSettings" (-10, 5) moves the whole Settings area: its origin is (260, 60).
    const CColor arpColour(220, 40, 40, 255), soloColour(40, 220, 40, 255), glideColour(40, 40, 220, 255);
    useArtSkin("ImageInfoSettingsX='-10' ImageInfoSettingsY='5' ArpX='-300' ArpY='100' SoloX='-100' SoloY='100' "
               "GlideX='-100' GlideY='150' VoiceX='100' VoiceY='200'",
               {{"ArpButton", 24, 40, arpColour}, {"SoloButton", 24, 40, soloColour}, {"GlideButton", 24, 40, glideColour}});
    const struct
    {
        S::Switch which;
        CPoint corner;
        CColor colour;
    } switches[] = {{S::kArpSwitch, CPoint(590, 370), arpColour},
                    {S::kSoloSwitch, CPoint(636, 370), soloColour},
                    {S::kGlideSwitch, CPoint(713, 420), glideColour}};
    EXPECT_EQ(settings().getPolyphonyMenu()->getViewSize().getTopLeft(), CPoint(596, 476));
    for (const auto& s : switches)
    {
        CControl* c = settings().getSwitch(s.which);
        ASSERT_NE(dynamic_cast<GOOnOffButton*>(c), nullptr) << "the skin's image, switch " << s.which;
        EXPECT_EQ(c->getViewSize(), CRect(s.corner.x, s.corner.y, s.corner.x + 24, s.corner.y + 20)) << s.which;
    }
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    auto before = renderArt(frame, 1.0);
    showCell(2);
    for (double scale : {1.0, 1.2})
    {
        auto shown = renderArt(frame, scale);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-skin-switches-" +
                                   (scale == 1.0 ? "1.0" : "1.2") + ".png"));
        for (const auto& s : switches)
        {
            const CRect box = settings().getSwitch(s.which)->getViewSize();
            EXPECT_GT(widgettest::countPixels(*shown, box, s.colour, scale, 6), box.getWidth() * box.getHeight() * scale * scale * 0.8)
                << "switch " << s.which << " at " << scale;
        }
    }
    CFrame::setMagnification(1.0);
    frame.setSize(1160, 670);
    auto settingsShown = frame.renderToImage();
    EXPECT_GT(differingPixels(*before, *settingsShown, settings().getPolyphonyMenu()->getViewSize()), 20)
        << "the polyphony menu is drawn";
    frame.removeView(page.get(), false);

    // The skin's switches carry the part's values like the drawn ones.
    top.last.clear();
    pressArt(settings().getSwitch(S::kArpSwitch));
    EXPECT_FLOAT_EQ(top.last[flat(S::kArpId)], 1.0f);
    pressArt(settings().getSwitch(S::kGlideSwitch));
    EXPECT_FLOAT_EQ(top.last[-1], 1.0f) << "Glide goes up as itself, for the part editor";
}

TEST_F(CustomFrameArt, TheSkinsBackgroundsOverlaysAndSplashHotSpotStandWhereItSaysAndStayInThePage)
{
    const CColor settingsColour(200, 150, 30, 255), infoColour(30, 150, 200, 255), overlayColour(150, 30, 200, 255);
    // Settings background at (270 + 287 - 200, 55 + 170 - 100) = (357, 125); Info background at
    // (270 + 235 - 100 + 20, 55 + 183 - 50 + 10) = (425, 198); overlay 3 at (270 + 400, 55 + 20); the splash hot
    // spot centred on (270 + 100, 55 + 500).
    useArtSkin("SettingsBGX='-200' SettingsBGY='-100' InfoBGX='-100' InfoBGY='-50' InfoX='20' InfoY='10' "
               "OverlayGraphic_3X='400' OverlayGraphic_3Y='20' SplashHotSpotX='100' SplashHotSpotY='500'",
               {{"SettingsBackground", 300, 200, settingsColour},
                {"InfoBackground", 200, 120, infoColour},
                {"OverlayGraphic_3", 60, 30, overlayColour}});
    ASSERT_NE(page->getSettingsBackground(), nullptr);
    ASSERT_NE(page->getInfoBackground(), nullptr);
    EXPECT_EQ(page->getSettingsBackground()->getViewSize(), CRect(357, 125, 657, 325));
    EXPECT_EQ(page->getInfoBackground()->getViewSize(), CRect(425, 198, 625, 318));
    EXPECT_EQ(page->getSettingsLinkArea()->getViewSize(), CRect(357, 125, 657, 325)) << "as large as the background";
    for (int k : {0, 1, 3}) EXPECT_EQ(page->getOverlay(k), nullptr) << "no image for overlay " << k + 1;
    ASSERT_NE(page->getOverlay(2), nullptr);
    EXPECT_EQ(page->getOverlay(2)->getViewSize(), CRect(670, 75, 730, 105));
    EXPECT_FALSE(page->getOverlay(2)->getMouseEnabled());
    ASSERT_NE(page->getSplashHotSpot(), nullptr);
    EXPECT_EQ(page->getSplashHotSpot()->getViewSize(), CRect(329, 514, 411, 596));

    // The backgrounds lie behind their pages' widgets.
    const auto& children = page->getChildren();
    auto order = [&](const CView* v) { return std::find(children.begin(), children.end(), v) - children.begin(); };
    EXPECT_LT(order(page->getSettingsBackground()), order(page->getGainMenu()));
    EXPECT_LT(order(page->getSettingsBackground()), order(settings().getBendUpMenu()));
    EXPECT_LT(order(page->getInfoBackground()), order(page->getInfoText()));

    // Each page shows its own background; the overlay shows on every page. Drawn at both magnifications.
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    for (int cell : {0, 1, 2})
    {
        showCell(cell);
        EXPECT_EQ(page->getSettingsBackground()->isVisible(), cell == 2);
        EXPECT_EQ(page->getSettingsLinkArea()->isVisible(), cell == 2);
        EXPECT_EQ(page->getInfoBackground()->isVisible(), cell == 1);
        EXPECT_TRUE(page->getOverlay(2)->isVisible());
        for (double scale : {1.0, 1.2})
        {
            SCOPED_TRACE("page " + std::to_string(cell) + " at " + std::to_string(scale));
            auto shown = renderArt(frame, scale);
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-skin-art-" + std::to_string(cell) +
                                       (scale == 1.0 ? "-1.0" : "-1.2") + ".png"));
            const CRect overlay = page->getOverlay(2)->getViewSize();
            EXPECT_GT(widgettest::countPixels(*shown, overlay, overlayColour, scale, 6),
                      overlay.getWidth() * overlay.getHeight() * scale * scale * 0.8);
            // A corner strip of each background that no widget covers.
            const CRect settingsCorner(357, 305, 377, 325), infoCorner(605, 298, 625, 318);
            EXPECT_EQ(widgettest::countPixels(*shown, settingsCorner, settingsColour, scale, 6) > 300 * scale * scale,
                      cell == 2);
            EXPECT_EQ(widgettest::countPixels(*shown, infoCorner, infoColour, scale, 6) > 300 * scale * scale, cell == 1);
        }
    }
    CFrame::setMagnification(1.0);
    frame.setSize(1160, 670);
    frame.removeView(page.get(), false);

    // The splash hot spot asks the top pane for its information page.
    top.last.clear();
    pressArt(page->getSplashHotSpot());
    EXPECT_EQ(top.last.count(MasterInfoPages::kShowInformationTag), 1u);

    // Wild positions and sizes stay in the page area; a skin without a hot spot (X not above 0) has none.
    useArtSkin("SettingsBGX='2147483647' SettingsBGY='-99999' InfoBGX='-5000' OverlayGraphic_1X='99999' "
               "OverlayGraphic_1Y='99999' SplashHotSpotX='5000' SplashHotSpotY='-5000'",
               {{"SettingsBackground", 2000, 1500, settingsColour},
                {"InfoBackground", 200, 120, infoColour},
                {"OverlayGraphic_1", 60, 30, overlayColour}});
    for (const CControl* c : {static_cast<const CControl*>(page->getSettingsBackground()),
                              static_cast<const CControl*>(page->getSettingsLinkArea()),
                              static_cast<const CControl*>(page->getInfoBackground()),
                              static_cast<const CControl*>(page->getOverlay(0)),
                              static_cast<const CControl*>(page->getSplashHotSpot())})
    {
        ASSERT_NE(c, nullptr);
        const CRect box = c->getViewSize();
        EXPECT_TRUE(inPageArea(box)) << box.left << "," << box.top << " " << box.right << "," << box.bottom;
    }
    EXPECT_EQ(page->getOverlay(2), nullptr) << "the last skin's overlay is gone with its image";
    useArtSkin("SplashHotSpotX='0' SplashHotSpotY='300'", {});
    EXPECT_EQ(page->getSplashHotSpot(), nullptr);
    EXPECT_EQ(page->getSettingsBackground(), nullptr);
}

TEST_F(CustomFrameArt, TheSettingsBackgroundIsALinkOnlyWhenTheSkinPutsTheArpSwitchOffThePage)
{
    std::vector<std::vector<std::string>> started;
    setWebSiteLauncher([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    page->setPatchUrlLookup([] { return std::string("https://example.com/library"); });
    const struct
    {
        const char* attributes;
        bool opens;
    } cases[] = {{"ArpX='0'", false}, {"ArpX='299'", false}, {"ArpX='300'", true}, {"ArpX='2000'", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        useArtSkin(c.attributes, {{"SettingsBackground", 300, 200, CColor(200, 150, 30, 255)}});
        showCell(2);
        started.clear();
        pressArt(page->getSettingsLinkArea());
        EXPECT_EQ(started.size(), c.opens ? 1u : 0u);
        if (c.opens && !started.empty())
        {
            EXPECT_EQ(started[0].back(), "https://example.com/library");
        }
    }
    setWebSiteLauncher(nullptr);
}

TEST_F(CustomFrameArt, WithPagesThePatchsPictureIsTheSecondBackgroundAtThePagesOrigin)
{
    const CColor pictureColour(30, 200, 90, 255);
    const std::filesystem::path file = std::filesystem::path(folder) / "Paged" / "Pads" / "Green Pad.prt_nbr";
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(widgettest::writeJpegWithCjpeg((file.parent_path() / "default.jpg").string(), 64, 32,
                                               pictureColour.red, pictureColour.green, pictureColour.blue))
        << "cjpeg is needed (libjpeg-turbo-progs)";
    // Without pages the picture has its image page and is no background.
    part->setPatchIdentityFromPath(file.c_str());
    page->setParameterValue(flat(CustomPane::kPatchLoadedId), 1.0f);
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    GOCanvasWithBitmapFromDiskFile* image = page->getPartImage();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!image->isLoaded() && std::chrono::steady_clock::now() < deadline)
    {
        frame.renderToImage();
        page->idle();
    }
    ASSERT_TRUE(image->isLoaded());
    page->idle();
    EXPECT_EQ(page->getSecondBackground(nullptr, nullptr), nullptr);

    usePagedSkin();
    part->setPatchIdentityFromPath(file.c_str());
    page->setParameterValue(flat(CustomPane::kPatchLoadedId), 0.5f);
    image = page->getPartImage();
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (page->getSecondBackground(nullptr, nullptr) == nullptr && std::chrono::steady_clock::now() < again)
    {
        frame.renderToImage();
        page->idle();
    }
    int x = 0, y = 0;
    ASSERT_NE(page->getSecondBackground(&x, &y), nullptr) << "the loaded picture";
    EXPECT_EQ(CPoint(x, y), CPoint(CustomPane::kOriginX, CustomPane::kOriginY));
    // It lies under the user pages: drawn at the page's origin, at both magnifications.
    const CRect picture(x, y, x + image->getViewSize().getWidth(), y + image->getViewSize().getHeight());
    for (double scale : {1.0, 1.2})
    {
        auto shown = renderArt(frame, scale);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-second-background-" +
                                   (scale == 1.0 ? "1.0" : "1.2") + ".png"));
        // The page bar's row lies over its top: its lower half is clear.
        const CRect lower(picture.left, picture.top + picture.getHeight() / 2, picture.right, picture.bottom);
        EXPECT_GT(widgettest::countPixels(*shown, lower, pictureColour, scale, 12),
                  lower.getWidth() * lower.getHeight() * scale * scale * 0.6)
            << scale;
    }
    CFrame::setMagnification(1.0);
    frame.setSize(1160, 670);
    // The MLCC page has no picture under it.
    page->setMlcc(true);
    EXPECT_EQ(page->getSecondBackground(nullptr, nullptr), nullptr);
    page->setMlcc(false);
    EXPECT_NE(page->getSecondBackground(nullptr, nullptr), nullptr);
    frame.removeView(page.get(), false);
}

TEST_F(CustomFrameArt, TheSkinPlacesTheThinningButtonItsLockAndTheScaleMenuAndTheButtonFollowsTheLockAndLayers)
{
    using S = CustomSettingsControls;
    uint32_t mask = 0xDFFFFFFFu;
    page->setPatchLockFlags([&mask] { return &mask; });
    // Without the skin's thinning image there is no thinning button and no lock beside it.
    EXPECT_EQ(settings().getThinningButton(), nullptr);
    EXPECT_EQ(settings().getThinningLock(), nullptr);
    ASSERT_NE(settings().getScaleMenu(), nullptr) << "the scale menu is the page's own";
    {
        // In the page's own layout it stands in the page, clear of the other Settings widgets.
        const CRect own = settings().getScaleMenu()->getViewSize();
        EXPECT_TRUE(inPageArea(own));
        for (const CRect& other : {settings().getPolyphonyMenu()->getViewSize(), page->getGainMenu()->getViewSize(),
                                   page->getOctaveMenu()->getViewSize(), settings().getBendUpMenu()->getViewSize(),
                                   settings().getBendDownMenu()->getViewSize(), settings().viewArea(),
                                   settings().getSwitch(S::kGlideSwitch)->getViewSize()})
            EXPECT_FALSE(own.rectOverlap(other)) << other.left << "," << other.top;
        // And it is drawn, with the scale's name, on the Settings page only.
        CFrame frame(CRect(0, 0, 1160, 670), nullptr);
        frame.addView(page.get());
        auto imagePage = renderArt(frame, 1.0);
        showCell(2);
        auto settingsPage = renderArt(frame, 1.0);
        EXPECT_GT(differingPixels(*imagePage, *settingsPage, own), 40);
        showCell(0);
        frame.removeView(page.get(), false);
    }

    const CColor thinColour(200, 120, 30, 255), lockColour(30, 200, 200, 255);
    useArtSkin("ThinningX='40' ThinningY='300' ScaleX='-200' ScaleY='200'",
               {{"ThinningButton", 30, 40, thinColour}, {"LockButton", 16, 24, lockColour}});
    GOOnOffButton* button = settings().getThinningButton();
    GOOnOffButton* lock = settings().getThinningLock();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(lock, nullptr);
    const CRect thin = button->getViewSize(), locked = lock->getViewSize();
    EXPECT_EQ(thin.getTopLeft(), CPoint(CustomPane::kOriginX + 40, CustomPane::kOriginY + 30 + 300));
    EXPECT_EQ(button->getTag(), flat(S::kThinningButtonId));
    EXPECT_EQ(lock->getTag(), S::kThinLockTag);
    // The lock: 6 pixels right of the button, a quarter of their height difference down.
    EXPECT_DOUBLE_EQ(locked.left, thin.right + 6);
    EXPECT_DOUBLE_EQ(locked.top, thin.top + (thin.getHeight() - locked.getHeight()) * 0.25);
    const CRect scale = settings().getScaleMenu()->getViewSize();
    EXPECT_EQ(scale.getTopLeft(), CPoint(CustomPane::kOriginX + 552 - 200, CustomPane::kOriginY + 250 + 200));
    for (const CRect& box : {thin, locked, scale}) EXPECT_TRUE(inPageArea(box));
    // All three live on the Settings page.
    EXPECT_FALSE(button->isVisible());
    showCell(2);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(lock->isVisible());
    EXPECT_TRUE(settings().getScaleMenu()->isVisible());

    // Lit while the thinning lock's flag is clear: the master lock value sets and clears it.
    EXPECT_FLOAT_EQ(button->getValue(), 0.0f);
    page->setParameterValue(S::kThinLockTag, 1.0f);
    EXPECT_EQ(mask & S::kThinningLockFlag, 0u);
    EXPECT_FLOAT_EQ(button->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(lock->getValue(), 1.0f);
    page->setParameterValue(S::kThinLockTag, 0.0f);
    EXPECT_EQ(mask & S::kThinningLockFlag, S::kThinningLockFlag);
    EXPECT_FLOAT_EQ(button->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(lock->getValue(), 0.0f);

    // Or while layer A or B thins with a rule of its own.
    struct Case
    {
        int layer;
        bool ownRule, on, lit;
    };
    const Case cases[] = {{0, true, true, true}, {1, true, true, true}, {0, false, true, false},
                          {1, true, false, false}, {2, true, true, false}, {3, true, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("layer " + std::to_string(c.layer) + (c.ownRule ? " rule" : " no rule") + (c.on ? " on" : " off"));
        for (int l = 0; l < 4; ++l)
        {
            part->getLayerThinningRule(l) = ThinningRule();
            part->setParameter(S::kLayerThinningId + S::kLayerThinningStride * l, 0.0f);
        }
        if (c.ownRule) part->getLayerThinningRule(c.layer).set(1, 0, 0, 0);
        part->setParameter(S::kLayerThinningId + S::kLayerThinningStride * c.layer, c.on ? 1.0f : 0.0f);
        for (int l : {0, 1}) page->setParameterValue(flat(S::kLayerThinningId + S::kLayerThinningStride * l),
                                                     part->getParameter(S::kLayerThinningId + S::kLayerThinningStride * l));
        EXPECT_FLOAT_EQ(button->getValue(), c.lit ? 1.0f : 0.0f);
    }
}

TEST_F(CustomFrameArt, TheScaleMenuGivesThePartTheChosenTuningFileAppliedByTheScaleScope)
{
    std::string data;
    {
        XjString text;
        part->getDataFolder(text);
        data = text.getText();
    }
    const std::string tunings = data + "/Settings Library/Presets/Tuning File";
    std::filesystem::create_directories(tunings);
    // Key 69 a quarter tone up (the table steps linearly within a semitone).
    std::ofstream(tunings + "/Quarter Up.tun") << "[Tuning]\nnote 69=6950\n";
    const float equal69 = part->getTuningTable().frequencies[69];
    struct Case
    {
        const char* scope;
        float expected69;
    };
    // Patch scope plays the patch's scale; Global leaves the global scale (here none) playing.
    for (const Case& c : {Case{"0", equal69}, Case{"2", float(equal69 * (1.0 + 0.5 * 0.05946))}})
    {
        SCOPED_TRACE(std::string("scope ") + c.scope);
        setPreference("General", "ScaleScope", c.scope, false);
        part->setTuningFile("", true);
        settings().showTuningFile();
        EXPECT_STREQ(settings().getScaleMenu()->getDisplayText(), "Equal Temperament");
        ScaleMenu* menu = settings().getScaleMenu();
        menu->selectFirstPreset();
        EXPECT_NE(std::string(part->getTuningFileName().getText()).find("Quarter Up.tun"), std::string::npos);
        EXPECT_NEAR(part->getTuningTable().frequencies[69], c.expected69, 0.05f);
        EXPECT_STREQ(menu->getDisplayText(), "Quarter Up");
    }
    // A new patch: the menu shows the scale the new patch names.
    part->setTuningFile("", true);
    page->setParameterValue(flat(CustomPane::kPatchLoadedId), 0.25f);
    EXPECT_STREQ(settings().getScaleMenu()->getDisplayText(), "Equal Temperament");
    setPreference("General", "ScaleScope", "2", false);
}

TEST_F(CustomFrameArt, ThePartEditorHandlesTheThinningButtonAndItsLockThroughThePatchLockFlags)
{
    using S = CustomSettingsControls;
    constexpr int kEditorPart = 2;
    SynthEngine engine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    // The patch-lock flags are the part browser's load mask: an empty patch index lets the browser be built.
    SimpleProjectObjectIndex patches(SimpleProjectObjectIndex::LibraryList{}, 0);
    SynthPartBrowserPane::setPatchIndex(&patches);
    struct IndexGone
    {
        ~IndexGone() { SynthPartBrowserPane::setPatchIndex(nullptr); }
    } indexGone;
    CustomChainEnd chain;
    KestrinEnginePane editor(kEditorPart, &engine, &chain);
    auto* custom = dynamic_cast<CustomPane*>(editor.getBuiltPage(SynthEnginePane::kCustomPage));
    ASSERT_NE(custom, nullptr);
    const std::string artLibrary = folder + "/Thin";
    std::filesystem::create_directories(artLibrary + "/Custom Graphics");
    std::ofstream(artLibrary + "/Custom Graphics/Graphics.xml") << "<CustomGraphics ThinningX='40' ThinningY='300'/>";
    writeArtPng(artLibrary + "/Custom Graphics/ThinningButton.png", 30, 40, CColor(200, 120, 30, 255));
    writeArtPng(artLibrary + "/Custom Graphics/LockButton.png", 16, 24, CColor(30, 200, 200, 255));
    engine.setSourceNames("Thin", "Thin Patch");
    custom->setSkinLibraryLookup([artLibrary](const std::string& asked, std::string& out) {
        if (asked != "Thin") return false;
        out = artLibrary;
        return true;
    });
    custom->rebuildPage(true);
    S& controls = *custom->getSettingsControls();
    GOOnOffButton* button = controls.getThinningButton();
    GOOnOffButton* lock = controls.getThinningLock();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(lock, nullptr);
    uint32_t* flags = controls.getLockFlags();
    ASSERT_NE(flags, nullptr) << "the part browser's load mask";
    ASSERT_NE(*flags & S::kThinningLockFlag, 0u) << "thinning is not locked at first";
    const int base = PartEditorIds::partBase(kEditorPart);
    auto layersSent = [&](float value) {
        for (int l = 0; l < 4; ++l)
        {
            const int tag = base + S::kLayerThinningId + S::kLayerThinningStride * l;
            ASSERT_EQ(chain.last.count(tag), 1u) << "layer " << l;
            EXPECT_FLOAT_EQ(chain.last[tag], value) << "layer " << l;
        }
    };

    // The button switches the four layers' thinning; the flag stays as it was.
    pressArt(button);
    layersSent(1.0f);
    EXPECT_FLOAT_EQ(chain.last[base + S::kThinningButtonId], 1.0f);
    EXPECT_NE(*flags & S::kThinningLockFlag, 0u);
    // The lock over a lit button only goes up (the master lock value).
    chain.last.clear();
    pressArt(lock);
    EXPECT_FLOAT_EQ(chain.last[S::kThinLockTag], 1.0f);
    EXPECT_EQ(chain.last.count(base + S::kThinningButtonId), 0u);
    // Switching thinning off releases the lock and sets the flag.
    *flags &= ~S::kThinningLockFlag;
    chain.last.clear();
    pressArt(button);
    layersSent(0.0f);
    EXPECT_FLOAT_EQ(lock->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(chain.last[S::kThinLockTag], 0.0f);
    EXPECT_NE(*flags & S::kThinningLockFlag, 0u);
    // The lock over an unlit button clears the flag and switches thinning on.
    chain.last.clear();
    pressArt(lock);
    EXPECT_FLOAT_EQ(chain.last[S::kThinLockTag], 1.0f);
    EXPECT_EQ(*flags & S::kThinningLockFlag, 0u);
    EXPECT_FLOAT_EQ(button->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(chain.last[base + S::kThinningButtonId], 1.0f);
    layersSent(1.0f);

    // Glide goes through the Main page's all-layers button: each layer's glide switch is a change of its own.
    CControl* glide = controls.getSwitch(S::kGlideSwitch);
    for (float value : {1.0f, 0.0f})
    {
        chain.last.clear();
        pressArt(glide);
        for (int l = 0; l < 4; ++l)
        {
            const int tag = PartEditorIds::layerBase(kEditorPart, l) + S::kLayerGlideId;
            ASSERT_EQ(chain.last.count(tag), 1u) << "layer " << l;
            EXPECT_FLOAT_EQ(chain.last[tag], value) << "layer " << l;
        }
        EXPECT_FLOAT_EQ(glide->getValue(), value);
    }
}

namespace
{
/** Presses the menu's arrows in their lower (next entry) or upper half. */
void pressMenuArrow(GOPopupMenuWithUpDownArrows* menu, bool next)
{
    ASSERT_NE(menu->getArrows(), nullptr);
    auto* arrows = dynamic_cast<CControl*>(menu->getArrows());
    ASSERT_NE(arrows, nullptr);
    const CRect box = arrows->getViewSize();
    ASSERT_GT(box.getHeight(), 2.0) << "the arrows have a size";
    CPoint p(box.getCenter().x, next ? box.bottom - 1 : box.top + 1);
    arrows->onMouseDown(p, kLButton);
    arrows->onMouseUp(p, 0);
}
} // namespace

TEST_F(CustomFrameArt, TheSettingsMenusStepWithTheirArrowsAndAreWiderWithPagesInsideThePageAreaApart)
{
    using S = CustomSettingsControls;
    FrameMenuImageArchive archive;
    const CColor stepperColour(240, 200, 30, 255);
    struct Case
    {
        bool pages, stepper;
    };
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}})
    {
        SCOPED_TRACE(std::string(c.pages ? "pages" : "no pages") + (c.stepper ? ", skin's arrows" : ", built-in arrows"));
        std::vector<Image> images;
        if (c.stepper) images.push_back({"MenuStepper", 12, 45, stepperColour});
        // The velocity view and the scale menu placed below the menus' rows.
        useArtSkin(std::string(c.pages ? "ImageInfoSettings='FixedImageMultiPages' " : "") +
                       "VelCurveY='150' ScaleX='-300' ScaleY='60'",
                   images);
        ASSERT_EQ(page->pagesEnabled(), c.pages);
        if (c.pages)
            page->showPage(CustomPane::kSettingsPage);
        else
            showCell(2);
        // Each menu, its width, the part value its entry k sends and where that goes.
        struct Menu
        {
            const char* name;
            GOPopupMenuWithUpDownArrows* menu;
            int width, tag;
            std::function<float(int)> value;
        };
        const int gainWidth = c.pages ? 68 : 54, bendWidth = c.pages ? 63 : 54;
        const Menu menus[] = {
            {"polyphony", settings().getPolyphonyMenu(), gainWidth, flat(S::kPolyphonyId), intToParam},
            {"octave", page->getOctaveMenu(), gainWidth, flat(19), intToParam},
            {"gain", page->getGainMenu(), gainWidth, flat(CustomPane::kPartGainId),
             [](int k) { return faderPositionForDb(k - 24); }},
            {"bend up", settings().getBendUpMenu(), bendWidth, flat(S::kBendUpId), intToParam},
            {"bend down", settings().getBendDownMenu(), bendWidth, flat(S::kBendDownId), intToParam}};
        std::vector<CRect> taken = {settings().viewArea(), settings().getScaleMenu()->getViewSize()};
        for (int s = 0; s < S::kSwitchCount; ++s) taken.push_back(settings().getSwitch(S::Switch(s))->getViewSize());
        CFrame frame(CRect(0, 0, 1160, 670), nullptr);
        frame.addView(page.get());
        for (const Menu& m : menus)
        {
            SCOPED_TRACE(m.name);
            ASSERT_NE(m.menu, nullptr);
            EXPECT_TRUE(m.menu->isVisible());
            const CRect box = m.menu->getViewSize(), area = m.menu->getArea(),
                        arrows = dynamic_cast<CControl*>(m.menu->getArrows())->getViewSize();
            EXPECT_TRUE(dynamic_cast<CControl*>(m.menu->getArrows())->isVisible());
            // The arrows end 3 pixels inside the menu's width, right of its text; one state of the arrows high.
            EXPECT_EQ(arrows.right - box.left, m.width - 3);
            EXPECT_LE(box.right, arrows.left);
            EXPECT_EQ(box.getHeight(), c.stepper ? 15 : 18);
            EXPECT_EQ(arrows.getHeight(), c.stepper ? 15 : 11);
            EXPECT_TRUE(inPageArea(area));
            for (const CRect& other : taken)
                EXPECT_FALSE(area.rectOverlap(other)) << "overlaps " << other.left << "," << other.top;
            taken.push_back(area);
            // The arrows are drawn: the skin's image, or the built-in arrows (the picture differs without them).
            auto* arrowControl = dynamic_cast<CControl*>(m.menu->getArrows());
            for (double scale : {1.0, 1.2})
            {
                auto image = renderArt(frame, scale);
                arrowControl->setVisible(false);
                auto without = renderArt(frame, scale);
                arrowControl->setVisible(true);
                const CRect scaled(arrows.left * scale, arrows.top * scale, arrows.right * scale, arrows.bottom * scale);
                EXPECT_GT(differingPixels(*image, *without, scaled), arrows.getWidth() * arrows.getHeight() * scale * scale * 0.2)
                    << "at " << scale;
                if (c.stepper)
                {
                    EXPECT_GT(widgettest::countPixels(*image, arrows, stepperColour, scale, 6),
                              arrows.getWidth() * arrows.getHeight() * scale * scale * 0.7)
                        << "the skin's arrows at " << scale;
                }
            }
            CFrame::setMagnification(1.0);
            frame.setSize(1160, 670);
            // The next arrow steps to the next entry and sends its value; the previous arrow steps back.
            m.menu->setCurrentIndex(2, 0);
            for (const auto& [next, entry] : {std::pair{true, 3}, std::pair{true, 4}, std::pair{false, 3}})
            {
                top.last.clear();
                pressMenuArrow(m.menu, next);
                EXPECT_EQ(m.menu->getCurrentIndex(), entry);
                ASSERT_EQ(top.last.count(m.tag), 1u) << "entry " << entry;
                EXPECT_NEAR(top.last[m.tag], m.value(entry), 1e-6) << "entry " << entry;
            }
            // The last entry stays the last.
            const int last = m.menu->getNbEntries() - 1;
            m.menu->setCurrentIndex(last, 0);
            pressMenuArrow(m.menu, true);
            EXPECT_EQ(m.menu->getCurrentIndex(), last);
        }
        frame.removeView(page.get(), false);
    }
}

TEST_F(CustomFrameArt, AShortSkinBackgroundHasTheStripUnderItAsWideAsItWithAndWithoutPages)
{
    const CColor backgroundColour(90, 60, 120, 255);
    const CColor strip = CustomPane::kBackgroundStripColour;
    struct Case
    {
        bool pages;
        int width, height;
        bool shown;
        double stripWidth;
    };
    // The page area is 605 wide: a wider background's strip ends at its edge.
    for (const Case& c : {Case{false, 300, 200, true, 300}, Case{true, 420, 576, true, 420},
                          Case{false, 300, 577, false, 0}, Case{true, 900, 120, true, 605}})
    {
        SCOPED_TRACE(std::string(c.pages ? "pages, " : "") + std::to_string(c.width) + " x " + std::to_string(c.height));
        // A library of its own for each background (images are cached by path).
        useLibrarySkin("Strip " + std::to_string(c.width) + "x" + std::to_string(c.height),
                       c.pages ? "ImageInfoSettings='FixedImageMultiPages'" : "ImageInfoSettingsX='0'",
                       [&](const std::string& skin) {
                           writeArtPng(skin + "/Background.png", c.width, c.height, backgroundColour);
                       });
        ASSERT_EQ(page->pagesEnabled(), c.pages);
        GOTextDisplay* bar = page->getBackgroundStrip();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isVisible(), c.shown);
        if (!c.shown) continue;
        const CRect box = bar->getViewSize();
        EXPECT_EQ(box, CRect(CustomPane::kOriginX, CustomPane::kOriginY + c.height, CustomPane::kOriginX + c.stripWidth,
                             CustomPane::kOriginY + c.height + CustomPane::kBackgroundStripHeight));
        EXPECT_TRUE(inPageArea(box));
        EXPECT_FALSE(bar->getMouseEnabled());
        CFrame frame(CRect(0, 0, 1160, 670), nullptr);
        frame.addView(page.get());
        for (double scale : {1.0, 1.2})
        {
            auto image = renderArt(frame, scale);
            // Drawn all along under the background, which lies right above it.
            const CRect inner(box.left + 2, box.top + 1, box.right - 40, box.bottom - 1);
            EXPECT_GT(widgettest::countPixels(*image, inner, strip, scale, 2),
                      inner.getWidth() * inner.getHeight() * scale * scale * 0.8)
                << "at " << scale;
            const CRect above(box.left + 2, box.top - 6, box.right - 40, box.top - 2);
            EXPECT_GT(widgettest::countPixels(*image, above, backgroundColour, scale, 6),
                      above.getWidth() * above.getHeight() * scale * scale * 0.8)
                << "at " << scale;
            if (scale == 1.2 && c.width == 300)
            {
                EXPECT_TRUE(image->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-background-strip-1.2.png"));
            }
        }
        CFrame::setMagnification(1.0);
        frame.removeView(page.get(), false);
    }
    // A skin without a background of its own shows no strip.
    useArtSkin("ImageInfoSettingsX='0'", {});
    EXPECT_FALSE(page->getBackgroundStrip()->isVisible());
}

TEST_F(CustomFrameArt, NoTwoSettingsWidgetsOverlapUnderSkinsWithAndWithoutPositionsAndPages)
{
    using S = CustomSettingsControls;
    FrameMenuImageArchive archive;
    // The velocity view's sliders take their size from the editor's images: the page is built with them.
    makePage();
    // The thinning button and the locks exist with their images: every skin brings them.
    const std::vector<Image> images = {{"ThinningButton", 24, 40, CColor(200, 180, 40, 255)},
                                       {"LockButton", 14, 28, CColor(160, 160, 160, 255)}};
    struct Case
    {
        const char* name;
        std::string attributes;
    };
    const Case cases[] = {
        {"no positions", ""},
        {"no positions, paged", "ImageInfoSettings='FixedImageMultiPages'"},
        {"positions", "VelCurveY='150' ScaleX='-300' ScaleY='60' ThinningX='100' ThinningY='300'"},
        {"positions, paged", "ImageInfoSettings='FixedImageMultiPages' VelCurveY='150' ScaleX='-300' ScaleY='60' "
                             "ThinningX='100' ThinningY='300'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        useArtSkin(c.attributes, images);
        if (page->pagesEnabled())
            page->showPage(CustomPane::kSettingsPage);
        else
            showCell(2);
        // Every widget of the Settings page a user works, where it takes room.
        std::vector<std::pair<std::string, CRect>> taken;
        auto add = [&](const char* what, CControl* control, CRect area) {
            if (control != nullptr && control->isVisible()) taken.emplace_back(what, area);
        };
        auto addMenu = [&](const char* what, GOPopupMenuWithUpDownArrows* menu) {
            if (menu != nullptr) add(what, menu, menu->getArea());
        };
        addMenu("gain", page->getGainMenu());
        addMenu("octave", page->getOctaveMenu());
        addMenu("polyphony", settings().getPolyphonyMenu());
        addMenu("bend up", settings().getBendUpMenu());
        addMenu("bend down", settings().getBendDownMenu());
        // The velocity view's own widgets, each where it is (the lock stands over the view's corner).
        if (VelocityCurveAndGlidePane* view = settings().getVelocityView(); view != nullptr && view->isVisible())
        {
            SimpleCurveEditor* curve = view->getCurveEditor();
            ASSERT_NE(curve, nullptr);
            for (const CView* part : {static_cast<const CView*>(curve->getXYControl()),
                                      static_cast<const CView*>(curve->getGainSlider()),
                                      static_cast<const CView*>(curve->getBiasSlider()),
                                      static_cast<const CView*>(view->getPresetMenu())})
                taken.emplace_back("velocity view", part->getViewSize());
            // Kept in the page with the view, the lock keeps its place to the curve, left of the gain slider.
            if (const CControl* lock = settings().getVelocityLock())
            {
                const CRect xy = curve->getXYControl()->getViewSize(), l = lock->getViewSize();
                EXPECT_EQ(l.left - xy.left, 119);
                EXPECT_EQ(l.top - xy.top, -23);
            }
        }
        add("velocity lock", settings().getVelocityLock(),
            settings().getVelocityLock() ? settings().getVelocityLock()->getViewSize() : CRect());
        for (int s = 0; s < S::kSwitchCount; ++s)
            add("switch", settings().getSwitch(S::Switch(s)), settings().getSwitch(S::Switch(s))->getViewSize());
        add("thinning", settings().getThinningButton(), settings().getThinningButton()->getViewSize());
        add("thinning lock", settings().getThinningLock(), settings().getThinningLock()->getViewSize());
        add("scale", settings().getScaleMenu(), settings().getScaleMenu()->getViewSize());
        EXPECT_GE(taken.size(), 12u) << "the Settings page's widgets are shown";
        for (size_t a = 0; a < taken.size(); ++a)
        {
            EXPECT_TRUE(inPageArea(taken[a].second)) << taken[a].first;
            for (size_t b = a + 1; b < taken.size(); ++b)
                EXPECT_TRUE(taken[a].first == taken[b].first || !taken[a].second.rectOverlap(taken[b].second))
                    << taken[a].first << " (" << taken[a].second.left << "," << taken[a].second.top << ") overlaps "
                    << taken[b].first << " (" << taken[b].second.left << "," << taken[b].second.top << ")";
        }
    }
}

TEST_F(CustomFrameArt, TheVelocityCurveIsDrawnInTheOnColourOfTheSkinInUse)
{
    // Two skins of different On colours, one after the other: the curve and its preset title follow.
    const CColor first(250, 40, 200, 255), second(40, 230, 90, 255);
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    for (const CColor& on : {first, second})
    {
        const CColor other = on == first ? second : first;
        SCOPED_TRACE(int(on.red));
        useArtSkin("ImageInfoSettings='FixedImageMultiPages' OnR='" + std::to_string(on.red) + "' OnG='" +
                       std::to_string(on.green) + "' OnB='" + std::to_string(on.blue) + "'",
                   {});
        page->showPage(CustomPane::kSettingsPage);
        VelocityCurveAndGlidePane* view = settings().getVelocityView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        const CRect curve = view->getCurveEditor()->getXYControl()->getViewSize();
        auto image = renderArt(frame, 1.0);
        EXPECT_GT(pixelsOf(*image, curve, on, 40), 40) << "the curve in the skin's On colour";
        EXPECT_EQ(pixelsOf(*image, curve, other, 40), 0) << "nothing of the last skin's";
        EXPECT_EQ(view->getPresetMenu()->getFontColor(), on);
    }
    frame.removeView(page.get(), false);
}
