/*
 * Drives the editor's frame classes with injected clicks and keys, and checks which context menu a
 * right click opens and who holds the views afterwards. Fake menus, target views and callbacks
 * append a line to a shared log for the calls they get, so a test compares the log as text and
 * thereby checks the order of the calls too. The menu tests build a frame that borrows a default
 * menu, add targets with a menu kind, inject a click and take the log. The window tests open a
 * frame without a parent window and follow modal views, panes and controls in and out through
 * their parents and reference counts.
 */
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "platform/gui/CControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

// The separator depends on whether anything was written yet, not on an index: Learn and Reset give
// "Learn,Reset", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& entries)
{
    std::string out;
    for (const auto& e : entries)
        out += (out.empty() ? "" : ",") + e;
    return out;
}

/** A menu that logs what the frame does with it; its mouse-down stands for the popup. */
class FakeMenu : public CView, public ContextualMenu
{
public:
    // The log is held by reference, so it must outlive the menu. The view starts without any area;
    // where it lies later is up to the frame.
    FakeMenu(Log& logIn, std::string nameIn, std::vector<std::string> entriesIn)
        : CView(CRect(0, 0, 0, 0)), entries(std::move(entriesIn)), log(logIn), name(std::move(nameIn))
    {
    }

    // Menu and view are one object here, so what the frame does to either lands in the same log.
    CView* getMenuView() override { return this; }
    void setContextView(CView* view, const CPoint& where) override
    {
        contextView = view;
        point = where;
    }
    void preprocess(int phase, const CPoint& where) override
    {
        // Coordinates are cut to whole numbers so that the expected lines stay free of decimals.
        log.push_back(name + " preprocess " + std::to_string(phase) + " at " + std::to_string(int(where.x)) +
                      "," + std::to_string(int(where.y)));
    }
    bool hasOpenListener() const override { return withOpenListener; }
    void tellOpenListener(int phase) override
    {
        log.push_back(name + " open listener " + std::to_string(phase));
    }
    void appendEntriesOf(ContextualMenu& other) override
    {
        // Counts the separator as well as the borrowed entries: Undo and Redo give 1 + 2 = 3. One
        // count is kept, so an append must be undone before the next one.
        appended = 1 + int(static_cast<FakeMenu&>(other).entries.size());
        entries.push_back("-");
        for (const auto& e : static_cast<FakeMenu&>(other).entries)
            entries.push_back(e);
    }
    void removeAppendedEntries() override
    {
        // Cuts the borrowed entries off the end: five entries less three leaves Learn and Reset.
        // With nothing appended the size stays as it is.
        entries.resize(entries.size() - size_t(appended));
        appended = 0;
    }
    // Records the entries, the context view and the parent at the moment of opening. The frame
    // undoes all three afterwards, so this line is the test's evidence that they were in place.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override
    {
        log.push_back(name + " popup [" + joined(entries) + "] for " +
                      (contextView != nullptr ? "view" : "none") + " at " + std::to_string(int(where.x)) +
                      "," + std::to_string(int(where.y)) + (getParentView() != nullptr ? " in frame" : ""));
        return kMouseEventHandled;
    }
    void looseFocus() override { log.push_back(name + " loose focus"); }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override
    {
        log.push_back(name + " up");
        return kMouseEventHandled;
    }

    // When set on the default menu, the frame also gives that menu the clicked view and tells it
    // phases 0 and 1 before the popup opens.
    bool withOpenListener = false;
    CView* contextView = nullptr;
    CPoint point;
    std::vector<std::string> entries;

private:
    Log& log;
    std::string name;
    int appended = 0;
};

/** A view that logs the mouse-downs it receives. */
class Target : public CView
{
public:
    Target(const CRect& rect, Log& logIn, std::string nameIn)
        : CView(rect), log(logIn), name(std::move(nameIn))
    {
    }
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override
    {
        log.push_back(name + " down at " + std::to_string(int(where.x)) + "," + std::to_string(int(where.y)));
        return kMouseEventHandled;
    }

private:
    Log& log;
    std::string name;
};

