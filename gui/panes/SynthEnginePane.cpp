#include "gui/panes/SynthEnginePane.h"
#include "gui/panes/MasterPaneTab.h"
#include "gui/panes/SoundsourcePanes.h"

#include "gui/panes/ArpeggiatorPane.h"
#include "gui/panes/ButtonStrip.h"
#include "gui/panes/CustomPane.h"
#include "gui/panes/CustomPageStart.h"
#include "gui/panes/CustomRoutingArea.h"
#include "gui/panes/EffectsRackPane.h"
#include "gui/panes/LayerPane.h"
#include "gui/panes/OrbPane.h"
#include "gui/panes/ParameterMenuDescription.h"
#include "gui/panes/PartEditorCommands.h"
#include "gui/panes/PartBrowserPanes.h"
#include "gui/panes/PartEditorIds.h"
#include "gui/panes/PartMainPage.h"
#include "gui/panes/LayerPageGroups.h"
#include "gui/panes/PartMainPageLayerSources.h"
#include "gui/panes/PatternEditorPageLink.h"
#include "gui/panes/PatternEditorPane.h"
#include "gui/panes/VelocityCurveAndGlidePane.h"
#include "gui/panes/SynthVoicePane.h"
#include "gui/panes/SoundsourceBrowserPane.h"
#include "gui/panes/ParameterContextMenu.h"
#include "gui/panes/MasterBrowserOwner.h"
#include "gui/panes/LayerModulationPage.h"
#include "gui/panes/ModMatrixPane.h"
#include "gui/panes/ModulationMenus.h"
#include "gui/panes/SingleModulationEditorPane.h"
#include "gui/panes/SynthEditLFOPane.h"

#include "dsp/FaderTaper.h"
#include "engine/modulation/ModMatrix.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/ThreadPool.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "gui/toolkit/GOTextEdit.h"
#include "gui/toolkit/BitmapFrames.h"
#include "gui/toolkit/GOKickButton.h"
#include "gui/toolkit/GOListControl.h"
#include "gui/toolkit/GOOnOffButton.h"
#include "gui/toolkit/GOTextList.h"
#include "gui/toolkit/PatchNameWithSteppersPane.h"
#include "gui/toolkit/ScaleMenu.h"
#include "gui/toolkit/GOSlider.h"
#include "gui/toolkit/GOSliderWithMeter.h"
#include "gui/toolkit/GOMeter.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/GORadioButtons.h"
#include "gui/toolkit/NotificationAlert.h"
#include "gui/toolkit/SignalControl.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace ids = PartEditorIds;

/** What the pane shares with its pool jobs: it outlives the pane while a job holds it. */
struct SynthEnginePane::JobState
{
    std::atomic<int> running{0};
};

namespace
{
/** Origin of the tab bar and of the layer strip within the editor area. */
constexpr int kTabBarX = 300, kTabBarY = 58;
/** Where the editor shows the part browser's details pane over another page. */
constexpr int kPatchDetailsX = 6, kPatchDetailsY = 150;
/** Where the editor shows a layer browser's details pane with the layer's soundsource overlay. */
constexpr int kLayerDetailsX = 273, kLayerDetailsY = 234;
constexpr int kTabButtonY = 80;
constexpr int kStripX = 300, kStripY = 640;
constexpr int kPageCaptionX = 300, kPageCaptionY = 300;
constexpr int kEffectsBarX = 300, kEffectsBarY = 110;
/** The racks sit in the page area as the Multi tab's do, so that their 731-pixel rows stay inside it. */
constexpr int kRackX = MasterPaneTab::kPageAreaLeft + 23, kRackY = 110;
constexpr int kPatternPageX = 300, kPatternPageY = 190;
constexpr int kOrbPageX = 230;
/** The custom-page button near the top left of the left column, below the part browser's search field. */
constexpr int kCustomButtonX = 42, kCustomButtonY = 120, kCustomButtonWidth = 60, kCustomButtonHeight = 18;
/** The tall modulation editors' close button, left of their title. */
constexpr int kTallCloseX = LayerModulationPage::kTallX + 8, kTallCloseY = LayerModulationPage::kTallY + 14;

const char* const kPageNames[SynthEnginePane::kPageCount] = {"Orb",       "Main", "A",     "B",      "C",
                                                              "D",         "Effects", "Arp", "Vel", "NoPattern",
                                                              "NoKey",     "Browser", "Custom"};
const char* const kTabBarTexts[SynthEnginePane::kTabBarPositions] = {"Orb", "Main", "A",  "B",
                                                                     "C",   "D",    "FX", "Arp"};
const char* const kRackNames[SynthEnginePane::kEffectsPageCount] = {"Aux", "A", "B", "C", "D", "Comm"};

GOTextDisplay* makeCaption(int x, int y, int width, int height, const char* text)
{
    auto* caption = new GOTextDisplay(x, y, width, height, nullptr, -1, 1, 0);
    caption->setBackColor(CColor(24, 26, 30, 255));
    caption->setFrameColor(CColor(90, 96, 110, 255));
    caption->setFontColor(CColor(220, 220, 220, 255));
    caption->setText(text);
    return caption;
}
} // namespace

//==============================================================================
SynthEnginePane::SynthEnginePane(int part, XjEngine* partEngine, GOControlListener* parentListener,
                                 TabbedPaneSyncManager* linkRegistry)
    : TabbedPaneWithRadioBar(kTabBarPositions,
                             makeStrip(kTabBarPositions * kTabButtonSpacing, 20, kTabBarPositions, kTabBarPositions,
                                       kTabBarTexts),
                             kTabBarX, kTabBarY, parentListener, PartEditorIds::partBase(part), nullptr),
      partIndex(part), partBase(PartEditorIds::partBase(part)), engine(partEngine),
      synth(dynamic_cast<SynthEngine*>(partEngine)), links(linkRegistry), jobState(std::make_shared<JobState>())
{
    if (getBar() != nullptr && getBar()->getBackground() != nullptr) bitmaps.push_back(getBar()->getBackground());
    pendingList.reserve(kPendingListSize);
    routeTargets.fill(-1);
    if (links != nullptr) links->addPane(this, kPagesLinkGroup, kBrowserPage, 0);
    setTabListener(this);

    if (auto* custom = dynamic_cast<XjSynthEngine*>(engine)) customControls = custom->isCustomControlsEnabled();
    for (int i = 0; i < kPageCount; ++i)
    {
        if (i == kNoPatternPage)
            pages[size_t(i)] = new PatternEditorPane(kPatternPageX, kPatternPageY, this, partBase, 602, 310, engine, nullptr);
        else if (i == kMainPage)
            pages[size_t(i)] = new PerPartMainPane(partIndex, engine, this);
        else if (i == kOrbPage)
            pages[size_t(i)] = new OrbPane(kOrbPageX, 0, partBase, this, engine);
        else if (i >= kLayerAPage && i < kLayerAPage + ids::kLayerCount)
            pages[size_t(i)] = new SynthVoicePane(partIndex, i - kLayerAPage, engine, this, links);
        else if (i == kEffectsPage || i == kArpPage || i == kVelPage || (i == kCustomPage && customControls))
        {
            // An empty stand-in: the page is built on its first use (buildPage).
            pages[size_t(i)] = new GOPane(this, partBase);
            waiting[size_t(i)] = true;
        }
        else if (i == kBrowserPage)
            // Blank: the part browser lives in the side panel and spreads over this page while it shows.
            pages[size_t(i)] = new GOPane(this, partBase);
        else
            pages[size_t(i)] = makePlaceholder(kPageNames[i]);
        addTab(pages[size_t(i)], kPageNames[i]);
    }
    commands = std::make_unique<PartEditorCommands>(*this);
    commands->addDropAreas(pages[kMainPage], {pages[kLayerAPage], pages[kLayerAPage + 1], pages[kLayerAPage + 2],
                                              pages[kLayerAPage + 3]});
    buildLayerStrip();
    buildTabBar();
    buildSidePanel();
    if (customControls)
    {
        const char* const customText[] = {"Custom"};
        customButtonArt = makeStrip(kCustomButtonWidth, kCustomButtonHeight, 2, 1, customText);
        bitmaps.push_back(customButtonArt);
        customButton = new GOKickButton(kCustomButtonX, kCustomButtonY, this, -1, customButtonArt, true);
        addControl(customButton);
    }
    soundsourceOverlays = std::make_unique<LayerSoundsourceOverlays>(*this, partBase, engine, LayerSoundsourceOverlays::kOverlayX,
                                                                     LayerSoundsourceOverlays::kOverlayY);
    soundsourceOverlays->setOpener([this](int layer, int position) { selectLayerSource(layer, position); });
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        soundsourceOverlays->addOpenButton(pages[size_t(kLayerAPage + l)], l);
        // A layer pane's page changes close the overlays and decide whether the tab bar shows.
        if (auto* layerPane = dynamic_cast<TabbedPane*>(pages[size_t(kLayerAPage + l)])) layerPane->setTabListener(this);
    }

    busyIndicator = makeCaption(1060, 60, 60, 16, "Busy");
    busyIndicator->setVisible(false);
    addControl(busyIndicator);
    updateMainPageLamp();
    showPatchPicture();
    // The parameter menu description lists these pages' controls as they were made.
    madePageLists = std::make_unique<PartPageParameters>(ParameterMenuDescription::collectMadePages(*this));
}

