// The editor's wide and narrow window forms, headless: the top pane in an editor's frame with real part
// editors. A page that needs the whole window (a browser, a modulation route, Save As, the full-page tabs)
// asks for the wide form from the narrow one and the window is resized once; nothing happens while wide. The
// whole-window tabs hide the header and the master gain; the width toggle lays out the shown tab again.

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/tests/PaneDataFolderTest.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/core/GuiResources.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/images/StandInPicture.h"
#include "gui/toolkit/panes/XjEditor.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COnOffButton.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace
{
/** An editor of 1160 x 670 at magnification 1 that counts the resizes of its window. */
class FormEditor : public XjEditor
{
public:
    FormEditor() : XjEditor(nullptr, 1160, 670) {}
    void updateAll_PC(int, int, int, int* continuation) override
    {
        if (continuation != nullptr) *continuation = -1;
    }
    void applyWindowSize(int& width, int& height) override
    {
        ++resizes;
        XjEditor::applyWindowSize(width, height);
    }
    using XjEditor::openFrame;
    int resizes = 0;
};
} // namespace

class WindowForms : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
        setupGuiResources();
        for (auto& part : parts)
        {
            part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
            part->setSampleRate(48000.0f);
        }
        // The part tabs get the product's part editors; the other tabs stay blank pages.
        KestrinMasterPane::setPageFactory(
            [this](int tab, int, KestrinMasterPane& owner) -> GOPane*
            {
                if (!MasterPaneTab::isPartTab(tab)) return nullptr;
                return new KestrinEnginePane(tab, parts[size_t(tab)].get(), owner.getTabs(), &owner.getSyncManager());
            });
        ASSERT_TRUE(editor.openFrame(nullptr, nullptr));
        pane = new KestrinMasterPane(&editor, nullptr, nullptr, editor.getGOFrame());
        editor.setTopPane(pane);
        part1 = dynamic_cast<SynthEnginePane*>(pane->getPartPane(0));
        ASSERT_NE(part1, nullptr);
    }
    void TearDown() override
    {
        editor.setTopPane(nullptr);
        KestrinMasterPane::setPageFactory({});
        PaneDataFolderTest::TearDown();
    }

    /** The width toggle clicked. */
    void toggleWidth()
    {
        COnOffButton& toggle = *pane->getWidthToggle();
        toggle.setValue(toggle.getValue() > 0.5f ? 0.0f : 1.0f);
        pane->valueChanged(nullptr, &toggle);
    }
    void expectWindow(int width, int height)
    {
        ASSERT_NE(editor.getFrame(), nullptr);
        const CRect frame = editor.getFrame()->getViewSize();
        EXPECT_EQ(frame.getWidth(), width);
        EXPECT_EQ(frame.getHeight(), height);
        EXPECT_EQ(editor.getRect().right, width);
        EXPECT_EQ(editor.getRect().bottom, height);
        EXPECT_EQ(pane->getShownWidth(), width);
    }
    SynthVoicePane* layerPane(int l) { return part1->getBuiltLayerPage(l); }

    std::array<std::unique_ptr<SynthEngine>, 8> parts;
    FormEditor editor;
    KestrinMasterPane* pane = nullptr;
    SynthEnginePane* part1 = nullptr;
};

TEST_F(WindowForms, TheWidthToggleSwitchesTheWindowBetweenItsTwoFormsThroughTheEditor)
{
    ASSERT_FLOAT_EQ(static_cast<float>(CFrame::getMagnification()), 1.0f);
    expectWindow(1160, 670);
    editor.resizes = 0;
    EXPECT_EQ(part1->getWideWidth(), 1160);
    EXPECT_EQ(part1->getNarrowWidth(), 890);
    EXPECT_EQ(part1->getHeight(), 670);
    toggleWidth();
    expectWindow(890, 670);
    EXPECT_EQ(editor.getHiddenLeft(), 270);
    toggleWidth();
    expectWindow(1160, 670);
    EXPECT_EQ(editor.resizes, 2);
    // A width the content cannot show changes nothing.
    for (int width : {0, -5, 1161, 5000})
    {
        ResizeSignal odd(width, 670);
        editor.valueChanged(nullptr, &odd);
        expectWindow(1160, 670);
    }
    EXPECT_EQ(editor.resizes, 2);
}

