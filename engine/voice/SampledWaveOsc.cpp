/*
 * Plays the zones of a sampled layer with one reader per zone, and a release sample after the key
 * is up. startZones or startFromSharedBuffer resets the note and attaches the readers; startOrgan
 * and bindMultiVoiceParameters must come after that, because the reset clears what they set.
 * render mixes the zones, hands the mix to at most one extra engine, fades it after the release
 * and adds the release sample. The methods taking a voice number work on single readers of the
 * reserved bank, or on the organ's wheels. Without a bank the zones and the organ still play,
 * while the other engines are skipped.
 */
#include "engine/voice/SampledWaveOsc.h"

#include "content/samples/MultisampleWithSegues.h"
#include "content/samples/SampleFileSpigot.h"
#include "content/samples/SampleWaveform.h"
#include "engine/modulation/ModMatrix.h"
#include "dsp/FaderTaper.h"
#include "dsp/FastMath.h"
#include "dsp/SharedRandom.h"
#include "engine/voice/TSSC.h"
#include "engine/voice/VoiceMixerSettings.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// The built-in sample "Rough": a bright tone with a seamless loop from frame 12 to 10000.
constexpr int kBuiltInLoopStart = 12;
constexpr int kBuiltInLoopEnd = 10000;
constexpr int kBuiltInRootKey = 71;
constexpr float kBuiltInReference = 866.8f;
constexpr float kBuiltInRate = 44100.0f;

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float handleValue(const ModTarget* handle)
{
    return handle != nullptr ? handle->getValue(-1) : 0.0f;
}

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
    for (int i = 0; i < 20; ++i)
        wheelIndex[i] = i;
}

SampledWaveOsc::~SampledWaveOsc()
{
    delete reservedBank.load(std::memory_order_acquire);
}

void SampledWaveOsc::reserveVoiceBank()
{
    // Allocates, so it belongs outside the audio thread, with one caller at a time because the
    // test and the store are separate steps. A note takes the bank up in resetVoices, so a bank
    // reserved while a note sounds is first used by the next start.
    if (reservedBank.load(std::memory_order_acquire) != nullptr) return;
    reservedBank.store(new SampledVoiceBank(), std::memory_order_release);
}

SampleFileSpigot* SampledWaveOsc::prepareBuiltInSample()
{
    static SampleFileSpigot stream;
    static std::once_flag opened;
    // The first caller pays for building the samples; callers arriving meanwhile wait, and later
    // ones get the finished stream.
    std::call_once(opened,
                   []
                   {
                       // A whole number of cycles fits the loop, so it repeats without a step.
                       std::vector<float> samples(kBuiltInFrames);
                       // 441 cycles over the 9988 frames of the loop, about 22.65 frames each. The
                       // phase is 0 at the loop start and, after 441 whole cycles, again at the
                       // loop end.
                       const double cycle = double(kBuiltInLoopEnd - kBuiltInLoopStart) / 441.0;
                       for (int i = 0; i < kBuiltInFrames; ++i)
                       {
                           const double phase = 2.0 * M_PI * double(i - kBuiltInLoopStart) / cycle;
                           double v = 0.0;
                           for (int k = 1; k <= 6; ++k)
                               v += std::sin(double(k) * phase) / double(k);
                           samples[size_t(i)] = float(0.4 * v);
                       }
                       stream.openFromSamples(samples.data(), 0, kBuiltInFrames, kBuiltInLoopStart,
                                              kBuiltInLoopEnd, kBuiltInRootKey, kBuiltInReference,
                                              kBuiltInRate);
                   });
    return &stream;
}