GOPane* SynthEnginePane::makePage(int index)
{
    if (index == kEffectsPage)
    {
        buildEffectsPages();
        return effectsPages;
    }
    if (index == kArpPage) return new ArpeggiatorPane(partIndex, engine, this);
    if (index == kVelPage)
        return new VelocityCurveAndGlidePane(0, 0, nullptr, this, partBase + VelocityCurveAndGlidePane::kFirstId, engine, 0,
                                             CColor(70, 190, 200, 255), nullptr);
    auto* page = new CustomPane(partIndex, *dynamic_cast<XjSynthEngine*>(engine), this,
                                CustomPane::kMasterPartLevel + partIndex);
    page->setPatchLockFlags([this] {
        auto* browser = dynamic_cast<SynthPartBrowserPane*>(getBuiltPage(kBrowserPage));
        return browser != nullptr ? browser->getLockFlags() : nullptr;
    });
    if (customLevelSource) page->setLevelSource(customLevelSource);
    if (CustomRoutingArea* routing = page->getRoutingArea())
        routing->setDescriptionSource([this] { return getParameterMenuDescription(); });
    // The Settings page's scale menu and the Main page's show the scale chosen in either.
    auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]);
    if (main != nullptr && page->getSettingsControls() != nullptr)
        main->getScaleMenu()->setPeer(page->getSettingsControls()->getScaleMenu());
    // The page's side page (its inspector) is the side panel's custom page; the page owns it.
    if (GOPane* side = page->getSidePage(); side != nullptr && sidePanel != nullptr)
    {
        if (GOPane* standIn = sidePanel->replaceTab(kSideCustom, side))
        {
            standIn->deleteControls();
            delete standIn;
        }
        sidePages[kSideCustom] = side;
        if (sidePanel->getCurrentIndex() == kSideCustom) sidePanel->insertPane(side);
    }
    return page;
}

bool SynthEnginePane::buildPage(int index)
{
    if (destroying) return false;
    if (index == kBrowserPage) return buildBrowserPage();
    if (!isPageWaiting(index)) return false;
    waiting[size_t(index)] = false;
    GOPane* page = makePage(index);
    if (index == kArpPage)
    {
        XjIntArray tags;
        page->collectParameterTags(tags, true, false);
        for (int i = 0; i < tags.count; ++i) arpTagsAsMade.push_back(tags.get(i));
    }
    GOPane* standIn = replaceTab(index, page);
    pages[size_t(index)] = page;
    // A page swapped on the shown tab goes in at once: the tab pane inserts pages only when its tab changes.
    if (currentIndex == index) insertPane(page);
    delete standIn;
    if (index == kArpPage)
        patternLink = std::make_unique<PatternEditorPageLink>(*this, *page, kArpPage, *pages[kNoPatternPage],
                                                              kNoPatternPage);
    if (index == kEffectsPage)
    {
        effectsPages->selectTab(kCommonRackPage, false);
        // Linked from here on: a rack page built later follows the racks shown in the other part editors.
        if (links != nullptr)
        {
            links->addPane(effectsPages, kEffectsLinkGroup, 4, 1);
            effectsPages->broadcast(kBroadcastResyncLinkedTabs);
        }
        attachSendMenu();
    }
    // The new page's tags join this pane's index and ranges, and it shows the part's present values.
    rebuildTagIndex(true);
    settleBuiltPage(*page);
    // The custom-page button's image comes from the page's skin.
    if (index == kCustomPage) updateCustomButtonImage();
    return true;
}

bool SynthEnginePane::buildBrowserPage()
{
    // The patch index is built in the background: until it is there the page stays a placeholder.
    if (partBrowser != nullptr || sidePanel == nullptr) return false;
    std::shared_ptr<SimpleProjectObjectIndex> patches = SynthPartBrowserPane::findPatchIndex();
    if (patches == nullptr) return false;
    auto* browser = new SynthPartBrowserPane(*this, std::move(patches));
    if (GOPane* placeholder = sidePanel->replaceTab(kSideBrowser, browser))
    {
        placeholder->deleteControls();
        delete placeholder;
    }
    sidePages[kSideBrowser] = browser;
    partBrowser = browser;
    if (sidePanel->getCurrentIndex() == kSideBrowser) sidePanel->insertPane(browser);
    placePartBrowser();
    rebuildTagIndex(true);
    settleBuiltPage(*browser);
    // Its columns are set up and its list filled at once: a browser opened without a search or a sort change
    // shows its column titles and lists its entries too.
    browser->resetFilters(true);
    return true;
}

void SynthEnginePane::settleBuiltPage(GOPane& page)
{
    // What a page built with the pane met before its first draw: the new editor's broadcast (popups closed,
    // preset menus showing their prompt), then the part's values.
    page.broadcast(0);
    SynthVoicePane::readPartValues(page, engine, partIndex);
}

bool SynthEnginePane::isPageWaiting(int index) const
{
    if (index == kBrowserPage)
        return partBrowser == nullptr && SynthPartBrowserPane::findPatchIndex() != nullptr;
    return index >= 0 && index < kPageCount && waiting[size_t(index)];
}

GOPane* SynthEnginePane::getBuiltPage(int index)
{
    if (index < 0 || index >= kPageCount) return nullptr;
    buildPage(index);
    if (index == kBrowserPage && partBrowser != nullptr) return partBrowser;
    return pages[size_t(index)];
}

void SynthEnginePane::buildAllPages()
{
    for (int l = 0; l < ids::kLayerCount; ++l) buildLayerPage(l);
    for (int i = 0; i < kPageCount; ++i) buildPage(i);
}

SynthVoicePane* SynthEnginePane::getBuiltLayerPage(int l)
{
    if (l < 0 || l >= ids::kLayerCount) return nullptr;
    buildLayerPage(l);
    return dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
}

std::string SynthEnginePane::getParameterMenuDescription()
{
    ParameterMenuDescription::buildOnce(*this);
    return ParameterMenuDescription::get();
}

TabbedPaneWithRadioBar* SynthEnginePane::getEffectsPages() const
{
    // Building changes what the pane shows, not what it is: the accessor stays const.
    const_cast<SynthEnginePane*>(this)->buildPage(kEffectsPage);
    return effectsPages;
}

PatternEditorPageLink* SynthEnginePane::getPatternLink() const
{
    const_cast<SynthEnginePane*>(this)->buildPage(kArpPage);
    return patternLink.get();
}

void SynthEnginePane::setCustomLevelSource(std::function<bool(float&, float&)> source)
{
    customLevelSource = std::move(source);
    if (auto* custom = isPageWaiting(kCustomPage) ? nullptr : dynamic_cast<CustomPane*>(pages[kCustomPage]))
        custom->setLevelSource(customLevelSource);
}

void SynthEnginePane::showPatchPicture()
{
    if (auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]))
        main->showPatchInfo(SynthPartBrowserPane::findPatchIndex().get());
}

SynthEnginePane::~SynthEnginePane()
{
    destroying = true;
    returnLentDetails();
    soundsourceOverlays.reset();
    patternLink.reset();
    if (links != nullptr)
    {
        links->removePane(this);
        if (effectsPages != nullptr) links->removePane(effectsPages);
    }
    setTabListener(nullptr);
    if (effectsPages != nullptr) effectsPages->setTabListener(nullptr);
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (auto* layerPane = dynamic_cast<TabbedPane*>(pages[size_t(kLayerAPage + l)])) layerPane->setTabListener(nullptr);

    // The pages and controls belong to the pane: take them out of their containers, then delete them.
    for (CControl* c : tabButtons)
        if (c != nullptr) removeControl(c, false), delete c;
    removeControl(busyIndicator, false);
    delete busyIndicator;
    if (customButton != nullptr) removeControl(customButton, false);
    delete customButton;
    if (layerStrip != nullptr)
    {
        removePane(layerStrip, true);
        for (int l = 0; l < ids::kLayerCount; ++l)
        {
            for (CControl* c : {static_cast<CControl*>(stripButtons[size_t(l)]),
                                static_cast<CControl*>(linkButtons[size_t(l)]),
                                static_cast<CControl*>(levelSliders[size_t(l)]),
                                static_cast<CControl*>(stripLabels[size_t(l)])})
                if (c != nullptr) layerStrip->removeControl(c, false), delete c;
        }
        delete layerStrip;
    }
    if (sidePanel != nullptr)
    {
        removePane(sidePanel, true);
        if (GOPane* shown = sidePanel->getPage(sidePanel->getCurrentIndex())) sidePanel->removePane(shown, true);
        if (GOPane* shown = tallPages->getPage(tallPages->getCurrentIndex())) tallPages->removePane(shown, true);
        for (int l = 0; l < ids::kLayerCount; ++l)
        {
            // A tall editor frees its own controls; a stand-in for one not made has none.
            GOPane* page = tallPages->getPage(l);
            delete page;
        }
        tallPages->deleteControls();
        // The part browser deletes the controls it built itself; the custom page owns its side page.
        const CustomPane* custom = builtCustomPane();
        const GOPane* customSide = custom != nullptr ? custom->getSidePage() : nullptr;
        for (GOPane* page : sidePages)
            if (page != nullptr && page != tallPages && page != partBrowser && page != customSide) page->deleteControls();
        for (GOPane* page : sidePages)
            if (page != nullptr && page != customSide) delete page;
        delete sidePanel;
    }
    if (GOPane* shown = getPage(currentIndex)) removePane(shown, true);
    for (int i = 0; i < kEffectsPageCount && effectsPages != nullptr; ++i)
    {
        GOPane* rack = rackPages[size_t(i)];
        for (CControl* c : {static_cast<CControl*>(sendSliders[size_t(i)]),
                            i >= 1 && i <= 4 ? static_cast<CControl*>(sendOnButtons[size_t(i - 1)]) : nullptr})
            if (c != nullptr) rack->removeControl(c, false), delete c;
    }
    if (effectsPages != nullptr && effectsPages->getPage(effectsPages->getCurrentIndex()) != nullptr)
        effectsPages->removePane(effectsPages->getPage(effectsPages->getCurrentIndex()), true);
    std::set<GOPane*> deleted;
    for (GOPane* page : pages)
        if (page != nullptr && page != effectsPages && deleted.insert(page).second)
        {
            // A browser deletes the controls it built itself.
            if (dynamic_cast<SynthPartBrowserPane*>(page) == nullptr) page->deleteControls();
            delete page;
        }
    for (GOPane* rack : rackPages)
        if (rack != nullptr)
        {
            rack->deleteControls();
            delete rack;
        }
    delete effectsPages;
    for (CBitmap* b : bitmaps) b->forget();
}

