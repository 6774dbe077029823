#pragma once

#include "effects/models/TEffect.h"

#include <cstdint>

/** A model that holds another by value, reports its table and passes every operation on,
    except that the parameter indexes in refusedMask (bit i for index i) answer 0 and change
    nothing. */
template <typename Inner>
class ModelAdapter : public TEffect
{
public:
    void reset() override { inner.reset(); }
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override
    {
        inChannels = numInputs;
        inner.setSampleRate (sampleRate, numInputs, numOutputs);
    }
    void getInfo (ModelInfo& info) override { inner.getInfo (info); }
    float setParameter (int index, float value, int convertOnly) override
    {
        return refuses (index) ? 0.0f : inner.setParameter (index, value, convertOnly);
    }
    float setNativeParameter (int index, float native, int convertOnly) override
    {
        return refuses (index) ? 0.0f : inner.setNativeParameter (index, native, convertOnly);
    }
    void setSongPosition (double position) override { inner.setSongPosition (position); }
    void setTempo (float bpm) override { inner.setTempo (bpm); }
    void setMono (int isMono) override
    {
        mono = isMono;
        inner.setMono (isMono);
    }
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override
    {
        inner.process (outputs, inputs, sideChannels);
    }

    Inner inner;

protected:
    explicit ModelAdapter (uint32_t refused) : refusedMask (refused) {}
    bool refuses (int index) const { return index >= 0 && index < 32 && ((refusedMask >> index) & 1u) != 0; }

    int inChannels = 1;

private:
    uint32_t refusedMask;
};
