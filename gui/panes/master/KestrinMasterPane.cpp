#include "gui/panes/effects/EffectsPaneGroup.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MasterPublishCommands.h"
#include "gui/panes/part/PartBrowserPanes.h"

#include "engine/part/XjEngine.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "foundation/ChoiceValues.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "gui/panes/master/EightPartMixerPane.h"
#include "gui/panes/master/HardwareProfileMenu.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/common/MasterInfoPages.h"
#include "gui/panes/master/MasterModeLamp.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/panes/live/LivePages.h"
#include "gui/panes/stack/StackPane.h"
#include "gui/panes/master/MasterBrowserOwner.h"
#include "gui/panes/master/MasterLearnLinks.h"
#include "gui/panes/master/MasterLearnServices.h"
#include "gui/panes/master/MasterShareCommands.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/common/PartEditorCommands.h"
#include "gui/panes/part/PartEditorMenuServices.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/panes/master/SettingsPane.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOProgressBarControl.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiFonts.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/images/StandInPicture.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CParamDisplay.h"

namespace
{
// The header's status display; the width toggle follows it on the right. In the left column the status line
// lies on the compact browser's title area, between its switch menu and its lock button, which stay clear.
constexpr int kStatusWidth = 145;
constexpr int kStatusHeight = 18;
constexpr int kToggleGap = 44;
static_assert (kStatusWidth + kToggleGap == KestrinMasterPane::kHeaderToggleX, "the toggle lies where the header's places expect it");
// The output meter's two bars (kind 0, 10 pixels high) fill the gain slider's band under its handle.
constexpr int kMeterKind = 0;
constexpr int kMeterBarHeight = 10;
// The gain slider's height when its handle image is missing.
constexpr int kGainFallbackHeight = 20;

/** A number that rounds to zero, written with a minus sign ("-0.00 dB" just below unity), reads without it. */
const char* withoutNegativeZero (const char* text)
{
    if (text == nullptr || text[0] != '-')
        return text;
    const char* p = text + 1;
    bool digits = false;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p)
    {
        if (*p >= '1' && *p <= '9')
            return text;
        digits = digits || *p == '0';
    }
    return digits ? text + 1 : text;
}

// The message slots of the master engine, as the idle handles them.
enum MasterSlot
{
    kSlotHint = 0,
    kSlotNotice = 1,
    kSlotHideHint = 2,
    kSlotProgress = 3,
    kSlotHandOff = 6
};
} // namespace

