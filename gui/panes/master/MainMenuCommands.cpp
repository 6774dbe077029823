/*
 * Turns a chosen menu entry into an action on the engine. One table of texts supplies both the
 * labels and the lookup keys: buildMainMenu adds entries from it, prepareMenu sets their state and
 * titles through findItem, and commandForEntry maps a chosen text back to the id that runCommand
 * switches on. runCommand answers with a refresh code and leaves redrawing to its caller. Copy and
 * paste pass through clipboard files, while undo and redo replay records of the engine's
 * UndoManager under its lock.
 */
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MasterPublishCommands.h"

#include "engine/part/UndoManager.h"
#include "engine/part/XjEngine.h"
#include "engine/part/XjEngineCB.h"
#include "foundation/PreferencesStore.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "platform/gui/COptionMenu.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{
// In step with ids kFirstMagnify to kLastMagnify, with kMagnifyTenths and with the labels in
// makeCommandTable. A new size must be added to all of them, and the loops that count to 9 must
// follow.
const float kMagnifications[] = {0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 1.5f, 1.7f, 2.0f};
// Whole tenths, so that magnifyEntryFor compares integers and not floats.
const int kMagnifyTenths[] = {8, 9, 10, 11, 12, 13, 15, 17, 20};

// Positions are the Command ids, so a text must not move without its enumerator. Ids left out,
// such as 9, 12 and 24, keep an empty string, which the lookups treat as no command. Texts must
// also stay distinct, because commandForText returns the first match.
std::vector<std::string> makeCommandTable()
{
    std::vector<std::string> t (MainMenuCommands::kTableSize);
    const char* learn[] = {"Save Template", "Load Template", "Unlearn Next MIDI Device", "Unlearn Next Parameter",
                           "Make MIDI Learned Controls Omni", "Clear All MIDI Learns", "Clear All Browser Learns",
                           "Clone Part 1 MIDI Learns", "Clone Part 1 MIDI Learns and Make Omni"};
    for (int i = 0; i < 9; ++i)
        t[size_t (i)] = learn[i];
    t[10] = "Show Current Assignments";
    t[11] = "Load Current MIDI Assignments with Multi";
    t[13] = "Start/Resume GUI-Link Training";
    t[14] = "Pause/Finish GUI-Link Training";
    t[15] = "Clear GUI-Link for All Controls";
    t[16] = "Clear a single GUI-link";
    t[18] = "Undo";
    t[19] = "Redo";
    t[21] = "Initialize Multi";
    t[22] = "Clear Multi";
    t[23] = "Save Multi";
    const char* part[] = {"Initialize Patch", "Clear Patch", "Save Patch As", "Save Patch Quick",
                          "Revert to Saved Patch", "Copy Part", "Paste Part", "Clone Part 1"};
    for (int i = 0; i < 8; ++i)
        t[size_t (25 + i)] = part[i];
    t[34] = "Initialize Layer";
    t[35] = "Clear Layer";
    t[36] = "Copy Layer";
    t[37] = "Paste Layer";
    t[39] = "User Audio";
    t[40] = "Share Sounds";
    t[41] = "Install .nimbra";
    t[43] = "Save as Default Multi";
    t[44] = "Reset Defaults and Preferences";
    t[45] = "Reference Guide";
    t[46] = "Video Tutorials";
    const char* magnify[] = {"0.8x", "0.9x", "1x", "1.1x", "1.2x", "1.3x", "1.5x", "1.7x", "2x"};
    for (int i = 0; i < 9; ++i)
        t[size_t (47 + i)] = std::string ("Magnify Window ") + magnify[i];
    t[56] = "Publish Library";
    return t;
}

// Walks the menu depth first and visits leaves only; an item that opens a submenu is entered but
// not itself visited. The walk cannot be stopped early, so a visitor that wants one item must
// ignore the rest, as findItem does.
template <typename Visit>
void forEachItem (COptionMenu& menu, Visit&& visit)
{
    for (CMenuItem* item : menu.getItems())
    {
        if (item == nullptr)
            continue;
        if (item->getSubmenu() != nullptr)
            forEachItem (*item->getSubmenu(), visit);
        else if (! item->isSeparator())
            visit (*item);
    }
}
} // namespace

MainMenuCommands::MainMenuCommands (MasterEngineAccess& engineIn, GOFrame* frameIn) : engine (engineIn), frame (frameIn)
{
}

