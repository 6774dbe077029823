#pragma once

// The common application-data folder is fixed on its first use in a process.
// The test program fixes it when it starts, to one temporary folder that lives
// as long as the program (removed when it ends): whatever order the tests run
// in, none finds the fixed folder gone because an earlier test removed its own.

#include "foundation/XjString.h"
#include "foundation/WellKnownFolders.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace widgettest
{
inline const std::string& sharedDataFolder()
{
    struct Folder
    {
        Folder()
        {
            char pattern[] = "/tmp/nimbra-test-XXXXXX";
            if (mkdtemp(pattern) != nullptr) path = pattern;
        }
        ~Folder()
        {
            std::error_code error;
            if (!path.empty()) std::filesystem::remove_all(path, error);
        }
        std::string path;
    };
    static const Folder folder;
    return folder.path;
}

/** XDG_DATA_HOME at the shared folder. */
inline void useSharedDataFolder()
{
    setenv("XDG_DATA_HOME", sharedDataFolder().c_str(), 1);
}

/** Fixes the common application-data folder at the program's start. */
inline const bool sharedDataFolderFixed = [] {
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before != nullptr ? before : "";
    useSharedDataFolder();
    XjString fixed;
    getCommonAppDataFolder(fixed);
    if (before != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    return true;
}();
} // namespace widgettest
