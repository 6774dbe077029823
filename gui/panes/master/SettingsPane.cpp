/*
 * Builds the settings page and keeps its menus in step with two stores, the preferences and the
 * master engine's parameters. Choices enter through valueChanged(), which tells controls apart by
 * pointer and hands the involved ones to helpers; parameter changes come back through
 * setParameterValue(). Tuning and scale choices end in syncTuningControls(), which rereads the
 * store the scope names. Controller slots run a learn cycle: slotChosen() marks the waiting slot,
 * learnAssignmentChanged() may note a result from another thread, and idle() completes it through
 * learnAssigned(). Master engine and services may be null; steps that need them are then skipped.
 */
#include "gui/panes/master/SettingsPane.h"

#include "gui/panes/common/PageCaptionArt.h"
#include "gui/panes/common/StartPage.h"
#include "engine/part/CLocaleFormat.h"
#include "engine/part/ModControllerMap.h"
#include "engine/part/PartModSources.h"
#include "engine/part/XjEngine.h"
#include "engine/modulation/ModMatrix.h"
#include "foundation/CLocaleNumbers.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace
{
constexpr const char* kSetGeneral = "General";
constexpr const char* kControllerScope = "ModControllerMap";
constexpr const char* kLayerSwitchPref = "BrumeStyleSwitchLayerOnAct_v2";
constexpr const char* kBrowserFolderPref = "StartupBrowserDirectory_v2";
constexpr const char* kAllLibraries = "All Halcyra";
constexpr int kSetControlChange = 176;

// Columns and rows of the page, relative to its origin: where its background image names them.
constexpr int kSetCol1 = SystemPageArt::kCol1, kSetCol2 = SystemPageArt::kCol2, kSetCol3 = SystemPageArt::kCol3,
              kSetCol4 = SystemPageArt::kCol4;
constexpr int kSetTop = SystemPageArt::kTop;
constexpr int kSetRowPitch = SystemPageArt::kRowPitch, kSetSlotPitch = SystemPageArt::kSlotPitch;

// Indexed by slot number. The texts are also the keys given to ModMatrix::sourceDisplayName(), so
// changing one changes a lookup and not just a label.
const char* const kSetSlotNames[SettingsPane::kSlotCount] = {"Wheel",   "After", "Bender", "Breath", "Foot",   "Expres",
                                                          "Sustain", "Sost",  "Soft",   "Legato", "User CC"};
// Menu index to parameter value. The two happen to be equal, but valueChanged() goes through this
// table, so entries can be reordered here.
const int kRoundRobinChoices[4] = {0, 1, 2, 3};

// Text that is no number reads as 0, which is the "Global" scope; def counts only when the
// preference is not stored.
int readSettingScope(const char* name, const char* def)
{
    XjString text;
    getPreference(kSetGeneral, name, text, def);
    return std::atoi(text.getText());
}

void writeSettingScope(const char* name, int scope)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", scope);
    setPreference(kSetGeneral, name, text, true);
}

// The bounds are exclusive: 220 and 880 themselves, like unreadable text, give 440.
float readMasterTunePreference()
{
    XjString text;
    getPreference(kSetGeneral, "MasterTune", text, "440");
    const double hz = parseDoubleC(text.getText());
    return hz > 220.0 && hz < 880.0 ? static_cast<float>(hz) : 440.0f;
}

/** The file name of a path without its folder and extension. */
std::string settingFileName(const std::string& path)
{
    // The folder is cut off before the dot is searched, so a dot in a folder name cannot shorten
    // the result. "a/b.c/Just.x.tun" gives "Just.x".
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A leading dot is part of the name, not an extension: ".tun" stays ".tun" instead of becoming
    // empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}
} // namespace

