/*
 * Scales the main inputs into scratch blocks with a smoothed gain and runs the wrapped model on
 * those, so the trim never writes to the caller's input blocks. One parameter index sets the
 * target gain, and all others go straight to the inner model. The side-by-side path trims every
 * adapter in the same way, then hands all the compressor cores to one joint call.
 */
#include "effects/studio/CompressorAdapters.h"

#include <algorithm>
#include <cmath>

InputTrimAdapter::InputTrimAdapter (TEffect& innerModel, int trim, bool passSide)
    : inner (innerModel), trimIndex (trim), passSideChannels (passSide)
{
    for (SampleBlock& block : scratch)
        block.fill (0);
}

void InputTrimAdapter::reset()
{
    inner.reset();
}

void InputTrimAdapter::setSampleRate (float rate, int numInputs, int numOutputs)
{
    channels = numInputs >= 2 ? 2 : 1;
    inner.setSampleRate (rate, numInputs, numOutputs);
}

void InputTrimAdapter::getInfo (ModelInfo& info)
{
    inner.getInfo (info);
}

float InputTrimAdapter::setParameter (int index, float value, int convertOnly)
{
    if (index != trimIndex) return inner.setParameter (index, value, convertOnly);
    if (std::isnan (value)) return 0.0f;
    // The normalized range spans 24 dB around 0, so 0.75 gives +6 dB and a target gain of about
    // 1.995.
    const float dB = 24.0f * std::clamp (value, 0.0f, 1.0f) - 12.0f;
    if (convertOnly == 0) trimGain = std::pow (10.0f, dB / 20.0f);
    return dB;
}

float InputTrimAdapter::setNativeParameter (int index, float dB, int convertOnly)
{
    if (index != trimIndex) return inner.setNativeParameter (index, dB, convertOnly);
    if (std::isnan (dB)) return 0.0f;
    dB = std::clamp (dB, -12.0f, 12.0f);
    if (convertOnly == 0) trimGain = std::pow (10.0f, dB / 20.0f);
    return (dB + 12.0f) / 24.0f;
}

int InputTrimAdapter::trimInputs (SampleBlock* inputs, int sideChannels)
{
    // Moves 8% of the remaining way per block: a target of 2 from 1 gives 1.08, then 1.1536. It
    // must therefore run once per block for each adapter.
    smoothedTrim += (trimGain - smoothedTrim) * 0.08f;
    if (std::fabs (smoothedTrim) < 0.000001f) smoothedTrim = 0.0f;
    for (int c = 0; c < channels; ++c)
        copyScaledBlock (scratch[c], inputs[c], smoothedTrim);
    const int side = passSideChannels ? std::clamp (sideChannels, 0, 2) : 0;
    // Side blocks follow the main ones directly, at scratch[1] for a mono model, and are not
    // trimmed.
    for (int k = 0; k < side; ++k)
        scratch[channels + k].copyFrom (inputs[channels + k]);
    return side;
}

void InputTrimAdapter::process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels)
{
    const int side = trimInputs (inputs, sideChannels);
    inner.process (outputs, scratch, side);
}

bool InputTrimAdapter::processSideBySide (TEffect* const* models, SampleBlock* const* outputs,
                                          SampleBlock* const* inputs, const int* sideChannels, int count)
{
    constexpr int kMaxCount = 4;
    if (count < 1 || count > kMaxCount) return false;
    InputTrimAdapter* adapters[kMaxCount] = {};
    CompressorCore* cores[kMaxCount] = {};
    // Every model is checked before any trim is stepped, so a false return leaves all smoothing
    // states unchanged.
    for (int k = 0; k < count; ++k)
    {
        adapters[k] = dynamic_cast<LumoraVariMu*> (models[k]);
        if (adapters[k] == nullptr) return false;
        cores[k] = &static_cast<LumoraVariMu*> (adapters[k])->getCore();
    }
    const SampleBlock* trimmed[kMaxCount] = {};
    int sides[kMaxCount] = {};
    for (int k = 0; k < count; ++k)
    {
        sides[k] = adapters[k]->trimInputs (inputs[k], sideChannels[k]);
        trimmed[k] = adapters[k]->scratch;
    }
    CompressorCore::processSideBySide (cores, outputs, trimmed, sides, count);
    return true;
}
