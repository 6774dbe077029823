// The stack page alone over a fake input mapper: where a pointer takes a zone and with which drag code,
// zones dragged with the mouse in a window (held at the ends of the axis and at each other's edges), the
// part menu's commands, the labels and the parameters the page sends, the preset failures, the keyboard's
// learned-note markers on the key axis, the input markers of held keys, velocities and a controller, and the
// page drawn at magnification 1.0 and 1.2 in the editor's page area (every row, zone, keyboard, marker and
// control inside it on every axis). What a zone changes in the sound is measured through the real editor.

#include "gui/panes/stack/StackPane.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/panes/stack/StackKeyboard.h"
#include "gui/panes/stack/StackPaneAxisLabels.h"
#include "gui/panes/stack/StackPaneInputMarkers.h"
#include "gui/panes/master/tests/LearnTableMaster.h"
#include "gui/panes/tests/PageAreaBounds.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "gui/panes/effects/tests/RecordingChainEnd.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOPolygonWithText.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Zone = InputMapperServices::Zone;
using Zones = InputMapperServices::Zones;
// The page lies where the top pane puts it: at the page area's left edge, from the tab area's top.
constexpr int kPageLeft = MasterPaneTab::kPageAreaLeft, kPageTop = 40;
/** Page x of a window x: the zones below are told by where they lie in the window. */
constexpr int px (int windowX) { return windowX - kPageLeft; }

/** Keeps the zones as the input mapper does: each inside itself, left below right. */
class FakeStackServices : public InputMapperServices
{
public:
    Zones getStackZones() override { return zones; }
    Zones getAlignedStackZones() override { return zones; }
    void setStackZones (const Zones& z) override
    {
        zones = z;
        for (Zone& zone : zones)
        {
            zone.right = std::clamp (zone.right, 1, 128);
            zone.left = std::clamp (zone.left, 0, zone.right - 1);
        }
        ++sets;
    }
    bool writeStackRamps (const char* path) override { written = path; return writable; }
    bool readStackRamps (const char* path) override { read = path; return readable; }
    int livePartAt (int, int position) override { return position; }
    void swapLiveRows (int, int, int) override {}
    bool readInputNotes (HeldNoteSnapshot& out) override
    {
        out = held;
        return true;
    }
    int inputControllerValue (int number) override { return number == controllerAsked ? controller : -1; }

    Zones zones{};
    int sets = 0;
    bool writable = true, readable = true;
    std::string written, read;
    HeldNoteSnapshot held;
    int controllerAsked = 1, controller = -1;
};

} // namespace

class StackPage : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        services.zones[0] = {0, 60, 72, 0, 0};
        services.zones[2] = {2, 10, 40, 4, 6};
        page = std::make_unique<StackPane> (kPageLeft, kPageTop, &top, &services, nullptr, CColor (200, 90, 40, 255),
                                            CColor (40, 140, 220, 255));
        frame = std::make_unique<GOFrame> (CRect (0, 0, 1160, 670), &top);
        ASSERT_NE (frame->openWindow (0), nullptr);
        frame->addPane (page.get());
    }
    void TearDown() override
    {
        frame->closeWindow();
        page.reset();
        frame.reset();
        CFrame::setMagnification (1.0);
        PaneDataFolderTest::TearDown();
    }
    CFrame& window() { return *frame->getFrameWindow(); }
    /** Window point of a page point. */
    static CPoint at (int x, int y) { return CPoint (kPageLeft + x, kPageTop + y); }
    void drag (int x, int y, int toX)
    {
        window().injectMouseDown (at (x, y), kLButton);
        window().injectMouseMoved (at ((x + toX) / 2, y), kLButton);
        window().injectMouseMoved (at (toX, y), kLButton);
        window().injectMouseUp (at (toX, y), kLButton);
    }
    static int rowTop (int row) { return StackPane::kFirstRowY + StackPane::kRowHeight * row; }

    FakeStackServices services;
    RecordingChainEnd top;
    std::unique_ptr<StackPane> page;
    std::unique_ptr<GOFrame> frame;
};

