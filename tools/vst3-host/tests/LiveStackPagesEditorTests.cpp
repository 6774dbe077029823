// The Multi tab's Live and Stack pages in the real editor of an in-process instance on a private X display.
// Two parts play the same note, part 1 panned hard left and part 2 hard right, so the stereo channels tell
// which part sounds. On the Stack page zone edges dragged with the mouse move a key from one part to the
// other; on the Live page a part's button clicked off takes that part out of what is heard, and a part's
// button dragged to another row keeps switching that part. All are still heard so after a state save and
// restore. Every control of the Live, Dual and Stack pages lies in the page area with nothing over it.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "foundation/ChoiceValues.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/live/LivePages.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/panes/stack/StackPane.h"
#include "gui/toolkit/text/GOPolygonWithText.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CViewContainer.h"
#include "plugin/InputMapperWithoutGUI.h"

#include <string>
#include <vector>

namespace
{
constexpr int kKey = 69;
constexpr int kLiveModeId = 5;

/** The shown controls inside container, at any depth, that take the mouse. */
void collectMouseControls(CViewContainer& container, std::vector<CControl*>& out)
{
    for (CView* view : container.getChildren())
    {
        if (!view->isVisible() || !view->getMouseEnabled()) continue;
        if (CViewContainer* inner = view->asViewContainer())
            collectMouseControls(*inner, out);
        else if (auto* control = dynamic_cast<CControl*>(view))
            out.push_back(control);
    }
}

bool insidePageArea(const CRect& r)
{
    using namespace MasterPaneTab;
    return r.left >= kPageAreaLeft && r.top >= kPageAreaTop && r.right <= kPageAreaRight && r.bottom <= kPageAreaBottom;
}
} // namespace

class LiveStackPagesEditorTest : public InProcessEditorTest
{
protected:
    /** The listening sine in parts 1 (left) and 2 (right), both on channel 1, and the editor; null on failure. */
    KestrinVST3_Editor* openTwoSidedEditor(Vst3HostEditorWindow& window)
    {
        KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                         [](KestrinMasterEngine& m)
                                                         {
                                                             makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(0)));
                                                             makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(1)));
                                                         });
        if (editor == nullptr) return nullptr;
        master().setParameter(ZuzavUvivurEngine::kPanId, 0.0f);
        master().setParameter(ZuzavUvivurEngine::kPanId + 1, 1.0f);
        master().setParameter(ZuzavUvivurEngine::kChannelId, intToParam(0));
        master().setParameter(ZuzavUvivurEngine::kChannelId + 1, intToParam(0));
        return editor;
    }
    /** The levels of the left and right channels while the key plays. */
    struct Sides
    {
        double left = 0.0, right = 0.0;
    };
    Sides listen(int key = kKey)
    {
        const Vst3HostRenderResult audio = renderNotes(*plugin, {{0, framesAt(0.4), key, 0.8f, 0}}, framesAt(0.5), kListenBlock);
        return {rmsLevel(audio.left, framesOf(0.15), framesOf(0.2)), rmsLevel(audio.right, framesOf(0.15), framesOf(0.2))};
    }
    /** Which parts the key reaches: bit 0 part 1 (left), bit 1 part 2 (right); levels against one part alone. */
    int partsHeard(double loud, int key = kKey)
    {
        const Sides s = listen(key);
        return (s.left > loud * 0.3 ? 1 : 0) | (s.right > loud * 0.3 ? 2 : 0);
    }
    /**
        The two-sided editor in Live mode with the Multi tab's Live page shown and told the mode; loud: one
        part alone. Null on failure, and unless both parts are heard, as every part starts switched on.
    */
    LiveSingleOrLiveDualPane* openLivePage(Vst3HostEditorWindow& window, KestrinVST3_Editor*& editor, double& loud)
    {
        editor = openTwoSidedEditor(window);
        if (editor == nullptr) return nullptr;
        loud = listen().left;
        master().setParameter(kLiveModeId, intToParam(InputMapperWithoutGUI::kModeLive));
        if (loud < 1e-3 || partsHeard(loud) != 3 || showMultiPage(*editor, MultiPages::kLivePage) == nullptr) return nullptr;
        InputMapperPane* hub = editor->getMasterPane()->getInputMapperPane();
        hub->setParameterValue(kLiveModeId, master().getParameter(kLiveModeId));
        return hub->getLivePages()->getLivePage();
    }
    void click(KestrinVST3_Editor& editor, const CRect& content)
    {
        const CPoint at = inWindow(editor, content).getCenter();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
    }
    /** Drags with the left button from one content point to another, in steps. */
    void drag(KestrinVST3_Editor& editor, CPoint from, CPoint to)
    {
        auto window = [&](CPoint p) { return inWindow(editor, CRect(p.x, p.y, p.x + 1, p.y + 1)).getTopLeft(); };
        editor.getFrame()->injectMouseDown(window(from), kLButton);
        for (int i = 1; i <= 4; ++i)
            editor.getFrame()->injectMouseMoved(
                window(CPoint(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4)), kLButton);
        editor.getFrame()->injectMouseUp(window(to), kLButton);
    }
    /** A state save and restore, with what it should bring back disturbed in between by disturb. */
    template <typename Disturb> void saveAndRestore(Disturb disturb)
    {
        std::vector<char> state;
        ASSERT_TRUE(plugin->getState(state));
        disturb();
        ASSERT_TRUE(plugin->setState(state));
        settleAfterLoad(*plugin);
    }
};

