#pragma once

#include "engine/part/CustomControlInfo.h"
#include "engine/part/XjEngine.h"
#include "foundation/XjStringList.h"

#include <atomic>

class ArchiveElement;

/** The editor side of a custom-control learn: decides whether a touched parameter may become a target. */
class CustomControlLearnListener
{
public:
    virtual ~CustomControlLearnListener() = default;
    /** Whether parameter id may become a target of the learning control. */
    virtual bool acceptsLearnTarget(int id) = 0;
    /** The learn ended: control got a target for parameter id, touched with value. */
    virtual void learnCompleted(int control, int id, float value) = 0;
};

/**
    The engine class between XjEngine and the master and part engines. It adds the
    custom controls: up to 128 controls on the user's custom pages, each driving
    any number of target parameters through a response curve, eight scenes of
    stored control values and up to twelve page titles. Control i is itself the
    engine parameter customControlBase + i.

    The editor edits controls under the engine's state lock; the audio thread and
    other readers only try it and skip a control while it is busy.
*/
class XjSynthEngine : public XjEngine
{
public:
    static constexpr int kControlCount = 128;
    static constexpr int kSceneCount = 8;
    static constexpr int kPageCount = 12;
    /** The page that holds the multi's own controls. */
    static constexpr int kMultiPage = 8;
    /** Load-mask bits: the patch's controls, the multi's controls. */
    static constexpr int kPatchControlsBit = 0x10000000;
    static constexpr int kMultiControlsBit = 0x20000000;

    /** customControlBase above 0 enables the controls; pendingParameterId -1 disables the pending signal. */
    XjSynthEngine(void* plug, int programCount, int parameterCount, int customControlBase, int pendingParameterId);
    ~XjSynthEngine() override;

    //==============================================================================
    /** Whether library content is installed; the product engines answer it. */
    virtual int isLibraryContentInstalled(XjStringList* /*records*/, int /*scope*/) { return 0; }
    /** The factory path of a patch; the product engines answer it. */
    virtual int getFactoryPatchPath(const char* /*name*/, XjString& /*path*/) { return 0; }
    /** Merges (or with replace, replaces) the controls of a custom-controls file; page 8 for the multi's. 1 when read. */
    virtual int readCustomControls(const char* path, bool replace, int page);
    /** Writes the selected controls (all when count is 0) and their targets as a custom-controls file. 1 when written. */
    int writeCustomControlsFile(const char* path, const int* selection, int count);

    int beforeArchiveRead(int flags) override;
    int afterArchiveRead(int flags) override;
    /** The target attributes beside parameter id (alternateKey 0: none); allowMultiPage writes page 8 too. */
    void archiveCustomControlKeys(ArchiveElement& archive, const char* key, int id, bool writing, int alternateKey,
                                  int allowMultiPage) override;

    /** Writes the "CustomData2" element as a child of parent. */
    void writeCustomData(ArchiveElement& parent);
    /**
        Reads a "CustomData2" (or older "CustomData") element. octaveIds are the
        octave parameters an older document's "OCTAVE" selector drives.
    */
    void readCustomData(ArchiveElement& element, const int* octaveIds = nullptr, int octaveCount = 0);
    /**
        Whether a custom-data element may be read: every control in it has a known kind and
        a page of at most CustomControlInfo::kLastPage, and it holds at most kControlCount controls. A refused
        element changes nothing.
    */
    static bool isValidCustomData(const ArchiveElement& element);
    /** Whether root is a "CustomControls" element whose custom data may be read. */
    static bool isValidCustomControlsRoot(const ArchiveElement& root);
    /** Whether the file at path is a custom-controls document that readCustomControls accepts. */
    static bool isValidCustomControlsFile(const char* path);

