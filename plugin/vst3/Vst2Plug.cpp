/*
 * Drives one master engine from a VST 2 host's calls and reports the engine's changes back to the
 * host and the editor. The engine is built by the first getEngine call, from the rate, block size
 * and output count stored until then; methods that read the engine pointer directly never build
 * it. Host slots and engine parameters are numbered separately, so host calls pass through
 * boundParameter, and values through toHostValue or fromHostValue. The editor is also made on
 * demand; it uses the engine and must be destroyed before it.
 */
#include "plugin/vst3/Vst2Plug.h"

#include "control/MidiLearnTable.h"
#include "engine/part/XjEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/SystemHelpers.h"
#include "foundation/ThreadPool.h"
#include "gui/toolkit/params/PartUpdateRouting.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/ScopedDenormalMode.h"
#include "platform/vst2/Vst2HostMessages.h"
#include "plugin/vst3/Vst2Editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace
{

/** Copies text into a host buffer of capacity bytes, always terminated. */
void copyVst2Text(char* out, const char* text, size_t capacity)
{
    // Null text becomes an empty string, and longer text is cut to capacity - 1 bytes.
    if (out == nullptr || capacity == 0) return;
    std::snprintf(out, capacity, "%s", text != nullptr ? text : "");
}

/** Text lengths the shell writes into host buffers: parameter texts and names get what hosts reserve in practice. */
constexpr size_t kParamTextBytes = 24;
constexpr size_t kProgramNameBytes = Vst2::kVstMaxProgNameLen;
// Working space for a short name before it is cut to kParamTextBytes for the host.
constexpr size_t kNameBytes = 64;

} // namespace

XjPlug::XjPlug(Vst2::audioMasterCallback hostCallback, int programCount, int parameterCount)
    : AudioEffectX(hostCallback, programCount, parameterCount), notLive(!isHost(kHostLive))
{
}

XjPlug::~XjPlug()
{
    // For a KestrinPlug the pointer is already null here, because its destructor calls
    // destroyEngine. That cleanup cannot move here: during a base destructor, virtual calls no
    // longer reach the derived class.
    delete engine;
}

void XjPlug::destroyEngine()
{
    delete engine;
    // Keeps the base destructor from deleting the engine a second time.
    engine = nullptr;
}

int XjPlug::boundParameter(int slot)
{
    return engine != nullptr ? engine->hostIndexToParameter(slot) : -1;
}

void XjPlug::resume()
{
    // Hosts read the delay when the plug-in is switched on: the output comes at least the master's
    // 32-frame blocking late.
    if (XjEngine* e = getEngine())
    {
        // getEngine builds the engine if there is none yet. VSTPluginMain relies on this: it calls
        // resume and then checks that an engine exists.
        e->reset();
        effect.initialDelay = std::max(0, e->getLatency());
    }
}

void XjPlug::setSampleRate(float rate)
{
    // The base stores the rate first, so an engine built by the next line already starts with it.
    AudioEffectX::setSampleRate(rate);
    if (XjEngine* e = getEngine()) e->setSampleRate(rate);
}

void XjPlug::setBlockSize(VstInt32 frames)
{
    AudioEffectX::setBlockSize(frames);
    // The block size is a setting of the master engine only, hence the cast; a null engine fails
    // it too. A size of 0 or less counts as 1.
    if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(getEngine())) master->setMaximumBlockSize(std::max(frames, 1));
}

void XjPlug::setNumOutputs(int outputs)
{
    AudioEffectX::setNumOutputs(outputs);
    // Kept for getEngine, which passes it to an engine built later. The constructor of KestrinPlug
    // calls this method before any engine exists, so none is built here.
    outputCount = outputs;
    if (engine != nullptr) engine->setOutputChannelCount(outputs);
}

void XjPlug::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    // Reads the pointer instead of calling getEngine, so an audio block never sets off the
    // building of an engine and the loading of its multi. Without an engine the output buffers
    // stay untouched.
    if (engine == nullptr || outputs == nullptr) return;
    ScopedDenormalMode denormals;
    engine->processReplacing(inputs, outputs, frames);
}

