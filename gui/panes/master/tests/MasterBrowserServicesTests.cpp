// The top pane's services to its browsers, headless over real part editors: the previous and next multi
// arrows step the multi browser's list (not while the step lock is set), a patch browser's part selector
// shows the chosen part's browser, the master engine reaches the multi browser through its slot from any thread,
// and the next-browser service moves to the next part's browser. The input
// mapper's mode, and the switches that change it, clear the patch browsers' extra filter and least-match order.

#include "gui/panes/part/tests/BrowserPaneFixture.h"
#include "gui/browser/ProjectNameList.h"
#include "gui/panes/part/tests/PartEnginesAccess.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/panes/tests/ScriptedDialogs.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/live/LivePages.h"
#include "gui/panes/master/MasterBrowserOwner.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/master/MasterModeLamp.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/stack/StackPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MasterBrowserServicesTests
{
/** The master's services over eight real part engines and a fixture multi index; records the multi loads. */
class BrowsingAccess : public PartEnginesAccess, public MultiBrowserServices
{
public:
    std::shared_ptr<SimpleProjectObjectIndex> getMultiIndex() override { return multis; }
    void stopPartLoads() override {}
    bool loadMulti(const char* path, const char*) override
    {
        std::lock_guard<std::mutex> guard(lock);
        loads.push_back(std::filesystem::path(path).stem().string());
        return true;
    }
    void auditionParts(int) override {}
    void postNotice(const char*) override {}
    bool saveMulti(const char*, const char*, const char*, bool, SimpleEntryDescriptor*) override { return false; }
    std::string getProductDataFolder() override { return dataFolder; }
    std::string getDefaultMultiPath() override { return dataFolder + "/default.mlt_nbr"; }

    std::vector<std::string> takeLoads()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::move(loads);
    }

    std::shared_ptr<SimpleProjectObjectIndex> multis;
    std::string dataFolder;
    std::mutex lock;
    std::vector<std::string> loads;
};

class EditorEnd : public GOControlListener, public VSTGUIEditorInterface
{
public:
    void valueChanged(CDrawContext*, CControl*) override {}
    void beginEdit(int32_t) override {}
    void endEdit(int32_t) override {}
};