TEST_F(WindowForms, PagesThatNeedTheWholeWindowAskForTheWideFormOnceAndOnlyFromTheNarrowOne)
{
    // A part-local modulation target: layer C's cutoff.
    const int cutoff = PartEditorIds::layerBase(0, 2) - PartEditorIds::partBase(0) + 303;
    struct Case
    {
        const char* action;
        std::function<void()> before; // while wide, before the window narrows
        std::function<void()> act;
    };
    const Case cases[] = {
        {"the Browser page", [] {}, [&] { part1->selectTab(SynthEnginePane::kBrowserPage, false); }},
        {"a layer's soundsource browser", [&] { part1->selectTab(SynthEnginePane::kLayerAPage + 1, false); },
         [&] { layerPane(1)->selectTab(SynthVoicePane::kBrowserPage, false); }},
        {"Save As over the Browser page shown already",
         [&] { part1->selectTab(SynthEnginePane::kBrowserPage, false); }, [&] { part1->savePatch(false); }},
        {"a modulation route added", [] {}, [&] { ASSERT_TRUE(part1->addModulation(cutoff, 0)); }},
        {"a modulation route shown", [&] { parts[0]->applyDeferredParameters(); },
         [&] { part1->showModulationRoute(cutoff, 0); }},
        {"the information page", [] {}, [&] { pane->selectTab(MasterPaneTab::kInformation); }},
        {"the multi browser page", [] {}, [&] { pane->selectTab(MasterPaneTab::kMultiBrowser); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        for (const bool narrow : {true, false})
        {
            pane->selectTab(MasterPaneTab::kFirstPart);
            part1->selectTab(SynthEnginePane::kMainPage, false);
            c.before();
            if (narrow) toggleWidth();
            expectWindow(narrow ? 890 : 1160, 670);
            editor.resizes = 0;
            c.act();
            // From the narrow form the window widens once; the wide form stays as it is.
            expectWindow(1160, 670);
            EXPECT_EQ(editor.resizes, narrow ? 1 : 0) << (narrow ? "from narrow" : "from wide");
        }
    }
    // A page that needs nothing of the left column leaves the narrow form.
    toggleWidth();
    editor.resizes = 0;
    part1->selectTab(SynthEnginePane::kEffectsPage, false);
    part1->selectTab(SynthEnginePane::kLayerAPage, false);
    expectWindow(890, 670);
    EXPECT_EQ(editor.resizes, 0);
}

TEST_F(WindowForms, TheWholeWindowTabsHideTheHeaderAndTheMasterGainAndTheOtherTabsShowThem)
{
    // Tab, and whether the header with the master gain slider shows; back to part 1 after each.
    const std::array<std::pair<int, bool>, 7> cases{{{MasterPaneTab::kInformation, false},
                                                     {MasterPaneTab::kFirstPart + 1, true},
                                                     {MasterPaneTab::kPicture, false},
                                                     {MasterPaneTab::kMulti, true},
                                                     {MasterPaneTab::kMultiBrowser, false},
                                                     {MasterPaneTab::kSystem, true},
                                                     {MasterPaneTab::kFirstPart + 7, true}}};
    const auto expectHeader = [&](bool shown)
    {
        EXPECT_EQ(pane->getHeaderPane()->isVisible(), shown);
        EXPECT_EQ(pane->getMasterGain()->isVisible(), shown);
        if (pane->getGainGroove() != nullptr)
        {
            EXPECT_EQ(pane->getGainGroove()->isVisible(), shown);
        }
    };
    expectHeader(true);
    for (const auto& [tab, shown] : cases)
    {
        SCOPED_TRACE(tab);
        pane->selectTab(tab);
        ASSERT_EQ(pane->getCurrentTab(), tab);
        expectHeader(shown);
        pane->selectTab(MasterPaneTab::kFirstPart);
        expectHeader(true);
    }
    // A popup over the slider keeps it hidden when a part tab brings the header back, until it closes.
    CView popup(pane->getMasterGain()->getViewSize());
    pane->selectTab(MasterPaneTab::kInformation);
    pane->popupCovers(popup, popup.getViewSize(), true);
    pane->selectTab(MasterPaneTab::kFirstPart);
    EXPECT_TRUE(pane->getHeaderPane()->isVisible());
    EXPECT_FALSE(pane->getMasterGain()->isVisible());
    pane->popupCovers(popup, popup.getViewSize(), false);
    expectHeader(true);
}

TEST_F(WindowForms, APartEditorsBrowserHidesTheHeaderAndTheMasterGainUntilItGoes)
{
    const auto headerShown = [&]
    {
        const bool shown = pane->getHeaderPane()->isVisible();
        EXPECT_EQ(pane->getMasterGain()->isVisible(), shown);
        if (pane->getGainGroove() != nullptr)
        {
            EXPECT_EQ(pane->getGainGroove()->isVisible(), shown);
        }
        return shown;
    };
    // Part 1's page (and for a layer page its sub-page), and whether the header shows with it.
    struct Case
    {
        int page;
        int layerPage;
        bool shown;
    };
    const std::array<Case, 6> cases{{{SynthEnginePane::kBrowserPage, -1, false},
                                     {SynthEnginePane::kMainPage, -1, true},
                                     {SynthEnginePane::kLayerAPage + 2, SynthVoicePane::kBrowserPage, false},
                                     {SynthEnginePane::kLayerAPage + 2, SynthVoicePane::kEditPage, true},
                                     {SynthEnginePane::kEffectsPage, -1, true},
                                     {SynthEnginePane::kBrowserPage, -1, false}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.layerPage));
        part1->selectTab(c.page, false);
        if (c.layerPage >= 0) layerPane(c.page - SynthEnginePane::kLayerAPage)->selectTab(c.layerPage, false);
        EXPECT_EQ(headerShown(), c.shown);
    }
    // Another part without a browser brings the header back; part 1's browser, shown again, hides it again.
    pane->selectTab(MasterPaneTab::kFirstPart + 1);
    EXPECT_TRUE(headerShown());
    auto* part2 = dynamic_cast<SynthEnginePane*>(pane->getPartPane(1));
    ASSERT_NE(part2, nullptr);
    pane->selectTab(MasterPaneTab::kFirstPart);
    EXPECT_FALSE(headerShown());
    // The width toggle lays the browser out again without the header.
    toggleWidth();
    EXPECT_FALSE(headerShown());
    toggleWidth();
    // A part editor out of sight that opens or leaves its browser leaves the header as the shown part has it.
    part2->selectTab(SynthEnginePane::kMainPage, false);
    EXPECT_FALSE(headerShown());
    part1->selectTab(SynthEnginePane::kMainPage, false);
    EXPECT_TRUE(headerShown());
    part2->selectTab(SynthEnginePane::kBrowserPage, false);
    EXPECT_TRUE(headerShown());
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kFirstPart);
}

