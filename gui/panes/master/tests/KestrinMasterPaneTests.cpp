// The main pane alone, drawn offscreen in a frame without a window: its
// background and first controls, the master gain slider's drag and the width
// toggle's signal up to the editor, and the status display's hints.

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/images/StandInPicture.h"

#include "foundation/XjString.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/panes/GOFrameBackground.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CParamDisplay.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

#include <set>
#include <string>
#include <vector>

namespace
{
/** The editor's place: records what reaches the top of the chain and the edit gestures. */
class RecordingEditor : public GOControlListener, public VSTGUIEditorInterface
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        tags.push_back(control->getTag());
        values.push_back(control->getValue());
        int32_t width = 0;
        if (control->getAttributeValue(kAttrNewWidth, width)) widths.push_back(width);
    }
    void showValueHint(CControl* control, int32_t, void*, int32_t, int32_t) override
    {
        hints.push_back(control != nullptr ? control->getTag() : -1000);
    }
    void beginEdit(int32_t tag) override { gestures += "b" + std::to_string(tag); }
    void endEdit(int32_t tag) override { gestures += "e" + std::to_string(tag); }

    std::vector<int> tags;
    std::vector<float> values;
    std::vector<int32_t> widths;
    std::vector<int> hints;
    std::string gestures;
};

int distinctColours(CDrawContext& image, const CRect& area)
{
    std::set<uint32_t> colours;
    for (int y = int(area.top); y < int(area.bottom); ++y)
        for (int x = int(area.left); x < int(area.right); ++x)
        {
            const CColor c = image.getPixel(x, y);
            colours.insert(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
        }
    return int(colours.size());
}

} // namespace

class KestrinMasterPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Images an earlier test asked for without the archive are not kept as empty ones.
        GuiBitmapCache::instance().clear();
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
        setupGuiResources();
        background = getBitmap(7001);
        ASSERT_TRUE(background->isLoaded());
        goFrame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), &editor);
        ASSERT_NE(goFrame->openWindow(0), nullptr);
        frameBackground = new GOFrameBackground(CRect(0, 0, 1160, 670), background);
        goFrame->addBackgroundControl(frameBackground);
        pane = std::make_unique<KestrinMasterPane>(&editor, nullptr, background, goFrame.get());
        goFrame->addPane(pane.get());
    }
    void TearDown() override
    {
        goFrame->closeWindow();
        pane.reset();
        goFrame.reset();
        frameBackground->forget();
    }
    CFrame& window() { return *goFrame->getFrameWindow(); }
    std::unique_ptr<CDrawContext> render() { return window().renderToImage(); }

    RecordingEditor editor;
    CBitmap* background = nullptr;
    GOFrameBackground* frameBackground = nullptr;
    std::unique_ptr<GOFrame> goFrame;
    std::unique_ptr<KestrinMasterPane> pane;
};

TEST_F(KestrinMasterPaneTest, RendersTheBackgroundAndItsControlsAndTheGainSliderFollowsItsValue)
{
    int part = 0, layer = 0;
    pane->getCurrentPartAndLayer(part, layer);
    // The pane opens on part 1's tab.
    EXPECT_EQ(part, 0);
    EXPECT_EQ(layer, 0);
    EXPECT_EQ(window().getChildren().front(), frameBackground);
    EXPECT_EQ(pane->getHeaderPane()->getViewSize().left, 74);
    EXPECT_EQ(pane->getHeaderPane()->getViewSize().top, 12);

    GOHorizSliderWithStereoMeter& gain = *pane->getMasterGain();
    EXPECT_EQ(gain.getTag(), 115);
    // The handle image is 12 x 20; it runs 127 pixels from (992, 20).
    EXPECT_EQ(gain.getViewSize(), CRect(992, 20, 992 + 12 + 127, 40));
    EXPECT_EQ(gain.getSlider()->getHandleTravel(), 127);
    EXPECT_FLOAT_EQ(gain.getDefaultValue(), 0.75f);
    gain.setValue(0.0f);
    auto low = render();
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->getWidth(), 1160);
    // The background's art and the controls all draw: many colours everywhere.
    EXPECT_GT(distinctColours(*low, CRect(0, 0, 1160, 670)), 20);
    EXPECT_GT(distinctColours(*low, gain.getViewSize()), 4);
    EXPECT_GT(distinctColours(*low, pane->getWidthToggle()->getViewSize()), 3);
    // The engine sets the slider through the pane: its handle moves, nothing outside it changes.
    pane->setParameterValue(115, 1.0f);
    EXPECT_FLOAT_EQ(gain.getValue(), 1.0f);
    auto high = render();
    EXPECT_GT(differingPixels(*low, *high, gain.getViewSize()), 40);
    EXPECT_EQ(differingPixels(*low, *high, CRect(0, 0, 990, 670)), 0);
    EXPECT_EQ(differingPixels(*low, *high, CRect(0, 42, 1160, 670)), 0);
    // The width toggle shows its state.
    pane->getWidthToggle()->setValue(1.0f);
    auto compact = render();
    EXPECT_GT(differingPixels(*high, *compact, pane->getWidthToggle()->getViewSize()), 20);
}

