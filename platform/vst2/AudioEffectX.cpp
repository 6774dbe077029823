/*
 * Carries a host's calls from the plug-in record into virtual methods, and the plug-in's own calls
 * back through the host's callback. The constructor stores the static entry functions and this in
 * effect; each entry function casts object back to the plug-in and, unless it is null, calls the
 * matching virtual method. Dispatcher opcodes take one more step, a switch that unpacks index,
 * value, ptr and opt. The plug-in must be allocated with new, because effClose ends in its
 * deletion.
 */
#include "platform/vst2/AudioEffectX.h"

#include <cstring>

AudioEffectX::AudioEffectX(Vst2::audioMasterCallback hostCallback, int programCount, int parameterCount)
    : host(hostCallback)
{
    // The record is value-initialised in the class, so fields not set here, such as flags and
    // uniqueID, start at zero.
    effect.magic = Vst2::kEffectMagic;
    effect.dispatcher = dispatchEffect;
    effect.process = processEffect;
    effect.processReplacing = processReplacingEffect;
    effect.setParameter = setParameterEffect;
    effect.getParameter = getParameterEffect;
    effect.numPrograms = programCount;
    effect.numParams = parameterCount;
    effect.numInputs = 1;
    effect.numOutputs = 2;
    effect.ioRatio = 1.0f;
    effect.object = this;
    effect.version = 1;
}

AudioEffectX::~AudioEffectX() = default;

AudioEffectX* AudioEffectX::fromAeffect(Vst2::AEffect* record)
{
    // Other plug-ins' records carry the same magic, so the address of the private dispatchEffect
    // tells them apart; the cast of object below relies on it.
    if (record == nullptr || record->magic != Vst2::kEffectMagic || record->dispatcher != dispatchEffect)
        return nullptr;
    return static_cast<AudioEffectX*>(record->object);
}

void AudioEffectX::setFlag(VstInt32 flag, bool on)
{
    // Other bits are kept: with flags 0x101, clearing effFlagsIsSynth (0x100) leaves
    // effFlagsHasEditor (0x001).
    effect.flags = on ? (effect.flags | flag) : (effect.flags & ~flag);
}

AudioEffectX::VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                                 float opt)
{
    using namespace Vst2;
    auto* text = static_cast<char*>(ptr);
    switch (opcode)
    {
    case effOpen: open(); return 0;
    case effClose: close(); return 1;
    case effSetProgram:
        // The range is tested before value is narrowed to 32 bits, so a large value cannot wrap
        // into a valid program. With 16 programs, 15 passes and 16 is ignored.
        if (value >= 0 && value < effect.numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    // The text cases test for null here, so overrides reached this way can write without a check.
    case effSetProgramName: if (text != nullptr) setProgramName(text); return 0;
    case effGetProgramName: if (text != nullptr) getProgramName(text); return 0;
    case effGetParamLabel: if (text != nullptr) getParameterLabel(index, text); return 0;
    case effGetParamDisplay: if (text != nullptr) getParameterDisplay(index, text); return 0;
    case effGetParamName: if (text != nullptr) getParameterName(index, text); return 0;
    // Every parameter slot may be automated (a host drops automation of a slot that answers no).
    case effCanBeAutomated: return index >= 0 && index < effect.numParams ? 1 : 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged: if (value != 0) resume(); else suspend(); return 0;
    case effEditGetRect: return ptr != nullptr && editGetRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen: return editOpen(ptr) ? 1 : 0;
    case effEditClose: editClose(); return 0;
    case effEditIdle: editIdle(); return 0;
    case effIdentify: return ('N' << 24) | ('v' << 16) | ('E' << 8) | 'f';
    case effGetChunk:
        // A nonzero index becomes isPreset; the size is the result, and the address goes back
        // through ptr.
        return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        return ptr != nullptr && value > 0 ? setChunk(ptr, static_cast<VstInt32>(value), index != 0) : 0;
    case effProcessEvents: return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effGetProgramNameIndexed:
        return text != nullptr && getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effCopyProgram: return copyProgram(index) ? 1 : 0;
    case effGetInputProperties:
        return ptr != nullptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr != nullptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effGetEffectName: return text != nullptr && getEffectName(text) ? 1 : 0;
    case effGetVendorString: return text != nullptr && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text != nullptr && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return text != nullptr ? canDo(text) : 0;
    case effGetVstVersion: return 2400;
    case effGetMidiProgramName:
        return ptr != nullptr ? getMidiProgramName(index, static_cast<MidiProgramName*>(ptr)) : 0;
    case effGetCurrentMidiProgram:
        return ptr != nullptr ? getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr)) : -1;
    case effGetSpeakerArrangement:
        // Two pointers are needed but there is one pointer argument, so the inputs' pointer
        // travels as an integer in value.
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    default: return 0;
    }
}