const std::vector<std::string>& MainMenuCommands::commandTable()
{
    // Built on the first call and constant afterwards, so references and c_str() pointers taken
    // from it stay valid while the program runs.
    static const std::vector<std::string> table = makeCommandTable();
    return table;
}

void MainMenuCommands::buildMainMenu (GOHierMenu& menu, bool withUserAudio)
{
    const auto& t = commandTable();
    GOHierMenu* learn = menu.addSubMenu (kLearnSubMenu);
    // Without a submenu its entries are dropped, and the rest of the menu is still built.
    if (learn != nullptr)
    {
        for (int i = 0; i <= 8; ++i)
            learn->addEntry (t[size_t (i)].c_str());
        learn->addEntry ("-");
        learn->addEntry (t[10].c_str());
        learn->addEntry (t[11].c_str());
        learn->addEntry ("-");
        for (int i = 13; i <= 16; ++i)
            learn->addEntry (t[size_t (i)].c_str());
    }
    const auto add = [&] (std::initializer_list<int> ids, bool separatorAfter)
    {
        for (int id : ids)
            if (id != 39 || withUserAudio)
                menu.addEntry (t[size_t (id)].c_str());
        if (separatorAfter)
            menu.addEntry ("-");
    };
    menu.addEntry ("-");
    add ({18, 19}, true);
    add ({21, 22, 23}, true);
    add ({25, 26, 27, 28, 29, 30, 31, 32}, true);
    add ({34, 35, 36, 37}, true);
    add ({39, 40, 41}, true);
    add ({43, 44, 45}, false);
    if (GOHierMenu* magnify = menu.addSubMenu (kMagnifySubMenu))
        for (int i = kFirstMagnify; i <= kLastMagnify; ++i)
            magnify->addEntry (t[size_t (i)].c_str());
}

int MainMenuCommands::commandForText (const char* text)
{
    if (text == nullptr || text[0] == 0)
        return -1;
    // Matched by prefix, ahof the exact lookup, because prepareMenu extends these two titles:
    // "Undo Cutoff" must still give kUndo. The other texts have to match the table exactly,
    // including case.
    if (std::strncmp (text, "Undo", 4) == 0)
        return kUndo;
    if (std::strncmp (text, "Redo", 4) == 0)
        return kRedo;
    const auto& t = commandTable();
    for (size_t i = 0; i < t.size(); ++i)
        if (! t[i].empty() && t[i] == text)
            return int (i);
    return -1;
}

int MainMenuCommands::commandForEntry (GOHierMenu& menu, int flatIndex)
{
    XjString text;
    if (flatIndex < 0 || ! menu.getEntryText (flatIndex, text, false))
        return -1;
    // The entries after the last magnification are those of the "Publish Library" submenu.
    if (MasterPublishCommands::chosenEntry (menu, flatIndex) >= 0)
        return kPublishLibrary;
    return commandForText (text.getText());
}

float MainMenuCommands::magnificationOf (int command)
{
    // The range test guards the array index: command 53 reads element 6, which is 1.5, and 0 tells
    // runCommand that the id is no magnification.
    return command >= kFirstMagnify && command <= kLastMagnify ? kMagnifications[command - kFirstMagnify] : 0.0f;
}

int MainMenuCommands::magnifyEntryFor (float magnification)
{
    // Rounding absorbs float error and small deviations: 1.1 gives 11 and entry 3, 1.04 gives 10
    // and entry 2. A size that is not offered, such as 1.4, gives 14 and matches nothing.
    const int tenths = int (std::lround (magnification * 10.0f));
    for (int i = 0; i < 9; ++i)
        if (kMagnifyTenths[i] == tenths)
            return i;
    return -1;
}

CMenuItem* MainMenuCommands::findItem (COptionMenu& menu, int command)
{
    // Ids without a text end here, which lets callers loop over a whole id range, gaps included.
    if (command < 0 || command >= kTableSize || commandTable()[size_t (command)].empty())
        return nullptr;
    CMenuItem* found = nullptr;
    forEachItem (menu, [&] (CMenuItem& item)
                 {
                     // Compares commands and not titles, so undo and redo are found even after
                     // their titles have been extended.
                     if (found == nullptr && commandForText (item.getTitle().c_str()) == command)
                         found = &item;
                 });
    return found;
}

