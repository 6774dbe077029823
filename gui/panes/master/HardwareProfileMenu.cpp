/*
 * Lists the hardware profiles found on disk and carries out the entry the user picks. prepare()
 * rebuilds the entries from the profiles folder, the user folder and the state held by the
 * services; choose() turns a flat index back into a profile or a command, so the two must agree on
 * the order of entries. selectProfile() and findCurrentProfile() set the factory file paths and
 * switchOn, which the tweak commands then work from, and leaveProfile() clears them. A user tweak
 * is a file of the same name as the factory file, kept in the user folder.
 */
#include "gui/panes/master/HardwareProfileMenu.h"

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/master/MasterLearnLinks.h"

#include "control/MidiLearnManager.h"
#include "engine/part/XjEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/TextHelpers.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "platform/gui/COptionMenu.h"

#include <filesystem>
#include <strings.h>
#include <system_error>
#include <vector>

namespace
{
const char* const kSaveTweaks = "Save User Tweaks";
const char* const kClearTweaks = "Clear User Tweaks (Restore Factory Defaults)";
const char* const kSaveDefault = "Save as Default Multi";
const char* const kOpenGuide = "Open Hardware Profile Guide";
const char* const kLinkGui = "Link Nimbra GUI";
/** The fixed entries after the profiles, counted back from the end of the menu. */
constexpr int kFixedFromEnd = 6;

/** A folder or file name read from disk that may become part of a path. */
bool isPlainName (const std::string& name)
{
    // The leading-dot test refuses "." and ".." as well as hidden entries, and the separator tests
    // keep a name to one path level. "Maker A" passes; "../x", "a/b" and a name of 256 characters
    // do not.
    return ! name.empty() && name[0] != '.' && name.find ('/') == std::string::npos
           && name.find ('\\') == std::string::npos && name.size() < 256;
}

// The limit counts accepted names only: entries that are not plain names or not folders are
// skipped without using it up.
std::vector<std::string> subFolders (const std::string& folder, size_t limit)
{
    std::vector<std::string> names;
    XjStringList list;
    listFolderEntries (folder.c_str(), list, true);
    for (int i = 0; list.stringAt (i) != nullptr && names.size() < limit; ++i)
    {
        const std::string name = list.stringAt (i)->getText();
        if (isPlainName (name) && isFolder ((folder + "/" + name).c_str()))
            names.push_back (name);
    }
    return names;
}

/** The first file with extension below folder (its recursive search order), empty when none. */
std::string firstFile (const std::string& folder, const char* extension)
{
    XjStringList files;
    findFilesRecursive (folder.c_str(), extension, files);
    return files.stringAt (0) != nullptr ? std::string (files.stringAt (0)->getText()) : std::string();
}

bool hasExtension (const std::string& path, const char* extension)
{
    const std::string dotted = std::string (".") + extension;
    // Without this test the subtraction below would wrap for a path shorter than the extension.
    if (path.size() < dotted.size())
        return false;
    // The dot is part of the comparison and case is ignored: for "mlt_nbr" the last 8 characters
    // are compared, so "Foo.MLT_NBR" matches and "Foomlt_nbr" does not.
    const std::string tail = path.substr (path.size() - dotted.size());
    return strcasecmp (tail.c_str(), dotted.c_str()) == 0;
}
} // namespace

HardwareProfileMenu::HardwareProfileMenu (KestrinMasterPane& topPane, MasterLearnServices& learnServices,
                                          MasterLearnLinks& learnLinks)
    : GOPane (&topPane, -1), top (topPane), services (learnServices), links (learnLinks)
{
    menu = new GOHierMenu (KestrinMasterPane::kProfileMenuX, KestrinMasterPane::kMenuY, this, -1, false, 0);
    // The area runs to the fixed right edge but keeps the height the menu gave itself.
    const CRect area (KestrinMasterPane::kProfileMenuX, KestrinMasterPane::kMenuY, KestrinMasterPane::kProfileMenuRight,
                      KestrinMasterPane::kMenuY + menu->getViewSize().getHeight());
    menu->setViewSize (area, false);
    menu->setMouseableArea (area);
    menu->setOpenListener (this);
    top.addView (menu);
    // Must come before prepare(), which reads switchOn and the factory paths to decide whether
    // there are tweaks to clear.
    findCurrentProfile();
    prepare();
}

