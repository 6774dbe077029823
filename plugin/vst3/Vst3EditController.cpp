/*
 * Answers the host's questions about parameters, units and program lists, and carries edits made
 * inside the plug-in out to the host. Edits enter through postEdit on whichever thread made them;
 * those made on the controller's own thread go straight out, the others wait in a queue until the
 * timer or a host call drains it. Values set by the host sit in an array of atomics, and a value
 * question falls through to the paired processor when none is kept. Processor and controller may
 * terminate in either order, so the pairing code tracks a live processor, a terminated one and the
 * engine it left behind, which goes after the editor that shows it.
 */
#include "plugin/vst3/Vst3EditController.h"

#include "engine/part/XjEngine.h"
#include "foundation/DiagnosticsLog.h"
#include "plugin/vst3/Vst3Editor.h"
#include "plugin/vst3/Vst3EditorView.h"
#include "plugin/vst3/Vst3Processor.h"
#include "plugin/vst3/Vst3Strings.h"

#include "base/source/fstring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace Steinberg;
using namespace Steinberg::Vst;

/** Drains the controller's host notifications on the host's run-loop timer. */
class VST3_EditController::DrainTimer : public Linux::ITimerHandler
{
public:
    // FUNKNOWN_CTOR starts the reference count at one, which is why initialize wraps the new timer
    // in owned() and adds no reference.
    explicit DrainTimer(VST3_EditController& owner) : owner(&owner) { FUNKNOWN_CTOR }
    virtual ~DrainTimer() { FUNKNOWN_DTOR }

    void PLUGIN_API onTimer() SMTG_OVERRIDE
    {
        if (owner != nullptr) owner->drainHostNotifications();
    }
    // The timer is reference counted, so a reference held by the host can keep it alive past the
    // controller; with the owner cleared, a late tick does nothing.
    void detach() { owner = nullptr; }

    DECLARE_FUNKNOWN_METHODS

private:
    VST3_EditController* owner;
};

IMPLEMENT_FUNKNOWN_METHODS(VST3_EditController::DrainTimer, Linux::ITimerHandler, Linux::ITimerHandler::iid)

//==============================================================================
VST3_EditController::VST3_EditController()
    : controllerThread(std::this_thread::get_id()), hostValues(new std::atomic<double>[Vst3ParamIds::kCount])
{
    // The new array holds no NaN marks yet; unmarked slots would read as values the host had set.
    forgetHostValues();
}

VST3_EditController::~VST3_EditController()
{
    // The flag starts false and initialize clears it, so a controller that was never terminated,
    // or was initialized again, is shut down here.
    if (!terminated) VST3_EditController::terminate();
    // A processor that terminated after this controller did left its engine here.
    releaseLeftEngine();
    // Both pointers can be set at once: one processor terminated, then a different one attached.
    if (processor != nullptr) processor->detachController(this);
    if (terminatedProcessor != nullptr) terminatedProcessor->detachController(this);
}

// Runs from both terminate and the destructor; the null check makes the second call do nothing.
// The terminated processor forgets the engine before it is deleted, so it keeps no pointer to a
// dead object.
void VST3_EditController::releaseLeftEngine()
{
    if (leftEngine == nullptr) return;
    if (terminatedProcessor != nullptr) terminatedProcessor->forgetEngine();
    VST3_Processor::destroyEngine(leftEngine);
    leftEngine = nullptr;
}

// The first processor wins while one is paired. When the terminated processor itself comes back,
// it takes its engine with it, so leftEngine is cleared without deleting.
void VST3_EditController::attachProcessor(VST3_Processor* newProcessor)
{
    if (processor != nullptr) return;
    processor = newProcessor;
    if (terminatedProcessor == newProcessor)
    {
        terminatedProcessor = nullptr;
        leftEngine = nullptr;
    }
}

// Ignores a processor that is not the paired one. Afterwards processor is null, so parameter
// questions get their unpaired answers, such as a count of 0.
void VST3_EditController::processorTerminated(VST3_Processor* oldProcessor)
{
    if (oldProcessor == nullptr || oldProcessor != processor) return;
    terminatedProcessor = oldProcessor;
    leftEngine = oldProcessor->getEngine();
    processor = nullptr;
}

