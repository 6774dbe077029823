#pragma once

#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/menus/GOHierMenu.h"

#include <string>
#include <vector>

/**
    A hierarchical menu that mirrors a folder tree: every subfolder becomes a
    submenu and every file with the wanted extension an entry showing its name
    without extension. Extra entries may stand above the tree, followed by a
    separator. The full path of every leaf is kept in flat order, so the owner
    can ask for the chosen file and select a file by its path.

    The walk follows symbolic links only to places inside the root folder and
    never enters a folder it is already inside (no loops).
*/
class GOFileHierMenu : public GOHierMenu
{
public:
    GOFileHierMenu(int x, int y, CControlListener* outerListener, int32_t tag, const char* folder,
                   const char* extension, const XjStringList* extraEntries, bool buildNow, int rebuildOnOpen,
                   const char* excludedPrefix);

    /** The path of the selected leaf (empty for an extra entry, "-" for the separator); false out of range. */
    virtual bool getSelectedPath(XjString& out) const;
    /** Selects the first leaf whose path equals path ("/" and "\" alike); false when none. */
    virtual bool selectPath(const char* path);
    /** Reads the tree again (nothing when doIt is false) and re-selects the selected path. */
    virtual void rebuild(bool doIt);
    /** Shows folder; reads it now when rebuildNow. */
    virtual void setFolder(const char* folder, bool rebuildNow);
    /** Adds the files and subfolders of folder to menu, in listing order. */
    virtual void buildFolder(GOHierMenu* menu, const char* folder, const char* extension, int depth);

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int getLearnChoiceCount(char* textOut) override;
    /** Extra entries get no check marks. */
    void updateChecks(int flatIndex) override;
    /** Builds an empty menu first; the display text becomes the selected file's name. */
    void setCurrentFromValue(float value) override;

    const XjString& getRootFolder() const { return rootFolder; }
    const XjString& getExtension() const { return extension; }
    const XjPathList& getLeafPaths() const { return leafPaths; }
    int getRebuildOnOpen() const { return rebuildOnOpen; }

protected:
    /** An entry of a folder that the walk may take. */
    struct FolderEntry
    {
        std::string name;
        std::string path;
        bool isFolder = false;
    };
    /** The entries of folder in listing order, without links that leave the root, folders the walk is
        already inside, and anything that is neither a file nor a folder. */
    std::vector<FolderEntry> listAdmitted(const char* folder) const;
    /** Marks the walk as inside folder; false (nothing marked) when it already is (a link loop). */
    bool enterFolder(const char* folder);
    void leaveFolder();
    /** A walk of folder as its own root into menu (buildFolder at depth 0). */
    void walkFolder(GOHierMenu* menu, const char* folder);
    /** The file name without its last extension. */
    static std::string nameWithoutExtension(const char* name);

    /** Appends the leaf path of the entry just added. */
    void addLeafPath(const char* path) { leafPaths.add(path); }
    /** Empties the leaf paths; the list then grows by doubling, so a large tree costs no quadratic copying. */
    void clearLeafPaths();
    /** The path of leaf index, null out of range. */
    const char* leafPathAt(int index) const;
    /** Whether path, a folder or file below the root, may be entered or listed (links stay inside the root,
        and a folder is not one the walk is already inside). */
    bool isInsideRoot(const std::string& canonicalPath) const;

    XjString rootFolder;
    XjString extension;
    XjPathList leafPaths;
    XjStringList extraEntries;
    int rebuildOnOpen = 0;
    XjString excludedPrefix;
    /** The canonical root and the folders the running walk is inside. */
    std::string canonicalRoot;
    std::vector<std::string> walkChain;
};