void SampledWaveOsc::startZones(const SampledLayerStart& start)
{
    // The copy is kept for the whole note: late attachments, the loop release and the release
    // sample read it long after this call.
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
    streamLoopReleased = 0;
    for (auto& reader : releaseReaders)
        reader.detach();
    extras = start.key < 128 ? 1 : 0;
    // Directions other than 0, 1 and 3 are taken as 2, the random one.
    stepMode = start.granularDirection == 0 || start.granularDirection == 1 || start.granularDirection == 3
                   ? start.granularDirection
                   : 2;
    organValues = nullptr;
    wheelCache = nullptr;
    voiceMixerSettings = nullptr;
    // A negative value means that no spread block has been played yet, so renderSpread starts
    // without a ramp.
    previousSpreadGain = -1.0f;
    // Must follow the sample rate, which the texture layout needs, and precede the step modes
    // below, since it is what loads the bank pointer.
    resetVoices();
    if (bank != nullptr)
        for (auto& m : bank->multipliers)
            m.setPitchStepMode(stepMode, 0, start.granularAccumulate);

    bool levelTaken = false;
    for (int z = 0; z < kZones; ++z)
    {
        pendingStreams[z] = nullptr;
        const SampleWaveform* wave = start.subLayerSamples[z];
        // A stream given directly takes the place of zone 0's waveform; the other zones use their
        // waveforms.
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
    // Comes after the loop because with pitchMode below 2 the tuning depends on the first zone
    // that has a stream, and because attachZone has tuned with the frequency of the previous note.
    setFrequency(start.frequency);
}

void SampledWaveOsc::startFromSharedBuffer(float hz, float rate, int, ModTarget* level)
{
    // The part engine opens the shared stream off the audio thread; this only finds it.
    SampleFileSpigot* const stream = prepareBuiltInSample();
    SampledLayerStart start;
    start.frequency = hz;
    start.sampleRate = rate;
    start.key = 60;
    // Called for its resets. The level target, the start kind, and zone 0's gain and stream are
    // set afterwards, since startZones writes those fields itself.
    startZones(start);
    zoneStart = SampledLayerStart();
    levelTarget = level;
    startKind = 2;
    zoneGains[0] = 1.0f;
    attachZone(0, stream, 0);
    setFrequency(hz);
}

void SampledWaveOsc::resetVoices()
{
    // The acquire pairs with the release in reserveVoiceBank, so the bank's contents are complete
    // once its pointer is seen.
    bank = reservedBank.load(std::memory_order_acquire);
    handles = SampledMultiVoiceHandles();
    // Until bindMultiVoiceParameters decides, the multi-voice mode is assumed, and nextSample
    // gives silence in it.
    modeIndicator = kModeMultiVoice;
    attachPermission = 0;
    unisonStartOffset = 0.0f;
    intervalValue = 1.0f;
    // Drawn once per note, so that with step mode 2 the texture voices all step to the same side.
    randomDirection = randomBipolar() > 0.0f ? 1 : 0;
    for (auto& d : detuneUnison)
    {
        d.source = this;
        d.reset(0.0f, 0.0f, 1.0f);
    }
    if (bank == nullptr) return;
    for (auto& unit : bank->readers)
        for (auto& reader : unit)
            reader.detach();
    bank->texture.layout(sampleRate);
    for (int z = 0; z < kZones; ++z)
    {
        bank->multipliers[z].initVoices(this);
        bank->spreadUnits[z].bind(this);
    }
}

void SampledWaveOsc::startOrgan(const float* values, TSSC* cache, const TuningTable* tuning,
                                int percussionTrigger)
{
    organValues = values;
    wheelCache = cache;
    // Null values leave the organ off, and renderExtras then looks at the other engines. The key's
    // frequency must already be in baseFrequency for the calls below.
    if (values == nullptr) return;
    organ.start(this, percussionTrigger, values, tuning, baseFrequency);
    if (cache != nullptr) cache->activateWheelsForKey(baseFrequency);
}

void SampledWaveOsc::bindMultiVoiceParameters(const SampledMultiVoiceHandles& h, int voice)
{
    handles = h;
    const NoteVoiceMultiplierSetup& m = h.multiplier;
    intervalValue = 1.0f;
    // A depth handle without a count handle counts as depth 0. From 0.01 on the multi-voice mode
    // is chosen, and then the interval is read from its handle; otherwise it stays 1.
    const float d = m.depth != nullptr && m.count != nullptr ? handleValue(m.depth) : 0.0f;
    modeIndicator = d >= 0.01f ? kModeMultiVoice : kModePlain;
    if (modeIndicator == kModeMultiVoice && m.interval != nullptr) intervalValue = handleValue(m.interval);
    if (bank == nullptr) return;
    for (auto& multiplier : bank->multipliers)
        multiplier.bindParameters(m.depth, m.count, m.stepChance, m.walk, m.glide, m.fade, m.interval, m.phase,
                                  m.spare, m.gate, m.phaseFollow, voice);
}

void SampledWaveOsc::attachZone(int z, SampleFileSpigot* stream, int reverse)
{
    // The true rate follows from the next setFrequency.
    if (zoneReaders[z].attach(stream, 440.0f, sampleRate, reverse) == 0)
    {
        pendingStreams[z] = stream;
        return;
    }
    fitStreamPitch(zoneReaders[z], z);
    fitStreamLoop(zoneReaders[z], z);
    tuneZone(z);
}

void SampledWaveOsc::fitStreamPitch(SampleFileSpigotClone& reader, int z) const
{
    const SampleFileSpigot* stream = reader.getSpigot();
    // Applies to zone 0 playing the stream given directly, with a known root frequency. The
    // negated comparison also turns away a NaN.
    if (z != 0 || stream == nullptr || stream != zoneStart.stream || !(zoneStart.streamRootFrequency > 0.0f)) return;
    // Stream frames per output frame and hertz: with equal rates and a root of 220 Hz it is 1/220,
    // so a 440 Hz note advances two frames at a time. An unusable result leaves the reader's own
    // value in place.
    const float perHz = stream->sampleRate / sampleRate / zoneStart.streamRootFrequency;
    if (std::isfinite(perHz) && perHz > 0.0f) reader.incrementPerHz = perHz;
}

void SampledWaveOsc::fitStreamLoop(SampleFileSpigotClone& reader, int z) const
{
    const SampleFileSpigot* stream = reader.getSpigot();
    if (z != 0 || stream == nullptr || stream != zoneStart.stream || zoneStart.streamLoopEnd < 0 ||
        zoneStart.reverse != 0)
        return;
    const uint32_t frames = stream->getFrameCount();
    // An empty stream gives 0 here instead of an unsigned wrap to a huge index.
    const uint32_t last = frames > 0 ? frames - 1 : 0;
    const uint32_t end = std::min(uint32_t(zoneStart.streamLoopEnd), last);
    // Equal loop points stand for no loop, the same test as in isReady. In 1000 frames an end of
    // 5000 becomes 999, and a negative start falls on the end, so nothing loops. After the loop
    // release both points go to the last frame, and the sample plays on to its end.
    const uint32_t start = zoneStart.streamLoopStart < 0 ? end : std::min(uint32_t(zoneStart.streamLoopStart), end);
    reader.loopStart = streamLoopReleased != 0 ? last : start;
    reader.loopEnd = streamLoopReleased != 0 ? last : end;
}

void SampledWaveOsc::releaseStreamLoop()
{
    // Set before the loops are fitted, because fitStreamLoop reads it; a reader attached later in
    // the note then gets the released loop as well.
    streamLoopReleased = 1;
    fitStreamLoop(zoneReaders[0], 0);
    if (bank != nullptr)
        for (auto& unit : bank->readers)
            fitStreamLoop(unit[0], 0);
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
                // For the stream with its own root the hertz cancel against the factor from
                // fitStreamPitch, leaving stream rate divided by output rate, which is the
                // recorded pitch.
                const bool ownRoot = first == 0 && s == zoneStart.stream && zoneStart.streamRootFrequency > 0.0f;
                hz = ownRoot ? zoneStart.streamRootFrequency : noteToHzFromReference(s->rootNote, s->referencePitch);
                break;
            }
    }
    reader.increment = incrementFor(reader, *stream, hz);
}

