#include "standalone/core/PEQ2BAudioProcessor.h"

#include "effects/zuzir/ZuzirVintageEq.h"

PEQ2BAudioProcessor::PEQ2BAudioProcessor() : HostInternalProcessor("Vintage EQ2", stereoBuses(true, true), false, false)
{
}

PEQ2BAudioProcessor::~PEQ2BAudioProcessor() = default;

void PEQ2BAudioProcessor::prepareToPlay(double sampleRate, int)
{
    // A rate of 0 (or one that is no number) builds the kernel at 44.1 kHz.
    const int rate = sampleRate >= 1.0 && sampleRate < 1.0e7 ? int(sampleRate) : 0;
    auto fresh = std::make_unique<C_PEQ2B>(rate);
    fresh->setLowFreq(5.0f / 14.0f); // 50 Hz
    fresh->setLowBoost(0.11f);       // 2.2 dB: a 50 Hz boost spans 20 dB
    fresh->setLowAtten(0.0f);
    fresh->setHighFreq(0.95f); // 18 kHz
    fresh->setBandwidth(0.5f); // Q 0.55
    fresh->setHighBoost(0.0f);
    fresh->setHighAttenFreq(1.0f); // 18 kHz
    fresh->setHighAtten(0.0f);
    kernel = std::move(fresh);
}

void PEQ2BAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (kernel == nullptr) return;
    const int frames = buffer.getNumSamples();
    // The kernel keeps two channels of history.
    for (int c = 0; c < juce::jmin(buffer.getNumChannels(), 2); ++c)
    {
        float* samples = buffer.getWritePointer(c);
        for (int i = 0; i < frames; ++i)
            samples[i] = kernel->process(c, samples[i]);
    }
}
