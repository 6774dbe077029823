// The editor's wide and narrow window forms in the real editor of an in-process instance: from the narrow
// form that the width toggle chose, the patch browser opened from the Main page's picture and a modulation
// route shown from the parameter menu each widen the host's window, asking the host once; from the wide form
// they ask nothing. The same after a state save and restore. The information page takes the place of the
// header and the master gain slider, and so does a part's patch browser; back on a part's other pages they
// show and work again. In both forms every page tab of the part editor shows and takes a click: the narrow
// form's header lies beside them.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/part/SynthEngine.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/part/PartEditorMenuServices.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CParamDisplay.h"

#include <functional>
#include <vector>

namespace
{
// The window at the product's magnification 1.2: 1160 x 670 wide, 890 x 670 narrow.
constexpr int kWideWidth = 1392, kNarrowWidth = 1068, kWindowHeight = 804;
} // namespace

class EditorWindowForms : public InProcessEditorTest
{
protected:
    SynthEngine& part() { return *dynamic_cast<SynthEngine*>(master().getPart(0)); }

    static void expectWindow(Vst3HostEditorWindow& window, int width)
    {
        int w = 0, h = 0;
        window.getWindowSize(w, h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, kWindowHeight);
    }
    /**
        action run from the narrow form widens the window with one request to the host and the toggle shows
        the wide form; run again from the wide form (after reset) it asks the host nothing.
    */
    static void widensOnce(KestrinVST3_Editor& editor, Vst3HostEditorWindow& window, const std::function<void()>& reset,
                           const std::function<void()>& action)
    {
        COnOffButton* toggle = editor.getMasterPane()->getWidthToggle();
        reset();
        clickOn(editor, toggle);
        expectWindow(window, kNarrowWidth);
        size_t requests = window.getResizeRequests().size();
        action();
        expectWindow(window, kWideWidth);
        ASSERT_EQ(window.getResizeRequests().size(), requests + 1);
        EXPECT_EQ(window.getResizeRequests().back().getWidth(), kWideWidth);
        EXPECT_FLOAT_EQ(toggle->getValue(), 0.0f) << "the toggle shows the wide form";
        reset();
        requests = window.getResizeRequests().size();
        action();
        expectWindow(window, kWideWidth);
        EXPECT_EQ(window.getResizeRequests().size(), requests);
    }
    /** A drag of 72 pixels to the left from the centre of the master gain slider's place. */
    static void dragMasterGainLeft(KestrinVST3_Editor& editor)
    {
        const CPoint centre = inWindow(editor, editor.getMasterPane()->getMasterGain()->getViewSize()).getCenter();
        editor.getFrame()->injectMouseDown(centre, kLButton);
        editor.getFrame()->injectMouseMoved(CPoint(centre.x - 72, centre.y), kLButton);
        editor.getFrame()->injectMouseUp(CPoint(centre.x - 72, centre.y), kLButton);
        editor.getFrame()->idle();
    }
    /**
        On the listening sine: away (part 1 shown before) hides the header with the master gain slider, whose
        place then takes no drag; back brings them again, the width toggle and the slider working, the slider
        moving the level heard. Each state is pictured.
    */
    void headerGivesWayAndComesBackWithAWorkingGain(const std::function<void(KestrinVST3_Editor&)>& away,
                                                    const std::function<void(KestrinVST3_Editor&)>& back,
                                                    const char* awayPicture, const char* backPicture)
    {
        Vst3HostEditorWindow window(*context);
        double loud = 0.0;
        KestrinVST3_Editor* editor = openListeningEditor(window, loud);
        ASSERT_NE(editor, nullptr);
        KestrinMasterPane* top = editor->getMasterPane();
        GOHorizSliderWithStereoMeter* gain = top->getMasterGain();
        const int gainTag = KestrinMasterPane::kMasterGainTag;
        const float before = master().getParameter(gainTag);

        away(*editor);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(top->getHeaderPane()->isVisible());
        EXPECT_FALSE(gain->isVisible());
        EXPECT_EQ(writeEditorPng(*editor, awayPicture), kWideWidth);
        dragMasterGainLeft(*editor);
        EXPECT_FLOAT_EQ(master().getParameter(gainTag), before);

        back(*editor);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(top->getHeaderPane()->isVisible());
        EXPECT_TRUE(gain->isVisible());
        EXPECT_EQ(writeEditorPng(*editor, backPicture), kWideWidth);
        const int tab = top->getCurrentTab();
        clickOn(*editor, top->getWidthToggle());
        expectWindow(window, kNarrowWidth);
        EXPECT_EQ(top->getCurrentTab(), tab);
        clickOn(*editor, top->getWidthToggle());
        expectWindow(window, kWideWidth);
        dragMasterGainLeft(*editor);
        window.close();
        const float after = master().getParameter(gainTag);
        ASSERT_NEAR(after, before - 60.0f / 127.0f, 0.005);
        expectLevelFollowsTheGain(before, after, loud);
    }
    /** The patch browser and a modulation route of part 1, each opened from the narrow form. */
    void browserAndRouteWidenTheWindow(KestrinVST3_Editor& editor, Vst3HostEditorWindow& window, int target)
    {
        KestrinMasterPane* top = editor.getMasterPane();
        top->selectTab(0);
        auto* pane = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
        ASSERT_NE(pane, nullptr);
        auto* main = dynamic_cast<PerPartMainPane*>(pane->getPage(SynthEnginePane::kMainPage));
        ASSERT_NE(main, nullptr);
        const auto mainPage = [&]
        {
            pane->selectTab(SynthEnginePane::kMainPage, false);
            main->showInfoOrLayers(PerPartMainPane::kInfoPosition);
            pane->showSidePage(SynthEnginePane::kSideBrowser);
            editor.getFrame()->idle();
        };
        {
            SCOPED_TRACE("the patch picture opens the Browser page");
            widensOnce(editor, window, mainPage,
                       [&]
                       {
                           clickOn(editor, main->getPatchImage());
                           EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kBrowserPage);
                       });
        }
        {
            SCOPED_TRACE("\"Show Modulation\" of the parameter menu");
            widensOnce(editor, window, mainPage,
                       [&]
                       {
                           top->getMenuServices()->showModulationRoute(0, target, 0);
                           editor.getFrame()->idle();
                           EXPECT_EQ(pane->getSidePage(), SynthEnginePane::kSideModulation);
                       });
        }
    }
};

