/*
 * Both dialogs follow one path: a start path is settled, missing folders above it may be created,
 * a FileSelectorRequest is filled, and the current DialogService runs it over the frame. An empty
 * answer means nothing was chosen, and the method returns false with outPath untouched. The open
 * dialog takes the answer as it is, while the save dialog loops until a name passes its checks or
 * the user gives up.
 */
#include "gui/toolkit/frame/FileChooser.h"

#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
std::string chooserText(const char* text)
{
    // A std::string must not be built from a null pointer, so null becomes an empty string.
    return text != nullptr ? text : "";
}

std::string chooserDataFolder()
{
    XjString folder;
    getCommonAppDataFolder(folder);
    return chooserText(folder.getText());
}

void createMissingFolders(const fs::path& folder, int levels)
{
    // Only the given number of missing levels above the start are made.
    fs::path probe = folder;
    int missing = 0;
    std::error_code error;
    // Climbs to the nearest existing ancestor, counting what is missing. A relative path ends the
    // climb at an empty parent, an absolute one at the root, which is its own parent.
    while (!probe.empty() && !fs::exists(probe, error) && probe != probe.parent_path())
    {
        ++missing;
        probe = probe.parent_path();
    }
    // All or nothing: with /data present and levels 2, /data/a/b lacks two folders and is created,
    // while /data/a/b/c lacks three and nothing is made. A failure lands in error, which is not
    // read, so callers go on either way.
    if (missing > 0 && missing <= levels) fs::create_directories(folder, error);
}

bool endsWithIgnoringCase(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}
} // namespace

bool FileChooser::chooseFileOrFolder(XjString& outPath, const char* extension, bool chooseFolder,
                                     const char* startPath, const char* title, const XjStringList* extensionList,
                                     XjStringList* outList)
{
    std::string start = chooserText(startPath);
    if (!start.empty())
        createMissingFolders(fs::path(start).parent_path(), 2);
    else
        start = chooserDataFolder();

    FileSelectorRequest request;
    request.kind = chooseFolder ? FileSelectorRequest::Kind::selectFolder : FileSelectorRequest::Kind::openFile;
    // A list with entries wins over the single extension and leaves defaultExtension unset.
    if (extensionList != nullptr && extensionList->count > 0)
    {
        for (int i = 0; i < extensionList->count; ++i)
            if (const XjString* e = extensionList->at(i)) request.extensions.push_back(chooserText(e->getText()));
    }
    else if (extension != nullptr && extension[0] != 0)
    {
        request.extensions.push_back(extension);
        request.defaultExtension = extension;
    }
    std::error_code error;
    // An existing folder is opened itself. For the file /songs/a.mid the dialog opens in /songs,
    // and a bare a.mid has no parent, so it falls back to the desktop.
    if (fs::is_directory(start, error))
        request.initialFolder = start;
    else if (const fs::path parent = fs::path(start).parent_path(); !parent.empty())
        request.initialFolder = parent.string();
    else
    {
        XjString desktop;
        getDesktopFolder(desktop);
        request.initialFolder = chooserText(desktop.getText());
    }
    request.title = title != nullptr && title[0] != 0 ? title : chooseFolder ? "Choose a directory" : "Choose a file";
    request.multiple = outList != nullptr;

    const std::vector<std::string> chosen = DialogService::getCurrent().runFileSelector(frame, request);
    if (chosen.empty()) return false;
    outPath = chosen.front().c_str();
    if (outList != nullptr)
        for (const std::string& path : chosen) outList->add(path.c_str());
    return true;
}

bool FileChooser::chooseSaveFile(XjString& outPath, const char* extension, const char* startPath, const char* title,
                                 bool createFolders)
{
    const std::string start = startPath != nullptr && startPath[0] != 0 ? startPath : chooserDataFolder();
    const fs::path startFile(start);
    if (createFolders) createMissingFolders(startFile.parent_path(), 4);
    // A bare file name gives no folder to start in, so the call ends before a dialog appears.
    if (startFile.parent_path().empty()) return false;
    const std::string ext = chooserText(extension);

    FileSelectorRequest request;
    request.kind = FileSelectorRequest::Kind::saveFile;
    request.defaultExtension = ext;
    if (!ext.empty()) request.extensions.push_back(ext);
    request.initialFolder = startFile.parent_path().string();
    request.title = title != nullptr && title[0] != 0 ? title : "Choose a file, or type in a file name";
    request.proposedName = startFile.filename().string();

    for (;;)
    {
        const std::vector<std::string> chosen = DialogService::getCurrent().runFileSelector(frame, request);
        if (chosen.empty()) return false;
        std::string path = chosen.front();
        // Case is ignored: with ext "mid", song.MID stays and song becomes song.mid. This precedes
        // the existence check so that the question is about the path that will be returned.
        if (!ext.empty() && !endsWithIgnoringCase(path, ext)) path += "." + ext;
        const std::string name = fs::path(path).filename().string();

        bool result = true;
        std::error_code error;
        if (fs::exists(path, error))
            result = confirmCaution(kDialogKindOkCancel, ("Overwrite existing file " + name + "?").c_str());
        // Declining the overwrite ends the whole call, whereas a refused name opens the dialog
        // again.
        if (!result) return false;

        NotificationAlert alerts(frame);
        if (path.find("/-") != std::string::npos || path.find("\\-") != std::string::npos)
        {
            alerts.alert("Notice", "File name cannot start with a - dash.");
            continue;
        }
        const std::string stem = fs::path(name).stem().string();
        if (!isValidFileName(stem.c_str(), nullptr))
        {
            alerts.alert("Notice", "File name cannot contain the following characters: ?|<*:>");
            continue;
        }
        outPath = path.c_str();
        return true;
    }
}

XjString& FileChooser::lastChooserPath()
{
    // Callers read and write the remembered path through this reference; the two dialog methods do
    // not touch it.
    static XjString path;
    return path;
}
