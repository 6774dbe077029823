#include "gui/panes/master/KestrinMasterPane.h"

#include "engine/part/XjEngine.h"
#include "foundation/XjString.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/panes/effects/EffectsPaneGroup.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/master/EightPartMixerPane.h"
#include "gui/panes/master/HardwareProfileMenu.h"
#include "gui/panes/live/LivePages.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MasterBrowserOwner.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/common/MasterInfoPages.h"
#include "gui/panes/master/MasterLearnLinks.h"
#include "gui/panes/master/MasterLearnServices.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterPublishCommands.h"
#include "gui/panes/master/MasterShareCommands.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/common/PartEditorCommands.h"
#include "gui/panes/part/PartEditorMenuServices.h"
#include "gui/panes/master/SettingsPane.h"
#include "gui/panes/stack/StackPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/SignalControl.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>

namespace
{
// The Multi tab's effects page.
constexpr int kEffectsGroupTop = 104;
KestrinMasterPane::PageFactory& pageFactory()
{
    static KestrinMasterPane::PageFactory factory;
    return factory;
}
} // namespace

void KestrinMasterPane::setPageFactory (PageFactory factory)
{
    pageFactory() = std::move (factory);
}
void KestrinMasterPane::setEngineAccess (MasterEngineAccess* newAccess)
{
    access = newAccess;
    commands = access != nullptr ? std::make_unique<MainMenuCommands> (*access, goFrame) : nullptr;
    if (commands != nullptr)
        commands->onRescale = [this] (float scale)
        {
            RescaleSignal rescale (scale);
            GOPane::valueChanged (nullptr, &rescale);
        };
    refreshMultiName();
    buildParameterMenu();
    profileMenu.reset();
    learnLinks.reset();
    if (auto* learnServices = dynamic_cast<MasterLearnServices*> (access))
    {
        learnLinks = std::make_unique<MasterLearnLinks> (*this, *learnServices);
        profileMenu = std::make_unique<HardwareProfileMenu> (*this, *learnServices, *learnLinks);
        if (commands != nullptr)
            commands->setLearnServices (learnServices);
    }
    // A part tab shown before the engines were known holds an empty page: it gets its editor now.
    if (access != nullptr && ! pageFactory())
        for (int part = 0; part < int (partPanes.size()); ++part)
            if (partPanes[size_t (part)] != nullptr && dynamic_cast<SynthEnginePane*> (partPanes[size_t (part)]) == nullptr &&
                access->getPartEngine (part) != nullptr)
            {
                partPanes[size_t (part)] = nullptr;
                --partPanesBuilt;
                createPartPane (part, false);
            }
}
GOHorizMeter* KestrinMasterPane::getOutputMeter (int bar) const
{
    return masterGain != nullptr ? masterGain->getMeter (bar) : nullptr;
}

void KestrinMasterPane::refreshMultiName()
{
    if (multiName == nullptr)
        return;
    XjString name;
    if (access != nullptr)
        access->getMultiName (name);
    multiName->setText (MasterPaneRules::multiNameForDisplay (name.getText()).c_str());
}

int KestrinMasterPane::getCurrentTab() const
{
    return tabs != nullptr ? tabs->getCurrentIndex() : -1;
}

GOPane* KestrinMasterPane::getPartPane (int part) const
{
    return part >= 0 && part < int (partPanes.size()) ? partPanes[size_t (part)] : nullptr;
}

void KestrinMasterPane::selectTab (int tab)
{
    if (tab < 0 || tab >= MasterPaneTab::kCount)
        return;
    tabs->selectTab (tab, false);
}

