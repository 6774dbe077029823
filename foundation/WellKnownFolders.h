#pragma once

#include "foundation/XjString.h"

/*
    The well-known folders of the installation, the plug-in's own file, and
    shortcuts. On Linux the common application-data folder is $XDG_DATA_HOME
    (else ~/.local/share), the local one $XDG_CACHE_HOME (else ~/.cache), and a
    shortcut X.lnk is a symbolic link named X.lnk.
*/

/** The maker's folder name below the application-data folders. */
constexpr const char* kMakerFolderName = "Halcyra";

/** The common application-data folder with "/" appended; asked once per process and kept. */
void getCommonAppDataFolder(XjString& out);
/** out = the common application-data folder joined with name; with create the folder exists afterwards. */
void getSharedDataPath(XjString& out, const char* name, bool create);
/** out = the local application-data folder joined with "Halcyra" (created when missing), then with name when
 * given. */
void getLocalAppDataPath(XjString& out, const char* name);
/** The user's desktop folder. */
void getDesktopFolder(XjString& out);

/** The maker's shared data folder joined with "HOARD" ("TESSEL" for kinds outside it), shortcut resolved. */
void getHoardFolder(XjString& out);
/** The HOARD folder joined with "Ostrand". */
void getAddOnFolder(XjString& out);
/** The maker's shared data folder joined with "Resources" and the build's plug-in kind name. */
void getMakerResourcesFolder(XjString& out);

//==============================================================================
/** Resolves the link file linkPath: 1 with its target (absolute) in target, else 0 with target empty. */
int resolveShellLink(void* window, const char* linkPath, XjString& target);
/** The target of the shortcut path (or path + ".lnk") in target, returned; null when there is none. */
XjString* resolveShortcut(const char* path, XjString& target);
/** Replaces path by its shortcut's target when there is one. */
void resolveShortcutInPlace(XjString& path);
/** Creates the shortcut linkPath + ".lnk" to target (replacing an old one); true once written. */
bool createShortcut(const char* target, const char* linkPath);

//==============================================================================
/** The path of the module file that holds this code; false (logged) when the system cannot tell. */
bool getCurrentPluginPath(XjString& out);
/** The folder of that module file. */
bool getPluginFolder(XjString& out);
/** The plug-in folder joined with kindName (the build's kind name when null) and ".so". */
void getPluginFilePath(XjString& out, const char* kindName);
