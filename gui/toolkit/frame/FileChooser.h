#pragma once

class GOFrame;
class XjString;
class XjStringList;

/**
    The open, folder and save dialogs of the editor, run through the current
    dialog service (DialogService) over the owning frame. A save name is
    checked before it is accepted: the extension is appended when missing, an
    existing file is overwritten only when the user agrees, and names that
    start with a dash or hold characters a file name cannot hold are refused
    with a notice and the dialog opens again.
*/
class FileChooser
{
public:
    explicit FileChooser(GOFrame* frame) : frame(frame) {}

    /**
        An open dialog for a file, or a folder with chooseFolder. It starts at startPath (whose two parent
        folders are created when missing) or at the common application-data folder; it filters on the
        extensions of extensionList, else on extension. Several files may be chosen when outList is given.
        True when something was chosen: outPath is the first chosen path and outList gets every one.
    */
    bool chooseFileOrFolder(XjString& outPath, const char* extension, bool chooseFolder, const char* startPath,
                            const char* title, const XjStringList* extensionList, XjStringList* outList);
    /**
        A save dialog proposing startPath's name in its folder (the common application-data folder without a
        start; with createFolders the missing folders above the start, up to four, are created). True with
        outPath when a name was accepted.
    */
    bool chooseSaveFile(XjString& outPath, const char* extension, const char* startPath, const char* title,
                        bool createFolders);

    /** The process-wide path last chosen through a chooser that remembers it (empty at first). */
    static XjString& lastChooserPath();

private:
    GOFrame* frame;
};
