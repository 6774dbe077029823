/*
 * Runs a two-band equaliser model over stereo audio in place and lets other threads retune its
 * first band. setBandOne clamps three values and publishes them under a sequence lock.
 * processBlock starts with takeBandOne, which turns a complete set into normalised parameters
 * before the model filters the buffer. prepareToPlay puts the default curve back and marks any
 * pending setting as taken.
 */
#include "standalone/core/DizudodaPEQAudioProcessor.h"

#include "effects/circuits/ParamEQ.h"
#include "effects/models/TPublicEffect.h"

#include <cmath>

DizudodaPEQAudioProcessor::DizudodaPEQAudioProcessor()
    : HostInternalProcessor("Studio EQ", stereoBuses(true, true), false, false),
      effect(std::make_unique<TPublicEffect>(new ParamEQ()))
{
}

DizudodaPEQAudioProcessor::~DizudodaPEQAudioProcessor() = default;

float DizudodaPEQAudioProcessor::defaultCurveValue(int index)
{
    // The values invert the parameter ranges. Gain is (dB + 18) / 36, so 2.2 dB gives 0.561;
    // frequency is log(Hz / 20) / log(1000), so 49.1 Hz gives 0.130; Q is log(Q / 0.2) / log(40),
    // so 0.707 gives 0.342. takeBandOne uses the same formulas and must stay in step.
    switch (index)
    {
    case kP1Gain: return (2.2f + 18.0f) / 36.0f;
    case kP1Freq: return float(std::log(2.455) / std::log(1000.0)); // 49.1 Hz
    case kP1Q: return 0.0f;                                          // Q 0.2
    case kP1Mode: return 0.0f;                                       // low shelf
    case kP2Gain: return 0.5f;                                       // 0 dB
    case kP2Freq: return float(std::log(1.5) / std::log(1000.0));   // 30 Hz
    case kP2Q: return float(std::log(3.535) / std::log(40.0));      // Q 0.707
    case kP2Mode: return 0.5f;                                       // bell
    case kOutLevel: return 10.0f / 13.0f;                            // 0 dB
    default: return 0.0f;
    }
}

void DizudodaPEQAudioProcessor::prepareToPlay(double sampleRate, int)
{
    // A NaN rate fails both comparisons and so also falls back to 44100.
    const float rate = sampleRate >= 1.0 && sampleRate < 1.0e7 ? float(sampleRate) : 44100.0f;
    effect->setSampleRate(rate, 2, 2);
    for (int k = 0; k < kNumParameters; ++k)
        effect->setParameter(k, defaultCurveValue(k), 0);
    // A band-one setting not yet taken gives way to the default curve, as one taken earlier does.
    bandOneApplied = bandOneSequence.load(std::memory_order_acquire);
}

void DizudodaPEQAudioProcessor::setBandOne(float gainDb, float frequencyHz, float q)
{
    // jlimit would let a NaN through, as comparisons with it are false. Infinities are refused
    // too, not clamped.
    if (!std::isfinite(gainDb) || !std::isfinite(frequencyHz) || !std::isfinite(q)) return;
    // Serialises writers only: two at once could make the count even in the middle of a write. The
    // audio thread does not take this lock.
    const std::lock_guard<std::mutex> writer(bandOneWriters);
    const uint32_t sequence = bandOneSequence.load(std::memory_order_relaxed);
    bandOneSequence.store(sequence + 1, std::memory_order_relaxed);
    // Keeps the odd count ahead of the values: a reader that picks up a new value also finds the
    // count changed when it checks again.
    std::atomic_thread_fence(std::memory_order_release);
    bandOneGain.store(juce::jlimit(-18.0f, 18.0f, gainDb), std::memory_order_relaxed);
    bandOneFrequency.store(juce::jlimit(20.0f, 20000.0f, frequencyHz), std::memory_order_relaxed);
    bandOneQ.store(juce::jlimit(0.2f, 8.0f, q), std::memory_order_relaxed);
    bandOneSequence.store(sequence + 2, std::memory_order_release);
}

void DizudodaPEQAudioProcessor::takeBandOne()
{
    const uint32_t before = bandOneSequence.load(std::memory_order_acquire);
    // With 4 applied, a count of 6 is taken, while 5 means a write is under way: the old settings
    // stay for this block and nothing waits.
    if (before == bandOneApplied || (before & 1u) != 0) return;
    const float gain = bandOneGain.load(std::memory_order_relaxed);
    const float frequency = bandOneFrequency.load(std::memory_order_relaxed);
    const float q = bandOneQ.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // A write that began meanwhile is taken whole at the next block.
    if (bandOneSequence.load(std::memory_order_relaxed) != before) return;
    bandOneApplied = before;
    // The model keeps every frequency below half the rate when it designs the band.
    effect->setParameter(kP1Gain, (gain + 18.0f) / 36.0f, 0);
    // 1000 Hz gives log(50) / log(1000) = 0.566.
    effect->setParameter(kP1Freq, std::log(frequency / 20.0f) / std::log(1000.0f), 0);
    effect->setParameter(kP1Q, std::log(q / 0.2f) / std::log(40.0f), 0);
}

DizudodaPEQAudioProcessor::BandSettings DizudodaPEQAudioProcessor::getBandOne() const
{
    // The unchecked cast holds because the constructor gives the holder a ParamEQ.
    const auto* model = static_cast<const ParamEQ*>(effect->getModel());
    return {model->bands[0].gain, model->bands[0].frequency, model->bands[0].q};
}

void DizudodaPEQAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    // Comes before the early return, so even an empty block applies a pending band.
    takeBandOne();
    const int frames = buffer.getNumSamples();
    if (buffer.getNumChannels() < 1 || frames <= 0) return;
    // A one-channel buffer is both of the model's channels.
    float* channels[2] = {buffer.getWritePointer(0), buffer.getWritePointer(buffer.getNumChannels() > 1 ? 1 : 0)};
    // The holder splits blocks longer than its buffers into passes.
    effect->process(channels, channels, frames);
}
