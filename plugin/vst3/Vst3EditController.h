#pragma once

#include "plugin/vst3/HostNotificationQueue.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <atomic>
#include <memory>
#include <thread>

class KestrinVST3_Editor;
class VST3_EditorView;
class VST3_Processor;
class XjEngine;

/**
    The VST 3 edit controller: lists the host parameters, units and program
    lists, maps MIDI controllers to parameters, and answers every value
    question from its paired processor. A value the host sets on the
    controller is kept and answered until the engine reports its own for that
    parameter or a state is restored.

    Edits and restart requests that reach it from the audio thread or a loader
    thread are queued and passed to the host on the thread that created the
    controller: at once when that thread asks, else from the host's run-loop
    timer (or the next controller call the host makes on that thread).
*/
class VST3_EditController : public Steinberg::Vst::EditControllerEx1, public Steinberg::Vst::IMidiMapping
{
public:
    /** Host run-loop timer interval of the notification drain, in milliseconds. */
    static constexpr int kDrainIntervalMs = 16;

    VST3_EditController();
    ~VST3_EditController() override;

    VST3_Processor* getProcessor() const { return processor; }
    /** The processor initialised again: kept when this controller has none. */
    void attachProcessor(VST3_Processor* processor);
    /** The paired processor terminates: this controller keeps its engine until its own terminate. */
    void processorTerminated(VST3_Processor* processor);
    /** A terminated processor is destroyed: only its engine stays with this controller. */
    void processorDestroyed(VST3_Processor* processor);
    /** An engine parameter changed: the editor, when there is one, queues it for display. Any thread. */
    virtual void updateEditor(int id, float value);
    /** The editor, made by the first createView; null before and after terminate. */
    KestrinVST3_Editor* getEditor() const { return editor.load(); }
    /** The last view createView made while the host holds it, or null. */
    VST3_EditorView* getCurrentView() const { return currentView; }
    /**
        The engine gave the parameter bound to host parameter id a new value: the
        host hears it (between begin and end of an edit when gesture is set) and
        a value the host set for id gives way to the engine's. Any thread.
    */
    void engineValueChanged(int id, double value, bool gesture);

    /** Begin, perform or end an edit of a host parameter, from any thread. */
    void postEdit(HostNotificationQueue::Kind kind, int id, double value);
    /** restartComponent(flags), from any thread. */
    void postRestart(Steinberg::int32 flags);
    /** Passes the queued notifications to the host; the controller's thread only. */
    void drainHostNotifications();

    //--- IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;

    //--- EditController
    void editorDestroyed(Steinberg::Vst::EditorView* view) SMTG_OVERRIDE;

    //--- IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream*) SMTG_OVERRIDE
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream*) SMTG_OVERRIDE
    {
        return Steinberg::kResultOk;
    }
    Steinberg::int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID tag,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API
    getParamValueByString(Steinberg::Vst::ParamID tag, Steinberg::Vst::TChar* string,
                          Steinberg::Vst::ParamValue& valueNormalized) SMTG_OVERRIDE;
    Steinberg::Vst::ParamValue PLUGIN_API
    normalizedParamToPlain(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue value) SMTG_OVERRIDE
    {
        return value;
    }
    Steinberg::Vst::ParamValue PLUGIN_API
    plainParamToNormalized(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue value) SMTG_OVERRIDE
    {
        return value;
    }
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID tag) SMTG_OVERRIDE;
    /** Keeps the host's value of tag (limited to 0..1); kInvalidArgument for an unknown tag or a NaN. */
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                     Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;

    //--- IUnitInfo
    Steinberg::int32 PLUGIN_API getUnitCount() SMTG_OVERRIDE { return 17; }
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex,
                                              Steinberg::Vst::UnitInfo& info) SMTG_OVERRIDE;
    Steinberg::int32 PLUGIN_API getProgramListCount() SMTG_OVERRIDE { return 16; }
    Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                     Steinberg::Vst::ProgramListInfo& info) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId,
                                                 Steinberg::int32 programIndex,
                                                 Steinberg::Vst::String128 name) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId,
                                                 Steinberg::int32 programIndex,
                                                 Steinberg::Vst::CString attributeId,
                                                 Steinberg::Vst::String128 attributeValue) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type,
                                               Steinberg::Vst::BusDirection dir, Steinberg::int32 busIndex,
                                               Steinberg::int32 channel,
                                               Steinberg::Vst::UnitID& unitId) SMTG_OVERRIDE;

    //--- IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex,
                                                              Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

    OBJ_METHODS(VST3_EditController, EditControllerEx1)
    DEFINE_INTERFACES
    DEF_INTERFACE(IMidiMapping)
    END_DEFINE_INTERFACES(EditControllerEx1)
    REFCOUNT_METHODS(EditControllerEx1)

protected:
    Steinberg::tresult receiveText(const char* text) SMTG_OVERRIDE;
    /** Whether the caller runs on the thread that created this controller. */
    bool onControllerThread() const { return std::this_thread::get_id() == controllerThread; }
    void sendToHost(const HostNotificationQueue::Item& item);
    /** Deletes the engine a terminated processor left with this controller. */
    void releaseLeftEngine();
    /** Deletes the editor; a view still held by the host forgets it. */
    void deleteEditor();

    VST3_Processor* processor = nullptr;
    VST3_Processor* terminatedProcessor = nullptr;
    /** The engine a terminated processor left behind; deleted by terminate. */
    XjEngine* leftEngine = nullptr;
    bool terminated = false;
    /** Read by updateEditor on the audio thread; set and cleared on the controller's thread. */
    std::atomic<KestrinVST3_Editor*> editor{nullptr};
    VST3_EditorView* currentView = nullptr;

private:
    class DrainTimer;

    /** The value the host set for parameter id, NaN when none is kept. */
    std::atomic<double>& hostValue(int id) { return hostValues[static_cast<size_t>(id)]; }
    void forgetHostValues();

    std::thread::id controllerThread;
    /** Per host parameter: the last value the host set, NaN when none is kept. */
    std::unique_ptr<std::atomic<double>[]> hostValues;
    HostNotificationQueue notifications;
    Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop;
    Steinberg::IPtr<DrainTimer> drainTimer;
};

/** The product's controller: pairs itself at construction with the oldest waiting processor. */
class KestrinVST3_EditController : public VST3_EditController
{
public:
    KestrinVST3_EditController();
    ~KestrinVST3_EditController() override;

    /**
        Only for "editor" and with a paired processor: makes the editor the first
        time, then a new view of it on every call; null otherwise.
    */
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;
};
