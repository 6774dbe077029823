#pragma once

#include "engine/voice/DetuneUnison.h"
#include "engine/voice/StereoSpreadUnit.h"
#include "engine/voice/SynthOscKernel.h"
#include "engine/voice/TonewheelVoice.h"
#include "engine/voice/VoiceMultiplier.h"
#include "engine/voice/VoiceMultiplierDataSource_Callback.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/HotPath.h"

#include <atomic>
#include <memory>

class ModTarget;
class TuningTable;

/** The user bundles of a layer: entry 0 for the main oscillator, entry v + 1 for spread voice v. */
struct UserWaveformBundleList
{
    static constexpr int kMaxEntries = 5;
    int32_t count = 0;
    const UserWaveformBundle* entries[kMaxEntries] = {};
};

/** The 48 voice kernels and the granular voice multiplier of one synthesized layer source:
    about 84 KB, so a source holds one only when its part's patch asks for extra voices. */
struct SynthOscVoiceBank
{
    static constexpr int kVoiceKernels = 48;
    SynthOscKernel voices[kVoiceKernels];
    int32_t voiceStarted[kVoiceKernels] = {};
    VoiceMultiplier voiceMultiplier;
};

/** The synthesized layer source: a main kernel plus 48 voice kernels that the unison
    engines (voice multiplier, stereo spread, eight-voice detune) and the organ start, tune
    and render through the callback interface. The voice kernels live in a voice bank that
    reserveVoiceBank makes off the audio thread; a note started without one plays its main
    kernel alone. */
class SynthOsc : public SynthOscKernel, public VoiceMultiplierDataSource_Callback
{
public:
    static constexpr int kVoiceKernels = SynthOscVoiceBank::kVoiceKernels;
    /** Mode indicator values. */
    enum
    {
        kModePlain = 0,
        kModeMultiplier = 2,
        kModeSpread = 3,
        kModeOrgan = 4
    };

    SynthOsc();
    ~SynthOsc() override;

    /** Makes the voice bank unless there is one (never on the audio thread; not concurrently
        with itself). Notes started afterwards use it; it lives as long as the source. */
    void reserveVoiceBank();
    /** Whether the voice bank has been made. */
    bool hasVoiceBank() const { return reservedBank.load(std::memory_order_acquire) != nullptr; }

    /** Starts a note: the main kernel, the voice start record and the extra engines. With
        spread settings the stereo spread runs, with organ values the organ (organTrigger is
        the percussion trigger, organTuning its tuning table). Returns the main kernel's start result. */
    float startVoices(float frequencyIn, float sampleRateIn, int waveform,
                      const UserWaveformBundleList* bundles, float startPhase, float phaseSync, float analog,
                      float analogDepth, int fadeInMode, float smoothingSpeedIn,
                      const VoiceMixerSettings* spreadParams, int noteValid, const float* organParams,
                      int organTrigger, const TuningTable* organTuning);
    /** Binds the voice multiplier; without a depth handle it stays disabled. */
    void enableVoiceMultiplier(const ModTarget* depth, const ModTarget* count, const ModTarget* stepChance,
                               const ModTarget* walk, const ModTarget* glide, const ModTarget* fade,
                               const ModTarget* gain, const ModTarget* interval, const ModTarget* phase,
                               const ModTarget* spare, const ModTarget* gate, int mode, int pitchAccumulate,
                               int phaseFollow, int voiceIndex);
    /** The detune unison's handles: voice count, spread, wide selector, width and octave. */
    void setDetuneHandles(const ModTarget* voices, const ModTarget* spread, const ModTarget* wide,
                          const ModTarget* width, const ModTarget* octave);

    /** Main kernel, then (for a valid note) the organ, the spread or the detune unison. */
    void render(float* left, float* right, int frames, float shape, float symmetry, float sync,
                int hasFrequencyList, const float* frequencyList) override;
    /** The main kernel alone (no voice multiplier, organ, spread or unison) is mono. */
    NIMBRA_HOT_PATH bool rendersMono() override { return noteValid == 0 || (multiplierEnabled == 0 && bank == nullptr); }

    // VoiceMultiplierDataSource_Callback: voice v is voice kernel v.
    void setVoicePhase(int voice, float phase, int mode, int extraValue, int reserved) override;
    float getVoicePhase(int voice) override;
    void setVoiceFrequency(int voice, float f) override;
    int32_t renderVoice(int voice, XjAudioBuffer& block, int frames, int hasFrequencyList,
                        float* frequencyList, int reserved, int extraValue) override;
    float getBaseFrequency(int voice) override;
    float getSampleRate(int voice) override;

    // Read by every block, kept together right after the kernel's fields.
    /** The voice bank of the current note (taken at its start); null: no extra voices. */
    SynthOscVoiceBank* bank = nullptr;
    const float* organValues = nullptr;
    int32_t noteValid = 0;
    int32_t multiplierEnabled = 0;
    int32_t spreadRendering = 0;
    int32_t mode = kModePlain;
    float renderValues[3] = {};

    struct VoiceStartRecord
    {
        float frequency = 440.0f;
        float sampleRate = 44100.0f;
        int32_t waveform = 0;
        const UserWaveformBundleList* bundles = nullptr;
        float startPhase = 0.0f;
        int32_t fadeInMode = 2;
        float smoothingSpeed = 0.05f;
        float analog = 0.0f;
    };
    VoiceStartRecord voiceStart;
    const ModTarget* voicesHandle = nullptr;
    const ModTarget* spreadHandle = nullptr;
    const ModTarget* wideHandle = nullptr;
    const ModTarget* widthHandle = nullptr;
    const ModTarget* octaveHandle = nullptr;
    const ModTarget* multiplierGain = nullptr;
    StereoSpreadUnit spreadUnit;
    DetuneUnison detuneUnison;
    float previousSpreadGain = -1.0f;
    TonewheelVoice organ;
    float phaseSync = 1.0f;

private:
    void renderChunk(float* left, float* right, int frames, float shape, float symmetry, float sync,
                     int hasFrequencyList, const float* frequencyList);
    void renderSpread(float* left, float* right, int frames, int hasFrequencyList, float* frequencyList);
    void renderOrgan(float* left, float* right, int frames, int hasFrequencyList, float* frequencyList);
    void renderDetuneUnison(float* left, float* right, int frames, int hasFrequencyList,
                            float* frequencyList);
    void loadBlock(const float* left, const float* right, int frames);
    void storeBlock(float* left, float* right, int frames) const;

    XjAudioBuffer work;
    /** Written once off the audio thread by reserveVoiceBank, read at each note start. */
    std::atomic<SynthOscVoiceBank*> reservedBank{nullptr};
};

/** Renders `frames` samples of `cycles` cycles of a waveform into output (for drawing); returns 1. */
int renderWaveformPreview(float cycles, int frames, float* output, int waveform,
                          const UserWaveformBundle* bundle, float shape, float symmetry, float sync);