KestrinMasterPane::KestrinMasterPane (GOControlListener* editor, XjEngine* masterEngine, CBitmap* background,
                                      GOFrame* frame)
    : GOPane (editor, -1), engine (masterEngine), windowBackground (background), goFrame (frame)
{
    if (windowBackground != nullptr)
        windowBackground->remember();
    setViewSize (CRect (0, 0, kFullWidth, kContentHeight), false);
    setMouseableArea (getViewSize());
    browserOwner = std::make_unique<MasterBrowserOwner> (
        [this]() -> MidiLearnManager* {
            XjEngine* master = access != nullptr ? access->getMasterEngine() : nullptr;
            return master != nullptr ? master->getMidiLearnManager() : nullptr;
        },
        [this] (const char* text) { showParameterText (-1, text, true); });
    browserOwner->setShareBuilder ([this] (const char* project, const char* staging, int mode, bool quiet, bool quick) {
        auto* services = dynamic_cast<MultiBrowserServices*> (access);
        return services != nullptr ? services->buildShareArchive (project, staging, mode, quiet, quick) : 0;
    });
    browserOwner->setOpenedHandler ([this] (bool open) { browserOpened (open); });
    // The logo's press area lies behind the pages: it takes only the clicks that no control of a page takes.
    logoButton = new GOKickButtonInvisible (0, 0, this, 1, 1);
    logoButton->setTag (MasterInfoPages::kShowInformationTag);
    addView (logoButton);
    placeLogoButton (-1);
    browserOwner->setParameterSource ([this] (int id) { return engine != nullptr ? engine->getParameter (id) : 0.0f; });
    browserOwner->setBrowserShower ([this] (int part, int layer) { showPartBrowser (part, layer); },
                                    [this] { return access != nullptr ? std::min (access->getPartCount(), 8) : 8; });
    // The pages lie behind the header and the master controls.
    buildTabs();
    // The multi browser's column lies over the pages' left column, behind the header; hidden until a page
    // that shows it is selected.
    multiHolder = new GOPane (this, -1);
    const CRect column (0, 0, MasterPaneTab::kPageAreaLeft, kContentHeight);
    multiHolder->setViewSize (column, false);
    multiHolder->setMouseableArea (column);
    addPane (multiHolder);
    multiHolder->setVisible (false);

    header = new GOPane (this, -1);
    statusDisplay = new CTextLabel (CRect (0, 0, kStatusWidth, kStatusHeight));
    statusDisplay->setTag (-1);
    statusDisplay->setFont (kBoldFont12);
    statusDisplay->setFontColor (CColor (94, 182, 255, 255));
    statusDisplay->setBackColor (CColor (16, 18, 22, 255));
    statusDisplay->setFrameColor (CColor (70, 73, 86, 255));
    statusDisplay->setHoriAlign (kLeftText);
    statusDisplay->setMouseEnabled (false);
    header->addControl (statusDisplay);
    statusButton = new GOKickButtonInvisible (0, 0, this, kStatusWidth, kStatusHeight);
    header->addControl (statusButton);

    CBitmap* toggleStrip = getBitmap (kWidthToggleImage);
    const CCoord toggleWidth = toggleStrip->getWidth() > 0 ? toggleStrip->getWidth() : 22;
    const CCoord toggleHeight = toggleStrip->getHeight() > 0 ? toggleStrip->getHeight() / 2 : 18;
    widthToggle = new COnOffButton (CRect (kStatusWidth + kToggleGap, 0, kStatusWidth + kToggleGap + toggleWidth, toggleHeight),
                                    header, -1, toggleStrip);
    header->addControl (widthToggle);
    // The header pane covers its two controls only, so that it lies over nothing of the pages.
    header->setViewSize (CRect (0, 0, kStatusWidth + kToggleGap + toggleWidth, std::max<CCoord> (kStatusHeight, toggleHeight)), false);
    addPane (header);
    header->moveTo (kHeaderFullX, kHeaderFullY, true, true);

    buildMenuAndHeader();
    buildMasterGain();
    rebuildTagIndex (true);
    // Part 1's editor is built at once, the others on their tab's first selection.
    selectTab (MasterPaneTab::kFirstPart);
}

KestrinMasterPane::~KestrinMasterPane()
{
    // An audition held by the right button while the editor closes ends with it.
    tabBar->endAudition();
    profileMenu.reset();
    // The frame and the part editors let go of the parameter menu before it goes with this pane's members.
    if (goFrame != nullptr && parameterMenu != nullptr && goFrame->getDefaultContextualMenu() == parameterMenu->getMenu())
        goFrame->setDefaultContextualMenu (nullptr);
    for (GOPane* pane : partPanes)
        if (auto* partEditor = dynamic_cast<SynthEnginePane*> (pane))
            partEditor->setParameterMenu (nullptr);
    removeView (tabBar, false);
    tabBar->forget();
    removeView (mainMenu, false);
    mainMenu->forget();
    removeView (multiName, false);
    multiName->forget();
    removeView (multiNameButton, false);
    multiNameButton->forget();
    removeView (logoButton, false);
    logoButton->forget();
    removeView (modeLamp, false);
    modeLamp->forget();
    for (GOKickButton* arrow : { previousMultiArrow, nextMultiArrow })
    {
        removeView (arrow, false);
        arrow->forget();
    }
    progressBar->removeFromContainer (progressPane);
    delete progressBar;
    removePane (progressPane, true);
    progressPane->forget();
    // The multi browser goes before the pages and the owner it tells of its going.
    if (multiBrowser != nullptr)
    {
        multiHolder->removePane (multiBrowser, true);
        multiBrowser->forget();
        multiBrowser = nullptr;
    }
    removePane (multiHolder, true);
    multiHolder->forget();
    // The pages belong to the pane that made them.
    std::vector<GOPane*> pages;
    for (int i = 0; i < tabs->getPageCount(); ++i)
        pages.push_back (tabs->getPage (i));
    removePane (tabs, true);
    tabs->forget();
    for (GOPane* page : pages)
        if (page != nullptr)
            page->forget();
    // The pane made these; the containers only hold them.
    header->removeView (statusDisplay, false);
    header->removeView (statusButton, false);
    statusButton->forget();
    header->removeView (widthToggle, false);
    removePane (header, true);
    removeView (masterGain, false);
    masterGain->forget();
    if (gainGroove != nullptr)
    {
        removeView (gainGroove, false);
        gainGroove->forget();
    }
    statusDisplay->forget();
    widthToggle->forget();
    header->forget();
    if (windowBackground != nullptr)
        windowBackground->forget();
}