Vst2::VstInt32 XjPlug::processEvents(Vst2::VstEvents* events)
{
    if (engine == nullptr || events == nullptr || events->numEvents < 0) return 0;
    return engine->processEvents(events);
}

void XjPlug::setParameter(VstInt32 index, float value)
{
    if (engine == nullptr) return;
    // Turns the host's slot into the engine's parameter; a slot bound to nothing gives a negative
    // number and the change is dropped.
    const int param = boundParameter(index);
    if (param < 0) return;
    engine->setParameter(param, fromHostValue(param, std::clamp(value, 0.0f, 1.0f)));
    // Reads the value back from the engine, so the editor shows what the engine holds and not what
    // the host sent.
    updateEditor(param, engine->getParameter(param));
}

float XjPlug::getParameter(VstInt32 index)
{
    const int param = engine != nullptr ? boundParameter(index) : -1;
    if (param < 0) return 0.1f;
    return toHostValue(param, engine->getParameterForDisplay(param));
}

void XjPlug::getParameterName(VstInt32 index, char* text)
{
    const int param = engine != nullptr ? boundParameter(index) : -1;
    if (param < 0)
    {
        // An unbound slot is named by its own number, so slot 7 reads "7".
        std::snprintf(text, kParamTextBytes, "%d", index);
        return;
    }
    char name[kNameBytes] = {};
    engine->getParameterShortName(param, name);
    // Ends the name even if the engine filled the whole buffer; the copy below then keeps at most
    // 23 bytes.
    name[kNameBytes - 1] = 0;
    copyVst2Text(text, name, kParamTextBytes);
}

void XjPlug::getParameterDisplay(VstInt32 index, char* text)
{
    const int param = engine != nullptr ? boundParameter(index) : -1;
    if (param < 0)
    {
        std::snprintf(text, kParamTextBytes, "%d", index);
        return;
    }
    XjString display;
    // The smallest normal float asks for the current value.
    engine->getParameterDisplay(param, display, std::numeric_limits<float>::min());
    copyVst2Text(text, display.getText(), kParamTextBytes);
}

void XjPlug::getParameterLabel(VstInt32 index, char* text)
{
    XjString label;
    if (engine != nullptr) engine->getParameterLabel(index, label);
    copyVst2Text(text, label.getText(), kParamTextBytes);
}

void XjPlug::getProgramName(char* name)
{
    XjString text;
    if (engine != nullptr) engine->getProgramNameIndexed(0, engine->getCurrentProgram(), text);
    copyVst2Text(name, text.getText(), kProgramNameBytes);
}

void XjPlug::setProgramName(char* name)
{
    if (XjEngine* e = getEngine())
    {
        // At most 31 characters, then the terminating zero.
        char stored[XjEngine::kNameLength] = {};
        std::strncpy(stored, name, XjEngine::kNameLength - 1);
        e->setProgramName(e->getCurrentProgram(), stored);
    }
}

bool XjPlug::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    XjEngine* e = getEngine();
    if (e == nullptr) return false;
    XjString name;
    const bool found = e->getProgramNameIndexed(category, index, name);
    // Copied before the result is returned, so the host's buffer holds a terminated text even when
    // the program was not found.
    copyVst2Text(text, name.getText(), kProgramNameBytes);
    return found;
}

bool XjPlug::copyProgram(VstInt32 destination)
{
    XjEngine* e = getEngine();
    if (e == nullptr || destination < 0 || destination >= effect.numPrograms) return false;
    XjString name;
    e->getProgramNameIndexed(0, e->getCurrentProgram(), name);
    e->setProgramName(destination, name.getText());
    return true;
}

Vst2::VstInt32 XjPlug::getChunk(void** data, bool)
{
    *data = nullptr;
    XjEngine* e = getEngine();
    if (e == nullptr) return 0;
    // The text goes into a member because the host receives a pointer into it and reads it after
    // this call returns. The next getChunk overwrites it.
    const int size = e->getChunk(chunk);
    if (size <= 0) return 0;
    *data = const_cast<char*>(chunk.getText());
    return size;
}