TEST (StackPaneGeometry, ThePointerTakesTheNearestEdgeOrTheWholeZone)
{
    EXPECT_EQ (StackPane::keyToX (0), px (331));
    EXPECT_EQ (StackPane::keyToX (128), px (1099));
    EXPECT_EQ (StackPane::keyToX (-5), px (331));
    EXPECT_EQ (StackPane::keyToX (200), px (1099));

    Zones zones{};
    zones[1] = {3, 40, 80, 5, 10}; // window x: lo 571, lr 601, hr 751, hi 811
    zones[4] = {3, 100, 120, 0, 0};
    const int top = 191 + 39 * 3, upper = top + 5, lower = top + 30;
    struct Case
    {
        int x, y, part, code;
    } cases[] = {
        {px (700), upper, 1, StackPane::kWholeZone}, {px (700), lower, 1, StackPane::kWholeZone},
        {px (575), lower, 1, StackPane::kLowKey},    {px (600), upper, 1, StackPane::kLowRamp},
        {px (745), upper, 1, StackPane::kHighRamp},  {px (812), lower, 1, StackPane::kHighKey},
        {px (935), lower, 4, StackPane::kLowKey},    {px (1048), lower, 4, StackPane::kHighKey},
        {px (1000), lower, 4, StackPane::kWholeZone},
    };
    for (const Case& c : cases)
    {
        int part = -1, code = -1;
        EXPECT_TRUE (StackPane::findZoneUnder (zones, 3, c.x, c.y, true, part, code)) << c.x;
        EXPECT_EQ (part, c.part) << c.x;
        EXPECT_EQ (code, c.code) << c.x;
    }
    int part = -1, code = -1;
    EXPECT_FALSE (StackPane::findZoneUnder (zones, 2, px (700), upper, false, part, code)) << "no part in that row";
    EXPECT_FALSE (StackPane::findZoneUnder (zones, 3, px (700), top - 3, true, part, code)) << "the menu needs the row";
}

TEST_F (StackPage, DraggedEdgesStopAtTheAxisAndAtTheOtherEdge)
{
    // Zone of part 1 in row 0: 60..72 (x 691..763), no ramps.
    const int lower = rowTop (0) + 30, upper = rowTop (0) + 5;
    struct Case
    {
        const char* what;
        int fromX, y, toX;
        Zone expected;
    } cases[] = {
        {"low key to the far left", px (692), lower, px (20), {0, 0, 72, 0, 0}},
        {"low key far right", px (692), lower, px (1150), {0, 71, 72, 0, 0}},
        {"high key far left", px (762), lower, px (340), {0, 60, 61, 0, 0}},
        {"high key far right", px (762), lower, px (1150), {0, 60, 128, 0, 0}},
        {"whole zone by five", px (727), upper, px (757), {0, 65, 77, 0, 0}},
        {"whole zone, part steps truncated", px (727), upper, px (727 - 17), {0, 58, 70, 0, 0}},
    };
    for (const Case& c : cases)
    {
        services.zones[0] = {0, 60, 72, 0, 0};
        drag (c.fromX, c.y, c.toX);
        EXPECT_EQ (services.zones[0], c.expected) << c.what;
        EXPECT_EQ (services.zones[2], (Zone{2, 10, 40, 4, 6})) << c.what << ": other parts stay";
    }
    // Ramps: the upper half near the ends; each ramp is held inside the zone.
    services.zones[0] = {0, 60, 90, 0, 0};
    drag (px (692), upper, px (692 + 6 * 4));
    EXPECT_EQ (services.zones[0].leftRamp, 4);
    drag (StackPane::keyToX (90) - 1, upper, px (200));
    EXPECT_EQ (services.zones[0].rightRamp, 30) << "the high ramp grows leftwards up to the zone's width";
}

TEST_F (StackPage, DraggedZonesAreRedrawnWhereTheyNowLie)
{
    const CRect before = page->getZoneShape (0)->getViewSize();
    EXPECT_TRUE (page->getZoneShape (0)->isVisible());
    EXPECT_FALSE (page->getZoneShape (1)->isVisible()) << "a part out of the stack shows no zone";
    drag (px (727), rowTop (0) + 5, px (787));
    const CRect after = page->getZoneShape (0)->getViewSize();
    EXPECT_NEAR (after.left - before.left, 60, 1);
    EXPECT_EQ (page->getZoneShape (0)->outline.pointAt (0)->x, float (kPageLeft + StackPane::keyToX (70)));
}