void SynthEnginePane::removeAnimatedControl(CControl* control)
{
    if (!destroying) TabbedPaneWithRadioBar::removeAnimatedControl(control);
}

//==============================================================================
GOPane* SynthEnginePane::makePlaceholder(const char* title)
{
    auto* page = new GOPane(this, partBase);
    auto* caption = makeCaption(kPageCaptionX, kPageCaptionY, 240, 24, title);
    page->addControl(caption);
    return page;
}

void SynthEnginePane::buildEffectsPages()
{
    effectsPages = new TabbedPaneWithRadioBar(
        kEffectsPageCount, makeStrip(kEffectsPageCount * 50, 18, kEffectsPageCount, kEffectsPageCount, kRackNames),
        kEffectsBarX, kEffectsBarY, this, partBase, nullptr);
    if (CBitmap* b = effectsPages->getBar()->getBackground()) bitmaps.push_back(b);
    effectsPages->setTabListener(this);
    CBitmap* onOff = makeStrip(16, 12, 2, 1, nullptr);
    bitmaps.push_back(onOff);
    for (int i = 0; i < kEffectsPageCount; ++i)
    {
        auto* rack = new EffectsRackPane(kRackX, kRackY, effectsPages, partBase + ids::rackFirstId(i), engine, partBase,
                                         nullptr, kRackNames[i], partBase + ids::kBypassAllEffects);
        int sendId = partBase + ids::kAuxSend;
        if (i == kCommonRackPage)
            sendId = partBase + ids::kCommonSend;
        else if (i != kAuxRackPage)
            sendId = ids::layerBase(partIndex, i - 1) + ids::kLayerSend;
        auto* send = new GOHorizSlider(kEffectsBarX + 320, kEffectsBarY, rack, sendId, 0, 0, 0, nullptr,
                                       GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0, 0, 0, 68,
                                       nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, false);
        if (i != kAuxRackPage && i != kCommonRackPage) send->setDefaultValue(0.0f);
        rack->addControlAndRegister(send);
        sendSliders[size_t(i)] = send;
        if (i != kAuxRackPage && i != kCommonRackPage)
        {
            auto* on = new GOOnOffButton(kEffectsBarX + 300, kEffectsBarY + 2, rack,
                                         ids::layerBase(partIndex, i - 1) + ids::kLayerSendOn, onOff, false);
            rack->addControlAndRegister(on);
            sendOnButtons[size_t(i - 1)] = on;
        }
        rackPages[size_t(i)] = rack;
        effectsPages->addTab(rack, kRackNames[i]);
    }
}

void SynthEnginePane::buildSidePanel()
{
    sidePanel = new TabbedPane(this, partBase, false);
    tallPages = new TabbedPane(sidePanel, partBase, false);
    // The tall editors are made with their layer pages; until then each has an empty stand-in.
    for (int l = 0; l < ids::kLayerCount; ++l) tallPages->addTab(new GOPane(tallPages, partBase), nullptr);
    auto* close = new GOTextDisplayOnOff(kTallCloseX, kTallCloseY, 46, 18, tallPages, -1, false, false, true,
                                         CColor(0, 0, 0, 255), CColor(220, 220, 220, 255), CColor(150, 200, 230, 255),
                                         CColor(110, 116, 130, 255), CColor(150, 200, 230, 255),
                                         CColor(30, 32, 38, 255), false, 1, 3.0, false);
    close->setText("Close");
    tallPages->addControl(close);
    tallClose = close;
    // Until the patch index is there the browser's place is empty.
    sidePages = {new GOPane(sidePanel, partBase), new GOPane(sidePanel, partBase), tallPages,
                 new GOPane(sidePanel, partBase)};
    for (GOPane* page : sidePages) sidePanel->addTab(page, nullptr);
    sidePanel->selectTab(kSideBrowser, false);
    addPane(sidePanel);
    placePartBrowser();
}

void SynthEnginePane::placePartBrowser()
{
    // The Browser page is blank: there the browser spreads over the page area in its full layout. On every
    // other page the panel keeps to the left column: what it holds is drawn and clicked there only.
    const bool column = currentIndex != kBrowserPage;
    if (partBrowser != nullptr)
    {
        partBrowser->setCompactLayout(column, nullptr);
        // A layout whose background picture is missing leaves the browser no size: it would draw nothing.
        if (partBrowser->getViewSize().isEmpty())
        {
            partBrowser->setViewSize(CRect(0, 0, kDefaultWidth, kDefaultHeight), false);
            partBrowser->setMouseableArea(partBrowser->getViewSize());
        }
    }
    if (sidePanel == nullptr) return;
    const CRect area(0, 0, column ? MasterPaneTab::kPageAreaLeft : kDefaultWidth, kDefaultHeight);
    sidePanel->setViewSize(area, false);
    sidePanel->setMouseableArea(area);
    setDirty(true);
}

int SynthEnginePane::getSidePage() const
{
    return sidePanel != nullptr ? sidePanel->getCurrentIndex() : kSideBlank;
}

void SynthEnginePane::showSidePage(int page)
{
    if (sidePanel == nullptr || page < 0 || page >= kSidePageCount) return;
    if (page == kSideModulation && tallPages != nullptr) getTallEditor(tallPages->getCurrentIndex());
    sidePanel->selectTab(page, false);
    setDirty(true);
}

void SynthEnginePane::sidePanelFollowsShownPage()
{
    const bool layerBrowser = currentIndex >= kLayerAPage && currentIndex < kLayerAPage + ids::kLayerCount &&
                              dynamic_cast<TabbedPane*>(pages[size_t(currentIndex)]) != nullptr &&
                              dynamic_cast<TabbedPane*>(pages[size_t(currentIndex)])->getCurrentIndex() ==
                                  SynthVoicePane::kBrowserPage;
    showSidePage(layerBrowser ? kSideBlank : kSideBrowser);
}

SingleModulationEditorTallPane* SynthEnginePane::getTallEditor(int l)
{
    if (l < 0 || l >= ids::kLayerCount || tallPages == nullptr || destroying) return nullptr;
    if (tallEditors[size_t(l)] != nullptr) return tallEditors[size_t(l)];
    auto* tall = new SingleModulationEditorTallPane(LayerModulationPage::kTallX, LayerModulationPage::kTallY, partBase,
                                                    tallPages, engine, l, true);
    // It covers the page behind it in the left column.
    tall->setBackgroundColor(CColor(45, 46, 53, 255));
    GOPane* standIn = tallPages->replaceTab(l, tall);
    if (tallPages->getCurrentIndex() == l) tallPages->insertPane(tall);
    delete standIn;
    tallEditors[size_t(l)] = tall;
    if (auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)])) layer->setTallEditor(tall);
    linkLfoPresetMenus();
    rebuildTagIndex(true);
    settleBuiltPage(*tall);
    return tall;
}

SynthPartBrowserPane* SynthEnginePane::getPartBrowser()
{
    buildPage(kBrowserPage);
    return partBrowser;
}

bool SynthEnginePane::buildLayerPage(int l)
{
    auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
    if (layer == nullptr || layer->isBuilt()) return false;
    // The layer's Mod Matrix page edits the rows with the tall editor of the side panel.
    getTallEditor(l);
    layer->build();
    if (LayerModulationPage* modulation = layer->getModulationPage())
        modulation->setRowShownListener([this, l]
                                        {
                                            tallPages->selectTab(l, false);
                                            showSidePage(kSideModulation);
                                        });
    linkLfoPresetMenus();
    // The new pages' tags join this pane's index and ranges.
    rebuildTagIndex(true);
    return true;
}

