#pragma once

class ArchiveElement;
class ProcessingClientCallback;
class XjAudioBuffer;

/**
    Base of every effect unit that sits in a rack slot. Parameters are normalised
    values 0..1 addressed by index; the base stores up to 15 of them. A unit
    overrides process or processBuffers (each default calls the other; a unit
    that overrides neither passes audio through).
*/
class EffModule
{
public:
    /** Parameters the base value store holds. */
    static constexpr int kMaxParameters = 15;
    /** Passed as a value to getParameterDisplay: show the current value. */
    static constexpr float kShowCurrentValue = 1.1754944e-38f;

    /** A unit with numPrograms programs and numParams parameters; the host is not kept. */
    EffModule(void* host, int numPrograms, int numParams);
    /** A unit with one program. */
    explicit EffModule(int numParams);
    virtual ~EffModule();
    EffModule(const EffModule&) = delete;
    EffModule& operator=(const EffModule&) = delete;

    /** Processes channels 0 and 1 of the block (channel 0 twice for a mono block) in place. */
    virtual void processBuffers(XjAudioBuffer& block);
    /** Processes two channels of frames (at most 128) from in to out (they may be the same); a null second
        channel makes it one. */
    virtual void process(float* const* in, float* const* out, int frames);
    /** In-place process of two channels. */
    void process(float* const* channels, int frames) { process(channels, channels, frames); }

    virtual void setSampleRate(float hz) { sampleRate = hz; }
    virtual float getSampleRate() const { return sampleRate; }
    /** The value text of a parameter at value (kShowCurrentValue: its current value); 3 decimals. */
    virtual void getParameterDisplay(int index, char* text, float value);
    /** The unit text after the value ("dB", "Hz"), "" in the base. */
    virtual void getParameterLabel(int index, char* text);
    /** Stores value, kept within 0..1, when 0 <= index < the parameter count; a NaN is refused. */
    virtual void setParameter(int index, float value);
    /**
        Sets a parameter from the eight hex digits of a float's bit pattern, as
        rack archives store values. A text that is no hex number or a NaN or infinite
        pattern leaves the value as it was; finite values are kept within 0..1.
    */
    virtual void setParameterFromHex(int index, const char* text);
    /**
        True for a parameter whose change loads a file or builds memory. A rack prepares such a change
        off the audio thread (prepareParameter) before the audio thread sets it; false in the base.
    */
    virtual bool parameterLoads(int index) const
    {
        (void) index;
        return false;
    }
    /**
        Off the audio thread: starts the load or builds the memory that setting a loading parameter to
        value needs, so that setParameter with that value only switches to it (the audio thread takes
        what a load made only when it can, never waiting). Nothing in the base.
    */
    virtual void prepareParameter(int index, float value)
    {
        (void) index;
        (void) value;
    }
    /** The stored value, 0 outside 0..count-1. */
    virtual float getParameter(int index) const;
    /** Writes or reads what a unit keeps beyond its parameters (file names); 0 in the base. */
    virtual int archive(ArchiveElement& element, void* unused, int storing);
    /** The unit's display name, "" in the base. */
    virtual bool getEffectName(char* text);
    virtual void getParameterName(int index, char* text);
    virtual void setTempo(float bpm) { tempo = bpm; }
    /** Clears delay lines, filter and envelope state. */
    virtual void reset() {}
    /** Two no-op hooks that keep the interface's slot layout. */
    virtual void reservedHookA() {}
    virtual void reservedHookB() {}
    virtual int getBlockSize() const { return blockSize; }
    virtual void setBlockSize(int frames) { blockSize = frames; }
    virtual void setParameterAutomated(int index, float value) { setParameter(index, value); }
    virtual void setTailKind(int kind) { tailKind = kind; }
    /** 0 output ends with the input, 1 rings on, 2 long or endless tail. */
    virtual int getTailKind() const { return tailKind; }
    /** A byte the unit sets to 1 when its input level goes above 0; null when it has none. */
    virtual unsigned char* getTailFlag() { return nullptr; }
    virtual void setSideChainChannels(int n) { sideChainChannels = n; }
    /** The engine's callback and the flat id of the slot's P0, for changes the unit makes itself. */
    virtual void setEngineCallback(ProcessingClientCallback* callback, int firstParameterId);
    virtual void retrigger(bool firstNote, double songPositionBeats, int frameOffset);
    virtual float getMeterValue() { return 0.0f; }
    /** Delay in samples that the unit adds. */
    virtual int getLatency() { return 0; }
    virtual bool needsPhaseCompensation() { return false; }
    virtual void preparePhaseCompensation() {}
    virtual void applyPhaseCompensation(XjAudioBuffer& block);
    /**
        Processes like process while a unit whose detector listens to a side chain hears key in place of
        its own input: key holds two channels of frames (a null second channel repeats the first). How
        many key channels the detector reads is the count given to setSideChainChannels; a unit without
        such a detector ignores the key, as the base does.
    */
    virtual void processKeyed(float* const* in, float* const* out, float* const* key, int frames)
    {
        (void) key;
        process(in, out, frames);
    }

    int getNumParams() const { return numParams; }
    int getNumPrograms() const { return numPrograms; }
    ProcessingClientCallback* getEngineCallback() const { return engineCallback; }
    int getFirstParameterId() const { return firstParameterId; }
    /** The real parameter behind generic position k (0..3) in the ranking table; its extra value into extra. */
    int rankedParameterIndex(int k, int* extra);
    /**
        For a learn that follows a rank: the unit's parameter that now holds rank into index (always
        one of the unit's parameters); answers the rank it used (rank kept within 0..count-1).
    */
    int parameterForRank(int rank, int* index);

protected:
    int numPrograms = 1;
    int currentProgram = 0;
    float sampleRate = 44100.0f;
    int sideChainChannels = 0;
    int numParams = 0;
    float values[kMaxParameters] = {};
    float tempo = 120.0f;
    int blockSize = 4096;
    int tailKind = 0;

private:
    ProcessingClientCallback* engineCallback = nullptr;
    int firstParameterId = 0;
    /** Set while a default process forwards to the other default, to end the loop. */
    bool forwarding = false;
};