TEST_F(EditorWindowForms, ABrowserOrAModulationRouteOpenedInTheNarrowFormWidensTheHostWindowOnce)
{
    // Part 1 plays the listening sine with LFO 1 routed to layer A's coarse pitch.
    ASSERT_TRUE(loadListeningSine());
    const int tune = part().getModMatrix().indexOfTargetName("A tune", false);
    const int target = part().getModMatrix().getTargetParamId(tune);
    int editBase = 0, routingId = 0;
    ASSERT_EQ(part().assignModulation(target, 0, editBase, routingId), 1);
    part().applyDeferredParameters();
    ASSERT_GE(part().getModMatrix().findSlotForParam(target, 0, true), 0);
    const auto openAndWiden = [&](const char* when, const char* picture)
    {
        SCOPED_TRACE(when);
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->getMasterPane(), nullptr);
        expectWindow(window, kWideWidth);
        browserAndRouteWidenTheWindow(*editor, window, target);
        EXPECT_EQ(writeEditorPng(*editor, picture), kWideWidth);
        window.close();
    };
    openAndWiden("opened", "window-form-wide.png");

    // The state saved and restored keeps the route; the editor opened again behaves the same.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    ASSERT_TRUE(plugin->setState(state));
    settleAfterLoad(*plugin);
    ASSERT_GE(part().getModMatrix().findSlotForParam(target, 0, true), 0);
    openAndWiden("after a save and restore", "window-form-wide-restored.png");
}