TEST_F(KestrinMasterPaneTest, TheGainSliderLiesInTheHeaderClearOfItsNeighboursWithItsMeterUnderTheHandle)
{
    const CRect gain = pane->getMasterGain()->getViewSize();
    // Above the pages, inside the window in both layouts (the compact one shows x 270 to 1160).
    EXPECT_LE(gain.bottom, KestrinMasterPane::kPagesTop);
    EXPECT_GE(gain.left, 270);
    EXPECT_LE(gain.right, KestrinMasterPane::kFullWidth);
    EXPECT_FALSE(gain.rectOverlap(pane->getMultiNameDisplay()->getViewSize()));
    EXPECT_FALSE(gain.rectOverlap(pane->getMainMenu()->getMouseableArea()));
    for (int tab = 0; tab < 10; ++tab)
        EXPECT_FALSE(gain.rectOverlap(pane->getTabBar()->buttonRect(tab))) << tab;
    // The two bars lie inside the slider's band, over the handle's travel.
    for (int bar = 0; bar < 2; ++bar)
    {
        GOHorizMeter* meter = pane->getOutputMeter(bar);
        ASSERT_NE(meter, nullptr);
        const CRect r = meter->getViewSize();
        EXPECT_GT(r.getWidth(), 100) << bar;
        EXPECT_GE(r.left, gain.left + 6) << bar;
        EXPECT_LE(r.right, gain.left + 6 + 127) << bar;
        EXPECT_GE(r.top, gain.top) << bar;
        EXPECT_LE(r.bottom, gain.bottom) << bar;
    }
    EXPECT_LE(pane->getOutputMeter(0)->getViewSize().bottom, pane->getOutputMeter(1)->getViewSize().top);
    // The archive has no track image: a drawn groove under the slider shows where the handle runs, and a
    // press on it moves the slider, not the groove.
    ASSERT_EQ(getArchiveImage(KestrinMasterPane::kGainTrackImage), nullptr);
    StandInPicture* groove = pane->getGainGroove();
    ASSERT_NE(groove, nullptr);
    EXPECT_EQ(groove->getViewSize(), gain);
    pane->getMasterGain()->setValue(0.0f);
    auto drawn = render();
    const CColor inside = drawn->getPixel(int(gain.right) - 3, int(gain.top) + 3);
    EXPECT_NE(inside, drawn->getPixel(int(gain.right) + 3, int(gain.top) + 3)) << "the groove is drawn";
}

