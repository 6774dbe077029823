/*
 * Runs one shared contextual menu for parameter controls: modulation, MIDI learn, capture, host
 * automation, reset and typed values. When it opens, prepare remembers the control as target and
 * rewrites the entries from the control's tag and kind, the services object and the engine's learn
 * table. A choice in the main menu reaches controlMenuChosen and goes on to perform, while a pick
 * in a submenu reaches valueChanged, which works on the remembered target. Typed entry takes two
 * steps: the choice is noted first, and mouseClicked opens the field in its closing phase.
 * commitValueText then turns the typed text into a parameter change.
 */
#include "gui/panes/common/ParameterContextMenu.h"

#include "gui/panes/common/PartEditorIds.h"

#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "engine/part/XjEngine.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/menus/GOMappedPopupMenu.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/ViewAttributes.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace
{
/** The first-use notices of the learn tools, shown once per process. */
std::atomic<bool> nrpnNoticeShown{false};
// Kept apart from nrpnNoticeShown because a first FX pick in the NRPN list shows both notices,
// this one first.
std::atomic<bool> nrpnFlexNoticeShown{false};
// Belongs to chooseFlex; having seen the NRPN variant of the flex notice does not suppress this
// one, whose advice on notes and menus differs.
std::atomic<bool> flexNoticeShown{false};

/** What findFirstFloat answers for a text without a number. */
constexpr float kNoNumber = 3.4028235e38f;

XjStringList textList(std::initializer_list<const char*> texts)
{
    XjStringList list;
    for (const char* t : texts) list.add(t);
    return list;
}

// Entries keep the order of texts, and valueChanged reads a pick by its index, so reordering a
// list changes what its items do.
GOPopupMenu* makeList(GOControlListener* listener, std::initializer_list<const char*> texts)
{
    auto* list = new GOPopupMenu(2000, 2000, listener, -1, false, false, 0, 180);
    for (const char* t : texts) list->addEntry(t, -1, 0);
    return list;
}

/** Whether the host program's name holds "Live". */
bool hostIsLive()
{
    char name[256] = {};
    // readlink writes no terminating zero, so one byte of the buffer is held back for it and the
    // zero is set from the returned length.
    const ssize_t n = readlink("/proc/self/exe", name, sizeof(name) - 1);
    if (n <= 0) return false;
    name[n] = 0;
    // Only the part after the last slash is searched, so a folder whose name holds "Live" does not
    // count.
    const char* base = std::strrchr(name, '/');
    return std::strstr(base != nullptr ? base + 1 : name, "Live") != nullptr;
}
} // namespace

// Default for a services object that knows no sources; prepare shows a blank entry for an empty
// name.
void ParameterMenuServices::modulationSourceName(int, int, int, XjString& name)
{
    name = "";
}

void ParameterMenuServices::showNotice(const char* text)
{
    NotificationAlert(nullptr).notice(text);
}

// An empty notice makes perform show nothing after the copy command.
void ParameterMenuServices::copyLearnsToOtherLayers(int, XjString& notice)
{
    notice = "";
}

