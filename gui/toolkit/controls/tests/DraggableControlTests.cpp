// Draggable controls moved, resized and reported through mouse gestures in a
// headless frame; files dropped on them, on the drop detector and on the
// invisible kick button; the detector's chooser answered by a test service.

#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/frame/FileDropHandler.h"
#include "gui/toolkit/controls/GODraggableControl.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/frame/OnDropDetector.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One call of the drag callback. The press point is repeated in each report, so a receiver can
// work out the distance without remembering the start; the view underneath is null in the report
// of the press.
struct DragReport
{
    bool released;
    int x, y;
    CView* under;
    int pressX, pressY;
};

class RecordingDragCallback : public DraggableControlCallbackHandler
{
public:
    int draggableControlEvent(bool released, GODraggableControl*, int itemId, int x, int y, CView* under,
                              int pressX, int pressY) override
    {
        lastItemId = itemId;
        reports.push_back({released, x, y, under, pressX, pressY});
        return answer;
    }
    // Returned from each call. 0 lets the drag go on, and 1 at the press stops it until the next
    // press.
    int answer = 0;
    int lastItemId = 0;
    std::vector<DragReport> reports;
};

class RecordingFiles : public FileDropHandler
{
public:
    void fileDropped(const XjString& path) override { paths.emplace_back(path.getText()); }
    std::vector<std::string> paths;
};

// Builds the control that most of the tests below share: 40 x 20 at (100, 100), item id 7. The
// caller owns the result until it is given to a frame and otherwise has to call forget on it.
GODraggableControl* makeDraggable(int axisFlags, int mode, int modifierAxisFlags = 0, const CRect* limit = nullptr,
                                  DraggableControlCallbackHandler* callback = nullptr,
                                  FileDropHandler* dropHandler = nullptr)
{
    return new GODraggableControl(nullptr, 100, 100, 40, 20, nullptr, callback, 7, false, axisFlags, limit, mode,
                                  modifierAxisFlags, nullptr, false, kBlackCColor, kBlackCColor, kBlackCColor,
                                  kBlackCColor, kWhiteCColor, kWhiteCColor, dropHandler);
}

/** Press at from, move half-way, then to to, release there; all through the frame as the window would. */
void drag(CFrame& frame, CPoint from, CPoint to, CButtonState modifiers = 0)
{
    const CButtonState buttons = kLButton | modifiers;
    CPoint p = from;
    frame.onMouseDown(p, buttons);
    // The stop in the middle splits the way into two moves. The limit test relies on this, since a
    // limit can accept the first half and refuse the second.
    CPoint mid((from.x + to.x) / 2, (from.y + to.y) / 2);
    frame.onMouseMoved(mid, buttons);
    p = to;
    frame.onMouseMoved(p, buttons);
    frame.onMouseUp(p, buttons);
}

std::string rectText(const CRect& r)
{
    // Cuts the coordinates to whole numbers, so that a failed comparison prints a readable
    // rectangle.
    return std::to_string((int) r.left) + "," + std::to_string((int) r.top) + "," + std::to_string((int) r.right) +
           "," + std::to_string((int) r.bottom);
}
} // namespace

