/*
 * Creates the user's content folders below the data folder, records in userFoldersWritable whether
 * they can all be written to, and gives the path of the tags folder.
 */
#include "plugin/ZuzavUvivurEngine.h"

#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"

#include <filesystem>
#include <system_error>

bool ZuzavUvivurEngine::ensureUserFolders()
{
    XjString data;
    getDataFolder(data);
    if (!isFolder(data.getText()))
    {
        userFoldersWritable = false;
        return false;
    }
    bool writable = isPathWritable(data.getText());
    for (const char* sub :
         {"Settings Library/Patches/User", "Settings Library/Multis/User", "Soundsources/User"})
    {
        XjString folder(data);
        appendPathComponent(folder, sub);
        if (!isFolder(folder.getText()))
        {
            std::error_code error;
            std::filesystem::create_directories(toSystemPath(folder.getText()), error);
        }
        // A failed creation shows up here, since error is not read. One bad folder makes the
        // result false, yet the loop still creates the rest.
        writable = writable && isFolder(folder.getText()) && isPathWritable(folder.getText());
    }
    userFoldersWritable = writable;
    return writable;
}

void ZuzavUvivurEngine::getUserTagsFolder(XjString& path)
{
    getDataFolder(path);
    appendPathComponent(path, "Settings Library/User Tags");
}
