#pragma once

#include "gui/panes/master/GuiLinkCodes.h"

#include <chrono>
#include <functional>
#include <string>

class GOHierMenu;
class KestrinMasterPane;
class MasterLearnServices;
class MidiLearnManager;
struct MidiLearnEvent;

/**
    The top pane's GUI-link commands and the learn report: training links
    between learned hardware controls and editor pages, clearing them, the
    link switch, the navigation that a linked control starts, and the report
    of every learn written as a document and opened. Editor thread only.
*/
class MasterLearnLinks
{
public:
    /** Main-menu commands handled here (MainMenuCommands ids), and the link switch of the profile menu. */
    enum Command
    {
        kShowAssignments = 10,
        kStartTraining = 13,
        kPauseTraining = 14,
        kClearAllLinks = 15,
        kClearOneLink = 16,
        kToggleLinks = 999
    };
    /** The master engine's message slots that carry a touched control. */
    static constexpr int kNavigateSlot = 4;
    static constexpr int kNewLinkSlot = 5;
    /** How long a layer navigation holds off the higher layers of the same parameter. */
    static constexpr int kLayerHoldMilliseconds = 100;
    /** The browser step parameters (the entry step and the five filter steps): learned on any channel. */
    static constexpr int kFirstStepParam = 266, kLastStepParam = 271;
    /** The report's file in the maker's local folder. */
    static constexpr const char* kReportFile = "MidiLearnReport.html";

    MasterLearnLinks (KestrinMasterPane& top, MasterLearnServices& services);

    /** Runs a command; false when it is none of this class's. */
    bool runCommand (int command);
    /** Enables the GUI-link entries of the main menu as the training mode allows. */
    void prepareMainMenu (GOHierMenu& menu);
    /**
        The editor's periodic work: once the learn table has changed, the learns of the browser step
        parameters listen on every channel, so that a browser steps whichever channel the controller sends on.
    */
    void idle();
    /** A message of the master engine's slot 4 or 5: record is the touched control. */
    void handleMessage (int slot, const void* record, float value);

    /** Writes the report into the maker's local folder and opens it; false when it could not be written. */
    bool writeMidiLearnReport();
    static std::string reportPath();
    /** Replaces the opener of documents and web pages (tests open nothing); an empty one restores the system's. */
    static void setDocumentOpener (std::function<void (const char* path)> opener);
    /** Opens a local file, or a page when the text holds "://". */
    static void openDocument (const char* path);

    /** What the editor shows, as a GUI link names it. */
    GuiLinkScreen currentScreen() const;
    /** Stores the link of the touched control to the page on screen (training). */
    void storeLink (const MidiLearnEvent& event, int value);
    /** Brings up the page the touched control is linked to; whether the screen changed. */
    bool navigate (const MidiLearnEvent& event, int value);

private:
    MidiLearnManager* learns() const;
    void status (const char* text);
    void notice (const char* text);
    bool confirm (const char* text);
    void show (const GuiLinkScreen& screen, int part);

    KestrinMasterPane& top;
    MasterLearnServices& services;
    /** The layer navigation last made: its parameter (as layer A's id), layer and when. */
    int heldParam = -1;
    int heldLayer = -1;
    std::chrono::steady_clock::time_point heldSince;
};
