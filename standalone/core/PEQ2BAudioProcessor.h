#pragma once

#include "standalone/core/InternalProcessors.h"

#include <memory>

class C_PEQ2B;

/**
    The Vintage EQ2: stereo in and out, a fixed curve with no parameters the host reaches. Every
    prepareToPlay builds a new vintage equalizer kernel at the new rate, with cleared histories, set to
    a +2.2 dB peaking boost at 50 Hz (Q 1); its other three sections stay off. Before the first
    prepareToPlay the audio passes through.
*/
class PEQ2BAudioProcessor : public HostInternalProcessor
{
public:
    PEQ2BAudioProcessor();
    ~PEQ2BAudioProcessor() override;

    void prepareToPlay(double sampleRate, int blockSize) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** The kernel, null before the first prepareToPlay. */
    const C_PEQ2B* getKernel() const { return kernel.get(); }

private:
    std::unique_ptr<C_PEQ2B> kernel;
};
