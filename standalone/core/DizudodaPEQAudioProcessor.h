#pragma once

#include "standalone/core/InternalProcessors.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TPublicEffect;

/**
    The Studio EQ: stereo in and out, the two-band parametric equaliser model of the effects library
    run in 32-frame blocks through its holder. Every prepareToPlay sets the program's default curve:
    band 1 a low shelf of +2.2 dB at 49.1 Hz with Q 0.2, band 2 a bell at 30 Hz with 0 dB (inactive),
    output level 0 dB.

    While every block is a multiple of 32 frames the EQ adds no delay; from the first block that is
    not, its output is 32 frames late for good. Blocks of any length are taken.
*/
class DizudodaPEQAudioProcessor : public HostInternalProcessor
{
public:
    /** The model's parameters: band 1, band 2 (gain dB, frequency Hz, Q, mode), output level dB. */
    enum Parameter
    {
        kP1Gain,
        kP1Freq,
        kP1Q,
        kP1Mode,
        kP2Gain,
        kP2Freq,
        kP2Q,
        kP2Mode,
        kOutLevel,
        kNumParameters
    };

    DizudodaPEQAudioProcessor();
    ~DizudodaPEQAudioProcessor() override;

    void prepareToPlay(double sampleRate, int blockSize) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /**
        Sets band 1's gain (dB, -18..18), frequency (Hz, 20..20000, and below half the sample rate) and Q
        (0.2..8), values outside kept within them; a value that is no number refuses the call. Callable from
        any thread: the audio thread takes the three together at the start of its next block, so a band is
        never designed from two calls' values. The next prepareToPlay sets the default curve again.
    */
    void setBandOne(float gainDb, float frequencyHz, float q);

    /** A band's settings. */
    struct BandSettings
    {
        float gainDb = 0.0f;
        float frequencyHz = 0.0f;
        float q = 0.0f;
    };
    /** Band 1 as the audio thread last applied it; read on the audio thread or while no audio runs. */
    BandSettings getBandOne() const;

    /** The normalised value (0..1) of the default curve's parameter index. */
    static float defaultCurveValue(int index);

private:
    /** On the audio thread: applies a complete setBandOne that came since the last one applied. */
    void takeBandOne();

    std::unique_ptr<TPublicEffect> effect;

    // A sequence lock: odd while a setBandOne writes, advanced by 2 for each complete one.
    std::mutex bandOneWriters;
    std::atomic<uint32_t> bandOneSequence{0};
    std::atomic<float> bandOneGain{0.0f}, bandOneFrequency{0.0f}, bandOneQ{0.0f};
    /** The sequence value last applied (audio thread and prepareToPlay only). */
    uint32_t bandOneApplied = 0;
};
