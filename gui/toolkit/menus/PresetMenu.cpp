/*
 * Builds a menu that puts command entries before the files of a folder and turns the chosen one
 * into an action. rebuild lays out save, copy, paste and custom entries in that order, and
 * carryOutChoice decodes the chosen number by the same order, so the two must change together.
 * Loading and saving are left to the handler. currentPreset remembers what was chosen and feeds
 * the save label, the suggested path and the display text. Linked menus are passed the new path
 * through setCurrentPreset. The subclasses add a user folder or offer folders in place of files.
 */
#include "gui/toolkit/menus/PresetMenu.h"

#include "foundation/ChoiceValues.h"
#include "foundation/PackedArchive.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// The form with an error code does not throw; a path that cannot be examined counts as missing.
bool existsOnDisk(const char* path)
{
    std::error_code error;
    return path != nullptr && path[0] != 0 && fs::exists(toSystemPath(path), error);
}

void createFolder(const char* folder)
{
    if (folder == nullptr || folder[0] == 0) return;
    std::error_code error;
    fs::create_directories(toSystemPath(folder), error);
}

bool insidePackedArchive(const char* path)
{
    return path != nullptr && path[0] != 0 && isArchiveMember(path) == kArchiveFound;
}

// Turns a null text into an empty one for the C string calls. The pointer belongs to s and must
// not be used after s changes.
const char* textOf(const XjString& s)
{
    return s.getText() != nullptr ? s.getText() : "";
}
} // namespace

PresetMenu::PresetMenu(int x, int y, PresetMenuCallbackHandler* handlerIn, GOPane* paneIn, const char* folder,
                       const char* extensionIn, bool showSaveIn, bool showCopyPasteIn, bool wheelSkipsFixedIn,
                       const char* kindNameIn, int rebuildOnOpenIn, int contextIn, int clickWidth,
                       bool appendPresetWord, const XjStringList* customEntriesIn, int suggestParentFolderIn)
    : GOFileHierMenu(x, y, nullptr, -1, folder, extensionIn, nullptr, false, rebuildOnOpenIn, nullptr),
      handler(handlerIn), pane(paneIn), presetFolder(folder != nullptr ? folder : ""),
      presetExtension(extensionIn != nullptr ? extensionIn : ""), kindName(kindNameIn != nullptr ? kindNameIn : ""),
      context(contextIn), showSave(showSaveIn), showCopyPaste(showCopyPasteIn), wheelSkipsFixed(wheelSkipsFixedIn),
      suggestParentFolder(suggestParentFolderIn)
{
    setOuterListener(&choiceListener);
    value = 0.0f;
    if (customEntriesIn != nullptr) customEntries.assign(*customEntriesIn, true);
    // "Drum" becomes "Drum Preset", while a kind that already contains the word, in upper or lower
    // case, is kept. This has to precede the first rebuild, which writes the kind into the
    // entries.
    if (appendPresetWord && strcasestr(textOf(kindName), "Preset") == nullptr) kindName.append(" Preset");
    setStyle(getStyle() | kNoTextStyle);
    createFolder(textOf(presetFolder));
    // Inside a constructor this call reaches PresetMenu's own rebuild and not an override, which
    // is why the subclasses call rebuild again in their constructors.
    if (rebuildOnOpen == 0) rebuild(true);
    setMouseableArea(CRect(x, y, x + clickWidth, y + 40));
}

PresetMenu::~PresetMenu()
{
    // Links in both directions end with this menu.
    for (PresetMenu* other : linkedBy) std::erase(other->linkedMenus, this);
    for (PresetMenu* other : linkedMenus) std::erase(other->linkedBy, this);
}

