#include "engine/voice/SampledWaveOsc.h"

#include "content/samples/MultisampleWithSegues.h"
#include "content/samples/SampleFileSpigot.h"
#include "content/samples/SampleWaveform.h"
#include "engine/voice/FaderTaper.h"
#include "engine/voice/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Built when the module loads, destroyed at exit: every part plays its shared-sample layers through them.
SampledWaveOsc sharedOscillators[SampledWaveOsc::kSharedOscillators];

void clearStereo(float* left, float* right, int frames)
{
    std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
    if (right != left) std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
}

/** Frames of the sample per output frame for a note frequency (1 for a stream without root key). */
double incrementFor(const SampleFileSpigotClone& reader, const SampleFileSpigot& stream, float hz)
{
    if (stream.rootNote < 0) return 1.0;
    return double(std::clamp(hz, 10.0f, 20000.0f)) * double(reader.incrementPerHz);
}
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
    panPosition = 0.5f;
    allEnded = 0;
    pitchMode = start.keyTrack;
    releasePitchFlag = start.keyTrackRelease;
    releaseType = start.releaseRule;
    releaseLengthFactor = start.releaseCrossfade;
    releaseStage = 0;
    sustainFadeGain = 1.0f;
    fadePosition = 0;
    fadeLength = 0;
    releaseGain = 1.0f;
    framesSinceStart = 0;
    releaseLevelPosition = 0.75f;
    for (auto& reader : releaseReaders)
        reader.detach();

    bool levelTaken = false;
    for (int z = 0; z < kZones; ++z)
    {
        pendingStreams[z] = nullptr;
        const SampleWaveform* wave = start.subLayerSamples[z];
        SampleFileSpigot* stream = z == 0 && start.stream != nullptr ? start.stream
                                   : wave != nullptr                  ? wave->spigot
                                                                      : nullptr;
        if (stream == nullptr)
        {
            zoneGains[z] = 0.0f;
            zoneReaders[z].detach();
            continue;
        }
        zoneGains[z] = start.subLayerGains[z];
        // The release level is zone 0's, or the last present zone's when zone 0 is absent.
        if (z == 0 || !levelTaken) releaseLevelPosition = start.releaseLevels[z];
        levelTaken = levelTaken || z == 0;
        attachZone(z, stream, start.reverse);
    }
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

void SampledWaveOsc::attachZone(int z, SampleFileSpigot* stream, int reverse)
{
    // The true rate follows from the next setFrequency.
    if (zoneReaders[z].attach(stream, 440.0f, sampleRate, reverse) == 0)
        pendingStreams[z] = stream;
    else
        tuneZone(z);
}

void SampledWaveOsc::tuneZone(int z)
{
    SampleFileSpigotClone& reader = zoneReaders[z];
    const SampleFileSpigot* stream = reader.getSpigot();
    if (stream == nullptr) return;
    float hz = frequency;
    if (pitchMode < 2)
    {
        // Every zone at the root pitch of the first present zone, whatever the note.
        for (int first = 0; first < kZones; ++first)
            if (const SampleFileSpigot* s = zoneReaders[first].getSpigot(); s != nullptr)
            {
                hz = noteToHzFromReference(s->rootNote, s->referencePitch);
                break;
            }
    }
    reader.increment = incrementFor(reader, *stream, hz);
}

void SampledWaveOsc::setFrequency(float f)
{
    Osc::setFrequency(f);
    for (int z = 0; z < kZones; ++z)
        tuneZone(z);
}

int32_t SampledWaveOsc::isReady()
{
    for (const auto& reader : zoneReaders)
        if (reader.getSpigot() != nullptr && reader.loopStart == reader.loopEnd) return 0;
    return 1;
}

void SampledWaveOsc::stop()
{
    startKind = 0;
    for (int z = 0; z < kZones; ++z)
    {
        zoneReaders[z].detach();
        releaseReaders[z].detach();
        pendingStreams[z] = nullptr;
    }
    releaseStage = 0;
}