TEST_F (StackPage, EveryRowZoneKeyboardMarkerAndControlLiesInThePageAreaAtBothMagnifications)
{
    // Zones at both ends of the axis with long labels, held keys and velocities at both ends.
    services.zones[1] = {7, 0, 3, 0, 1};
    services.zones[3] = {5, 120, 128, 2, 0};
    page->setPartLabel (1, "A long patch name at the low end");
    page->setPartLabel (3, "A long patch name at the high end");
    for (int key : {0, 1, 126, 127})
        services.held.velocities[size_t (key)] = uint8_t (key == 0 ? 1 : key);
    services.controller = 127;
    for (int axis : {0, 1, 2})
    {
        SCOPED_TRACE ("axis " + std::to_string (axis));
        page->setParameterValue (StackPane::kStackSplitId, intToParam (axis));
        page->updateStackBars();
        page->pollInputMarkers();
        ASSERT_GT (page->getInputMarkers()->getMarkerCount(), 0);
        ASSERT_TRUE (page->getZoneShape (3)->isVisible());
        expectInsidePageAreaAtBothMagnifications (window(), *page);
    }
    // The markers at both ends of each axis lie over the keyboard row, inside the page area.
    const CRect last = page->getInputMarkers()->getMarker (page->getInputMarkers()->getMarkerCount() - 1);
    EXPECT_LE (last.right, MasterPaneTab::kPageAreaRight);
    EXPECT_GE (page->getInputMarkers()->getMarker (0).left, MasterPaneTab::kPageAreaLeft);
}

TEST_F (StackPage, PartMenuMovesRemovesAndSetsModesOfTheParts)
{
    // "Add part 3 to this bar" on row 5 moves part 3 from row 2, whatever is under the pointer.
    page->stackMenuCommand (StackPane::kFirstAddPart + 2, 5, px (400), rowTop (5) + 5);
    EXPECT_EQ (services.zones[2].bar, 5);
    EXPECT_EQ (services.zones[2].left, 10);
    EXPECT_TRUE (page->getZoneShape (2)->isVisible());

    // The commands for a part need one under the pointer.
    const int overPartOne = StackPane::keyToX (66);
    page->stackMenuCommand (StackPane::kLatchMode, 0, overPartOne, rowTop (0) + 5);
    page->stackMenuCommand (StackPane::kFirstTrigger + 2, 0, overPartOne, rowTop (0) + 5);
    page->stackMenuCommand (StackPane::kAllNotesOff, 0, overPartOne, rowTop (0) + 5);
    page->stackMenuCommand (StackPane::kLatchMode, 1, overPartOne, rowTop (1) + 5); // nobody there
    const std::vector<std::pair<int, float>> sent = {{141, 1.0f}, {150, intToParam (2)}, {119, 1.0f}};
    EXPECT_EQ (top.changes, sent);

    page->stackMenuCommand (StackPane::kRemovePart, 0, overPartOne, rowTop (0) + 5);
    EXPECT_EQ (services.zones[0].bar, -1);
    EXPECT_FALSE (page->getZoneShape (0)->isVisible());
}

TEST_F (StackPage, LabelsFollowTheLabelModeLatchAndTrigger)
{
    page->setPartLabel (0, "Warm Pad");
    EXPECT_EQ (page->getZoneLabel (0), "Warm Pad");
    page->setParameterValue (141, 1.0f);
    EXPECT_EQ (page->getZoneLabel (0), "Warm Pad (latch)");
    page->setParameterValue (150, intToParam (2));
    EXPECT_EQ (page->getZoneLabel (0), "Warm Pad (latch, next beat)");
    page->getLabelMenu()->setCurrentIndex (2, 0);
    page->setPartLabel (0, nullptr, 0.0f, 0);
    EXPECT_EQ (page->getZoneLabel (0), "Warm Pad - Part 1");
    page->setPartLabel (4, "");
    page->getLabelMenu()->setCurrentIndex (0, 0);
    page->setPartLabel (4, nullptr, 0.0f, 3);
    EXPECT_EQ (page->getZoneLabel (4), "Unnamed (next bar)");
    XjString entry;
    ASSERT_TRUE (page->getPartMenu()->getEntryText (StackPane::kFirstAddPart, entry, false));
    EXPECT_STREQ (entry.getText(), "Add part 1 - Warm Pad");
}

