// The part's Custom page alone over a real part engine: creating, refusing, moving, layering, resizing and
// routing controls, the widgets a rebuild makes, value pushes that never wait on a busy engine, page and
// cluster presets, and a custom skin drawn at both magnifications.

#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/custom/CustomStyledControls.h"
#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "gui/panes/tests/PaneImages.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOKnobWithLabel.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <climits>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The page hears tags that are kBase plus a part-local id, while the engine's setParameter and
// getParameter take the part-local id alone. The tests convert between the two by adding kBase.
constexpr int kPart = 1;
const int kBase = PartEditorIds::partBase(kPart);
/** Part-local ids the routings drive: layer A's level and its transpose. */
constexpr int kTargetA = 8, kTargetB = 16;

/** A solid PNG of width x height in colour (r, g, b). */
bool writeSolidPng(const std::string& path, int width, int height, double r, double g, double b)
{
    // Cairo hands back an inert object rather than null when a surface or context cannot be made,
    // so a failure anywhere here reaches the status of the PNG write, the one result that is
    // checked.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    // The context goes before the surface is written: it holds a reference to the surface, and the
    // drawing is complete once it is gone.
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}
} // namespace

// Runs one table of kinds through creation on a single page, so later rows also meet the controls
// made by earlier ones. The table has one scene control, kind 19, because a second would be
// refused and leave a notice.
TEST_F(CustomPage, ANewControlTakesItsKindsNameWidthAndTheTopLayer)
{
    const struct
    {
        int kind;
        const char* name;
        int width;     // in the record after the rebuild
        bool choices;  // labelled "1".."8"
    } cases[] = {
        {7, "New Control", 130, false},   {8, "New Control", 120, false}, {10, "New Control", 300, true},
        {16, "Part Level", 130, false},   {22, "Part Gain", 120, false},  {19, "New Control", 300, true},
        {30, "Pitch Transpose", 120, false},
    };
    // -1 marks the first round. Only the first control has a fixed place to check, 440 and 330;
    // the later ones are placed around those already there.
    int previous = -1;
    for (const auto& c : cases)
    {
        const int slot = create(c.kind);
        ASSERT_GE(slot, 0) << c.kind;
        const CustomControlInfo r = record(slot);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_STREQ(r.label.getText(), c.name) << c.kind;
        EXPECT_EQ(r.width, c.width) << c.kind;
        if (previous < 0)
        {
            EXPECT_EQ(r.x, 440);
            EXPECT_EQ(r.y, 330);
        }
        EXPECT_EQ(r.getChoiceCount(), c.choices ? 8 : 0) << c.kind;
        if (previous >= 0)
        {
            // Comparing with the control just before is enough: if each layer is higher than the
            // last, the newest is above them all.
            EXPECT_GT(r.layer, record(previous).layer) << "above every control before it";
        }
        previous = slot;
    }
    EXPECT_TRUE(notices.empty());
}

// The page has 128 slots, 0 to 127, and holds one scene control at most. Both limits are met by
// refusing with a notice and leaving the selection and the records alone.
TEST_F(CustomPage, The129thControlAndASecondSceneControlAreRefused)
{
    ASSERT_EQ(create(19), 0);
    // A second scene control is refused, whatever page the first lies on.
    CustomControlInfo first = record(0);
    // The record is a copy, so the new page number counts only once it is stored back. With the
    // first scene control on page 3, a check that looked at one page alone would let the second
    // through.
    first.page = 3;
    part->storeCustomControl(0, first);
    page->setInspectorKind(20);
    page->createControl();
    ASSERT_EQ(notices, std::vector<std::string>{"Cannot have two or more scene controls"});
    // The next comparison is with the whole list of notices, so the first refusal has to be taken
    // out of it.
    notices.clear();

    // The scene control already has slot 0, so 127 knobs fill slots 1 to 127 in order.
    for (int i = 1; i < 128; ++i) ASSERT_EQ(create(7), i);
    page->setInspectorKind(7);
    page->createControl();
    EXPECT_EQ(notices, std::vector<std::string>{"Cannot create new control: maximum number reached"});
    EXPECT_EQ(page->firstSelected(), 127) << "nothing new was selected";

    page->selectOnly(40);
    page->deleteSelectedControls();
    // Kind 0 is what marks a slot as free. Deleting does not shift the later controls down, so
    // slot numbers, and the control value tags built from them, stay valid.
    EXPECT_EQ(record(40).kind, 0);
    EXPECT_EQ(create(9), 40) << "the freed slot takes the next control";
}