TEST_F(KestrinMasterPaneTest, TheBackgroundDrawsThePageAreaAsOnePlainPanel)
{
    using namespace MasterPaneTab;
    auto image = CDrawContext::createOffscreen(1160, 670);
    background->draw(image.get(), CRect(0, 0, 1160, 670));
    // Inside its rounded edge the page area is one colour: no titles, no rules, no section panels.
    const int inset = 8;
    const CRect inside(kPageAreaLeft + inset, kPageAreaTop + inset, kPageAreaRight - inset, kPageAreaBottom - inset);
    EXPECT_EQ(distinctColours(*image, inside), 1);
    // The panel reaches the area's edges: the window colour shows just outside them.
    const CColor panel = image->getPixel(600, 300);
    const int midY = (kPageAreaTop + kPageAreaBottom) / 2, midX = (kPageAreaLeft + kPageAreaRight) / 2;
    EXPECT_EQ(image->getPixel(kPageAreaLeft + 3, midY), panel);
    EXPECT_NE(image->getPixel(kPageAreaLeft - 3, midY), panel);
    EXPECT_EQ(image->getPixel(kPageAreaRight - 3, midY), panel);
    EXPECT_NE(image->getPixel(kPageAreaRight + 2, midY), panel);
    EXPECT_EQ(image->getPixel(midX, kPageAreaTop + 3), panel);
    EXPECT_NE(image->getPixel(midX, kPageAreaTop - 2), panel);
    EXPECT_EQ(image->getPixel(midX, kPageAreaBottom - 3), panel);
    // The left column, which the compact layout hides, is a plain panel of its own.
    EXPECT_EQ(distinctColours(*image, CRect(16, kPageAreaTop + inset, kPageAreaLeft - 16, kPageAreaBottom - inset)), 1);
}

TEST_F(KestrinMasterPaneTest, DraggingTheMasterGainSliderReportsItsValuesUpToTheEditorInsideAGesture)
{
    GOHorizSliderWithStereoMeter& gain = *pane->getMasterGain();
    gain.setValue(0.5f);
    const CRect r = gain.getViewSize();
    const CPoint handle(r.left + 6 + 64, r.top + 10);
    window().injectMouseDown(handle, kLButton);
    window().injectMouseMoved(CPoint(handle.x + 20, handle.y + 3), kLButton);
    window().injectMouseMoved(CPoint(handle.x + 40, handle.y + 3), kLButton);
    window().injectMouseUp(CPoint(handle.x + 40, handle.y + 3), kLButton);
    // 40 pixels right along a 127-pixel travel.
    const float expected = 0.5f + 40.0f / 127.0f;
    EXPECT_NEAR(gain.getValue(), expected, 1e-4);
    ASSERT_FALSE(editor.tags.empty());
    EXPECT_EQ(editor.tags.back(), 115);
    EXPECT_NEAR(editor.values.back(), expected, 1e-4);
    EXPECT_EQ(editor.gestures, "b115e115");
    // The wheel turns it up too.
    window().injectWheel(handle, 2.0f);
    EXPECT_GT(gain.getValue(), expected);
}

TEST_F(KestrinMasterPaneTest, APopupThatReachesTheGainSliderHidesItUntilItCloses)
{
    TabbedPane& tabs = *pane->getTabs();
    GOPane* page = tabs.getPage(tabs.getCurrentIndex());
    ASSERT_NE(page, nullptr);
    GOHorizSliderWithStereoMeter& gain = *pane->getMasterGain();
    const CRect gainArea = gain.getViewSize();
    /** Whether the slider's handle is drawn: moving it changes the pixels of its place. */
    auto gainDrawn = [&] {
        gain.setValue(0.0f);
        auto low = render();
        gain.setValue(1.0f);
        auto high = render();
        return differingPixels(*low, *high, gainArea) > 10;
    };
    ASSERT_TRUE(gainDrawn());

    // Where the browser places its tag editor, across the page area, the slider in the header stays; a tag
    // editor reaching up over the header hides it until it closes (Cancel and Save both hide it this way)
    // or a broadcast hides it.
    for (const int top : {KestrinMasterPane::kPagesTop + 8, 0})
        for (const bool byBroadcast : {false, true})
        {
            SCOPED_TRACE("tag editor at y " + std::to_string(top) + (byBroadcast ? ", broadcast" : ""));
            auto* tags = new EditTagsPane(nullptr, 0, top, page, false, "Core Library");
            page->addPane(tags);
            ASSERT_NE(tags->getDrawnBackground(), nullptr);
            const bool reaches = tags->getDrawnBackground()->getViewSize().rectOverlap(gainArea);
            EXPECT_EQ(reaches, top == 0);
            tags->setShown(true, nullptr);
            EXPECT_EQ(gain.isVisible(), !reaches);
            EXPECT_EQ(pane->getGainGroove()->isVisible(), !reaches);
            EXPECT_EQ(gainDrawn(), !reaches);
            if (byBroadcast)
                tags->broadcast(GOPane::kBroadcastFrameAttached);
            else
                tags->setShown(false, nullptr);
            EXPECT_FALSE(tags->isShown());
            EXPECT_TRUE(gain.isVisible());
            EXPECT_TRUE(pane->getGainGroove()->isVisible());
            EXPECT_TRUE(gainDrawn());
            page->removePane(tags, true);
            tags->forget();
        }
}