//==============================================================================
SettingsPane::SettingsPane(int x, int y, GOControlListener* parent, CBitmap* onOff, XjEngine* masterEngine,
                           SettingsPaneServices* paneServices, const char* startPageName,
                           const std::vector<std::string>& shownPages, const std::vector<std::string>& stored,
                           bool remoteControl, int product)
    : GOPane(parent, -1), master(masterEngine), services(paneServices),
      startPagePreference(startPageName != nullptr ? startPageName : ""), storedPages(stored), productFlag(product),
      onOffBitmap(onOff)
{
    // Held for the pane's whole life and released in the destructor; makeOnOffMenu() uses it for
    // each switch below.
    if (onOffBitmap != nullptr) onOffBitmap->remember();
    addPageArt(this, x, y, SystemPageArt::kImage, SystemPageArt::kPlace);

    // Left: the memory limit and the two streaming sliders.
    memoryMenu = addMenu(new GOPopupMenu(x + kSetCol1, y + kSetTop, this, -1, false, false, 0, 209), false);
    memoryMenu->addEntry("No limit on Sample Memory");
    memoryMenu->addEntry("Process limit");
    // The label must agree with memoryLimitForEntry(): entry 2 reads "0.25 gb limit" and entry 5
    // "1.00 gb limit", (5 - 1) * 0.25.
    for (int i = 2; i < kMemoryEntries; ++i)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.2f gb limit", (i - 1) * 0.25);
        memoryMenu->addEntry(text);
    }
    memoryMenu->setCurrentIndex(0, 0);
    streamBuffer = new GOHorizSlider(x + kSetCol1, y + kSetTop + SystemPageArt::kBufferRow, this, kStreamBufferId, 0, 0, 0, nullptr,
                                     GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0, 0, 0, 180, nullptr,
                                     nullptr, nullptr, nullptr, false, nullptr, nullptr, false);
    streamBuffer->setDefaultValue(0.5f);
    addControlAndRegister(streamBuffer);
    streamBrake = new GOHorizSlider(x + kSetCol1, y + kSetTop + SystemPageArt::kBrakeRow, this, kStreamBrakeId, 0, 0, 0, nullptr,
                                    GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0, 0, 0, 180, nullptr,
                                    nullptr, nullptr, nullptr, false, nullptr, nullptr, false);
    streamBrake->setDefaultValue(0.1f);
    addControlAndRegister(streamBrake);

    // Second column: master tune and tuning file, each with its scope.
    tuneMenu = new GOPopupMenuWithUpDownArrows(x + kSetCol2, y + kSetTop, this, kMasterTuneId, 152, 0, 1, 0, nullptr,
                                               nullptr, nullptr);
    // The entry's text ends 2 pixels before the arrows, which stand at the right end of the width.
    if (GOArrowPair* arrows = tuneMenu->getArrows(); arrows != nullptr && arrows->getArea().getWidth() > 0)
        tuneMenu->resize(std::max(int(arrows->getArea().left) - (x + kSetCol2) - 2, 1), -1);
    for (int i = 0; i < kTuneEntries; ++i)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%d Hz", kLowestTune + i);
        tuneMenu->addEntry(text);
    }
    tuneMenu->addToContainer(this);
    tuningScopeMenu = addMenu(new GOPopupMenu(x + kSetCol2 + 160, y + kSetTop, this, -1, false, false, 0, 72), false);
    tuningScopeMenu->addEntry("Global");
    tuningScopeMenu->addEntry("Multi");
    // The scale controls do not exist yet, so this call sets only the tuning half; the call after
    // the scale menu is filled sets both. tuneMenu must have its entries by now, since its index
    // is set here.
    syncTuningControls();
    scaleDisplay = new GOTextDisplay(x + kSetCol2, y + kSetTop + 40, 152, 20, this, -1, 1, 0);
    addControl(scaleDisplay);
    scaleScopeMenu = addMenu(new GOPopupMenu(x + kSetCol2 + 160, y + kSetTop + 40, this, -1, false, false, 0, 72), false);
    scaleScopeMenu->addEntry("Global");
    scaleScopeMenu->addEntry("Multi");
    scaleScopeMenu->addEntry("Patch");
    syncTuningControls();

    // Third column: the seven menus.
    int row = y + kSetTop;
    // Has no parameter behind it: the tag is -1 and the state lives in a preference alone. The
    // menu starts at OFF, and only a stored "yes", in upper or lower case, or no stored value
    // turns it on.
    layerSwitchMenu = makeOnOffMenu(x + kSetCol3, row, -1);
    XjString text;
    getPreference(kSetGeneral, kLayerSwitchPref, text, "yes");
    if (strcasecmp(text.getText(), "yes") == 0) layerSwitchMenu->setValue(1.0f);
    row += kSetRowPitch;
    tabSyncMenu = makeOnOffMenu(x + kSetCol3, row, kSyncTabsId);
    row += kSetRowPitch;
    roundRobinMenu = addMenu(new GOPopupMenu(x + kSetCol3, row, this, kRoundRobinId, false, false, 0, 113), true);
    for (const char* entry : {"No variation", "Random", "Random full cycle", "Sequential"})
        roundRobinMenu->addEntry(entry);
    row += kSetRowPitch;
    startPageMenu = addMenu(new GOPopupMenu(x + kSetCol3, row, this, -1, false, false, 0, 113), false);
    // shownPages and storedPages run in parallel: entry i shows the first list's text, while the
    // second list's text is what is compared and stored. Both lists must keep the same order.
    for (const std::string& page : shownPages) startPageMenu->addEntry(page.c_str());
    // Leaves nothing selected in case no stored page matches below.
    startPageMenu->setCurrent(-1);
    text = "";
    getPreference(kSetGeneral, startPagePreference.c_str(), text);
    // The menu shows the page the part editor opens on, also when none is stored.
    const std::string opened = startPageOpenedFor(text.getText());
    for (size_t i = 0; i < storedPages.size() && int(i) < startPageMenu->getEntryCount(); ++i)
        if (storedPages[i] == opened)
        {
            startPageMenu->setCurrentIndex(int(i), 0);
            break;
        }
    row += kSetRowPitch;
    browserFolderMenu = addMenu(new GOPopupMenu(x + kSetCol3, row, this, -1, false, false, 0, 113), false);
    browserFolderMenu->addEntry("All");
    browserFolderMenu->addEntry(productFlag != 0 ? "Factory" : kAllLibraries);
    if (productFlag == 0) browserFolderMenu->addEntry("Auto Recall");
    browserFolderMenu->addEntry("-");
    std::vector<std::string> libraries = services != nullptr ? services->libraryNames() : std::vector<std::string>{};
    // With the product flag set, only the library named "User" is offered; the other libraries are
    // dropped before sorting.
    if (productFlag != 0)
        libraries.erase(std::remove_if(libraries.begin(), libraries.end(),
                                       [](const std::string& name) { return name != "User"; }),
                        libraries.end());
    std::sort(libraries.begin(), libraries.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const std::string& library : libraries) browserFolderMenu->addEntry(library.c_str());
    text = "";
    getPreference(kSetGeneral, kBrowserFolderPref, text, kAllLibraries);
    std::string folder = text.getText();
    // A stored but empty folder counts as all libraries, the same as a missing preference.
    if (folder.empty()) folder = kAllLibraries;
    // The preference keeps one text for all libraries in either product. Only the menu says
    // "Factory" when the flag is set, and valueChanged() turns it back before storing.
    if (productFlag != 0 && folder == kAllLibraries) folder = "Factory";
    for (int i = 0; i < browserFolderMenu->getEntryCount(); ++i)
    {
        XjString entry;
        // Compared without regard to case, as the sort above. A folder whose library is gone
        // matches no entry and leaves the menu's selection as it was.
        if (browserFolderMenu->getEntryText(i, entry, false) && strcasecmp(entry.getText(), folder.c_str()) == 0)
        {
            browserFolderMenu->setCurrentIndex(i, 0);
            break;
        }
    }
    row += kSetRowPitch;
    customTabResetMenu = makeOnOffMenu(x + kSetCol3, row, kCustomTabResetId);
    row += kSetRowPitch;
    if (remoteControl) remoteControlMenu = makeOnOffMenu(x + kSetCol3, row, kRemoteControlId);

    // Right: the controller slots.
    for (int i = 0; i < kSlotCount; ++i)
    {
        auto* menu = addMenu(new GOPopupMenu(x + kSetCol4, y + kSetTop + kSetSlotPitch * i, this, -1, false, false, 0, 109),
                             false);
        menu->setViewSize(CRect(x + kSetCol4, y + kSetTop + kSetSlotPitch * i, x + kSetCol4 + 109,
                                y + kSetTop + kSetSlotPitch * i + 22), false);
        // The order of the two entries matters: slotChosen() takes index 1 as the reset and
        // anything else as a request to learn.
        menu->addEntry("Move MIDI Controller");
        char reset[48];
        std::snprintf(reset, sizeof(reset), "Reset to %s", defaultSourceText(i).c_str());
        menu->addEntry(reset);
        // Must be stored before refreshSlotText(), which finds the menu through getSlotMenu() and
        // does nothing for a null one.
        slotMenus[size_t(i)] = menu;
        refreshSlotText(i);
    }
}