//==============================================================================
ParameterContextMenu::ParameterContextMenu(GOControlListener* parentListener, XjEngine* masterEngine,
                                           ParameterMenuServices* menuServices)
    : GOPane(parentListener, -1), master(masterEngine), services(menuServices != nullptr ? menuServices : &noServices)
{
    // The item index here is the source number passed to addModulation, 0 for LFO up to 10 for
    // Orb. The two submenus added below take indices 11 and 12, which are not source numbers.
    modulateList = makeList(this, {"Modulate with LFO", "Modulate with Envelope", "Modulate with Velocity",
                                   "Modulate with Wheel", "Modulate with Key Tracking", "Modulate with Randomize",
                                   "Modulate with Alternate", "Modulate with Steps", "Modulate with Constant",
                                   "Modulate with Bias", "Modulate with Orb"});
    // These eleven sources continue the numbering of modulateList: item 0 is source 11 and item 10
    // is source 21.
    controllerList = makeList(this, {"Modulate with Wheel", "Modulate with Aftertouch", "Modulate with Pitch Bender",
                                     "Modulate with Breath Controller", "Modulate with Foot Controller",
                                     "Modulate with Expression", "Modulate with Sustain", "Modulate with Sostenuto",
                                     "Modulate with Soft Pedal", "Modulate with Legato", "Modulate with User CC"});
    // Starts empty; prepare refills it for the part whose control was clicked.
    allSourcesList = new GOMappedPopupMenu(2000, 2000, this, -1, false, false, 0);
    modulateList->COptionMenu::addEntry(controllerList, "Modulate with Controller");
    modulateList->COptionMenu::addEntry(allSourcesList, "All Mod Sources");
    routeList = makeList(this, {});
    // Items 0 and 1 are plain learns and items 2 to 5 are the four flex positions; chooseNrpn
    // depends on that split.
    nrpnList = makeList(this, {"MIDI CC Learn", "MIDI CC Learn Inverted", "FX Flex-Learn: 1st Most Important, NRPN",
                               "FX Flex-Learn: 2nd Most Important, NRPN", "FX Flex-Learn: 3rd Most Important, NRPN",
                               "FX Flex-Learn: 4th Most Important, NRPN"});
    flexList = makeList(this, {"1st Most Important", "2nd Most Important", "3rd Most Important", "4th Most Important"});

    // The position of a text is its entry index, so the separators and the blank entry must stay
    // for later entries to keep their places. The four texts marked -M pair up, in order, with the
    // four submenus handed to the menu below.
    const XjStringList texts = textList(
        {"Reset to Default Value", "Enter Parameter Value", "-MModulate", "-MShow Modulation", "Unmodulate", "-",
         "MIDI CC Learn", "MIDI CC Learn Inverted", "MIDI Note Learn", "MIDI Note Learn Inverted", " ",
         "Enable Host Automation", "-", "Unlearn", "Show Full MIDI Learn Report",
         "Copy All Learns on this Parameter to Other Layers", "MIDI Capture Learn", "MIDI Capture Delete",
         "Capture Activation Learn", "Endless behavior:  turn on/off", "-MMIDI Learn for Synths in NRPN Mode",
         "-MFlex-Learn FX Rack Parameters"});
    menu = new GOContextualMenu(this, texts, {modulateList, routeList, nrpnList, flexList});
    menu->setPreprocessor(this);
    menu->setOpenListener(this);
}

// The callbacks are cleared before the references are released, so a menu that something else
// still holds cannot call into this destroyed object.
ParameterContextMenu::~ParameterContextMenu()
{
    menu->setPreprocessor(nullptr);
    menu->setOpenListener(nullptr);
    menu->forget();
    for (COptionMenu* list : std::initializer_list<COptionMenu*>{modulateList, controllerList, routeList,
                                                                  allSourcesList, nrpnList, flexList})
        list->forget();
}

// Controls share the one menu, so its entries describe whichever control prepare saw last.
void ParameterContextMenu::attachTo(CControl* control)
{
    if (control == nullptr) return;
    attachContextualMenu(menu, control);
    // Kinds 3 and 4 take no menu; every other kind keeps its meaning for the menu entries.
    if (control->getContextualMenuKind() == 3 || control->getContextualMenuKind() == 4)
        control->setContextualMenuKind(2);
}

//==============================================================================
MidiLearnManager* ParameterContextMenu::learns() const
{
    // Null without an engine; callers test the result before using the learn table.
    return master != nullptr ? master->getMidiLearnManager() : nullptr;
}

// Splits a control's tag into what the menu needs. A tag of kPartBase + 2 * kPartStride + 5 gives
// part 2 and localId 5, provided the stride is larger than 5. Callers take a negative part to mean
// that the parameter belongs to no part.
ParameterContextMenu::Location ParameterContextMenu::locate(CControl* control) const
{
    Location at;
    if (control == nullptr) return at;
    at.tag = control->getTag();
    at.learnId = at.tag;
    int32_t learnId = 0;
    // A control may carry a separate parameter id for its learns; without that attribute the tag
    // serves for both.
    if (control->getAttributeValue(kAttrParameterId, learnId)) at.learnId = learnId;
    at.kind = control->getContextualMenuKind();
    if (at.tag >= PartEditorIds::kPartBase)
    {
        at.part = (at.tag - PartEditorIds::kPartBase) / PartEditorIds::kPartStride;
        at.localId = (at.tag - PartEditorIds::kPartBase) % PartEditorIds::kPartStride;
        // A part number past the engine's count is dropped, so the modulation commands ignore such
        // a control.
        if (master != nullptr && at.part >= master->getPartCount()) at.part = at.localId = -1;
    }
    return at;
}

