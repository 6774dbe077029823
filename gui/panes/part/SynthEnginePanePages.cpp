#include "gui/panes/part/SynthEnginePane.h"

#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/panes/common/StartPage.h"
#include "gui/panes/custom/CustomPageStart.h"
#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/common/BrowserHost.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/part/ParameterMenuDescription.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/common/PartEditorCommands.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/PartMainPageLayerSources.h"
#include "gui/panes/arp/PatternEditorPageLink.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/SoundsourcePanes.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"

#include <cairo.h>
#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
namespace ids = PartEditorIds;
/** Where the editor shows the part browser's details pane over another page. */
constexpr int kPatchDetailsX = 6, kPatchDetailsY = 150;
} // namespace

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
    const char* opened = startPageOpenedFor(start.getText());
    if (std::strcmp(opened, "Edit") == 0)
        selectTab(kLayerAPage, false);
    else if (std::strcmp(opened, "Orb") == 0)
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