void KestrinMasterPane::tabRequested (int index, TabbedPane*)
{
    if (MasterPaneTab::isPartTab (index))
        createPartPane (index, false);
    else if (index == MasterPaneTab::kSystem && ! pageFactory() && access != nullptr &&
             dynamic_cast<SettingsPane*> (tabs->getPage (index)) == nullptr)
        createSettingsPage();
    else if (index == MasterPaneTab::kMulti && ! pageFactory() && access != nullptr && mixer == nullptr)
        createMultiPages();
    else if (index == MasterPaneTab::kMultiBrowser && ! pageFactory())
        getMultiBrowser();
    else if ((index == MasterPaneTab::kPicture || index == MasterPaneTab::kInformation) && ! pageFactory())
    {
        if (GOPane* page = infoPages->makePage (index))
            replacePage (index, page);
    }
    else if (index >= MasterPaneTab::kMulti && index < MasterPaneTab::kCount && tabs->getPage (index) != nullptr &&
             tabs->getPage (index)->getNumControls() == 0 && pageFactory())
    {
        // The other pages come from the factory once, on their first selection.
        if (GOPane* page = pageFactory() (index, -1, *this))
            replacePage (index, page);
    }
}

void KestrinMasterPane::replacePage (int tab, GOPane* page)
{
    const bool shown = tabs->getCurrentIndex() == tab;
    if (GOPane* old = tabs->replaceTab (tab, page))
        old->forget();
    // The tab pane shows a page only when its tab changes: a page swapped on the shown tab goes in at once.
    if (shown)
        tabs->insertPane (page);
}

void KestrinMasterPane::createSettingsPage()
{
    XjEngine* master = access->getMasterEngine();
    auto* page = new SettingsPane (0, kPagesTop, tabs, nullptr, master, dynamic_cast<SettingsPaneServices*> (access),
                                   "NimbraStartupPage_v2", { "Main Page", "Orb Page", "Layer Page" },
                                   { "MainControls", "Orb", "Edit" }, true, 0);
    page->setViewSize (CRect (0, kPagesTop, kFullWidth, kContentHeight), false);
    page->setMouseableArea (page->getViewSize());
    replacePage (MasterPaneTab::kSystem, page);
    rebuildTagIndex (true);
    // The page shows the multi's present settings.
    if (master != nullptr)
        for (int id : { SettingsPane::kRemoteControlId, SettingsPane::kCustomTabResetId, SettingsPane::kSyncTabsId,
                        SettingsPane::kStreamBufferId, SettingsPane::kStreamBrakeId, SettingsPane::kMemoryLimitId,
                        SettingsPane::kRoundRobinId })
            page->setParameterValue (id, master->getParameter (id));
}

KestrinMultiBrowserPane* KestrinMasterPane::getMultiBrowser()
{
    auto* services = dynamic_cast<MultiBrowserServices*> (access);
    if (services == nullptr || tabs == nullptr)
        return multiBrowser;
    // A browser made before the instance's multi index was built is made again once the index exists.
    if (multiBrowser != nullptr && (multiBrowser->getIndex() != nullptr || services->getMultiIndex() == nullptr))
        return multiBrowser;
    const std::string picture = services->getProductDataFolder() + "/Images/default multi image.jpg";
    // A browser made before the index goes; its parent is this pane, which outlives it.
    if (multiBrowser != nullptr)
    {
        multiHolder->removePane (multiBrowser, true);
        multiBrowser->forget();
    }
    multiBrowser = new KestrinMultiBrowserPane (this, *services, picture.c_str());
    // The master engine steps and reads the multi list through it (remote control); a browser made again
    // takes the slot over, and the one it replaces leaves it when it goes.
    if (XjEngine* master = access->getMasterEngine())
        multiBrowser->registerLoader (&master->getBrowserLoaderSlot());
    // The multi browser always runs in the compact layout.
    multiBrowser->setCompactLayout (true, nullptr);
    // It lies in the left column as the part editors' browsers do.
    if (multiBrowser->getViewSize().isEmpty())
    {
        multiBrowser->setViewSize (multiHolder->getViewSize(), false);
        multiBrowser->setMouseableArea (multiBrowser->getViewSize());
    }
    multiHolder->addPane (multiBrowser);
    // The save pane spans the window: it floats over this pane, not inside the browser's column.
    multiBrowser->hostSavePane (this);
    rebuildTagIndex (true);
    if (multiHolder->isVisible())
        multiBrowser->paneShown (true);
    return multiBrowser;
}

