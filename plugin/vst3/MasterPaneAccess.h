#pragma once

#include "gui/panes/common/InputMapperServices.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/master/MasterLearnServices.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/panes/master/SettingsPane.h"

class ZuzavUvivurEngine;

/**
    The top pane's view of the master engine: its parts, its multi and the
    commands of the main menu, run on the editor's thread. Calls that load
    state go through the master engine's own load paths, which keep the render
    out of a part while it changes.
*/
class MasterPaneAccess : public MasterEngineAccess, public SettingsPaneServices, public MasterLearnServices,
                         public MultiBrowserServices, public InputMapperServices
{
public:
    explicit MasterPaneAccess (ZuzavUvivurEngine& engine);

    XjEngine* getMasterEngine() override;
    int getPartCount() override;
    XjEngine* getPartEngine (int part) override;
    /** The engine keeps no layer links yet: every parameter reads as unlinked. */
    int getLinkState (int) override { return 0; }
    void getMultiName (XjString& name) override;
    void getPatchName (int part, XjString& name) override;
    bool loadInitialMulti() override;
    bool isHoardWritable() override;
    bool isPlayingDefaultMulti() override;
    std::string readMultiVersion (const char* path) override;
    bool installDefaultMulti (int keepMask) override;
    void setDefaultMultiVersion (const char* text) override;
    bool clearMulti() override;
    bool resetPatch (int part, bool clear) override;
    bool resetLayer (int part, int layer, bool clear) override;
    bool saveMultiToFile (const char* path) override;
    /** The part engine writes no layer document of its own yet: false. */
    bool copyLayer (int, int, const char*) override { return false; }
    bool pasteLayer (int, int, const char*) override { return false; }
    /** The master engine keeps the instance's history. */
    UndoManager* getUndoManager() override;
    bool takeOutOfMemory() override;
    void auditionPart (int part, int state) override;
    bool writeDiagnostics (const char* path) override;
    bool takePartLevels (int part, float& left, float& right) override;

    // The settings page
    double sampleMemoryInUse() override;
    void applyMasterTune (float hz) override;
    void applyScaleByScope() override;
    /** The engine does not show the multi's tuning file name yet: empty. */
    std::string multiScaleName() override { return {}; }
    ModControllerMap* controllerMap() override;

    // The learn tools and the hardware profiles
    int getGuiLinkMode() override;
    void setGuiLinkMode (int mode) override;
    bool areGuiLinksEnabled() override;
    void setGuiLinksEnabled (bool on) override;
    int getInputMapperMode() override;
    bool takeLearnsChanged() override;
    void writeMidiLearnReport (XjString& html) override;
    std::string getHardwareProfileName() override;
    int selectHardwareProfile (const char* name, const char* folder, ProfileAttributes& attributes) override;
    void leaveHardwareProfile() override;
    bool loadMultiFile (const char* path, bool learnOnly) override;
    bool writeMultiDocument (const char* path) override;
    void clearLearnsAndCustomControls() override;
    void clonePart1Learns() override;

    // The multi browser
    std::shared_ptr<SimpleProjectObjectIndex> getMultiIndex() override;
    void stopPartLoads() override;
    bool loadMulti (const char* path, const char* library) override;
    void auditionParts (int mode) override;
    void postNotice (const char* text) override;
    bool saveMulti (const char* path, const char* library, const char* attributes, bool storeSize,
                    SimpleEntryDescriptor* saved) override;
    std::string getProductDataFolder() override;
    std::string getDefaultMultiPath() override;
    void getCurrentMulti (SimpleEntryDescriptor& out) override;

    // The live and stack pages (MasterPaneStack.cpp)
    Zones getStackZones() override;
    Zones getAlignedStackZones() override;
    void setStackZones (const Zones& zones) override;
    bool writeStackRamps (const char* path) override;
    bool readStackRamps (const char* path) override;
    int livePartAt (int page, int position) override;
    void swapLiveRows (int page, int a, int b) override;
    bool readInputNotes (HeldNoteSnapshot& out) override;
    int inputControllerValue (int number) override;

private:
    ZuzavUvivurEngine& engine;
};