void ParameterContextMenu::parameterName(int tag, XjString& name) const
{
    name = "";
    if (master != nullptr && tag >= 0) master->getParameterName(tag, name);
}

void ParameterContextMenu::show(const char* text, bool withCancel)
{
    services->showParameterText(text, withCancel);
}

void ParameterContextMenu::notice(const char* text)
{
    services->showNotice(text);
}

// Zero for a control that is not a popup menu, which the learn calls receive as no choice count.
int ParameterContextMenu::choiceCount(CControl* control) const
{
    auto* list = dynamic_cast<GOPopupMenu*>(control);
    return list != nullptr ? list->getLearnChoiceCount(nullptr) : 0;
}

// The menu fills the buffer and signals this by answering kTextCaptureChoices; with another count
// the buffer is ignored and the result is empty. The last byte is then forced to zero so the text
// always ends inside the buffer.
std::string ParameterContextMenu::fileMenuText(CControl* control) const
{
    auto* list = dynamic_cast<GOPopupMenu*>(control);
    if (list == nullptr) return {};
    char text[kTextCaptureBytes] = {};
    if (list->getLearnChoiceCount(text) != kTextCaptureChoices) return {};
    text[sizeof(text) - 1] = 0;
    return text;
}

// Used twice: prepare greys the entry by it, and mouseClicked tests it again before opening the
// field.
bool ParameterContextMenu::takesTypedValue(CControl* control) const
{
    return control != nullptr && control->getContextualMenuKind() != kKindPresetMenu &&
           !control->hasAttribute(kAttrSwitchLike);
}

std::string ParameterContextMenu::entryTitle(int entry) const
{
    const CMenuItem* item = menu->getItem(entry);
    return item != nullptr ? item->getTitle() : std::string();
}

bool ParameterContextMenu::isEntryEnabled(int entry) const
{
    const CMenuItem* item = menu->getItem(entry);
    return item != nullptr && item->isSelectable();
}

//==============================================================================
void ParameterContextMenu::setShowModulation(int routes)
{
    // One route: a plain item that shows it; two or more: the list of their sources.
    const bool wantsList = routes >= 2;
    // An entry either has a submenu or not, so crossing between one route and two means replacing
    // it. Going from 1 to 2 routes swaps the plain item for one holding routeList; going from 2 to
    // 3 leaves the item alone.
    const CMenuItem* item = menu->getItem(kEntryShowModulation);
    const bool hasList = item != nullptr && item->getSubmenu() != nullptr;
    if (wantsList != hasList)
    {
        // The new item goes in at the index just vacated, which keeps the indices of the entries
        // after it unchanged.
        menu->removeEntry(kEntryShowModulation);
        if (wantsList)
            menu->COptionMenu::addEntry(new CMenuItem("Show Modulation", routeList), kEntryShowModulation);
        else
            menu->COptionMenu::addEntry(new CMenuItem("Show Modulation"), kEntryShowModulation);
    }
    menu->setEntry(kEntryShowModulation, routes > 0 ? "Show Modulation" : "-GShow Modulation");
}

