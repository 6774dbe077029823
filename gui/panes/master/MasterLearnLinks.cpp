/*
 * Ties touched hardware controls to editor pages, in both directions. The engine's message arrives
 * in handleMessage, which during training stores the page on screen as the control's link and
 * otherwise looks the link up and brings that page to the front. The training mode and the link
 * switch live in the services object, the links in the master engine's learn table, so menu
 * commands, menu state and messages agree without a copy here. The members kept here remember the
 * last layer navigation, so that a control driving several layers does not flip between them. The
 * learn report takes a separate path: text from the services, a file, then the document opener.
 */
#include "gui/panes/master/MasterLearnLinks.h"

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/master/MasterLearnServices.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"

#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "engine/part/XjEngine.h"
#include "foundation/TextHelpers.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjString.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "platform/gui/COptionMenu.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
/** The training notice is shown once per process. */
std::atomic<bool> trainingNoticeShown { false };

// Guards the process-wide opener, which all instances share.
std::mutex openerLock;
std::function<void (const char*)>& documentOpener()
{
    static std::function<void (const char*)> opener;
    return opener;
}
} // namespace

MasterLearnLinks::MasterLearnLinks (KestrinMasterPane& topPane, MasterLearnServices& learnServices)
    : top (topPane), services (learnServices)
{
}

// Looked up afresh on each use instead of being kept; null without engine access or a master
// engine, so callers test it.
MidiLearnManager* MasterLearnLinks::learns() const
{
    XjEngine* master = top.getEngineAccess() != nullptr ? top.getEngineAccess()->getMasterEngine() : nullptr;
    return master != nullptr ? master->getMidiLearnManager() : nullptr;
}

void MasterLearnLinks::idle()
{
    // Reading the flag also clears it, so the channel pass runs once per change and not on each
    // idle call.
    if (! services.takeLearnsChanged())
        return;
    if (MidiLearnManager* table = learns())
        table->setChannelOfLearns (kFirstStepParam, kLastStepParam, -1);
}

void MasterLearnLinks::status (const char* text)
{
    top.showParameterText (-1, text, true);
}

void MasterLearnLinks::notice (const char* text)
{
    DialogService::getCurrent().showMessageBox (top.getGOFrame(), "Notice", text, DialogButtons::ok);
}

bool MasterLearnLinks::confirm (const char* text)
{
    return DialogService::getCurrent().showMessageBox (top.getGOFrame(), "Caution", text, DialogButtons::okCancel);
}

//==============================================================================
bool MasterLearnLinks::runCommand (int command)
{
    switch (command)
    {
    case kShowAssignments:
        writeMidiLearnReport();
        return true;
    case kStartTraining:
        // exchange returns the previous value, so the notice appears on the first start in the
        // process and later starts, from any instance, skip it.
        if (! trainingNoticeShown.exchange (true))
            notice ("Display a pane, then touch all MIDI keyboard controls that apply to that pane.  Repeat for "
                    "other panes. Pause training when done.  Select 'Start training' again to add additional panes");
        // Training also turns the link switch on, so the new links navigate as soon as pausing
        // puts the mode back to 0.
        services.setGuiLinkMode (1);
        services.setGuiLinksEnabled (true);
        return true;
    case kPauseTraining:
        services.setGuiLinkMode (0);
        return true;
    case kClearAllLinks:
        // A cancelled command still counts as handled; false is kept for ids that belong
        // elsewhere.
        if (! confirm ("Clear all GUI-link data?"))
            return true;
        services.setGuiLinkMode (0);
        if (MidiLearnManager* table = learns())
            table->clearGuiLinks (nullptr);
        return true;
    case kClearOneLink:
        // Nothing is cleared yet: mode 2 arms the engine, and the next touched control decides
        // which link goes.
        if (confirm ("This will clear any GUI-link data associated with next-touched HW control. It does not "
                     "matter which GUI pane is displayed.  Proceed?"))
            services.setGuiLinkMode (2);
        return true;
    case kToggleLinks:
    {
        const bool on = ! services.areGuiLinksEnabled();
        services.setGuiLinksEnabled (on);
        status (on ? "Enabling GUI-links" : "Disabling GUI-links");
        return true;
    }
    default:
        return false;
    }
}

