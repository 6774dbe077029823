#include "engine/voice/SampledWaveOsc.h"

#include <cstring>

namespace
{
// Built when the module loads, destroyed at exit: every part plays its shared-sample layers through them.
SampledWaveOsc sharedOscillators[SampledWaveOsc::kSharedOscillators];
} // namespace

SampledWaveOsc::SampledWaveOsc(int voices, float rate) : voiceCount(voices)
{
    sampleRate = rate;
}

void SampledWaveOsc::startZones(const SampledLayerStart& start)
{
    zoneStart = start;
    levelTarget = start.gainTarget;
    sampleRate = start.sampleRate;
    baseFrequency = start.frequency;
    startKind = 1;
    setFrequency(start.frequency);
}

void SampledWaveOsc::startFromSharedBuffer(float hz, float rate, int, ModTarget* level)
{
    zoneStart = SampledLayerStart();
    levelTarget = level;
    sampleRate = rate;
    baseFrequency = hz;
    startKind = 2;
    setFrequency(hz);
}

void SampledWaveOsc::stop()
{
    startKind = 0;
}

void SampledWaveOsc::render(float* left, float* right, int frames, float, float, float, int, const float*)
{
    if (frames <= 0) return;
    std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
    if (right != left) std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
}

SampledWaveOsc& SampledWaveOsc::shared(int layer)
{
    return sharedOscillators[layer < 0 ? 0 : (layer >= kSharedOscillators ? kSharedOscillators - 1 : layer)];
}