SettingsPane::~SettingsPane()
{
    // Comes first so that the learn table no longer holds this pane as a listener while its
    // controls go away.
    stopListening();
    // tuneMenu was added with addToContainer() rather than addMenu(), so it leaves by the matching
    // call before the other controls are deleted.
    tuneMenu->removeFromContainer(this);
    deleteControls();
    if (onOffBitmap != nullptr) onOffBitmap->forget();
}

// Registered menus are those whose tag names a parameter. The others are given tag -1 and are
// recognised by pointer in valueChanged(). The menu is handed back so that callers can create, add
// and keep it in one expression.
GOPopupMenu* SettingsPane::addMenu(GOPopupMenu* menu, bool registered)
{
    if (registered)
        addControlAndRegister(menu);
    else
        addControl(menu);
    return menu;
}

// A tag of 0 or more registers the menu as a parameter control; -1 leaves it to the caller to load
// and store the state. Without a bitmap a plain menu of the same width, 113, takes its place.
GOPopupMenu* SettingsPane::makeOnOffMenu(int x, int y, int tag)
{
    auto* menu = onOffBitmap != nullptr ? new GOPopupMenu(x, y, this, tag, onOffBitmap)
                                        : new GOPopupMenu(x, y, this, tag, false, false, 0, 113);
    menu->setViewSize(CRect(x, y, x + 113, y + 20), false);
    menu->addEntry("OFF");
    menu->addEntry("ON");
    menu->setCurrentIndex(0, 0);
    return addMenu(menu, tag >= 0);
}