TEST_F(WindowForms, TheWidthToggleLaysOutTheShownTabAgainWithoutShowingAnotherOrResizingTwice)
{
    part1->selectTab(SynthEnginePane::kLayerAPage + 1, false);
    const CRect partArea = part1->getViewSize();
    editor.resizes = 0;
    for (const int width : {890, 1160})
    {
        SCOPED_TRACE(width);
        toggleWidth();
        expectWindow(width, 670);
        // Part 1 stays shown with its page and its place; part 2's editor is not built on the way.
        EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kFirstPart);
        EXPECT_EQ(pane->getTabs()->getPage(MasterPaneTab::kFirstPart), part1);
        EXPECT_EQ(part1->getCurrentIndex(), SynthEnginePane::kLayerAPage + 1);
        EXPECT_EQ(part1->getViewSize(), partArea);
        EXPECT_EQ(pane->getPartPanesBuilt(), 1);
        EXPECT_EQ(pane->getPartPane(1), nullptr);
        EXPECT_TRUE(pane->getHeaderPane()->isVisible());
        EXPECT_TRUE(pane->getMasterGain()->isVisible());
    }
    EXPECT_EQ(editor.resizes, 2);
    // The part's Browser page shown in the wide form: the toggle still narrows the window, once.
    part1->selectTab(SynthEnginePane::kBrowserPage, false);
    toggleWidth();
    expectWindow(890, 670);
    EXPECT_EQ(editor.resizes, 3);
    // Narrowed on a whole-window tab (its header hidden), the window keeps the form chosen.
    toggleWidth();
    pane->selectTab(MasterPaneTab::kInformation);
    editor.resizes = 0;
    toggleWidth();
    expectWindow(890, 670);
    EXPECT_EQ(editor.resizes, 1);
    EXPECT_FALSE(pane->getHeaderPane()->isVisible());
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kInformation);
}