Vst2::VstInt32 XjPlug::setChunk(void* data, VstInt32 size, bool)
{
    XjEngine* e = getEngine();
    if (e == nullptr || data == nullptr || size <= 0) return 0;
    // The engine reads a zero-terminated text; the host's bytes carry no terminator of their own.
    std::vector<char> text(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    text.push_back(0);
    // Text after a zero inside the host's data is ignored: five bytes "ab", zero, "cd" give a
    // length of 2. Without such a zero the length equals size.
    const auto length = static_cast<int>(strnlen(text.data(), text.size() - 1));
    const VstInt32 read = e->setChunk(text.data(), length);
    // The editor refreshes every control on its next tick.
    if (read != 0) updateEditor(PartUpdateRouting::kFullRefreshTag, e->getParameter(PartUpdateRouting::kFullRefreshTag));
    return read;
}

bool XjPlug::beginEdit(VstInt32 param)
{
    if (engine == nullptr) return true;
    const int slot = engine->parameterToHostIndex(param);
    // param is an engine parameter, while the base call expects a host slot. A parameter without a
    // slot is not reported, yet the answer stays true.
    if (slot >= 0 && slot < kAutomationSlots) AudioEffectX::beginEdit(slot);
    return true;
}

bool XjPlug::endEdit(VstInt32 param)
{
    if (engine == nullptr) return true;
    const int slot = engine->parameterToHostIndex(param);
    if (slot >= 0 && slot < kAutomationSlots) AudioEffectX::endEdit(slot);
    return true;
}

Vst2::VstInt32 XjPlug::canDo(char* text)
{
    XjEngine* e = getEngine();
    // In VST 2, -1 is a definite no, and it is also the answer when no engine could be built.
    return e != nullptr ? e->canDo(text) : -1;
}

Vst2::VstInt32 XjPlug::getMidiProgramName(VstInt32 channel, Vst2::MidiProgramName* record)
{
    XjEngine* e = getEngine();
    return e != nullptr ? e->getMidiProgramName(channel, *record) : 0;
}

Vst2::VstInt32 XjPlug::getCurrentMidiProgram(VstInt32 channel, Vst2::MidiProgramName* record)
{
    XjEngine* e = getEngine();
    return e != nullptr ? e->getCurrentMidiProgram(channel, *record) : -1;
}

Vst2::VstIntPtr XjPlug::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // The host's mouse-wheel message goes to an open editor, which answers whether a view used it; the
    // program's room for the window asks the open editor to fit into it; every other call answers 1.
    if (index == Vst2HostMessages::kWheelIndex && value == Vst2HostMessages::kWheelValue)
        if (const int used = wheelEditor(opt); used >= 0) return used;
    if (index == Vst2HostMessages::kFitIndex && value == 0 && ptr != nullptr)
    {
        // Only the differences of the edges count, so the rectangle may start anywhere.
        const auto* room = static_cast<const Vst2::ERect*>(ptr);
        return fitEditor(room->right - room->left, room->bottom - room->top) ? 1 : 0;
    }
    // A wheel message can end here too: with no open editor wheelEditor gives -1, which the test
    // above does not accept as an answer.
    return 1;
}

// Sends the host the present value of each bound slot, converted as in getParameter, so both
// routes give the host the same number. No edit gesture is opened around the values.
void XjPlug::pushAutomationValues()
{
    if (engine == nullptr) return;
    for (int slot = 0; slot < kAutomationSlots; ++slot)
    {
        const int param = boundParameter(slot);
        if (param < 0) continue;
        const float value = toHostValue(param, engine->getParameterForDisplay(param));
        callHost(Vst2::audioMasterAutomate, slot, 0, nullptr, value);
    }
}

//==============================================================================
float XjPlug::getTempo()
{
    const Vst2::VstTimeInfo* info = getTimeInfo(Vst2::kVstTempoValid);
    // Falls back to 120 when the host gives no time info or does not flag its tempo as valid.
    return info != nullptr && (info->flags & Vst2::kVstTempoValid) != 0 ? static_cast<float>(info->tempo) : 120.0f;
}