TEST_F (StackPage, ControllerZeroCannotBeChosenAndChoosingOneSplitsByController)
{
    EXPECT_FALSE (page->getControllerMenu()->getItem (0)->isEnabled());
    EXPECT_FALSE (page->getControllerMenu()->getItem (32)->isEnabled());
    EXPECT_EQ (page->getControllerMenu()->getSelectedIndex(), 1);
    page->setParameterValue (StackPane::kStackCcId, intToParam (0));
    EXPECT_EQ (page->getControllerMenu()->getSelectedIndex(), 1);
    ASSERT_FALSE (top.changes.empty());
    EXPECT_EQ (top.changes.back(), std::make_pair (StackPane::kStackCcId, intToParam (1))) << "and set so";

    top.changes.clear();
    page->getControllerMenu()->setCurrentIndex (11, 0);
    page->valueChanged (nullptr, page->getControllerMenu());
    ASSERT_EQ (top.changes.size(), 2u);
    EXPECT_EQ (top.changes[0].first, StackPane::kStackCcId);
    EXPECT_EQ (top.changes[1], std::make_pair (StackPane::kStackSplitId, intToParam (2)));

    // The on/off button always ends on; "Live Mode" 3 shows it on, others off.
    top.changes.clear();
    page->getOnOffButton()->setValue (0.0f);
    page->valueChanged (nullptr, page->getOnOffButton());
    EXPECT_EQ (top.changes.back(), std::make_pair (StackPane::kStackOnOffId, 1.0f));
    for (int mode : {0, 1, 2, 3, 4})
    {
        page->setParameterValue (StackPane::kLiveModeId, intToParam (mode));
        EXPECT_EQ (page->getOnOffButton()->getValue(), mode == 3 ? 1.0f : 0.0f) << mode;
    }
}

TEST_F (StackPage, PresetsThatCannotBeWrittenOrReadSayWhichFile)
{
    ScriptedDialogs dialogs;
    services.writable = false;
    page->savePreset (XjString ("/nowhere/a.stack"), 0);
    services.readable = false;
    page->loadPreset (XjString ("/tmp/other.stack"), 0);
    const std::vector<std::string> expected = {"Error: Cannot write to file /nowhere/a.stack\n",
                                               "Error: Cannot read file /tmp/other.stack\n"};
    EXPECT_EQ (dialogs.asked, expected);
    services.writable = services.readable = true;
    page->savePreset (XjString ("/tmp/b.stack"), 0);
    page->loadPreset (XjString ("/tmp/b.stack"), 0);
    EXPECT_EQ (dialogs.asked.size(), 2u);
    EXPECT_EQ (services.written, "/tmp/b.stack");
}

TEST_F (StackPage, DrawsItsZonesAtBothMagnifications)
{
    page->setParameterValue (StackPane::kLiveModeId, intToParam (3));
    page->setPartLabel (0, "Lead");
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification (scale);
        window().setSize (std::lround (1160 * scale), std::lround (670 * scale));
        auto image = window().renderToImage();
        ASSERT_NE (image, nullptr);
        const std::string path = std::string (NIMBRA_BUILD_DIR) + "/stack-page-" + (scale == 1.0 ? "1.0" : "1.2") + ".png";
        ASSERT_TRUE (image->savePng (path));
        cairo_surface_t* read = cairo_image_surface_create_from_png (path.c_str());
        ASSERT_EQ (cairo_surface_status (read), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ (cairo_image_surface_get_width (read), int (std::lround (1160 * scale)));
        cairo_surface_destroy (read);
        // Inside part 1's zone the fill tints the row; a row with no zone keeps its plain colour.
        const CPoint inZone = window().contentToWindow (at (StackPane::keyToX (66), rowTop (0) + 20));
        const CPoint empty = window().contentToWindow (at (StackPane::keyToX (66), rowTop (4) + 20));
        EXPECT_NE (image->getPixel (int (inZone.x), int (inZone.y)), image->getPixel (int (empty.x), int (empty.y)));
    }
}

