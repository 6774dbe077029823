/*
 * Draws a layer's waveform into the caller's buffers, for a display or as raw material for a user
 * waveform. A synthesized layer, or a request for one particular waveform, is rendered from its
 * shape settings. A sampled layer has its zone looked up and the sample file opened, and channel 0
 * is then reduced to a minimum and maximum outline or resampled to a pitch. The result is the
 * oscillator type, or 0 for a layer out of range; it is returned even when nothing was drawn, so
 * it does not tell whether the buffers were filled.
 */
#include "content/groove/AudioClip.h"
#include "content/samples/MultisampleWithSegues.h"
#include "content/samples/PlayInfoCrossfadePairsPerLayer.h"
#include "content/samples/SampleWaveform.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartQueries.h"
#include "engine/part/SampledWaveformPreview.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjPath.h"

#include <algorithm>

namespace
{
constexpr int kSampledOscType = 10000;
/** The key and velocity of the zone a display preview shows. */
constexpr int kDisplayKey = 60;
constexpr int kPreviewVelocity = 120;

/** The "Enforce Range" switch of a layer's multisample block. */
constexpr int enforceRangeId(int layer)
{
    // The layers' blocks lie 34 ids apart, so the switch of layer 1 is 34 + 27 = 61 above the
    // base.
    return kMultisampleBase + 34 * layer + 27;
}
} // namespace

int SynthEngine::getWaveformPreview(int kind, int layer, int count, float* values, int, int which)
{
    return getWaveformPreview(kind, layer, count, values, -1.0f, which, nullptr, nullptr, nullptr, false);
}

int SynthEngine::getWaveformPreview(int, int layer, int count, float* values, float frequency, int which,
                                    float* outMin, float* outMax, XjString* outName, bool display)
{
    if (layer < 0 || layer >= kLayerCount) return 0;
    const PartQueries::WaveformPreview preview = PartQueries::describeWaveformPreview(*this, layer, which);
    if (preview.oscType != kSampledOscType || which != -1)
    {
        if (values == nullptr || count <= 0) return preview.oscType;
        if (preview.noise)
            PartQueries::fillNoisePreview(count, values);
        else
            renderWaveformPreview(1.0f, count, values, preview.kind, nullptr, preview.shape, preview.symmetry,
                                  preview.sync);
        // A rendered curve has one value per point, so both outline arrays get the same copy.
        // outMax is filled only along with outMin.
        if (outMin != nullptr)
        {
            std::copy_n(values, count, outMin);
            if (outMax != nullptr) std::copy_n(values, count, outMax);
        }
        return preview.oscType;
    }

    SoundsourceLoadController* loader = getSoundsourceLoader();
    InstrumentMultisample* multisample = loader != nullptr ? loader->getSlotMultisample(layer, 0) : nullptr;
    if (multisample == nullptr) return kSampledOscType;
    int low = 0, high = 127;
    loader->getSlotKeyRange(layer, 0, low, high);
    // A holder of its own: the layer's holder keeps the audio thread's round-robin places.
    MultisampleWithSegues holder;
    holder.setMultisample(multisample, 0, low, high);
    // A negative frequency means that none was given; the overload without a frequency passes -1
    // and so gets 100 Hz.
    const float hz = frequency >= 0.0f ? frequency : 100.0f;
    PlayInfoCrossfadePairsPerLayer pairs;
    holder.findZones(display ? kDisplayKey : nearestKey(hz), kPreviewVelocity, 0, nullptr, &pairs, 0, false,
                     getParameter(enforceRangeId(layer)) > 0.01f, false);
    SampleWaveform* waveform = pairs.hasSample(0) ? pairs.at(0).primary.waveform : nullptr;
    XjString path;
    if (waveform == nullptr || !waveform->findSampleFilePath(path)) return kSampledOscType;
    // Filled in before the count and the buffers are tested, so a display can ask for the name
    // alone with a count of 0.
    if (display && outName != nullptr) getFileName(path.getText(), *outName);
    // An outline needs both arrays; with one missing, the display falls back to the resampled
    // curve and needs values.
    const bool outline = display && outMin != nullptr && outMax != nullptr;
    if (count <= 0 || (!outline && values == nullptr)) return kSampledOscType;

    AudioClip clip(path, XjString(""));
    float* samples = nullptr;
    const int frames = clip.getChannelFrames(0, &samples);
    if (frames <= 0 || samples == nullptr) return kSampledOscType;
    if (outline)
    {
        fillSampleOutline(samples, frames, count, outMin, outMax);
        return kSampledOscType;
    }
    // The sample sounds at its root key's equal-tempered pitch when played at its own rate; the
    // display plays it at the part's scale frequency of that key.
    const int root = waveform->baseNote >= 0 ? waveform->baseNote : kDisplayKey;
    const double played = display ? tuningTable.frequency(root, 0.0f, 0) : hz;
    // Pitch and rate are combined in one factor. A sample with a 440 Hz root, asked for at 220 Hz,
    // with a clip rate of 44100 and an engine rate of 88200, gives 0.5 * 0.5 = 0.25.
    const double ratio = played / equalTemperedFrequency(root) * clip.getSampleRate() / getSampleRate();
    renderSampleStretch(samples, frames, ratio, count, values);
    return kSampledOscType;
}
