#pragma once

#include <string>
#include <vector>

class GOFrame;

/** The buttons of a message box. */
enum class DialogButtons
{
    ok,
    okCancel,
    yesNo
};

/** What a file selector asks for. */
struct FileSelectorRequest
{
    enum class Kind
    {
        openFile,
        selectFolder,
        saveFile
    };
    Kind kind = Kind::openFile;
    std::string title;
    /** The folder shown first. */
    std::string initialFolder;
    /** The extension offered by default (without the dot), empty for none. */
    std::string defaultExtension;
    /** The extensions (without the dot) the selector filters on. */
    std::vector<std::string> extensions;
    /** The file name proposed by a save selector. */
    std::string proposedName;
    /** Several files may be chosen. */
    bool multiple = false;
};

/**
    Shows the editor's modal dialogs. The process has one current service:
    the default shows our own modal windows over the owner's frame (a notice
    with only an OK button over an editor frame shows as a box inside the
    frame); tests install their own to answer dialogs. User-interface thread
    only.
*/
class DialogService
{
public:
    virtual ~DialogService() = default;

    /** Shows a message box over owner (may be null); true for OK or Yes. */
    virtual bool showMessageBox(GOFrame* owner, const char* title, const char* text, DialogButtons buttons) = 0;
    /** Runs a file selector over owner (may be null); the chosen paths, none when cancelled. */
    virtual std::vector<std::string> runFileSelector(GOFrame* owner, const FileSelectorRequest& request) = 0;

    /** The current service; null restores the default. */
    static void setCurrent(DialogService* service);
    static DialogService& getCurrent();

    /** The frame that dialogs without an owner of their own are shown over (the open editor's, or null). */
    static void setDefaultOwner(GOFrame* owner);
    static GOFrame* getDefaultOwner();
};

/**
    The default service. Message boxes are modal windows with a nested event
    loop, the owner's frame drawing on meanwhile; an OK-only box over an open
    editor frame is a modal box inside the frame. Without a display a notice
    is written to the diagnostics log and counts as OK, a question is answered
    No or Cancel (nothing is overwritten or lost unasked), and a file selector
    chooses nothing. The file selector window takes one path.
*/
class WindowDialogService : public DialogService
{
public:
    bool showMessageBox(GOFrame* owner, const char* title, const char* text, DialogButtons buttons) override;
    std::vector<std::string> runFileSelector(GOFrame* owner, const FileSelectorRequest& request) override;
};

/** While false, confirmations answer yes without asking and alert shows nothing; true at start. */
bool areDialogsAllowed();
void setDialogsAllowed(bool allowed);