void KestrinMasterPane::createMultiPages()
{
    XjEngine* master = access->getMasterEngine();
    // The mixer's strips lie in the page area, in view in both layouts.
    mixer = new EightPartMixerPane (MasterPaneTab::kPageAreaLeft, kPagesTop, tabs, EightPartMixerPane::kMasterBlockBase, access->getPartCount(), access);
    mixer->onPartClicked = [this] (int part) { createPartPane (part, true); };
    // The effects racks lie in the page area, right of the left column, their rows (y 208 to 556) where the
    // part editors' racks lie too.
    auto* effects = new EffectsPaneGroup (MasterPaneTab::kPageAreaLeft, kEffectsGroupTop, tabs, master);
    // The live and stack pages lie in the page area too.
    inputMapper = std::make_unique<InputMapperPane> (MasterPaneTab::kPageAreaLeft, kPagesTop, tabs,
                                                     dynamic_cast<InputMapperServices*> (access), master);
    replacePage (MasterPaneTab::kMulti, new MultiPages (0, kPagesTop, tabs, mixer, effects, inputMapper->getLivePages(),
                                                        inputMapper->getStackPage()));
    rebuildTagIndex (true);
    // The pages show the multi's present values.
    if (engine != nullptr)
        for (int id = EightPartMixerPane::kMasterBlockBase; id < EightPartMixerPane::kMasterBlockBase + EightPartMixerPane::kChannelId + EightPartMixerPane::kMaxStrips + 1; ++id)
            mixer->setParameterValue (id, engine->getParameter (id));
    if (master != nullptr)
        for (int id = EffectsPaneGroup::kMasterRackFirstId; id < EffectsPaneGroup::firstIdOfPage (3) + EffectsRackPane::kRackIds; ++id)
            effects->setParameterValue (id, master->getParameter (id));
    // The live and stack pages show the input mapper's and the parts' present values.
    if (master != nullptr)
        for (int id = 1; id < LiveSingleOrLiveDualPane::kFirstSoloId + LiveSingleOrLiveDualPane::kParts; ++id)
            inputMapper->setParameterValue (id, master->getParameter (id));
}

void KestrinMasterPane::buildParameterMenu()
{
    if (parameterMenu != nullptr || access == nullptr)
        return;
    menuServices = std::make_unique<PartEditorMenuServices>();
    menuServices->setTextDisplay ([this] (const char* text, bool) { showHint (text); });
    menuServices->onLearnReport = [this] { if (learnLinks != nullptr) learnLinks->writeMidiLearnReport(); };
    parameterMenu = std::make_unique<ParameterContextMenu> (this, access->getMasterEngine(), menuServices.get());
    menuServices->setValueField (this, parameterMenu.get());
    // Every control bound to a parameter that has no menu of its own opens this one on a right click.
    if (goFrame != nullptr)
        goFrame->setDefaultContextualMenu (parameterMenu->getMenu());
}

GOPane* KestrinMasterPane::createPartEditor (int part)
{
    XjEngine* partEngine = access != nullptr ? access->getPartEngine (part) : nullptr;
    if (partEngine == nullptr)
        return nullptr;
    buildParameterMenu();
    auto* partEditor = new KestrinEnginePane (part, partEngine, tabs, &syncManager);
    menuServices->setPartEditor (part, partEditor);
    partEditor->setParameterMenu (parameterMenu.get());
    // The Custom page's VU meter shows the part's output levels.
    partEditor->setCustomLevelSource ([this, part] (float& l, float& r) { return access != nullptr && access->takePartLevels (part, l, r); });
    // A new part editor opens on the start page the user chose.
    partEditor->broadcast (0);
    return partEditor;
}