// Mode 0 moves the control, mode 1 resizes it and mode 2 only reports. Axis flags of 0 allow both
// directions, 2 only the horizontal and 4 only the vertical one.
TEST(GODraggableControl, MovesAlongTheAxesItsFlagsAllow)
{
    struct Case
    {
        const char* name;
        int axisFlags, mode, modifierAxisFlags;
        CButtonState modifiers;
        CPoint from, to;
        CRect expected;
    };
    // The moving cases shift the pointer by (30, 15), so a free move ends at 130, 115. With Shift
    // or Control the second set of flags replaces the first; if that set is 0, the normal flags
    // stay in force. The resizing cases change a single edge and leave the other three where they
    // were.
    const Case cases[] = {
        {"both axes", 0, 0, 0, 0, {110, 110}, {140, 125}, {130, 115, 170, 135}},
        {"horizontal only", 2, 0, 0, 0, {110, 110}, {140, 125}, {130, 100, 170, 120}},
        {"vertical only", 4, 0, 0, 0, {110, 110}, {140, 125}, {100, 115, 140, 135}},
        {"Shift swaps to vertical", 2, 0, 4, kShift, {110, 110}, {140, 125}, {100, 115, 140, 135}},
        {"Control swaps to vertical", 2, 0, 4, kControl, {110, 110}, {140, 125}, {100, 115, 140, 135}},
        {"modifier without its flags", 2, 0, 0, kShift, {110, 110}, {140, 125}, {130, 100, 170, 120}},
        {"other flags freeze", 8, 0, 0, 0, {110, 110}, {140, 125}, {100, 100, 140, 120}},
        {"report only stays", 0, 2, 0, 0, {110, 110}, {140, 125}, {100, 100, 140, 120}},
        {"resize: right edge", 0, 1, 0, 0, {138, 110}, {160, 111}, {100, 100, 160, 120}},
        {"resize: left edge", 0, 1, 0, 0, {101, 110}, {80, 111}, {80, 100, 140, 120}},
        {"resize: top edge", 0, 1, 0, 0, {120, 101}, {120, 90}, {100, 90, 140, 120}},
        {"resize: bottom edge", 0, 1, 0, 0, {120, 118}, {121, 150}, {100, 100, 140, 150}},
        // Only left and right may be grabbed: the press near the top takes the nearer side edge.
        {"resize: sides only", 2, 1, 0, 0, {105, 101}, {90, 80}, {90, 100, 140, 120}},
        // The edge jumps to the pointer: pressed 3 pixels inside the right edge, it ends at the release point.
        {"resize: edge follows the pointer", 0x40, 1, 0, 0, {137, 110}, {150, 110}, {100, 100, 150, 120}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new frame and control for each case, because a drag leaves its result behind and the
        // expected rectangles start from the original place.
        CFrame frame(CRect(0, 0, 400, 300), nullptr);
        GODraggableControl* control = makeDraggable(c.axisFlags, c.mode, c.modifierAxisFlags);
        frame.addView(control);
        drag(frame, c.from, c.to, c.modifiers);
        EXPECT_EQ(rectText(c.expected), rectText(control->getViewSize()));
        // The trail view exists during the drag alone; the release has to take it down.
        EXPECT_EQ(control->getTrailView(), nullptr);
    }
}

TEST(GODraggableControl, ALimitRectangleStopsEachAxisSeparately)
{
    // The limit applies to the whole rectangle, not to the pointer: a control 40 wide can have its
    // left edge at 160 at most.
    const CRect limit(50, 50, 200, 200);
    CFrame frame(CRect(0, 0, 400, 300), nullptr);
    GODraggableControl* control = makeDraggable(0, 0, 0, &limit);
    frame.addView(control);
    // Far to the right and a little down: the horizontal move is taken back, the vertical one stays.
    drag(frame, {110, 110}, {400, 130});
    // Halfway the right edge would already be at 140 + 145 = 285, beyond 200, so no part of the
    // horizontal move is kept. Vertically the full 20 pixels remain.
    EXPECT_EQ("100,120,140,140", rectText(control->getViewSize()));
    // Up past the top in two steps: the first (65 up) fits, the second would leave and is taken back,
    // while the horizontal moves go through.
    drag(frame, {110, 130}, {90, 0});
    EXPECT_EQ("80,55,120,75", rectText(control->getViewSize()));
}

TEST(GODraggableControl, ReportsPressMovesAndTheInnermostViewUnderTheRelease)
{
    CFrame frame(CRect(0, 0, 400, 300), nullptr);
    auto* pane = new CViewContainer(CRect(200, 0, 400, 300));
    // Child rectangles are in the coordinates of the frame and not of the pane: this view has to
    // lie under (300, 100), which it would not if 200 were added to its left edge.
    auto* inner = new CView(CRect(250, 50, 350, 150));
    pane->addView(inner);
    frame.addView(pane);
    RecordingDragCallback callback;
    GODraggableControl* control = makeDraggable(0, 0, 0, nullptr, &callback);
    frame.addView(control);

    drag(frame, {110, 110}, {300, 100});
    // At least the press, a move and the release have to be there before the first and the last
    // report are looked at.
    ASSERT_GE(callback.reports.size(), 3u);
    EXPECT_EQ(7, callback.lastItemId);
    const DragReport& press = callback.reports.front();
    EXPECT_FALSE(press.released);
    EXPECT_EQ(nullptr, press.under);
    EXPECT_EQ(110, press.pressX);
    const DragReport& release = callback.reports.back();
    EXPECT_TRUE(release.released);
    EXPECT_EQ(300, release.x);
    EXPECT_EQ(110, release.pressX);
    EXPECT_EQ(110, release.pressY);
    // The control lies under the pointer too, but it is never the one reported.
    EXPECT_TRUE(control->getViewSize().pointInside(CPoint(300, 100)));
    // The search goes down into the pane and finds its child, not the pane itself.
    EXPECT_EQ(inner, release.under);
    // Looking past the control must not leave it deaf to the mouse, or it could not be dragged a
    // second time.
    EXPECT_TRUE(control->getMouseEnabled());
}

TEST(GODraggableControl, ACallbackThatStopsAtThePressFreezesTheControlAndHearsNoRelease)
{
    CFrame frame(CRect(0, 0, 400, 300), nullptr);
    RecordingDragCallback callback;
    // Any report from here on is answered with a stop, the first one being the press.
    callback.answer = 1;
    GODraggableControl* control = makeDraggable(0, 0, 0, nullptr, &callback);
    frame.addView(control);
    drag(frame, {110, 110}, {200, 200});
    EXPECT_EQ("100,100,140,120", rectText(control->getViewSize()));
    // The single entry is the press: after the stop neither the moves nor the release are
    // reported.
    ASSERT_EQ(1u, callback.reports.size());
    EXPECT_FALSE(callback.reports[0].released);

    // The stop lasts one drag only.
    callback.answer = 0;
    drag(frame, {110, 110}, {120, 110});
    EXPECT_EQ("110,100,150,120", rectText(control->getViewSize()));
    EXPECT_TRUE(callback.reports.back().released);
}

TEST(GODraggableControl, APressBringsItToTheFrontAndLeavesATrailUntilTheRelease)
{
    CFrame frame(CRect(0, 0, 400, 300), nullptr);
    GODraggableControl* control = makeDraggable(0, 0);
    frame.addView(control);
    // Added after the control and so in front of it at first, but away from the press point. It is
    // there to show that raising the control keeps its sibling in the frame.
    auto* cover = new CView(CRect(0, 0, 50, 50));
    frame.addView(cover);
    CPoint p(110, 110);
    frame.onMouseDown(p, kLButton);
    // Raised above the later view, and the trail view above both.
    EXPECT_EQ(frame.getViewAt(CPoint(110, 110)), control);
    ASSERT_NE(control->getTrailView(), nullptr);
    // The trail lies on top, so it has to ignore the mouse; otherwise it would hide the control
    // from the search for the view under the pointer.
    EXPECT_FALSE(control->getTrailView()->getMouseEnabled());
    p = CPoint(130, 110);
    frame.onMouseMoved(p, kLButton);
    // The trail is the control's rectangle grown by 100 on each side and moves along with it: at
    // 120, 100, 160, 120 it covers 20, 0, 260, 220.
    EXPECT_EQ("20,0,260,220", rectText(control->getTrailView()->getViewSize()));
    frame.onMouseUp(p, kLButton);
    EXPECT_EQ(control->getTrailView(), nullptr);
    // Raising the control changes the order of the children; neither view may get lost on the way.
    EXPECT_TRUE(frame.isChild(control));
    EXPECT_TRUE(frame.isChild(cover));
}

TEST(GODraggableControl, AFrameClosedInTheMiddleOfADragTakesTheControlAndItsTrailAlong)
{
    auto frame = std::make_unique<CFrame>(CRect(0, 0, 400, 300), nullptr);
    GODraggableControl* control = makeDraggable(0, 0);
    frame->addView(control);
    CPoint p(110, 110);
    frame->onMouseDown(p, kLButton);
    ASSERT_NE(control->getTrailView(), nullptr);
    // Passes if the destruction runs through: the control and the trail are both still in the
    // frame, and each has to be released once. The control pointer is dead after this.
    frame.reset();
}

TEST(GODraggableControl, AMovedPaneIsRaisedAndTravelsWithTheControl)
{
    CFrame frame(CRect(0, 0, 400, 300), nullptr);
    auto* top = new GOPane(nullptr, -1);
    frame.addView(top);
    top->setFrame(&frame);
    // The two panes live on the stack and are lent to the parent, so they have to be taken out
    // again before the parent is deleted.
    GOPane moved(top, -1);
    GOPane other(top, -1);
    top->addPane(&moved);
    top->addPane(&other);
    // Starts on the same rectangle as the control, so the two have to end on the same one as well.
    auto* member = new GOKickButtonInvisible(100, 100, nullptr, 40, 20);
    moved.addControl(member);
    moved.setContextMenu(nullptr, CRect(90, 90, 200, 200));
    auto* control = new GODraggableControl(&moved, 100, 100, 40, 20, nullptr, nullptr, 1, false, 0, nullptr, 0, 0,
                                           nullptr, false, kBlackCColor, kBlackCColor, kBlackCColor, kBlackCColor,
                                           kWhiteCColor, kWhiteCColor, nullptr);
    frame.addView(control);

    // The pointer moves by (25, -20). The control, the pane's member and the pane's menu rectangle
    // all have to shift by that amount.
    drag(frame, {110, 110}, {135, 90});
    EXPECT_EQ("125,80,165,100", rectText(control->getViewSize()));
    EXPECT_EQ("125,80,165,100", rectText(member->getViewSize()));
    CRect menuRect;
    moved.getContextMenu(&menuRect);
    EXPECT_EQ("115,70,225,180", rectText(menuRect));
    // Raised: now drawn after its sibling pane.
    EXPECT_EQ(top->getView(top->getNbViews() - 1), &moved);

    // The order matters: the panes leave their parent first, then the member leaves its pane. The
    // calls with false do not release what they take out, so the member gets its own forget and
    // the parent its own delete.
    top->removePane(&other, true);
    top->removePane(&moved, true);
    moved.removeAll(false);
    member->forget();
    frame.removeView(top, false);
    delete top;
}

TEST(GODraggableControl, ItsPictureIsDrawnWhereverTheControlWasDragged)
{
    const CColor red{220, 30, 30, 255};
    widgettest::Strip strip(40, 20, {red});
    CFrame frame(CRect(0, 0, 400, 300), nullptr);
    auto* control = new GODraggableControl(nullptr, 100, 100, 40, 20, nullptr, nullptr, 1, false, 0, nullptr, 0, 0,
                                           strip.get(), false, kBlackCColor, kBlackCColor, kBlackCColor,
                                           kBlackCColor, kWhiteCColor, kWhiteCColor, nullptr);
    frame.addView(control);
    drag(frame, {110, 110}, {170, 150});
    // Rendered after the release, so the picture has to follow the rectangle from (100, 100) to
    // (160, 140).
    auto image = widgettest::renderInPlace(*control);
    widgettest::savePicture(*image, "draggable_picture_after_drag");
    EXPECT_EQ("160,140,200,160", rectText(control->getViewSize()));
    EXPECT_TRUE(widgettest::near(red, widgettest::pixelAt(*image, 180, 150)))
        << describe(widgettest::pixelAt(*image, 180, 150));
    // All 800 pixels must have the picture's colour, so no border or background may show inside
    // the control.
    EXPECT_EQ(40 * 20, widgettest::countPixels(*image, control->getViewSize(), red));
}

TEST(GODraggableControl, TheRightButtonIsNotADrag)
{
    CFrame frame(CRect(0, 0, 400, 300), nullptr);
    GODraggableControl* control = makeDraggable(0, 0);
    frame.addView(control);
    CPoint p(110, 110);
    // Handed straight to the control, to see its own answer. A refused press must not create a
    // trail either.
    EXPECT_EQ(kMouseEventNotHandled, control->onMouseDown(p, kRButton));
    EXPECT_EQ(control->getTrailView(), nullptr);
}

TEST(GODraggableControl, WheelModeOneMovesByOnePixel)
{
    CFrame frame(CRect(0, 0, 400, 300), nullptr);
    GODraggableControl* control = makeDraggable(4, 0);
    frame.addView(control);
    // Without a wheel mode the wheel is refused and the position stays the same.
    EXPECT_FALSE(control->onWheel(CPoint(110, 110), -1.0f, 0));
    control->setWheelMode(1);
    // A negative turn moves the control down by one pixel, and the positive turn below brings it
    // back. No press is involved, so no trail may appear.
    EXPECT_TRUE(control->onWheel(CPoint(110, 110), -1.0f, 0));
    EXPECT_EQ("100,101,140,121", rectText(control->getViewSize()));
    EXPECT_TRUE(control->onWheel(CPoint(110, 110), 1.0f, 0));
    EXPECT_EQ("100,100,140,120", rectText(control->getViewSize()));
    EXPECT_EQ(control->getTrailView(), nullptr);
}

TEST(GODraggableControl, ActsAsButtonTogglesOnPress)
{
    widgettest::WidgetListener listener;
    CFrame frame(CRect(0, 0, 400, 300), nullptr);
    auto* control = new GODraggableControl(nullptr, 100, 100, 40, 20, &listener, nullptr, 1, true, 0, nullptr, 0, 0,
                                           nullptr, false, kBlackCColor, kBlackCColor, kBlackCColor, kBlackCColor,
                                           kWhiteCColor, kWhiteCColor, nullptr);
    frame.addView(control);
    // The toggle belongs to the press: the moves and the release that follow add no second report.
    // The second drag has no distance at all and still switches the control off.
    drag(frame, {110, 110}, {112, 110});
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(1u, listener.controls.size());
    drag(frame, {112, 110}, {112, 110});
    EXPECT_FALSE(control->isOn());
}

//==============================================================================
TEST(FileDrops, EveryDroppedFileReachesTheHandlerAndTextIsIgnored)
{
    // Four entries of which three are files: the web address is left out, %20 becomes a space, and
    // the order of the rest is kept.
    const CDragContainer drop = CDragContainer::fromUriList("file:///tmp/a.mid\r\n"
                                                            "https://example.org/b.mid\r\n"
                                                            "file:///tmp/b%20c.mid\r\n"
                                                            "file:///tmp/d.mid\r\n");
    const std::vector<std::string> expected{"/tmp/a.mid", "/tmp/b c.mid", "/tmp/d.mid"};

    {
        RecordingFiles files;
        OnDropDetector detector(&files, nullptr, 0, 0, 100, 40, true);
        // Each receiver gets its own copy, so reading one drop cannot change what the next
        // receiver sees.
        CDragContainer copy = drop;
        EXPECT_TRUE(detector.onDrop(&copy, CPoint(5, 5)));
        EXPECT_EQ(expected, files.paths);
    }
    {
        RecordingFiles files;
        GODraggableControl* control = makeDraggable(0, 0, 0, nullptr, nullptr, &files);
        CDragContainer copy = drop;
        EXPECT_TRUE(control->onDrop(&copy, CPoint(5, 5)));
        EXPECT_EQ(expected, files.paths);
        // This control was never given to a frame, so the test has to release it.
        control->forget();
    }
    {
        GODraggableControl* control = makeDraggable(0, 0);
        CDragContainer copy = drop;
        // Without a handler the drop is refused, so the caller can tell that nobody took it.
        EXPECT_FALSE(control->onDrop(&copy, CPoint(5, 5)));
        control->forget();
    }
}

TEST(FileDrops, AnInvisibleKickButtonPassesDropsToTheTargetBehindItUnlessItHasACallback)
{
    struct Callback : ViewDropCallback
    {
        void viewDrop(CView* view, CDragContainer* drag, const CPoint&) override
        {
            from = view;
            files = drag->getFiles();
        }
        CView* from = nullptr;
        std::vector<std::string> files;
    } callback;
    // A drop target with an invisible press area lying over it, dropped on through the frame as the window does.
    CFrame frame(CRect(0, 0, 400, 300), nullptr);
    RecordingFiles files;
    auto* target = new OnDropDetector(&files, nullptr, 100, 100, 80, 40, true);
    // Added after the target and with the same rectangle, so it is in front and the frame meets it
    // first.
    auto* area = new GOKickButtonInvisible(100, 100, nullptr, 80, 40);
    frame.addView(target);
    frame.addView(area);
    const CDragContainer drop = CDragContainer::fromUriList("file:///tmp/x.wav\r\n");
    struct Case
    {
        ViewDropCallback* callback;
        bool toTarget;
    };
    // The case without a callback has to come first: from is never reset, so it is null only as
    // long as the callback has not been called.
    for (const Case& c : {Case{nullptr, true}, Case{&callback, false}})
    {
        area->setDropCallback(c.callback);
        files.paths.clear();
        CDragContainer copy = drop;
        EXPECT_TRUE(frame.onDrop(&copy, CPoint(120, 110)));
        EXPECT_EQ(files.paths, c.toTarget ? std::vector<std::string>{"/tmp/x.wav"} : std::vector<std::string>{});
        EXPECT_EQ(callback.from, c.toTarget ? nullptr : static_cast<CView*>(area));
    }
    EXPECT_EQ(std::vector<std::string>{"/tmp/x.wav"}, callback.files);
    // Alone, the area without a callback takes no drop.
    area->setDropCallback(nullptr);
    CDragContainer copy = drop;
    // The refusal is what lets a frame offer the drop to the view behind.
    EXPECT_FALSE(area->onDrop(&copy, CPoint(120, 110)));
}

//==============================================================================
namespace
{
// Stands in for the file dialog: it keeps each request and returns the prepared answer, where an
// empty answer means the user cancelled. It registers itself as the current service on
// construction and clears that entry on destruction, so two of them must not overlap.
class ChooserAnswers : public DialogService
{
public:
    ChooserAnswers() { DialogService::setCurrent(this); }
    ~ChooserAnswers() override { DialogService::setCurrent(nullptr); }
    bool showMessageBox(GOFrame*, const char*, const char*, DialogButtons) override { return true; }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        requests.push_back(request);
        return answer;
    }
    std::vector<std::string> answer;
    std::vector<FileSelectorRequest> requests;
};

// Sets up clicks on a detector with a temporary folder and a scripted dialog. The last chosen path
// is shared by all choosers in the process, so it is emptied before and after each test.
class DropDetectorClicks : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because it provides the folder that the environment variables
        // point to; with them, shared data paths end up in that folder and not in the user's home.
        TempFolderTest::SetUp();
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
        FileChooser::lastChooserPath() = "";
    }
    void TearDown() override
    {
        FileChooser::lastChooserPath() = "";
        TempFolderTest::TearDown();
    }
    void click(OnDropDetector& detector)
    {
        CPoint p(5, 5);
        detector.onMouseDown(p, kLButton);
        detector.onMouseUp(p, kLButton);
    }
    ChooserAnswers service;
    RecordingFiles files;
};
} // namespace