//==============================================================================
void PresetMenu::rebuild(bool doIt)
{
    // Refilled on each call because the save label carries the current preset's name: a kind of
    // "Drum Preset" with Kick chosen gives "Save Drum Preset (Kick) ...".
    extraEntries.removeAll();
    const bool hasKind = kindName.getLength() > 0;
    if (showSave)
    {
        XjString save("Save");
        if (hasKind)
        {
            save.append(" ");
            save.append(kindName);
        }
        const std::string current = nameWithoutExtension(findFileNamePart(textOf(currentPreset), true));
        if (!current.empty()) save.appendFormat(" (%s)", current.c_str());
        save.append(" ...");
        extraEntries.add(save.getText());
    }
    if (showCopyPaste)
        for (const char* word : {"Copy", "Paste"})
        {
            XjString entry(word);
            if (hasKind)
            {
                entry.append(" ");
                entry.append(kindName);
            }
            extraEntries.add(entry.getText());
        }
    for (int i = 0; i < customEntries.count; ++i)
        if (const XjString* custom = customEntries.at(i); custom != nullptr && custom->getLength() > 0)
            extraEntries.add(custom->getText());

    // The first fill of a menu that is built late: a display text set while there were no entries
    // is looked up now to select its leaf.
    if (doIt && rebuildOnOpen != 0 && getNbEntries() == 0)
    {
        const std::string shown = getDisplayText() != nullptr ? getDisplayText() : "";
        GOFileHierMenu::rebuild(true);
        // The entry count is tested again because selectLeafByText calls rebuild on an empty menu;
        // if the fill produced nothing, the two would call each other without end.
        if (!shown.empty() && getNbEntries() > 0) selectLeafByText(shown.c_str());
    }
    else
        GOFileHierMenu::rebuild(doIt);
}

void PresetMenu::setPresetFolder(const char* folder, bool rebuildNow)
{
    presetFolder = folder != nullptr ? folder : "";
    createFolder(textOf(presetFolder));
    // Cleared before the rebuild, so that the save label does not name a preset from the former
    // folder.
    currentPreset = "";
    setFolder(folder, false);
    if (rebuildNow) rebuild(true);
}

bool PresetMenu::setCurrentPreset(const char* path)
{
    if (path == nullptr || findFileNamePart(path, false) == nullptr || *findFileNamePart(path, false) == 0)
        return false;
    // Set before rebuild so that the save label names the new preset. Neither the handler nor the
    // linked menus are called from here, which lets notifyLinkedMenus use this method on menus
    // linked both ways without going round in circles.
    currentPreset = path;
    rebuild(true);
    selectPath(path);
    setCurrentFromValue(value);
    return false;
}

void PresetMenu::showChoosePrompt()
{
    GOFileHierMenu::showChoosePrompt();
    currentPreset = "";
    setDisplayText(promptText().getText());
}

XjString PresetMenu::promptText() const
{
    // A kind of "Drum Preset" gives the prompt "Drum Presets".
    XjString prompt;
    prompt.appendFormat("%ss", textOf(kindName));
    return prompt;
}

bool PresetMenu::selectEntryByText(const char* text, bool)
{
    return selectLeafByText(text);
}

bool PresetMenu::selectLeafByText(const char* text)
{
    if (text == nullptr) return false;
    if (getNbEntries() == 0) rebuild(true);
    const bool found = GOFileHierMenu::selectLeafByText(text);
    const char* currentName = findFileNamePart(textOf(currentPreset), true);
    // A full path is kept when its file name matches the text with or without the extension. With
    // "/a/Kick.ext" current, "Kick" changes nothing, but "Snare" replaces the path with that bare
    // name. The text is displayed whether or not a leaf was found.
    if (std::strcmp(currentName, text) != 0 && nameWithoutExtension(currentName) != text) currentPreset = text;
    setDisplayText(text);
    return found;
}