TEST_F (StackPage, TheKeyboardMarksLearnedNotesOnTheKeyAxisOnly)
{
    // A page over a master whose learn table selects parts with notes: 60, two outside 1..119, and 20 more.
    LearnTableMaster master;
    std::vector<int> notes = {60, 0, 120};
    for (int n = 20; n < 40; ++n)
        notes.push_back (n);
    for (size_t i = 0; i < notes.size(); ++i)
        ASSERT_GE (master.table.addLearn (27 + int (i % 8), kLearnNote, notes[i], int (i / 8), false, false, false, nullptr, 0), 0);
    // The frame outlives the page, which is freed after the window closes.
    GOFrame own (CRect (0, 0, 1160, 670), &top);
    auto learnedPage = std::make_unique<StackPane> (kPageLeft, kPageTop, &top, &services, &master, CColor (200, 90, 40, 255),
                                                    CColor (40, 140, 220, 255));
    ASSERT_NE (own.openWindow (0), nullptr);
    own.addPane (learnedPage.get());
    StackPane* page = learnedPage.get();
    CFrame& window = *own.getFrameWindow();

    StackKeyboard* keyboard = page->getKeyboard();
    const std::vector<CRect>& markers = keyboard->getLearnedMarkers();
    EXPECT_EQ (keyboard->getViewSize(), CRect (331, kPageTop + 522, 1100, kPageTop + 561));
    page->setParameterValue (StackPane::kStackSplitId, intToParam (0));
    ASSERT_EQ (markers.size(), size_t (StackKeyboard::kMaxMarkers)) << "at most 18, notes 1..119 only";
    // Key 60 spans x 691..697 on the axis: its marker is 8 pixels wide, centred there.
    EXPECT_EQ (markers[0].left, 331 + 6 * 60 + 3 - 4);
    EXPECT_EQ (markers[0].getWidth(), 8);

    struct Case
    {
        int axis;
        bool shown;
    } cases[] = {{1, false}, {2, false}, {0, true}};
    for (const Case& c : cases)
    {
        page->setParameterValue (StackPane::kStackSplitId, intToParam (c.axis));
        EXPECT_EQ (keyboard->isVisible(), c.shown) << c.axis;
        EXPECT_EQ (markers.empty(), ! c.shown) << c.axis;
    }
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification (scale);
        window.setSize (std::lround (1160 * scale), std::lround (670 * scale));
        auto image = window.renderToImage();
        ASSERT_NE (image, nullptr);
        ASSERT_TRUE (image->savePng (std::string (NIMBRA_BUILD_DIR) + "/stack-keyboard-" + (scale == 1.0 ? "1.0" : "1.2") + ".png"));
        // The marker over key 60 stands out from the white key beside it.
        const CPoint marked = window.contentToWindow (markers[0].getCenter());
        const CPoint plain = window.contentToWindow (CPoint (markers[0].getCenter().x + 12, markers[0].getCenter().y));
        EXPECT_NE (image->getPixel (int (marked.x), int (marked.y)), image->getPixel (int (plain.x), int (plain.y))) << scale;
    }
    CFrame::setMagnification (1.0);
    own.closeWindow();
}

TEST_F (StackPage, InputMarkersShowHeldKeysVelocitiesOrTheControllerOfTheAxis)
{
    // Keys 0, 60 and 127 held; keys 10 and 20 struck with velocity 60, key 127 with 127; controller 7 at 64.
    for (auto [key, velocity] : {std::pair (0, 30), std::pair (60, 60), std::pair (127, 127), std::pair (10, 60), std::pair (20, 60)})
        services.held.velocities[size_t (key)] = uint8_t (velocity);
    services.controllerAsked = 7;
    services.controller = 64;
    page->getControllerMenu()->setCurrentIndex (7, 0);
    struct Case
    {
        int axis;
        std::vector<int> lefts; // window x of each marker's left edge
    } cases[] = {{0, {331, 331 + 6 * 10, 331 + 6 * 20, 331 + 6 * 60, 331 + 6 * 127}},
                 {1, {330 + 6 * 30, 330 + 6 * 60, 330 + 6 * 127}},
                 {2, {330 + 6 * 64}}};
    StackPaneInputMarkers* markers = page->getInputMarkers();
    ASSERT_NE (markers, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.axis);
        page->setParameterValue (StackPane::kStackSplitId, intToParam (c.axis));
        EXPECT_EQ (page->pollInputMarkers(), 1);
        EXPECT_EQ (page->pollInputMarkers(), 0) << "nothing changed, nothing to redraw";
        EXPECT_TRUE (markers->isVisible()) << "shown on every axis";
        ASSERT_EQ (markers->getMarkerCount(), int (c.lefts.size()));
        for (size_t i = 0; i < c.lefts.size(); ++i)
        {
            const CRect m = markers->getMarker (int (i));
            EXPECT_EQ (m.left, c.lefts[i]);
            EXPECT_EQ (m.getWidth(), 6);
            EXPECT_GE (m.top, kPageTop + StackPane::kKeyboardTop);
            EXPECT_LE (m.bottom, kPageTop + StackPane::kKeyboardBottom);
        }
    }
    // No value of the chosen controller yet: no marker; the other controller's value is not shown.
    services.controllerAsked = 8;
    page->pollInputMarkers();
    EXPECT_EQ (markers->getMarkerCount(), 0);

    // Released keys lose their markers; more than 18 held keys show the first 18.
    page->setParameterValue (StackPane::kStackSplitId, intToParam (0));
    services.held = {};
    page->pollInputMarkers();
    EXPECT_EQ (markers->getMarkerCount(), 0);
    for (int key = 30; key < 60; ++key)
        services.held.velocities[size_t (key)] = 90;
    page->pollInputMarkers();
    ASSERT_EQ (markers->getMarkerCount(), StackPaneInputMarkers::kMaxMarkers);
    EXPECT_EQ (markers->getMarker (17).left, 331 + 6 * 47);
}