void MasterLearnLinks::prepareMainMenu (GOHierMenu& menu)
{
    // Mode 2 counts as busy too, so the pause entry can also call off a pending single clear.
    const bool idle = services.getGuiLinkMode() == 0;
    for (const int command : { int (kStartTraining), int (kClearOneLink) })
        if (CMenuItem* item = MainMenuCommands::findItem (menu, command))
            item->setEnabled (idle);
    if (CMenuItem* item = MainMenuCommands::findItem (menu, kPauseTraining))
        item->setEnabled (! idle);
}

void MasterLearnLinks::handleMessage (int slot, const void* record, float value)
{
    if (record == nullptr)
        return;
    const auto& event = *static_cast<const MidiLearnEvent*> (record);
    // Rounds a non-negative value to the nearest integer: 63.6 becomes 64.
    const int midiValue = int (value + 0.5f);
    // The two slots exclude each other by mode: training stores links without moving the page
    // being trained, and navigation needs mode 0 with the switch on. In mode 2 neither branch
    // runs.
    if (slot == kNewLinkSlot && services.getGuiLinkMode() == 1)
        storeLink (event, midiValue);
    else if (slot == kNavigateSlot && services.areGuiLinksEnabled() && services.getGuiLinkMode() == 0)
        navigate (event, midiValue);
}

//==============================================================================
std::string MasterLearnLinks::reportPath()
{
    XjString path;
    getLocalAppDataPath (path, kReportFile);
    return path.getText() != nullptr ? path.getText() : "";
}

void MasterLearnLinks::setDocumentOpener (std::function<void (const char*)> opener)
{
    std::lock_guard<std::mutex> guard (openerLock);
    documentOpener() = std::move (opener);
}

void MasterLearnLinks::openDocument (const char* path)
{
    std::function<void (const char*)> opener;
    {
        // The opener is copied under the lock and called after its release, so an opener that
        // itself calls setDocumentOpener does not deadlock.
        std::lock_guard<std::mutex> guard (openerLock);
        opener = documentOpener();
    }
    if (path == nullptr || path[0] == 0)
        return;
    if (opener)
        opener (path);
    else if (std::strstr (path, "://") != nullptr)
        openUrl (path);
    else
        openFileUrl (path);
}

bool MasterLearnLinks::writeMidiLearnReport()
{
    XjString html;
    services.writeMidiLearnReport (html);
    html.append ("\n");
    const std::string path = reportPath();
    // The report is opened only after a successful write; an empty path counts as a failure.
    if (path.empty() || ! writeFileAtomically (path.c_str(), html.getText(), html.getLength()))
    {
        notice ("Unable to write the MIDI learn report.");
        return false;
    }
    openDocument (path.c_str());
    return true;
}

//==============================================================================
GuiLinkScreen MasterLearnLinks::currentScreen() const
{
    GuiLinkScreen screen;
    screen.topTab = top.getCurrentTab();
    // The cast gives null when the current tab has no synth engine pane, and the page fields then
    // keep their defaults.
    if (auto* editor = dynamic_cast<SynthEnginePane*> (top.getPartPane (screen.topTab)))
    {
        screen.partPage = editor->getCurrentIndex();
        // The rack page counts only on the Effects page (shown, hence built).
        if (screen.partPage == SynthEnginePane::kEffectsPage && editor->getEffectsPages() != nullptr)
            screen.effectsPage = editor->getEffectsPages()->getCurrentIndex();
        // The Main page's switch says whether the patch information or the layer overview is shown.
        auto* main = dynamic_cast<PerPartMainPane*> (editor->getPage (SynthEnginePane::kMainPage));
        if (screen.partPage == SynthEnginePane::kMainPage && main != nullptr)
            screen.mainPosition = main->getInfoOrLayersPosition();
    }
    return screen;
}

void MasterLearnLinks::storeLink (const MidiLearnEvent& event, int value)
{
    MidiLearnManager* table = learns();
    if (table == nullptr)
        return;
    const auto [layer, page] = GuiLinkCodes::encode (currentScreen());
    // A negative result means the control has no matching learn, so the user is told why no link
    // was made.
    const int controller = table->storeGuiLink (event, value, layer, page);
    if (controller < 0)
    {
        notice ("The MIDI control you touched is not learned to an Nimbra parameter; or it is a capture-learn and "
                "the CC value is not found in the list of capture values.");
        return;
    }
    XjString text;
    text.appendFormat ("New GUI link MIDI=%d (%d)", controller, page);
    status (text.getText());
}

