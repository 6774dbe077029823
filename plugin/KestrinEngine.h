#pragma once

#include "engine/part/SynthEngine.h"
#include "plugin/MasterPartLink.h"

/**
    The product's part engine: a SynthEngine that the master engine drives
    through MasterPartLink. It filters incoming MIDI by the part's receive
    channel and forwards the mixer-strip calls to the engine's own state.
*/
class KestrinEngine : public SynthEngine, public MasterPartLink
{
public:
    /** shell: the owning plug or null; partIndex: the part's index 0..7 in the master. */
    KestrinEngine(void* shell, int partIndex);

    /** Passes an event to the engine when the channel rule lets it through; answers 0 otherwise. */
    int processEvent(const Vst2::VstEvent& event, int lateness) override;

    /** The receive channel 0..15, or -1 for every channel. */
    int getReceiveChannel() const { return receiveChannel; }

    // MasterPartLink
    void setAuxSend(int k, float level) override;
    void setExpressionEnabled(bool on) override { expressionEnabled = on; }
    void setLatchMode(bool on) override { latchMode = on; }
    void setTriggerMode(int mode) override { SynthEngine::setTriggerMode(mode); }
    void setSustainPedalEnabled(bool on) override { sustainPedalEnabled = on ? 1 : 0; }
    void setMidiChannel(int channel) override;
    void stopNotes(int mode) override { SynthEngine::stopNotes(mode); }
    void getNoteStates(const int*& mappedKeys, const int*& sounding) override;
    void queueAuditionNote(int note, int mode, int velocity) override;

private:
    int receiveChannel = -1;
    int outputChannel = 0;
};