void SampledWaveOsc::setFrequency(float f)
{
    // The base limits and stores the frequency first; tuneZone reads the stored value, not f.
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
        // Without this a later render would attach the waiting stream again.
        pendingStreams[z] = nullptr;
    }
    if (bank != nullptr)
        for (auto& unit : bank->readers)
            for (auto& reader : unit)
                reader.detach();
    handles.multiplier.depth = nullptr;
    handles.detune.voices = nullptr;
    releaseStage = 0;
}

//==============================================================================
void SampledWaveOsc::render(float* left, float* right, int frames, float, float, float, int useFrequencyList,
                            const float* frequencyList)
{
    if (frames <= 0) return;
    // Done before the zones render, so that this block already plays past the loop; the flag makes
    // it happen once per note.
    if (releaseState != 0 && zoneStart.streamLoopEndsAtRelease != 0 && streamLoopReleased == 0) releaseStreamLoop();
    // A frequency list follows the note, so it is dropped when the zones play at a fixed root
    // pitch.
    const int withList = pitchMode >= 2 ? useFrequencyList : 0;
    const float r = faderToGain(releaseLevelPosition) * releaseGain;
    // With no zone attached or waiting this stays 1, and the oscillator reports that it has ended.
    int ended = 1;
    bool rendered = false;
    for (int z = 0; z < kZones; ++z)
    {
        if (pendingStreams[z] != nullptr)
        {
            SampleFileSpigot* stream = pendingStreams[z];
            // Cleared before the attempt, because attachZone enters the stream here again if it is
            // still not ready.
            pendingStreams[z] = nullptr;
            attachZone(z, stream, zoneStart.reverse);
        }
        // A zone still waiting for its stream has not ended: the voice must not end before it sounds.
        if (pendingStreams[z] != nullptr) ended = 0;
        if (zoneReaders[z].getSpigot() == nullptr) continue;
        // The first zone that sounds overwrites the buffers and later ones add to them. The block
        // counts as ended when every zone in it has ended.
        const int done = zoneReaders[z].render(left, right, frames, withList, frequencyList, rendered ? 1 : 0,
                                               zoneGains[z], zoneGains[z]);
        ended = ended != 0 && done != 0 ? 1 : 0;
        rendered = true;
    }
    // The extras work on the sustained zones before the fade, so they fade along with them; the
    // release sample is added afterwards and bypasses both.
    if (rendered && extras != 0) renderExtras(left, right, frames, withList, frequencyList, ended);
    if (rendered && releaseStage == 2) fadeSustained(left, right, frames);
    if (releaseStage == 2)
    {
        for (int k = 0; k < kZones; ++k)
        {
            // The release reader takes its gain from the zone of the same index, so it plays just
            // while that zone is attached.
            if (zoneReaders[k].getSpigot() == nullptr || releaseReaders[k].getSpigot() == nullptr) continue;
            if (!rendered) clearStereo(left, right, frames);
            releaseReaders[k].render(left, right, frames, 0, nullptr, 1, r * zoneGains[k], r * zoneGains[k]);
            rendered = true;
        }
    }
    if (!rendered) clearStereo(left, right, frames);
    allEnded = ended;
    // A sample that has already played out gets no release sample.
    if (releaseState != 0 && allEnded == 0) triggerReleaseSample();
    // Stage 1 lasts until here, after this block's output is finished, so the fade and the release
    // sample begin together with the next block.
    if (releaseStage == 1)
    {
        releaseStage = 2;
        sustainFadeGain = 1.0f;
        fadePosition = 0;
        fadeLength = releaseFadeFrames(releaseLengthFactor, sampleRate);
    }
    // Counted after the trigger, so the held time used there excludes the current block.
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
    // The fade follows a square curve at the block ends and a straight line inside a block. With a
    // length of 1000 and blocks of 250 frames the gains at the ends are 0.5625, 0.25, 0.0625 and
    // 0. The inner minimum keeps a last, longer block from going below zero.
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
    // A stage other than 0 means that the release has already been triggered. Leaving without a
    // stage change, here or when no reader attaches, lets render try again at the next block, with
    // a longer held time.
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
        // The release sample follows the key just when both the layer and its release part track
        // it; otherwise it plays at its own root note.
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
    // Up to the lower bound the velocity is unchanged, then it falls in a straight line. Type 2
    // with velocity 100 after 2.5 s is half way from 0.8 to 4.2 and gives 50. Past the upper bound
    // the clamp holds it at 1.
    if (!(double(t) > lo)) return velocity;
    return std::clamp(int(double(velocity) * (1.0 - (double(t) - lo) / (hi - lo))), 1, 127);
}