// The default reports no state: size 0, with the address nulled so the caller keeps no stale
// pointer.
AudioEffectX::VstInt32 AudioEffectX::getChunk(void** data, bool)
{
    *data = nullptr;
    return 0;
}

bool AudioEffectX::getSpeakerArrangement(Vst2::VstSpeakerArrangement** inputs, Vst2::VstSpeakerArrangement** outputs)
{
    if (inputs != nullptr) *inputs = nullptr;
    if (outputs != nullptr) *outputs = nullptr;
    return false;
}

Vst2::VstPlugCategory AudioEffectX::getPlugCategory()
{
    return (effect.flags & Vst2::effFlagsIsSynth) != 0 ? Vst2::kPlugCategSynth : Vst2::kPlugCategUnknown;
}

// The address is handed out even when the answer is false. It points into this object, so it lasts
// only as long as the plug-in.
bool AudioEffectX::editGetRect(Vst2::ERect** rect)
{
    *rect = &editorRect;
    return (effect.flags & Vst2::effFlagsHasEditor) != 0;
}

AudioEffectX::VstIntPtr AudioEffectX::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                               float opt) const
{
    // The callback takes a non-const record, hence the cast. Without a host the answer is 0, which
    // beginEdit() and endEdit() turn into false and getTimeInfo() into null.
    return host != nullptr ? host(const_cast<Vst2::AEffect*>(&effect), opcode, index, value, ptr, opt) : 0;
}

void AudioEffectX::setParameterAutomated(VstInt32 index, float value)
{
    // The plug-in takes the value first, so a host that reads the parameter during the callback
    // can find the new one.
    setParameter(index, value);
    callHost(Vst2::audioMasterAutomate, index, 0, nullptr, value);
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    return callHost(Vst2::audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(Vst2::audioMasterEndEdit, index) != 0;
}

Vst2::VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filterFlags) const
{
    return reinterpret_cast<Vst2::VstTimeInfo*>(callHost(Vst2::audioMasterGetTime, 0, filterFlags));
}

//==============================================================================
AudioEffectX::VstIntPtr VSTCALLBACK AudioEffectX::dispatchEffect(Vst2::AEffect* e, VstInt32 opcode, VstInt32 index,
                                                                 VstIntPtr value, void* ptr, float opt)
{
    auto* plug = static_cast<AudioEffectX*>(e->object);
    if (plug == nullptr) return 0;
    const VstIntPtr result = plug->dispatcher(opcode, index, value, ptr, opt);
    if (opcode == Vst2::effClose)
    {
        // The record is a member of the object being deleted, so object is cleared before the
        // delete, and result was saved while plug still existed.
        e->object = nullptr;
        delete plug;
    }
    return result;
}

void VSTCALLBACK AudioEffectX::processEffect(Vst2::AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    // Blocks of zero or negative length stop here and leave the outputs untouched.
    if (auto* plug = static_cast<AudioEffectX*>(e->object); plug != nullptr && frames > 0)
        plug->process(inputs, outputs, frames);
}

void VSTCALLBACK AudioEffectX::processReplacingEffect(Vst2::AEffect* e, float** inputs, float** outputs,
                                                      VstInt32 frames)
{
    if (auto* plug = static_cast<AudioEffectX*>(e->object); plug != nullptr && frames > 0)
        plug->processReplacing(inputs, outputs, frames);
}

void VSTCALLBACK AudioEffectX::setParameterEffect(Vst2::AEffect* e, VstInt32 index, float value)
{
    // With 8 parameters, index 7 passes and 8 is ignored.
    if (auto* plug = static_cast<AudioEffectX*>(e->object); plug != nullptr && index >= 0 && index < e->numParams)
        plug->setParameter(index, value);
}

float VSTCALLBACK AudioEffectX::getParameterEffect(Vst2::AEffect* e, VstInt32 index)
{
    auto* plug = static_cast<AudioEffectX*>(e->object);
    // An index out of range reads as 0 without reaching the plug-in.
    return plug != nullptr && index >= 0 && index < e->numParams ? plug->getParameter(index) : 0.0f;
}