void HardwareProfileMenu::findCurrentProfile()
{
    // A profile restored with the instance is current when the editor opens: its files are found again.
    const std::string name = services.getHardwareProfileName();
    if (name.empty() || ! isPlainName (name))
        return;
    const std::string root = profilesFolder();
    // The services hold the profile's name without its maker, so the makers are searched in listed
    // order and the first with a folder of that name is taken. When none has one, switchOn stays
    // false and the paths stay empty.
    for (const std::string& maker : subFolders (root, kMaxMakers))
    {
        const std::string folder = root + "/" + maker + "/" + name;
        if (! isFolder (folder.c_str()))
            continue;
        factoryMulti = firstFile (folder, "mlt_nbr");
        factoryTemplate = firstFile (folder, "midiLrn");
        switchOn = true;
        return;
    }
}

HardwareProfileMenu::~HardwareProfileMenu()
{
    // The menu loses its listener before it leaves the top pane, so it cannot call back into an
    // object being destroyed. The view is removed without being released there; forget() then
    // gives up this object's reference.
    menu->setOpenListener (nullptr);
    top.removeView (menu, false);
    menu->forget();
}

std::string HardwareProfileMenu::profilesFolder() const
{
    XjString path;
    if (XjEngine* master = top.getEngine())
        master->getDataFolder (path);
    appendPathComponent (path, "Settings Library/Presets/Factory/Hardware Profiles");
    return path.getText() != nullptr ? path.getText() : "";
}

std::string HardwareProfileMenu::userFolder() const
{
    XjString path;
    if (XjEngine* master = top.getEngine())
        master->getDataFolder (path);
    appendPathComponent (path, "Settings Library/Presets/MIDI Learn");
    // Asking for the folder creates it. An error is not reported here; it shows later, when a file
    // cannot be written.
    std::error_code error;
    std::filesystem::create_directories (path.getText(), error);
    return path.getText() != nullptr ? path.getText() : "";
}

// The text goes to the top pane's status line and restarts its countdown, after which the pane's
// idle() clears it. A second call soon after replaces the first text.
void HardwareProfileMenu::status (const char* text)
{
    top.showParameterText (-1, text, true);
}

void HardwareProfileMenu::notice (const char* text)
{
    DialogService::getCurrent().showMessageBox (top.getGOFrame(), "Notice", text, DialogButtons::ok);
}

bool HardwareProfileMenu::confirm (const char* text)
{
    return DialogService::getCurrent().showMessageBox (top.getGOFrame(), "Caution", text, DialogButtons::okCancel);
}

//==============================================================================
void HardwareProfileMenu::prepare()
{
    menu->removeAllEntry();
    menu->addEntry ("None");
    const std::string root = profilesFolder();
    for (const std::string& maker : subFolders (root, kMaxMakers))
        if (GOHierMenu* sub = menu->addSubMenu (maker.c_str()); sub != nullptr && sub != menu)
            for (const std::string& profile : subFolders (root + "/" + maker, kMaxProfilesPerMaker))
                sub->addEntry (profile.c_str());
    // A current profile needs only a name in the services, while a tweaked one also needs its
    // factory files found and a file of the same name as either in the user folder.
    const bool current = ! services.getHardwareProfileName().empty();
    const bool tweaked = current && switchOn
                         && (! userTweakOf (factoryTemplate).empty() || ! userTweakOf (factoryMulti).empty());
    // choose() recognises the entries from here on by their distance from the end, not by their
    // text. An entry added, removed or moved here needs the same change there and in
    // kFixedFromEnd.
    menu->addEntry ("-");
    menu->addEntry (current ? kSaveTweaks : (std::string ("-G") + kSaveTweaks).c_str());
    menu->addEntry (tweaked ? kClearTweaks : (std::string ("-G") + kClearTweaks).c_str());
    menu->addEntry (current ? kSaveDefault : (std::string ("-G") + kSaveDefault).c_str());
    menu->addEntry (kOpenGuide);
    menu->addEntry ("-");
    CMenuItem* link = menu->addEntry (kLinkGui);
    if (link != nullptr)
        link->setChecked (services.areGuiLinksEnabled());
    selectCurrentEntry();
}