TEST_F(LiveStackPagesEditorTest, AStackZoneDraggedWithTheMouseMovesAKeyToTheOtherPart)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openTwoSidedEditor(window);
    ASSERT_NE(editor, nullptr);
    const double loud = listen().left;
    ASSERT_GT(loud, 1e-3) << "part 1 plays on the left";

    // The stack: part 1 low keys in row 0, part 2 high keys in row 1.
    InputMapperWithoutGUI& mapper = *master().getInputMapper();
    StackZoneSet::Zones zones{};
    zones[0] = {0, 0, 64, 0, 0};
    zones[1] = {1, 64, 128, 0, 0};
    mapper.setZones(zones, true);
    master().setParameter(kLiveModeId, intToParam(InputMapperWithoutGUI::kModeStack));
    EXPECT_EQ(partsHeard(loud), 2) << "A4 lies in part 2's zone only";
    EXPECT_EQ(partsHeard(loud, 50), 1) << "a low key in part 1's";
    {
        MultiPages* multi = showMultiPage(*editor, MultiPages::kStackPage);
        ASSERT_NE(multi, nullptr) << "the Multi tab shows the Stack page";
        StackPane* stack = editor->getMasterPane()->getInputMapperPane()->getStackPage();
        ASSERT_EQ(multi->getPage(MultiPages::kStackPage), stack);
        stack->updateStackBars();
        ASSERT_TRUE(stack->getZoneShape(0)->isVisible());
        const CRect page = stack->getViewSize();
        EXPECT_EQ(page.left, MasterPaneTab::kPageAreaLeft) << "the page lies in the page area";
        auto point = [&](int value, int row, int dy)
        { return CPoint(page.left + StackPane::keyToX(value), page.top + StackPane::kFirstRowY + StackPane::kRowHeight * row + dy); };
        // The edges are taken where the rows now lie, with nothing over them.
        for (int row : {0, 1})
        {
            EXPECT_TRUE(insidePageArea(stack->getBar(row)->getViewSize())) << row;
            EXPECT_EQ(editor->getFrame()->getViewAt(point(64, row, 30), true), static_cast<CView*>(stack->getBar(row)));
        }

        // Part 2's low key edge (lower half of row 1) dragged from 64 to 76, part 1's high edge from 64 to 76.
        drag(*editor, point(64, 1, 30), point(76, 1, 30) + CPoint(3, 0));
        EXPECT_EQ(mapper.getZone(1).left, 76);
        EXPECT_EQ(partsHeard(loud), 0) << "A4 now lies in neither zone";
        drag(*editor, point(64, 0, 30), point(76, 0, 30) + CPoint(3, 0));
        EXPECT_EQ(mapper.getZone(0).right, 76);
        EXPECT_EQ(partsHeard(loud), 1) << "A4 now reaches part 1 only";
        EXPECT_EQ(partsHeard(loud, 80), 2) << "a higher key still reaches part 2";
        writeEditorPng(*editor, "stack-page-editor.png");
    }
    saveAndRestore([&] { mapper.setZones(zones, true); });
    EXPECT_EQ(mapper.getZone(0).right, 76);
    EXPECT_EQ(partsHeard(loud), 1) << "after a state save and restore";
    EXPECT_EQ(partsHeard(loud, 80), 2);
}

TEST_F(LiveStackPagesEditorTest, APartClickedOffOnTheLivePageIsNoLongerHeard)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    double loud = 0.0;
    LiveSingleOrLiveDualPane* page = openLivePage(window, editor, loud);
    ASSERT_NE(page, nullptr) << "the Multi tab shows the Live page, both parts heard";
    {
        LiveSingleVsDualTabbedPane* live = editor->getMasterPane()->getInputMapperPane()->getLivePages();
        ASSERT_EQ(live->getCurrentIndex(), 0) << "Live mode shows the Live tab";
        EXPECT_TRUE(page->isActive());
        EXPECT_EQ(page->getPartButton(0)->getTag(), 27);
        EXPECT_TRUE(insidePageArea(page->getPartButton(0)->getViewSize())) << "clicked where it now lies";
        click(*editor, page->getPartButton(0)->getViewSize());
        EXPECT_LT(master().getParameter(27), 0.5f) << "the click switched part 1 off";
        EXPECT_EQ(partsHeard(loud), 2) << "only part 2 is heard";
        writeEditorPng(*editor, "live-page-editor.png");
    }
    saveAndRestore([&] { master().setParameter(27, 1.0f); });
    EXPECT_EQ(partsHeard(loud), 2) << "after a state save and restore";
}