// Null for a slot out of range, so refreshSlotText() can be called with any number.
GOPopupMenu* SettingsPane::getSlotMenu(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? slotMenus[size_t(slot)] : nullptr;
}

int SettingsPane::indexOfSlotMenu(const CControl* control) const
{
    for (int i = 0; i < kSlotCount; ++i)
        if (slotMenus[size_t(i)] == control) return i;
    return -1;
}

//==============================================================================
double SettingsPane::memoryLimitForEntry(int i)
{
    // Entries 0 and 1 are markers, not sizes: 0 means no limit and -1 the process limit. From
    // entry 2 on the limit is a number of steps, entry 4 being three of them.
    if (i <= 0) return 0.0;
    if (i == 1) return -1.0;
    return (i - 1) * kMemoryStep;
}

int SettingsPane::entryForMemoryLimit(double bytes)
{
    // Zero is tested with a tolerance and before the sign, so a tiny negative value still reads as
    // no limit.
    if (std::fabs(bytes) < 0.001) return 0;
    if (bytes < 0.0) return 1;
    const double steps = std::floor((bytes / 1073741824.0 - 0.25) * 4.0 + 0.5);
    return int(std::clamp(steps + 2.0, 2.0, double(kMemoryEntries - 1)));
}

const char* SettingsPane::defaultSourceName(int slot)
{
    return slot >= 0 && slot < kSlotCount ? kSetSlotNames[slot] : "";
}