TEST_F(EditorWindowForms, TheInformationPageTakesTheHeadersPlaceAndAPartTabBringsBackAWorkingMasterGain)
{
    headerGivesWayAndComesBackWithAWorkingGain(
        [](KestrinVST3_Editor& editor)
        {
            editor.getMasterPane()->selectTab(MasterPaneTab::kInformation);
            editor.getFrame()->idle();
            ASSERT_EQ(editor.getMasterPane()->getCurrentTab(), MasterPaneTab::kInformation);
        },
        [](KestrinVST3_Editor& editor)
        {
            EXPECT_EQ(editor.getMasterPane()->getCurrentTab(), MasterPaneTab::kInformation);
            editor.getMasterPane()->selectTab(MasterPaneTab::kFirstPart);
            editor.getFrame()->idle();
        },
        "window-form-information.png", "window-form-part-after-information.png");
}

TEST_F(EditorWindowForms, APartsPatchBrowserTakesTheHeadersPlaceAndLeavingItBringsBackAWorkingMasterGain)
{
    SynthEnginePane* pane = nullptr;
    headerGivesWayAndComesBackWithAWorkingGain(
        [&](KestrinVST3_Editor& editor)
        {
            pane = dynamic_cast<SynthEnginePane*>(editor.getMasterPane()->getPartPane(0));
            ASSERT_NE(pane, nullptr);
            auto* main = dynamic_cast<PerPartMainPane*>(pane->getPage(SynthEnginePane::kMainPage));
            ASSERT_NE(main, nullptr);
            pane->selectTab(SynthEnginePane::kMainPage, false);
            main->showInfoOrLayers(PerPartMainPane::kInfoPosition);
            editor.getFrame()->idle();
            ASSERT_TRUE(editor.getMasterPane()->getMasterGain()->isVisible());
            // The patch picture opens part 1's browser.
            clickOn(editor, main->getPatchImage());
            ASSERT_EQ(pane->getCurrentIndex(), SynthEnginePane::kBrowserPage);
        },
        [&](KestrinVST3_Editor& editor)
        {
            ASSERT_EQ(pane->getCurrentIndex(), SynthEnginePane::kBrowserPage);
            pane->selectTab(SynthEnginePane::kMainPage, false);
            editor.getFrame()->idle();
        },
        "window-form-part-browser.png", "window-form-part-after-browser.png");
}

