#pragma once

#include <functional>
#include <string>
#include <vector>

class COptionMenu;
class GOFrame;
class GOHierMenu;
class MasterEngineAccess;
class MasterLearnServices;
class MidiLearnManager;
struct UndoRecord;

/**
    The top pane's main menu: the process-wide table of command texts, the
    entries both menus are built from, the command of a chosen entry and the
    multi, part and layer commands themselves. Confirmations and file choices
    go through the DialogService. Editor thread only.
*/
class MainMenuCommands
{
public:
    /** Command ids (the index of the command's text in the table). */
    enum Command
    {
        kSaveTemplate = 0,
        kLoadTemplate = 1,
        kUnlearnNextDevice = 2,
        kUnlearnNextParameter = 3,
        kMakeLearnsOmni = 4,
        kClearAllLearns = 5,
        kClearBrowserLearns = 6,
        kClonePart1Learns = 7,
        kClonePart1LearnsOmni = 8,
        kLoadLearnsWithMulti = 11,
        kUndo = 18,
        kRedo = 19,
        kInitializeMulti = 21,
        kClearMulti = 22,
        kSaveMulti = 23,
        kFirstPartCommand = 24,
        kInitializePatch = 25,
        kClearPatch = 26,
        kSavePatchAs = 27,
        kSavePatchQuick = 28,
        kRevertPatch = 29,
        kCopyPart = 30,
        kPastePart = 31,
        kClonePart1 = 32,
        kInitializeLayer = 34,
        kClearLayer = 35,
        kCopyLayer = 36,
        kPasteLayer = 37,
        kLastPartCommand = 37,
        kUserAudio = 39,
        kShareSounds = 40,
        kInstallPackage = 41,
        kSaveAsDefaultMulti = 43,
        kResetToFactory = 44,
        kReferenceGuide = 45,
        kFirstMagnify = 47,
        kLastMagnify = 55,
        kPublishLibrary = 56,
        kTableSize = 58
    };
    /** What runCommand asks of the editor afterwards. */
    enum Refresh
    {
        kRefreshNone = 0,
        kRefreshAll = 1,
        kRefreshPart = 4,
        kRefreshLayer = 5
    };
    /** The mask with which a pasted part is read (everything but the part's MIDI learns). */
    static constexpr int kPasteMask = static_cast<int> (0xdfffffff);
    /** The clipboard files, in the maker's local folder. */
    static constexpr const char* kPartClipboard = "PartCopyPaste.dat";
    static constexpr const char* kLayerClipboard = "VoiceCopyPaste.dat";
    /** The titles of the two submenus. */
    static constexpr const char* kLearnSubMenu = "MIDI Learn and Automation";
    static constexpr const char* kMagnifySubMenu = "Magnify Window";

    MainMenuCommands (MasterEngineAccess& engine, GOFrame* frame);

    /** The command texts, indexed by command id (empty where an id has no command). */
    static const std::vector<std::string>& commandTable();
    /** Appends the main menu's entries to menu. */
    static void buildMainMenu (GOHierMenu& menu, bool withUserAudio);
    /** The command of an entry text: "Undo..." 18, "Redo..." 19, else its index in the table; -1 when none. */
    static int commandForText (const char* text);
    /** The command of the leaf at flatIndex of menu; -1 when none. */
    static int commandForEntry (GOHierMenu& menu, int flatIndex);
    /** The magnification of a "Magnify Window" command, 0 for any other command. */
    static float magnificationOf (int command);
    /** The "Magnify Window" entry (0..8) that a magnification checks; -1 when none. */
    static int magnifyEntryFor (float magnification);
    /** The first entry of menu (submenus searched) whose title is the text of command; null when none. */
    static class CMenuItem* findItem (COptionMenu& menu, int command);

    /**
        Before a menu opens: without a part (part < 0) the part and layer commands are disabled; with one they
        are enabled, except the revert when the part's patch is unnamed, "Default" or "Empty". Undo and redo
        are disabled while there is nothing to undo or redo. The entry of the current magnification is checked.
    */
    void prepareMenu (GOHierMenu& menu, int part, float magnification);