// Rewrites the titles for the given control, since the menu still shows those of the previous one.
// A title starting with -G is the unavailable form of its entry.
void ParameterContextMenu::prepare(CControl* control)
{
    target = control;
    // The menu opens with no entry chosen: the user's choice is the only one made.
    menu->COptionMenu::setCurrent(-1);
    if (control == nullptr)
    {
        menu->setEntry(kEntryModulate, "-GModulate");
        setShowModulation(0);
        menu->setEntry(kEntryUnmodulate, "-GUnmodulate");
        return;
    }
    const Location at = locate(control);
    // A preset menu takes no controller or note learn, host automation, reset or typed value,
    // while the no-notes kind loses just the note learns.
    const bool presetMenu = at.kind == kKindPresetMenu;
    const bool noNotes = at.kind == kKindNoNotes || presetMenu;
    menu->setEntry(kEntryNote, noNotes ? "-GMIDI Note Learn" : "MIDI Note Learn");
    menu->setEntry(kEntryNoteInverted, noNotes ? "-GMIDI Note Learn Inverted" : "MIDI Note Learn Inverted");
    menu->setEntry(kEntryCc, presetMenu ? "-GMIDI CC Learn" : "MIDI CC Learn");
    menu->setEntry(kEntryCcInverted, presetMenu ? "-GMIDI CC Learn Inverted" : "MIDI CC Learn Inverted");
    nrpnList->setEntry(0, presetMenu ? "-GMIDI CC Learn" : "MIDI CC Learn");
    nrpnList->setEntry(1, presetMenu ? "-GMIDI CC Learn Inverted" : "MIDI CC Learn Inverted");
    menu->setEntry(kEntryCapture, "MIDI Capture Learn");
    // This entry is the blank one of the constructor's list and gets a name only for a control of
    // the program change kind.
    menu->setEntry(kEntryProgramChange, at.kind == kKindProgramChange ? "MIDI Program Change Learn" : "-G ");

    // Modulation: only part parameters can be targets.
    bool isTarget = false;
    // Both values start at "none", so a control outside the parts ends up with its modulation
    // entries greyed.
    routeCount = 0;
    if (at.part >= 0)
    {
        services->modulationState(at.part, at.localId, isTarget, routeCount);
        // Emptied before each fill, or the sources would pile up with every opening.
        allSourcesList->removeAllEntry();
        services->fillModulationSourceMenu(allSourcesList, at.part);
    }
    menu->setEntry(kEntryModulate, isTarget ? "Modulate" : "-GModulate");
    routeList->removeAllEntry();
    if (routeCount > 0)
    {
        for (int k = 0; k < routeCount; ++k)
        {
            XjString name;
            services->modulationSourceName(at.part, at.localId, k, name);
            // A source without a name still gets an entry, a single space, so that item k keeps
            // standing for route k.
            routeList->addEntry(name.getText() != nullptr && name.getText()[0] != 0 ? name.getText() : " ", -1, 0);
        }
        menu->setEntry(kEntryUnmodulate, "Unmodulate");
    }
    else
        menu->setEntry(kEntryUnmodulate, "-GUnmodulate");
    setShowModulation(routeCount);

    // Host automation.
    MidiLearnManager* table = learns();
    // Looked up by learnId, the id under which enableHostAutomation stores its learn.
    const int automationId = table != nullptr && at.learnId >= 0 ? table->getHostAutomationIdForParam(at.learnId) : -1;
    XjString text;
    if (presetMenu)
        menu->setEntry(kEntryHostAutomation, "-GEnable Host Automation");
    else if (automationId >= 0)
    {
        text.appendFormat("-GHost Automation ID: %d", automationId);
        menu->setEntry(kEntryHostAutomation, text.getText());
    }
    else
        menu->setEntry(kEntryHostAutomation, "Enable Host Automation");

    // Unlearn lists the learns of the parameter (at most nine), then its host automation learn.
    XjString unlearn("Unlearn");
    int found = 0;
    if (table != nullptr && at.tag >= 0)
    {
        // Asks for the records one by one with a rising n until findLearn answers a negative
        // number or the limit is reached. When the limit ends the loop, the separate host
        // automation lookup below is not made.
        for (int n = 0; found < kMaxListedLearns; ++n)
        {
            MidiParamCtrlTableEntry record;
            if (table->findLearn(at.tag, -1, -1, -1, -1, nullptr, n, &record) < 0)
            {
                // Needed only when the learns sit under two ids; with equal ids the search by tag
                // has already covered this one.
                if (at.learnId != at.tag &&
                    table->findLearn(at.learnId, -1, -1, -1, kLearnHostAutomation, nullptr, 0, &record) >= 0)
                {
                    XjString description;
                    record.describe(description, true, -1, true);
                    // A space before the first description and a semicolon before later ones: two
                    // learns A and B read "Unlearn A; B".
                    unlearn.append(found == 0 ? " " : "; ");
                    unlearn.append(description.getText());
                    ++found;
                }
                break;
            }
            XjString description;
            record.describe(description, true, -1, true);
            unlearn.append(found == 0 ? " " : "; ");
            unlearn.append(description.getText());
            ++found;
        }
    }
    // With nothing found the entry is greyed, and so is the endless switch, which needs a learn to
    // act on.
    XjString entry(found == 0 ? "-G" : "");
    entry.append(unlearn.getText());
    menu->setEntry(kEntryUnlearn, entry.getText());
    menu->setEntry(kEntryEndless, found == 0 ? "-GEndless behavior:  turn on/off" : "Endless behavior:  turn on/off");

    menu->setEntry(kEntryReset, presetMenu ? "-GReset to Default Value" : "Reset to Default Value");
    menu->setEntry(kEntryValue, takesTypedValue(control) ? "Enter Parameter Value" : "-GEnter Parameter Value");
}