TEST_F(EditorWindowForms, EveryPageTabOfThePartEditorShowsAndAnswersAClickInBothForms)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    ASSERT_NE(top, nullptr);
    top->selectTab(MasterPaneTab::kFirstPart);
    auto* pane = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
    ASSERT_NE(pane, nullptr);
    pane->selectTab(SynthEnginePane::kMainPage, false);
    editor->getFrame()->idle();
    for (const int width : {kWideWidth, kNarrowWidth})
    {
        SCOPED_TRACE(width == kWideWidth ? "wide" : "narrow");
        if (width == kNarrowWidth) clickOn(*editor, top->getWidthToggle());
        expectWindow(window, width);
        ASSERT_TRUE(pane->isTabBarShown());
        const CRect header = top->getHeaderPane()->getViewSize();
        const CRect bar = pane->getBar()->getViewSize();
        const CCoord tabWidth = bar.getWidth() / SynthEnginePane::kTabBarPositions;
        for (int tab = 0; tab < SynthEnginePane::kTabBarPositions; ++tab)
        {
            SCOPED_TRACE(tab);
            // The tab's face right of its on/off switch: nothing of the header lies over it.
            const CRect face(bar.left + tab * tabWidth + 20, bar.top, bar.left + (tab + 1) * tabWidth, bar.bottom);
            EXPECT_FALSE(header.rectOverlap(face));
            const CRect shown = inWindow(*editor, face);
            EXPECT_GE(shown.left, 0);
            EXPECT_LE(shown.right, width);
            // A click there, as the host's window delivers it, shows the tab's page.
            const int other = tab == SynthEnginePane::kMainPage ? SynthEnginePane::kOrbPage : SynthEnginePane::kMainPage;
            pane->selectTab(other, false);
            editor->getFrame()->idle();
            editor->getFrame()->injectMouseDown(shown.getCenter(), kLButton);
            editor->getFrame()->injectMouseUp(shown.getCenter(), kLButton);
            editor->getFrame()->idle();
            EXPECT_EQ(pane->getCurrentIndex(), tab);
            pane->selectTab(SynthEnginePane::kMainPage, false);
            editor->getFrame()->idle();
        }
        EXPECT_EQ(writeEditorPng(*editor, width == kWideWidth ? "window-form-tabs-wide.png" : "window-form-tabs-narrow.png"),
                  width);
    }
    // The Multi tab keeps the header at the window's left edge in the tab strip, as a part tab does.
    top->selectTab(MasterPaneTab::kMulti);
    editor->getFrame()->idle();
    EXPECT_EQ(top->getHeaderPane()->getViewSize().left, KestrinMasterPane::kHeaderCompactX);
    EXPECT_EQ(writeEditorPng(*editor, "window-form-multi-narrow.png"), kNarrowWidth);
    top->selectTab(MasterPaneTab::kFirstPart);
    editor->getFrame()->idle();
    EXPECT_EQ(top->getHeaderPane()->getViewSize().left, KestrinMasterPane::kHeaderCompactX);
    clickOn(*editor, top->getWidthToggle());
    expectWindow(window, kWideWidth);
    window.close();
}

TEST_F(EditorWindowForms, TheWidthToggleCollapsesTheLeftColumnWhollyAndBringsItBack)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    ASSERT_NE(top, nullptr);
    COnOffButton* toggle = top->getWidthToggle();
    const CCoord hidden = KestrinMasterPane::kFullWidth - KestrinMasterPane::kCompactWidth;
    for (const int tab : {MasterPaneTab::kFirstPart, MasterPaneTab::kMulti})
    {
        SCOPED_TRACE(tab);
        top->selectTab(tab);
        editor->getFrame()->idle();
        const CRect wideToggle = toggle->getViewSize();
        clickOn(*editor, toggle);
        expectWindow(window, kNarrowWidth);
        ASSERT_EQ(editor->getFrame()->getContentOffset().x, -hidden);
        // The status line went out of the window with the left column; the toggle stays in the tab strip at the
        // window's left edge, left of the part tabs, above the pages, where it was.
        EXPECT_LE(top->getStatusDisplay()->getViewSize().right, hidden) << "no stray field in the pages";
        const CRect narrowToggle = toggle->getViewSize();
        EXPECT_GE(narrowToggle.left, hidden);
        EXPECT_LE(narrowToggle.right, KestrinMasterPane::kTabBarX + 2) << "left of the part tabs";
        EXPECT_LE(narrowToggle.bottom, KestrinMasterPane::kPagesTop) << "in the tab strip, above the pages";
        EXPECT_EQ(narrowToggle.top, wideToggle.top);
        EXPECT_GE(inWindow(*editor, narrowToggle).left, 0);
        EXPECT_EQ(writeEditorPng(*editor, tab == MasterPaneTab::kMulti ? "window-form-collapsed-multi.png"
                                                                       : "window-form-collapsed-part.png"),
                  kNarrowWidth);
        // Clicked there, it brings the column back with the header where it was.
        clickOn(*editor, toggle);
        expectWindow(window, kWideWidth);
        EXPECT_EQ(toggle->getViewSize(), wideToggle);
        EXPECT_EQ(top->getHeaderPane()->getViewSize().left, KestrinMasterPane::kHeaderFullX);
    }
    window.close();
}
