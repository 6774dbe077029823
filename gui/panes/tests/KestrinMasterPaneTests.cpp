// The main pane alone, drawn offscreen in a frame without a window: its
// background and first controls, the master knob's drag and the width
// toggle's signal up to the editor, and the status display's hints.

#include "gui/panes/KestrinMasterPane.h"
#include "gui/panes/MasterPaneTab.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/toolkit/GOKnob.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/toolkit/GOMeter.h"

#include "foundation/XjString.h"
#include "gui/toolkit/ContextualMenuCFrame.h"
#include "gui/toolkit/GOFrame.h"
#include "gui/toolkit/GOFrameBackground.h"
#include "gui/toolkit/GuiBitmapCache.h"
#include "gui/toolkit/GuiResources.h"
#include "gui/toolkit/SignalControl.h"
#include "gui/toolkit/ViewAttributes.h"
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

TEST_F(KestrinMasterPaneTest, RendersTheBackgroundAndItsControlsAndTheKnobFollowsItsValue)
{
    int part = 0, layer = 0;
    pane->getCurrentPartAndLayer(part, layer);
    // The pane opens on part 1's tab.
    EXPECT_EQ(part, 0);
    EXPECT_EQ(layer, 0);
    EXPECT_EQ(window().getChildren().front(), frameBackground);
    EXPECT_EQ(pane->getHeaderPane()->getViewSize().left, 53);
    EXPECT_EQ(pane->getHeaderPane()->getViewSize().top, 12);

    GOKnob& knob = *pane->getMasterKnob();
    EXPECT_EQ(knob.getTag(), 115);
    EXPECT_EQ(knob.getNumSubPixmaps(), 61);
    knob.setValue(0.0f);
    auto low = render();
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->getWidth(), 1160);
    // The background's art and the controls all draw: many colours everywhere.
    EXPECT_GT(distinctColours(*low, CRect(0, 0, 1160, 670)), 20);
    EXPECT_GT(distinctColours(*low, knob.getViewSize()), 4);
    EXPECT_GT(distinctColours(*low, pane->getWidthToggle()->getViewSize()), 3);
    // The engine sets the knob through the pane: its pointer moves, nothing outside it changes.
    pane->setParameterValue(115, 1.0f);
    EXPECT_FLOAT_EQ(knob.getValue(), 1.0f);
    auto high = render();
    EXPECT_GT(differingPixels(*low, *high, knob.getViewSize()), 40);
    EXPECT_EQ(differingPixels(*low, *high, CRect(0, 0, 970, 670)), 0);
    // The width toggle shows its state.
    pane->getWidthToggle()->setValue(1.0f);
    auto compact = render();
    EXPECT_GT(differingPixels(*high, *compact, pane->getWidthToggle()->getViewSize()), 20);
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

TEST_F(KestrinMasterPaneTest, DraggingTheMasterKnobReportsItsValuesUpToTheEditorInsideAGesture)
{
    GOKnob& knob = *pane->getMasterKnob();
    knob.setValue(0.5f);
    const CPoint centre = knob.getViewSize().getCenter();
    window().injectMouseDown(centre, kLButton);
    window().injectMouseMoved(CPoint(centre.x + 20, centre.y - 20), kLButton);
    window().injectMouseUp(CPoint(centre.x + 20, centre.y - 20), kLButton);
    // 40 pixels of drag are a fifth of the range.
    EXPECT_NEAR(knob.getValue(), 0.7f, 1e-5);
    ASSERT_FALSE(editor.tags.empty());
    EXPECT_EQ(editor.tags.back(), 115);
    EXPECT_NEAR(editor.values.back(), 0.7f, 1e-5);
    EXPECT_EQ(editor.gestures, "b115e115");
    // The wheel steps by 0.005 per unit.
    window().injectWheel(centre, 2.0f);
    EXPECT_NEAR(knob.getValue(), 0.71f, 1e-5);
}

TEST_F(KestrinMasterPaneTest, ATagEditorShownOnAPageHidesTheMasterKnobAndMeterUntilItCloses)
{
    TabbedPane& tabs = *pane->getTabs();
    GOPane* page = tabs.getPage(tabs.getCurrentIndex());
    ASSERT_NE(page, nullptr);
    // Where the browser places its tag editor: across the page area, under the master knob.
    auto* tags = new EditTagsPane(nullptr, 0, KestrinMasterPane::kPagesTop + 8, page, false, "Core Library");
    page->addPane(tags);
    GOKnob& knob = *pane->getMasterKnob();
    ASSERT_TRUE(tags->getViewSize().rectOverlap(knob.getViewSize()));
    const CRect knobArea = knob.getViewSize();
    /** Whether the knob's pointer is drawn: turning it changes the pixels of its place. */
    auto knobDrawn = [&] {
        knob.setValue(0.0f);
        auto low = render();
        knob.setValue(1.0f);
        auto high = render();
        int changed = 0;
        for (int y = int(knobArea.top); y < int(knobArea.bottom); ++y)
            for (int x = int(knobArea.left); x < int(knobArea.right); ++x)
                changed += low->getPixel(x, y) == high->getPixel(x, y) ? 0 : 1;
        return changed > 10;
    };
    ASSERT_TRUE(knobDrawn());

    // Closing it (Cancel and Save both hide it this way) and a broadcast hiding it give the knob back.
    for (const bool byBroadcast : {false, true})
    {
        tags->setShown(true, nullptr);
        EXPECT_FALSE(knob.isVisible()) << byBroadcast;
        EXPECT_FALSE(pane->getOutputMeter()->isVisible()) << byBroadcast;
        EXPECT_FALSE(knobDrawn()) << "the tag editor lies in front of the knob's place " << byBroadcast;
        if (byBroadcast)
            tags->broadcast(GOPane::kBroadcastFrameAttached);
        else
            tags->setShown(false, nullptr);
        EXPECT_FALSE(tags->isShown());
        EXPECT_TRUE(knob.isVisible()) << byBroadcast;
        EXPECT_TRUE(pane->getOutputMeter()->isVisible()) << byBroadcast;
        EXPECT_TRUE(knobDrawn()) << byBroadcast;
    }

    // A popup clear of the knob and meter leaves them alone.
    tags->moveBy(0, 2000);
    tags->setShown(true, nullptr);
    EXPECT_TRUE(knob.isVisible());
    tags->setShown(false, nullptr);
    page->removePane(tags, true);
    tags->forget();
}

TEST_F(KestrinMasterPaneTest, WidthToggleSendsTheResizeSignalForTheOtherLayout)
{
    COnOffButton& toggle = *pane->getWidthToggle();
    const CPoint where = toggle.getViewSize().getCenter();
    window().injectMouseDown(where, kLButton);
    window().injectMouseUp(where, kLButton);
    window().injectMouseDown(where, kLButton);
    window().injectMouseUp(where, kLButton);
    EXPECT_EQ(editor.widths, (std::vector<int32_t>{890, 1160}));
    EXPECT_EQ(editor.tags, (std::vector<int>{kSignalTagResize, kSignalTagResize}));
    // Moving the header takes the toggle with it.
    pane->getHeaderPane()->moveTo(298, 58, true, true);
    EXPECT_EQ(pane->getHeaderPane()->getViewSize().left, 298);
    EXPECT_EQ(toggle.getViewSize().getCenter().x, where.x + 245);
    EXPECT_EQ(toggle.getViewSize().getCenter().y, where.y + 46);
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
    pane->showValueHint(pane->getMasterKnob(), 1, nullptr, 0, 0);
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