// Names a source as seen from one slot. The slot's own standard source wins, then the two kinds
// without a controller number, then the first slot whose standard controller has this number. A
// controller no slot has as standard reads by number, such as "CC 90"; an unknown kind falls back
// to the slot's standard text.
std::string SettingsPane::sourceName(int slot, int kind, int number)
{
    ModControllerMap defaults;
    setDefaultControllerAssignments(defaults, slot);
    const ModControllerMap::Entry standard = defaults.getEntry(slot);
    // The number is compared for control changes only; for another kind it carries no meaning here
    // and must not prevent the match.
    if (standard.kind == kind && (kind != kSetControlChange || standard.number == number)) return defaultSourceText(slot);
    if (kind == 208) return ModMatrix::sourceDisplayName("After");
    if (kind == 224) return ModMatrix::sourceDisplayName("Bender");
    if (kind == kSetControlChange)
    {
        // A controller that is another slot's standard one reads by that slot's name.
        for (int i = 0; i < kSlotCount; ++i)
        {
            // Filled in for slot i just before it is read; the map is reused and so far holds only
            // the slots asked for.
            setDefaultControllerAssignments(defaults, i);
            if (defaults.getEntry(i).kind == kSetControlChange && defaults.getEntry(i).number == number)
                return defaultSourceText(i);
        }
        return "CC " + std::to_string(number);
    }
    return defaultSourceText(slot);
}

std::string SettingsPane::defaultSourceText(int slot)
{
    if (slot < 0 || slot >= kSlotCount) return "";
    // The long name of the slot's source; the user slot's name is already whole.
    const char* name = ModMatrix::sourceDisplayName(kSetSlotNames[slot]);
    // An empty display name means the matrix has none for this key, so the short slot name is
    // shown instead.
    if (name[0] == 0) name = kSetSlotNames[slot];
    ModControllerMap defaults;
    setDefaultControllerAssignments(defaults, slot);
    const ModControllerMap::Entry standard = defaults.getEntry(slot);
    // A standard controller puts its number first: number 64 with the name "Sustain" would read
    // "64 Sustain". Other kinds show the name alone.
    return standard.kind == kSetControlChange ? std::to_string(standard.number) + " " + name : std::string(name);
}

//==============================================================================
void SettingsPane::valueChanged(CDrawContext* context, CControl* control)
{
    // A null control is dropped before the pointer comparisons, where it could equal a menu that
    // was not created, such as the optional remote control menu.
    if (control == nullptr) return;
    if (control == memoryMenu)
    {
        memoryChosen();
        return;
    }
    // tuneMenu carries the master tune's tag, but its choice is an index and not hertz. It
    // therefore returns before the base class sees it, and tuneChosen() passes the pitch on
    // itself.
    if (control == tuneMenu)
    {
        tuneChosen();
        return;
    }
    if (control == tuningScopeMenu)
        tuningScopeChosen();
    else if (control == scaleScopeMenu)
        scaleScopeChosen();
    else if (control == layerSwitchMenu)
        setPreference(kSetGeneral, kLayerSwitchPref, layerSwitchMenu->getValue() > 0.01f ? "yes" : "no", true);
    else if (control == startPageMenu)
    {
        const int i = startPageMenu->getSelectedIndex();
        // Guards against no selection (-1) and against more shown pages than stored ones.
        if (i >= 0 && i < int(storedPages.size()))
            setPreference(kSetGeneral, startPagePreference.c_str(), storedPages[size_t(i)].c_str(), true);
    }
    else if (control == browserFolderMenu)
    {
        XjString entry;
        if (browserFolderMenu->getEntryText(browserFolderMenu->getSelectedIndex(), entry, false))
        {
            std::string folder = entry.getText();
            // Undoes the constructor's renaming, so the stored text does not depend on the product
            // flag.
            if (productFlag != 0 && folder == "Factory") folder = kAllLibraries;
            setPreference(kSetGeneral, kBrowserFolderPref, folder.c_str(), true);
        }
    }
    else if (control == roundRobinMenu)
    {
        // No selection (-1) becomes 0, "No variation", which keeps the table index in range.
        const int i = std::clamp(roundRobinMenu->getSelectedIndex(), 0, 3);
        if (master != nullptr) master->setParameter(kRoundRobinId, intToParam(kRoundRobinChoices[i]));
    }
    else if (control == remoteControlMenu)
    {
        if (remoteControlMenu->getValue() > 0.01f && services != nullptr) services->startRemoteControl();
    }
    else if (const int slot = indexOfSlotMenu(control); slot >= 0)
        slotChosen(slot);
    GOPane::valueChanged(context, control);
}