void SynthEnginePane::buildLayerStrip()
{
    layerStrip = new GOToggledPane(this, partBase);
    addPane(layerStrip);
    CBitmap* onOff = makeStrip(18, 14, 2, 1, nullptr);
    bitmaps.push_back(onOff);
    static const char* const letters[] = {"A", "B", "C", "D"};
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const int x = kStripX + kStripSpacing * l;
        const int base = ids::layerBase(partIndex, l);
        stripLabels[size_t(l)] = makeCaption(x, kStripY - 16, 18, 14, letters[l]);
        layerStrip->addControl(stripLabels[size_t(l)]);
        stripButtons[size_t(l)] = new GOOnOffButton(x, kStripY, layerStrip, base + ids::kLayerOnOff, onOff, false);
        layerStrip->addControlAndRegister(stripButtons[size_t(l)]);
        linkButtons[size_t(l)] = new GOOnOffButton(x + 22, kStripY, layerStrip, base + ids::kLinkVoices, onOff, false);
        layerStrip->addControlAndRegister(linkButtons[size_t(l)]);
        auto* level = new GOHorizSliderWithMeter(x + 46, kStripY, layerStrip, base + ids::kLayerLevel, 0, 0, 0, nullptr,
                                                 GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0, 0, 0,
                                                 108, nullptr, nullptr, nullptr, nullptr, false, 0, 0, 10);
        level->setDefaultValue(unityFaderPosition());
        if (level->getSlider() != nullptr) level->getSlider()->setDefaultValue(unityFaderPosition());
        layerStrip->addControlAndRegister(level);
        levelSliders[size_t(l)] = level;
    }
    layerStrip->toggle(false);
}

void SynthEnginePane::buildTabBar()
{
    CBitmap* onOff = makeStrip(13, 7, 2, 1, nullptr);
    CBitmap* threeState = makeStrip(13, 7, 3, 1, nullptr);
    bitmaps.push_back(onOff);
    bitmaps.push_back(threeState);
    for (int i = 0; i < kTabBarPositions; ++i)
    {
        const int x = kTabBarX + 5 + kTabButtonSpacing * i;
        int tag = -1;
        if (i == 0)
            tag = partBase + ids::kOrbOnOff;
        else if (i >= 2 && i <= 5)
            tag = ids::layerBase(partIndex, i - 2) + ids::kLayerOnOff;
        else if (i == 7)
            tag = partBase + ids::kArpOnOff;
        CControl* button = nullptr;
        if (i == 6)
            button = new GOOnOffButton3State(x, kTabButtonY, this, partBase + ids::kBypassAllEffects, threeState);
        else
            button = new GOOnOffButton(x, kTabButtonY, this, tag, onOff, false);
        // A small button gets a mouse area of 18 x 12 from 5 pixels left of and above it.
        button->setMouseableArea(CRect(x - 5, kTabButtonY - 5, x + 13, kTabButtonY + 7));
        if (i == 1) button->setMouseEnabled(false);
        addControlAndRegister(button);
        tabButtons[size_t(i)] = button;
    }
}

//==============================================================================
CControl* SynthEnginePane::getTabBarButton(int i) const
{
    return i >= 0 && i < kTabBarPositions ? tabButtons[size_t(i)] : nullptr;
}
COnOffButton* SynthEnginePane::getStripButton(int l) const
{
    return l >= 0 && l < ids::kLayerCount ? stripButtons[size_t(l)] : nullptr;
}
COnOffButton* SynthEnginePane::getLinkButton(int l) const
{
    return l >= 0 && l < ids::kLayerCount ? linkButtons[size_t(l)] : nullptr;
}
GOHorizSliderWithMeter* SynthEnginePane::getLevelSlider(int l) const
{
    return l >= 0 && l < ids::kLayerCount ? levelSliders[size_t(l)] : nullptr;
}
GOHorizSlider* SynthEnginePane::getSendSlider(int i) const
{
    getEffectsPages();
    return i >= 0 && i < kEffectsPageCount ? sendSliders[size_t(i)] : nullptr;
}
bool SynthEnginePane::isTabBarShown() const
{
    return getBar() != nullptr && getBar()->isVisible();
}

int SynthEnginePane::getModifiers() const
{
    CFrame* f = getPaneFrame();
    return f != nullptr ? int(f->getCurrentMouseButtons() & 0xF0) : 0;
}

float SynthEnginePane::parameter(int localId) const
{
    return engine != nullptr ? engine->getParameter(localId) : 0.0f;
}

//==============================================================================
void SynthEnginePane::passUp(CControl* control)
{
    TabbedPaneWithRadioBar::valueChanged(nullptr, control);
}

void SynthEnginePane::askForWideForm()
{
    ResizeSignal wide(getWideWidth(), getHeight());
    passUp(&wide);
}

void SynthEnginePane::setAndPassUp(CControl* control, float value)
{
    if (control == nullptr) return;
    control->setValue(value);
    control->setDirty(true);
    passUp(control);
}

bool SynthEnginePane::routeCustomGlide(CControl* control)
{
    auto* custom = isPageWaiting(kCustomPage) ? nullptr : dynamic_cast<CustomPane*>(pages[kCustomPage]);
    CustomSettingsControls* settings = custom != nullptr ? custom->getSettingsControls() : nullptr;
    auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]);
    if (settings == nullptr || main == nullptr || control != settings->getSwitch(CustomSettingsControls::kGlideSwitch))
        return false;
    // The Main page's all-layers button takes the value as its own change; the switch shows what it made of it.
    GOOnOffButton* all = main->getAllLayersGlideButton();
    all->setValue(control->getValue() > 0.5f ? 1.0f : 0.0f);
    all->setDirty(true);
    main->valueChanged(nullptr, all);
    control->setValue(all->getValue());
    control->setDirty(true);
    return true;
}

bool SynthEnginePane::routeCustomThinning(CControl* control)
{
    auto* custom = isPageWaiting(kCustomPage) ? nullptr : dynamic_cast<CustomPane*>(pages[kCustomPage]);
    CustomSettingsControls* settings = custom != nullptr ? custom->getSettingsControls() : nullptr;
    if (settings == nullptr) return false;
    GOOnOffButton* button = settings->getThinningButton();
    GOOnOffButton* lock = settings->getThinningLock();
    uint32_t* flags = settings->getLockFlags();
    if (control == lock && lock != nullptr)
    {
        // The lock keeps thinning across patch loads: locking an unlit thinning button also switches thinning on.
        passUp(lock);
        if (lock->getValue() > 0.5f && button != nullptr && button->getValue() < 0.5f)
        {
            if (flags != nullptr) *flags &= ~CustomSettingsControls::kThinningLockFlag;
            button->setValue(1.0f);
            button->setDirty(true);
            routeCustomThinning(button);
        }
        return true;
    }
    if (control == button && button != nullptr)
    {
        // Switching thinning off also releases its lock; either way all four layers follow the button.
        const bool on = button->getValue() > 0.5f;
        if (!on)
        {
            if (flags != nullptr) *flags |= CustomSettingsControls::kThinningLockFlag;
            if (lock != nullptr) setAndPassUp(lock, 0.0f);
        }
        settings->setLayerThinning(on ? 1.0f : 0.0f);
        passUp(button);
        return true;
    }
    return false;
}

int SynthEnginePane::layerOfButton(const CControl* control) const
{
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (control == stripButtons[size_t(l)] || control == tabButtons[size_t(2 + l)]) return l;
    return -1;
}

int SynthEnginePane::layerOfLinkButton(const CControl* control) const
{
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (control == linkButtons[size_t(l)]) return l;
    return -1;
}

void SynthEnginePane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    if (control == getBar())
    {
        // A page chosen on the tab bar: remember where the user was, unless on the custom page.
        if (currentIndex != kCustomPage) rememberedPage = currentIndex == kBrowserPage ? kLayerAPage : currentIndex;
    }
    else if (control == tabButtons[6])
    {
        // Bypass turns on only over active units; the state shown is refreshed on the next idle either way.
        if (anyEffectUnitActive()) setAndPassUp(control, parameter(ids::kBypassAllEffects) <= 0.01f ? 1.0f : 0.0f);
        else
        {
            control->setValue(parameter(ids::kBypassAllEffects));
            control->setDirty(true);
        }
        effectsRefresh = true;
        return;
    }
    else if (const int layer = layerOfButton(control); layer >= 0)
    {
        if (routeLayerButton(layer, control)) return;
    }
    else if (const int linked = layerOfLinkButton(control); linked >= 0)
    {
        routeLinkButton(linked, control);
        return;
    }
    else if (stepMainPageSoundsource(control))
    {
        // A Main page soundsource arrow: its layer's browser stepped; the press goes on like any control's.
    }
    else if (routeLayerSourceControl(control))
    {
        // A layer row's browser or mode control, or a layer browser's back button: the change goes on too.
    }
    else if (routeTallPageButton(control))
    {
        // The press goes on like any control's.
    }
    else if (routeCustomThinning(control) || routeCustomPatchName(control))
    {
        return;
    }
    else if (routeCustomGlide(control))
    {
        return;
    }
    else if (control == tallClose)
    {
        if (control->getValue() > 0.5f) showSidePage(kSideBrowser);
        return;
    }
    else if (control == customButton)
    {
        // The custom-page button: the Custom page, with its inspector in the left column.
        if (control->getValue() > 0.5f)
        {
            showCustomPage();
            showCustomSidePage();
        }
    }
    else if (CustomPane* custom = builtCustomPane(); custom != nullptr && control == custom->getSidePageButton())
    {
        // The inspector's on/off button hands the left column back to the part browser.
        showSidePage(kSideBrowser);
    }
    else if (custom != nullptr && control == custom->getCommandButton(CustomPane::kAssignNext))
    {
        // The page armed a learn: the page shown before comes back for the user to touch its control.
        showRememberedPage();
    }
    else if (custom != nullptr && control == custom->getCloseButton())
    {
        // Closing the Custom page goes back to where the user was, and the side panel follows that page.
        if (control->getValue() > 0.5f)
        {
            showRememberedPage();
            sidePanelFollowsShownPage();
        }
    }
    else if (auto* velocityPage = dynamic_cast<PerPartMainPane*>(pages[kMainPage]);
             velocityPage != nullptr && control == velocityPage->getVelocityPageButton())
    {
        // The button over the Main page's velocity curve opens the Vel page, where the curve is drawn and edited.
        if (control->getValue() > 0.5f) selectTab(kVelPage, false);
        return;
    }
    else if (auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]); main != nullptr && main->isPatchImage(control))
    {
        // The patch's picture opens the patch browser.
        showSidePage(kSideBrowser);
        selectTab(kBrowserPage, false);
        return;
    }
    else if (main != nullptr && main->isDetailsButton(control))
    {
        if (control->getValue() > 0.5f) showPatchDetails();
        return;
    }
    else if (soundsourceOverlays != nullptr && soundsourceOverlays->isCloseArea(control))
    {
        // The overlay closed itself; the details shown with it close too, uncovering the page.
        returnLentDetails();
    }
    TabbedPaneWithRadioBar::valueChanged(context, control);
}

