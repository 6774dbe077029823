// The soundsource thinning editor and its popup: where the parts lie, what
// the menus offer and show for a rule, choices made in the popups by script,
// training, the memory figures and drawing at both magnifications.

#include "gui/toolkit/menus/tests/MenuClickPresenter.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "content/index/ThinningRule.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ChordNoMalloc.h"
#include "foundation/XjString.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOProgressBarControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/ThinPane.h"
#include "gui/toolkit/panes/ThinZoomPane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
// Stands in for the source of played notes. It counts the starts and hands out whatever list the
// test filled, so a test decides what was "played" by changing notes between starting and ending
// the training.
class TrainerStub : public ThinTrainer
{
public:
    void startTraining() override { ++starts; }
    const PitchAndVelocityListNoMalloc* getTrainedNotes() override { return &notes; }
    int starts = 0;
    PitchAndVelocityListNoMalloc notes;
};

// Takes the place of the current dialog service while it lives, so no real window opens. Each
// message is kept as title and text joined by "|" and is answered with true.
class ThinDialogRecorder : public DialogService
{
public:
    ThinDialogRecorder() { DialogService::setCurrent(this); }
    ~ThinDialogRecorder() override { DialogService::setCurrent(nullptr); }
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        shown.push_back(std::string(title) + "|" + text);
        return true;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest&) override { return {}; }
    std::vector<std::string> shown;
};

// Each number in the path picks an entry on one menu level: {1} is a top-level entry, {6, 20}
// opens entry 6 and takes entry 20 of its submenu. The presenter has to live until onMouseDown
// returns, as the choice is made during that call.
void choose(COptionMenu* menu, std::vector<int> path)
{
    MenuClickPresenter presenter(std::move(path));
    CPoint where = menu->getViewSize().getCenter();
    menu->onMouseDown(where, kLButton);
}

// Takes a flat index, which counts the entries inside submenus one after another. A null text
// becomes "", because a std::string cannot be built from a null pointer.
std::string leaf(const GOPopupMenu* menu, int i)
{
    XjString text;
    menu->getEntryText(i, text, false);
    return text.getText() != nullptr ? text.getText() : "";
}

// Gives the text of the menu's current choice, as opposed to leaf, which reads any entry by its
// index.
std::string shownText(const GOPopupMenu* menu)
{
    XjString text;
    menu->getCurrentText(text);
    return text.getText() != nullptr ? text.getText() : "";
}

constexpr int kX = 10;
constexpr int kY = 30;
constexpr int kTagBase = 2600;
constexpr int kExtraTag = 2650;

class ThinZoom : public ::testing::Test
{
protected:
    // The order of these members matters. The zoom pane receives the addresses of the four above
    // it, so they are built before it and outlive it, and thin refers to a pane obtained from
    // zoom. Each test gets a fresh set.
    WidgetListener parent;
    TrainerStub trainer;
    ThinningRule rule;
    std::atomic<float> memoryShare{0.25f};
    ThinZoomPane zoom{kX, kY, &parent, &trainer, kTagBase, kExtraTag, &rule, 2660, &memoryShare};
    ThinPane& thin = *zoom.getThinPane();
};
} // namespace