// Gives the same answer to every request. A null menu stands for an editor that has nothing to
// offer; the log still shows that it was asked.
class Callback : public ContextualMenuCB
{
public:
    Callback(Log& logIn, ContextualMenu* menuIn) : log(logIn), menu(menuIn) {}
    ContextualMenu* contextMenuAt(int x, int y) override
    {
        log.push_back("callback at " + std::to_string(x) + "," + std::to_string(y));
        return menu;
    }

private:
    Log& log;
    ContextualMenu* menu;
};

/** Restores the process-wide magnification. */
struct MagnificationScope
{
    // The magnification is static and so shared by all frames. Declare the scope before the frame,
    // so that it is destroyed after it.
    explicit MagnificationScope(double scale) { CFrame::setMagnification(scale); }
    // Goes back to 1.0 rather than to the value found, so these scopes do not nest.
    ~MagnificationScope() { CFrame::setMagnification(1.0); }
};

// The log is declared first and so destroyed last, because the menus and the targets in the frame
// write to it by reference.
struct FrameFixture
{
    Log log;
    ContextualMenuCFrame frame{CRect(0, 0, 1160, 670), nullptr};
    FakeMenu own{log, "own", {"Learn", "Reset"}};
    FakeMenu defaults{log, "default", {"Undo", "Redo"}};

    FrameFixture()
    {
        own.remember(); // the fixture keeps the menus; the frame only borrows them
        defaults.remember();
        frame.setDefaultContextualMenu(&defaults);
    }
    // Kind and menu together decide what a right click opens. In these tests kind 2 uses the
    // target's own menu, 0 and 1 add the default entries to it, 3 asks the callback, and 4 without
    // a menu opens nothing.
    Target* addTarget(const CRect& rect, const char* name, int kind, CView* menu)
    {
        auto* target = new Target(rect, log, name);
        target->setContextualMenuKind(kind);
        target->setContextualMenu(menu);
        frame.addView(target);
        return target;
    }
    // Swapping empties the log, so the next comparison sees just what happened after this call.
    Log take()
    {
        Log out;
        out.swap(log);
        return out;
    }
};
} // namespace

TEST(ContextualMenuCFrame, MagnifiedCompactWindowMatchesContentPoints)
{
    MagnificationScope scale(1.5);
    FrameFixture f;
    // Window point 150,60 divided by 1.5 is 100,40; taking off the offset of -270 gives content
    // point 370,40, which lies in the knob's 360 to 380 by 30 to 50.
    f.frame.setContentOffset(CPoint(-270, 0));
    Target* target = f.addTarget(CRect(360, 30, 380, 50), "knob", 2, &f.own);
    // A decoy that contains the unconverted point 150,60. If the frame skipped the conversion, the
    // log would show a menu opened there.
    f.addTarget(CRect(140, 50, 160, 70), "at window point", 2, &f.own);

    EXPECT_EQ(kMouseEventHandled, f.frame.injectMouseDown(CPoint(150, 60), kRButton));
    EXPECT_EQ((Log{"own preprocess 0 at 370,40", "own popup [Learn,Reset] for view at 370,40 in frame",
                   "own loose focus", "own up"}),
              f.take());
    // Afterwards the menu forgot the view but kept the point, left the frame and lies out of the way.
    EXPECT_EQ(nullptr, f.own.contextView);
    EXPECT_EQ(370, f.own.point.x);
    EXPECT_EQ(nullptr, f.own.getParentView());
    // Both corners are the same point, so the parked menu has no area, and it lies beyond the 1160
    // by 670 frame.
    EXPECT_EQ(CRect(2370, 2042, 2370, 2042), f.own.getViewSize());
    // One reference from construction and one from the fixture's remember(): showing the menu left
    // the count unchanged.
    EXPECT_EQ(2, f.own.getNbReference());
    (void)target;
}