TEST_F (StackPage, DrawsInputMarkersOverTheKeyboardAtBothMagnifications)
{
    page->setParameterValue (StackPane::kStackSplitId, intToParam (0));
    page->pollInputMarkers();
    // Key 61 is black, key 64 white: a marker over each stands out from the unmarked key of its colour.
    auto pixelsAt = [this] (double scale)
    {
        CFrame::setMagnification (scale);
        window().setSize (std::lround (1160 * scale), std::lround (670 * scale));
        auto image = window().renderToImage();
        std::vector<CColor> pixels;
        for (int key : {61, 64})
        {
            const CPoint p = window().contentToWindow (at (StackPane::keyToX (key) + 3, StackPane::kKeyboardTop + 7));
            pixels.push_back (image->getPixel (int (p.x), int (p.y)));
        }
        return std::pair (std::move (image), pixels);
    };
    for (double scale : {1.0, 1.2})
    {
        SCOPED_TRACE (scale);
        page->setSplitMode (0);
        services.held = {};
        page->pollInputMarkers();
        const auto [plainImage, plain] = pixelsAt (scale);
        services.held.velocities[61] = services.held.velocities[64] = 100;
        page->pollInputMarkers();
        const auto [image, marked] = pixelsAt (scale);
        ASSERT_TRUE (image->savePng (std::string (NIMBRA_BUILD_DIR) + "/stack-input-markers-" + (scale == 1.0 ? "1.0" : "1.2") + ".png"));
        EXPECT_NE (marked[0], plain[0]) << "black key 61";
        EXPECT_NE (marked[1], plain[1]) << "white key 64";
    }
}

TEST_F (StackPage, TheAxisLabelBarNamesTheCsAsTheLivePageNamesNotesOnTheKeyAxisOnly)
{
    StackPaneAxisLabels* labels = page->getAxisLabels();
    ASSERT_NE (labels, nullptr);
    EXPECT_EQ (labels->getViewSize().top, kPageTop + StackPane::kKeyboardBottom + 2) << "under the keyboard";
    struct Case
    {
        int naming, position;
        const char* key0;
        const char* key60;
        const char* key120;
    } cases[] = {{1, 3, "C-1", "C4", "C9"}, {0, 0, "C-2", "C3", "C8"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.naming);
        page->setParameterValue (StackPane::kNoteNamingId, intToParam (c.naming));
        EXPECT_EQ (labels->getPosition(), c.position);
        EXPECT_EQ (labels->labelOf (0), c.key0);
        EXPECT_EQ (labels->labelOf (60), c.key60);
        EXPECT_EQ (labels->labelOf (120), c.key120);
        EXPECT_EQ (labels->labelOf (61), "") << "only the Cs are named";
    }
    for (int axis : {1, 2, 0})
    {
        page->setParameterValue (StackPane::kStackSplitId, intToParam (axis));
        EXPECT_EQ (labels->isVisible(), axis == 0) << axis;
    }
    // Drawn: the bar's area differs from the page behind it once the labels show.
    auto image = window().renderToImage();
    ASSERT_NE (image, nullptr);
    const CRect bar = labels->getViewSize();
    int inked = 0;
    for (int x = int (bar.left); x < int (bar.left) + 30; ++x)
        for (int y = int (bar.top); y < int (bar.bottom); ++y)
            inked += image->getPixel (x, y) != image->getPixel (int (bar.left) - 20, y) ? 1 : 0;
    EXPECT_GT (inked, 5) << "the name of key 0 is drawn";
}