//==============================================================================
TEST_F(ThinZoom, PartsLieWhereThePopupPutsThem)
{
    struct Case
    {
        const char* name;
        CView* view;
        int left;
        int top;
        int32_t tag;
    };
    // The thinning pane's own origin inside the popup, (154, 22) with the constants above. The
    // velocity menu is therefore expected at (344, 140), while the close and option buttons are
    // placed from kX and kY directly.
    const int tx = kX + 144, ty = kY - 8;
    const Case cases[] = {
        {"velocity", thin.getVelocityMenu(), tx + 190, ty + 118, kTagBase},
        {"round robin", thin.getRoundRobinMenu(), tx + 190, ty + 78, -1},
        {"layer", thin.getLayerMenu(), tx + 190, ty + 158, -1},
        {"pitch", thin.getPitchMenu(), tx + 528, ty + 78, -1},
        {"train", thin.getTrainButton(), tx + 719, ty + 77, -1},
        {"extra", thin.getExtraButton(), tx + 522, ty + 110, kExtraTag},
        {"close", zoom.getCloseButton(), kX + 675, kY + 14, -1},
        {"option", zoom.getOptionButton(), kX + 670, kY + 149, 2660},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.view, nullptr);
        EXPECT_EQ(int(c.view->getViewSize().left), c.left);
        EXPECT_EQ(int(c.view->getViewSize().top), c.top);
        // The table holds plain views, and only controls have a tag to compare. A tag of -1 in the
        // table is an expected value too, not a skipped check.
        if (auto* control = dynamic_cast<CControl*>(c.view))
        {
            EXPECT_EQ(control->getTag(), c.tag);
        }
    }
    EXPECT_EQ(thin.getRelativeButton(), nullptr) << "the popup has no relative button";
    // The casts give the list one element type, since the velocity and pitch menus are returned as
    // a different pointer type from the other two.
    for (GOPopupMenu* menu : {static_cast<GOPopupMenu*>(thin.getVelocityMenu()), thin.getRoundRobinMenu(),
                              thin.getLayerMenu(), static_cast<GOPopupMenu*>(thin.getPitchMenu())})
    {
        EXPECT_EQ(int(menu->getViewSize().getWidth()), 174);
        EXPECT_EQ(int(menu->getViewSize().getHeight()), 22);
        EXPECT_EQ(menu->getFont().getSize(), 12);
        EXPECT_EQ(menu->getFont().getName(), "ArialMT");
        EXPECT_TRUE(near(menu->getFontColor(), CColor(94, 182, 255, 255)));
        EXPECT_EQ(menu->getContextualMenuKind(), 4);
    }
    EXPECT_EQ(int(zoom.getCloseButton()->getViewSize().getWidth()), 30);
    EXPECT_EQ(thin.getTrainButton()->getContextualMenuKind(), 4);
    ASSERT_NE(zoom.getMemoryMeter(), nullptr);
    EXPECT_EQ(int(zoom.getMemoryMeter()->getTrack()->getViewSize().left), kX + 461);
    EXPECT_EQ(int(zoom.getMemoryMeter()->getTrack()->getViewSize().top), kY + 46);
}

