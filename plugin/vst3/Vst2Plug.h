#pragma once

#include "engine/part/XjEngineCB.h"
#include "foundation/XjString.h"
#include "platform/vst2/AudioEffectX.h"

#include <memory>

class KestrinVst2Editor;
class XjEngine;

/**
    The VST 2 form of an instrument: forwards every host call to the master
    engine it owns (created on first use by getEngine) and is the engine's host
    callback. The host calls it on its main thread, except processReplacing,
    process and processEvents, which come on its audio thread.
*/
class XjPlug : public AudioEffectX, public XjEngineCB
{
public:
    /** Host automation slots of the VST 2 form. */
    static constexpr int kAutomationSlots = 512;

    XjPlug(Vst2::audioMasterCallback host, int programCount, int parameterCount);
    /** Deletes the engine. */
    ~XjPlug() override;

    /** The engine, created on first use; null when it cannot be made. */
    virtual XjEngine* getEngine() = 0;
    /** The engine when it exists, without creating it. */
    XjEngine* getExistingEngine() const { return engine; }

    //==============================================================================
    // AudioEffectX
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 frames) override;
    void setNumOutputs(int outputs) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    VstInt32 processEvents(Vst2::VstEvents* events) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getProgramName(char* name) override;
    void setProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override;
    bool beginEdit(VstInt32 param) override;
    bool endEdit(VstInt32 param) override;
    VstInt32 canDo(char* text) override;
    VstInt32 getMidiProgramName(VstInt32 channel, Vst2::MidiProgramName* record) override;
    VstInt32 getCurrentMidiProgram(VstInt32 channel, Vst2::MidiProgramName* record) override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    /** Sends every bound automation slot's value to the host (without setting the shell's own). */
    void pushAutomationValues();

    //==============================================================================
    // XjEngineCB
    float getTempo() override;
    void getTimeSignature(int& numerator, int& denominator) override;
    double getTransport(XjHostTransport& transport, float speed) override;
    void paramTitlesChanged() override;
    void latencyChanged() override;
    int isOfflineRendering() override;
    void engineParamChanged(int id, float value, int notifyHost, int gesture) override;

protected:
    /** The engine parameter bound to a host slot, or -1. */
    virtual int boundParameter(int slot);
    /** A bound parameter's engine value as the host sees it (0..1), and back. */
    virtual float toHostValue(int, float value) { return value; }
    virtual float fromHostValue(int, float value) { return value; }
    /** Stops and deletes the engine. */
    virtual void destroyEngine();
    /** An engine parameter's new value for the editor, when there is one (queued for its next tick). */
    virtual void updateEditor(int, float) {}
    /** The open editor's handling of a host wheel turn: 1 when a view used it, 0 when not; -1 with no open editor. */
    virtual int wheelEditor(float) { return -1; }
    /** Fits the open editor's window into width x height (see Vst2HostMessages::kFitIndex); false when it cannot. */
    virtual bool fitEditor(int, int) { return false; }

    XjEngine* engine = nullptr;
    /** Set when the host's process name does not contain "Live". */
    bool notLive = true;
    int outputCount = 18;

private:
    /** The last chunk handed to the host, kept until the next getChunk. */
    XjString chunk;
};

/** The product's VST 2 form: 1 program, 512 slots, 18 outputs in nine stereo pairs, id 'Kstr'. */
class KestrinPlug : public XjPlug
{
public:
    static constexpr VstInt32 kUniqueId = ('K' << 24) | ('s' << 16) | ('t' << 8) | 'r';
    static constexpr int kOutputs = 18;

    explicit KestrinPlug(Vst2::audioMasterCallback host);
    /** Stops and deletes the engine. */
    ~KestrinPlug() override;

    XjEngine* getEngine() override;
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;
    bool getOutputProperties(VstInt32 index, Vst2::VstPinProperties* properties) override;
    bool getSpeakerArrangement(Vst2::VstSpeakerArrangement** inputs, Vst2::VstSpeakerArrangement** outputs) override;

    //==============================================================================
    // Editor: the product's editor in the host's X11 window
    bool editGetRect(Vst2::ERect** rect) override;
    bool editOpen(void* parentWindow) override;
    void editClose() override;
    /** The host's idle (every 18-23 ms in the standalone program): the window's events, then the editor's tick. */
    void editIdle() override;
    /** The editor, made on first use; null when there is no engine. */
    KestrinVst2Editor* getEditor();

protected:
    int boundParameter(int slot) override;
    float toHostValue(int param, float value) override;
    float fromHostValue(int param, float value) override;
    void destroyEngine() override;
    void updateEditor(int id, float value) override;
    int wheelEditor(float distance) override;
    bool fitEditor(int width, int height) override;

private:
    std::unique_ptr<KestrinVst2Editor> editor;
};