void ParameterContextMenu::preprocessContextualMenu(GOContextualMenu*, int phase, const CPoint&)
{
    if (phase == 0) prepare(dynamic_cast<CControl*>(menu->getTarget()));
}

// Prepares the entries in both phases, but reads the choice only in phase 1. Clearing
// chosenCommand in phase 0 and again once read keeps one opening's choice from acting on the next.
void ParameterContextMenu::mouseClicked(CControl*, int, int phase, const CPoint&)
{
    CControl* control = dynamic_cast<CControl*>(menu->getTarget());
    // Falls back on the control remembered by prepare when the menu no longer names one.
    if (control == nullptr) control = target;
    if (phase == 0) chosenCommand = -1;
    prepare(control);
    // Value entry opens once the menu has closed, and only when it was this opening's choice.
    const bool enterValue = chosenCommand == kEnterValue;
    chosenCommand = -1;
    if (phase != 1 || control == nullptr || !enterValue) return;
    const int tag = control->getTag();
    if (tag < 0 || !takesTypedValue(control) || master == nullptr) return;
    XjString current;
    master->getParameterDisplay(tag, current, master->getParameter(tag));
    // A display starting with "Off" may hold no number, so it skips the test. Other displays must
    // hold a number that valueForNumber can map back; value itself is discarded, since only the
    // success matters here.
    if (!current.startsWith("Off", false))
    {
        const float number = current.findFirstFloat();
        float value = 0.0f;
        if (number == kNoNumber || !valueForNumber(tag, number, value)) return;
    }
    services->openValueField(control, tag, current.getText());
}

// Checks whether a displayed number maps to a value from 0 to 1, trying a little above it and then
// a little below. For 5 the probes are 5.01 and 4.99, so a number at one end of the range can
// still match from the inner side.
bool ParameterContextMenu::valueForNumber(int tag, double number, float& value) const
{
    if (master == nullptr) return false;
    for (const double probe : {number + 0.01, number - 0.01})
    {
        const float v = master->findValueForDisplay(float(probe), tag, 0.0f, 1.0f);
        if (v >= 0.0f && v <= 1.0f)
        {
            value = v;
            return true;
        }
    }
    return false;
}

// Takes the number in the typed text, converts it to the parameter's value and sends it up as if a
// control had changed. False means nothing was sent: no engine, no valid tag, no text, no number,
// or a number outside the parameter's range.
bool ParameterContextMenu::commitValueText(int tag, const char* text)
{
    if (master == nullptr || tag < 0 || text == nullptr) return false;
    XjString typed(text);
    const float number = typed.findFirstFloat();
    if (number == kNoNumber) return false;
    const float value = master->findValueForDisplay(number, tag, 0.0f, 1.0f);
    // Written as a negated range test so that a NaN is refused as well.
    if (!(value >= 0.0f && value <= 1.0f)) return false;
    // A temporary control of no size carries just the tag and value; it lives only for this call,
    // so a receiver must not keep the pointer.
    CControl change(CRect(0, 0, 0, 0), this, tag);
    change.setValue(value);
    // The base class is named on purpose: this class's own valueChanged handles only popup menus
    // and would drop the plain control.
    GOPane::valueChanged(nullptr, &change);
    return true;
}