bool SynthEnginePane::routeTallPageButton(CControl* control)
{
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const int j = tallEditors[size_t(l)] != nullptr ? tallEditors[size_t(l)]->pageButtonOf(control) : -1;
        if (j < 0) continue;
        // Kick buttons act on their press only.
        SynthVoicePane* layer = control->getValue() > 0.5f ? getBuiltLayerPage(l) : nullptr;
        if (layer != nullptr)
        {
            layer->getEnvelopeGroup()->selectTab(j, false);
            layer->showEnvelopePage(j);
            selectTab(kLayerAPage + l, false);
        }
        return true;
    }
    return false;
}

void SynthEnginePane::linkLfoPresetMenus()
{
    // The layers' groups edit the part's one set of LFOs: a preset chosen in any group shows in all of them
    // and in every tall editor; one chosen in a tall editor shows in the groups. Links are kept once however
    // often this runs.
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
        if (layer == nullptr || !layer->isBuilt()) continue;
        SynthEditLFOPaneGroup* group = layer->getLfoGroup();
        for (int m = l + 1; m < ids::kLayerCount; ++m)
            if (auto* other = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + m)]);
                other && other->isBuilt())
                group->linkPresetMenus(*other->getLfoGroup());
        for (SingleModulationEditorTallPane* tall : tallEditors)
            if (tall != nullptr) tall->linkLfoPresetMenus(*group);
    }
}

bool SynthEnginePane::stepMainPageSoundsource(CControl* control)
{
    auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]);
    int layer = -1;
    const int step = main != nullptr && main->getLayerSources() != nullptr
                         ? main->getLayerSources()->soundsourceStep(control, layer)
                         : 0;
    if (step == 0) return false;
    // Kick buttons act on their press only.
    auto* layerPane = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + layer)]);
    if (control->getValue() > 0.5f && layerPane != nullptr)
        if (SoundsourceBrowserPane* browser = layerPane->getSoundsourceBrowser()) browser->stepLayerSoundsource(step > 0);
    return true;
}

bool SynthEnginePane::routeLayerSourceControl(CControl* control)
{
    auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]);
    MainPageLayerSources* sources = main != nullptr ? main->getLayerSources() : nullptr;
    // The row's picture and name report their click once; kick buttons act on their press only.
    if (const int layer = sources != nullptr ? sources->browserLayerOf(control) : -1; layer >= 0)
    {
        openLayerBrowser(layer, kMainPage);
        return true;
    }
    if (const int layer = sources != nullptr ? sources->modeLayerOf(control) : -1; layer >= 0)
    {
        if (control->getValue() > 0.5f) selectLayerSource(layer, 0);
        return true;
    }
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        auto* layerPane = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
        if (layerPane == nullptr || control != layerPane->getBrowserBackButton()) continue;
        // The layer pane went back to its Edit page; a browser opened elsewhere returns there.
        if (control->getValue() > 0.5f && layerBrowserReturn >= 0) selectTab(layerBrowserReturn, false);
        layerBrowserReturn = -1;
        return true;
    }
    // A browser opened from the layer's own page comes back to it.
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (auto* layerPane = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
            layerPane != nullptr && layerPane->isBuilt() && control == layerPane->getOscillatorGroup()->getBrowserArea())
        {
            layerBrowserReturn = -1;
            return true;
        }
    return false;
}

void SynthEnginePane::openLayerBrowser(int layer, int returnPage)
{
    if (layer < 0 || layer >= ids::kLayerCount) return;
    selectTab(kLayerAPage + layer, false);
    auto* layerPane = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + layer)]);
    if (layerPane != nullptr && layerPane->openSoundsourceBrowser()) layerBrowserReturn = returnPage;
}

bool SynthEnginePane::routeLayerButton(int layer, CControl* control)
{
    const bool modifier = (getModifiers() & 0x70) != 0;
    const bool on = control->getValue() > 0.01f;
    bool handled = false;
    if (modifier && soloedLayer < 0)
    {
        if (!on)
        {
            // Shift-click on a layer that was on: solo it, remembering which layers were on.
            soloSet = 1u << layer;
            for (int l = 0; l < ids::kLayerCount; ++l)
                if (l != layer && stripButtons[size_t(l)]->getValue() > 0.01f) soloSet |= 1u << l;
            soloLayer(layer);
            handled = true;
        }
    }
    else if (modifier)
    {
        if (layer == soloedLayer || (soloSet & (1u << layer)) == 0)
            endSolo(true);
        else
            soloLayer(layer);
        handled = true;
    }
    else if (soloedLayer >= 0)
    {
        endSolo(true);
        handled = true;
    }
    if (handled)
    {
        // The solo's own changes replace the click: the clicked button shows its layer's new state.
        control->setValue(stripButtons[size_t(layer)]->getValue());
        control->setDirty(true);
    }
    else
        passUp(control);
    if (on && soloedLayer < 0 && !handled)
    {
        XjString switchOn;
        getPreference("General", "BrumeStyleSwitchLayerOnAct_v2", switchOn, "yes");
        if (strcasecmp(switchOn.getText() != nullptr ? switchOn.getText() : "", "yes") == 0)
            selectTab(kLayerAPage + layer, false);
    }
    return true;
}

void SynthEnginePane::soloLayer(int layer)
{
    soloedLayer = layer;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const float v = l == layer ? 1.0f : 0.0f;
        setAndPassUp(stripButtons[size_t(l)], v);
        tabButtons[size_t(2 + l)]->setValue(v);
        tabButtons[size_t(2 + l)]->setDirty(true);
    }
}

void SynthEnginePane::endSolo(bool notify)
{
    soloedLayer = -1;
    if (!notify) return;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const float v = (soloSet & (1u << l)) != 0 ? 1.0f : 0.0f;
        setAndPassUp(stripButtons[size_t(l)], v);
        tabButtons[size_t(2 + l)]->setValue(v);
        tabButtons[size_t(2 + l)]->setDirty(true);
    }
}

void SynthEnginePane::routeLinkButton(int layer, CControl* control)
{
    const float value = control->getValue();
    passUp(control);
    if ((getModifiers() & 0x70) != 0)
    {
        for (int l = 0; l < ids::kLayerCount; ++l)
            if (l != layer) setAndPassUp(linkButtons[size_t(l)], value > 0.01f ? 1.0f : 0.0f);
        return;
    }
    int count = 0, other = -1;
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (linkButtons[size_t(l)]->getValue() > 0.01f)
        {
            ++count;
            if (l != layer) other = l;
        }
    if (value <= 0.01f && count == 1 && other >= 0)
        setAndPassUp(linkButtons[size_t(other)], value); // no layer stays linked alone
    else if (value > 0.01f && count == 1)
    {
        // A lone link takes the layer of the shown page as its partner (pages before A give A, after C give C).
        const int partner = std::clamp(currentIndex, 2, ids::kLayerCount) - 2;
        if (partner != layer) setAndPassUp(linkButtons[size_t(partner)], value);
    }
}

//==============================================================================
void SynthEnginePane::broadcast(int code)
{
    if (code <= 2)
    {
        layerBuildHeld = true;
        selectTab(kLayerAPage, false);
        layerBuildHeld = false;
        chooseStartPage();
    }
    TabbedPaneWithRadioBar::broadcast(code);
}

void SynthEnginePane::chooseStartPage()
{
    if (patchBringsCustomPage())
    {
        showCustomPage();
        return;
    }
    XjString start;
    getPreference("General", "NimbraStartupPage_v2", start, "");
    const char* text = start.getText() != nullptr ? start.getText() : "";
    if (std::strncmp(text, "Edit", 4) == 0)
        selectTab(kLayerAPage, false);
    else if (std::strcmp(text, "Orb") == 0)
        selectTab(kOrbPage, false);
    else
        selectTab(kMainPage, false);
}