// A current name that has no entry, such as a profile whose folder is gone, shows as "None"; the
// services keep the name.
void HardwareProfileMenu::selectCurrentEntry()
{
    const std::string name = services.getHardwareProfileName();
    const int entry = name.empty() ? -1 : findEntry (name.c_str());
    menu->setCurrentIndex (entry >= 0 ? entry : 0, 0);
    menu->setDisplayText (entry >= 0 ? name.c_str() : "None");
}

int HardwareProfileMenu::findEntry (const char* text) const
{
    for (int i = 0; i < menu->getEntryCount(); ++i)
    {
        XjString title;
        if (menu->getEntryText (i, title, false) && title.compare (text) == 0)
            return i;
    }
    return -1;
}

void HardwareProfileMenu::mouseClicked (CControl* control, int, int phase, const CPoint&)
{
    // Rebuilding at this point takes in folders and tweak files that changed on disk since the
    // last build.
    if (control == menu && phase == 0)
        prepare();
}

void HardwareProfileMenu::valueChanged (CDrawContext*, CControl* control)
{
    if (control == menu)
        choose (menu->getSelectedIndex());
}

//==============================================================================
void HardwareProfileMenu::choose (int flatIndex)
{
    const int count = menu->getEntryCount();
    if (flatIndex < 0 || flatIndex >= count)
        return;
    // A leaf inside a maker's submenu is a profile.
    for (int i = 0; i < menu->getSubMenuCount(); ++i)
    {
        GOHierMenu* sub = menu->getSubMenu (i);
        // Flat indices number the leaves across submenus. With a start of 5 and 4 entries, flat
        // indices 5 to 8 belong to this submenu, and 7 is its entry 2.
        const int start = menu->getSubMenuFlatStart (i);
        if (sub == nullptr || flatIndex < start || flatIndex >= start + sub->getEntryCount())
            continue;
        XjString maker, profile;
        sub->getEntryText (flatIndex - start, profile, false);
        // The submenu does not give its own title here, so the maker's name is read from the
        // parent item that holds it.
        for (CMenuItem* item : menu->getItems())
            if (item != nullptr && item->getSubmenu() == sub)
                maker = item->getTitle().c_str();
        selectProfile (maker.getText(), profile.getText());
        return;
    }
    // Counting from the end makes the commands independent of how many profiles are listed. With
    // 20 entries, index 19 gives 1 (the link switch), 16 gives 3 (the guide) and 14 gives 6 (save
    // tweaks). The separators, at 2 and 7, match no case.
    const int fromEnd = count - flatIndex;
    if (flatIndex == 0)
        chooseNone();
    else if (fromEnd == 1)
        links.runCommand (MasterLearnLinks::kToggleLinks);
    else if (fromEnd == 3)
        openGuide();
    else if (fromEnd == 4)
        saveAsDefaultMulti();
    else if (fromEnd == 5)
        clearUserTweaks();
    else if (fromEnd == kFixedFromEnd)
        saveUserTweaks();
    // Picking a command moved the menu's selection, so the rebuild puts it back on the current
    // profile and refreshes the command entries and the link check mark.
    prepare();
}