TEST_F(LiveStackPagesEditorTest, EveryControlOfTheLiveAndStackPagesLiesInThePageAreaWithNothingOverItAtEitherScale)
{
    for (const char* scale : {"1.00", "1.20"})
    {
        SCOPED_TRACE(std::string("magnification ") + scale);
        setPreference("General", "Scale", scale, false);
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = nullptr;
        double loud = 0.0;
        ASSERT_NE(openLivePage(window, editor, loud), nullptr) << "the Multi tab shows the Live page";
        InputMapperPane* hub = editor->getMasterPane()->getInputMapperPane();
        int width = 0, height = 0;
        window.getWindowSize(width, height);
        struct Shown
        {
            const char* name;
            int multiPage, liveTab;
        };
        for (const Shown& shown : {Shown{"Live", MultiPages::kLivePage, 0}, Shown{"Dual", MultiPages::kLivePage, 1},
                                   Shown{"Stack", MultiPages::kStackPage, -1}})
        {
            SCOPED_TRACE(shown.name);
            MultiPages* multi = showMultiPage(*editor, shown.multiPage);
            ASSERT_NE(multi, nullptr);
            if (shown.liveTab >= 0) hub->getLivePages()->selectTab(shown.liveTab, false);
            editor->getFrame()->idle();
            std::vector<CControl*> controls;
            collectMouseControls(*multi->getPage(shown.multiPage), controls);
            EXPECT_GT(controls.size(), 12u);
            for (CControl* control : controls)
            {
                const CRect r = control->getViewSize();
                SCOPED_TRACE("control " + std::to_string(control->getTag()) + " at (" + std::to_string(int(r.left)) +
                             ", " + std::to_string(int(r.top)) + ")");
                EXPECT_TRUE(insidePageArea(r));
                // The topmost view under its centre and corners is the control itself (not the master gain, the
                // Multi tab's bar or the left column), all inside the window.
                for (const CPoint& p : {r.getCenter(), CPoint(r.left + 2, r.top + 2), CPoint(r.right - 3, r.bottom - 3)})
                    EXPECT_EQ(editor->getFrame()->getViewAt(p, true), static_cast<CView*>(control));
                const CRect inFrame = inWindow(*editor, r);
                EXPECT_TRUE(inFrame.left >= 0 && inFrame.top >= 0 && inFrame.right <= width && inFrame.bottom <= height);
            }
        }
        window.close();
    }
}

TEST_F(LiveStackPagesEditorTest, APartButtonDraggedToAnotherRowKeepsItsPartsSoundOnIt)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    double loud = 0.0;
    LiveSingleOrLiveDualPane* page = openLivePage(window, editor, loud);
    ASSERT_NE(page, nullptr) << "the Multi tab shows the Live page, both parts heard";
    InputMapperWithoutGUI& mapper = *master().getInputMapper();
    {
        // Part 1's button (row 1) dragged onto part 2's (row 2): the press also switches its row off.
        drag(*editor, page->getPartButton(0)->getViewSize().getCenter(), page->getPartButton(1)->getViewSize().getCenter());
        ASSERT_EQ(mapper.partAtPosition(0, 0), 1) << "part 2 now shows in row 1";
        ASSERT_EQ(mapper.partAtPosition(0, 1), 0) << "part 1 in row 2";
        editor->getFrame()->idle();
        // Each button switches the part it shows: row 1's is off and part 2 silent, row 2's part 1 heard.
        EXPECT_LT(page->getPartButton(0)->getValue(), 0.5f);
        EXPECT_EQ(partsHeard(loud), 1) << "only part 1 (left) is heard";
        click(*editor, page->getPartButton(0)->getViewSize());
        EXPECT_EQ(partsHeard(loud), 3) << "row 1's button brought part 2 back";
        click(*editor, page->getPartButton(1)->getViewSize());
        EXPECT_EQ(partsHeard(loud), 2) << "row 2's button took part 1 away";
        writeEditorPng(*editor, "live-page-reordered-editor.png");
    }
    saveAndRestore([&] { mapper.swapPositions(0, 0, 1); });
    EXPECT_EQ(mapper.partAtPosition(0, 0), 1) << "the order is kept";
    EXPECT_EQ(partsHeard(loud), 2) << "after a state save and restore";
}