void KestrinMasterPane::createPartPane (int part, bool selectNow)
{
    if (part < 0 || part >= int (partPanes.size()) || (access != nullptr && part >= access->getPartCount()))
        return;
    if (partPanes[size_t (part)] == nullptr)
    {
        const int tagBase = MasterPaneRules::kFirstPartId + part * MasterPaneRules::kPartStride;
        GOPane* pane = pageFactory() ? pageFactory() (part, tagBase, *this) : nullptr;
        if (pane == nullptr)
            pane = createPartEditor (part);
        if (pane == nullptr)
        {
            pane = new GOPane (tabs, tagBase);
            pane->setViewSize (CRect (0, kPagesTop, kFullWidth, kContentHeight), false);
            pane->setMouseableArea (pane->getViewSize());
        }
        partPanes[size_t (part)] = pane;
        ++partPanesBuilt;
        replacePage (part, pane);
        rebuildTagIndex (true);
        // The new pane shows the part's present values.
        int counter = -1;
        updatePartControls (part, true, MasterPaneRules::kPartStride, &counter);
    }
    if (selectNow)
        selectTab (part);
}

void KestrinMasterPane::placeHeader (bool compact)
{
    compactHeader = compact;
    moveHeader();
}

void KestrinMasterPane::moveHeader()
{
    if (header == nullptr)
        return;
    const int x = compactHeader ? kHeaderCompactX : kHeaderFullX;
    const int y = compactHeader ? kHeaderCompactY : kHeaderFullY;
    const CRect place = header->getViewSize();
    if (int (place.left) == x && int (place.top) == y)
        return;
    // Both places are redrawn: the one left and the one taken.
    header->invalid();
    // By the toggle, which always shows: the status line is hidden while the multi browser's column shows.
    const CRect toggle = widthToggle->getViewSize();
    header->moveTo (x + kHeaderToggleX - int (toggle.left), y - int (toggle.top), false, true);
    header->invalid();
}

void KestrinMasterPane::showMultiHolder (bool shown)
{
    if (multiHolder == nullptr)
        return;
    if (shown && ! pageFactory())
        getMultiBrowser();
    if (multiHolder->isVisible() == shown)
        return;
    multiHolder->setVisible (shown);
    multiHolder->setMouseEnabled (shown);
    // The compact browser's header takes the column's top, where the status line lies.
    statusDisplay->setVisible (! shown);
    statusButton->setVisible (! shown);
    if (multiBrowser != nullptr)
        multiBrowser->paneShown (shown);
    multiHolder->invalid();
}

void KestrinMasterPane::tabSelected (int index, TabbedPane*)
{
    tabBar->setSelected (index <= MasterPaneTab::kSystem ? index : -1);
    // The Multi page shows the multi browser in its left column; the multi browser page shows it alone.
    showMultiHolder (index == MasterPaneTab::kMulti || index == MasterPaneTab::kMultiBrowser);
    placeLogoButton (index);
    // The multi browser, picture and information pages span the window: they take the header's place and ask
    // for part 1's wide form.
    const bool wholeWindow = index >= MasterPaneTab::kMultiBrowser && index <= MasterPaneTab::kInformation;
    // A part editor that shows its browser keeps the header away.
    showHeader (! wholeWindow && ! isBrowserShown());
    if (wholeWindow && ! reselecting)
    {
        const auto* first = dynamic_cast<const SynthEnginePane*> (partPanes[0]);
        ResizeSignal wide (first != nullptr ? first->getWideWidth() : kFullWidth,
                           first != nullptr ? first->getHeight() : kContentHeight);
        valueChanged (nullptr, &wide);
    }
    setDirty (true);
}

void KestrinMasterPane::browserOpened (bool open)
{
    // Only the shown part editor's browser counts: a part editor following a linked tab group out of sight
    // tells of its browser too.
    if (MasterPaneTab::isPartTab (getCurrentTab()) && isBrowserShown() == open)
        showHeader (! open);
}

