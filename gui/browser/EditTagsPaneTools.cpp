/*
 * Moves the tags shown in the pane out to a metadata text file and back in, either through a file
 * the user picks or through one fixed file in the local app data folder that serves as a
 * clipboard. runToolsChoice turns a menu entry into one of these transfers. writeTagsToFile
 * gathers the shown tags, while pasteTagsFromFile parses a file, puts back the values that must
 * not change and loads the result into the pane. The folder of the last chosen save or successful
 * paste is shared by all panes.
 */
#include "gui/browser/EditTagsPane.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>

//==============================================================================
XjString EditTagsPane::clipboardPath()
{
    XjString path;
    getLocalAppDataPath(path, "copyPasteMetadata.txt");
    return path;
}

bool EditTagsPane::writeTagsToFile(const char* path)
{
    AttributeValueGroup tags;
    gatherTags(tags, nullptr, nullptr, nullptr);
    if (path == nullptr) return false;
    std::unique_ptr<XjString> folder(newParentFolder(path));
    if (folder != nullptr) createParentFolders(path, 20);
    return tags.writeMetadataText(path);
}

// Returns false with the pane untouched when the path is null, lacks a folder or base name, or
// yields no tags; only the last case shows a notice. The two flags say whether the file's legato
// and notes may replace the pane's own.
bool EditTagsPane::pasteTagsFromFile(const char* path, bool pasteLegato, bool pasteNotes)
{
    std::unique_ptr<XjString> folder(path != nullptr ? newParentFolder(path) : nullptr);
    std::unique_ptr<XjString> base(path != nullptr ? newFileNameWithoutExtension(path) : nullptr);
    if (folder == nullptr || base == nullptr || folder->getLength() == 0 || base->getLength() == 0) return false;
    XjString text;
    AttributeValueGroup pasted;
    if (AttributeValueGroup::importMetadataText(folder->getText(), text, base->getText(), false))
        pasted.fromText(text.getText(), true);
    if (pasted.count() == 0)
    {
        // Nothing readable: the shown tags stay as they are.
        const std::string message = std::string("Unable to read tags from ") + path;
        NotificationAlert(nullptr).alert("Notice", message.c_str());
        return false;
    }
    // These names keep the pane's value: the loop drops the file's version and adds the one from
    // hiddenTags. With pasteLegato false and pasteNotes true the list is size, ReleaseIM and
    // LegatoIM, so the file's Description goes through. A name that hiddenTags lacks ends up
    // missing from the paste too.
    std::vector<const char*> kept = {"size", "ReleaseIM"};
    if (!pasteLegato) kept.push_back("LegatoIM");
    if (!pasteNotes) kept.push_back("Description");
    for (const char* name : kept)
    {
        pasted.removeName(name);
        XjString value;
        if (hiddenTags.getFirstValue(name, value) >= 0) pasted.add(name, value.getText(), false);
    }
    // Where the object lies is no tag: a metadata file does not move it, and the paste keeps it.
    for (int i = pasted.count() - 1; i >= 0; --i)
    {
        // Walking from the last index down keeps the indexes still to be visited valid after
        // removeAt.
        XjString name, value;
        pasted.getAt(i, &name, &value);
        if (AttributeValueGroup::isLocationAttribute(name.getText())) pasted.removeAt(i);
    }
    for (int i = 0; i < hiddenTags.count(); ++i)
    {
        XjString name, value;
        hiddenTags.getAt(i, &name, &value);
        if (AttributeValueGroup::isLocationAttribute(name.getText())) pasted.add(name.getText(), value.getText(), true);
    }
    // The name comes from the field and not from the file, so a paste does not rename the entry.
    XjString entryName;
    nameField->getText(entryName);
    loadTags(pasted, entryName.getText(), true);
    NotificationAlert(nullptr).alert("Notice", "Done.  Press Cancel button on Edit Tags Pane to undo.");
    lastMetadataFolder() = *folder;
    return true;
}

XjString& EditTagsPane::lastMetadataFolder()
{
    // One folder for the whole process; it starts empty, which defaultMetadataFolder takes as not
    // set yet.
    static XjString folder;
    return folder;
}

// Tries the last used folder, then the folder of the index entry named in the name field, then the
// common app data folder. A folder of a single character, such as "/", counts as none.
XjString EditTagsPane::defaultMetadataFolder()
{
    if (lastMetadataFolder().getLength() > 1) return lastMetadataFolder();
    XjString name;
    nameField->getText(name);
    XjString folder;
    if (index != nullptr && name.getLength() > 0)
    {
        SimpleEntryDescriptor entry;
        entry.name = name;
        if (index->findEntry(entry, false, nullptr)) folder = entry.folderPath;
    }
    if (folder.getLength() <= 1) getCommonAppDataFolder(folder);
    return folder;
}

void EditTagsPane::runToolsChoice(int entry)
{
    XjString name;
    nameField->getText(name);
    const std::string defaultPath =
        std::string(defaultMetadataFolder().getText()) + "/" + (name.getText() != nullptr ? name.getText() : "") +
        ".txt";
    switch (entry)
    {
    case 0:
        addType("SubCategory");
        break;
    case 1:
    {
        XjString chosen;
        if (!FileChooser(nullptr).chooseSaveFile(chosen, "txt", defaultPath.c_str(), "Metadata folder", false))
            break;
        if (!writeTagsToFile(chosen.getText()))
        {
            NotificationAlert(nullptr).alert("Notice", "Unable to write the metadata file");
            break;
        }
        std::unique_ptr<XjString> folder(newParentFolder(chosen.getText()));
        if (folder != nullptr) lastMetadataFolder() = *folder;
        break;
    }
    case 2:
    {
        XjString chosen;
        if (!FileChooser(nullptr).chooseFileOrFolder(chosen, "txt", false, defaultPath.c_str(),
                                                     "Select Metadata file", nullptr, nullptr))
            break;
        const bool legato = askConfirmation("Paste (overwrite) Legato?  Select 'No' to preserve Legato as-is.",
                                            kDialogKindYesNo, "Caution");
        const bool notes = askConfirmation("Paste (overwrite) Notes?  Select 'No' to preserve Notes as-is.",
                                           kDialogKindYesNo, "Caution");
        pasteTagsFromFile(chosen.getText(), legato, notes);
        break;
    }
    case 3:
        if (!writeTagsToFile(clipboardPath().getText()))
            NotificationAlert(nullptr).alert("Notice", "Unable to write the metadata file");
        break;
    // Both entries read the clipboard file and keep the pane's legato; 4 also takes the notes, 5
    // keeps them.
    case 4:
    case 5:
        pasteTagsFromFile(clipboardPath().getText(), false, entry == 4);
        break;
    default:
        break;
    }
}