bool MasterLearnLinks::navigate (const MidiLearnEvent& event, int value)
{
    MidiLearnManager* table = learns();
    MasterEngineAccess* access = top.getEngineAccess();
    // Links stay quiet unless the input mapper reports 0; its -1 for a missing mapper blocks them
    // as well.
    if (table == nullptr || access == nullptr || services.getInputMapperMode() != 0)
        return false;
    const GuiLinkScreen now = currentScreen();
    // A part showing its browser keeps it.
    if (MasterPaneTab::isPartTab (now.topTab) && now.partPage == SynthEnginePane::kBrowserPage)
        return false;
    const auto [layer, page] = table->getGuiLink (event, value);
    GuiLinkScreen wanted;
    if (page == GuiLinkCodes::kNoPage || ! GuiLinkCodes::decode (layer, page, wanted))
        return false;
    // Tabs outside the parts need no part or layer handling, so the channel is ignored for them.
    if (! MasterPaneTab::isPartTab (wanted.topTab))
    {
        top.selectTab (wanted.topTab);
        return true;
    }
    // The control's channel picks the part; without one (negative) the part on screen is used, or
    // part 0 if no tab is current.
    int part = event.channel >= 0 ? event.channel : std::max (now.topTab, 0);
    if (! MasterPaneTab::isPartTab (part))
        part = 0;
    // Clamps to the last existing part: channel 6 with four parts gives part 3. With no parts the
    // result is -1 and navigation stops.
    part = std::min (part, access->getPartCount() - 1);
    if (part < 0)
        return false;
    if (GuiLinkCodes::isLayerCode (page))
    {
        // Layers of one parameter do not fight: a higher layer of the parameter just shown waits its turn.
        MidiParamCtrlTableEntry learn;
        // Releasing a key belongs to the same learn as pressing it, so a note-off is looked up as
        // a note.
        const int kind = event.kind == kLearnNoteOff ? kLearnNote : event.kind;
        const int found = table->findLearn (-1, -1, event.number, -1, kind, nullptr, 0, &learn);
        int param = found >= 0 ? learn.param : -1;
        // Takes off one stride per layer, so the same parameter on different layers compares
        // equal; for layer 2, two strides come off.
        if (param >= PartEditorIds::kPartBase)
            param -= PartEditorIds::kLayerStride * layer;
        const auto elapsed = std::chrono::steady_clock::now() - heldSince;
        const bool held = heldParam >= 0 && elapsed < std::chrono::milliseconds (kLayerHoldMilliseconds);
        // If layer 0 was shown, layer 2 of the same parameter is refused 40 ms later but accepted
        // after 120 ms. The same or a lower layer passes at once.
        if (held && param == heldParam && layer > heldLayer)
            return false;
        // Reached only by accepted navigations, so refused ones do not prolong the hold.
        heldSince = std::chrono::steady_clock::now();
        heldParam = param;
        heldLayer = layer;
    }
    show (wanted, part);
    return true;
}

void MasterLearnLinks::show (const GuiLinkScreen& screen, int part)
{
    // The pane is requested before it is looked up, since the linked part may not have been
    // displayed yet.
    top.createPartPane (part, true);
    auto* editor = dynamic_cast<SynthEnginePane*> (top.getPartPane (part));
    if (editor == nullptr)
        return;
    // The part page is selected before its subpage: the rack pages can be relied on only once the
    // Effects page is shown.
    editor->selectTab (screen.partPage, false);
    if (screen.partPage == SynthEnginePane::kEffectsPage && editor->getEffectsPages() != nullptr)
        editor->getEffectsPages()->selectTab (screen.effectsPage, false);
    auto* main = dynamic_cast<PerPartMainPane*> (editor->getPage (SynthEnginePane::kMainPage));
    // A negative position means the link recorded none, and the switch stays as the user left it.
    if (screen.partPage == SynthEnginePane::kMainPage && screen.mainPosition >= 0 && main != nullptr)
        main->showInfoOrLayers (screen.mainPosition);
    top.setDirty (true);
}