float SampledWaveOsc::releaseGainFor(int type, float t)
{
    // Type 0 ignores the time. The others fall to zero over their span in seconds, 8 unless
    // listed, along a cubic curve: type 6 after 2.5 s of its 5 gives 0.5 cubed, 0.125.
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
    // The 256 frames keep a factor of 0 from cutting the sound off at once. Above 0.5 a square
    // term lengthens the fade steeply: at 44100 Hz a factor of 0.5 gives 11281 frames, and 1 gives
    // 441256, about ten seconds.
    float frames = rate * 0.5f * q + 256.0f;
    if (q > 0.5f) frames += (q - 0.5f) * rate * (q - 0.5f) * 38.0f;
    return int(frames);
}

//==============================================================================
void SampledWaveOsc::nextSample(float& left, float& right)
{
    left = right = 0.0f;
    // The multi-voice and linked modes give silence on this path and leave lastLeft and lastRight
    // as they were.
    if (modeIndicator == kModeMultiVoice || modeIndicator == kModeLinked) return;
    for (auto& reader : zoneReaders)
    {
        if (reader.getSpigot() == nullptr) continue;
        // This path reads the sample at one frame per output frame, whatever the note. It replaces
        // the increment of tuneZone, which stays lost until the next setFrequency.
        reader.increment = 1.0;
        // Samples are handed out from the reader's own block, which is filled again when it has
        // been used up.
        if (reader.privateIndex >= SampleFileSpigotClone::kBlockFrames)
        {
            reader.renderOwnBlock();
            reader.privateIndex = 0;
        }
        left = reader.privateLeft[reader.privateIndex];
        right = reader.privateRight[reader.privateIndex];
        ++reader.privateIndex;
    }
    lastLeft = left;
    lastRight = right;
}