/** A top pane in an offscreen frame whose part editors browse the fixture's patches (also used as multis). */
class MasterBrowsers : public BrowserPaneFixture
{
protected:
    void SetUp() override
    {
        BrowserPaneFixture::SetUp();
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
        setupGuiResources();
        DialogService::setCurrent(&dialogs);
        patches = makeIndex();
        SynthPartBrowserPane::setPatchIndex(patches.get());
        access.multis = std::shared_ptr<SimpleProjectObjectIndex>(makeIndex());
        access.dataFolder = (root / "data").string();
        goFrame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), &editor);
        ASSERT_NE(goFrame->openWindow(0), nullptr);
        pane = std::make_unique<KestrinMasterPane>(&editor, &access.master, nullptr, goFrame.get());
        pane->setEngineAccess(&access);
        goFrame->addPane(pane.get());
    }
    void TearDown() override
    {
        goFrame->closeWindow();
        pane.reset();
        goFrame.reset();
        SynthPartBrowserPane::setPatchIndex(nullptr);
        DialogService::setCurrent(nullptr);
        BrowserPaneFixture::TearDown();
    }
    SynthEnginePane* partEditor(int part) { return dynamic_cast<SynthEnginePane*>(pane->getPartPane(part)); }
    SynthPartBrowserPane* patchBrowser(int part)
    {
        SynthEnginePane* editorOfPart = partEditor(part);
        return editorOfPart != nullptr
                   ? dynamic_cast<SynthPartBrowserPane*>(editorOfPart->getBuiltPage(SynthEnginePane::kBrowserPage))
                   : nullptr;
    }
    /** Presses and releases an arrow as the mouse does; then waits (at most 10 s) for the load to end. */
    void press(GOKickButton* arrow)
    {
        arrow->setValue(1.0f);
        pane->valueChanged(nullptr, arrow);
        arrow->setValue(0.0f);
        pane->valueChanged(nullptr, arrow);
        KestrinMultiBrowserPane* browser = pane->getMultiBrowser();
        for (int i = 0; i < 1000 && browser != nullptr && browser->isLoadPending(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string rowName(KestrinMultiBrowserPane& browser, int row)
    {
        XjString name;
        browser.getEntryName(row, name);
        return name.getText() != nullptr ? name.getText() : "";
    }

    std::unique_ptr<SimpleProjectObjectIndex> patches;
    BrowsingAccess access;
    ScriptedDialogs dialogs;
    EditorEnd editor;
    std::unique_ptr<GOFrame> goFrame;
    std::unique_ptr<KestrinMasterPane> pane;
};
} // namespace MasterBrowserServicesTests

using MasterBrowserServicesTests::MasterBrowsers;

TEST_F(MasterBrowsers, TheMultiArrowsStepTheMultiBrowsersListUnlessTheStepLockIsSet)
{
    GOKickButton* previous = pane->getMultiArrow(false);
    GOKickButton* next = pane->getMultiArrow(true);
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);
    // The arrows lie in the header right of the multi name, one above the other, clear of the name's button.
    EXPECT_LT(previous->getViewSize().bottom, next->getViewSize().bottom);
    EXPECT_FALSE(previous->getViewSize().rectOverlap(pane->getMultiNameButton()->getViewSize()));
    EXPECT_EQ(pane->getCurrentTab(), MasterPaneTab::kFirstPart) << "the arrows step from any page";

    // The first step builds the multi browser and loads its first row (after the compact layout's caution).
    press(next);
    KestrinMultiBrowserPane* browser = pane->getMultiBrowser();
    ASSERT_NE(browser, nullptr);
    GOTextList* rows = browser->getList()->getList();
    ASSERT_GE(rows->getLineCount(), 3);
    const int first = rows->getSelectedIndex();
    ASSERT_GE(first, 0);
    EXPECT_EQ(access.takeLoads(), std::vector<std::string>{rowName(*browser, first)});
    EXPECT_EQ(dialogs.asked.size(), 1u);

    press(next);
    EXPECT_EQ(rows->getSelectedIndex(), first + 1);
    EXPECT_EQ(access.takeLoads(), std::vector<std::string>{rowName(*browser, first + 1)});
    press(previous);
    EXPECT_EQ(rows->getSelectedIndex(), first);
    EXPECT_EQ(access.takeLoads(), std::vector<std::string>{rowName(*browser, first)});

    // While the step lock is set the arrows load nothing.
    pane->getBrowserOwner()->setStepLock(1);
    press(next);
    press(previous);
    EXPECT_EQ(rows->getSelectedIndex(), first);
    EXPECT_TRUE(access.takeLoads().empty());
    pane->getBrowserOwner()->setStepLock(0);
    press(previous);
    EXPECT_EQ(access.takeLoads().size(), 1u);
    EXPECT_EQ(dialogs.asked.size(), 1u) << "one caution while the page was not shown again";
}