void MainMenuCommands::prepareMenu (GOHierMenu& menu, int part, float magnification)
{
    // Covers the layer commands too, since kLastPartCommand is the id of "Paste Layer".
    for (int command = kFirstPartCommand; command <= kLastPartCommand; ++command)
        if (CMenuItem* item = findItem (menu, command))
            item->setEnabled (part >= 0);
    // Has to follow the loop above, which has just enabled the revert entry along with the others.
    if (part >= 0)
    {
        XjString name;
        engine.getPatchName (part, name);
        const char* n = name.getText();
        const bool unnamed = n == nullptr || n[0] == 0 || std::strcmp (n, "Default") == 0 || std::strcmp (n, "Empty") == 0;
        if (CMenuItem* item = findItem (menu, kRevertPatch))
            item->setEnabled (! unnamed);
    }
    // Undo and redo name the step they would take, and are disabled without one.
    UndoManager* history = engine.getUndoManager();
    for (int command : {kUndo, kRedo})
        if (CMenuItem* item = findItem (menu, command))
        {
            UndoRecord* record = history == nullptr ? nullptr : command == kUndo ? history->getUndoRecord() : history->getRedoRecord();
            // Starts again from the table's text, so that step names do not pile up each time the
            // menu opens.
            std::string title = commandTable()[size_t (command)];
            if (record != nullptr)
                title += " " + describeUndoRecord (*record);
            item->setTitle (title.c_str());
            item->setEnabled (record != nullptr);
        }
    const int checked = magnifyEntryFor (magnification);
    for (int i = 0; i < 9; ++i)
        if (CMenuItem* item = findItem (menu, kFirstMagnify + i))
            item->setChecked (i == checked);
}

std::string MainMenuCommands::clipboardPath (const char* name)
{
    XjString path;
    getLocalAppDataPath (path, name);
    // The maker's local folder may not exist yet in a fresh account.
    std::error_code error;
    // The error code keeps a failed creation from throwing. It is not examined here, so a missing
    // folder only shows when the caller's own write fails.
    std::filesystem::create_directories (std::filesystem::path (path.getText()).parent_path(), error);
    return path.getText();
}

bool MainMenuCommands::confirm (const char* question)
{
    return DialogService::getCurrent().showMessageBox (frame, "Caution", question, DialogButtons::okCancel);
}

void MainMenuCommands::notice (const char* text)
{
    DialogService::getCurrent().showMessageBox (frame, "Notice", text, DialogButtons::ok);
}

bool MainMenuCommands::saveMulti()
{
    XjString name;
    engine.getMultiName (name);
    FileSelectorRequest request;
    request.kind = FileSelectorRequest::Kind::saveFile;
    request.title = "Save Multi";
    request.defaultExtension = "mlt_nbr";
    request.extensions = {"mlt_nbr"};
    request.proposedName = std::string (name.getText() != nullptr && name.getText()[0] != 0 ? name.getText() : "Untitled") + ".mlt_nbr";
    const std::vector<std::string> chosen = DialogService::getCurrent().runFileSelector (frame, request);
    // An empty result means that no file was chosen, so nothing is written.
    if (chosen.empty() || chosen.front().empty())
        return false;
    std::string path = chosen.front();
    // The extension is appended, not exchanged: "Lead.txt" becomes "Lead.txt.mlt_nbr".
    if (std::filesystem::path (path).extension() != ".mlt_nbr")
        path += ".mlt_nbr";
    // The engine reports a failed save through its message slots.
    return engine.saveMultiToFile (path.c_str());
}

int MainMenuCommands::copyPart (int part)
{
    XjEngine* partEngine = engine.getPartEngine (part);
    if (partEngine == nullptr)
        return kRefreshNone;
    // A result of 0 means the archive was not written. The part itself is unchanged either way,
    // hence no refresh.
    if (partEngine->writeArchiveFile (clipboardPath (kPartClipboard).c_str()) == 0)
        notice ("Could not write the part to the clipboard file.");
    return kRefreshNone;
}

int MainMenuCommands::pastePart (int part)
{
    XjEngine* partEngine = engine.getPartEngine (part);
    if (partEngine == nullptr)
        return kRefreshNone;
    // A missing clipboard file reads nothing.
    const std::string path = clipboardPath (kPartClipboard);
    if (std::filesystem::exists (path))
        partEngine->readArchiveFile (path.c_str(), kPasteMask);
    return kRefreshAll;
}