// Flat velocity entries run from 0 to 4 for the simple choices, then 128 for "above" from 5 and
// 128 for "below" from 133. Threshold t is thus entry 5 + t or 133 + t, which makes 5 + 128 + 128
// = 261 in all. The pitch menu has twelve major keys from 2 and the minor ones from 14.
TEST_F(ThinZoom, MenusOfferTheThinningChoicesInFlatOrder)
{
    struct Case
    {
        GOPopupMenu* menu;
        int index;
        const char* text;
    };
    GOPopupMenu* velocity = thin.getVelocityMenu();
    GOPopupMenu* pitch = thin.getPitchMenu();
    const Case cases[] = {
        {velocity, 0, "No limit"},
        {velocity, 4, "Single velocity"},
        {velocity, 5, "Vel above 0"},
        {velocity, 132, "Vel above 127"},
        {velocity, 133, "Vel below 0"},
        {velocity, 260, "Vel below 127"},
        {pitch, 0, "No limit"},
        {pitch, 1, "Use trained notes"},
        {pitch, 2, "C Major"},
        {pitch, 3, "C# Major"},
        {pitch, 13, "B Major"},
        {pitch, 14, "C Minor"},
        {pitch, 26, "Whole tones C"},
        {pitch, 37, "Octaves from C#"},
        {thin.getRoundRobinMenu(), 1, "No RR"},
        {thin.getRoundRobinMenu(), 2, "At most 2 RRs"},
        {thin.getRoundRobinMenu(), 16, "At most 16 RRs"},
        {thin.getLayerMenu(), 1, "None"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leaf(c.menu, c.index), c.text) << c.index;
    EXPECT_EQ(velocity->getEntryCount(), 261);
    EXPECT_EQ(pitch->getEntryCount(), 38);
    EXPECT_EQ(thin.getRoundRobinMenu()->getEntryCount(), 17);
    // getItem counts top-level items, so 6 is the whole "below" submenu, whereas flat entry 6 is a
    // single choice inside the "above" one.
    EXPECT_EQ(velocity->getItem(6)->getTitle(), "Velocities below ... ");
    EXPECT_FALSE(pitch->getItem(1)->isEnabled()) << "trained notes are offered greyed";
}

// ThinV and ThinVelRange together pick one velocity entry: 5 with 64 gives 5 + 64 = 69, and 6 with
// 20 gives 133 + 20 = 153. A threshold of 500 is held at 127, so it shows 133 + 127 = 260 and not
// an index past the end. The other three menus use the rule's number directly as their index.
TEST_F(ThinZoom, TheMenusShowTheRulesValues)
{
    struct Case
    {
        int velocity, threshold, pitch, roundRobin, layer;
        int velocityLeaf;
        const char* velocityText;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, "No limit"},          {3, 0, 14, 5, 1, 3, "Every fourth"},
        {5, 64, 2, 1, 0, 69, "Vel above 64"},    {6, 20, 37, 16, 1, 153, "Vel below 20"},
        {6, 500, 1, 0, 0, 260, "Vel below 127"}, // a damaged threshold shows the last entry
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.velocityLeaf);
        rule.ThinV = c.velocity;
        rule.ThinVelRange = c.threshold;
        rule.ThinP = c.pitch;
        rule.ThinRR = c.roundRobin;
        rule.ThinL = c.layer;
        zoom.setParameterValue(kTagBase, 0.0f); // the velocity menu's tag reloads the menus
        EXPECT_EQ(thin.getVelocityMenu()->getSelectedIndex(), c.velocityLeaf);
        EXPECT_EQ(shownText(thin.getVelocityMenu()), c.velocityText);
        EXPECT_EQ(thin.getPitchMenu()->getSelectedIndex(), c.pitch);
        EXPECT_EQ(thin.getRoundRobinMenu()->getSelectedIndex(), c.roundRobin);
        EXPECT_EQ(thin.getLayerMenu()->getSelectedIndex(), c.layer);
    }
}

// The rows build on one another, because the rule is not reset between them: the pitch 16 set by
// the third row must survive the later ones. D minor is 14 + 2 = 16. The last row shows that an
// entry without a threshold leaves the stored 99 alone.
TEST_F(ThinZoom, ChoicesInThePopupsSetTheRuleAndReachTheParentAsTheVelocityMenu)
{
    struct Case
    {
        const char* name;
        COptionMenu* menu;
        std::vector<int> path;
        int velocity, threshold, pitch, roundRobin, layer;
    };
    const Case cases[] = {
        {"below 20", thin.getVelocityMenu(), {6, 20}, 6, 20, 0, 0, 0},
        {"above 99", thin.getVelocityMenu(), {5, 99}, 5, 99, 0, 0, 0},
        {"D minor", thin.getPitchMenu(), {3, 2}, 5, 99, 16, 0, 0},
        {"3 RRs", thin.getRoundRobinMenu(), {3}, 5, 99, 16, 3, 0},
        {"no layers", thin.getLayerMenu(), {1}, 5, 99, 16, 3, 1},
        {"every other", thin.getVelocityMenu(), {1}, 1, 99, 16, 3, 1},
    };
    size_t reports = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        choose(c.menu, c.path);
        EXPECT_EQ(rule.ThinV, c.velocity);
        EXPECT_EQ(rule.ThinVelRange, c.threshold);
        EXPECT_EQ(rule.ThinP, c.pitch);
        EXPECT_EQ(rule.ThinRR, c.roundRobin);
        EXPECT_EQ(rule.ThinL, c.layer);
        // One choice must add exactly one report, and it arrives as the velocity menu whichever
        // menu was used. The parent can thus watch one control for the whole rule.
        ASSERT_EQ(parent.controls.size(), ++reports);
        EXPECT_EQ(parent.controls.back(), thin.getVelocityMenu());
    }
    // A rule chosen in the popup reads back into the same entry.
    choose(thin.getVelocityMenu(), {6, 20});
    // The edited rule is cleared after the copy is made, so entry 153 can only come from the copy
    // passed to loadFromRule.
    ThinningRule copy = rule;
    rule = ThinningRule();
    thin.loadFromRule(&copy);
    EXPECT_EQ(thin.getVelocityMenu()->getSelectedIndex(), 153);
    EXPECT_EQ(rule.ThinP, 0) << "loading shows the rule without changing the edited one";
}