// leftEngine is left alone: the engine outlives its processor here, and releaseLeftEngine then
// deletes it without calling back.
void VST3_EditController::processorDestroyed(VST3_Processor* oldProcessor)
{
    if (oldProcessor == terminatedProcessor) terminatedProcessor = nullptr;
    if (oldProcessor == processor) processor = nullptr;
}

void VST3_EditController::updateEditor(int id, float value)
{
    // The pointer is loaded once, so the null test and the call use the same value.
    if (KestrinVST3_Editor* shown = editor.load()) shown->setParameter(id, value);
}

void VST3_EditController::editorDestroyed(EditorView* view)
{
    // An older view that goes away must not clear the pointer to a newer one.
    if (view == currentView) currentView = nullptr;
}

void VST3_EditController::deleteEditor()
{
    // The pointer is emptied first, so an updateEditor call that loads it from now on finds no
    // editor. The views forget the editor before the delete, because its destructor first waits
    // for background jobs.
    KestrinVST3_Editor* old = editor.exchange(nullptr);
    if (old == nullptr) return;
    old->forgetViews();
    delete old;
}

void VST3_EditController::engineValueChanged(int id, double value, bool gesture)
{
    if (id < 0 || id >= Vst3ParamIds::kCount) return;
    // The kept host value goes before the edit is posted, so a host that reads the parameter back
    // while handling the edit gets the engine's value. With gesture set, id 7 at 0.25 goes out as
    // begin 7, perform 7 with 0.25, end 7.
    hostValue(id).store(std::numeric_limits<double>::quiet_NaN());
    if (gesture) postEdit(HostNotificationQueue::kBeginEdit, id, 0.0);
    postEdit(HostNotificationQueue::kPerformEdit, id, value);
    if (gesture) postEdit(HostNotificationQueue::kEndEdit, id, 0.0);
}

// NaN is the empty mark because every number from 0 to 1 is a possible host value;
// setParamNormalized refuses NaN, so the host cannot store the mark itself.
void VST3_EditController::forgetHostValues()
{
    for (int id = 0; id < Vst3ParamIds::kCount; ++id)
        hostValue(id).store(std::numeric_limits<double>::quiet_NaN());
}

//==============================================================================
void VST3_EditController::postEdit(HostNotificationQueue::Kind kind, int id, double value)
{
    HostNotificationQueue::Item item;
    item.kind = kind;
    item.id = id;
    item.value = value;
    if (onControllerThread())
    {
        // Edits already queued by other threads are older than this one and must reach the host
        // first.
        drainHostNotifications();
        sendToHost(item);
        return;
    }
    notifications.push(item);
}

void VST3_EditController::postRestart(int32 flags)
{
    // The flags travel in the item's id field, which sendToHost hands to restartComponent; the
    // value is unused.
    postEdit(HostNotificationQueue::kRestart, flags, 0.0);
}

void VST3_EditController::drainHostNotifications()
{
    // A call from another thread leaves the queue as it is, so the items still go out on the
    // controller's thread.
    if (!onControllerThread()) return;
    // The audio thread never logs: what its output guard did is written from here.
    if (processor != nullptr) processor->logSilencedOutput();
    HostNotificationQueue::Item item;
    while (notifications.pop(item))
        sendToHost(item);
}

void VST3_EditController::sendToHost(const HostNotificationQueue::Item& item)
{
    // An item that arrives here with no handler set is dropped, since the drain has already taken
    // it off the queue.
    if (componentHandler == nullptr) return;
    const auto id = static_cast<ParamID>(item.id);
    switch (item.kind)
    {
    case HostNotificationQueue::kBeginEdit:
        componentHandler->beginEdit(id);
        break;
    case HostNotificationQueue::kPerformEdit:
        componentHandler->performEdit(id, item.value);
        break;
    case HostNotificationQueue::kEndEdit:
        componentHandler->endEdit(id);
        break;
    case HostNotificationQueue::kRestart:
        componentHandler->restartComponent(item.id);
        break;
    default:
        break;
    }
}