bool KestrinMasterPane::takeBrowserStep (int id, float value)
{
    const int step = id - kObjectStepId;
    if (step < 0 || step > kFilterStepCount)
        return false;
    // A refresh replays stored values: only a change made while the pane runs steps a browser.
    if (refreshing || value < 0.0f)
        return true;
    float& previous = stepPrevious[size_t (step)];
    bool& forward = stepForward[size_t (step)];
    // The direction follows the movement of the value (a controller turned up or down); equal keeps it.
    if (previous >= 0.0f && value != previous)
        forward = value > previous;
    const bool entryStep = step == 0;
    const bool first = previous < 0.0f;
    previous = value;
    SimpleBrowserPane* browser = nullptr;
    if (MasterPaneTab::isPartTab (tabs->getCurrentIndex()))
        if (auto* part = dynamic_cast<SynthEnginePane*> (partPanes[size_t (tabs->getCurrentIndex())]))
            browser = dynamic_cast<SimpleBrowserPane*> (part->getBuiltPage (SynthEnginePane::kBrowserPage));
    if (tabs->getCurrentIndex() == MasterPaneTab::kMultiBrowser || tabs->getCurrentIndex() == MasterPaneTab::kMulti)
        browser = multiBrowser;
    if (browser != nullptr && ! (entryStep && first))
    {
        if (entryStep)
            browser->stepAndLoad (forward);
        else
            browser->stepColumnChoice (forward, step - 1, value);
    }
    // The parameter rests at its idle value again, unannounced: the next message steps again.
    if (engine != nullptr)
        engine->setParameter (id, entryStep ? -1.0f : 0.0f);
    return true;
}

void KestrinMasterPane::stepMulti (bool forward)
{
    if (browserOwner->stepLock() != 0)
        return;
    KestrinMultiBrowserPane* browser = getMultiBrowser();
    if (browser == nullptr || browser->getIndex() == nullptr || browser->getList() == nullptr)
        return;
    // A browser that was never shown gets its rows now: the step needs them.
    if (browser->getList()->getList()->getLineCount() == 0)
    {
        browser->runQuery (0, true);
        browser->waitForQuery (kStepQueryWaitMs);
    }
    // The step goes to the next listed multi whose file is there, wrapping around at either end; it never
    // comes back to the multi already chosen, so without another multi on disk it loads and asks nothing.
    GOListControl* list = browser->getList();
    const int rows = list->getList()->getLineCount();
    const int start = list->getList()->getSelectedIndex();
    for (int n = 1; n <= rows; ++n)
    {
        const int row = start < 0 ? (forward ? n - 1 : rows - n) : ((start + (forward ? n : -n)) % rows + rows) % rows;
        if (row == start)
            return;
        if (! browser->rowFileExists (row))
            continue;
        list->setCurrentIndex (row, 1);
        list->showSelection (-1);
        browser->loadSelected (nullptr, 0);
        browser->showEntry (nullptr, true);
        return;
    }
}

SiblingSimpleBrowserListener* KestrinMasterPane::getBrowserListener() const
{
    return browserOwner.get();
}

void KestrinMasterPane::showPartBrowser (int part, int layer)
{
    if (layer >= 4)
        return;
    createPartPane (part, true);
    auto* editor = dynamic_cast<SynthEnginePane*> (getPartPane (part));
    if (editor == nullptr || getCurrentTab() != part)
        return;
    // The Browser page shows the patch browser in its full layout.
    if (layer < 0)
        editor->selectTab (SynthEnginePane::kBrowserPage, false);
    else
    {
        editor->selectTab (SynthEnginePane::kLayerAPage + layer, false);
        if (auto* layerPage = dynamic_cast<TabbedPane*> (editor->getBuiltPage (SynthEnginePane::kLayerAPage + layer)))
            layerPage->selectTab (SynthVoicePane::kBrowserPage, false);
    }
    // The header hides while the browser shows.
    showHeader (! isBrowserShown());
}