int MainMenuCommands::runCommand (int command, int part, int layer)
{
    // Checked once for the cases below. The order matters: the index is tested before an engine is
    // requested for it, and layerValid builds on partValid with layers 0 to 3.
    const bool partValid = part >= 0 && part < engine.getPartCount() && engine.getPartEngine (part) != nullptr;
    const bool layerValid = partValid && layer >= 0 && layer < 4;
    switch (command)
    {
    case kLoadLearnsWithMulti:
        // The preference is stored in the negative, so writing "1" when learns load now turns
        // loading off, and "0" turns it on.
        setPreference ("General", "LoadNoMIDILearn", learnsLoadWithMulti() ? "1" : "0", true);
        return kRefreshNone;
    case kUndo:
        return undo (false);
    case kRedo:
        return redo();
    case kInitializeMulti:
        if (! confirm ("Initialize Multi?"))
            return kRefreshNone;
        if (! engine.loadInitialMulti())
        {
            notice ("Cannot find the initial multi.");
            return kRefreshNone;
        }
        return kRefreshAll;
    case kClearMulti:
        if (! confirm ("Clear Multi?"))
            return kRefreshNone;
        engine.clearMulti();
        return kRefreshAll;
    case kSaveMulti:
        saveMulti();
        return kRefreshNone;
    case kInitializePatch:
    case kClearPatch:
    {
        if (! partValid)
            return kRefreshNone;
        // Only a modified patch is worth a question; an unmodified one is reset at once. The layer
        // commands below ask each time.
        if (engine.getPartEngine (part)->isModified() != 0 &&
            ! confirm (command == kInitializePatch ? "Initialize Patch?" : "Clear Patch?"))
            return kRefreshNone;
        return engine.resetPatch (part, command == kClearPatch) ? kRefreshPart : kRefreshNone;
    }
    case kCopyPart:
        return partValid ? copyPart (part) : kRefreshNone;
    case kPastePart:
        return partValid ? pastePart (part) : kRefreshNone;
    case kClonePart1:
    {
        if (engine.getPartEngine (0) == nullptr)
            return kRefreshNone;
        // Cloning goes through the part clipboard file, so it replaces whatever part was copied
        // before. Part 0 is the source and is not pasted onto itself.
        copyPart (0);
        for (int p = 1; p < engine.getPartCount(); ++p)
            pastePart (p);
        return kRefreshAll;
    }
    case kInitializeLayer:
    case kClearLayer:
        if (! layerValid || ! confirm (command == kInitializeLayer ? "Initialize Layer?" : "Clear Layer?"))
            return kRefreshNone;
        return engine.resetLayer (part, layer, command == kClearLayer) ? kRefreshLayer : kRefreshNone;
    case kCopyLayer:
        if (layerValid && ! engine.copyLayer (part, layer, clipboardPath (kLayerClipboard).c_str()))
            notice ("Could not write the layer to the clipboard file.");
        return kRefreshNone;
    case kPasteLayer:
    {
        if (! layerValid)
            return kRefreshNone;
        const std::string path = clipboardPath (kLayerClipboard);
        if (std::filesystem::exists (path))
            engine.pasteLayer (part, layer, path.c_str());
        return kRefreshLayer;
    }
    default:
        // runSetupCommand returns whether it knew the command and passes the code through refresh;
        // only an unknown command goes on to the magnifications.
        if (int refresh = kRefreshNone; runSetupCommand (command, part, refresh))
            return refresh;
        break;
    }
    // onRescale may be unset, and calling an empty std::function throws. Ids that nothing handles
    // end here without effect.
    if (const float scale = magnificationOf (command); scale > 0.0f && onRescale)
        onRescale (scale);
    return kRefreshNone;
}

bool MainMenuCommands::learnsLoadWithMulti()
{
    XjString value;
    getPreference ("General", "LoadNoMIDILearn", value, "1");
    // Only the first character counts. The fallback "1" means that learns do not load with a multi
    // unless the user has turned that on.
    return value.getText() != nullptr && value.getText()[0] == '0';
}

void MainMenuCommands::updateLoadLearnsCheck (COptionMenu& menu)
{
    if (CMenuItem* item = findItem (menu, kLoadLearnsWithMulti))
        item->setChecked (learnsLoadWithMulti());
}