TEST(ContextualMenuCFrame, KindFourWithoutMenuOpensNothingAndTheClickGoesOn)
{
    FrameFixture f;
    FakeMenu fromEditor(f.log, "editor", {"Main"});
    // The menu lives on the stack, so the extra reference keeps the count from reaching zero when
    // the frame lets go of it.
    fromEditor.remember();
    Callback callback(f.log, &fromEditor);
    f.frame.setContextualMenuCallback(&callback);
    f.addTarget(CRect(10, 10, 50, 50), "knob", 4, nullptr);
    f.frame.injectMouseDown(CPoint(20, 20), kRButton);
    EXPECT_EQ((Log{"knob down at 20,20"}), f.take());

    // Kind 3 asks the editor; its menu opens without a view.
    f.addTarget(CRect(60, 10, 100, 50), "slider", 3, &f.own);
    // The slider has a menu of its own, yet the callback's menu opens in its place. No preprocess
    // line is logged, and the menu gets no context view.
    EXPECT_EQ(kMouseEventHandled, f.frame.injectMouseDown(CPoint(70, 20), kRButton));
    EXPECT_EQ((Log{"callback at 70,20", "editor popup [Main] for none at 70,20 in frame",
                   "editor loose focus", "editor up"}),
              f.take());
    // No view at all: the editor is asked too; a null answer lets the click through.
    Callback empty(f.log, nullptr);
    f.frame.setContextualMenuCallback(&empty);
    // The point is inside the frame but outside both targets, so no mouse-down line follows the
    // callback's.
    f.frame.injectMouseDown(CPoint(500, 500), kRButton);
    EXPECT_EQ((Log{"callback at 500,500"}), f.take());
}

TEST(ContextualMenuCFrame, OwnMenuGetsTheDefaultEntriesOnlyWhileOpen)
{
    FrameFixture f;
    f.defaults.withOpenListener = true;
    Target* target = f.addTarget(CRect(10, 10, 50, 50), "knob", 0, &f.own);
    f.frame.injectMouseDown(CPoint(20, 30), kRButton);
    EXPECT_EQ(
        (Log{"own preprocess 0 at 20,30", "default open listener 0", "default open listener 1",
             "own popup [Learn,Reset,-,Undo,Redo] for view at 20,30 in frame", "own loose focus", "own up"}),
        f.take());
    // The entries borrowed for the popup are gone again, so a second opening would not pile them
    // up.
    EXPECT_EQ((std::vector<std::string>{"Learn", "Reset"}), f.own.entries);
    EXPECT_EQ(target, f.defaults.contextView);

    // Without an open listener the default menu lends its entries only.
    FrameFixture quiet;
    quiet.addTarget(CRect(10, 10, 50, 50), "knob", 1, &quiet.own);
    quiet.frame.injectMouseDown(CPoint(20, 30), kRButton);
    // Entry 0 is the preprocess line; the popup comes directly after it because no open listener
    // was told.
    EXPECT_EQ("own popup [Learn,Reset,-,Undo,Redo] for view at 20,30 in frame", quiet.take().at(1));
    EXPECT_EQ(nullptr, quiet.defaults.contextView);

    // Without a menu of its own, kinds 0 and 5 open the default menu; kind 2 and other kinds need their own.
    const struct
    {
        // Besides the kinds named above, the table has 1 and 6 open the default menu and 9 open
        // none.
        int kind;
        bool opensDefault;
    } cases[] = {{0, true}, {1, true}, {5, true}, {6, true}, {2, false}, {9, false}};
    for (const auto& c : cases)
    {
        FrameFixture g;
        g.addTarget(CRect(10, 10, 50, 50), "knob", c.kind, nullptr);
        g.frame.injectMouseDown(CPoint(20, 20), kRButton);
        const Log log = g.take();
        // When no menu opens, the click reaches the knob, which logs it. An empty log would mean
        // that the click was lost.
        ASSERT_FALSE(log.empty()) << c.kind;
        // A search from the end limited to position 0 is a test for a prefix, so the coordinates
        // after it do not matter.
        EXPECT_EQ(c.opensDefault, log.front().rfind("default popup [Undo,Redo] for view", 0) == 0) << c.kind;
    }
}