// Three ways to end training are covered: released with no notes, released with notes, and cut
// short by hiding the popup. Only the last one shows a message.
TEST_F(ThinZoom, TrainingReplacesTheKeptPitchesOnlyWhenNotesWerePlayed)
{
    ThinDialogRecorder dialogs;
    // Pitch 40 is a marker: it must survive a training without notes and be gone after one with
    // notes.
    rule.set(2, 1, 0, 0);
    rule.addPitch(40);
    choose(thin.getPitchMenu(), {1}); // greyed: nothing happens
    GOOnOffButton* train = thin.getTrainButton();

    // Nothing trained: the rule and the menus stay as they were.
    train->setValue(1.0f);
    // The test sets the value and then calls valueChanged itself, in place of a click. A value of
    // 1 starts the training and 0 ends it.
    thin.valueChanged(nullptr, train);
    EXPECT_EQ(trainer.starts, 1);
    EXPECT_TRUE(thin.isTraining());
    train->setValue(0.0f);
    thin.valueChanged(nullptr, train);
    EXPECT_TRUE(rule.hasPitch(40));
    EXPECT_EQ(rule.pitchCount(), 1);
    EXPECT_EQ(rule.ThinV, 2);
    // Covers both steps so far, as neither the greyed entry nor the empty training may report a
    // change.
    EXPECT_TRUE(parent.controls.empty());

    // Notes played: released by the button, applied without a notice.
    trainer.notes.add(60, 100);
    trainer.notes.add(64, 0); // a zero velocity is not a trained note
    trainer.notes.add(67, 90);
    // Pitch 60 comes a second time with another velocity but counts once. With 64 left out for its
    // zero velocity, the four notes give two pitches, 60 and 67.
    trainer.notes.add(60, 80);
    train->setValue(1.0f);
    thin.valueChanged(nullptr, train);
    train->setValue(0.0f);
    thin.valueChanged(nullptr, train);
    EXPECT_EQ(rule.pitchCount(), 2);
    EXPECT_TRUE(rule.hasPitch(60) && rule.hasPitch(67));
    EXPECT_FALSE(rule.hasPitch(40) || rule.hasPitch(64));
    // Applying trained notes also switches the pitch choice to entry 1, "Use trained notes", which
    // cannot be picked by hand while it is greyed. The velocity choice stays at 2.
    EXPECT_EQ(rule.ThinP, 1);
    EXPECT_EQ(rule.ThinV, 2);
    EXPECT_EQ(thin.getPitchMenu()->getSelectedIndex(), 1);
    ASSERT_EQ(parent.controls.size(), 1u);
    EXPECT_EQ(parent.controls[0], thin.getVelocityMenu());
    EXPECT_TRUE(dialogs.shown.empty());

    // Hiding the popup while training applies the notes with the notice.
    zoom.setShown(true, nullptr);
    // Starts from an empty list, so 72 is the only pitch that may remain afterwards. Its velocity
    // of 1 is the smallest that counts as played.
    trainer.notes = PitchAndVelocityListNoMalloc();
    trainer.notes.add(72, 1);
    train->setValue(1.0f);
    thin.valueChanged(nullptr, train);
    // Hiding ends the training without the button being released, and the notes are still applied.
    // Pitch 72 then replaces 60 and 67, so the count drops to one.
    zoom.setShown(false, nullptr);
    EXPECT_FALSE(zoom.isShown());
    EXPECT_FALSE(thin.isTraining());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], "Notice|Training was in progress. Trained notes will be saved and applied.");
    EXPECT_TRUE(rule.hasPitch(72));
    EXPECT_EQ(rule.pitchCount(), 1);

    // Hiding when no training runs keeps a pitch choice made since.
    zoom.setShown(true, nullptr);
    // The path {2, 0} is the first major key, flat entry 2.
    choose(thin.getPitchMenu(), {2, 0});
    EXPECT_EQ(rule.ThinP, 2);
    // The trainer still holds pitch 72, so applying its notes again would put ThinP back to 1. The
    // hide must therefore check that training is running.
    zoom.setShown(false, nullptr);
    EXPECT_EQ(rule.ThinP, 2);
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(ThinZoom, CloseOptionAndExtraButtonsReachTheParent)
{
    zoom.setShown(true, nullptr);
    // The close button hides the popup and is also passed on, so the parent learns that it was
    // closed.
    zoom.valueChanged(nullptr, zoom.getCloseButton());
    EXPECT_FALSE(zoom.isShown());
    ASSERT_EQ(parent.controls.size(), 1u);
    EXPECT_EQ(parent.controls[0], zoom.getCloseButton());

    thin.getExtraButton()->setValue(1.0f);
    thin.valueChanged(nullptr, thin.getExtraButton());
    ASSERT_EQ(parent.controls.size(), 2u);
    EXPECT_EQ(parent.controls[1], thin.getExtraButton()) << "passed through unchanged";
    EXPECT_EQ(rule, ThinningRule()) << "the extra button does not touch the rule";

    // The popup takes values for both tags: 2650 belongs to a button of the inner pane, 2660 to
    // one of its own. Each value sent differs from the one its check would otherwise find on the
    // extra button, which was set to 1 above.
    zoom.setParameterValue(kExtraTag, 0.0f);
    EXPECT_FLOAT_EQ(thin.getExtraButton()->getValue(), 0.0f);
    zoom.setParameterValue(2660, 1.0f);
    EXPECT_FLOAT_EQ(zoom.getOptionButton()->getValue(), 1.0f);
}