TEST_F(MasterBrowsers, TheMasterEnginesSlotListsTheMultiBrowserAndStepsFromAnotherThreadActAtTheIdle)
{
    ObjectLoaderSlot& slot = access.master.getBrowserLoaderSlot();
    EXPECT_FALSE(slot.isSet()) << "no multi browser before its page is built";
    pane->selectTab(MasterPaneTab::kMultiBrowser);
    KestrinMultiBrowserPane* browser = pane->getMultiBrowser();
    ASSERT_NE(browser, nullptr);
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    ASSERT_GE(browser->getList()->getList()->getLineCount(), 3);
    ASSERT_TRUE(slot.isSet());

    // Another thread (the remote control's) reads the rows and asks for entry 2: nothing loads before the idle.
    std::vector<std::string> names;
    std::thread other(
        [&]
        {
            XjString name;
            for (int row = 0; row < 3 && slot.getEntryName(row, name); ++row)
                names.emplace_back(name.getText());
            slot.loadEntryAt(2);
        });
    other.join();
    EXPECT_EQ(names, (std::vector<std::string>{rowName(*browser, 0), rowName(*browser, 1), rowName(*browser, 2)}));
    EXPECT_TRUE(access.takeLoads().empty());
    pane->idle();
    for (int i = 0; i < 1000 && browser->isLoadPending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(access.takeLoads(), std::vector<std::string>{rowName(*browser, 2)});
}

TEST_F(MasterBrowsers, APatchBrowsersPartSelectorShowsTheChosenPartsBrowser)
{
    SynthPartBrowserPane* first = patchBrowser(0);
    ASSERT_NE(first, nullptr);
    GOPopupMenu* selector = first->getPartSelector();
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->getEntryCount(), 8);
    XjString text;
    selector->getEntryText(7, text, false);
    EXPECT_STREQ(text.getText(), "Part 8");
    selector->getCurrentText(text);
    EXPECT_STREQ(text.getText(), "Part 1");
    // It lies in the page area, clear of the header's tab bar and of the browser's own shown controls.
    partEditor(0)->selectTab(SynthEnginePane::kBrowserPage, false);
    const CRect place = selector->getViewSize();
    EXPECT_GE(place.top, KestrinMasterPane::kPagesTop);
    EXPECT_FALSE(place.rectOverlap(pane->getTabBar()->getViewSize()));
    for (CView* view : first->getChildren())
    {
        if (view != selector && view->isVisible() && dynamic_cast<CControl*>(view) != nullptr)
        {
            EXPECT_FALSE(place.rectOverlap(view->getViewSize()))
                << "overlaps a control at " << view->getViewSize().left << "," << view->getViewSize().top;
        }
    }

    EXPECT_EQ(pane->getPartPane(2), nullptr);
    selector->setCurrentIndex(2, 0);
    first->valueChanged(nullptr, selector);
    EXPECT_EQ(pane->getCurrentTab(), 2);
    ASSERT_NE(partEditor(2), nullptr);
    EXPECT_EQ(partEditor(2)->getCurrentIndex(), SynthEnginePane::kBrowserPage);
    SynthPartBrowserPane* third = patchBrowser(2);
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->isCompact());
    EXPECT_TRUE(third->getPartSelector()->isVisible());
    third->getPartSelector()->getCurrentText(text);
    EXPECT_STREQ(text.getText(), "Part 3");
    first->getPartSelector()->getCurrentText(text);
    EXPECT_STREQ(text.getText(), "Part 1") << "each selector names its own browser's part";

    // Choosing its own part changes nothing.
    third->getPartSelector()->setCurrentIndex(2, 0);
    third->valueChanged(nullptr, third->getPartSelector());
    EXPECT_EQ(pane->getCurrentTab(), 2);

    // The next-browser service moves on to part 4's browser, and from part 8's back to part 1's.
    pane->getBrowserOwner()->nextBrowser(third);
    EXPECT_EQ(pane->getCurrentTab(), 3);
    ASSERT_NE(partEditor(3), nullptr);
    EXPECT_EQ(partEditor(3)->getCurrentIndex(), SynthEnginePane::kBrowserPage);
    pane->createPartPane(7, true);
    ASSERT_NE(patchBrowser(7), nullptr);
    pane->getBrowserOwner()->nextBrowser(patchBrowser(7));
    EXPECT_EQ(pane->getCurrentTab(), 0);
    EXPECT_EQ(partEditor(0)->getCurrentIndex(), SynthEnginePane::kBrowserPage);

    // In the left column of the other pages the browser is compact and shows no part selector.
    partEditor(0)->selectTab(SynthEnginePane::kMainPage, false);
    EXPECT_TRUE(first->isCompact());
    EXPECT_FALSE(first->getPartSelector()->isVisible());
}

TEST_F(MasterBrowsers, TheNextBrowserAfterALayersSoundsourceBrowserIsTheNextLayersOnItsBrowserPage)
{
    pane->showPartBrowser(1, 3);
    EXPECT_EQ(pane->getCurrentTab(), 1);
    ASSERT_NE(partEditor(1), nullptr);
    EXPECT_EQ(partEditor(1)->getCurrentIndex(), SynthEnginePane::kLayerAPage + 3);
    auto* layer = dynamic_cast<TabbedPane*>(partEditor(1)->getBuiltPage(SynthEnginePane::kLayerAPage + 3));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getCurrentIndex(), SynthVoicePane::kBrowserPage);
    // What the owner asks of the pane for the next browser after part 2's layer D: part 3's layer A.
    const auto [part, layerIndex] = MasterBrowserOwner::nextBrowserPlace(1, 3, 8);
    pane->showPartBrowser(part, layerIndex);
    EXPECT_EQ(pane->getCurrentTab(), 2);
    EXPECT_EQ(partEditor(2)->getCurrentIndex(), SynthEnginePane::kLayerAPage);
    layer = dynamic_cast<TabbedPane*>(partEditor(2)->getBuiltPage(SynthEnginePane::kLayerAPage));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getCurrentIndex(), SynthVoicePane::kBrowserPage);
}