// Compares the widgets' rectangles and not the records, since what must not overlap is the area a
// rebuild gives each control.
TEST_F(CustomPage, NewControlsLandBesideTheOnesAlreadyThereAndOnTheirWidgetsNoneOverlaps)
{
    // Knobs (natural width), sliders (a set width) and a wide kind, made one after another.
    std::vector<int> slots;
    for (int kind : {7, 7, 8, 10, 7, 8})
        slots.push_back(create(kind));
    EXPECT_EQ(record(slots[0]).x, CustomPageModel::kNewX);
    EXPECT_EQ(record(slots[0]).y, CustomPageModel::kNewY);
    for (size_t i = 0; i < slots.size(); ++i)
    {
        const CRect a = page->controlWidget(slots[i])->getViewSize();
        // Starting at i + 1 takes each pair once and never sets a control against itself.
        for (size_t j = i + 1; j < slots.size(); ++j)
        {
            const CRect b = page->controlWidget(slots[j])->getViewSize();
            // The comparisons are strict, so controls that share an edge pass: one ending at x 570
            // and one starting at 570 do not overlap.
            EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                << "controls " << i << " (record " << record(slots[i]).x << ", " << record(slots[i]).y << " w "
                << record(slots[i]).width << "; " << record(slots[j]).x << ", " << record(slots[j]).y << " w "
                << record(slots[j]).width << ") at (" << a.left << ", " << a.top << ")-(" << a.right << ", " << a.bottom
                << ") and " << j << " at (" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ") overlap";
        }
    }
}

TEST_F(CustomPage, AnAltDragMovesOnlyAfterItsDelayAndUndoTakesTheLastMoveBack)
{
    const int a = create(7), b = create(8);
    // Moves b well clear of a, and the rebuild takes its widget along, so that the presses below
    // land on the control they are meant for.
    page->getModel().setPosition(b, 440, 100);
    page->rebuildPage(false);
    const CCoord startLeft = page->controlWidget(a)->getViewSize().left;
    // Released within the delay: nothing moves.
    altDrag(a, 30, 10, 100);
    EXPECT_EQ(record(a).x, 440);
    // The same drag as before with 200 in place of 100, which is past the delay: x goes from 440
    // to 470 and y from 330 to 340.
    altDrag(a, 30, 10, 200);
    EXPECT_EQ(record(a).x, 470);
    EXPECT_EQ(record(a).y, 340);
    EXPECT_EQ(page->controlWidget(a)->getViewSize().left, startLeft + 30) << "the widget follows its record";
    EXPECT_EQ(record(b).x, 440) << "only the selected control moves";

    // Shift adds b to the selection; both move.
    CPoint p = inside(b);
    page->onMouseDown(p, kLButton | kAlt | kShift);
    // Pressed and released at the same point, so this changes the selection alone. It still adds a
    // snapshot to the move history, which the undo steps below run into.
    page->onMouseUp(p, kAlt | kShift);
    ASSERT_EQ(page->selectedCount(), 2);
    altDrag(a, -40, 0, 200);
    EXPECT_EQ(record(a).x, 430);
    EXPECT_EQ(record(b).x, 400);
    EXPECT_EQ(record(b).y, 100);

    // Undo restores the positions before the last drag, then before the one before.
    page->undoLastMove();
    EXPECT_EQ(record(a).x, 470);
    EXPECT_EQ(record(b).x, 440);
    // The snapshots for a read 470 before the last drag, 470 at the shift-click and 440 before the
    // first drag. This second undo therefore shows no change in x.
    page->undoLastMove();
    EXPECT_EQ(record(a).x, 470) << "the shift-click pushed a snapshot of its own";
    while (page->getModel().moveHistorySize() > 0) page->undoLastMove();
    EXPECT_EQ(record(a).x, 440);
    page->undoLastMove(); // an empty history does nothing
    EXPECT_EQ(record(a).x, 440);
    // The widget follows its record.
    EXPECT_EQ(page->controlWidget(a)->getViewSize().left, startLeft);
}

// Keyboard and wheel both act on the selection, here a knob and a label together. Both controls
// move, but the label alone takes a new width.
TEST_F(CustomPage, AltArrowsNudgeAndAltWheelResizesWithinItsBounds)
{
    const int knob = create(7), label = create(5);
    const int knobX = record(knob).x, labelX = record(label).x, labelY = record(label).y;
    page->selectOnly(knob);
    page->getModel().toggleSelection(label);
    VstKeyCode right;
    right.virt = VKEY_RIGHT;
    // Shift makes the step 10 pixels; with Alt alone, as for the up arrow below, it is 1.
    right.modifier = MODIFIER_ALTERNATE | MODIFIER_SHIFT;
    EXPECT_EQ(page->onKeyDown(right), 1);
    EXPECT_EQ(record(knob).x, knobX + 10);
    EXPECT_EQ(record(label).x, labelX + 10);
    VstKeyCode up;
    up.virt = VKEY_UP;
    up.modifier = MODIFIER_ALTERNATE;
    page->onKeyDown(up);
    EXPECT_EQ(record(label).y, labelY - 1);
    VstKeyCode plain;
    plain.virt = VKEY_RIGHT;
    page->onKeyDown(plain);
    EXPECT_EQ(record(label).x, labelX + 10) << "arrows without Alt move nothing";

    // Alt-wheel: the label's width changes and stays within 0..900; the knob never changes.
    for (int i = 0; i < 200; ++i) page->onWheel(inside(label), -1.0f, kAlt);
    EXPECT_EQ(record(label).width, 0);
    CustomControlInfo wide = record(label);
    // One below the upper bound, so the turns that follow must be cut off at 900 and cannot merely
    // happen to stop there.
    wide.width = 899;
    part->storeCustomControl(label, wide);
    for (int i = 0; i < 5; ++i) page->onWheel(inside(label), 1.0f, kAlt);
    EXPECT_EQ(record(label).width, 900);
    // The knob was selected during all the wheel turns and still has its natural width.
    EXPECT_EQ(record(knob).width, 130);
    page->idle();
    EXPECT_LE(page->controlWidget(label)->getViewSize().getWidth(), 900);
}