//==============================================================================
tresult PLUGIN_API VST3_EditController::initialize(FUnknown* context)
{
    terminated = false;
    const tresult result = EditControllerEx1::initialize(context);
    if (result != kResultOk || context == nullptr) return result;
    Linux::IRunLoop* loop = nullptr;
    if (context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) == kResultOk &&
        loop != nullptr)
    {
        // queryInterface already added a reference, so owned() takes it over. A host without a run
        // loop gets no timer, and the queue is then emptied by calls such as getParameterCount and
        // getParamNormalized.
        runLoop = owned(loop);
        drainTimer = owned(new DrainTimer(*this));
        runLoop->registerTimer(drainTimer, kDrainIntervalMs);
    }
    return result;
}

tresult PLUGIN_API VST3_EditController::terminate()
{
    terminated = true;
    // The timer is unregistered and detached before the pointers are released, so no tick reaches
    // a controller that is shutting down. What is still queued then goes out by hand while the
    // base class is still up.
    if (runLoop != nullptr && drainTimer != nullptr) runLoop->unregisterTimer(drainTimer);
    if (drainTimer != nullptr) drainTimer->detach();
    drainTimer = nullptr;
    runLoop = nullptr;
    drainHostNotifications();
    // The editor goes before the engine it shows.
    deleteEditor();
    // The pairing stays until destruction: a host may initialize this controller again.
    releaseLeftEngine();
    return EditControllerEx1::terminate();
}

tresult VST3_EditController::receiveText(const char* text)
{
    // A null text prints as an empty one, because passing null to %s is undefined.
    std::fprintf(stderr, "[VST3_EditController] received: %s\n", text != nullptr ? text : "");
    return kResultOk;
}

//==============================================================================
tresult PLUGIN_API VST3_EditController::setComponentState(IBStream* state)
{
    // The drain comes before the null check, so even a call without a state empties the queue.
    drainHostNotifications();
    if (state == nullptr) return kResultFalse;
    // The processor restored the state: its values count from now on.
    forgetHostValues();
    return kResultOk;
}

int32 PLUGIN_API VST3_EditController::getParameterCount()
{
    drainHostNotifications();
    return processor != nullptr ? processor->getParameterCount() : 0;
}

tresult PLUGIN_API VST3_EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    if (processor == nullptr) return kResultOk;
    return processor->getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API VST3_EditController::getParamStringByValue(ParamID tag, ParamValue valueNormalized,
                                                              String128 string)
{
    // The text is emptied first, so the caller has a valid string even when the answer is
    // kNotImplemented.
    if (string != nullptr) string[0] = 0;
    if (processor == nullptr || string == nullptr) return kNotImplemented;
    return processor->getParamStringByValue(static_cast<int>(tag), valueNormalized, string);
}

tresult PLUGIN_API VST3_EditController::getParamValueByString(ParamID, TChar* string, ParamValue&)
{
    if (string == nullptr) return kNotImplemented;
    // The size passed is one less than the buffer, which leaves room for the terminator the digit
    // scan stops at.
    char text[512] = {};
    ConstString::wideStringToMultiByte(text, string, sizeof(text) - 1, kCP_Utf8);
    bool hasDigit = false;
    for (const char* c = text; *c != 0; ++c)
        hasDigit = hasDigit || (*c >= '0' && *c <= '9');
    if (!hasDigit) return kNotImplemented;
    // A display number converts back only through a numeric host-automation learn
    // of a bound slot, which the control input subsystem will provide.
    return kInternalError;
}

ParamValue PLUGIN_API VST3_EditController::getParamNormalized(ParamID tag)
{
    drainHostNotifications();
    if (tag < static_cast<ParamID>(Vst3ParamIds::kCount))
    {
        // Loaded once, so another thread storing NaN between the test and the return cannot make
        // NaN the answer. With no kept value the processor answers, and without a processor the
        // result is 0.5.
        const double kept = hostValue(static_cast<int>(tag)).load();
        if (!std::isnan(kept)) return kept;
    }
    return processor != nullptr ? processor->getParamNormalized(static_cast<int>(tag)) : 0.5;
}

tresult PLUGIN_API VST3_EditController::setParamNormalized(ParamID tag, ParamValue value)
{
    // ParamID is unsigned, so one upper bound covers every bad tag. NaN has to be refused here
    // because std::clamp would let it through.
    if (tag >= static_cast<ParamID>(Vst3ParamIds::kCount) || std::isnan(value)) return kInvalidArgument;
    // A value of 1.5 is kept as 1.0. It is only remembered for getParamNormalized and not passed
    // to the processor from here.
    hostValue(static_cast<int>(tag)).store(std::clamp(value, 0.0, 1.0));
    return kResultOk;
}