void SynthEnginePane::showCustomPage()
{
    if (currentIndex != kCustomPage)
    {
        rememberedPage = currentIndex == kBrowserPage ? kLayerAPage : currentIndex;
        const auto* layer = dynamic_cast<const TabbedPane*>(pages[size_t(kLayerAPage + currentLayer)]);
        rememberedLayerPage = layer != nullptr ? layer->getCurrentIndex() : 0;
    }
    selectTab(kCustomPage, false);
    sidePanelFollowsShownPage();
}

void SynthEnginePane::showRememberedPage()
{
    selectTab(rememberedPage, false);
    auto* layer = dynamic_cast<TabbedPane*>(pages[size_t(kLayerAPage + currentLayer)]);
    if (layer != nullptr && layer->getCurrentIndex() != rememberedLayerPage) layer->selectTab(rememberedLayerPage, false);
}

void SynthEnginePane::updateCustomButtonImage()
{
    if (customButton == nullptr) return;
    // The patch's skin may bring the button's image.
    CustomPane* custom = builtCustomPane();
    CBitmap* skinImage = custom != nullptr ? custom->loadSkinFolderImage("PopupCustomPaneButton") : nullptr;
    customButton->setBackground(skinImage != nullptr ? skinImage : customButtonArt);
    if (skinImage != nullptr) skinImage->forget(); // the button holds it now
    const CRect area = bitmapFrameRect(kCustomButtonX, kCustomButtonY, customButton->getBackground(), 2);
    customButton->setViewSize(area);
    customButton->setMouseableArea(area);
    invalid();
}

bool SynthEnginePane::routeCustomPatchName(CControl* control)
{
    CustomPane* custom = builtCustomPane();
    PatchNameWithSteppersPane* names = custom != nullptr ? custom->getPatchNamePane() : nullptr;
    if (names == nullptr || control == nullptr) return false;
    if (control == custom->getPatchNameEdit())
    {
        XjString text;
        custom->getPatchNameEdit()->getText(text);
        custom->closePatchNameEdit();
        if (text.compare(GOTextEdit::kNewTextPrompt) != 0) renamePatch(text.getText());
        return true;
    }
    const bool previous = control == names->getUpArrow(), next = control == names->getDownArrow();
    if (!previous && !next && control != names->getClickArea()) return false;
    if (control->getValue() <= 0.5f) return true;
    if (!previous && !next && getModifiers() != 0)
    {
        // With a modifier key the name is edited in place.
        custom->openPatchNameEdit();
        return true;
    }
    if (!previous && !next)
    {
        // The name opens the patch browser.
        showSidePage(kSideBrowser);
        selectTab(kBrowserPage, false);
        return true;
    }
    // The arrows step through the part browser's list as its own arrows do; a list never shown is asked for first.
    auto* browser = dynamic_cast<SimpleBrowserPane*>(getBuiltPage(kBrowserPage));
    if (browser == nullptr) return true;
    constexpr int kListWaitMs = 5000;
    if (browser->getCurrentList() != nullptr && browser->getCurrentList()->getList()->getLineCount() == 0)
    {
        browser->runQuery(0, true);
        browser->waitForQuery(kListWaitMs);
    }
    browser->stepAndLoad(next);
    browser->showEntry(nullptr, true);
    return true;
}

bool SynthEnginePane::patchBringsCustomPage() const
{
    auto* custom = dynamic_cast<XjSynthEngine*>(engine);
    return custom != nullptr && customControls && CustomPageStart::patchHasCustomPage(*custom);
}

CustomPane* SynthEnginePane::builtCustomPane() const
{
    return isPageWaiting(kCustomPage) ? nullptr : dynamic_cast<CustomPane*>(pages[kCustomPage]);
}

void SynthEnginePane::showCustomSidePage()
{
    CustomPane* custom = builtCustomPane();
    if (custom == nullptr) return;
    // The on/off button shows the inspector on; switched off, it brings the part browser back.
    if (CControl* button = custom->getSidePageButton())
    {
        button->setValue(1.0f);
        button->setDirty(true);
    }
    showSidePage(kSideCustom);
}

void SynthEnginePane::tabRequested(int index, TabbedPane* pane)
{
    if (pane != this) return;
    if (index >= kLayerAPage && index < kLayerAPage + ids::kLayerCount && !layerBuildHeld)
        buildLayerPage(index - kLayerAPage);
    // A page that waits is built before it is shown; the Browser page once the patch index is there. The
    // pattern page's way back to the Arp page comes with the Arp page.
    buildPage(index == kNoPatternPage ? int(kArpPage) : index);
}

void SynthEnginePane::showPatchDetails()
{
    tabRequested(kBrowserPage, this); // the browser is made once the patch index is there
    auto* browser = dynamic_cast<SimpleBrowserPane*>(getBuiltPage(kBrowserPage));
    auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]);
    if (browser == nullptr || main == nullptr) return;
    const SimpleEntryDescriptor entry = main->getPatchEntry();
    lendDetails(*browser, kPatchDetailsX, kPatchDetailsY, entry, SynthPartBrowserPane::findPatchIndex().get());
}

void SynthEnginePane::lendDetails(SimpleBrowserPane& browser, int x, int y, const SimpleEntryDescriptor& entry,
                                  SimpleProjectObjectIndex* index)
{
    BrowserDetailsPane* details = browser.getDetailsPane();
    if (details == nullptr) return;
    if (lentDetails != nullptr && lentDetails != details) returnLentDetails();
    details->showEntry(&entry, index);
    if (lentDetails == nullptr)
    {
        // The browser's page is not on screen: the editor holds the pane while it shows it, at (x, y). The
        // browsers lie at the editor's origin, so their coordinates are the editor's.
        browser.removePane(details, true);
        const CPoint home = details->getOrigin();
        lentMoveX = x - int(home.x);
        lentMoveY = y - int(home.y);
        details->moveTo(lentMoveX, lentMoveY, false, true);
        lentDetails = details;
        detailsOwner = &browser;
    }
    removePane(details, false); // in front of the page shown now
    addPane(details);
    details->setShown(true, getPaneFrame());
    invalid();
}

void SynthEnginePane::returnLentDetails()
{
    if (lentDetails == nullptr) return;
    BrowserDetailsPane* details = lentDetails;
    lentDetails = nullptr;
    details->setShown(false, nullptr);
    removePane(details, true);
    details->moveTo(-lentMoveX, -lentMoveY, false, true);
    detailsOwner->addPane(details);
    detailsOwner = nullptr;
    invalid();
}

void SynthEnginePane::tabSelected(int index, TabbedPane* pane)
{
    if (pane == effectsPages)
    {
        if (currentIndex == kEffectsPage && index >= 1 && index <= ids::kLayerCount) currentLayer = index - 1;
        return;
    }
    // Another page of the editor or of a layer pane: the details and the overlays shown over the page close.
    const bool layerPane = std::find(pages.begin() + kLayerAPage, pages.begin() + kLayerAPage + ids::kLayerCount, pane) !=
                           pages.begin() + kLayerAPage + ids::kLayerCount;
    if (pane != this && !layerPane) return;
    returnLentDetails();
    if (soundsourceOverlays != nullptr) soundsourceOverlays->hideAll();
    if (layerPane)
    {
        // A layer pane's browser page hides the tab bar while it shows, and takes the left column: the side
        // panel goes blank then. Its other pages bring the side panel back only from its blank page; a
        // blank layer page leaves it as it is.
        if (pane == pages[size_t(currentIndex)] && index != SynthVoicePane::kBlankPage &&
            (index == SynthVoicePane::kBrowserPage || getSidePage() == kSideBlank))
            sidePanelFollowsShownPage();
        // The soundsource browser spans the left column too: it is seen whole in the wide form only.
        if (pane == pages[size_t(currentIndex)] && index == SynthVoicePane::kBrowserPage) askForWideForm();
        updateBars();
        return;
    }
    // The side panel stays in front of the page in the left column; the part browser spreads over the
    // Browser page only.
    if (sidePanel != nullptr)
    {
        removePane(sidePanel, false);
        addPane(sidePanel);
    }
    // The custom-page button lies over the side panel.
    if (customButton != nullptr)
    {
        removeView(customButton, false);
        addView(customButton);
    }
    placePartBrowser();
    if (index >= kLayerAPage && index < kLayerAPage + ids::kLayerCount)
    {
        currentLayer = index - kLayerAPage;
        // The side panel's modulation page shows the layer's tall editor.
        if (tallPages != nullptr && tallEditors[size_t(currentLayer)] != nullptr)
            tallPages->selectTab(currentLayer, false);
        const auto* layer = dynamic_cast<const TabbedPane*>(pages[size_t(index)]);
        if (getSidePage() == kSideBlank || getSidePage() == kSideCustom ||
            (layer != nullptr && layer->getCurrentIndex() == SynthVoicePane::kBrowserPage))
            sidePanelFollowsShownPage();
    }
    else if (index == kEffectsPage && effectsPages != nullptr)
    {
        const int rack = effectsPages->getCurrentIndex();
        if (rack >= 1 && rack <= ids::kLayerCount) currentLayer = rack - 1;
    }
    else if (index == kBrowserPage)
    {
        showSidePage(kSideBrowser);
        askForIndexTags();
        askForWideForm();
    }
    // The custom page's inspector leaves the column with the page.
    if (index != kBrowserPage && index != kCustomPage && (index < kLayerAPage || index >= kLayerAPage + ids::kLayerCount) &&
        (getSidePage() == kSideBlank || getSidePage() == kSideCustom))
        sidePanelFollowsShownPage();
    updateBars();
}