// Covers layer order, then the lock, then a restore with nothing to restore from. They share one
// page, so the lock is taken off again before the last part.
TEST_F(CustomPage, SendToBackAndTheLock)
{
    std::vector<int> slots;
    for (int i = 0; i < 6; ++i) slots.push_back(create(7));
    ASSERT_EQ(record(slots[5]).layer, 5);
    page->selectOnly(slots[5]);
    page->sendSelectedToBack();
    EXPECT_EQ(record(slots[5]).layer, 0);
    // The others close up behind the one sent back and keep their order: layers 0 to 4 become 1 to
    // 5, and the sixth control goes from 5 to 0. No two controls end on one layer.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(record(slots[size_t(i)]).layer, i + 1);

    // A locked page clears the selection and ignores Alt-clicks.
    page->setLocked(true);
    EXPECT_EQ(page->selectedCount(), 0);
    EXPECT_STREQ(page->getCommandButton(CustomPane::kLock)->getTextPointer(), "Unlock (permit changes)");
    // 500 is far beyond the drag delay, so it is the lock and not a short press that keeps the
    // control at 440.
    altDrag(slots[0], 50, 0, 500);
    EXPECT_EQ(record(slots[0]).x, 440);
    EXPECT_EQ(page->selectedCount(), 0);
    page->setLocked(false);
    EXPECT_STREQ(page->getCommandButton(CustomPane::kLock)->getTextPointer(), "Lock (prevent changes)");

    // A part that keeps no patch file has nothing to restore.
    page->restoreOriginalParameters();
    EXPECT_EQ(notices, std::vector<std::string>{"Unable to find original patch data to restore."});
    // A restore that finds no data gives its notice and leaves the controls in place; it must not
    // empty the page first.
    EXPECT_EQ(record(slots[0]).kind, 7);
}

// Changes the kind of the selected control twice, knob to buttons to menu, through the inspector's
// kind menu. Setting the menu alone does nothing to the control; the valueChanged call is what
// applies it.
TEST_F(CustomPage, KindChangesGiveAndKeepChoiceLabels)
{
    const int slot = create(7);
    page->setInspectorKind(10);
    page->valueChanged(nullptr, page->getKindMenu());
    CustomControlInfo r = record(slot);
    EXPECT_EQ(r.kind, 10);
    ASSERT_EQ(r.getChoiceCount(), 8);
    // Index 2 is the third label. Giving it a text that is no default shows later whether the
    // labels were kept or filled in anew.
    r.setChoiceText(2, "Warm");
    part->storeCustomControl(slot, r);
    page->setInspectorKind(13);
    page->valueChanged(nullptr, page->getKindMenu());
    r = record(slot);
    EXPECT_EQ(r.kind, 13);
    EXPECT_EQ(r.width, 120) << "a menu takes its natural width";
    XjString text;
    r.getChoiceText(2, text);
    EXPECT_STREQ(text.getText(), "Warm") << "a choice kind keeps its labels";
    // builtKind tells which kind the widget on the page was made for, so the kind change must have
    // rebuilt it without a call from here.
    EXPECT_EQ(page->builtKind(slot), 13);
}

// Follows one value both ways: from the knob through its routings to the parameters, and from a
// parameter back through the first routing to the knob.
TEST_F(CustomPage, AKnobRoutedToTwoParametersDrivesBothAndShowsTheirValue)
{
    const int slot = create(7);
    ASSERT_TRUE(page->assignParameter(0, kTargetA));
    ASSERT_TRUE(page->assignParameter(1, kTargetB));
    ASSERT_TRUE(page->assignParameter(2, kTargetA)) << "the same parameter on another tab";
    CustomControlInfo r = record(slot);
    // The third assignment reports success but adds nothing, because the control already drives
    // that parameter.
    ASSERT_EQ(r.getTargetCount(), 2) << "one routing per parameter";
    const std::string name = page->parameterName(kTargetA);
    EXPECT_EQ(r.label.getText(), name.empty() ? "New Control" : name) << "the first routing names the control";
    // The second routing falls as the knob rises.
    r.targets[1].setPoint(0, 0.0f, 1.0f);
    // The two points make the line y = 1 - x, so a knob at 0.25 gives the second parameter 0.75
    // while the first gets 0.25.
    r.targets[1].setPoint(1, 1.0f, 0.0f);
    part->storeCustomControl(slot, r);
    EXPECT_FALSE(page->assignParameter(0, CustomPane::kControlValueId + 3)) << "control values are never targets";

    // The knob's change travels up with its control value tag; the engine drives both targets.
    CControl* knob = page->controlWidget(slot);
    ASSERT_NE(dynamic_cast<GOKnobWithLabel*>(knob), nullptr);
    EXPECT_EQ(knob->getTag(), kBase + CustomPane::kControlValueId + slot);
    knob->setValue(0.25f);
    page->valueChanged(nullptr, knob);
    ASSERT_EQ(top.last.count(knob->getTag()), 1u);
    // The page only sends its change up the chain, where top records it. The test hands it on to
    // the engine itself; without this line neither target would move.
    part->setParameter(CustomPane::kControlValueId + slot, top.last[knob->getTag()]);
    EXPECT_NEAR(part->getParameter(kTargetA), 0.25f, 1e-6);
    EXPECT_NEAR(part->getParameter(kTargetB), 0.75f, 1e-6);

    // A target changed elsewhere: the knob shows the value its first routing gives back.
    part->setParameter(kTargetA, 0.6f);
    page->setParameterValue(kBase + kTargetA, 0.6f);
    // The first routing is a straight line from 0 to 1, so a target of 0.6 reads back as a knob at
    // 0.6. The second target still has 0.75 and has no say in what the knob shows.
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5);
}