//==============================================================================
void PresetMenu::carryOutChoice(CControl* control)
{
    selectionReady = 1;
    // With save and copy/paste both shown, s and c are 1: number 0 saves, 1 copies, 2 pastes and 3
    // is the first custom entry, which rebuilds the menu when rebuildOnOpen is 0. Without save
    // each of the others is one lower.
    const int d = getSelectedIndex();
    const int s = showSave ? 1 : 0;
    const int c = showCopyPaste ? 1 : 0;
    XjString temp;
    if (showSave && d == 0)
        saveWithDialog();
    else if (showCopyPaste && d == s)
    {
        // Copy and paste go through a file: copy has the handler save to the temporary path and
        // paste has it load from there, so menus with the same extension share what was copied.
        // The temporary path does not become currentPreset.
        tempPresetPath(temp);
        if (handler != nullptr) handler->savePreset(temp, context);
        showCurrentPresetName();
    }
    else if (showCopyPaste && d == s + 1)
    {
        tempPresetPath(temp);
        if (handler != nullptr) handler->loadPreset(temp, context);
        showCurrentPresetName();
    }
    else if (customEntries.count > 0 && d == s + 2 * c && rebuildOnOpen == 0)
        rebuild(true);
    else if (const char* path = leafPathAt(d))
    {
        // An entry with an empty path has no file behind it: it is made current and its title
        // shown, but the handler is not called.
        if (path[0] == 0)
        {
            setCurrentIndex(d, 1);
            XjString title;
            getEntryText(d, title, false);
            setDisplayText(textOf(title));
        }
        else if (std::strcmp(path, "-") != 0 && existsOnDisk(path))
        {
            // Copied first, because the text is still needed after the handler and rebuild have
            // run, and rebuild renews the leaves.
            const XjString chosen(path);
            if (handler != nullptr) handler->loadPreset(chosen, context);
            currentPreset = chosen;
            rebuild(true);
            notifyLinkedMenus(textOf(chosen));
        }
    }
    // The pane hears of each choice, commands included, after the handler is done. selectionReady
    // stays 1 until this call returns.
    if (pane != nullptr) pane->valueChanged(nullptr, control);
    selectionReady = 0;
}

void PresetMenu::getSuggestedSavePath(XjString& out)
{
    const char* current = textOf(currentPreset);
    // A preset inside a packed archive, or one that is not on disk, falls through to an untitled
    // file in the preset folder.
    if (current[0] != 0 && existsOnDisk(current) && !insidePackedArchive(current))
    {
        if (suggestParentFolder != 0)
        {
            // The returned string is owned here and has to be deleted.
            XjString* parent = newParentFolder(current);
            out = parent != nullptr ? textOf(*parent) : current;
            delete parent;
        }
        else
            out = current;
        return;
    }
    out = presetFolder;
    out.append("/untitled.");
    out.append(presetExtension);
}

bool PresetMenu::acceptSavePath(const XjString&)
{
    return true;
}

void PresetMenu::saveWithDialog()
{
    XjString suggested;
    getSuggestedSavePath(suggested);
    XjString title("Save ");
    title.append(kindName);
    XjString chosen;
    FileChooser chooser(DialogService::getDefaultOwner());
    // A refusal by acceptSavePath is treated like a cancelled dialog: nothing is saved and the
    // current preset's name is shown again.
    if (chooser.chooseSaveFile(chosen, textOf(presetExtension), textOf(suggested), textOf(title), true) &&
        acceptSavePath(chosen))
    {
        currentPreset = chosen;
        // A choice shorter than two characters counts as none and becomes Default in the preset
        // folder.
        if (currentPreset.getLength() < 2)
        {
            currentPreset = presetFolder;
            currentPreset.append("/Default.");
            currentPreset.append(presetExtension);
        }
        // A copy, because setCurrentPreset assigns to currentPreset from the pointer it is given.
        // The handler saves before that call, so that the rebuild in it can list the new file.
        const XjString saved(currentPreset);
        if (handler != nullptr) handler->savePreset(saved, context);
        setCurrentPreset(textOf(saved));
        showCurrentPresetName();
        notifyLinkedMenus(textOf(saved));
    }
    else
        showCurrentPresetName();
}