TEST_F(DropDetectorClicks, AClickAsksForOneFileAndRemembersTheChoice)
{
    OnDropDetector detector(&files, nullptr, 0, 0, 100, 40, true);
    service.answer = {folder + "/song.mid"};
    click(detector);
    // Without this stop a missing request would make the access to the first element invalid.
    ASSERT_EQ(1u, service.requests.size());
    const FileSelectorRequest& request = service.requests[0];
    // The detector was built without a title or an extension, so these are its defaults.
    EXPECT_EQ("Select MIDI File", request.title);
    EXPECT_EQ(std::vector<std::string>{"mid"}, request.extensions);
    EXPECT_FALSE(request.multiple);
    EXPECT_EQ(std::vector<std::string>{folder + "/song.mid"}, files.paths);
    EXPECT_STREQ((folder + "/song.mid").c_str(), FileChooser::lastChooserPath().getText());

    // The next chooser starts where the last choice was.
    OnDropDetector wavs(&files, nullptr, 0, 0, 100, 40, true, "wav", "Pick a sample");
    // The empty answer cancels the second chooser, but its request is recorded all the same, and
    // that is the part checked here.
    service.answer = {};
    click(wavs);
    ASSERT_EQ(2u, service.requests.size());
    EXPECT_EQ("Pick a sample", service.requests[1].title);
    EXPECT_EQ(std::vector<std::string>{"wav"}, service.requests[1].extensions);
    // The remembered path names a file, and the next chooser starts in the folder that contains
    // it.
    EXPECT_EQ(folder, service.requests[1].initialFolder);
}