TEST_F(KestrinMasterPaneTest, WidthToggleSendsTheResizeSignalForTheOtherLayout)
{
    COnOffButton& toggle = *pane->getWidthToggle();
    const CPoint where = toggle.getViewSize().getCenter();
    window().injectMouseDown(where, kLButton);
    window().injectMouseUp(where, kLButton);
    // The compact form is told by the frame's hidden left part, as an editor sets it for the signal.
    window().setContentOffset(CPoint(-270, 0));
    const CPoint compact(where.x - 270, where.y);
    window().injectMouseDown(compact, kLButton);
    window().injectMouseUp(compact, kLButton);
    EXPECT_EQ(editor.widths, (std::vector<int32_t>{890, 1160}));
    EXPECT_EQ(editor.tags, (std::vector<int>{kSignalTagResize, kSignalTagResize}));
    // Moving the header takes the toggle with it.
    pane->getHeaderPane()->moveTo(298, 58, true, true);
    EXPECT_EQ(pane->getHeaderPane()->getViewSize().left, 298);
    EXPECT_EQ(toggle.getViewSize().getCenter().x, where.x + 224);
    EXPECT_EQ(toggle.getViewSize().getCenter().y, where.y + 46);
}

TEST_F(KestrinMasterPaneTest, AClickOnTheMultiNameOpensTheMultiBrowserPage)
{
    // The tab shown before the click; the click always ends on the multi browser page.
    const CPoint where = pane->getMultiNameDisplay()->getViewSize().getCenter();
    EXPECT_TRUE(pane->getMultiNameButton()->getViewSize().pointInside(where));
    for (const int from : {int(MasterPaneTab::kFirstPart), int(MasterPaneTab::kSystem), int(MasterPaneTab::kMultiBrowser)})
    {
        SCOPED_TRACE(from);
        pane->selectTab(from);
        window().injectMouseDown(where, kLButton);
        window().injectMouseUp(where, kLButton);
        EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kMultiBrowser);
    }
}

TEST_F(KestrinMasterPaneTest, StatusDisplayShowsHintsUntilTheyExpireOrAreCleared)
{
    CTextLabel& status = *pane->getStatusDisplay();
    XjString text("-2.50 dB");
    EXPECT_EQ(pane->hintSuffix(115, text, 0), 1);
    EXPECT_STREQ(status.getText(), "-2.50 dB");
    for (int tick = 1; tick < KestrinMasterPane::kHintTicks; ++tick)
        ASSERT_EQ(pane->idle(), 1);
    EXPECT_STREQ(status.getText(), "-2.50 dB");
    EXPECT_EQ(pane->idle(), 1);
    EXPECT_STREQ(status.getText(), "");
    EXPECT_EQ(pane->idle(), 0);

    // Kept while dragging: it stays until the hint is taken away.
    pane->showValueHint(pane->getMasterGain(), 1, nullptr, 0, 0);
    pane->hintSuffix(115, text, 0);
    for (int tick = 0; tick < 2 * KestrinMasterPane::kHintTicks; ++tick)
        pane->idle();
    EXPECT_STREQ(status.getText(), "-2.50 dB");
    pane->showValueHint(nullptr, 0, nullptr, 0, 0);
    EXPECT_STREQ(status.getText(), "");
    EXPECT_EQ(editor.hints, (std::vector<int>{115, -1000}));

    pane->setRefreshing(true);
    EXPECT_TRUE(pane->isRefreshing());
}