bool PresetMenu::onWheel(const CPoint&, float distance, const CButtonState&)
{
    if (wheelEnabled == 0) return true;
    // Counts the command entries, with one more when rebuildOnOpen is 0, for the custom entry that
    // rebuilds. Save, copy, paste and that entry give 4; a separator follows them, so the first
    // file is at 5.
    int n = (showSave ? 1 : 0) + 2 * (showCopyPaste ? 1 : 0) + (rebuildOnOpen == 0 ? 1 : 0);
    if (!wheelSkipsFixed) n = -1;
    const bool forward = (distance <= 0) != (wheelDirection < 1);
    const int g = getSelectedIndex();
    // The wheel carries out what it lands on, so it jumps over the commands: with n at 4, going
    // forward from 3 or lower and back from 5 or lower both land on 5. With skipping off n is -1,
    // and a number above 99000 leads to entry 0.
    if ((n > 0 && (forward ? g <= n - 1 : g <= n + 1)) || g > 99000)
        setCurrentIndex(n + 1, 1);
    else
        step(forward);
    updateChecks(-1);
    carryOutChoice(this);
    return true;
}

//==============================================================================
void PresetMenu::linkWith(PresetMenu* other, bool mutual)
{
    if (other == nullptr || other == this) return;
    // A link runs one way, from this menu to other; linkedBy is the reverse record that the
    // destructor needs. Linking twice adds nothing, and the opposite link is made with mutual off
    // so that the calls end.
    if (std::find(linkedMenus.begin(), linkedMenus.end(), other) == linkedMenus.end())
    {
        linkedMenus.push_back(other);
        other->linkedBy.push_back(this);
    }
    if (mutual) other->linkWith(this, false);
}

void PresetMenu::notifyLinkedMenus(const char* path)
{
    for (PresetMenu* other : linkedMenus)
        if (other != nullptr) other->setCurrentPreset(path);
}

void PresetMenu::tempPresetPath(XjString& out) const
{
    getLocalAppDataPath(out, nullptr);
    out.append("/TempPreset.");
    out.append(presetExtension);
}

bool PresetMenu::isTempPresetPath(const char* path) const
{
    XjString temp;
    tempPresetPath(temp);
    return path != nullptr && std::strcmp(path, textOf(temp)) == 0;
}

void PresetMenu::showCurrentPresetName()
{
    if (currentPreset.getLength() == 0) return;
    const std::string name = nameWithoutExtension(findFileNamePart(textOf(currentPreset), true));
    selectLeafByText(name.c_str());
}

void PresetMenu::showOwnText(int width, int height)
{
    const CRect& at = getViewSize();
    setViewSize(CRect(at.left, at.top, at.left + width, at.top + height), false);
    setStyle(getStyle() & ~kNoTextStyle);
    setFontColor(CColor{0xc0, 0xc0, 0xc0, 0xff});
    // Until a preset is chosen it reads as the prompt, not as an empty box.
    if (getDisplayText() == nullptr && currentPreset.getLength() == 0) setDisplayText(promptText().getText());
}

//==============================================================================
int PresetMenu::firstFileLeaf() const
{
    // A separator follows the extra entries, so with save, copy and paste the first file is leaf
    // 4.
    return extraEntries.count > 0 ? extraEntries.count + 1 : 0;
}

void PresetMenu::loadLeaf(int flatIndex)
{
    // Callers may pass a computed number unchecked: without files, firstFileLeaf can lie past the
    // end, and then nothing happens.
    if (flatIndex < 0 || flatIndex >= getEntryCount()) return;
    selectLeafInTree(flatIndex, nullptr, flatIndex);
    takeLeaf(flatIndex);
}

void PresetMenu::selectNextPreset()
{
    const int leaves = getEntryCount();
    const int g = getSelectedIndex();
    char title[256];
    // Separators are passed over. After the last leaf, or when the selection is out of range, the
    // search goes round to the first preset.
    for (int i = g + 1; g >= 0 && g < leaves && i < leaves; ++i)
        if (getEntryTitle(i, title) && std::strcmp(title, "-") != 0)
        {
            loadLeaf(i);
            return;
        }
    selectFirstPreset();
}