void KestrinMasterPane::getCurrentPartAndLayer (int& part, int& layer) const
{
    const int tab = getCurrentTab();
    part = MasterPaneTab::isPartTab (tab) ? tab : -1;
    layer = part >= 0 ? 0 : -1;
}

void KestrinMasterPane::valueChanged (CDrawContext* context, CControl* control)
{
    if (control != nullptr && control == tabBar)
    {
        selectTab (tabBar->getSelected());
        return;
    }
    if (control != nullptr && control == multiNameButton)
    {
        if (getCurrentTab() != MasterPaneTab::kMultiBrowser)
            selectTab (MasterPaneTab::kMultiBrowser);
        return;
    }
    if (control != nullptr && control == statusButton)
    {
        const CFrame* window = goFrame != nullptr ? goFrame->getFrameWindow() : nullptr;
        if (window != nullptr && (window->getCurrentMouseButtons() & kShift) != 0)
            writeDataFile();
        return;
    }
    if (control != nullptr && control == modeLamp)
    {
        selectTab (MasterPaneTab::kMulti);
        return;
    }
    if (control != nullptr && (control == previousMultiArrow || control == nextMultiArrow))
    {
        if (control->getValue() > 0.5f)
            stepMulti (control == nextMultiArrow);
        return;
    }
    if (control != nullptr && control == mainMenu)
    {
        runMenuCommand (MainMenuCommands::commandForEntry (*mainMenu, mainMenu->getSelectedIndex()));
        return;
    }
    if (control != nullptr && control == widthToggle)
    {
        // The other form than the one shown; the editor moves the header and sets the toggle from the signal.
        ResizeSignal resize (getShownWidth() == kFullWidth ? kCompactWidth : kFullWidth, kContentHeight);
        GOPane::valueChanged (context, &resize);
        // The shown tab is selected again in the new form, so that it and the header are laid out for it; no
        // other page is shown on the way, and the form just chosen stays.
        reselecting = true;
        tabs->selectTab (tabs->getCurrentIndex(), true);
        reselecting = false;
        return;
    }
    if (control != nullptr && control->getTag() == kSignalTagResize)
    {
        // A page asks for a window form (a browser or a modulation route wants the wide one): the editor
        // switches as for the width toggle, so the host's window is resized once; a form shown already stays.
        int32_t width = 0;
        if (! control->getAttributeValue (kAttrNewWidth, width) || width == getShownWidth())
            return;
        GOPane::valueChanged (context, control);
        return;
    }
    if (infoPages != nullptr && infoPages->handle (control, isBrowserShown()))
        return;
    GOPane::valueChanged (context, control);
}

int KestrinMasterPane::getShownWidth() const
{
    // The compact layout is the frame's content moved left by the hidden part.
    const CFrame* window = goFrame != nullptr ? goFrame->getFrameWindow() : nullptr;
    return window != nullptr ? kFullWidth + int (window->getContentOffset().x) : kFullWidth;
}

bool KestrinMasterPane::isBrowserShown() const
{
    const int tab = tabs->getCurrentIndex();
    auto* part = MasterPaneTab::isPartTab (tab) ? dynamic_cast<SynthEnginePane*> (partPanes[size_t (tab)]) : nullptr;
    if (part == nullptr)
        return false;
    const int page = part->getCurrentIndex();
    if (page == SynthEnginePane::kBrowserPage)
        return true;
    auto* layer = page >= SynthEnginePane::kLayerAPage && page < SynthEnginePane::kLayerAPage + 4
                      ? dynamic_cast<TabbedPane*> (part->getPage (page))
                      : nullptr;
    return layer != nullptr && layer->getCurrentIndex() == SynthVoicePane::kBrowserPage;
}