TEST(ContextualMenuCFrame, FirstAddedViewWinsAndContainersAreSearched)
{
    FrameFixture f;
    FakeMenu second(f.log, "second", {"B"});
    second.remember();
    auto* pane = new CViewContainer(CRect(0, 0, 200, 200));
    auto* inner = new Target(CRect(10, 10, 50, 50), f.log, "inner");
    inner->setContextualMenuKind(2);
    inner->setContextualMenu(&f.own);
    pane->addView(inner);
    f.frame.addView(pane);
    // Overlaps the inner view and lies above it. At 20,20 both match: the menu search takes the
    // one added first, while a left click goes to the one added last.
    f.addTarget(CRect(0, 0, 100, 100), "later", 2, &second);

    f.frame.injectMouseDown(CPoint(20, 20), kRButton);
    EXPECT_EQ("own popup [Learn,Reset] for view at 20,20 in frame", f.take().at(1));
    // Outside the pane's children the search goes on to the later view.
    f.frame.injectMouseDown(CPoint(80, 80), kRButton);
    // 80,80 is inside the pane but outside its one child, so the pane itself does not end the
    // search.
    EXPECT_EQ("second popup [B] for view at 80,80 in frame", f.take().at(1));
    // A left click opens no menu and goes to the topmost view as usual.
    f.frame.injectMouseDown(CPoint(20, 20), kLButton);
    EXPECT_EQ((Log{"later down at 20,20"}), f.take());
}

//==============================================================================
TEST(GOFrame, ModalStackAndWindowlessOperations)
{
    Log log;
    GOFrame frame(CRect(0, 0, 300, 200), nullptr);
    auto* dialog = new Target(CRect(10, 10, 100, 100), log, "dialog");
    // Without an open window the frame has nowhere to put a view and reports it: 0 here and false
    // from the two calls below. The dialog stays with the test and is pushed again later.
    EXPECT_EQ(0, frame.pushModalView(dialog));
    CControl background(CRect(0, 0, 1, 1));
    EXPECT_FALSE(frame.addBackgroundControl(&background));
    EXPECT_FALSE(frame.removeView(dialog));

    ContextualMenuCFrame* window = frame.openWindow(0);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, frame.getFrameWindow());
    EXPECT_EQ(1, frame.pushModalView(nullptr)); // empty stack: nothing changes
    EXPECT_EQ(nullptr, window->getModalView());

    auto* second = new Target(CRect(50, 50, 150, 150), log, "second");
    EXPECT_EQ(1, frame.pushModalView(dialog));
    // A second push covers the dialog without dropping it; the null push below takes the top view
    // off and makes the dialog modal again.
    EXPECT_EQ(1, frame.pushModalView(second));
    EXPECT_EQ(second, window->getModalView());
    EXPECT_EQ(1, frame.pushModalView(nullptr));
    EXPECT_EQ(dialog, window->getModalView());
    EXPECT_FALSE(window->isChild(second));
    EXPECT_EQ(1, second->getNbReference()); // taken out without release
    // The popped view is back with the test, which holds the last reference and must release it.
    second->forget();

    // The modal blocker keeps the mouse from every view; switching it off lets it through.
    frame.pushModalView(nullptr);
    // Fills the whole window, so nothing but the blocker can keep a click inside it from being
    // logged.
    auto* button = new Target(CRect(0, 0, 300, 200), log, "button");
    window->addView(button);
    frame.setModal(true);
    window->injectMouseDown(CPoint(20, 20), kLButton);
    EXPECT_TRUE(log.empty());
    frame.setModal(false);
    window->injectMouseDown(CPoint(20, 20), kLButton);
    EXPECT_EQ((Log{"button down at 20,20"}), log);

    // Closing takes the views out without releasing them: the frame's reference is handed back.
    frame.closeWindow();
    EXPECT_EQ(nullptr, frame.getFrameWindow());
    EXPECT_EQ(1, button->getNbReference());
    button->forget();
    dialog->forget();
}