void PresetMenu::selectPreviousPreset()
{
    const int leaves = getEntryCount();
    const int g = getSelectedIndex();
    const int first = firstFileLeaf();
    char title[256];
    // Stops at the first file so that the command entries are not reached, and then goes round to
    // the last preset.
    for (int i = g - 1; g < leaves && i >= first; --i)
        if (getEntryTitle(i, title) && std::strcmp(title, "-") != 0)
        {
            loadLeaf(i);
            return;
        }
    selectLastPreset();
}

void PresetMenu::selectFirstPreset()
{
    // Comes first because firstFileLeaf counts extraEntries, which rebuild fills.
    rebuild(true);
    loadLeaf(firstFileLeaf());
}

void PresetMenu::selectLastPreset()
{
    rebuild(true);
    const int leaves = getEntryCount();
    if (leaves == 0) return;
    char title[256];
    // The menu for factory and user folders adds its separator even when no user files follow, so
    // the last leaf can be one. The leaf before it is taken instead.
    const bool lastIsSeparator = getEntryTitle(leaves - 1, title) && std::strcmp(title, "-") == 0;
    loadLeaf(lastIsSeparator ? leaves - 2 : leaves - 1);
}

void PresetMenu::selectFirstPresetQuietly()
{
    // Moves the selection and the check mark without going through loadLeaf or carryOutChoice.
    setCurrentIndex(firstFileLeaf(), 1);
    updateChecks(-1);
}

//==============================================================================
PresetMenuForFactoryAndUserFolders::PresetMenuForFactoryAndUserFolders(
    int x, int y, PresetMenuCallbackHandler* handlerIn, GOPane* paneIn, const char* folder, const char* extensionIn,
    bool showSaveIn, bool showCopyPasteIn, bool wheelSkipsFixedIn, const char* kindNameIn, int rebuildOnOpenIn,
    int contextIn, int clickWidth)
    : PresetMenu(x, y, handlerIn, paneIn, folder, extensionIn, showSaveIn, showCopyPasteIn, wheelSkipsFixedIn,
                 kindNameIn, rebuildOnOpenIn, contextIn, clickWidth, true, nullptr, 0)
{
    if (rebuildOnOpen == 0) rebuild(true);
}

const XjString* PresetMenuForFactoryAndUserFolders::getUserFolder()
{
    if (!userFolderDerived)
    {
        userFolderDerived = true;
        const std::string folder = textOf(presetFolder);
        // The first "Factory" is replaced, 7 being its length: "/x/Factory/Drums" gives
        // "/x/User/Drums". The outcome is cached, also when there is no such word.
        const size_t at = folder.find("Factory");
        hasUserFolder = at != std::string::npos;
        if (hasUserFolder) userFolder = (folder.substr(0, at) + "User" + folder.substr(at + 7)).c_str();
    }
    return hasUserFolder ? &userFolder : nullptr;
}

void PresetMenuForFactoryAndUserFolders::setPresetFolder(const char* folder, bool rebuildNow)
{
    // Reset before the base call, because the rebuild in it already asks getUserFolder about the
    // new folder.
    userFolderDerived = false;
    PresetMenu::setPresetFolder(folder, rebuildNow);
}

void PresetMenuForFactoryAndUserFolders::rebuild(bool doIt)
{
    XjString selected;
    // Read before the entries are replaced. A selected user file can be found again once its
    // folder has been added below, hence the selectPath at the end.
    getSelectedPath(selected);
    PresetMenu::rebuild(doIt);
    if (!doIt) return;
    // The entry and its path are added as a pair, because leafPathAt looks paths up by the entry's
    // number. carryOutChoice does nothing for the path "-".
    appendEntry("-");
    addLeafPath("-");
    if (const XjString* user = getUserFolder(); user != nullptr && existsOnDisk(textOf(*user)))
        walkFolder(this, textOf(*user));
    if (selected.getLength() > 0) selectPath(textOf(selected));
}