//==============================================================================
void ParameterContextMenu::controlMenuChosen(CDrawContext*, CControl* control, int32_t choice)
{
    // Noted before perform runs, because mouseClicked needs it later to tell whether typed entry
    // was chosen.
    chosenCommand = choice;
    perform(control != nullptr ? control : target, choice);
}

// Repeats the checks that prepare used for greying, so a command that does not suit the control
// does nothing.
void ParameterContextMenu::perform(CControl* control, int command)
{
    const Location at = locate(control);
    switch (command)
    {
    case kResetToDefault:
        if (control == nullptr || at.tag < 0 || at.kind == kKindPresetMenu) return;
        // One complete gesture for the host: begin, the value, the change up the chain, end.
        control->beginEdit();
        control->setValue(control->getDefaultValue());
        control->setDirty(true);
        if (control->getListener() != nullptr) control->getListener()->valueChanged(nullptr, control);
        control->endEdit();
        return;
    case kShowModulation:
        if (at.part >= 0 && routeCount > 0) services->showModulationRoute(at.part, at.localId, 0);
        return;
    case kUnmodulate:
        if (at.part < 0 || routeCount == 0) return;
        // A single route goes without a question; two or more need the user's consent.
        if (routeCount >= 2 && !askConfirmation("Remove all mod routings for this parameter?", kDialogKindOkCancel, "Caution")) return;
        services->removeModulations(at.part, at.localId);
        {
            // The state is read again because routes may remain after the removal; routeCount is
            // brought up to date and the first remaining route is shown.
            bool isTarget = false;
            services->modulationState(at.part, at.localId, isTarget, routeCount);
            if (routeCount > 0) services->showModulationRoute(at.part, at.localId, 0);
        }
        return;
    case kCcLearn:
    case kCcLearnInverted:
        if (at.kind == kKindPresetMenu) return;
        armLearn(control, kLearnController, command == kCcLearnInverted, true, "Touch HW control for ");
        return;
    case kNoteLearn:
    case kNoteLearnInverted:
        if (at.kind == kKindNoNotes || at.kind == kKindPresetMenu) return;
        armLearn(control, kLearnNote, command == kNoteLearnInverted, false, "Play note for ");
        return;
    case kProgramChangeLearn:
        if (at.kind != kKindProgramChange) return;
        armLearn(control, kLearnProgramChange, false, false, "Touch HW control for ");
        return;
    case kHostAutomation:
        enableHostAutomation(control);
        return;
    case kUnlearn:
        unlearn(control);
        return;
    case kLearnReport:
        services->showLearnReport();
        return;
    case kCopyLearns:
    {
        if (at.tag < 0) return;
        XjString result;
        if (at.part < 0)
            result = "Copy learns only works on per-part parameters.  This is not a per-part parameter.";
        else
            services->copyLearnsToOtherLayers(at.tag, result);
        if (result.getText() != nullptr && result.getText()[0] != 0) notice(result.getText());
        return;
    }
    case kCaptureLearn:
    case kCaptureActivation:
        if (MidiLearnManager* table = learns(); table != nullptr && at.tag >= 0)
        {
            // A file menu is captured by the text of its current entry.
            const std::string text = fileMenuText(control);
            // A refused capture has told the user why; nothing waits for a control then.
            const bool armed = table->startCaptureLearn(at.tag, text.empty() ? nullptr : text.c_str(),
                                                        command == kCaptureLearn ? 0 : 1, nullptr);
            if (armed && command == kCaptureLearn)
            {
                XjString name, text("Capture HW control for ");
                parameterName(at.tag, name);
                text.append(name.getText());
                show(text.getText(), true);
            }
        }
        return;
    case kCaptureDelete:
        if (MidiLearnManager* table = learns(); table != nullptr && at.tag >= 0 && master != nullptr)
        {
            if (!askConfirmation("This will delete a single capture.  Use plugin GUI to set the plugin parameter to "
                                 "the unwanted parameter value before proceeding. (If there are multiple captures "
                                 "for that parameter value, you must also set the MIDI CC control to the specific "
                                 "CC choice.)  Proceed?",
                                 kDialogKindOkCancel, "Caution"))
                return;
            // The parameter's current value selects which capture to delete, which is why the
            // question above asks the user to set it first. A nonzero answer means none was
            // removed.
            if (table->removeCapture(at.tag, false, nullptr, master->getParameter(at.tag)) != 0)
                notice("Unable to delete the capture-learn");
        }
        return;
    case kEndless:
        toggleEndless(control);
        return;
    default:
        // Enter Parameter Value is handled when the menu has closed; the submenu holders choose nothing.
        return;
    }
}