TEST_F(KestrinMasterPaneTest, StatusDisplayShowsANumberThatRoundsToZeroWithoutItsSign)
{
    // Unity gain is a hair below 1 and its text rounds to "-0.00 dB".
    const struct
    {
        const char* text;
        const char* shown;
    } cases[] = {{"-0.00 dB", "0.00 dB"}, {"-0.000", "0.000"}, {"-0.01 dB", "-0.01 dB"},
                 {"-10.0 dB", "-10.0 dB"}, {"-inf dB", "-inf dB"}, {"-", "-"}, {"0.00 dB", "0.00 dB"}};
    for (const auto& c : cases)
    {
        XjString text(c.text);
        pane->hintSuffix(115, text, 0);
        EXPECT_STREQ(pane->getStatusDisplay()->getText(), c.shown) << c.text;
    }
}

TEST_F(KestrinMasterPaneTest, HeaderPaneLeavesTheLogoOfTheBackgroundInSightInBothLayouts)
{
    // The logo: the accent-coloured pixels of the background's header strip.
    auto art = CDrawContext::createOffscreen(1160, 670);
    ASSERT_NE(art, nullptr);
    background->draw(art.get(), CRect(0, 0, 1160, 670));
    std::vector<CPoint> logo;
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 1160; ++x)
        {
            const CColor c = art->getPixel(x, y);
            if (c.blue > 200 && c.red < 150) logo.push_back(CPoint(x, y));
        }
    ASSERT_GT(logo.size(), 50u);

    XjString text("A long status text that fills the whole status display");
    pane->hintSuffix(115, text, 0);
    for (const CPoint place : {CPoint(53, 12), CPoint(298, 58)})
    {
        pane->getHeaderPane()->moveTo(int(place.x), int(place.y), true, true);
        auto shown = render();
        int covered = 0;
        for (const CPoint& p : logo)
            covered += shown->getPixel(int(p.x), int(p.y)) != art->getPixel(int(p.x), int(p.y)) ? 1 : 0;
        EXPECT_EQ(covered, 0) << "header at " << place.x << ", " << place.y;
    }
}

TEST_F(KestrinMasterPaneTest, DrawsTheSameAtTheDefaultMagnificationFromItsScaledBitmaps)
{
    // The main pane at 1.2, as a user first sees it, against a picture drawn by resampling every
    // bitmap at each draw (tests/data/main-pane-1.2.png).
    CFrame::setMagnification(1.2);
    window().setSize(1392, 804);
    pane->setParameterValue(KestrinMasterPane::kMasterGainTag, 0.75f);
    auto shown = render();
    CFrame::setMagnification(1.0);
    ASSERT_NE(shown, nullptr);
    const std::string reference = std::string(NIMBRA_TEST_DATA_DIR) + "/main-pane-1.2.png";
    // Set to write a new reference picture (after a deliberate change of the art).
    if (const char* write = std::getenv("NIMBRA_WRITE_MAIN_PANE_REFERENCE"); write != nullptr && *write != 0)
    {
        ASSERT_TRUE(shown->savePng(reference));
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << reference;
    ASSERT_EQ(cairo_image_surface_get_width(expected), 1392);
    ASSERT_EQ(cairo_image_surface_get_height(expected), 804);
    cairo_surface_flush(expected);
    const unsigned char* data = cairo_image_surface_get_data(expected);
    const int stride = cairo_image_surface_get_stride(expected);
    // A sub-pixel offset resamples the scaled copy once more: a few levels here and there, no more.
    int worst = 0;
    long total = 0;
    for (int y = 0; y < 804; ++y)
        for (int x = 0; x < 1392; ++x)
        {
            const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
            const CColor c = shown->getPixel(x, y);
            const int d = std::max({std::abs(int((p >> 16) & 0xff) - c.red), std::abs(int((p >> 8) & 0xff) - c.green),
                                    std::abs(int(p & 0xff) - c.blue)});
            worst = std::max(worst, d);
            total += d;
        }
    cairo_surface_destroy(expected);
    EXPECT_LE(worst, 40);
    EXPECT_LT(double(total) / (1392.0 * 804.0), 0.05);
}