void PresetMenuForFactoryAndUserFolders::getSuggestedSavePath(XjString& out)
{
    const char* current = textOf(currentPreset);
    XjString* parent = current[0] != 0 ? newParentFolder(current) : nullptr;
    // Unlike in the base class the current preset need not exist on disk; a parent folder and a
    // place outside packed archives are enough.
    const bool usable = parent != nullptr && !insidePackedArchive(current);
    delete parent;
    if (usable)
    {
        out = current;
        return;
    }
    const XjString* user = getUserFolder();
    out = user != nullptr ? textOf(*user) : "";
    out.append("/untitled.");
    out.append(presetExtension);
}

bool PresetMenuForFactoryAndUserFolders::acceptSavePath(const XjString& path)
{
    if (!insidePackedArchive(textOf(path))) return true;
    NotificationAlert(DialogService::getDefaultOwner()).alert("Notice", "Cannot save presets into Factory folder");
    return false;
}

//==============================================================================
PresetMenuForFolderSelection::PresetMenuForFolderSelection(
    int x, int y, PresetMenuCallbackHandler* handlerIn, GOPane* paneIn, const char* folder, const char* extensionIn,
    bool showSaveIn, bool showCopyPasteIn, bool wheelSkipsFixedIn, const char* kindNameIn, int rebuildOnOpenIn,
    int contextIn, int clickWidth, bool appendPresetWord, const XjStringList* customEntriesIn)
    : PresetMenu(x, y, handlerIn, paneIn, folder, extensionIn, showSaveIn, showCopyPasteIn, wheelSkipsFixedIn,
                 kindNameIn, rebuildOnOpenIn, contextIn, clickWidth, appendPresetWord, customEntriesIn, 0)
{
    // Run again here so that the entries come from this class's buildFolder.
    if (rebuildOnOpen == 0) rebuild(true);
}

void PresetMenuForFolderSelection::buildFolder(GOHierMenu* menu, const char* folder, const char* extensionIn,
                                               int depth)
{
    if (menu == nullptr || folder == nullptr || !enterFolder(folder)) return;
    for (const FolderEntry& entry : listAdmitted(folder))
    {
        // Files are passed over. A folder without subfolders becomes a choice and one with
        // subfolders a submenu: for folders A and B/C the menu holds A and a submenu B containing
        // C.
        if (!entry.isFolder) continue;
        bool hasSubfolders = false;
        if (enterFolder(entry.path.c_str()))
        {
            for (const FolderEntry& inner : listAdmitted(entry.path.c_str()))
                hasSubfolders = hasSubfolders || inner.isFolder;
            // Left again at once, because the recursive call enters the same folder itself. Each
            // successful enterFolder needs its leaveFolder.
            leaveFolder();
        }
        if (hasSubfolders)
            buildFolder(menu->addSubMenu(entry.name.c_str()), entry.path.c_str(), extensionIn, depth + 1);
        else
        {
            menu->appendEntry(nameWithoutExtension(entry.name.c_str()).c_str());
            addLeafPath(entry.path.c_str());
        }
    }
    leaveFolder();
    // The extra folders belong to the outermost call. They are built at depth 1, which keeps them
    // from being added again inside themselves.
    if (depth == 0 && additionalFolders.count > 0)
    {
        GOHierMenu* into = additionalTitle.getLength() > 0 ? menu->addSubMenu(textOf(additionalTitle)) : menu;
        const std::string savedRoot = canonicalRoot;
        for (int i = 0; i < additionalFolders.count; ++i)
        {
            const XjString* extra = additionalFolders.at(i);
            if (extra == nullptr || extra->getLength() == 0) continue;
            std::string last = findFileNamePart(textOf(*extra), true);
            GOHierMenu* sub = into->addSubMenu(last.c_str());
            // Each extra folder is a root of its own: links inside it may not leave it.
            std::error_code error;
            canonicalRoot = fs::weakly_canonical(toSystemPath(textOf(*extra)), error).string();
            buildFolder(sub, textOf(*extra), extensionIn, depth + 1);
        }
        canonicalRoot = savedRoot;
    }
    menu->updateChecks(-1);
}