// Shows the prompt, starts a learn of the given kind and then names the parameter it is for.
// Nothing is shown or started without a learn table or a valid tag.
void ParameterContextMenu::armLearn(CControl* control, int kind, bool inverted, bool withChoices, const char* prompt)
{
    MidiLearnManager* table = learns();
    const int tag = control != nullptr ? control->getTag() : -1;
    if (table == nullptr || tag < 0) return;
    XjString name, text(prompt);
    parameterName(tag, name);
    text.append(name.getText());
    show(text.getText(), true);
    // A count below 2 offers no choice and is passed on as 0.
    const int choices = withChoices ? choiceCount(control) : 0;
    table->beginLearn(inverted, kind);
    table->assignLearnTarget(tag, nullptr, choices >= 2 ? choices : 0);
}

// Takes the first free automation id and records it as a learn under learnId, while the message
// names the parameter by its tag. Ends silently when no id is free.
void ParameterContextMenu::enableHostAutomation(CControl* control)
{
    MidiLearnManager* table = learns();
    const Location at = locate(control);
    if (table == nullptr || at.tag < 0 || at.kind == kKindPresetMenu) return;
    const int slot = table->firstFreeHostAutomationId();
    if (slot < 0) return;
    table->addLearn(at.learnId, kLearnHostAutomation, slot, 0, false, false, false, nullptr, choiceCount(control));
    // The id is read back from the table, so the message and the title update happen only if the
    // learn was really stored.
    const int id = table->getHostAutomationIdForParam(at.learnId);
    if (id < 0) return;
    XjString name;
    parameterName(at.tag, name);
    name.appendFormat(" Automated, ID=%d", id);
    show(name.getText(), false);
    services->parameterTitlesChanged();
}

// Clears the learns under the tag and, where it differs, under learnId too; otherwise a host
// automation learn kept there would survive.
void ParameterContextMenu::unlearn(CControl* control)
{
    MidiLearnManager* table = learns();
    const Location at = locate(control);
    if (table == nullptr || at.tag < 0) return;
    table->removeLearnsForParam(at.tag);
    if (at.learnId != at.tag && at.learnId >= 0) table->removeLearnsForParam(at.learnId);
    XjString name, text("Unlearned ");
    parameterName(at.tag, name);
    text.append(name.getText());
    show(text.getText(), false);
}

void ParameterContextMenu::toggleEndless(CControl* control)
{
    MidiLearnManager* table = learns();
    const int tag = control != nullptr ? control->getTag() : -1;
    if (table == nullptr || tag < 0) return;
    const int endless = table->toggleEndless(tag);
    // A negative answer means that no learn was found; zero is off and other values are on.
    if (endless < 0)
    {
        notice("Could not find a MIDI learning to toggle endless behavior");
        return;
    }
    XjString text;
    text.appendFormat("Endless changed to %s", endless != 0 ? "On" : "Off");
    show(text.getText(), false);
}

