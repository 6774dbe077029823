#pragma once

#include "control/MidiLearnManager.h"
#include "gui/toolkit/core/GOPane.h"

#include <array>
#include <atomic>
#include <string>
#include <vector>

class CBitmap;
class GOHorizSlider;
class GOPopupMenu;
class GOPopupMenuWithUpDownArrows;
class GOTextDisplay;
class ModControllerMap;
class XjEngine;

/**
    What the settings page needs of the master engine beyond its parameters:
    the plug-in implements it over its master engine. Editor thread only.
*/
class SettingsPaneServices
{
public:
    virtual ~SettingsPaneServices() = default;
    /** The sample memory in use, in bytes. */
    virtual double sampleMemoryInUse() = 0;
    /** Tunes the master's and every part's tuning table to A4 = hz. */
    virtual void applyMasterTune(float hz) = 0;
    /** Re-applies the tuning file that the scale scope names. */
    virtual void applyScaleByScope() = 0;
    /** The multi's tuning file name (relative to the data folder). */
    virtual std::string multiScaleName() = 0;
    /** The master engine's eleven controller sources (null: none). */
    virtual ModControllerMap* controllerMap() = 0;
    /** The library names of the patch index. */
    virtual std::vector<std::string> libraryNames() { return {}; }
    /** Starts the remote-control service. */
    virtual void startRemoteControl() {}
};

/**
    The "System" page of the top pane: the instance's settings. Master
    parameters of the multi (memory limit, streaming, round robin, tab
    behaviour, remote control), installation preferences (layer switch, start
    page, start browser folder, tuning scopes, controller sources) and the
    master tuning, which the page applies to the engines itself.

    The eleven controller slots are moved by MIDI learn. The learn table tells
    its listeners while it holds its own lock, from whatever thread edits it,
    and a learn that incoming MIDI completes tells nobody: the page only notes
    what it is told, and its idle, on the editor's thread, looks for the
    completed learn and hands it to learnAssigned, outside the table's lock.

    Editor thread only, except learnAssignmentChanged.
*/
class SettingsPane : public GOPane, public MidiLearnAssignmentListener
{
public:
    /** Master parameter ids the page edits. */
    static constexpr int kMasterTuneId = 121;
    static constexpr int kRemoteControlId = 273;
    static constexpr int kCustomTabResetId = 274;
    static constexpr int kSyncTabsId = 275;
    static constexpr int kStreamBufferId = 277;
    static constexpr int kStreamBrakeId = 282;
    static constexpr int kMemoryLimitId = 288;
    static constexpr int kRoundRobinId = 289;
    /** The master id that holds no parameter: the target of a controller slot's learn. */
    static constexpr int kSlotLearnTarget = 118;
    static constexpr int kSlotCount = 11;
    /** Entries of the memory limit menu: none, the process limit, 0.25 .. 3.00 GB. */
    static constexpr int kMemoryEntries = 14;
    static constexpr double kMemoryStep = 268435456.0;
    /** The master tune menu: 420 .. 460 Hz. */
    static constexpr int kLowestTune = 420;
    static constexpr int kTuneEntries = 41;
    static constexpr const char* kWaitingText = "waiting for MIDI";

    /**
        At (x, y) under parent; onOffBitmap: the background of the on/off menus (may be null); master: the
        master engine (not owned; may be null in tests); services: the rest of it (not owned; may be null);
        startPagePreference, shownPages, storedPages: the start-page preference and its lists; remoteControl:
        builds the remote control menu; productFlag: 0 in this program.
    */
    SettingsPane(int x, int y, GOControlListener* parent, CBitmap* onOffBitmap, XjEngine* master,
                 SettingsPaneServices* services, const char* startPagePreference,
                 const std::vector<std::string>& shownPages, const std::vector<std::string>& storedPages,
                 bool remoteControl, int productFlag);
    ~SettingsPane() override;

    void valueChanged(CDrawContext* context, CControl* control) override;
    void setParameterValue(int tag, float value) override;
    void copyValuesFrom(GOPane*) override {}
    /** Handles a controller learn that completed or was noted since the last call. */
    int idle() override;