TEST(GOFrame, RedrawMarksEveryViewDirty)
{
    // The views are their creator's: the frame hands them back when it goes.
    auto* pane = new CViewContainer(CRect(0, 0, 100, 100));
    auto* control = new CControl(CRect(10, 10, 20, 20));
    auto* background = new CControl(CRect(0, 0, 300, 200));
    pane->addView(control);
    {
        // The block ends the frame's life before the checks below, which need pane and background
        // to outlive it.
        GOFrame frame(CRect(0, 0, 300, 200), nullptr);
        ContextualMenuCFrame* window = frame.openWindow(0);
        ASSERT_TRUE(frame.addBackgroundControl(background));
        window->addView(pane);
        // Clears the flags left by adding the views, so that a dirty view afterwards can be put
        // down to redraw().
        window->setDirty(false);
        frame.redraw(false);
        EXPECT_FALSE(control->isDirty());
        // The mark has to reach the control through its pane, not just the window's direct
        // children.
        frame.redraw(true);
        EXPECT_TRUE(control->isDirty());
        EXPECT_TRUE(pane->isDirty());
        EXPECT_TRUE(background->isDirty());
    }
    EXPECT_EQ(nullptr, pane->getParentView());
    pane->forget();
    background->forget();
}

namespace
{
// Records the flags the frame passes on, after the base class has handled them, so a test sees
// every change and not just the last state.
class MarkedPane : public GOPane
{
public:
    MarkedPane() : GOPane(nullptr, 0) {}
    void setMarked(uint8_t flag) override
    {
        GOPane::setMarked(flag);
        marks.push_back(flag);
    }
    std::vector<int> marks;
};
} // namespace

TEST(GOFrame, PanesJoinAndLeaveTheWindowWithoutBeingReleased)
{
    MarkedPane pane;
    pane.remember(); // a stack object: no reference count may ever delete it
    {
        GOFrame frame(CRect(0, 0, 300, 200), nullptr);
        ContextualMenuCFrame* window = frame.openWindow(0);
        frame.addPane(&pane);
        // The pane is already in the window. It is marked a second time, hence 1, 1 below, but it
        // is not listed twice.
        frame.addOrRemovePane(&pane, true);
        EXPECT_EQ(window, pane.getPaneFrame());
        EXPECT_TRUE(window->isChild(&pane));
        EXPECT_EQ((std::vector<GOPane*>{&pane}), frame.getPanes());
        EXPECT_EQ((std::vector<int>{1, 1}), pane.marks);

        frame.addOrRemovePane(&pane, false);
        EXPECT_FALSE(window->isChild(&pane));
        EXPECT_TRUE(frame.getPanes().empty());
        EXPECT_EQ(0, pane.marks.back());
        // The two references are the one from construction and the one from remember(), so joining
        // and leaving cancelled out.
        EXPECT_EQ(2, pane.getNbReference());

        // A pane still in the window when the frame goes is left to its creator.
        frame.addPane(&pane);
    }
    EXPECT_EQ(2, pane.getNbReference());
    EXPECT_EQ(nullptr, pane.getParentView());
    // The pane outlives the frame, so every pointer back to it must be cleared; one left over
    // would dangle.
    EXPECT_EQ(nullptr, pane.getPaneFrame());
    EXPECT_EQ(nullptr, pane.getFrame());
}

