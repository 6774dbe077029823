#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/layer/SoundsourcePanes.h"

#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/custom/CustomPageStart.h"
#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/part/OrbPane.h"
#include "gui/panes/part/ParameterMenuDescription.h"
#include "gui/panes/common/PartEditorCommands.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/part/PartMainPageLayerSources.h"
#include "gui/panes/arp/PatternEditorPageLink.h"
#include "gui/panes/arp/PatternEditorPane.h"
#include "gui/panes/common/VelocityCurveAndGlidePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"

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
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/core/BitmapFrames.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"
#include "gui/toolkit/menus/ScaleMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/SignalControl.h"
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
constexpr int kTabButtonY = 80;
constexpr int kStripX = 300, kStripY = 640;
constexpr int kPageCaptionX = 300, kPageCaptionY = 300;
constexpr int kEffectsBarX = 300, kEffectsBarY = 110;
/** The racks sit in the page area as the Multi tab's do, so that their 731-pixel rows stay inside it. */
constexpr int kRackX = MasterPaneTab::kPageAreaLeft + 23, kRackY = 110;
constexpr int kPatternPageX = 300, kPatternPageY = 190;
constexpr int kOrbPageX = 230;
/** The custom-page button at the end of the page tab bar: the left column below the header is the browser's. */
constexpr int kCustomButtonX = kTabBarX + SynthEnginePane::kTabBarPositions * SynthEnginePane::kTabButtonSpacing + 12,
              kCustomButtonY = kTabBarY, kCustomButtonWidth = 60, kCustomButtonHeight = 18;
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