    //==============================================================================
    bool isCustomControlsEnabled() const { return enabled != 0; }
    /**
        Marks the part's patch as arrived with a multi from the multi browser; every read or write of the
        custom data clears the mark.
    */
    void setPatchArrivedWithMulti(bool arrived) { arrivedWithMulti.store(arrived); }
    bool patchArrivedWithMulti() const { return arrivedWithMulti.load(); }
    int getCustomControlBase() const { return customControlBase; }
    /** Copies control i unless the state lock is busy. */
    bool tryCopyCustomControl(int i, CustomControlInfo& copy);
    /** Copies control into slot i. */
    bool storeCustomControl(int i, const CustomControlInfo& control);
    /** Enabled and some control has a kind. */
    bool hasCustomControls();
    /** The control holding the n-th target of parameter id (slot order, then target order); -1 when none. */
    int findControlTargeting(int id, int n);
    /** A copy of the first target of parameter id; false when none. */
    bool findTargetByParameter(int id, CustomParameterTarget& target);
    bool swapCustomControls(int a, int b);
    /** Controls below control i's layer move up one; control i gets layer 0. */
    bool moveToBottomLayer(int i);
    bool getPageTitle(int page, XjString& text);
    bool setPageTitle(int page, const char* text);
    /** 0 the multi's controls, 1 the others (and the page titles), 2 all (and the page titles); ends a learn. */
    void resetCustomControls(int which);

    void clearRemap();
    /** The slot of archive index n; when n is not mapped: -1 when strict, else n (clamped to 0..127). */
    int remapControlIndex(int n, bool strict) const;
    /** True when the remap table is empty or holds i as an archive index. */
    bool isControlSelected(int i) const;

    //==============================================================================
    // Scenes
    bool storeScene(int s);
    bool recallScene(int s, int previous);
    bool clearScene(int s);
    /** Clears all eight scenes. */
    void clearAllScenes();
    bool isSceneUsed(int s) const { return s >= 0 && s < kSceneCount && sceneUsed[s] != 0; }
    int countUsedScenes() const;
    float getSceneValue(int s, int i) const;
    /** Position s of every target of step selector i takes the target's current value. */
    bool captureSceneTargets(int i, int s);
    /** Position s of every target of control i becomes unset. */
    bool clearSceneTargets(int i, int s);
    /** The selector has a target and all its targets have position s set. */
    bool areSceneTargetsSet(int i, int s);

    //==============================================================================
    // Learn
    void setLearnListener(CustomControlLearnListener* listener) { learnListener = listener; }
    bool beginCustomControlLearn(int i);
    bool isLearning() const { return learningControl >= 0; }
    /** Called after every parameter change: gives the learning control its target. True when a learn ended. */
    bool completeCustomControlLearn(int id, float value);

    //==============================================================================
    // Values
    /** Target k's value for control value x; ok false (x back) when the control is busy or out of range. */
    float targetValueForControl(int i, int k, float x, bool& ok);
    /** The control value that shows target k's value; false with value itself when none fits. */
    bool controlValueForTarget(int i, int k, float value, float& controlValue);
    /** The control's value from its targets' current values; false when busy or without targets. */
    bool getControlValue(int i, float& value);
    /**
        Moves the targets of control i to control value x: each target that is not itself a
        custom control is set and notified (notify 0) with the value the control's curve gives.
        Gives up when the state lock is busy.
    */
    void driveControlTargets(int i, float x);

protected:
    static bool validSlot(int i) { return i >= 0 && i < kControlCount; }
    /** getControlValue of a control already copied. */
    bool controlValueOf(const CustomControlInfo& control, float& value);
    int nextFreeSlot(int from) const;
    bool addRemapEntry(int archiveIndex, int slot);

    CustomControlInfo controls[kControlCount];
    int enabled = 0;
    XjStringList pageTitles;
    CustomControlLearnListener* learnListener = nullptr;
    int learningControl = -1;
    int replaceMode = 1;
    int remap[kControlCount][2];
    int remapCount = 0;
    int customControlBase = -1;
    float sceneValues[kSceneCount][kControlCount] = {};
    int sceneUsed[kSceneCount] = {};
    int pendingParameterId = -1;
    int pendingParameterFlag = 0;

private:
    /** Resets the group a read replaces, once its custom data has passed the checks. */
    void applyPendingControlReset();

    /** The control group (as resetCustomControls takes it) that the current read replaces; -1 none. */
    int pendingControlReset = -1;
    /** The current read's custom data was refused: its routings are not read either. */
    bool customDataRefused = false;
    std::atomic<bool> arrivedWithMulti{false};

    void readControlAttributes(const ArchiveElement& child, CustomControlInfo& control, int number);
    void applyOlderLayout(CustomControlInfo& control, int number);
    void addOlderLayoutControls(const int* octaveIds, int octaveCount);
    void readTargetAttributes(ArchiveElement& archive, const char* key, const char* alternate, int id);
};