// Bytes are divided by 1,048,576 and the remainder is dropped, so 5 megabytes plus 12,345 bytes
// reads 5. An available figure of 0 leaves out the bracket, but one byte short of a megabyte is
// not zero and shows "(avail. 0)". The largest case, 2 to the power 50, gives 2 to the power 30
// megabytes and needs 64-bit arithmetic.
TEST_F(ThinZoom, MemoryFiguresAreShownInWholeMegabytesWithSeparators)
{
    struct Case
    {
        uint64_t used, available;
        const char* text;
    };
    const Case cases[] = {
        {1073741824ull, 0, "Memory used 1,024 mb"},
        {(5ull << 20) + 12345, 3ull << 30, "Memory used 5 mb (avail. 3,072)"},
        {0, (1ull << 20) - 1, "Memory used 0 mb (avail. 0)"},
        {1ull << 50, 0, "Memory used 1,073,741,824 mb"},
    };
    GOProgressBarControlWithUpdate* meter = zoom.getMemoryMeter();
    for (const Case& c : cases)
    {
        EXPECT_EQ(zoom.setMemoryUse(c.used, c.available), 0);
        EXPECT_STREQ(zoom.getMemoryText().getText(), c.text);
        EXPECT_STREQ(meter->getPercentText()->getTextPointer(), c.text);
    }
    // The figures stay shown over the meter's own updates.
    memoryShare = 0.75f;
    // The meter holds the address of memoryShare and reads it on update: 0.75 becomes 75 percent.
    // Only the bar moves; the text stays the one set by the last setMemoryUse call.
    meter->update();
    EXPECT_EQ(meter->getPercent(), 75);
    EXPECT_STREQ(meter->getPercentText()->getTextPointer(), cases[3].text);
}