void XjPlug::getTimeSignature(int& numerator, int& denominator)
{
    numerator = 4;
    denominator = 4;
    const Vst2::VstTimeInfo* info = getTimeInfo(Vst2::kVstTimeSigValid);
    // The two parts are taken together or not at all, so 4/4 is never mixed with half of the
    // host's signature.
    if (info != nullptr && (info->flags & Vst2::kVstTimeSigValid) != 0 && info->timeSigNumerator > 0
        && info->timeSigDenominator > 0)
    {
        numerator = info->timeSigNumerator;
        denominator = info->timeSigDenominator;
    }
}

// Returns the position in quarter notes and fills transport with distances in frames. At tempo
// 120, 48000 Hz, speed 1 and 4/4, a beat is 24000 frames and a bar 96000. At position 5.25 in a
// bar that starts at 4, the next beat is 0.75 * 24000 = 18000 frames away and the next bar 2.75 *
// 24000 = 66000.
double XjPlug::getTransport(XjHostTransport& transport, float speed)
{
    const Vst2::VstTimeInfo* info =
        getTimeInfo(Vst2::kVstTempoValid | Vst2::kVstPpqPosValid | Vst2::kVstBarsValid | Vst2::kVstTimeSigValid);
    transport = XjHostTransport{};
    if (info == nullptr) return 0.0;
    // Without a valid tempo above zero, the default of XjHostTransport stays and is used for the
    // beat length below.
    if ((info->flags & Vst2::kVstTempoValid) != 0 && info->tempo > 0.0) transport.tempo = static_cast<float>(info->tempo);
    transport.playing = (info->flags & Vst2::kVstTransportPlaying) != 0;
    const double rate = info->sampleRate > 0.0 ? info->sampleRate : sampleRate;
    // A speed of 2 halves the frames per beat; the lower limit of 0.001 prevents a division by
    // zero.
    const double beatFrames = 60.0 / transport.tempo * rate / std::max(speed, 0.001f);
    int numerator = 4;
    int denominator = 4;
    if ((info->flags & Vst2::kVstTimeSigValid) != 0 && info->timeSigNumerator > 0 && info->timeSigDenominator > 0)
    {
        numerator = info->timeSigNumerator;
        denominator = info->timeSigDenominator;
    }
    // Bar length in quarter notes, the unit of the host's position: 6/8 gives 6 * 4 / 8 = 3.
    const double barBeats = numerator * 4.0 / denominator;
    transport.samplesPerBar = static_cast<int>(beatFrames * barBeats);
    // Tempo, play state and bar length are already filled in at this point; only the position and
    // the distances need a valid song position.
    if ((info->flags & Vst2::kVstPpqPosValid) == 0) return 0.0;
    const double position = info->ppqPos;
    const double beatFraction = position - static_cast<long long>(position);
    // Exactly on a beat the distance is 0, not a whole beat. The bar distance below follows the
    // same rule.
    transport.samplesToNextBeat = beatFraction > 0.0 ? static_cast<int>((1.0 - beatFraction) * beatFrames) : 0;
    if ((info->flags & Vst2::kVstBarsValid) != 0)
    {
        const double intoBar = position - info->barStartPos;
        transport.samplesToNextBar = intoBar > 0.0 ? static_cast<int>((barBeats - intoBar) * beatFrames) : 0;
    }
    return position;
}

void XjPlug::paramTitlesChanged()
{
    if (notLive) callHost(Vst2::audioMasterUpdateDisplay);
}

void XjPlug::latencyChanged()
{
    // The new delay is stored before the message, so a host that reads it in response finds the
    // new value.
    if (engine != nullptr) effect.initialDelay = engine->getLatency();
    callHost(Vst2::audioMasterIOChanged);
}

int XjPlug::isOfflineRendering()
{
    return callHost(Vst2::audioMasterGetCurrentProcessLevel) == 4 ? 1 : 0;
}

