// The sound browser's share archive and ratings.

#include "gui/browser/SimpleBrowserPane.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/PackedArchive.h"
#include "foundation/PreferencesStore.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjStringList.h"
#include "gui/browser/ShareArchiveStaging.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Builds a project's share archive and stores ratings on entries. Sharing runs in a fixed order:
// the user confirms and picks a path, the path is checked, the owner builds the archive in a
// staging folder, and only a finished archive is moved to the chosen place. Each step that fails
// or is cancelled returns false, and the marks in the list are cleared only after success. Ratings
// are written to the index first and shown in the list afterwards.
bool SimpleBrowserPane::shareProject(const char* project, const char* defaultFileName)
{
    if (project == nullptr || defaultFileName == nullptr) return false;
    if (!confirmCaution(kDialogKindOkCancel,
                        "Please respect all copyrights and share only material that you are licensed to distribute. "))
        return false;

    XjString suffix = getArchiveExtension();
    if (suffix.getLength() == 0) suffix = "nimbra";
    XjString startFolder;
    getPreference("XjEngine", "Share", startFolder);
    if (startFolder.getLength() == 0) getDesktopFolder(startFolder);
    // A start folder /Music, a default name Film and the fallback suffix give /Music/Film.nimbra.
    const std::string initialPath =
        std::string(startFolder.getText()) + "/" + defaultFileName + "." + suffix.getText();
    createParentFolders(initialPath.c_str(), 20);

    XjString chosen;
    if (!FileChooser(nullptr)
             .chooseSaveFile(chosen, suffix.getText(), initialPath.c_str(),
                             "Where do you want the share archive stored?", false))
        return false;

    NotificationAlert alerts(nullptr);
    if (!hasShareArchiveSuffix(chosen.getText(), suffix.getText()))
    {
        const std::string text = std::string("Selected path is not formatted correctly.  The suffix must be \"")
                                 + suffix.getText() + "\", and the folder cannot contain dots";
        alerts.alert("Notice", text.c_str());
        return false;
    }
    const std::string path = chosen.getText();
    // Looks for both kinds of slash, so Windows paths are split as well.
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos || separator == 0) return false; // a file in the root: no parent folder
    const std::string parent = path.substr(0, separator);
    const std::string fileName = path.substr(separator + 1);
    // Cuts the suffix and its dot: Film.nimbra has 11 characters, 11 - 6 - 1 leaves 4, so Film.
    // The suffix check above must come first, or the subtraction could go below zero.
    const std::string baseName = fileName.substr(0, fileName.size() - suffix.getLength() - 1);
    // The folder is remembered before building, so the next share starts there even if this one
    // fails.
    setPreference("XjEngine", "Share", parent.c_str(), true);

    // The builder clears and deletes its staging folder: it gets a fresh one of its own, never a folder
    // derived from the chosen path (which could be a folder of the user's).
    ShareArchiveStaging staging(baseName.c_str(), suffix.getText());
    if (!staging.isReady())
    {
        alerts.alert("Notice", "Cannot create a temporary folder for the share archive.");
        return false;
    }
    if (owner == nullptr
        || owner->buildShareArchive(project, staging.getFolder().getText(), 0, false, false) == 0)
        return false;
    if (!staging.moveArchiveTo(path.c_str()))
    {
        alerts.alert("Notice", ("Cannot store the share archive at " + path).c_str());
        return false;
    }
    if (currentList != nullptr)
    {
        currentList->getList()->setMarkedTexts(XjStringList());
        currentList->getList()->setDirty();
    }
    return true;
}

// Rates the entry in a row from 1 to 5. A count of 0 or less removes the rating, and a higher one
// is stored as 5.
void SimpleBrowserPane::setRating(int row, int count)
{
    if (index == nullptr || currentList == nullptr) return;
    if (row < 0 || row >= rowLibraries.count || row >= currentList->getList()->getLineCount()) return;
    SimpleEntryDescriptor entry;
    if (!loadRowEntry(row, entry)) return; // not in the index
    if (count > 0)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", std::min(count, 5));
        entry.attributes.add("Rtng", text, false);
    }
    else
    {
        entry.attributes.removeName("Rtng");
    }
    if (!index->updateEntryAttributes(entry, true))
    {
        NotificationAlert(nullptr).alert("Notice", "Cannot rate this object because it is write-protected");
        return;
    }
    // Reached only after the store succeeded, so the list never shows a rating that was refused.
    // The clamp matches the stored value: 7 shows as 5, -1 as 0.
    currentList->getList()->setLineMark(row, std::clamp(count, 0, 5));
    currentList->getList()->setDirty();
}
