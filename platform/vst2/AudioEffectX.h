#pragma once

#include "platform/vst2/Vst2Interface.h"

/**
    The plug-in side of the VST 2 interface: owns the AEffect record that a
    host receives, routes the host's dispatcher, render and parameter calls to
    virtual operations, and reaches the host through its callback. A plug-in
    derives from it, sets up the record in its constructor and overrides the
    operations it supports; the defaults answer "not supported".

    effClose closes the plug-in and deletes it: the host's last call.
*/
class AudioEffectX
{
public:
    using VstInt32 = Vst2::VstInt32;
    using VstIntPtr = Vst2::VstIntPtr;

    AudioEffectX(Vst2::audioMasterCallback host, int programCount, int parameterCount);
    virtual ~AudioEffectX();

    /** The record the host drives. */
    Vst2::AEffect* getAeffect() { return &effect; }
    /** The plug-in object of a record made by this class, or null for a foreign one. */
    static AudioEffectX* fromAeffect(Vst2::AEffect* record);

    //==============================================================================
    // Record set-up
    void setUniqueID(VstInt32 id) { effect.uniqueID = id; }
    void setNumInputs(int inputs) { effect.numInputs = inputs; }
    virtual void setNumOutputs(int outputs) { effect.numOutputs = outputs; }
    void setFlag(VstInt32 flag, bool on);
    void isSynth(bool on = true) { setFlag(Vst2::effFlagsIsSynth, on); }
    void canProcessReplacing(bool on = true) { setFlag(Vst2::effFlagsCanReplacing, on); }
    void programsAreChunks(bool on = true) { setFlag(Vst2::effFlagsProgramChunks, on); }
    void hasEditor(bool on = true) { setFlag(Vst2::effFlagsHasEditor, on); }

    //==============================================================================
    // Host calls
    /** Routes one dispatcher opcode; unknown opcodes answer 0. */
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 frames) { blockSize = frames; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }

    virtual void processReplacing(float** inputs, float** outputs, VstInt32 frames) = 0;
    /** The accumulating render call of old hosts. */
    virtual void process(float** inputs, float** outputs, VstInt32 frames) { processReplacing(inputs, outputs, frames); }
    virtual VstInt32 processEvents(Vst2::VstEvents*) { return 0; }

    virtual void setParameter(VstInt32, float) {}
    virtual float getParameter(VstInt32) { return 0.0f; }
    virtual void getParameterLabel(VstInt32, char* text) { text[0] = 0; }
    virtual void getParameterDisplay(VstInt32, char* text) { text[0] = 0; }
    virtual void getParameterName(VstInt32, char* text) { text[0] = 0; }

    virtual void setProgram(VstInt32 program) { currentProgram = program; }
    virtual VstInt32 getProgram() { return currentProgram; }
    virtual void setProgramName(char*) {}
    virtual void getProgramName(char* name) { name[0] = 0; }
    virtual bool getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }
    virtual bool copyProgram(VstInt32) { return false; }
    /** The state as one block of bytes that stays valid until the next call; its size, 0 when none. */
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void*, VstInt32, bool) { return 0; }

    virtual bool getInputProperties(VstInt32, Vst2::VstPinProperties*) { return false; }
    virtual bool getOutputProperties(VstInt32, Vst2::VstPinProperties*) { return false; }
    virtual bool getSpeakerArrangement(Vst2::VstSpeakerArrangement** inputs, Vst2::VstSpeakerArrangement** outputs);
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual Vst2::VstPlugCategory getPlugCategory();
    /** 1 can do, -1 cannot, 0 do not know. */
    virtual VstInt32 canDo(char*) { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32, VstIntPtr, void*, float) { return 0; }
    virtual VstInt32 getMidiProgramName(VstInt32, Vst2::MidiProgramName*) { return 0; }
    virtual VstInt32 getCurrentMidiProgram(VstInt32, Vst2::MidiProgramName*) { return -1; }

    //==============================================================================
    // Editor (an X11 window id as parent)
    virtual bool editGetRect(Vst2::ERect** rect);
    virtual bool editOpen(void*) { return false; }
    virtual void editClose() {}
    virtual void editIdle() {}

    //==============================================================================
    // Calls to the host
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;
    /** The host's automation of a parameter after the plug-in changed it itself. */
    virtual void setParameterAutomated(VstInt32 index, float value);
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);
    /** The host's transport with the fields asked by filterFlags, or null. */
    Vst2::VstTimeInfo* getTimeInfo(VstInt32 filterFlags) const;

protected:
    Vst2::AEffect effect{};
    Vst2::audioMasterCallback host;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 currentProgram = 0;
    Vst2::ERect editorRect{};

private:
    static VstIntPtr VSTCALLBACK dispatchEffect(Vst2::AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                void* ptr, float opt);
    static void VSTCALLBACK processEffect(Vst2::AEffect* e, float** inputs, float** outputs, VstInt32 frames);
    static void VSTCALLBACK processReplacingEffect(Vst2::AEffect* e, float** inputs, float** outputs,
                                                   VstInt32 frames);
    static void VSTCALLBACK setParameterEffect(Vst2::AEffect* e, VstInt32 index, float value);
    static float VSTCALLBACK getParameterEffect(Vst2::AEffect* e, VstInt32 index);
};