void SettingsPane::setParameterValue(int tag, float value)
{
    // The incoming value is not used: under the global scope the pitch comes from the preference,
    // so the display is reread from the store in force.
    if (tag == kMasterTuneId)
    {
        syncTuningControls();
        return;
    }
    // memoryMenu has tag -1 and cannot be found by this parameter's tag, so its entry is set by
    // hand from the limit in bytes.
    if (tag == kMemoryLimitId)
        memoryMenu->setCurrentIndex(entryForMemoryLimit(value), 0);
    // Choices above 999 are shown as choice 0, "No variation".
    if (tag == kRoundRobinId && paramToInt(value) > 999) value = intToParam(0);
    GOPane::setParameterValue(tag, value);
}

void SettingsPane::memoryChosen()
{
    const int i = memoryMenu->getSelectedIndex();
    const double limit = memoryLimitForEntry(i);
    // Only real sizes are compared with the memory in use. The process limit is -1 and would
    // otherwise be below any usage and be refused.
    if (i >= 2 && services != nullptr && limit < services->sampleMemoryInUse())
    {
        if (master != nullptr) master->displayMessage("Cannot set memory limit below current memory usage", 1);
        memoryMenu->setCurrentIndex(0, 0);
        return;
    }
    // The menu has no parameter tag and holds an index, so a temporary control carries the tag and
    // the limit to the base class in its place.
    SignalControl signal(kMemoryLimitId, float(limit));
    GOPane::valueChanged(nullptr, &signal);
}

void SettingsPane::tuneChosen()
{
    const float hz = float(kLowestTune + std::clamp(tuneMenu->getSelectedIndex(), 0, kTuneEntries - 1));
    // The scope decides where the pitch is kept: the preference for global, the master engine's
    // parameter otherwise. Either way it is applied at once, and the closing sync shows what was
    // really stored.
    if (readSettingScope("TuningScope", "0") == 0)
    {
        XjString text;
        appendFormatC(text, "%5.5f", double(hz));
        setPreference(kSetGeneral, "MasterTune", text.getText(), true);
    }
    else if (master != nullptr)
        master->setParameter(kMasterTuneId, hz);
    if (services != nullptr) services->applyMasterTune(hz);
    syncTuningControls();
}

void SettingsPane::tuningScopeChosen()
{
    writeSettingScope("TuningScope", std::max(0, tuningScopeMenu->getSelectedIndex()));
    // The scope is stored first, and this sync then moves tuneMenu to the pitch kept under the new
    // scope. The next step reads that menu, so without this call the old scope's pitch would be
    // applied. A pitch between entries is applied rounded: 442.5 becomes 443.
    syncTuningControls();
    if (services != nullptr)
        services->applyMasterTune(float(kLowestTune + std::max(0, tuneMenu->getSelectedIndex())));
    syncTuningControls();
}

void SettingsPane::scaleScopeChosen()
{
    // Written before applyScaleByScope(), which is handed no scope of its own.
    writeSettingScope("ScaleScope", std::max(0, scaleScopeMenu->getSelectedIndex()));
    if (services != nullptr) services->applyScaleByScope();
    syncTuningControls();
}