void SynthEnginePane::updateBars()
{
    bool tabBar = currentIndex != kBrowserPage && currentIndex != kCustomPage;
    bool strip = false;
    bool browserShown = currentIndex == kBrowserPage;
    if (currentIndex >= kLayerAPage && currentIndex < kLayerAPage + ids::kLayerCount)
    {
        // A layer page: no tab bar over its soundsource browser (or its blank page); the layer strip with the
        // Edit, envelope and filter pages only.
        const auto* layerPane = dynamic_cast<const TabbedPane*>(pages[size_t(currentIndex)]);
        const int sub = layerPane != nullptr ? layerPane->getCurrentIndex() : 0;
        tabBar = sub != SynthVoicePane::kBrowserPage && sub != SynthVoicePane::kBlankPage;
        strip = sub >= SynthVoicePane::kEditPage && sub <= SynthVoicePane::kFilterPage;
        browserShown = sub == SynthVoicePane::kBrowserPage;
    }
    // The top pane makes room for a browser.
    if (SiblingSimpleBrowserListener* owner = findBrowserOwner(this)) owner->browserOpened(browserShown);
    if (getBar() != nullptr) getBar()->setVisible(tabBar);
    for (CControl* c : tabButtons)
        if (c != nullptr) c->setVisible(tabBar);
    if (layerStrip != nullptr) layerStrip->toggle(strip);
    if (customButton != nullptr)
    {
        const auto* layerPane = dynamic_cast<const TabbedPane*>(pages[size_t(kLayerAPage + currentLayer)]);
        const int sub = layerPane != nullptr ? layerPane->getCurrentIndex() : 0;
        customButton->setVisible(currentIndex != kBrowserPage && currentIndex != kCustomPage &&
                                 sub != SynthVoicePane::kBrowserPage && sub != SynthVoicePane::kBlankPage);
    }
    setDirty(true);
}

void SynthEnginePane::askForIndexTags()
{
    static std::atomic<bool> asked{false};
    if (tagUpdater == nullptr || asked.exchange(true)) return;
    for (const std::string& library : tagUpdater->librariesLackingTags())
    {
        XjString text;
        text.appendFormat("%s patch library is missing Osc Type tags.  Adding this new tag is optional, but "
                          "recommended. It doesn't take long. Update library now?",
                          library.c_str());
        if (!askConfirmation(text.getText(), kDialogKindOkCancel, "Notice")) continue;
        PatchIndexTagUpdater* updater = tagUpdater;
        startBackgroundJob([updater, library] { updater->rebuildIndex(library); });
    }
}

//==============================================================================
void SynthEnginePane::setParameterValue(int tag, float value)
{
    const int d = tag - partBase;
    if (d == ids::kBypassAllEffects)
    {
        effectsRefresh = true;
        return;
    }
    if (d != 4) TabbedPaneWithRadioBar::setParameterValue(tag, value);
    if (soundsourceOverlays != nullptr) soundsourceOverlays->setParameterValue(tag, value);
    if (followTallEditors(tag, value)) return;
    if (d == ids::kPatchLoaded)
    {
        // A new patch undoes a solo without telling anyone: the patch brings its own layer states.
        endSolo(false);
        updateMainPageLamp();
        showPatchPicture();
        // A patch with a page of its own shows it (unless the user is browsing); one without leaves it.
        const bool ownPage = patchBringsCustomPage();
        if (currentIndex == kCustomPage && !ownPage)
            chooseStartPage();
        else if (ownPage && currentIndex != kBrowserPage)
            showCustomPage();
        updateCustomButtonImage();
    }
    else if (d == ids::kPatchName)
        showPatchPicture();
    else if (d == ids::kLayerAGlide || d == ids::kSolo || d == ids::kTimeScale)
        updateMainPageLamp();
    else
    {
        // The on/off of any effect unit changes what the bypass button shows.
        for (int rack = 0; rack < kEffectsPageCount; ++rack)
        {
            const int first = ids::rackFirstId(rack);
            if (d > first && d < first + ids::kUnitsPerRack * ids::kIdsPerUnit && (d - first) % ids::kIdsPerUnit == 1)
                effectsRefresh = true;
        }
    }
}

bool SynthEnginePane::followTallEditors(int tag, float value)
{
    // What a tall editor shows also shows on its layer's page: both are redrawn and read the value again.
    bool shown = false;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const SingleModulationEditorTallPane* tall = tallEditors[size_t(l)];
        if (tall == nullptr || !tall->showsTag(tag)) continue;
        auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
        if (layer != nullptr && layer->isBuilt())
        {
            layer->getOscillatorGroup()->setDirty(true);
            layer->setDirty(true);
        }
        shown = true;
    }
    if (!shown) return false;
    setDirty(true);
    TabbedPaneWithRadioBar::setParameterValue(tag, value);

    // A tall editor's source naming an LFO or a layer envelope: the layer's LFO or envelope group shows it.
    bool source = false;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const SingleModulationEditorTallPane* tall = tallEditors[size_t(l)];
        if (tall == nullptr || tall->getSourceMenu()->getTag() != tag) continue;
        source = true;
        auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
        int family = -1, index = -1;
        if (synth == nullptr || layer == nullptr || synth->locateModSource(paramToInt(value), family, index) == 0)
            continue;
        if (family == 0)
        {
            if (layer->isBuilt()) layer->getLfoGroup()->selectTab(index, false);
        }
        else if (SynthVoicePane* built = getBuiltLayerPage(l)) // the envelope group is made when it waits
            // The group shows the amplitude envelope first, the engine counts the filter envelope first.
            built->getEnvelopeGroup()->selectTab(index == 0 ? 1 : index == 1 ? 0 : index, false);
    }
    return source;
}

void SynthEnginePane::selectLayerSource(int layer, int position)
{
    if (soundsourceOverlays == nullptr || layer < 0 || layer >= ids::kLayerCount) return;
    // The layer's browser shows the soundsource's details beside the overlay, which then comes in front of them.
    auto* layerPane = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + layer)]);
    if (SoundsourceBrowserPane* browser = layerPane != nullptr ? layerPane->getSoundsourceBrowser() : nullptr)
    {
        SimpleEntryDescriptor entry;
        soundsourceOverlays->playingEntry(layer, entry);
        lendDetails(*browser, kLayerDetailsX, kLayerDetailsY, entry, SoundsourceBrowserPane::findIndex());
    }
    soundsourceOverlays->show(layer, position);
}

bool SynthEnginePane::anyEffectUnitActive() const
{
    if (engine == nullptr) return false;
    for (int rack = 0; rack < kEffectsPageCount; ++rack)
    {
        const int first = ids::rackFirstId(rack);
        for (int unit = 0; unit < ids::kUnitsPerRack; ++unit)
        {
            const int id = first + unit * ids::kIdsPerUnit;
            if (paramToInt(parameter(id)) != 0 && parameter(id + 1) != 0.0f) return true;
        }
    }
    return false;
}

void SynthEnginePane::updateMainPageLamp()
{
    CControl* lamp = tabButtons[1];
    if (lamp == nullptr) return;
    const bool plain = paramToInt(parameter(ids::kTimeScale)) == ids::kTimeScaleNormal && parameter(ids::kLayerAGlide) <= 0.01f &&
                       parameter(ids::kSolo) <= 0.01f;
    const float v = plain ? 0.0f : 1.0f;
    if (lamp->getValue() != v)
    {
        lamp->setValue(v);
        lamp->setDirty(true);
    }
}

void SynthEnginePane::refreshEffectsState()
{
    CControl* bypass = tabButtons[6];
    if (bypass == nullptr) return;
    bypass->setValue(parameter(ids::kBypassAllEffects));
    bypass->setDirty(true);
}

//==============================================================================
void SynthEnginePane::routingChanged(int a, int b)
{
    const auto keep = [this](int id, bool locked)
    {
        if (id < 0 || id >= PartEditorIds::kPartStride) return;
        if (locked && int(pendingList.size()) < kPendingListSize)
            pendingList.push_back(id);
        else
            deferredIds[size_t(id / 64)].fetch_or(uint64_t(1) << (id % 64), std::memory_order_release);
    };
    // Never wait here: the engine may call while it applies its deferred parameters. A notice that finds
    // the lock taken (or the list full) waits in the bit set for the next idle instead of being lost.
    std::unique_lock<std::mutex> guard(pendingLock, std::try_to_lock);
    const bool locked = guard.owns_lock();
    keep(a, locked);
    keep(b, locked);
}

void SynthEnginePane::drainModulationNotices()
{
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        ids.swap(pendingList);
        pendingList.reserve(kPendingListSize);
    }
    for (int w = 0; w < kDeferredWords; ++w)
    {
        uint64_t bits = deferredIds[size_t(w)].exchange(0, std::memory_order_acquire);
        while (bits != 0)
        {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            ids.push_back(w * 64 + bit);
        }
    }
    for (int id : ids) setModulationMarker(partBase + id, routesTarget(id));
}