TEST(ContextualMenuCFrame, AnOpenTextFieldTakesTheKeysBeforeTheViews)
{
    // The edit hides itself behind its field while open; the keys still reach it.
    class Reports : public CControlListener
    {
    public:
        void valueChanged(CDrawContext*, CControl* control) override
        {
            // The cast holds because this listener is given to the text edit alone. Each report
            // adds an entry, so the comparison below also shows that there was exactly one.
            texts.push_back(static_cast<CTextEdit*>(control)->getText());
        }
        std::vector<std::string> texts;
    } reports;
    CFrame::setMagnification(1.0);
    ContextualMenuCFrame frame(CRect(0, 0, 300, 200), nullptr);
    auto* edit = new GOTextEdit(CRect(10, 10, 210, 30), &reports, 1, "old", nullptr, 0, 1, nullptr);
    frame.addView(edit);
    frame.injectMouseDown(CPoint(50, 20), kLButton);
    ASSERT_TRUE(edit->isEditing());
    for (const char c : std::string("new"))
    {
        VstKeyCode k;
        k.character = c;
        // 1 means that the key was taken. The typed letters replace "old", so the reported text is
        // "new" and not a mixture of both.
        EXPECT_EQ(frame.injectKeyDown(k), 1);
    }
    VstKeyCode enter;
    enter.virt = VKEY_RETURN;
    frame.injectKeyDown(enter);
    EXPECT_EQ(reports.texts, std::vector<std::string>{"new"});
    VstKeyCode other;
    other.character = 'x';
    EXPECT_EQ(frame.injectKeyDown(other), -1) << "no focus, no view takes it";
}

TEST(ContextualMenuCFrame, ControlsAddedWithAParameterTagOpenTheDefaultMenuUnlessTheirClassChoseAKind)
{
    FrameFixture f;
    GOPane pane(nullptr, 0);
    f.frame.addView(&pane);
    pane.remember(); // the frame only borrows the pane
    // A parameter knob and a registered slider whose classes chose no kind, a control without a parameter, a
    // graphic and a control whose class chose "no menu": only the first two take the frame's default menu.
    const struct
    {
        // A tag of -1 stands for no parameter. The label shows that registering alone is not
        // enough, the graphic and the selector that a kind already chosen is kept.
        const char* name;
        int tag;
        int chosenKind; // -1: the class chose none
        bool registered;
        bool opensDefault;
    } rows[] = {{"knob", 12, -1, false, true},   {"slider", 13, -1, true, true}, {"label", -1, -1, true, false},
                {"graphic", 14, 3, true, false}, {"selector", 15, 4, true, false}};
    int x = 10;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each control is 30 wide and the next starts 40 further on, so a click at x + 5 hits just
        // the row's own control.
        auto* control = new CControl(CRect(x, 10, x + 30, 40), nullptr, row.tag);
        if (row.chosenKind >= 0) control->setContextualMenuKind(row.chosenKind);
        if (row.registered)
            pane.addControlAndRegister(control);
        else
            pane.addControl(control);
        // Expected kinds: 0 for knob and slider, 4 for the label, which chose none and has no
        // parameter, and the chosen 3 and 4 for the last two.
        EXPECT_EQ(control->getContextualMenuKind(), row.opensDefault ? 0 : (row.chosenKind >= 0 ? row.chosenKind : 4));
        f.take();
        f.frame.injectMouseDown(CPoint(x + 5, 20), kRButton);
        const Log log = f.take();
        const bool opened = !log.empty() && log.front().rfind("default popup", 0) == 0;
        EXPECT_EQ(opened, row.opensDefault) << (log.empty() ? std::string("nothing") : log.front());
        x += 40;
    }
    // The pane is declared after the fixture and so destroyed before the frame; it has to leave
    // the frame first, without being released.
    f.frame.removeView(&pane, false);
    pane.deleteControls();
}