    /** Notes the assignment for the idle; never waits, never touches the controls. */
    void learnAssignmentChanged(int param, const MidiParamCtrlTableEntry* record, MidiLearnManager& table,
                                int flag) override;
    /** A controller learn ended (editor thread): with param 118 the waiting slot takes the source. */
    void learnAssigned(int param, bool hasSource, int kind, int number);
    /** Shows the tuning scope, frequency, scale scope and scale name that are in force. */
    void syncTuningControls();

    /** The limit in bytes that entry i of the memory limit menu stands for (0 none, -1 the process limit). */
    static double memoryLimitForEntry(int i);
    /** The entry that shows a limit of bytes. */
    static int entryForMemoryLimit(double bytes);
    /** The standard name of controller slot i. */
    static const char* defaultSourceName(int slot);
    /** The text slot i shows for its standard source: the controller number and the source's long name. */
    static std::string defaultSourceText(int slot);
    /** The name of a source (MIDI status kind and first data byte) as slot i shows it. */
    static std::string sourceName(int slot, int kind, int number);

    GOPopupMenu* getMemoryMenu() const { return memoryMenu; }
    GOPopupMenuWithUpDownArrows* getTuneMenu() const { return tuneMenu; }
    GOPopupMenu* getTuningScopeMenu() const { return tuningScopeMenu; }
    GOPopupMenu* getScaleScopeMenu() const { return scaleScopeMenu; }
    GOTextDisplay* getScaleDisplay() const { return scaleDisplay; }
    GOPopupMenu* getLayerSwitchMenu() const { return layerSwitchMenu; }
    GOPopupMenu* getTabSyncMenu() const { return tabSyncMenu; }
    GOPopupMenu* getRoundRobinMenu() const { return roundRobinMenu; }
    GOPopupMenu* getStartPageMenu() const { return startPageMenu; }
    GOPopupMenu* getBrowserFolderMenu() const { return browserFolderMenu; }
    GOPopupMenu* getCustomTabResetMenu() const { return customTabResetMenu; }
    GOPopupMenu* getRemoteControlMenu() const { return remoteControlMenu; }
    GOHorizSlider* getStreamBufferSlider() const { return streamBuffer; }
    GOHorizSlider* getStreamBrakeSlider() const { return streamBrake; }
    GOPopupMenu* getSlotMenu(int slot) const;
    int getWaitingSlot() const { return waitingSlot; }

private:
    GOPopupMenu* makeOnOffMenu(int x, int y, int tag);
    GOPopupMenu* addMenu(GOPopupMenu* menu, bool registered);
    void memoryChosen();
    void tuneChosen();
    void tuningScopeChosen();
    void scaleScopeChosen();
    void slotChosen(int slot);
    void refreshSlotText(int slot);
    /** Sets slot's source (kind < 0: its default) and writes it to the preferences. */
    void setSlotSource(int slot, int kind, int number);
    void stopListening();
    int indexOfSlotMenu(const CControl* control) const;

    XjEngine* master;
    SettingsPaneServices* services;
    std::string startPagePreference;
    std::vector<std::string> storedPages;
    int productFlag;
    int waitingSlot = -1;
    bool listening = false;

    GOPopupMenu* memoryMenu = nullptr;
    GOHorizSlider* streamBuffer = nullptr;
    GOHorizSlider* streamBrake = nullptr;
    GOPopupMenuWithUpDownArrows* tuneMenu = nullptr;
    GOPopupMenu* tuningScopeMenu = nullptr;
    GOTextDisplay* scaleDisplay = nullptr;
    GOPopupMenu* scaleScopeMenu = nullptr;
    GOPopupMenu* layerSwitchMenu = nullptr;
    GOPopupMenu* tabSyncMenu = nullptr;
    GOPopupMenu* roundRobinMenu = nullptr;
    GOPopupMenu* startPageMenu = nullptr;
    GOPopupMenu* browserFolderMenu = nullptr;
    GOPopupMenu* customTabResetMenu = nullptr;
    GOPopupMenu* remoteControlMenu = nullptr;
    std::array<GOPopupMenu*, kSlotCount> slotMenus{};
    CBitmap* onOffBitmap;

    /** The last assignment the learn table told, for the idle (written on any thread). */
    std::atomic<bool> assignmentPending{false};
    std::atomic<bool> pendingHasSource{false};
    std::atomic<int> pendingParam{-1};
    std::atomic<int> pendingKind{0};
    std::atomic<int> pendingNumber{0};
};