    /** Checks "Load Current MIDI Assignments with Multi" while the preference says learns load with a multi. */
    static void updateLoadLearnsCheck (COptionMenu& menu);
    /** Whether MIDI learns load with a multi (the preference "LoadNoMIDILearn" of "General" begins with "0"). */
    static bool learnsLoadWithMulti();

    /** Runs a command on part and layer (-1: none); the refresh code. */
    int runCommand (int command, int part, int layer);

    /**
        Undoes the step the history points at (asking first when ask is set); the refresh code. The history's
        lock is never held while a question is shown: the step is looked up again after the answer.
    */
    int undo (bool ask);
    /** Redoes the next step; the refresh code. */
    int redo();
    /** The text the menu and the question show for a step: its parameter's name or its own text, with the
        part for parts 2 to 8; "last edit" when it has none. */
    std::string describeUndoRecord (const UndoRecord& record);
    /** The tags under which undo and redo suspend the recording of what they change. */
    static constexpr int kParameterSuppressTag = 4811;
    static constexpr int kSnapshotSuppressTag = 34351;

    /** The learn tools the template and clone commands use (not owned; null: those commands do nothing). */
    void setLearnServices (MasterLearnServices* services) { learnServices = services; }

    /** The web page of the "Reference Guide" command. */
    static constexpr const char* kReferenceGuideUrl = "https://www.halcyra.com/nimbra/reference-guide";
    /** The folders of the MIDI learn templates, below the product's data folder. */
    static constexpr const char* kTemplateExtension = "midiLrn";

    /** Reloads part's last saved patch after asking; false when not confirmed or nothing was reloaded. */
    bool revertPatch (int part);
    /** Writes the current multi as the user's default multi (loaded by every new instance); false on failure. */
    bool saveAsDefaultMulti();
    /**
        Puts the factory default multi and preferences over the user's and deletes the default learn file,
        after asking. Each failed copy has its own notice, and only without one the closing notice follows.
    */
    void resetToFactory();

    /**
        The HOARD folder check of start-up, for the product's folder in the HOARD folder (productFolder, as the
        engine has it): when it stands without a "Soundsources" folder, the user may locate the HOARD folder (three more
        tries after an invalid choice), and a shortcut in the HOARD folder's place then points to it; a HOARD
        folder that cannot be written is reported. depth counts the tries (0: the first, which asks message or
        the standard question first).
    */
    void checkHoardFolder (const char* productFolder, int depth = 0, const char* message = nullptr);
    /**
        The default multi's upgrade at start-up, only while the instance plays the user's default multi: when
        the factory default multi is newer than the user's, the user chooses what to keep (askAll adds mod
        matrix, arpeggiator and envelopes to learns, tuning scales and velocity curves), and the factory multi
        is installed keeping it, or copied over the user's when nothing is kept. A user's file that is
        unreadable, unversioned or not older is left as it is. True when the questions were asked.
    */
    bool checkDefaultMultiUpgrade (bool askAll);
    /** A version text as a number: from its first digit, the first three numbers separated by "." as
        first x 10000 + second x 100 + third (missing ones count 0); 0 without a digit. */
    static int versionNumber (const char* text);

    /** Asked for a magnification by the "Magnify Window" commands. */
    std::function<void (float)> onRescale;
    /** The path of a clipboard file. */
    static std::string clipboardPath (const char* name);

private:
    /** The learn, template, default and help commands; false for any other command. */
    bool runSetupCommand (int command, int part, int& refresh);
    bool saveLearnTemplate();
    bool loadLearnTemplate();
    MidiLearnManager* learnTable() const;
    bool confirm (const char* question);
    /** A Yes/No question titled "Notice"; true for Yes. */
    bool askYesNo (const char* question);
    /** Where the user points the HOARD folder: a valid choice's folder, empty when cancelled or invalid
        (reported); retry says that an invalid folder was chosen. */
    std::string locateHoardFolder (const char* productFolder, bool& retry);
    void notice (const char* text);
    bool saveMulti();
    int copyPart (int part);
    int applyUndoRecord (UndoRecord& record, bool redo);
    int pastePart (int part);

    MasterEngineAccess& engine;
    GOFrame* frame;
    MasterLearnServices* learnServices = nullptr;
};