// The button shows the opposite of ThinRelRR: a flag of 1 gives the value 0, and setting the
// button to 1 writes 0 to the flag. The change is reported as the velocity menu, like the menu
// choices.
TEST(ThinPane, TheRelativeButtonShowsTheFlagInvertedAndSetsIt)
{
    WidgetListener parent;
    ThinningRule rule;
    rule.ThinRelRR = 1;
    ThinPaneLayout layout;
    layout.roundRobinMenu = CPoint(10, 40);
    layout.relativeOffset = CPoint(180, 2);
    layout.menuFont = CFontDesc("ArialMT", 11);
    ThinPane pane(100, 200, &parent, true, nullptr, 7, -1, &rule, true, nullptr, layout);
    ASSERT_NE(pane.getRelativeButton(), nullptr);
    EXPECT_EQ(pane.getExtraButton(), nullptr);
    // The offset is counted from the round robin menu, not from the pane: 100 + 10 + 180 = 290
    // across and 200 + 40 + 2 = 242 down.
    EXPECT_EQ(int(pane.getRelativeButton()->getViewSize().left), 290);
    EXPECT_EQ(int(pane.getRelativeButton()->getViewSize().top), 242);
    EXPECT_FLOAT_EQ(pane.getRelativeButton()->getValue(), 0.0f);

    pane.getRelativeButton()->setValue(1.0f);
    pane.valueChanged(nullptr, pane.getRelativeButton());
    EXPECT_EQ(rule.ThinRelRR, 0);
    ASSERT_EQ(parent.controls.size(), 1u);
    EXPECT_EQ(parent.controls[0], pane.getVelocityMenu());
    EXPECT_EQ(pane.getVelocityMenu()->getTag(), 7);

    // Without a trainer the train button changes nothing.
    pane.getTrainButton()->setValue(1.0f);
    pane.valueChanged(nullptr, pane.getTrainButton());
    pane.getTrainButton()->setValue(0.0f);
    pane.valueChanged(nullptr, pane.getTrainButton());
    // A null control is ignored as well, so the single report from the relative button remains the
    // only one.
    pane.valueChanged(nullptr, nullptr);
    EXPECT_EQ(parent.controls.size(), 1u);
}

TEST_F(ThinZoom, TheShownPopupDrawsTheChosenEntriesAtBothScales)
{
    rule.ThinV = 6;
    rule.ThinVelRange = 20;
    // The rule was changed directly, which the menus do not notice until it is loaded.
    thin.loadFromRule(&rule);
    const CRect velocityRect = thin.getVelocityMenu()->getViewSize();
    const CColor blue(94, 182, 255, 255);
    for (double scale : {1.0, 1.2})
    {
        SCOPED_TRACE(scale);
        // The pass at the first scale leaves the popup shown, so it is hidden again before the
        // empty picture is taken.
        zoom.setShown(false, nullptr);
        auto hidden = renderInPlace(zoom, scale);
        // Counts pixels close to the menus' font colour inside the velocity menu's rectangle. None
        // may appear while the popup is hidden, and more than 10 must appear once it is shown.
        EXPECT_EQ(countPixels(*hidden, velocityRect, blue, scale, 60), 0);
        zoom.setShown(true, nullptr);
        auto shown = renderInPlace(zoom, scale);
        EXPECT_GT(countPixels(*shown, velocityRect, blue, scale, 60), 10) << "the menu's text is drawn";
        savePicture(*shown, "thin-zoom-pane-" + std::to_string(int(scale * 10)));
    }
}

TEST(ThinZoomPane, WithoutOptionTagOrMemorySourceThereIsNoButtonOrMeter)
{
    WidgetListener parent;
    ThinningRule rule;
    // The two -1 tags leave out the extra and option buttons, and the last null pointer leaves out
    // the meter. The memory text is still composed without a meter to show it: 2 << 20 bytes read
    // as 2 mb.
    ThinZoomPane zoom(0, 0, &parent, nullptr, 5, -1, &rule, -1, nullptr);
    EXPECT_EQ(zoom.getOptionButton(), nullptr);
    EXPECT_EQ(zoom.getMemoryMeter(), nullptr);
    EXPECT_EQ(zoom.getThinPane()->getExtraButton(), nullptr);
    EXPECT_EQ(zoom.setMemoryUse(2ull << 20, 0), 0);
    EXPECT_STREQ(zoom.getMemoryText().getText(), "Memory used 2 mb");
    zoom.setShown(true, nullptr);
    zoom.setShown(false, nullptr); // no trainer: nothing to finish
    EXPECT_EQ(rule, ThinningRule());
}