//==============================================================================
tresult PLUGIN_API VST3_EditController::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    // Unit 0 is the root and has no program list; units 1 to 16 hang below it, each with the list
    // one lower. Unit 3 is named "PG 3" and uses list 2.
    if (unitIndex < 0 || unitIndex > 16) return kResultFalse;
    info.id = unitIndex;
    info.parentUnitId = unitIndex == 0 ? kNoParentUnitId : kRootUnitId;
    info.programListId = unitIndex == 0 ? kNoProgramListId : unitIndex - 1;
    char name[32] = {};
    std::snprintf(name, sizeof(name), "PG %d", static_cast<int>(unitIndex));
    toString128(info.name, name);
    return kResultOk;
}

tresult PLUGIN_API VST3_EditController::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex < 0 || listIndex > 15) return kResultFalse;
    info.id = listIndex;
    // Must agree with the index limit in getProgramName and getProgramInfo.
    info.programCount = 128;
    toString128(info.name, "Program List A");
    return kResultOk;
}

tresult PLUGIN_API VST3_EditController::getProgramName(ProgramListID listId, int32 programIndex,
                                                       String128 name)
{
    if (listId < 0 || listId > 15 || programIndex < 0 || programIndex >= 128 || name == nullptr)
        return kResultFalse;
    char text[32] = {};
    // Both numbers count from 0: list 2, program 5 becomes "Program 2-5".
    std::snprintf(text, sizeof(text), "Program %d-%d", static_cast<int>(listId),
                  static_cast<int>(programIndex));
    toString128(name, text);
    return kResultOk;
}

tresult PLUGIN_API VST3_EditController::getProgramInfo(ProgramListID listId, int32 programIndex, Vst::CString,
                                                       String128 attributeValue)
{
    if (listId < 0 || listId > 15 || programIndex < 0 || programIndex >= 128 || attributeValue == nullptr)
        return kResultFalse;
    // The attribute asked for is ignored, so every valid program gives the same text.
    toString128(attributeValue, "Synth Lead");
    return kResultOk;
}

tresult PLUGIN_API VST3_EditController::getUnitByBus(MediaType type, BusDirection dir, int32 busIndex,
                                                     int32 channel, UnitID& unitId)
{
    unitId = 0;
    if (type != kEvent || dir != kInput || busIndex != 0) return kResultFalse;
    // Channel 0 belongs to unit 1, whose program list is 0, in step with getUnitInfo. For other
    // buses the id stays at the root's 0 and the call fails.
    unitId = channel + 1;
    return kResultOk;
}

tresult PLUGIN_API VST3_EditController::getMidiControllerAssignment(int32, int16 channel,
                                                                    CtrlNumber midiControllerNumber,
                                                                    ParamID& id)
{
    if (processor == nullptr) return kResultFalse;
    return processor->getMidiControllerAssignment(channel, midiControllerNumber, id);
}

//==============================================================================
KestrinVST3_EditController::KestrinVST3_EditController()
{
    // With no processor waiting, the controller stays unpaired and createView returns null until
    // attachProcessor supplies one.
    processor = VST3_Processor::takePendingProcessor();
    if (processor == nullptr)
        logMessage("Cannot reg EC");
    else
        processor->setController(this);
    // The editor's first open finds its images decoded.
    VST3_EditorView::prepareEditorImages();
}

KestrinVST3_EditController::~KestrinVST3_EditController()
{
    // Sets the terminated flag, so the base destructor does not terminate a second time.
    if (!terminated) terminate();
}

IPlugView* PLUGIN_API KestrinVST3_EditController::createView(FIDString name)
{
    if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0 || processor == nullptr) return nullptr;
    // One editor serves every view; it reads the processor's engine when it is constructed, so a
    // paired processor is required first.
    if (editor.load() == nullptr) editor.store(new KestrinVST3_Editor(processor, this));
    auto* view = new VST3_EditorView(editor.load(), this);
    currentView = view;
    return view;
}