// Only reads the stores and updates the controls, so it can follow any change. Each half is
// skipped while its controls are missing, which the constructor relies on.
void SettingsPane::syncTuningControls()
{
    if (tuningScopeMenu != nullptr)
    {
        const int scope = readSettingScope("TuningScope", "0");
        tuningScopeMenu->setCurrentIndex(std::clamp(scope, 0, 1), 0);
        float hz = 440.0f;
        if (scope == 0)
            hz = readMasterTunePreference();
        else if (scope == 1 && master != nullptr)
            hz = master->getParameter(kMasterTuneId);
        // Rounded to a whole hertz, then clamped, so a pitch outside the menu's range shows as its
        // first or last entry.
        const int index = int(std::lround(hz)) - kLowestTune;
        tuneMenu->setCurrentIndex(std::clamp(index, 0, kTuneEntries - 1), 0);
    }
    if (scaleScopeMenu != nullptr && scaleDisplay != nullptr)
    {
        const int scope = std::clamp(readSettingScope("ScaleScope", "2"), 0, 2);
        scaleScopeMenu->setCurrentIndex(scope, 0);
        // Under the patch scope (2) no single scale can be named, so the display shows dashes and
        // takes no mouse.
        scaleDisplay->setMouseEnabled(scope != 2);
        if (scope == 0)
        {
            XjString name;
            getPreference(kSetGeneral, "ScaleName", name, "Equal Temperament");
            scaleDisplay->setText(settingFileName(name.getText()).c_str());
        }
        else if (scope == 1)
            scaleDisplay->setText(settingFileName(services != nullptr ? services->multiScaleName() : "").c_str());
        else
            scaleDisplay->setText("----");
    }
}

//==============================================================================
void SettingsPane::refreshSlotText(int slot)
{
    GOPopupMenu* menu = getSlotMenu(slot);
    if (menu == nullptr) return;
    ModControllerMap* map = services != nullptr ? services->controllerMap() : nullptr;
    ModControllerMap defaults;
    setDefaultControllerAssignments(defaults, slot);
    // Without a controller map the slot shows its standard source. Setting the text also replaces
    // the waiting text left by slotChosen().
    const ModControllerMap::Entry entry = map != nullptr ? map->getEntry(slot) : defaults.getEntry(slot);
    menu->setDisplayText(sourceName(slot, entry.kind, entry.number).c_str());
    menu->setDirty();
}

void SettingsPane::setSlotSource(int slot, int kind, int number)
{
    // A negative kind asks for the slot's standard source. It is resolved here, so the map and the
    // preferences receive a real kind and number and not the marker.
    if (kind < 0)
    {
        ModControllerMap defaults;
        setDefaultControllerAssignments(defaults, slot);
        kind = defaults.getEntry(slot).kind;
        number = defaults.getEntry(slot).number;
    }
    if (ModControllerMap* map = services != nullptr ? services->controllerMap() : nullptr)
        map->setEntry(slot, kind, number);
    // The preferences are written even when there is no map. Slot 3 uses the keys "kind_3" and
    // "value1_3".
    char name[24], value[16];
    std::snprintf(name, sizeof(name), "kind_%d", slot);
    std::snprintf(value, sizeof(value), "%d", kind);
    setPreference(kControllerScope, name, value, false);
    std::snprintf(name, sizeof(name), "value1_%d", slot);
    std::snprintf(value, sizeof(value), "%d", number);
    setPreference(kControllerScope, name, value, true);
}