//==============================================================================
void SampledWaveOsc::render(float* left, float* right, int frames, float, float, float, int useFrequencyList,
                            const float* frequencyList)
{
    if (frames <= 0) return;
    const int withList = pitchMode >= 2 ? useFrequencyList : 0;
    const float r = faderToGain(releaseLevelPosition) * releaseGain;
    int ended = 1;
    bool rendered = false;
    for (int z = 0; z < kZones; ++z)
    {
        if (pendingStreams[z] != nullptr)
        {
            SampleFileSpigot* stream = pendingStreams[z];
            pendingStreams[z] = nullptr;
            attachZone(z, stream, zoneStart.reverse);
        }
        // A zone still waiting for its stream has not ended: the voice must not end before it sounds.
        if (pendingStreams[z] != nullptr) ended = 0;
        if (zoneReaders[z].getSpigot() == nullptr) continue;
        const int done = zoneReaders[z].render(left, right, frames, withList, frequencyList, rendered ? 1 : 0,
                                               zoneGains[z], zoneGains[z]);
        ended = ended != 0 && done != 0 ? 1 : 0;
        rendered = true;
    }
    if (rendered && releaseStage == 2) fadeSustained(left, right, frames);
    if (releaseStage == 2)
    {
        for (int k = 0; k < kZones; ++k)
        {
            if (zoneReaders[k].getSpigot() == nullptr || releaseReaders[k].getSpigot() == nullptr) continue;
            if (!rendered) clearStereo(left, right, frames);
            releaseReaders[k].render(left, right, frames, 0, nullptr, 1, r * zoneGains[k], r * zoneGains[k]);
            rendered = true;
        }
    }
    if (!rendered) clearStereo(left, right, frames);
    allEnded = ended;
    if (releaseState != 0 && allEnded == 0) triggerReleaseSample();
    if (releaseStage == 1)
    {
        releaseStage = 2;
        sustainFadeGain = 1.0f;
        fadePosition = 0;
        fadeLength = releaseFadeFrames(releaseLengthFactor, sampleRate);
    }
    framesSinceStart += frames;
}

void SampledWaveOsc::fadeSustained(float* left, float* right, int frames)
{
    if (fadePosition >= fadeLength)
    {
        clearStereo(left, right, frames);
        return;
    }
    const float length = float(fadeLength);
    const int remaining = fadeLength - fadePosition;
    const float g0 = sustainFadeGain;
    const float g1 = std::pow(float(remaining - std::min(remaining, frames)) / length, 2.0f);
    const float step = (g1 - g0) / float(frames);
    for (int i = 0; i < frames; ++i)
    {
        const float g = g0 + step * float(i);
        left[i] *= g;
        if (right != left) right[i] *= g;
    }
    fadePosition += frames;
    sustainFadeGain = g1;
}

void SampledWaveOsc::triggerReleaseSample()
{
    MultisampleWithSegues* holder = zoneStart.holder;
    if (releaseStage != 0 || holder == nullptr ||
        holder->getMultisample(MultisampleWithSegues::kReleaseSlot) == nullptr)
        return;
    const float seconds = float(framesSinceStart) / sampleRate;
    releaseVelocityUsed = releaseVelocityFor(releaseType, zoneStart.velocity, seconds);
    holder->findZones(zoneStart.key, releaseVelocityUsed, 0, nullptr, &releasePairs,
                      MultisampleWithSegues::kReleaseSlot, false, false, false);
    bool attached = false;
    for (int k = 0; k < kZones; ++k)
    {
        const SampleWaveform* wave = releasePairs.at(k).primary.waveform;
        if (wave == nullptr || wave->spigot == nullptr) continue;
        SampleFileSpigotClone& reader = releaseReaders[k];
        if (reader.attach(wave->spigot, 440.0f, sampleRate, 0) == 0) continue;
        const SampleFileSpigot& stream = *wave->spigot;
        const float hz = pitchMode >= 2 && releasePitchFlag != 0 ? baseFrequency
                                                                 : noteToHzFromReference(stream.rootNote, 440.0f);
        reader.increment = incrementFor(reader, stream, hz);
        attached = true;
    }
    if (!attached) return;
    releaseGain = releaseGainFor(releaseType, seconds);
    releaseStage = 1;
}

//==============================================================================
int SampledWaveOsc::releaseVelocityFor(int type, int velocity, float t)
{
    // In double precision, so that a time exactly between the bounds gives exactly that share.
    static constexpr double bounds[4][2] = {{0.8, 4.2}, {0.3, 4.4}, {0.5, 2.9}, {0.3, 3.1}};
    if (type < 2 || type > 5) return velocity;
    const double lo = bounds[type - 2][0];
    const double hi = bounds[type - 2][1];
    if (!(double(t) > lo)) return velocity;
    return std::clamp(int(double(velocity) * (1.0 - (double(t) - lo) / (hi - lo))), 1, 127);
}

float SampledWaveOsc::releaseGainFor(int type, float t)
{
    if (type == 0) return 1.0f;
    float span = 8.0f;
    switch (type)
    {
    case 2: span = 15.1f; break;
    case 3:
    case 5: span = 20.0f; break;
    case 4: span = 13.0f; break;
    case 6: span = 5.0f; break;
    case 7: span = 4.0f; break;
    default: break;
    }
    const float g = std::clamp(1.0f - t / span, 0.0f, 1.0f);
    return g * g * g;
}

int SampledWaveOsc::releaseFadeFrames(float q, float rate)
{
    float frames = rate * 0.5f * q + 256.0f;
    if (q > 0.5f) frames += (q - 0.5f) * rate * (q - 0.5f) * 38.0f;
    return int(frames);
}

SampledWaveOsc& SampledWaveOsc::shared(int layer)
{
    return sharedOscillators[layer < 0 ? 0 : (layer >= kSharedOscillators ? kSharedOscillators - 1 : layer)];
}