// The steps depend on their order: the multi is loaded before the learns are cleared, so learns it
// brought in do not remain beside those of the template loaded last. A missing multi or template
// gives a notice but does not stop the selection, and the result is still true.
bool HardwareProfileMenu::selectProfile (const char* maker, const char* name)
{
    const std::string makerName = maker != nullptr ? maker : "";
    const std::string profile = name != nullptr ? name : "";
    const std::string folder = profilesFolder() + "/" + makerName + "/" + profile;
    // A null argument became an empty string above and fails the name test. The names are tested
    // first, so the disk is not asked about a path built from a bad one.
    if (! isPlainName (makerName) || ! isPlainName (profile) || ! isFolder (folder.c_str()))
    {
        XjString text;
        text.appendFormat ("Unable to find data for %s", profile.c_str());
        notice (text.getText());
        return false;
    }
    // 1. The engine reads and applies the profile's attributes.
    const int applied = services.selectHardwareProfile (profile.c_str(), folder.c_str(), attributes);
    // A negative result ends the selection with the factory paths and the switch as they were;
    // zero only means the port did not open, and the selection goes on.
    if (applied < 0)
        return false;
    if (applied == 0)
    {
        XjString text;
        text.appendFormat ("Failed to open SysEx port for HW synth %s.  Synth may still be usable", profile.c_str());
        notice (text.getText());
    }
    // 2. The profile was used.
    setPreference ("HW Profiles", ("HW " + profile).c_str(), "yes", true);
    // 3. The multi: the user's tweak of it wins.
    factoryMulti = firstFile (folder, "mlt_nbr");
    if (factoryMulti.empty())
        notice ("Cannot find HW synth multi file");
    else
    {
        const std::string tweak = userTweakOf (factoryMulti);
        if (! tweak.empty())
            status ("Found a User tweaks profile for this synth. Using it.");
        loadFile (tweak.empty() ? factoryMulti : tweak, false);
    }
    // 4. The learn template: every learn goes first; the user's tweak wins.
    if (MidiLearnManager* table = top.getEngine() != nullptr ? top.getEngine()->getMidiLearnManager() : nullptr)
        table->clearLearns (false, false);
    factoryTemplate = firstFile (folder, "midiLrn");
    if (factoryTemplate.empty())
        notice ("Factory HW profile MIDI learn template file not found.");
    else
    {
        const std::string tweak = userTweakOf (factoryTemplate);
        loadFile (tweak.empty() ? factoryTemplate : tweak, true);
    }
    // A multi names the profile it was made with: the chosen one stays current whatever the files said.
    if (services.getHardwareProfileName() != profile)
    {
        // The second call fills a throwaway object, so the attributes kept from the first call,
        // with the guide address, stay in use.
        MasterLearnServices::ProfileAttributes again;
        services.selectHardwareProfile (profile.c_str(), folder.c_str(), again);
    }
    // 5. Part 1 shows; the switch goes on.
    top.selectTab (0);
    top.refreshMultiName();
    // Set before prepare(), which offers the clear command only while the switch is on.
    switchOn = true;
    prepare();
    return true;
}

std::string HardwareProfileMenu::userTweakOf (const std::string& factoryFile) const
{
    if (factoryFile.empty())
        return {};
    // Only the file name links a tweak to its factory file: ".../Maker/Profile/Foo.midiLrn" is
    // looked up as "Foo.midiLrn" directly in the user folder.
    const std::string name = findFileNamePart (factoryFile.c_str(), true);
    if (! isPlainName (name))
        return {};
    const std::string path = userFolder() + "/" + name;
    return fileExists (path.c_str()) ? path : std::string();
}

bool HardwareProfileMenu::loadFile (const std::string& path, bool learnOnly)
{
    if (path.empty() || ! fileExists (path.c_str()))
        return false;
    // The size is checked before the services read the file. The bound is 33,554,432 bytes, and a
    // file of exactly that size is still loaded.
    if (getFileSize (path.c_str()) > kMaxFileBytes)
    {
        XjString text;
        text.appendFormat ("The profile file %s is too large to be read.", findFileNamePart (path.c_str(), true));
        notice (text.getText());
        return false;
    }
    return services.loadMultiFile (path.c_str(), learnOnly);
}