void SampledWaveOsc::loadBlock(const float* left, const float* right, int frames)
{
    const float* channels[2] = {left, right};
    work.copyFromChannels(channels, 2, frames);
}

void SampledWaveOsc::storeBlock(float* left, float* right, int frames) const
{
    std::memcpy(left, work.left(), sizeof(float) * size_t(frames));
    // With one buffer for both channels the left signal is what stays.
    if (right != left) std::memcpy(right, work.right(), sizeof(float) * size_t(frames));
}

void SampledWaveOsc::renderExtras(float* left, float* right, int frames, int useFrequencyList,
                                  const float* frequencyList, int& ended)
{
    // The engines may scale the frequency list in place: they get a copy.
    frames = std::min(frames, int(XjAudioBuffer::kMaxFrames));
    const bool withList = useFrequencyList != 0 && frequencyList != nullptr;
    if (withList) std::memcpy(listCopy, frequencyList, sizeof(float) * size_t(frames));
    float* list = withList ? listCopy : nullptr;
    // At most one engine runs, in the order organ, spread, multi-voice. The organ needs no bank,
    // since it plays the wheels of its cache.
    if (organValues != nullptr)
        renderOrgan(left, right, frames, withList ? 1 : 0, list);
    else if (voiceMixerSettings != nullptr && bank != nullptr)
        renderSpread(left, right, frames, withList ? 1 : 0, list);
    else if ((handles.detune.voices != nullptr || handles.multiplier.depth != nullptr) && bank != nullptr)
    {
        if (renderMultiVoice(left, right, frames, withList ? 1 : 0, list) != 0) ended = 0;
    }
}

void SampledWaveOsc::renderOrgan(float* left, float* right, int frames, int useFrequencyList,
                                 float* frequencyList)
{
    loadBlock(left, right, frames);
    organ.render(work, useFrequencyList, frequencyList);
    storeBlock(left, right, frames);
}

void SampledWaveOsc::renderSpread(float* left, float* right, int frames, int useFrequencyList,
                                  float* frequencyList)
{
    loadBlock(left, right, frames);
    const float c = clamp01(panPosition);
    const float g = 1.0f - c * c;
    // The dry mix sinks as the pan position rises, 0.5 leaving 0.75. Ramping from the last block's
    // gain avoids a step at the block edge.
    work.applyGainRamp(previousSpreadGain < 0.0f ? g : previousSpreadGain, g);
    previousSpreadGain = g;
    for (int z = 0; z < kZones; ++z)
    {
        if (zoneReaders[z].getSpigot() == nullptr) continue;
        // The reader of voice 0 speaks for the whole zone: while it has no stream, the voices are
        // attached at the plain frequency and the settings handed over.
        if (bank->readers[0][z].getSpigot() == nullptr)
        {
            for (int v = 0; v < VoiceMixerSettings::kVoices; ++v)
                attachVoice(v, z, 0.0f);
            bank->spreadUnits[z].setSettings(voiceMixerSettings, 1.0f);
        }
        bank->spreadUnits[z].render(work, useFrequencyList, frequencyList, c, z);
    }
    storeBlock(left, right, frames);
}