// Takes a change in three steps: the master applies it, the editor shows it, and the host hears of
// it only if notifyHost is set and the parameter has an automation slot.
void XjPlug::engineParamChanged(int id, float value, int notifyHost, int gesture)
{
    auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine);
    if (master == nullptr) return;
    master->applyEngineParamChange(id, value, false);
    updateEditor(id, value);
    if (notifyHost == 0) return;
    float hostValue = value;
    const int slot = master->hostAutomationSlotFor(id, hostValue);
    if (slot < 0 || slot >= kAutomationSlots) return;
    // Calls the base class by name because slot is already a host slot; this class's own beginEdit
    // would treat it as a parameter and convert it again. The same holds for endEdit below.
    if (gesture != 0) AudioEffectX::beginEdit(slot);
    callHost(Vst2::audioMasterAutomate, slot, 0, nullptr, hostValue);
    if (gesture != 0) AudioEffectX::endEdit(slot);
}

//==============================================================================
KestrinPlug::KestrinPlug(Vst2::audioMasterCallback hostCallback) : XjPlug(hostCallback, 1, kAutomationSlots)
{
    // Both pools get their settings before initialize is called below.
    ThreadPool::configureSubPool(1, 24, "Streaming", 2);
    ThreadPool::configureSubPool(0, 12, "General Purpose", 1);
    // Started here, so that the first job a part queues from the audio thread never starts it there.
    ThreadPool::initialize();
    XjString preferences;
    KestrinEngine::getProductDataFolder(preferences);
    preferences.append("/Defaults/User Settings.xml");
    // Runs in the constructor, so the preferences are loaded before getEngine can build the
    // engine.
    loadPreferences(preferences.getText());

    setUniqueID(kUniqueId);
    setNumInputs(0);
    XjPlug::setNumOutputs(kOutputs);
    isSynth();
    canProcessReplacing();
    // Makes hosts save and restore the state through getChunk and setChunk instead of single
    // parameter values.
    programsAreChunks();
    hasEditor(true);
}

KestrinPlug::~KestrinPlug()
{
    // The editor holds the engine's pointer and a reference to this shell, so it goes first. The
    // engine follows here, while destroyEngine still resolves to this class and runs the master's
    // cleanup.
    editor.reset();
    destroyEngine();
}

XjEngine* KestrinPlug::getEngine()
{
    if (engine != nullptr) return engine;
    auto* master = new (std::nothrow) KestrinMasterEngine(this);
    if (master == nullptr) return nullptr;
    // Stored before the setup calls, so a callback from the engine during setup finds it, and a
    // nested getEngine returns it instead of building a second one.
    engine = master;
    master->setHostCallback(this);
    master->initialize(this);
    // Hands over what the host set before the engine existed. The default multi is loaded last,
    // when output count, rate and block size are in place.
    master->setOutputChannelCount(outputCount);
    master->setSampleRate(sampleRate);
    master->setMaximumBlockSize(std::max(blockSize, 1));
    master->loadDefaultMulti(0);
    return engine;
}

void KestrinPlug::destroyEngine()
{
    // Must come before the base call, which deletes the engine.
    if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine)) master->cleanup();
    XjPlug::destroyEngine();
}

int KestrinPlug::boundParameter(int slot)
{
    // The engine is always the master this class created.
    auto* master = static_cast<ZuzavUvivurEngine*>(engine);
    if (master == nullptr || slot < 0 || slot >= kAutomationSlots) return -1;
    return master->getParamForHostAutomationId(slot);
}

// Needs an existing engine, since the pointer is used unchecked; callers make sure of it by first
// getting a valid parameter from boundParameter. Without a learn table the value passes unchanged.
float KestrinPlug::toHostValue(int param, float value)
{
    MidiLearnTable* learns = static_cast<ZuzavUvivurEngine*>(engine)->getLearnTable();
    return learns != nullptr ? learns->choiceToNormalized(param, value) : value;
}

// The opposite direction of toHostValue, with the same need for an engine.
float KestrinPlug::fromHostValue(int param, float value)
{
    MidiLearnTable* learns = static_cast<ZuzavUvivurEngine*>(engine)->getLearnTable();
    return learns != nullptr ? learns->normalizedToChoice(param, value) : value;
}