// The request needs exactly one selected control. It waits until the engine reports a changed
// parameter and then routes the control to it.
TEST_F(CustomPage, AssignToNextTouchedNeedsOneControlAndTakesTheNextParameter)
{
    const int a = create(8);
    create(7);
    // The knob just created is selected, so toggling a makes two selected controls and the request
    // is turned down.
    page->getModel().toggleSelection(a);
    page->assignToNextTouched();
    EXPECT_EQ(notices, std::vector<std::string>{"Select a single control"});
    page->selectOnly(a);
    page->assignToNextTouched();
    part->setParameter(kTargetA, 0.3f);
    // The touch is picked up in idle, not in setParameter itself, so the routing exists only after
    // this call.
    page->idle();
    const CustomControlInfo r = record(a);
    ASSERT_EQ(r.getTargetCount(), 1);
    EXPECT_EQ(r.getTargetParameter(0), kTargetA);
    EXPECT_EQ(page->firstSelected(), a);
}

// A second thread holds the engine's state lock while the page pushes its values. A push that
// waited would hang the test, since the lock is released only after the push returns.
TEST_F(CustomPage, AValuePushNeverWaitsForABusyEngine)
{
    const int slot = create(7);
    part->setParameter(CustomPane::kControlValueId + slot, 0.4f);
    // The audio thread or a patch load holds the engine's state lock.
    std::mutex started;
    std::condition_variable ready;
    bool held = false, release = false;
    // The state lock is recursive, so holding it on this thread would not keep the page out; it
    // takes another thread to make the engine look busy.
    std::thread holder([&] {
        std::unique_lock<std::recursive_mutex> busy(part->getStateLock());
        std::unique_lock<std::mutex> lock(started);
        held = true;
        ready.notify_all();
        // Waiting gives up the started mutex only. The state lock stays held until release is set,
        // which is the busy state the push must meet.
        ready.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(started);
        // The condition is tested as well as the signal, so it does not matter whether the holder
        // was ready before this wait began or the wait woke for no reason.
        ready.wait(lock, [&] { return held; });
    }
    page->pushValuesToControls();
    EXPECT_TRUE(page->isValuePushPending()) << "the busy record is left for the next idle";
    {
        // release is set under the mutex the holder waits with, so the change cannot slip between
        // its test and its sleep.
        std::lock_guard<std::mutex> lock(started);
        release = true;
    }
    ready.notify_all();
    // Joining first makes certain that the state lock is free, so the next idle can finish the
    // push instead of finding the engine busy again.
    holder.join();
    page->idle();
    EXPECT_FALSE(page->isValuePushPending());
    EXPECT_FLOAT_EQ(page->controlWidget(slot)->getValue(), 0.4f);
}

// Stores records with layers and widths out of range behind the page's back, then rebuilds. A bad
// layer leaves the control without a widget, while a bad width is replaced or held to the limit.
TEST_F(CustomPage, ARebuildBoundsLayersAndWidths)
{
    const int hidden = create(7), below = create(7), slider = create(8), wide = create(5);
    CustomControlInfo r = record(hidden);
    r.layer = 256;
    part->storeCustomControl(hidden, r);
    r = record(below);
    r.layer = -1;
    part->storeCustomControl(below, r);
    r = record(slider);
    r.width = -1;
    part->storeCustomControl(slider, r);
    r = record(wide);
    r.width = 50000;
    part->storeCustomControl(wide, r);
    page->rebuildPage(false);
    EXPECT_EQ(page->controlWidget(hidden), nullptr);
    EXPECT_EQ(page->controlWidget(below), nullptr);
    EXPECT_EQ(record(slider).width, 120) << "the natural width is stored";
    ASSERT_NE(page->controlWidget(wide), nullptr);
    EXPECT_LE(page->controlWidget(wide)->getViewSize().getWidth(), 900);
    // Replaced widgets wait in the retired list, which a rebuild trims.
    for (int i = 0; i < 100; ++i) page->rebuildPage(false);
    // Two of the four controls have widgets here, and each of the hundred rebuilds replaces them,
    // so the list would grow with every round if it were not trimmed.
    EXPECT_LE(page->retiredCount(), CustomPane::kRetiredKept);
}

// Puts extreme numbers in every place a patch or skin can hold them: skin offsets, positions,
// widths and label offsets. Bounding happens as the widgets are built, not in the stored
// positions.
TEST_F(CustomPage, HostileRecordAndSkinNumbersKeepEveryWidgetInThePage)
{
    // A patch's records and a skin may hold any number; every widget still lands inside the page.
    // Its folder is full of style images with bad numbers: one alert says so.
    useLibrarySkin("Hostile", "AllControlsX='2147483647' AllControlsY='-2147483648'", [](const std::string& skin) {
        for (int i = 0; i < 300; ++i) std::ofstream(skin + "/KnobStack_0_" + std::to_string(i) + ".png");
    });
    ASSERT_EQ(notices.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // Which of the 300 files the notice names is left open.
    EXPECT_EQ(notices.front().rfind("Warning: invalid bitmap file name KnobStack_0_", 0), 0u) << notices.front();
    // Kind 19 is the one scene control in the list, since creating a second would be refused.
    const int kinds[] = {4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 17, 18, 19, 21, 23, 24, 29};
    std::vector<int> slots;
    for (int kind : kinds) slots.push_back(create(kind));
    // A widget starts within the page's reach from its origin and is at most the widest width.
    constexpr int reachSide = 2 * CustomPageModel::kMaxWidth;
    // With a widest width of 900, a widget that starts at most 900 from the origin and is at most
    // 900 wide ends within 1800, the side of this square.
    const CRect reach(CustomPane::kOriginX, CustomPane::kOriginY, CustomPane::kOriginX + reachSide,
                      CustomPane::kOriginY + reachSide);
    // The ends of int overflow as soon as anything is added to them, and the two values near the
    // ends overflow when doubled. Zero is the other extreme, a control with no width of its own.
    const int values[] = {INT_MAX, INT_MIN, 2000000000, -2000000000, 0};
    for (int value : values)
    {
        for (int slot : slots)
        {
            CustomControlInfo r = record(slot);
            r.x = value;
            r.y = value;
            r.width = value;
            r.labelOffset = value;
            // Asks for the name, so that kinds with a label build one and the extreme label offset
            // has something to act on.
            r.showName = true;
            part->storeCustomControl(slot, r);
        }
        page->rebuildPage(false);
        for (size_t k = 0; k < slots.size(); ++k)
        {
            CControl* w = page->controlWidget(slots[k]);
            ASSERT_NE(w, nullptr) << value << " kind " << kinds[k];
            // A labelled control's label box is bounded too, at most the widest width from its control.
            const CRect box = CustomStyledControls::controlBoxOf(w);
            if (const GOTextDisplay* labelled = CustomStyledControls::labelOf(w))
            {
                const CRect label = labelled->getViewSize();
                EXPECT_LE(label.getWidth(), CustomPageModel::kMaxWidth) << value << " kind " << kinds[k];
                EXPECT_LE(label.getHeight(), CustomPageModel::kMaxWidth) << value << " kind " << kinds[k];
                EXPECT_GE(label.top, box.top - CustomPageModel::kMaxWidth) << value << " kind " << kinds[k];
                EXPECT_LE(label.top, box.bottom + CustomPageModel::kMaxWidth) << value << " kind " << kinds[k];
            }
            EXPECT_TRUE(box.left >= reach.left && box.top >= reach.top && box.right <= reach.right &&
                        box.bottom <= reach.bottom)
                << value << " kind " << kinds[k] << ": " << box.left << " " << box.top << " " << box.right << " "
                << box.bottom;
            EXPECT_LE(box.getWidth(), CustomPageModel::kMaxWidth) << value << " kind " << kinds[k];
            EXPECT_LE(box.getHeight(), CustomPageModel::kMaxWidth) << value << " kind " << kinds[k];
            // Limits apply to the widget, so a patch saved again still has the position it came
            // with.
            EXPECT_EQ(record(slots[k]).x, value) << "the record keeps what the patch holds";
        }
    }
    // Moves of records at the ends of int saturate.
    page->selectOnly(slots[0]);
    CustomControlInfo r = record(slots[0]);
    r.x = INT_MAX;
    r.y = INT_MIN;
    part->storeCustomControl(slots[0], r);
    page->getModel().moveSelected(10, -10);
    // Adding 10 to the largest int would overflow, which is undefined for signed numbers, so the
    // move has to stop at the end of the range; the same goes for 10 below the smallest.
    EXPECT_EQ(record(slots[0]).x, INT_MAX);
    EXPECT_EQ(record(slots[0]).y, INT_MIN);
}

// A page preset replaces every control, while a cluster preset adds its controls in free slots.
// The knob in slot 0 and the label in slot 1 go through both kinds of file.
TEST_F(CustomPage, PagePresetsAndClustersTravelThroughFilesAndABadFileChangesNothing)
{
    const int knob = create(7);
    page->assignParameter(0, kTargetA);
    create(5);
    const std::string pageFile = folder + "/page.ccp_nbr";
    page->savePreset(XjString(pageFile.c_str()), CustomPane::kPagePresets);
    ASSERT_TRUE(CustomPane::isCustomControlsFile(pageFile.c_str()));

    // A file that is no custom-controls document leaves the page as it is.
    const std::string bad = folder + "/bad.ccp_nbr";
    // Well-formed markup with the wrong root, so it is refused for what it is and not for being
    // unreadable. The stream is a temporary that closes at the end of the statement, so the text
    // is on disk before the load.
    std::ofstream(bad) << "<Curve X0='0'/>";
    page->loadPreset(XjString(bad.c_str()), CustomPane::kPagePresets);
    page->loadPreset(XjString((folder + "/missing.ccp_nbr").c_str()), CustomPane::kPagePresets);
    EXPECT_EQ(record(knob).kind, 7);
    EXPECT_EQ(record(knob + 1).kind, 5);

    // A cluster save needs a selection.
    page->deselectAll();
    const std::string clusterFile = folder + "/two.ccc_nbr";
    page->savePreset(XjString(clusterFile.c_str()), CustomPane::kClusterPresets);
    // The list holds this one notice, so the page save and the two failed loads before it said
    // nothing.
    EXPECT_EQ(notices, std::vector<std::string>{"Select 1 or more controls before copy/save action"});
    page->selectOnly(knob);
    page->getModel().toggleSelection(knob + 1);
    page->savePreset(XjString(clusterFile.c_str()), CustomPane::kClusterPresets);

    // Pasted into a page whose slots 0..4 are used: slots 5 and 6, 20 pixels right and down, selected,
    // the routing along.
    for (int i = 0; i < 3; ++i) create(9);
    page->loadPreset(XjString(clusterFile.c_str()), CustomPane::kClusterPresets);
    EXPECT_EQ(record(5).kind, 7);
    EXPECT_EQ(record(6).kind, 5);
    // The copied knob stood at 440 and 330, so the paste puts it at 460 and 350 and does not hide
    // the original.
    EXPECT_EQ(record(5).x, 460);
    EXPECT_EQ(record(5).y, 350);
    EXPECT_EQ(record(5).getTargetParameter(0), kTargetA);
    EXPECT_EQ(page->selectedCount(), 2);
    // A patch arriving within 20 idles of the paste keeps the pasted controls selected; a later one does not.
    for (int idle = 0; idle < CustomPane::kSelectionHoldIdles - 1; ++idle) page->idle();
    page->setParameterValue(PartEditorIds::partBase(kPagePart) + CustomPane::kPatchLoadedId, 0.61f);
    // One idle short of the limit the selection is still held. The next idle is the twentieth, and
    // the patch after it clears the selection.
    EXPECT_EQ(page->selectedCount(), 2);
    page->idle();
    page->setParameterValue(PartEditorIds::partBase(kPagePart) + CustomPane::kPatchLoadedId, 0.62f);
    EXPECT_EQ(page->selectedCount(), 0);

    // The page preset replaces every control.
    page->loadPreset(XjString(pageFile.c_str()), CustomPane::kPagePresets);
    EXPECT_EQ(record(knob).kind, 7);
    EXPECT_EQ(record(knob).getTargetParameter(0), kTargetA);
    // The controls added since the save, pasted ones included, are gone: loading a page does not
    // merge it with what is there.
    for (int i = 2; i < 128; ++i) EXPECT_EQ(record(i).kind, 0) << i;
    EXPECT_NE(page->controlWidget(knob), nullptr);
    EXPECT_EQ(page->controlWidget(5), nullptr);
}

// Draws the page in a real frame before and after it has a skin, then checks pixels of the skin's
// red background at two magnifications.
TEST_F(CustomPage, ACustomSkinDrawsItsBackgroundAtBothMagnifications)
{
    const std::string library = folder + "/Skinned";
    std::filesystem::create_directories(library + "/Custom Graphics");
    std::ofstream(library + "/Custom Graphics/Graphics.xml") << "<CustomGraphics LabelR='250' LabelG='230' LabelB='20'/>";
    ASSERT_TRUE(writeSolidPng(library + "/Custom Graphics/Background.png", 400, 300, 0.8, 0.1, 0.1));
    part->setSourceNames("Skinned", "Skinned Patch");

    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    // The picture to compare with, taken before the page has any way to find the skin's folder.
    auto plain = frame.renderToImage();
    ASSERT_NE(plain, nullptr);
    page->setSkinLibraryLookup([&](const std::string& name, std::string& out) {
        // Answers for this one library; any other name counts as not found.
        if (name != "Skinned") return false;
        out = library;
        return true;
    });
    create(7);
    page->rebuildPage(true);
    EXPECT_EQ(page->getSkin().colours[kSkinLabelColour].green, 230);
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        // The frame grows with the magnification, to 1392 by 804 at 1.2. Rounding keeps a product
        // just under a whole number from losing a pixel.
        frame.setSize(std::lround(1160 * scale), std::lround(670 * scale));
        auto image = frame.renderToImage();
        ASSERT_NE(image, nullptr);
        const CColor pixel =
            image->getPixel(int((CustomPane::kOriginX + 20) * scale), int((CustomPane::kOriginY + 280) * scale));
        // The background is 0.8 red and 0.1 green, about 204 and 26 of 255. The limits of 180 and
        // 60 leave room for scaling and blending.
        EXPECT_GT(pixel.red, 180) << "the skin's red background at " << scale;
        EXPECT_LT(pixel.green, 60);
        const std::string path = std::string(NIMBRA_BUILD_DIR) + "/custom-page-" + (scale == 1.0 ? "1.0" : "1.2") + ".png";
        EXPECT_TRUE(image->savePng(path));
    }
    // The magnification is shared by all frames, so it goes back to 1 for the tests that follow.
    // The last picture also needs the size of the first to be compared pixel by pixel.
    CFrame::setMagnification(1.0);
    frame.setSize(1160, 670);
    auto skinned = frame.renderToImage();
    EXPECT_GT(differingPixels(*plain, *skinned, CRect(CustomPane::kOriginX, CustomPane::kOriginY, 600, 300)), 10000);
    // The frame ends with this test but the page belongs to the fixture, so the page is taken out
    // before the frame is destroyed.
    frame.removeView(page.get(), false);
}

// Types into the fields one after another, each followed by the valueChanged call that applies it.
// The width is set twice, first to a good value and then to one far too large.
TEST_F(CustomPage, TheInspectorsFieldsEditTheFirstSelectedControl)
{
    const int slot = create(5);
    EXPECT_STREQ(page->getField(CustomPane::kLabelField)->getText(), "New Control");
    EXPECT_STREQ(page->getField(CustomPane::kXField)->getText(), "440");
    const struct
    {
        CustomPane::Field field;
        const char* text;
    } edits[] = {{CustomPane::kLabelField, "Brightness"}, {CustomPane::kWidthField, "250"},
                 {CustomPane::kXField, "12"},             {CustomPane::kYField, "-7"},
                 {CustomPane::kWidthField, "99999"}};
    for (const auto& e : edits)
    {
        page->getField(e.field)->setText(e.text);
        page->valueChanged(nullptr, page->getField(e.field));
    }
    page->idle();
    const CustomControlInfo r = record(slot);
    EXPECT_STREQ(r.label.getText(), "Brightness");
    EXPECT_EQ(r.x, 12);
    EXPECT_EQ(r.y, -7);
    EXPECT_EQ(r.width, CustomPageModel::kMaxWidth) << "the width field is held to the page";
    // The field is written back from the record, so it shows the 900 that was kept and not the
    // 99999 that was typed.
    EXPECT_STREQ(page->getField(CustomPane::kWidthField)->getText(), "900");
    EXPECT_TRUE(top.last.empty()) << "field edits stay on the page";
}

// Saves a bent curve, then loads good and bad files over it. A file that cannot be read must leave
// the curve alone, while a readable one is taken with its gaps filled and its length cut.
TEST_F(CustomPage, CurvePresetsCarryARoutingsCurveAndABrokenFileChangesNothing)
{
    const int slot = create(7);
    ASSERT_TRUE(page->assignParameter(0, kTargetA));
    CustomControlInfo r = record(slot);
    // Moves the second of the routing's points to the middle; the point added next becomes the new
    // end, giving three in all.
    r.targets[0].setPoint(1, 0.5f, 0.8f);
    r.targets[0].addPoint(1.0f, 0.5f);
    part->storeCustomControl(slot, r);
    const std::string saved = folder + "/bend.crv_nbr";
    page->savePreset(XjString(saved.c_str()), CustomPane::kCurvePresets);

    const auto curveOf = [&] {
        const CustomControlInfo now = record(slot);
        std::vector<std::pair<float, float>> points;
        for (int k = 0; k < now.targets[0].count; ++k)
            points.emplace_back(now.targets[0].pointAt(k)->x, now.targets[0].pointAt(k)->y);
        return points;
    };
    const std::vector<std::pair<float, float>> bend = {{0.0f, 0.0f}, {0.5f, 0.8f}, {1.0f, 0.5f}};
    ASSERT_EQ(curveOf(), bend);

    // 120 X values spread evenly from 0 to 1 under a root of another name, with a Y for the first
    // point alone. This tests the limit of 99 points and the default for a missing Y at once.
    std::string many = "<Anything";
    for (int k = 0; k < 120; ++k) many += " X" + std::to_string(k) + "='" + std::to_string(k / 119.0) + "'";
    many += " Y0='0.25'/>";
    const struct
    {
        const char* name;
        std::string text; // empty: no file
        size_t points;    // 0: the saved bend stays
        float firstY;
    } cases[] = {
        {"unreadable", "", 0, 0.0f},
        {"not a document", "\x01\x02 no markup", 0, 0.0f},
        {"120 points, any root name", many, 99, 0.25f},
    };
    for (const auto& c : cases)
    {
        // Puts the bend back before each case, so what one case loaded cannot pass for the result
        // of the next.
        page->loadPreset(XjString(saved.c_str()), CustomPane::kCurvePresets);
        const std::string path = folder + "/case.crv_nbr";
        // Takes away the file of the case before, so a case without text truly has none. Removing
        // a file that is not there is no error.
        std::filesystem::remove(path);
        if (!c.text.empty()) std::ofstream(path) << c.text;
        page->loadPreset(XjString(path.c_str()), CustomPane::kCurvePresets);
        const auto got = curveOf();
        if (c.points == 0)
            EXPECT_EQ(got, bend) << c.name;
        else
        {
            ASSERT_EQ(got.size(), c.points) << c.name;
            EXPECT_FLOAT_EQ(got[0].second, c.firstY) << c.name;
            EXPECT_FLOAT_EQ(got[1].second, 0.5f) << c.name << ": a missing Y reads as the middle";
        }
    }
    // The bend read back drives the parameter: at 0.75 it gives 0.65.
    page->loadPreset(XjString(saved.c_str()), CustomPane::kCurvePresets);
    part->setParameter(CustomPane::kControlValueId + slot, 0.75f);
    // 0.75 lies halfway between the points at 0.5 and 1, so the result is halfway between 0.8 and
    // 0.5.
    EXPECT_NEAR(part->getParameter(kTargetA), 0.65f, 1e-5);
}

// Takes a scene through its life: capture, recall, overwriting after a question, and clearing. The
// first capture fails because the page has no scene control yet.
TEST_F(CustomPage, ScenesAreCapturedAskedAboutAndRecalled)
{
    page->captureScene(0, true);
    EXPECT_EQ(notices, std::vector<std::string>{"Error capturing scene - try again."});
    const int knob = create(7);
    ASSERT_TRUE(page->assignParameter(0, kTargetA));
    const int scenes = create(19);
    std::vector<std::string> questions;
    bool answer = false;
    // The answer is held by reference, so setting it to true further down changes what later
    // questions get.
    page->setQuestion([&](const char* text) {
        questions.push_back(text);
        return answer;
    });

    part->setParameter(CustomPane::kControlValueId + knob, 0.3f);
    page->selectOnly(scenes);
    ASSERT_TRUE(page->getCaptureButton(2)->isVisible()) << "a scene control shows its capture rows";
    page->captureRow(2, false);
    EXPECT_TRUE(part->isSceneUsed(2));
    EXPECT_TRUE(questions.empty()) << "a fresh scene is captured without a question";
    EXPECT_EQ(top.last[kBase + 2681 + 2], 1.0f) << "the captured scene's trigger went up the chain";
    EXPECT_EQ(page->getCaptureButton(2)->offText, CColor(90, 170, 220, 255)) << "a captured row is highlighted";
    EXPECT_EQ(page->getCaptureButton(3)->offText, CColor(255, 255, 255, 255));

    // Recalled by the engine after the knob moved on.
    part->setParameter(CustomPane::kControlValueId + knob, 0.9f);
    part->setParameter(2681 + 2, 1.0f);
    EXPECT_NEAR(part->getParameter(kTargetA), 0.3f, 1e-5);

    // Capturing it again asks first, by the button's label; no keeps it.
    part->setParameter(CustomPane::kControlValueId + knob, 0.6f);
    page->captureRow(2, false);
    EXPECT_EQ(questions, std::vector<std::string>{"Overwrite 3 scene?"});
    // The refused capture leaves the 0.3 stored at first, though the knob now stands at 0.6. The
    // question says 3 because index 2 is the third button.
    EXPECT_NEAR(part->getSceneValue(2, knob), 0.3f, 1e-5);
    answer = true;
    page->captureScene(2, true);
    EXPECT_NEAR(part->getSceneValue(2, knob), 0.6f, 1e-5);
    page->clearRow(2);
    EXPECT_FALSE(part->isSceneUsed(2)) << "X clears it without a question";
    // One question came from captureRow and one from captureScene, so both ways to capture guard a
    // used scene in the same way.
    EXPECT_EQ(questions.size(), 2u);
}

// On a menu the capture rows store what the targets are set to for each position, not a scene. Row
// 0 gets 0.2 and row 1 gets 0.7, and both directions are then checked.
TEST_F(CustomPage, ChoicePositionsAreDefinedFromTheirTargetsAndCleared)
{
    const int menu = create(13);
    page->captureRow(0, false);
    // Without a routing there is no target value to store, so the capture ends with a notice.
    EXPECT_EQ(notices, std::vector<std::string>{"Must assign target(s) before capturing"});
    ASSERT_TRUE(page->assignParameter(0, kTargetB));
    std::vector<std::string> questions;
    page->setQuestion([&](const char* text) {
        questions.push_back(text);
        return true;
    });
    part->setParameter(kTargetB, 0.2f);
    page->captureRow(0, false);
    part->setParameter(kTargetB, 0.7f);
    page->captureRow(1, false);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(part->areSceneTargetsSet(menu, 1));

    // Choosing position 1 on the widget: the engine sets the target to its stored value.
    CControl* widget = page->controlWidget(menu);
    ASSERT_NE(dynamic_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(widget), nullptr);
    widget->setValue(intToParam(0));
    page->valueChanged(nullptr, widget);
    // The test passes the menu's value on to the engine, as the chain above the page would. The
    // target stood at 0.7 from the second capture, so reading 0.2 shows that the stored value was
    // applied.
    part->setParameter(CustomPane::kControlValueId + menu, top.last[widget->getTag()]);
    EXPECT_NEAR(part->getParameter(kTargetB), 0.2f, 1e-5);

    // The target set to position 2's value elsewhere: the menu shows position 2.
    part->setParameter(kTargetB, 0.7f);
    page->setParameterValue(kBase + kTargetB, 0.7f);
    // The menu finds its position by matching the target's value with the stored ones: 0.7 belongs
    // to index 1.
    EXPECT_EQ(widget->getValue(), intToParam(1));

    page->captureRow(1, false);
    EXPECT_EQ(questions, std::vector<std::string>{"Overwrite prior target definition?"});
    // With true as its second argument captureRow clears the row instead of capturing it, and asks
    // a different question first.
    page->captureRow(1, true);
    EXPECT_EQ(questions.back(), "Clear target definition?");
    EXPECT_FALSE(part->areSceneTargetsSet(menu, 1));
    page->clearRow(0);
    EXPECT_FALSE(part->areSceneTargetsSet(menu, 0));
}
