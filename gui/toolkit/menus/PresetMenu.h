#pragma once

#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/menus/GOFileHierMenu.h"

#include <vector>

class GOPane;

/** The owner side of a preset menu: it reads and writes the preset files. */
class PresetMenuCallbackHandler
{
public:
    virtual ~PresetMenuCallbackHandler() = default;
    /** Writes the owner's current settings to path; context names the menu that asks. */
    virtual void savePreset(const XjString&, int) {}
    /** Reads path into the owner's settings. */
    virtual void loadPreset(const XjString& path, int context) = 0;
};

/**
    A folder tree menu over a folder of preset files with "Save", "Copy" and
    "Paste" entries on top: choosing a file asks the handler to load it, "Save"
    asks for a file name and has the handler save there; "Copy" and "Paste" go
    through the "TempPreset" file in the maker's local folder.
*/
class PresetMenu : public GOFileHierMenu
{
public:
    PresetMenu(int x, int y, PresetMenuCallbackHandler* handler, GOPane* pane, const char* presetFolder,
               const char* presetExtension, bool showSave, bool showCopyPaste, bool wheelSkipsFixed,
               const char* kindName, int rebuildOnOpen, int context, int clickWidth, bool appendPresetWord,
               const XjStringList* customEntries, int suggestParentFolder);
    ~PresetMenu() override;

    /** A new preset folder (created when missing); the current preset is forgotten. */
    virtual void setPresetFolder(const char* folder, bool rebuildNow);
    /** Makes path (a file) the current preset and shows it; false. */
    virtual bool setCurrentPreset(const char* path);
    /** Where the save dialog starts. */
    virtual void getSuggestedSavePath(XjString& out);
    /** Whether a chosen save path may be written. */
    virtual bool acceptSavePath(const XjString& path);

    /** Composes the fixed and custom entries, then reads the tree (keeping the shown preset selected). */
    void rebuild(bool doIt) override;
    void showChoosePrompt() override;
    bool selectEntryByText(const char* text, bool appendIfMissing) override;
    bool selectLeafByText(const char* text) override;
    /** Moves off the fixed entries onto the first file, else one leaf, and loads what is selected. */
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

    /** Adds other to the menus that follow this one's loads and saves; mutual links back. */
    void linkWith(PresetMenu* other, bool mutual);
    /** The pane that reads and writes this menu's presets from now on (null: none). */
    void setHandler(PresetMenuCallbackHandler* newHandler) { handler = newHandler; }
    PresetMenuCallbackHandler* getHandler() const { return handler; }
    void notifyLinkedMenus(const char* path);
    /** The clipboard file: the maker's local folder, "TempPreset" and the preset extension. */
    void tempPresetPath(XjString& out) const;
    bool isTempPresetPath(const char* path) const;
    void showCurrentPresetName();
    /** Draws the menu's own text (the chosen preset's name, else the prompt) in light grey over width x height at
        its place; by default it draws none, for pages whose art shows the name. */
    void showOwnText(int width, int height);

    /** Loads the leaf as if the user had chosen it. */
    void loadLeaf(int flatIndex);
    void selectNextPreset();
    void selectPreviousPreset();
    void selectFirstPreset();
    void selectLastPreset();
    void selectFirstPresetQuietly();
    /** The flat index of the first file leaf (after the fixed entries and their separator). */
    int firstFileLeaf() const;

    const XjString& getCurrentPreset() const { return currentPreset; }
    const XjString& getPresetFolder() const { return presetFolder; }
    const XjString& getKindName() const { return kindName; }
    int getContext() const { return context; }

protected:
    /** What the menu shows before a preset is chosen: its kind, plural ("Arpeggiators"). */
    XjString promptText() const;
    /** Carries out the choice of the selected leaf (the menu's own listener part lands here). */
    void carryOutChoice(CControl* control);
    /** The save dialog and the save. */
    void saveWithDialog();

    PresetMenuCallbackHandler* handler;
    GOPane* pane;
    XjString presetFolder;
    XjString currentPreset;
    XjString presetExtension;
    XjString kindName;
    int context;
    bool showSave;
    bool showCopyPaste;
    bool wheelSkipsFixed;
    int selectionReady = 0;
    std::vector<PresetMenu*> linkedMenus;
    /** The menus whose linkedMenus hold this one (they forget it when it goes). */
    std::vector<PresetMenu*> linkedBy;
    XjStringList customEntries;
    int suggestParentFolder;

private:
    /** Receives the hierarchical menu's reports of a choice. */
    struct ChoiceListener : CControlListener
    {
        explicit ChoiceListener(PresetMenu& m) : menu(m) {}
        void valueChanged(CDrawContext*, CControl* control) override { menu.carryOutChoice(control); }
        PresetMenu& menu;
    };
    ChoiceListener choiceListener{*this};
};

/**
    A preset menu over a factory folder: the matching user folder ("Factory"
    replaced by "User") is listed below a separator, and saving into the
    factory's packed content is refused.
*/
class PresetMenuForFactoryAndUserFolders : public PresetMenu
{
public:
    PresetMenuForFactoryAndUserFolders(int x, int y, PresetMenuCallbackHandler* handler, GOPane* pane,
                                       const char* presetFolder, const char* presetExtension, bool showSave,
                                       bool showCopyPaste, bool wheelSkipsFixed, const char* kindName,
                                       int rebuildOnOpen, int context, int clickWidth);

    void rebuild(bool doIt) override;
    void setPresetFolder(const char* folder, bool rebuildNow) override;
    void getSuggestedSavePath(XjString& out) override;
    /** A path inside a packed archive shows a notice and is refused. */
    bool acceptSavePath(const XjString& path) override;
    /** The user folder; null when the preset folder has no "Factory". */
    const XjString* getUserFolder();

private:
    bool userFolderDerived = false;
    bool hasUserFolder = false;
    XjString userFolder;
};

/** A preset menu whose leaves are folders (the deepest ones), with further folders in a submenu. */
class PresetMenuForFolderSelection : public PresetMenu
{
public:
    PresetMenuForFolderSelection(int x, int y, PresetMenuCallbackHandler* handler, GOPane* pane,
                                 const char* presetFolder, const char* presetExtension, bool showSave,
                                 bool showCopyPaste, bool wheelSkipsFixed, const char* kindName, int rebuildOnOpen,
                                 int context, int clickWidth, bool appendPresetWord,
                                 const XjStringList* customEntries);

    /** Lists subfolders only: a folder with subfolders is a submenu, one without is a leaf. */
    void buildFolder(GOHierMenu* menu, const char* folder, const char* extension, int depth) override;

    XjPathList additionalFolders;
    XjString additionalTitle;
};