void SettingsPane::slotChosen(int slot)
{
    GOPopupMenu* menu = slotMenus[size_t(slot)];
    if (menu->getSelectedIndex() == 1)
    {
        setSlotSource(slot, -1, 0);
        refreshSlotText(slot);
        return;
    }
    // One slot waits at a time: any other waiting slot shows its source again.
    for (int i = 0; i < kSlotCount; ++i)
        if (const char* shown = slotMenus[size_t(i)]->getDisplayText(); shown != nullptr && i != slot &&
                                                                        std::string(shown) == kWaitingText)
            refreshSlotText(i);
    // Each slot learns through the same target, kSlotLearnTarget, so this number is the only
    // record of which slot the result belongs to.
    waitingSlot = slot;
    MidiLearnManager* table = master != nullptr ? master->getMidiLearnManager() : nullptr;
    if (table != nullptr)
    {
        // Choosing a second slot while one waits begins a new learn but must not add this listener
        // twice; stopListening() removes it once. It is added before beginLearn() so that no
        // notice from the new learn is missed.
        if (!listening) table->addListener(this);
        listening = true;
        table->beginLearn(false, kSetControlChange);
        table->assignLearnTarget(kSlotLearnTarget, nullptr, 0);
    }
    menu->setDisplayText(kWaitingText);
    menu->setDirty();
}

void SettingsPane::learnAssignmentChanged(int param, const MidiParamCtrlTableEntry* record, MidiLearnManager&, int)
{
    // Called under the learn table's lock, maybe on another thread: note it and return.
    if (record == nullptr && assignmentPending.load(std::memory_order_acquire)) return;
    // The record's values are copied, since the pointer is not kept after the call. The flag is
    // stored last with release order; the acquire in idle() then sees all four values.
    pendingParam.store(param, std::memory_order_relaxed);
    pendingHasSource.store(record != nullptr, std::memory_order_relaxed);
    pendingKind.store(record != nullptr ? record->kind : 0, std::memory_order_relaxed);
    pendingNumber.store(record != nullptr ? record->controller : 0, std::memory_order_relaxed);
    assignmentPending.store(true, std::memory_order_release);
}

int SettingsPane::idle()
{
    int worked = GOPane::idle();
    // A learn completed by incoming MIDI tells no listener: the waiting slot looks for it here.
    MidiLearnManager* table = master != nullptr ? master->getMidiLearnManager() : nullptr;
    // The table is searched while a slot waits. Any notice of the same learn is cleared first, so
    // it is not handled a second time below.
    if (waitingSlot >= 0 && table != nullptr)
    {
        MidiParamCtrlTableEntry learn;
        for (int i = 0; table->getLearnAt(i, learn); ++i)
            if (learn.param == kSlotLearnTarget)
            {
                assignmentPending.store(false, std::memory_order_relaxed);
                learnAssigned(kSlotLearnTarget, true, learn.kind, learn.controller);
                return 1;
            }
    }
    // The exchange takes the notice and clears it in one step, so each is handled once.
    if (assignmentPending.exchange(false, std::memory_order_acquire))
    {
        learnAssigned(pendingParam.load(std::memory_order_relaxed), pendingHasSource.load(std::memory_order_relaxed),
                      pendingKind.load(std::memory_order_relaxed), pendingNumber.load(std::memory_order_relaxed));
        worked = 1;
    }
    return worked;
}

void SettingsPane::stopListening()
{
    // Does nothing when not listening, so the destructor can call it whether or not a learn was
    // begun.
    if (!listening) return;
    listening = false;
    if (MidiLearnManager* table = master != nullptr ? master->getMidiLearnManager() : nullptr)
        table->removeListener(this);
}

void SettingsPane::learnAssigned(int param, bool hasSource, int kind, int number)
{
    // Done first so that removing the learn further down cannot call back into this pane.
    stopListening();
    // A removal ends the listening but leaves waitingSlot set, so idle() goes on searching the
    // table for that slot.
    if (!hasSource) return;
    const int slot = waitingSlot;
    waitingSlot = -1;
    if (slot < 0) return;
    // The learn went to another parameter, so the waiting slot returns to its standard source.
    if (param != kSlotLearnTarget)
        setSlotSource(slot, -1, 0);
    else
    {
        setSlotSource(slot, kind, number);
        // The learn has done its work once the slot is set. If it stayed in the table, idle()
        // would find it for the next waiting slot and give that slot the same controller at once.
        if (MidiLearnManager* table = master != nullptr ? master->getMidiLearnManager() : nullptr)
            table->removeLearnsForParam(kSlotLearnTarget);
    }
    refreshSlotText(slot);
}