std::string MainMenuCommands::describeUndoRecord (const UndoRecord& record)
{
    std::string text;
    XjString name;
    const int firstPartId = 662, partStride = 2936;
    if (record.kind == UndoRecord::kParameterChange)
    {
        XjEngine* owner = record.part >= 0 ? engine.getPartEngine (record.part) : engine.getMasterEngine();
        // A part's parameter is recorded under a master-wide id, while its engine counts from 0.
        // For part 2, id 6540 becomes 6540 - 662 - 2 * 2936 = 6.
        const int id = record.part >= 0 ? record.id - firstPartId - record.part * partStride : record.id;
        if (owner != nullptr && id >= 0 && id < owner->getParameterCount())
            if (const char* n = owner->getParameterName (id, name))
                text = n;
    }
    else if (record.text.getText() != nullptr)
        text = record.text.getText();
    if (text.empty())
        text = "last edit";
    // The index counts from 0 and the label from 1, so part 2 reads "(part 3)". The first part
    // gets no label, and a text that already names a part is not labelled twice.
    if (record.part >= 1 && record.part <= 7 && text.find ("(part") == std::string::npos)
        text += " (part " + std::to_string (record.part + 1) + ")";
    return text;
}

// Puts one record's old or new state back into the engine. The caller must have made sure that an
// undo manager exists, must hold its lock, and moves the history's position itself afterwards.
int MainMenuCommands::applyUndoRecord (UndoRecord& record, bool redo)
{
    UndoManager& history = *engine.getUndoManager();
    XjEngine* master = engine.getMasterEngine();
    if (record.kind == UndoRecord::kParameterChange)
    {
        const float value = redo ? record.newValue : record.oldValue;
        // An after-value that was never completed is not a value.
        if (value < 0.0f || master == nullptr)
            return kRefreshNone;
        // Without the suppression the change made here would be recorded as a new step. Nothing
        // may return between the begin and its matching end.
        history.beginSuppress (kParameterSuppressTag);
        // Goes through the host callback when there is one, and sets the parameter directly
        // otherwise. Both take the master-wide id, not the part's own.
        if (XjEngineCB* host = master->getHostCallback())
            host->engineParamChanged (record.id, value, 1, 0);
        else
            master->setParameter (record.id, value);
        history.endSuppress (kParameterSuppressTag);
        return kRefreshNone;
    }
    const XjString& file = redo ? record.afterFile : record.beforeFile;
    // A snapshot can only be restored with both its object and the name of its file.
    if (record.object == nullptr || file.getText() == nullptr || file.getText()[0] == 0)
        return kRefreshNone;
    history.beginSuppress (kSnapshotSuppressTag);
    // With extra set the mask has all bits on; otherwise bit 15 alone is left out.
    record.object->readArchiveFile (file.getText(), record.extra != 0 ? -1 : static_cast<int> (0xffff7fff));
    history.endSuppress (kSnapshotSuppressTag);
    return record.part < 0 ? kRefreshAll : kRefreshPart;
}

int MainMenuCommands::undo (bool ask)
{
    UndoManager* history = engine.getUndoManager();
    if (history == nullptr)
        return kRefreshNone;
    std::string question;
    const UndoRecord* asked = nullptr;
    {
        // The scope ends the lock before the question below. The address kept in asked is only
        // compared later, not dereferenced.
        std::lock_guard<std::recursive_mutex> lock (history->getMutex());
        UndoRecord* record = history->getUndoRecord();
        if (record == nullptr)
            return kRefreshNone;
        // The newest step gets its after-state first, so that it can be redone.
        if (history->getPosition() == nullptr)
            history->completeLastRecord (nullptr);
        question = "Undo " + describeUndoRecord (*record) + "?";
        asked = record;
    }
    if (ask && ! confirm (question.c_str()))
        return kRefreshNone;
    std::lock_guard<std::recursive_mutex> lock (history->getMutex());
    UndoRecord* record = history->getUndoRecord();
    // The history may have moved while the question was open: only the step asked about is undone.
    if (record == nullptr || record != asked)
        return kRefreshNone;
    history->setBusy (1);
    const int refresh = applyUndoRecord (*record, false);
    history->setBusy (0);
    // Moves whatever refresh says, because kRefreshNone is also the normal result of a parameter
    // step and does not signal failure. The 0 marks the step as undone, where redo passes 1.
    history->setPosition (record, 0);
    return refresh;
}

// Never asks, so a single lock can cover the lookup, the change and the move of the position.
int MainMenuCommands::redo()
{
    UndoManager* history = engine.getUndoManager();
    if (history == nullptr)
        return kRefreshNone;
    std::lock_guard<std::recursive_mutex> lock (history->getMutex());
    UndoRecord* record = history->getRedoRecord();
    if (record == nullptr)
        return kRefreshNone;
    const int refresh = applyUndoRecord (*record, true);
    history->setPosition (record, 1);
    return refresh;
}