TEST_F(DropDetectorClicks, ACancelledChooserLeavesTheLastPathAndAnEmptyOneStartsAtTheMakersFolder)
{
    OnDropDetector detector(&files, nullptr, 0, 0, 100, 40, true);
    // No answer is prepared, so both clicks in this test are cancelled. The first one starts with
    // an empty path, which is filled with the maker's folder and stays that way after the cancel.
    click(detector);
    XjString maker;
    getSharedDataPath(maker, kMakerFolderName, false);
    EXPECT_STREQ(maker.getText(), FileChooser::lastChooserPath().getText());

    FileChooser::lastChooserPath() = "/old/place/tune.mid";
    click(detector);
    // A path that is already set is not replaced by the default and survives the cancel unchanged.
    EXPECT_STREQ("/old/place/tune.mid", FileChooser::lastChooserPath().getText());
    EXPECT_TRUE(files.paths.empty());
    EXPECT_EQ(2u, service.requests.size());
}

TEST_F(DropDetectorClicks, ClicksDisabledOpenNoChooser)
{
    OnDropDetector detector(&files, nullptr, 0, 0, 100, 40, false);
    // An answer is ready, so a chooser opened by mistake would show up both in the requests and in
    // the files.
    service.answer = {folder + "/song.mid"};
    click(detector);
    EXPECT_TRUE(service.requests.empty());
    EXPECT_TRUE(files.paths.empty());
    // A wheel turn reaches the detector as the shared wheel control, never as a click.
    OnDropDetector enabled(&files, nullptr, 0, 0, 100, 40, true);
    enabled.onWheel(CPoint(5, 5), 1.0f, 0);
    EXPECT_TRUE(service.requests.empty());
}