//==============================================================================
void ParameterContextMenu::valueChanged(CDrawContext*, CControl* control)
{
    // The control passed in is the list that was picked from, so the parameter comes from target
    // instead.
    const Location at = locate(target);
    auto* list = dynamic_cast<GOPopupMenu*>(control);
    if (list == nullptr) return;
    const int item = list->getSelectedIndex();
    if (list == modulateList)
    {
        const CMenuItem* chosen = modulateList->getItem(item);
        // The entries that hold submenus are skipped: index 11 would otherwise be taken as source
        // 11, the first of controllerList.
        if (at.part < 0 || item < 0 || (chosen != nullptr && chosen->getSubmenu() != nullptr)) return;
        services->addModulation(at.part, at.localId, item);
    }
    else if (list == controllerList)
    {
        // The offset is the number of plain sources in modulateList and must grow with it: item 2,
        // Pitch Bender, becomes source 13.
        if (at.part >= 0 && item >= 0) services->addModulation(at.part, at.localId, item + 11);
    }
    else if (list == allSourcesList)
    {
        // The offset of 10000 keeps picks from the full list apart from the numbers 0 to 21 of the
        // two short lists.
        if (at.part >= 0 && item >= 0) services->addModulation(at.part, at.localId, 10000 + item);
    }
    else if (list == routeList)
    {
        if (at.part >= 0 && item >= 0) services->showModulationRoute(at.part, at.localId, item);
    }
    else if (list == nrpnList)
        chooseNrpn(item);
    else if (list == flexList)
        chooseFlex(item);
}

// Items 0 and 1 learn the clicked parameter, item 1 inverted. Items 2 to 5 learn a flex position
// of the effect slot that the clicked parameter belongs to, and are refused outside the effects
// rack.
void ParameterContextMenu::chooseNrpn(int item)
{
    MidiLearnManager* table = learns();
    const Location at = locate(target);
    if (table == nullptr || at.tag < 0 || item < 0) return;
    if (hostIsLive()) notice("NRPN is not supported by Ableton Live.");
    int param = at.tag;
    if (item >= 2)
    {
        int first = -1;
        if (!services->effectSlotOf(at.tag, first))
        {
            notice("Flex-learn only works for FX rack parameters");
            return;
        }
        // exchange answers the previous state while setting the flag, so the notice appears only
        // on the first pass.
        if (!nrpnFlexNoticeShown.exchange(true))
            notice("It does not matter which Nimbra control you clicked on; the important thing is the MIDI menu "
                   "choice 1st, 2nd, 3rd,etc.  Each effect slot/unit can have up to four flex-learns.   You can "
                   "flex-learn effects knobs, but not menus.  You can only flex-learn with CC controls, not MIDI "
                   "notes.");
        // Positions 1 to 4 are items 2 to 5, hence parameters first + 2 to first + 5, the same
        // ones chooseFlex reaches.
        param = first + item;
    }
    if (!nrpnNoticeShown.exchange(true))
        notice("This is for synths in NRPN mode.  After dismissing this dialog, you have 2 seconds to move the synth "
               "control through its full range of motion.  You can move it quickly, but pause momentarily at the "
               "extremes.  If result is not satisfactory:  unlearn, then try again.");
    // Started after the notices, since the text promises two seconds from their dismissal. The
    // last argument is the flex position, 1 to 4, or 0 for a plain learn: item 3 passes 2.
    table->startRangeTrainingLearn(param, choiceCount(target), item == 1, item >= 2 ? item - 1 : 0);
}

// Learns a flex position without range training. The clicked parameter serves only to find its
// effect slot.
void ParameterContextMenu::chooseFlex(int item)
{
    MidiLearnManager* table = learns();
    const Location at = locate(target);
    if (table == nullptr || at.tag < 0 || item < 0) return;
    int first = -1;
    if (!services->effectSlotOf(at.tag, first))
    {
        notice("Can only do flex-learn on Effects rack parameters");
        return;
    }
    if (!flexNoticeShown.exchange(true))
        notice("It does not matter which Nimbra control you clicked on; the important thing is the MIDI menu choice "
               "1st, 2nd, 3rd,etc.  Each effect slot/unit can have up to four flex-learns.  Okay to use CC or note.  "
               "Okay to learn knobs & menus.");
    table->beginLearn(false, -1);
    // This list has no plain learns in front, so 2 is added to the item: "1st Most Important" is
    // item 0 and gives first + 2.
    table->assignLearnTarget(first + 2 + item, nullptr, 0);
}