void KestrinMasterPane::showValueHint (CControl* control, int32_t keepWhileDragging, void* owner, int32_t first,
                                       int32_t showName)
{
    if (control == nullptr)
    {
        statusDisplay->setText (nullptr);
        hintKept = false;
        hintTicksLeft = 0;
    }
    else
        hintKept = keepWhileDragging != 0;
    GOPane::showValueHint (control, keepWhileDragging, owner, first, showName);
}

int KestrinMasterPane::hintSuffix (int tag, XjString& text, int)
{
    showParameterText (tag, withoutNegativeZero (text.getText()), true);
    hintTicksLeft = kHintTicks;
    return 1;
}

int KestrinMasterPane::idle()
{
    int changed = 0;
    if (access != nullptr && access->takeOutOfMemory())
    {
        alert ("Nimbra", "Out of memory.");
        return 1;
    }
    if (meterSource != nullptr)
    {
        float left = 0.0f, right = 0.0f;
        meterSource->takeMasterLevels (left, right);
        GOHorizMeter* bars[2] = { masterGain->getMeter (0), masterGain->getMeter (1) };
        bars[0]->setValueIfChanged (left);
        bars[1]->setValueIfChanged (right);
        // The bars draw inside the slider: it redraws while either moves.
        if (bars[0]->isDirty() || bars[1]->isDirty())
        {
            masterGain->setDirty (true);
            changed = 1;
        }
    }
    if (progressCountdown >= 0 && --progressCountdown < 0 && progressShown)
    {
        progressShown = false;
        progressPane->setVisible (false);
        setDirty (true);
        changed = 1;
    }
    if (access != nullptr)
    {
        // A lamp is lit for one tick after notes started on its part.
        const int parts = std::min (access->getPartCount(), 8);
        for (int part = 0; part < parts; ++part)
        {
            const bool lit = access->takeNotesStarted (part) > 0;
            changed |= lit != tabBar->isLampLit (part) ? 1 : 0;
            tabBar->setLampLit (part, lit);
        }
        if (mixer != nullptr)
        {
            // The mixer's meters, and the part names while the mixer is shown.
            float left = 0.0f, right = 0.0f, partLeft = 0.0f, partRight = 0.0f;
            mixer->updateMeters (left, right, -1, partLeft, partRight);
            if (auto* multi = dynamic_cast<MultiPages*> (tabs->getPage (MasterPaneTab::kMulti)); multi != nullptr && multi->getEffects() != nullptr)
                multi->getEffects()->updateMeters();
            for (int part = 0; part < parts && getCurrentTab() == MasterPaneTab::kMulti; ++part)
            {
                XjString name;
                access->getPatchName (part, name);
                mixer->setPartName (part, name.getText());
                if (inputMapper != nullptr)
                    inputMapper->setPartName (part, name.getText());
            }
            if (inputMapper != nullptr && getCurrentTab() == MasterPaneTab::kMulti)
                changed |= inputMapper->idle();
        }
        handleMasterMessages();
        if (learnLinks != nullptr)
            learnLinks->idle();
        // The settings page handles the controller learns it was told about.
        if (auto* settings = dynamic_cast<SettingsPane*> (tabs->getPage (MasterPaneTab::kSystem)))
            changed |= settings->idle();
        // The browsers take their query answers and the steps asked from other threads, shown or not.
        changed |= browserOwner->idleBrowsers();
        // Every part editor built so far does its periodic work (a hidden one too: its background jobs end
        // while another page is shown); it marks what it changes dirty itself.
        for (GOPane* partPane : partPanes)
            if (auto* editor = dynamic_cast<SynthEnginePane*> (partPane))
                editor->idle();
        // Of a part's slots only its notices reach the user here.
        for (int part = 0; part < access->getPartCount(); ++part)
            if (XjEngine* partEngine = access->getPartEngine (part))
            {
                XjString text;
                if (partEngine->takeMessage (kSlotNotice, text))
                    alert ("Notice", text.getText());
            }
    }
    if (hintTicksLeft <= 0 || hintKept)
        return changed;
    if (--hintTicksLeft == 0)
        statusDisplay->setText (nullptr);
    return 1;
}