int SampledWaveOsc::renderMultiVoice(float* left, float* right, int frames, int useFrequencyList,
                                     const float* frequencyList)
{
    // Unison needs both its handles and goes before the multiplier when both are bound.
    const bool unison = handles.detune.voices != nullptr && handles.detune.spread != nullptr;
    // The texture overwrites the block, so one zone has to be chosen for it. The comparison is
    // strict, so of equally loud zones the first is taken.
    int loudest = -1;
    if (!unison)
        for (int z = 0; z < kZones; ++z)
            if (zoneReaders[z].getSpigot() != nullptr && (loudest < 0 || zoneGains[z] > zoneGains[loudest]))
                loudest = z;
    int result = 0;
    for (int z = 0; z < kZones; ++z)
    {
        if (zoneReaders[z].getSpigot() == nullptr) continue;
        if (unison)
        {
            if (bank->readers[0][z].getSpigot() == nullptr)
                for (int v = 0; v < DetuneUnison::kVoices; ++v)
                    attachVoice(v, z, 0.0f);
            // Every zone gets a fresh copy of the list, because the engine may scale it in place.
            // The block passes through work once per zone, so a zone builds on the result of the
            // one before.
            float list[XjAudioBuffer::kMaxFrames];
            if (useFrequencyList != 0) std::memcpy(list, frequencyList, sizeof(float) * size_t(frames));
            loadBlock(left, right, frames);
            detuneUnison[z].render(work, useFrequencyList, useFrequencyList != 0 ? list : nullptr, z,
                                   handles.detune.voices, handles.detune.spread, handles.detune.width,
                                   DetuneUnison::octaveFactor(handles.detune.octave), handleValue(handles.detune.wide));
            storeBlock(left, right, frames);
        }
        else if (handles.multiplier.depth != nullptr)
        {
            // The texture engine needs its readers attached beforehand. With choice 0 they are
            // attached on demand by ensureVoiceStream.
            if (handles.engineChoice != 0)
            {
                // Every unattached reader takes the next sign, flat first.
                float sign = -1.0f;
                for (int v = 0; v < kUnits; ++v)
                {
                    if (bank->readers[v][z].getSpigot() != nullptr) continue;
                    attachVoice(v, z, sign);
                    sign = -sign;
                }
            }
            if (z == loudest)
            {
                renderTexture(left, right, frames, useFrequencyList, frequencyList, z);
                // Reported as not ended, because the segments restart again and again even when
                // the zone's own sample has run out.
                result = 1;
            }
        }
    }
    return result;
}

void SampledWaveOsc::renderTexture(float* left, float* right, int frames, int useFrequencyList,
                                   const float* frequencyList, int zone)
{
    const float spread = handleValue(handles.multiplier.gain);
    if (handles.engineChoice == 0)
    {
        // ensureVoiceStream attaches readers just during this call, so the other engines cannot
        // bring in a stream through the voice methods.
        attachPermission = 1;
        bank->multipliers[zone].render(left, right, frames, useFrequencyList, frequencyList, spread, zone, 0);
        attachPermission = 0;
        return;
    }
    TextureVoiceSource source;
    // Readers without a stream are passed as well; the texture render skips them.
    for (int i = 0; i < SampledTextureVoices::kVoices; ++i)
        source.readers[i] = &bank->readers[i][zone];
    source.handles = &handles.multiplier;
    source.zoneGain = zoneGains[zone];
    source.frequency = getFrequency();
    source.sampleRate = sampleRate;
    source.stepMode = stepMode;
    source.randomDirection = randomDirection;
    source.intervalValue = intervalValue;
    // With add at 0 the texture replaces the plain zones already in the buffers.
    bank->texture.render(source, left, right, frames, useFrequencyList, frequencyList, spread, 0);
}