bool KestrinPlug::getEffectName(char* name)
{
    copyVst2Text(name, "Nimbra", Vst2::kVstMaxEffectNameLen);
    return true;
}

bool KestrinPlug::getProductString(char* text)
{
    copyVst2Text(text, "Nimbra", Vst2::kVstMaxProductStrLen);
    return true;
}

bool KestrinPlug::getVendorString(char* text)
{
    // Called only for its effect: it builds the engine if there is none.
    getEngine();
    copyVst2Text(text, "Halcyra", Vst2::kVstMaxVendorStrLen);
    return true;
}

bool KestrinPlug::getOutputProperties(VstInt32 index, Vst2::VstPinProperties* properties)
{
    if (index < 0 || index >= kOutputs) return false;
    std::memset(properties, 0, sizeof(*properties));
    // Two neighbouring outputs form a stereo pair and share a letter: 0 and 1 are "Nimbra A", 2
    // and 3 "Nimbra B".
    std::snprintf(properties->label, sizeof(properties->label), "Nimbra %c", static_cast<char>('A' + index / 2));
    properties->flags = Vst2::kVstPinIsActive | Vst2::kVstPinIsStereo;
    return true;
}

bool KestrinPlug::getSpeakerArrangement(Vst2::VstSpeakerArrangement** inputs, Vst2::VstSpeakerArrangement** outputs)
{
    AudioEffectX::getSpeakerArrangement(inputs, outputs);
    return false;
}

KestrinVst2Editor* KestrinPlug::getEditor()
{
    // getEngine runs before the member engine is read as an argument, so the editor is built with
    // a real engine or not at all.
    if (editor == nullptr && getEngine() != nullptr) editor.reset(new (std::nothrow) KestrinVst2Editor(*this, engine));
    return editor.get();
}

bool KestrinPlug::editGetRect(Vst2::ERect** rect)
{
    KestrinVst2Editor* e = getEditor();
    if (e == nullptr) return false;
    const ERect& r = e->getRect();
    // Kept in a member because the host receives only a pointer to it and reads it after the call.
    editorRect = {r.top, r.left, r.bottom, r.right};
    // Before the window opens, the size it will open at: hosts size their window from this answer.
    if (!e->isFrameOpen())
    {
        int width = 0, height = 0;
        e->getOpeningSize(width, height);
        editorRect = {0, 0, static_cast<Vst2::VstInt16>(height), static_cast<Vst2::VstInt16>(width)};
    }
    // An empty or inverted rectangle is replaced by the unscaled editor size, so the host never
    // gets a window without area.
    if (editorRect.right <= editorRect.left || editorRect.bottom <= editorRect.top)
        editorRect = {0, 0, static_cast<Vst2::VstInt16>(KestrinVST3_Editor::kHeight),
                      static_cast<Vst2::VstInt16>(KestrinVST3_Editor::kWidth)};
    *rect = &editorRect;
    return true;
}

bool KestrinPlug::editOpen(void* parentWindow)
{
    KestrinVst2Editor* e = getEditor();
    return e != nullptr && parentWindow != nullptr && e->open(parentWindow);
}

void KestrinPlug::editClose()
{
    if (editor != nullptr && editor->isOpen()) editor->close();
}

void KestrinPlug::editIdle()
{
    if (editor == nullptr || !editor->isFrameOpen()) return;
    editor->handleFrameEvents();
    editor->idle();
}

bool KestrinPlug::fitEditor(int width, int height)
{
    // Does not create an editor: without an open one the answer is false.
    return editor != nullptr && editor->isOpen() && editor->fitInto(width, height);
}

int KestrinPlug::wheelEditor(float distance)
{
    // -1 means there is no open editor, as distinct from 0, where an open editor had no use for
    // the wheel; vendorSpecific depends on the difference.
    if (editor == nullptr || !editor->isOpen()) return -1;
    return editor->onWheel(distance) ? 1 : 0;
}

void KestrinPlug::updateEditor(int id, float value)
{
    // id is an engine parameter or a refresh tag, not a host slot. Without an editor the change is
    // dropped here; the engine keeps its own value.
    if (editor != nullptr) editor->setParameter(id, value);
}