bool SynthEnginePane::routesTarget(int localId) const
{
    return synth != nullptr && synth->getModMatrix().countSlotsForParam(localId, true) > 0;
}

void SynthEnginePane::setModulationMarker(int tag, bool on)
{
    if (on)
        markedTags.insert(tag);
    else
        markedTags.erase(tag);
    // The racks' unit controls show the mark.
    const int local = tag - partBase;
    for (GOPane* rack : rackPages)
        if (auto* effects = dynamic_cast<EffectsRackPane*>(rack))
            effects->modulationTargetsChanged(on ? local : -1, on ? -1 : local);
}

void SynthEnginePane::pollRoutes()
{
    if (synth == nullptr) return;
    ModMatrix& matrix = synth->getModMatrix();
    for (int s = 0; s < kModSlotCount; ++s)
    {
        const ModSlotRoute route = matrix.getSlotRoute(s);
        const int target = route.source >= 0 && route.target >= 0 ? matrix.getTargetParamId(route.target) : -1;
        int& known = routeTargets[size_t(s)];
        if (target != known)
        {
            routingChanged(known, target);
            known = target;
        }
    }
}

//==============================================================================
bool SynthEnginePane::startBackgroundJob(std::function<void()> work)
{
    struct Job
    {
        std::shared_ptr<JobState> state;
        std::function<void()> work;
    };
    auto* job = new Job{jobState, std::move(work)};
    jobState->running.fetch_add(1);
    if (busyIndicator != nullptr) busyIndicator->setVisible(true);
    const auto run = [](void* argument)
    {
        auto* j = static_cast<Job*>(argument);
        if (j->work) j->work();
        j->state->running.fetch_sub(1);
        delete j;
    };
    if (ThreadPool::addJob(job, run, 2, 0, false, false, kJobKey) == 0)
    {
        jobState->running.fetch_sub(1);
        delete job;
        return false;
    }
    return true;
}

int SynthEnginePane::idle()
{
    if (effectsRefresh)
    {
        effectsRefresh = false;
        refreshEffectsState();
    }
    // A shown layer page follows its envelope's shape.
    if (currentIndex >= kLayerAPage && currentIndex < kLayerAPage + ids::kLayerCount) pages[size_t(currentIndex)]->idle();
    // The custom page's idle runs when hidden too: a learn it armed may complete on another page, and
    // then the page is shown again.
    CustomPane* custom = builtCustomPane();
    if (currentIndex == kCustomPage || custom != nullptr) pages[kCustomPage]->idle();
    if (custom != nullptr && custom->takeShowRequest()) showCustomPage();
    // A routed parameter touched while the page's learn was armed brings back the page it was touched on.
    if (custom != nullptr && custom->takeRestoreRequest()) showRememberedPage();
    // A control shown in the custom page's inspector asks for its side page.
    if (custom != nullptr && custom->takeSidePageRequest()) showCustomSidePage();
    if (currentIndex == kMainPage) pages[kMainPage]->idle(); // the layers' soundsources
    if (currentIndex == kArpPage) pages[kArpPage]->idle(); // the groove capture's reports
    // The side panel's tall editor shows the live range of its routing.
    if (getSidePage() == kSideModulation && tallPages != nullptr)
        if (SingleModulationEditorTallPane* tall = tallEditors[size_t(tallPages->getCurrentIndex())]) tall->idle();
    // The orb's puck keeps moving (and follows the part's record state) whichever page shows.
    pages[kOrbPage]->idle();
    if (currentIndex == kEffectsPage)
        for (GOPane* rack : rackPages)
            if (auto* effects = dynamic_cast<EffectsRackPane*>(rack)) effects->updateMeters();
    // While the part bypasses units that are on, its racks lie under their overlay.
    if (rackPages[0] != nullptr)
    {
        const bool bypassed = parameter(ids::kBypassAllEffects) > 0.01f && anyEffectUnitActive();
        for (GOPane* rack : rackPages)
            if (auto* effects = dynamic_cast<EffectsRackPane*>(rack)) effects->showOverlay(bypassed);
    }
    // The part's routes are compared with what was seen last; the first idle reports every route.
    pollRoutes();
    // The pages not shown yet are built after the first draw, one to an idle: the layer pages first.
    if (!firstIdle)
    {
        bool built = false;
        for (int l = 0; l < ids::kLayerCount && !built; ++l) built = buildLayerPage(l);
        for (int i : {int(kBrowserPage), int(kEffectsPage), int(kArpPage), int(kVelPage), int(kCustomPage)})
            if (!built) built = buildPage(i);
        // Once the pages it reads are built, the parameter menu description costs little more.
        if (!built) ParameterMenuDescription::buildOnce(*this);
    }
    firstIdle = false;
    drainModulationNotices();
    commands->idle();
    if (busyIndicator != nullptr)
    {
        const bool busy = jobState->running.load() > 0;
        if (busyIndicator->isVisible() != busy)
        {
            busyIndicator->setVisible(busy);
            setDirty(true);
        }
    }
    return 1;
}

//==============================================================================
void SynthEnginePane::modulationState(int localId, bool& isTarget, int& routeCount) const
{
    isTarget = false;
    routeCount = 0;
    if (synth == nullptr) return;
    const ModMatrix& matrix = synth->getModMatrix();
    isTarget = matrix.indexOfVisibleTargetId(localId) >= 0;
    routeCount = matrix.countSlotsForParam(localId, true);
}

void SynthEnginePane::modulationSourceName(int localId, int route, XjString& name) const
{
    name = "";
    if (synth == nullptr) return;
    const ModMatrix& matrix = synth->getModMatrix();
    const int slot = matrix.findSlotForParam(localId, route, true);
    if (slot >= 0) name = matrix.getSourceName(matrix.getSlotSource(slot));
}

bool SynthEnginePane::addModulation(int localId, int sourceCode)
{
    if (synth == nullptr) return false;
    int editBase = 0, routingId = 0;
    const bool added = synth->assignModulation(localId, sourceCode, editBase, routingId) != 0;
    if (!added) return false;
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)])) layer->showAddedRouting(routingId);
    // The engine applies the new route later: its row is known from its first id already.
    showPageOfTarget(localId);
    selectModulationRow((routingId - kRoutingBase) / 7);
    return added;
}

void SynthEnginePane::removeModulations(int localId)
{
    if (synth == nullptr) return;
    const ModMatrix& matrix = synth->getModMatrix();
    // A route without a source is no route: each row reaching the id loses its source when the engine
    // applies the change (the matrix itself belongs to the audio side).
    for (int slot = 0; slot < kModSlotCount; ++slot)
    {
        const ModSlotRoute route = matrix.getSlotRoute(slot);
        if (route.source >= 0 && route.target >= 0 && matrix.getTargetParamId(route.target) == localId)
            synth->setParameter(kRoutingBase + 7 * slot, 0.0f);
    }
}

void SynthEnginePane::showPageOfTarget(int localId)
{
    if (localId >= ids::kLayerOffset && localId <= ids::kLastLayerLocal)
        selectTab(kLayerAPage + (localId - ids::kLayerOffset) / ids::kLayerStride, false);
    else
        selectTab(kMainPage, false);
}

void SynthEnginePane::showModulationRoute(int localId, int route)
{
    showPageOfTarget(localId);
    if (synth == nullptr) return;
    const int slot = synth->getModMatrix().findSlotForParam(localId, route, true);
    if (slot >= 0) selectModulationRow(slot);
}

void SynthEnginePane::selectModulationRow(int row)
{
    if (row < 0 || row >= kModSlotCount) return;
    const int routingBase = kRoutingBase + 7 * row;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        SingleModulationEditorTallPane* tall = l == currentLayer ? getTallEditor(l) : tallEditors[size_t(l)];
        if (tall != nullptr && (l == currentLayer || tall->getShownSlot() == row)) tall->showRoutingWithSource(routingBase);
        auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
        if (layer != nullptr && layer->isBuilt()) layer->getModulationPage()->getMatrix()->refreshRoutingRow(routingBase);
    }
    if (tallPages != nullptr) tallPages->selectTab(currentLayer, false);
    showSidePage(kSideModulation);
    // The tall editor lies in the left column, which the narrow form leaves out.
    askForWideForm();
}

void SynthEnginePane::setParameterMenu(ParameterContextMenu* menu)
{
    parameterMenu = menu;
    std::vector<CControl*> all(tabButtons.begin(), tabButtons.end());
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        all.push_back(stripButtons[size_t(l)]);
        all.push_back(linkButtons[size_t(l)]);
        all.push_back(levelSliders[size_t(l)]);
    }
    for (CControl* c : all)
    {
        if (c == nullptr || c->getTag() < 0) continue;
        if (menu != nullptr)
            menu->attachTo(c);
        else
            c->setContextualMenu(nullptr);
    }
    attachSendMenu();
}

void SynthEnginePane::attachSendMenu()
{
    std::vector<CControl*> all(sendSliders.begin(), sendSliders.end());
    all.insert(all.end(), sendOnButtons.begin(), sendOnButtons.end());
    for (CControl* c : all)
    {
        if (c == nullptr || c->getTag() < 0) continue;
        if (parameterMenu != nullptr)
            parameterMenu->attachTo(c);
        else
            c->setContextualMenu(nullptr);
    }
}