void SampledWaveOsc::attachVoice(int v, int z, float sign)
{
    SampleFileSpigotClone& reader = bank->readers[v][z];
    // Voice 3 with sign 1 is attached at 1.006 times the frequency; sign 0 leaves every voice on
    // the note.
    const float f = getFrequency() * (1.0f + 0.002f * float(v) * sign);
    if (reader.attach(zoneReaders[z].getSpigot(), f, sampleRate, zoneStart.reverse) == 0) return;
    // Both fits come after attach and before the increment, which uses the fitted incrementPerHz.
    // Without them a voice could differ in pitch or loop from its zone.
    fitStreamPitch(reader, z);
    fitStreamLoop(reader, z);
    reader.increment = incrementFor(reader, *reader.getSpigot(), f);
    reader.restart(unisonStartOffset, 2, 0);
}

void SampledWaveOsc::ensureVoiceStream(int v, int z)
{
    if (attachPermission == 0 || bank == nullptr || bank->readers[v][z].getSpigot() != nullptr) return;
    if (zoneReaders[z].getSpigot() == nullptr) return;
    // Odd voices are sharp and even ones flat, the same pattern as the texture voices use.
    attachVoice(v, z, v % 2 == 1 ? 1.0f : -1.0f);
}

void SampledWaveOsc::setVoicePhase(int voice, float phase, int fadeKind, int zone, int wholeFile)
{
    // A voice outside the bank is ignored, while a zone out of range is moved to the nearest valid
    // one.
    if (bank == nullptr || voice < 0 || voice >= kUnits) return;
    zone = std::clamp(zone, 0, kZones - 1);
    ensureVoiceStream(voice, zone);
    // Only the multiplier's segments move their readers; the unison and spread voices keep
    // the phase they started with.
    if (handles.multiplier.depth != nullptr) bank->readers[voice][zone].restart(phase, fadeKind, wholeFile);
}

float SampledWaveOsc::getVoicePhase(int voice)
{
    if (bank == nullptr || voice < 0 || voice >= kUnits) return 0.0f;
    ensureVoiceStream(voice, 0);
    // Zone 0's reader gives the position for the whole voice.
    return bank->readers[voice][0].playFraction();
}

void SampledWaveOsc::setVoiceFrequency(int voice, float f)
{
    if (voice < 0 || voice >= kUnits) return;
    if (organValues != nullptr)
    {
        // For the organ a frequency picks a wheel of the cache instead of tuning a reader.
        // wheelIndex has 20 entries, so higher voices keep none, and the voice's bank readers are
        // let go because the organ does not use them.
        if (voice < 20 && wheelCache != nullptr) wheelIndex[voice] = wheelCache->wheelForFrequency(f);
        if (bank != nullptr)
            for (auto& reader : bank->readers[voice])
                reader.detach();
        return;
    }
    if (bank == nullptr) return;
    for (int z = 0; z < kZones; ++z)
    {
        // The frequency goes to the voice's reader in every zone, since the caller names no zone.
        ensureVoiceStream(voice, z);
        SampleFileSpigotClone& reader = bank->readers[voice][z];
        if (const SampleFileSpigot* stream = reader.getSpigot(); stream != nullptr)
            reader.increment = incrementFor(reader, *stream, f);
    }
}

int32_t SampledWaveOsc::renderVoice(int voice, XjAudioBuffer& block, int frames, int hasFrequencyList,
                                    float* frequencyList, int, int zone)
{
    if (voice < 0 || voice >= kUnits) return 0;
    frames = std::min(frames, int(XjAudioBuffer::kMaxFrames));
    if (organValues != nullptr)
    {
        // The organ's partials are the cache's wheels; a busy cache leaves the block as it is.
        const int w = std::clamp(voice < 20 ? wheelIndex[voice] : 0, 0, 90);
        if (wheelCache != nullptr) wheelCache->getWheelBlock(w, block);
        return 1;
    }
    if (bank == nullptr) return 0;
    zone = std::clamp(zone, 0, kZones - 1);
    ensureVoiceStream(voice, zone);
    SampleFileSpigotClone& reader = bank->readers[voice][zone];
    if (reader.getSpigot() == nullptr)
    {
        // Clearing keeps a voice without a stream from passing on what the block held before.
        block.clear(frames);
        return 0;
    }
    return reader.render(block.left(), block.right(), frames, hasFrequencyList, frequencyList, 0,
                         zoneGains[zone], zoneGains[zone]);
}