TEST_F(MasterBrowsers, AProjectCreatedInAPatchBrowserIsOfferedByTheMultiBrowserAndTheOtherPartsBrowsers)
{
    ProjectNameList::clear();
    SynthPartBrowserPane* first = patchBrowser(0);
    ASSERT_NE(first, nullptr);
    pane->createPartPane(2, false);
    SynthPartBrowserPane* third = patchBrowser(2);
    ASSERT_NE(third, nullptr);
    KestrinMultiBrowserPane* multi = pane->getMultiBrowser();
    ASSERT_NE(multi, nullptr);

    first->getProjectNameEdit()->setText("Tour");
    first->projectNameEditFinished();
    const auto offers = [](SimpleBrowserPane& browser)
    {
        // The project menu is filled as it opens.
        browser.mouseClicked(browser.getProjectMenu(), 0, 0, CPoint());
        XjString text;
        return browser.getProjectMenu()->getEntryText(SimpleBrowserPane::kFirstProjectEntry, text, true)
                   ? std::string(text.getText())
                   : std::string();
    };
    EXPECT_EQ(offers(*multi), "Tour");
    EXPECT_EQ(offers(*third), "Tour");
    ProjectNameList::clear();
}

TEST_F(MasterBrowsers, TheLiveModeAndItsSwitchesClearThePatchBrowsersExtraFilterAndLeastMatchOrder)
{
    using browsertest::lineTexts;
    pane->createPartPane(2, false);
    SynthPartBrowserPane* browsers[] = {patchBrowser(0), patchBrowser(2)};
    ASSERT_NE(browsers[0], nullptr);
    ASSERT_NE(browsers[1], nullptr);
    // The Multi tab's first showing builds the Live and Stack pages with their mode switches.
    pane->selectTab(MasterPaneTab::kMulti);
    pane->selectTab(0);
    InputMapperPane* mapper = pane->getInputMapperPane();
    ASSERT_NE(mapper, nullptr);
    GOOnOffButton* switches[] = {mapper->getLivePages()->getLivePage()->getOnOffButton(),
                                 mapper->getLivePages()->getDualPage()->getOnOffButton(),
                                 mapper->getStackPage()->getOnOffButton()};
    for (SynthPartBrowserPane* browser : browsers)
    {
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    /** A browser's rows in name order. */
    const auto listed = [](SynthPartBrowserPane* browser)
    {
        browsertest::Names rows = lineTexts(*browser->getCurrentList()->getList());
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const browsertest::Names all = listed(browsers[1]);
    XjStringList warm;
    warm.add("Warm");

    // The engine holds the mode a switch led to; the switch itself rests at 0 and is sent so.
    const struct
    {
        int id;
        float value;
        int mode;
    } cases[] = {{5, intToParam(2), 2}, {1, 0.0f, 1}, {2, 0.0f, 2}, {3, 0.0f, 3}, {5, intToParam(0), 0}};
    for (const auto& c : cases)
    {
        for (SynthPartBrowserPane* browser : browsers)
        {
            browser->setExtraFilter(0, "Mood", warm, kColumnOr);
            browser->runQuery(0, true);
            ASSERT_TRUE(browser->waitForQuery(10000));
            ASSERT_LT(listed(browser).size(), all.size());
        }
        browsers[0]->setSortMode(kSortSoundMatchWorstFirst);
        browsers[1]->setSortMode(kSortRatings);
        ASSERT_TRUE(browsers[1]->waitForQuery(10000));
        access.master.setParameter(KestrinMasterPane::kMapModeId, intToParam(c.mode));

        pane->setParameterValue(c.id, c.value);
        EXPECT_EQ(browsers[0]->getSortMode(), kSortSoundMatchBestFirst) << c.id;
        EXPECT_EQ(browsers[1]->getSortMode(), kSortRatings) << c.id;
        for (SynthPartBrowserPane* browser : browsers)
        {
            EXPECT_EQ(browser->getTitleMenu(5)->getEntryCount(), 0) << c.id;
            EXPECT_EQ(browser->getValueWidget(5)->getEntryCount(), 0) << c.id;
            ASSERT_TRUE(browser->waitForQuery(10000));
        }
        // Both list every patch again.
        for (SynthPartBrowserPane* browser : browsers)
            EXPECT_EQ(listed(browser), all) << c.id;
        // The switches show the mode, not the resting value of the switch that was sent.
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(switches[s]->getValue(), c.mode == s + 1 ? 1.0f : 0.0f) << c.id << " switch " << s + 1;
        EXPECT_EQ(pane->getModeLamp()->isVisible(), c.mode != 0) << c.id;
    }
}