bool KestrinMasterPane::isPartLampLit (int part) const
{
    return tabBar->isLampLit (part);
}

void KestrinMasterPane::handleMasterMessages()
{
    XjEngine* master = access->getMasterEngine();
    if (master == nullptr)
        return;
    XjString deferred;
    if (access->takeDeferredWarning (deferred) && deferred.getText() != nullptr && deferred.getText()[0] != 0)
        master->displayMessage (deferred.getText(), kSlotNotice);
    for (int slot = 0; slot < GuiMessageSlots::kSlotCount; ++slot)
    {
        XjString text;
        void* record = nullptr;
        float value = 0.0f;
        if (! master->takeMessage (slot, text, record, value))
            continue;
        switch (slot)
        {
        case kSlotHint:
            showHint (text.getText());
            break;
        case kSlotNotice:
            alert ("Notice", text.getText());
            break;
        case kSlotHideHint:
            showValueHint (nullptr, 0, nullptr, 0, 0);
            break;
        case kSlotProgress:
            handleProgress (text.getText());
            break;
        case kSlotHandOff:
            handleHandOff (value);
            break;
        case MasterLearnLinks::kNavigateSlot:
        case MasterLearnLinks::kNewLinkSlot:
            if (learnLinks != nullptr)
                learnLinks->handleMessage (slot, record, value);
            break;
        default:
            break;
        }
    }
}