//==============================================================================
void HardwareProfileMenu::chooseNone()
{
    if (services.getHardwareProfileName().empty())
        return;
    services.clearLearnsAndCustomControls();
    if (MasterEngineAccess* access = top.getEngineAccess())
        access->loadInitialMulti();
    top.refreshMultiName();
    // The profile is left after the initial multi has loaded, so a profile named by that load does
    // not stay current.
    leaveProfile();
}

void HardwareProfileMenu::leaveProfile()
{
    services.leaveHardwareProfile();
    switchOn = false;
    factoryMulti.clear();
    factoryTemplate.clear();
    attributes = {};
    menu->setCurrentIndex (0, 0);
}

void HardwareProfileMenu::saveUserTweaks()
{
    // The name alone is not enough: a restored profile whose folder was not found has a name but
    // no factory paths to take the file names from.
    if (! switchOn)
    {
        notice ("Select a HW profile before saving user tweaks");
        return;
    }
    const std::string folder = userFolder();
    // Both files are written by the same writeMultiDocument() call; they differ only in the name
    // taken from the factory file. The entries refer to the members directly, so the table must
    // not outlive this call.
    const struct
    {
        const std::string& factory;
        const char* extension;
        const char* saved;
        const char* failed;
    } files[] = { { factoryTemplate, "midiLrn", "Saved tweaked profile for this synth.", "Unable to save MIDI file %s" },
                  { factoryMulti, "mlt_nbr", "Saved tweaked multi for this synth.", "Unable to save multi file %s" } };
    for (const auto& file : files)
    {
        const std::string name = file.factory.empty() ? std::string() : findFileNamePart (file.factory.c_str(), true);
        // This also skips a factory file that was not found, since its name is empty.
        if (! isPlainName (name))
            continue;
        const std::string path = folder + "/" + name;
        if (hasExtension (path, file.extension) && fileExists (path.c_str()))
            std::filesystem::remove (path);
        if (services.writeMultiDocument (path.c_str()))
            status (file.saved);
        else
        {
            XjString text;
            text.appendFormat (file.failed, path.c_str());
            notice (text.getText());
        }
    }
}

void HardwareProfileMenu::clearUserTweaks()
{
    if (! switchOn)
    {
        notice ("Select a HW profile before clearing user tweaks");
        return;
    }
    if (! confirm ("Clear user tweaks and restore factory default profile?"))
        return;
    // The path is always built in the user folder, so the removal does not reach the factory file.
    // A part without a tweak on disk is neither removed nor loaded again.
    const std::string tweakedTemplate = userTweakOf (factoryTemplate);
    if (! tweakedTemplate.empty() && hasExtension (tweakedTemplate, "midiLrn"))
    {
        std::filesystem::remove (tweakedTemplate);
        loadFile (factoryTemplate, true);
    }
    const std::string tweakedMulti = userTweakOf (factoryMulti);
    if (! tweakedMulti.empty() && hasExtension (tweakedMulti, "mlt_nbr"))
    {
        std::filesystem::remove (tweakedMulti);
        loadFile (factoryMulti, false);
    }
    status ("User tweaks cleared.");
}

void HardwareProfileMenu::saveAsDefaultMulti()
{
    if (! confirm ("Save current configuration as default multi (will be automatically loaded every time plugin is "
                   "started)?"))
        return;
    XjString path;
    if (XjEngine* master = top.getEngine())
        master->getDefaultMultiPath (path, 0);
    // Without an engine the path stays empty, which ends in the same notice as a failed write.
    if (path.getLength() == 0 || ! services.writeMultiDocument (path.getText()))
        notice ("Unable to save the default multi.");
}

void HardwareProfileMenu::openGuide()
{
    // A profile's own page is opened only as a web address.
    const std::string& own = attributes.url;
    const bool web = own.rfind ("https://", 0) == 0 || own.rfind ("http://", 0) == 0;
    const bool useOwn = ! services.getHardwareProfileName().empty() && web;
    MasterLearnLinks::openDocument (useOwn ? own.c_str() : kGuideUrl);
}