void KestrinMasterPane::handleProgress (const char* text)
{
    const MasterPaneRules::ProgressReport report = MasterPaneRules::parseProgressText (text);
    const auto colour = [] (uint32_t c) { return CColor ((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff, (c >> 24) & 0xff); };
    if (progressBar->getCaption() != nullptr)
        progressBar->getCaption()->setText (report.caption.c_str());
    progressBar->setTextColours (colour (report.fill), colour (report.track));
    progressBar->setProgress (report.percent);
    if (! progressShown)
    {
        progressShown = true;
        progressPane->setVisible (true);
    }
    progressCountdown = report.countdown;
}

void KestrinMasterPane::handleHandOff (float value)
{
    if (value != 0.0f)
        return;
    XjString file;
    getLocalAppDataPath (file, kHandOffFile);
    std::string base;
    if (! MasterPaneRules::readHandOffPath (file.getText(), base))
        return;
    if (onStandaloneHandOff)
        onStandaloneHandOff (base);
    else if (KestrinMultiBrowserPane* browser = getMultiBrowser())
        browser->saveTempMultiFromStandaloneHost (base.c_str(), true);
}

void KestrinMasterPane::showHint (const char* text)
{
    statusDisplay->setText (text);
    hintKept = false;
    hintTicksLeft = kHintTicks;
}

void KestrinMasterPane::alert (const char* title, const char* text)
{
    DialogService::getCurrent().showMessageBox (goFrame, title, text, DialogButtons::ok);
}

void KestrinMasterPane::sendSignal (int tag)
{
    SignalControl signal (tag);
    GOPane::valueChanged (nullptr, &signal);
}

void KestrinMasterPane::runStartupChecks()
{
    if (commands == nullptr || access == nullptr)
        return;
    XjString productFolder;
    if (XjEngine* master = access->getMasterEngine())
        master->getDataFolder (productFolder);
    commands->checkHoardFolder (productFolder.getText());
    if (! access->isHoardWritable())
        alert ("Notice", "HOARD folder is not writable.");
    commands->checkDefaultMultiUpgrade (true);
}

void KestrinMasterPane::buildTabs()
{
    tabs = new TabbedPane (this, -1, false);
    tabs->setTabListener (this);
    tabs->setSyncManager (&syncManager);
    for (int tab = 0; tab < MasterPaneTab::kCount; ++tab)
    {
        // Every page starts blank; a page is made on its tab's first selection.
        auto* blank = new GOPane (tabs, -1);
        blank->setViewSize (CRect (0, kPagesTop, kFullWidth, kContentHeight), false);
        blank->setMouseableArea (blank->getViewSize());
        tabs->addTab (blank, MasterPaneTab::isPartTab (tab) ? std::to_string (tab + 1).c_str() : "");
    }
    addPane (tabs);
    infoPages = std::make_unique<MasterInfoPages> (*tabs, this, engine, kPagesTop);
    // The bar's backdrop runs from the header's width toggle to the master gain, behind the header's controls.
    tabBar = new MasterTabBar (CRect (kTabStripLeft, kTabStripTop, kTabStripRight, kTabStripBottom), kTabBarX, kTabBarY, this);
    // A right press on a part's button plays that part while the button is held.
    tabBar->onAudition = [this] (int part, int state)
    {
        if (access != nullptr)
            access->auditionPart (part, state);
    };
    addView (tabBar);
    // The mode lamp lies under the "Multi" button, over the bar's backdrop.
    const CRect multiButton = tabBar->buttonRect (MasterPaneTab::kMulti);
    modeLamp = new MasterModeLamp (CRect (multiButton.left, multiButton.bottom + 1, multiButton.right, kTabStripBottom - 1), this);
    addView (modeLamp);
}

void KestrinMasterPane::buildMenuAndHeader()
{

    multiName = new GOTextDisplay (kMultiNameX, kMultiNameY, kMultiNameWidth, MasterTabBar::kHeight, this, -1, 1, 0);
    multiName->setFontColor (CColor (255, 255, 255, 255));
    multiName->setBackColor (CColor (16, 18, 22, 255));
    multiName->setMouseEnabled (false);
    addView (multiName);
    // A click on the name opens the multi browser page.
    multiNameButton = new GOKickButtonInvisible (kMultiNameX, kMultiNameY, this, kMultiNameWidth, MasterTabBar::kHeight);
    addView (multiNameButton);
    CBitmap* arrowImages[2] = { makeArrowButton (kMultiArrowWidth, kMultiArrowHeight, true),
                                makeArrowButton (kMultiArrowWidth, kMultiArrowHeight, false) };
    previousMultiArrow = new GOKickButton (kMultiArrowX, kMultiNameY, this, -1, arrowImages[0], false);
    nextMultiArrow = new GOKickButton (kMultiArrowX, kMultiNameY + kMultiArrowHeight, this, -1, arrowImages[1], false);
    for (CBitmap* image : arrowImages)
        image->forget();
    addView (previousMultiArrow);
    addView (nextMultiArrow);

    mainMenu = new GOHierMenu (kMenuX, kMenuY, this, -1, false, 0);
    MainMenuCommands::buildMainMenu (*mainMenu, true);
    mainMenu->setDisplayText ("Menu");
    // The menu ends before the hardware profile menu, so that neither takes the other's clicks.
    const CRect menuArea (kMenuX, kMenuY, kMenuRight, kMenuY + mainMenu->getViewSize().getHeight());
    mainMenu->setViewSize (menuArea, false);
    mainMenu->setMouseableArea (menuArea);
    mainMenu->setOpenListener (this);
    MainMenuCommands::updateLoadLearnsCheck (*mainMenu);
    addView (mainMenu);

    // The bar's pane covers the bar alone and is hidden while no progress is shown.
    progressPane = new GOPane (this, -1);
    const CRect barRect (kTabBarX, kPagesTop + 4, kTabBarX + 164, kPagesTop + 4 + 17);
    progressPane->setViewSize (barRect, false);
    progressPane->setMouseableArea (barRect);
    progressBar = new GOProgressBarControl (kTabBarX, kPagesTop + 4, "Please Wait", 164, 17, true);
    progressBar->addToContainer (progressPane);
    addPane (progressPane);
    progressPane->setVisible (false);
    refreshMultiName();
}

void KestrinMasterPane::buildMasterGain()
{
    // The handle runs over the track's length; the meter's bars lie under it, centred on its travel.
    CBitmap* handle = getBitmap (kGainHandleImage);
    const int handleWidth = handle->getWidth() > 0 ? (int) handle->getWidth() : 0;
    const int barWidth = (int) getBitmap (GOHorizMeter::bitmapIdOfKind (kMeterKind))->getWidth();
    const int meterDx = handleWidth / 2 + std::max (0, (kGainTravel - barWidth) / 2);
    masterGain = new GOHorizSliderWithStereoMeter (kGainX, kGainY, this, kMasterGainTag, 0, 0, 0, nullptr,
                                                   kGainHandleImage, kGainTrackImage, 0, 0, 0, kGainTravel, nullptr,
                                                   nullptr, nullptr, nullptr, false, kMeterKind, meterDx, 0,
                                                   kMeterBarHeight);
    if (masterGain->getViewSize().getHeight() <= 0)
    {
        const CRect area (kGainX, kGainY, kGainX + handleWidth + kGainTravel, kGainY + kGainFallbackHeight);
        masterGain->getSlider()->setViewSize (area, false);
        masterGain->getSlider()->setMouseableArea (area);
        masterGain->setViewSize (area, false);
        masterGain->setMouseableArea (area);
    }
    const CRect area = masterGain->getViewSize();
    // Without a track image a drawn groove shows where the handle runs.
    if (getArchiveImage (kGainTrackImage) == nullptr)
    {
        const CCoord w = area.getWidth(), h = area.getHeight();
        gainGroove = new StandInPicture (area,
                                         { StandInShape::panel (CRect (0, 0, w, h), CColor (16, 18, 22, 255), CColor (70, 73, 86, 255)),
                                           StandInShape::panel (CRect (handleWidth / 2, h / 2 - 1, handleWidth / 2 + kGainTravel, h / 2 + 1),
                                                                CColor (90, 96, 110, 255)) },
                                         false);
        addView (gainGroove);
    }
    masterGain->setDefaultValue (0.75f);
    masterGain->getSlider()->setDefaultValue (0.75f);
    masterGain->setValue (0.75f);
    addControlAndRegister (masterGain);
}

void KestrinMasterPane::popupCovers (const CView& popup, const CRect& area, bool covers)
{
    gainCovers.erase (std::remove (gainCovers.begin(), gainCovers.end(), &popup), gainCovers.end());
    if (covers && area.rectOverlap (masterGain->getViewSize()))
        gainCovers.push_back (&popup);
    showMasterGain();
}

void KestrinMasterPane::showMasterGain()
{
    if (masterGain == nullptr)
        return;
    const bool shown = header->isVisible() && gainCovers.empty();
    if (masterGain->isVisible() == shown)
        return;
    masterGain->setVisible (shown);
    if (gainGroove != nullptr)
        gainGroove->setVisible (shown);
    masterGain->setDirty (true);
}

void KestrinMasterPane::showHeader (bool shown)
{
    if (header == nullptr)
        return;
    if (header->isVisible() != shown)
    {
        header->setVisible (shown);
        header->invalid();
    }
    showMasterGain();
}

void KestrinMasterPane::showMapMode (float mode)
{
    GOPane::setParameterValue (kMapModeId, mode);
    modeLamp->showMode (paramToInt (mode));
    // A new mode starts the part browsers afresh: no extra filter, and no list ordered by least sound match.
    for (GOPane* part : partPanes)
    {
        auto* editor = dynamic_cast<SynthEnginePane*> (part);
        auto* browser = editor != nullptr ? dynamic_cast<SimpleBrowserPane*> (editor->getBuiltPage (SynthEnginePane::kBrowserPage))
                                          : nullptr;
        if (browser == nullptr)
            continue;
        GOPopupMenu* extraTitle = browser->getTitleMenu (ObjectIndexBrowser::kColumns - 1);
        const bool filtered = extraTitle != nullptr && extraTitle->getEntryCount() > 0;
        browser->setExtraFilter (0, nullptr, XjStringList(), kColumnOr);
        if (browser->getSortMode() == kSortSoundMatchWorstFirst)
            browser->setSortMode (kSortSoundMatchBestFirst);
        else if (filtered)
            browser->runQuery (0, true);
    }
}

void KestrinMasterPane::setParameterValue (int id, float value)
{
    if (takeBrowserStep (id, value))
        return;
    if (id == kSyncTabbedPanesId)
        syncManager.setLinkingEnabled (value > 0.01f);
    if (id == kMultiLoadedId)
        refreshMultiName();
    if (id == kMapModeId || (id >= kFirstLiveSwitchId && id <= kLastLiveSwitchId))
    {
        // A live switch rests at 0 in the engine: what it changed is the mode, read again here. The pages
        // show the switches from the mode, so the switch's own value goes no further.
        showMapMode (id == kMapModeId ? value : engine != nullptr ? engine->getParameter (kMapModeId) : 0.0f);
        return;
    }
    const int part = id >= MasterPaneRules::kFirstPartId ? (id - MasterPaneRules::kFirstPartId) / MasterPaneRules::kPartStride : -1;
    if (part >= 0 && part < int (partPanes.size()))
    {
        if (GOPane* pane = partPanes[size_t (part)])
            pane->setParameterValue (id, value);
        return;
    }
    GOPane::setParameterValue (id, value);
}

void KestrinMasterPane::updatePartControls (int part, bool full, int stride, int* sliceCounter)
{
    const int counter = sliceCounter != nullptr ? *sliceCounter : -1;
    if (part < 0 || part >= int (partPanes.size()) || engine == nullptr)
    {
        if (sliceCounter != nullptr)
            *sliceCounter = -1;
        return;
    }
    const MasterPaneRules::PartSlice slice = MasterPaneRules::partSlice (part, full, stride, counter);
    XjEngine* partEngine = access != nullptr ? access->getPartEngine (part) : nullptr;
    // A load in progress holds the part's state lock: the slice waits for the next call.
    std::unique_lock<std::recursive_mutex> state;
    if (partEngine != nullptr)
    {
        state = std::unique_lock<std::recursive_mutex> (partEngine->getStateLock(), std::try_to_lock);
        if (! state.owns_lock() && sliceCounter != nullptr && counter >= 0)
            return;
    }
    for (int id = slice.first; id < slice.first + slice.count; ++id)
        setParameterValue (id, engine->getParameter (id));
    if (sliceCounter != nullptr)
        *sliceCounter = counter < 0 ? -1 : slice.nextCounter;
}

void KestrinMasterPane::showParameterText (int id, const char* text, bool show)
{
    std::string shown = text != nullptr ? text : "";
    if (access != nullptr)
        MasterPaneRules::appendLinkText (shown, access->getLinkState (id));
    if (show)
        hintTicksLeft = kHintTicks;
    statusDisplay->setText (shown.c_str());
}

void KestrinMasterPane::mouseClicked (CControl* control, int, int phase, const CPoint&)
{
    if (phase != 0 || control != mainMenu || commands == nullptr)
        return;
    int part = -1, layer = -1;
    getCurrentPartAndLayer (part, layer);
    commands->prepareMenu (*mainMenu, part, float (CFrame::getMagnification()));
    if (learnLinks != nullptr)
        learnLinks->prepareMainMenu (*mainMenu);
    if (auto* services = dynamic_cast<MultiBrowserServices*> (access))
        MasterPublishCommands::prepareMenu (*mainMenu, (mainMenu->getLastButtons() & kAlt) != 0,
                                            MasterPublishCommands::publishableLibraries (
                                                services->getMultiIndex().get(), SynthPartBrowserPane::findPatchIndex().get()));
}

int32_t KestrinMasterPane::onKeyDown (VstKeyCode& key)
{
    const bool z = key.character == 'z' || key.character == 'Z';
    const bool y = key.character == 'y' || key.character == 'Y';
    const bool control = (key.modifier & (MODIFIER_CONTROL | MODIFIER_COMMAND)) != 0;
    const bool shift = (key.modifier & MODIFIER_SHIFT) != 0;
    if (commands == nullptr || ! ((z && (control || shift)) || (y && control)))
        return GOPane::onKeyDown (key);
    const int refresh = z && control ? commands->undo (true) : commands->redo();
    if (refresh == MainMenuCommands::kRefreshAll)
        sendSignal (kSignalTagRefreshAll);
    else if (refresh != MainMenuCommands::kRefreshNone)
        sendSignal (kSignalTagRefreshPart);
    return 1;
}

bool KestrinMasterPane::onDrop (CDragContainer* drag, const CPoint& where)
{
    if (drag == nullptr)
        return false;
    if (GOPane::onDrop (drag, where))
        return true;
    auto* services = dynamic_cast<MultiBrowserServices*> (access);
    if (services == nullptr)
        return false;
    MasterShareHost host (*services, this);
    return installDroppedPackages (drag->getFiles(), host);
}
