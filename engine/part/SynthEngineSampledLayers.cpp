/*
 * Prepares and starts the sample sources of a note's layers, and keeps open the SoundFont files
 * those layers name. A start method first looks up zones for key and velocity and fills the note's
 * layerStarts and layerPairs records; startLayerSources has to follow, since it reads those
 * records, takes oscillators from the pool and attaches them to the note. Pinning runs apart from
 * the notes, by layer type, so a program's file is held between notes too. The tonewheel cache is
 * likewise built off the audio thread and only advanced during rendering.
 */
#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SoundFont.h"
#include "content/samples/SoundFontLibrary.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "dsp/FaderTaper.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kUseLegatoId = 2518;
constexpr int kLegatoIntervalId = 2519;
// Types from here up number the shared samples, then the library's programs, then the loaded
// SoundFont's presets or the imported samples. With 20 shared samples and 100 programs, type 9025
// is program 5 and type 9125 is entry 5 of the last group.
constexpr int kSharedSampleBase = 9000;
constexpr int kSampledOscType = 10000;
constexpr float kHalfPi = 1.5707963267948966f;

/** The first id of a layer's multisample block. */
constexpr int multisampleBase(int layer)
{
    return kMultisampleBase + 34 * layer;
}

/** A parameter's modulated value when it is a modulation target, else its own value (0..1). */
float modulatedValue(SynthEngine& part, int id)
{
    if (const ModTarget* target = part.findParameterTarget(id); target != nullptr) return target->getValue(-1);
    return std::clamp(part.getParameter(id), 0.0f, 1.0f);
}
} // namespace

int SynthEngine::poolSampledOscs()
{
    int pooled = 0;
    // The acquire load makes sure that oscillators below this count are seen fully built.
    // sampledOscsPooled remembers how far earlier calls came, so each one is offered to the pool
    // once; sampledOscs goes on owning them.
    const int made = sampledOscsMade.load(std::memory_order_acquire);
    for (; sampledOscsPooled < made; ++sampledOscsPooled)
        pooled += sampledWaveOscPool.add(sampledOscs[sampledOscsPooled].get());
    return pooled;
}

void SynthEngine::setRecordNotes(bool on)
{
    // The count is reset before recording is switched on, so the first new note lands in entry 0.
    // Switching off leaves the recorded notes readable.
    if (on) recordedNoteCount.store(0, std::memory_order_release);
    recordNotes.store(on);
}

MultisampleWithSegues* SynthEngine::getLayerHolder(int layer)
{
    if (layer < 0 || layer >= kLayerCount) return nullptr;
    MultisampleWithSegues& holder = layerHolders[layer];
    // The slots are refreshed on each call, so a note started after a load sees the new
    // multisamples. Only slot 0 gets a key range; the others are given -1 for both ends.
    if (SoundsourceLoadController* loader = getSoundsourceLoader(); loader != nullptr)
    {
        int low = 0, high = 127;
        loader->getSlotKeyRange(layer, 0, low, high);
        for (int slot = 0; slot < kSlotsPerLayer; ++slot)
            holder.setMultisample(loader->getSlotMultisample(layer, slot), slot, slot == 0 ? low : -1,
                                  slot == 0 ? high : -1);
    }
    return &holder;
}

float SynthEngine::timbreValue(int layer)
{
    return modulatedValue(*this, multisampleBase(layer) + 29);
}

float SynthEngine::timbreFactor(int layer)
{
    // The factor applies only when the timbre setting is 1 and the layer's key tracking is not 1;
    // otherwise 1 leaves the zone key where it is.
    if (stepped(multisampleBase(layer) + 30) != 1 || stepped(kLayerBaseId(layer) + 19) == 1) return 1.0f;
    const float t = timbreValue(layer);
    // Two straight lines meet at 1 in the middle: t = 0 gives 5, 0.25 gives 3, 0.5 gives 1, 0.75
    // gives 0.625 and 1 gives 0.25.
    return t >= 0.5f ? 1.0f - (t - 0.5f) * 1.5f : (0.5f - t) * 8.0f + 1.0f;
}

int SynthEngine::nearestKey(float frequency) const
{
    int best = 0;
    // Distance is measured in Hz, not in cents: between keys at 440 and 466.16 Hz the switch comes
    // at 453.08. All 128 keys are compared, so the tuning need not rise with the key, and on a tie
    // the lower key stays.
    float bestDistance = std::fabs(tuningTable.frequency(0, 0.0f, 1) - frequency);
    for (int key = 1; key < 128; ++key)
    {
        const float distance = std::fabs(tuningTable.frequency(key, 0.0f, 1) - frequency);
        if (distance < bestDistance)
        {
            best = key;
            bestDistance = distance;
        }
    }
    return best;
}

ModTarget* SynthEngine::layerOscTarget(int layer)
{
    ModTarget* target = &layerTargets[layer].level;
    // Null tells the oscillator's start record that no active modulation slot drives this layer's
    // level.
    return matrix.findActiveSlotFor(target) >= 0 ? target : nullptr;
}

//==============================================================================
bool SynthEngine::decideLegato(XjLayeredNote& note)
{
    if (getParameter(kUseLegatoId) <= 0.01f) return false;
    // The oldest held note within the legato interval hands its key over to this one.
    const int interval = stepped(kLegatoIntervalId);
    bool legato = false;
    for (Link* l = soundingHead; l != nullptr && !legato; l = l->next)
    {
        auto& other = *static_cast<XjLayeredNote*>(l);
        // Notes already released or fading are passed over, so a key that was handed over once is
        // not handed over again.
        if (&other == &note || other.released != 0 || other.mode != 0 || other.isFadeOutRequested() != 0) continue;
        // The stored step is one less than the widest distance accepted: step 0 connects notes 1
        // apart, step 11 notes up to 12 apart.
        if (std::abs(other.noteId - note.noteId) >= interval + 2) continue;
        other.requestFadeOut();
        legato = true;
    }
    // The pending flag counts only when no held note was found, and it is cleared either way, so
    // it serves one note at most.
    if (!legato) legato = legatoPending;
    legatoPending = false;
    return legato;
}

// Fills the layer's start record without starting anything. layerKeys[layer] is replaced by the
// zone key, while start.frequency keeps the pitch to be played. Played keys above 127 are pedal
// noises, which skip the tuning lookup, the key tracking setting and the sublayer faders.
void SynthEngine::startSampledLayer(XjLayeredNote& note, int layer, int layerKeys[kLayerCount], float frequency,
                                    int velocity, bool legato)
{
    const int b = kLayerBaseId(layer);
    const int m = multisampleBase(layer);
    const int playedKey = layerKeys[layer];
    SampledLayerStart& start = note.layerStarts[layer];
    // Notes are reused, so the record is reset first; a stream or sample left from an earlier
    // start would otherwise play again.
    start = SampledLayerStart();
    start.frequency = frequency;
    start.sampleRate = sampleRate;
    start.velocity = velocity;
    start.reverse = getParameter(m + 28) > 0.01f ? 1 : 0;
    start.keyTrack = playedKey > 127 ? 0 : stepped(b + 19);
    start.keyTrackRelease = getParameter(m + 32) > 0.01f ? 1 : 0;
    start.startSlope = stepped(b + 24);
    start.granularDirection = stepped(b + 158);
    start.granularAccumulate = stepped(b + 159);
    start.gainTarget = layerOscTarget(layer);
    note.sourceKind[layer] = 3;

    // The zone key: the key nearest to the played pitch moved by the timbre factor.
    int key = playedKey;
    if (key < 128)
    {
        float factor = 1.0f;
        if (stepped(m + 30) == 1 && start.keyTrack != 1) factor = timbreFactor(layer);
        // In equal temperament, key 60 with factor 3 (timbre 0.25) looks for three times its
        // frequency and lands on key 79. The sample comes from there, though the note still sounds
        // at its own pitch.
        key = nearestKey(tuningTable.frequency(key, 0.0f, 1) * factor);
        layerKeys[layer] = key;
        lastLayerKey = key;
    }
    start.key = key;

    PlayInfoCrossfadePairsPerLayer& pairs = note.layerPairs[layer];
    // The pairs are cleared even when no holder follows, so a failed lookup cannot leave the
    // previous note's zones behind.
    pairs.clear();
    MultisampleWithSegues* holder = getLayerHolder(layer);
    start.holder = holder;
    start.pairs = &pairs;
    if (holder != nullptr)
        holder->findZones(key, velocity, 0, nullptr, &pairs, legato ? MultisampleWithSegues::kLegatoSlot : 0, legato,
                          getParameter(m + 27) > 0.01f, start.reverse != 0);
    if (recordNotes.load(std::memory_order_relaxed))
    {
        const int n = recordedNoteCount.load(std::memory_order_relaxed);
        if (n < kRecordedNoteCapacity)
        {
            // The entry is written before the count is released, so a reader that acquires the
            // count finds complete entries. Once the buffer is full, further notes are not
            // recorded.
            recordedNotes[n] = {key, velocity, 0};
            recordedNoteCount.store(n + 1, std::memory_order_release);
        }
    }

    const float pedalGain = playedKey > 127 ? pedalNoiseGain() : 1.0f;
    for (int j = 0; j < SampledLayerStart::kSubLayers; ++j)
    {
        if (playedKey > 127)
            start.subLayerGains[j] = pedalGain;
        else
        {
            const float gain = faderToGain(getParameter(m + j));
            // The sign carries a second setting: the fader gives the size of the gain, and the
            // switch at m + 15 + j negates it.
            start.subLayerGains[j] = getParameter(m + 15 + j) > 0.01f ? -gain : gain;
        }
        start.releaseLevels[j] = getParameter(m + 20);
        // A sublayer sounds only if it is switched on, its value at m + 10 + j is below one half,
        // slot 0 holds a multisample and the lookup found a zone for it. hasSample comes before
        // the pair is read below; otherwise the sample stays null.
        const bool startsSample = getParameter(m + 5 + j) > 0.01f && modulatedValue(*this, m + 10 + j) < 0.5f &&
                                  holder != nullptr && holder->getMultisample(0) != nullptr && pairs.hasSample(j);
        start.subLayerSamples[j] = startsSample ? pairs.at(j).primary.waveform : nullptr;
    }
    start.releaseCrossfade = getParameter(m + 23);
    start.releaseRule = stepped(m + 24);

    if (stepped(m + 30) == 0)
    {
        const float t = timbreValue(layer);
        // A sine curve that is flat at both ends: t = 0 gives 0, 0.25 about 0.146, 0.5 gives 0.5
        // and 1 gives 1.
        start.timbreShift = (std::sin((2.0f * t - 1.0f) * kHalfPi) + 1.0f) * 0.5f;
    }
}

void SynthEngine::startPresetLayer(XjLayeredNote& note, int layer, int type, int key, float frequency, int velocity)
{
    SampledLayerStart& start = note.layerStarts[layer];
    start = SampledLayerStart();
    start.frequency = frequency;
    start.sampleRate = sampleRate;
    start.key = key;
    start.velocity = velocity;
    start.gainTarget = layerOscTarget(layer);
    PlayInfoCrossfadePairsPerLayer& pairs = note.layerPairs[layer];
    pairs.clear();
    start.pairs = &pairs;

    // The library's programs come first: a program plays its instrument's zone as one stream.
    int index = type - kSharedSampleBase - getSharedSampleCount();
    const int programs = soundFontLibrary != nullptr ? soundFontLibrary->getProgramCount() : 0;
    if (index < programs)
    {
        // The note holds the file open while it plays; a file still opening leaves the layer silent.
        int instrument = -1;
        SoundFont* font = note.fontLeases[layer].acquire(soundFontLibrary, index, &instrument);
        const SoundFontZone* zone = font != nullptr ? font->findInstrumentZone(instrument, key, velocity) : nullptr;
        if (zone != nullptr)
        {
            // The zone's root key and tuning, and its loop: a sample that zones share plays each one's way.
            start.stream = zone->stream;
            // The root is the frequency at which the sample runs at its natural speed: a 440 Hz
            // note whose zone asks for ratio 2 gets root 220, and so reads twice as fast.
            start.streamRootFrequency = float(double(frequency) / zone->pitchRatio(key));
            zone->readerLoop(start.streamLoopStart, start.streamLoopEnd);
            start.streamLoopEndsAtRelease = zone->loopMode == kSoundFontLoopUntilRelease ? 1 : 0;
        }
        // The kind is set even when no zone was found: startLayerSources then starts an oscillator
        // from a record without a stream.
        note.sourceKind[layer] = 3;
        return;
    }
    index -= programs;

    // A SoundFont plays its preset; without one the part's imported samples are numbered from 1.
    MultisampleWithSegues* fontHolder = getSoundFontHolder();
    const bool soundFont = fontHolder != nullptr && fontHolder->getSoundFont() != nullptr;
    MultisampleWithSegues* holder = soundFont ? fontHolder : getImportedSampleHolder();
    start.holder = holder;
    if (holder != nullptr)
    {
        SampleFileSpigot* stream =
            holder->findZones(key, velocity, soundFont ? index : index + 1, nullptr, &pairs, 0, false, false, false);
        // findZones fills the pairs in both cases, but the stream it returns is kept only for a
        // SoundFont.
        if (soundFont) start.stream = stream;
    }
    note.sourceKind[layer] = soundFont ? 3 : 6;
}

void SynthEngine::setSoundFontLibrary(SoundFontLibrary* library)
{
    std::lock_guard<std::mutex> guard(voiceGrowthMutex);
    // The old pins must go while soundFontLibrary still points to the library that granted them.
    unpinLayerSoundFonts();
    soundFontLibrary = library;
    // While this flag is set, render watches for the finished catalogue and then requests voice
    // growth, so the layers' files get opened off the audio thread.
    fontCatalogueAwaited.store(library != nullptr && !library->isCatalogueReady(), std::memory_order_release);
    if (notesAllocated) pinLayerSoundFonts();
}

int SynthEngine::layerFontProgram(int layer)
{
    if (soundFontLibrary == nullptr || layer < 0 || layer >= kLayerCount) return -1;
    const int type = stepped(kLayerBaseId(layer));
    const int program = type - kSharedSampleBase - getSharedSampleCount();
    // The sampled tonewheel type lies inside the program numbering and is ruled out by name: with
    // 20 shared samples, 10000 would otherwise read as program 980.
    return type != kSampledOscType && program >= 0 && program < soundFontLibrary->getProgramCount() ? program : -1;
}

void SynthEngine::pinLayerSoundFonts()
{
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int program = layerFontProgram(layer);
        // An unchanged program keeps its pin, so repeated calls do not pile up pins on one file. A
        // program of 0 or more also implies that a library is set, which the pin below relies on.
        if (program == pinnedFontProgram[layer].load()) continue;
        // The new file is pinned before the old one is let go: a switch within one file keeps it open.
        const int file = program >= 0 ? soundFontLibrary->pinProgram(program, kSpigotStreamed) : -1;
        if (pinnedFontFile[layer] >= 0) soundFontLibrary->unpinFile(pinnedFontFile[layer]);
        pinnedFontFile[layer] = file;
        pinnedFontProgram[layer].store(program);
    }
}

void SynthEngine::unpinLayerSoundFonts()
{
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        if (soundFontLibrary != nullptr && pinnedFontFile[layer] >= 0)
            soundFontLibrary->unpinFile(pinnedFontFile[layer]);
        pinnedFontFile[layer] = -1;
        // With -1 stored, the next pinLayerSoundFonts sees a changed program and pins afresh.
        pinnedFontProgram[layer].store(-1);
    }
}

const char* SynthEngine::getSoundFontFile(int program, XjString& out)
{
    if (soundFontLibrary != nullptr) return soundFontLibrary->programFile(program, out);
    // Without a library the returned text belongs to out and lives no longer than it does.
    out = "";
    return out.getText();
}

int SynthEngine::findSoundFontProgram(const char* file, const char* name)
{
    if (soundFontLibrary == nullptr) return -1;
    // A patch read while the catalogue is being built waits for it rather than lose its instrument.
    if (!isOnAudioThread()) soundFontLibrary->waitForCatalogue();
    return soundFontLibrary->findProgram(file, name);
}

int SynthEngine::getSoundFontCount(int kind)
{
    // Kind 2 counts the library's programs, with -1 for no library as distinct from an empty one;
    // kind 3 counts the instruments of the part's own SoundFont. Other kinds give 0.
    if (kind == 2)
    {
        if (soundFontLibrary == nullptr) return -1;
        // Asked off the audio thread while the catalogue is being built, the answer waits for it.
        if (!isOnAudioThread()) soundFontLibrary->waitForCatalogue();
        return soundFontLibrary->getProgramCount();
    }
    const SoundFont* font = soundFontHolder.getSoundFont();
    return kind == 3 && font != nullptr ? font->getInstrumentCount() : 0;
}

const char* SynthEngine::getSoundFontName(int kind, int i)
{
    if (kind == 2)
    {
        // Unlike the count, a name lookup does not wait for the catalogue.
        const SoundFontProgram* program = soundFontLibrary != nullptr ? soundFontLibrary->programAt(i) : nullptr;
        return program != nullptr ? program->name : nullptr;
    }
    const SoundFont* font = soundFontHolder.getSoundFont();
    const SoundFontInstrument* instrument = kind == 3 && font != nullptr ? font->instrumentAt(i) : nullptr;
    return instrument != nullptr ? instrument->name : nullptr;
}

void SynthEngine::startLayerSources(XjLayeredNote& note)
{
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const SampledLayerStart& start = note.layerStarts[layer];
        note.setTimbreStage(layer, start.timbreShift, sampleRate);
        const int kind = note.sourceKind[layer];
        if (kind != 3 && kind != 6) continue;
        // Oscillators finished since the last call join the pool first, so this note can already
        // use them.
        poolSampledOscs();
        auto* osc = static_cast<SampledWaveOsc*>(sampledWaveOscPool.acquire());
        if (osc != nullptr) osc->startZones(start);
        // When the pool has run out, the layer is given its kind but no source and stays silent.
        // Otherwise the zones are started before the note receives the oscillator, together with
        // the pool it came from.
        note.setLayerSource(layer, kind, osc, osc != nullptr ? &sampledWaveOscPool : nullptr);
    }
}

bool SynthEngine::layerBuildsWheels(int layer)
{
    return stepped(kLayerBaseId(layer)) == kSampledOscType;
}

void SynthEngine::rebuildWheelCache(int layer)
{
    // Building allocates readers and takes a lock, so a call on the audio thread returns at once.
    if (layer < 0 || layer >= kLayerCount || isOnAudioThread()) return;
    const std::lock_guard<std::mutex> guard(wheelCacheLock);
    TSSC& cache = layerTimeStretch[layer];
    SoundsourceLoadController* loader = getSoundsourceLoader();
    SampleLoadService* service = loader != nullptr ? loader->getSampleService() : nullptr;
    // The record is pinned while the cache reads it: a restore on another thread may empty the slot
    // and release what no slot holds.
    struct SlotRead
    {
        SoundsourceLoadController* loader;
        int layer;
    } read{loader, layer};
    // The slot is read through a callback so that the service can look it up within the pin call,
    // not before it, when the record might already be gone. The lambda captures nothing, and its
    // data travels in the context pointer.
    auto readSlot = [](void* context) -> InstrumentMultisample*
    {
        const auto* r = static_cast<SlotRead*>(context);
        return r->loader != nullptr ? r->loader->getSlotMultisample(r->layer, 0) : nullptr;
    };
    InstrumentMultisample* multisample = service != nullptr ? service->pinMultisample(readSlot, &read) : readSlot(&read);
    struct Unpin
    {
        SampleLoadService* service;
        InstrumentMultisample* multisample;
        // Unpins on every way out. Because unpin is declared before the local holder, the holder
        // is destroyed first, while the multisample is still pinned.
        ~Unpin()
        {
            if (service != nullptr && multisample != nullptr) service->unpinMultisample(multisample);
        }
    } unpin{service, multisample};
    if (multisample == nullptr || !layerBuildsWheels(layer))
    {
        cache.clear();
        return;
    }
    // A holder of its own: the layer's holder keeps the audio thread's round-robin places.
    MultisampleWithSegues holder;
    holder.setMultisample(multisample, 0, -1, -1);
    cache.build(
        multisample->name.getText(),
        [&holder](int key, float frequency, float rate) -> TonewheelWheelReader*
        {
            // Wheels are taken at the fixed velocity 64 from slot 0, whatever velocity is played
            // later.
            SampleFileSpigot* stream = holder.findZones(key, 64, 0, nullptr, nullptr, 0, false, false, false);
            if (stream == nullptr) return nullptr;
            auto* wheel = new SpigotWheelReader(stream, frequency, rate);
            // A reader that could not attach is deleted here and reported as null, like a key
            // without a zone; an attached one passes to the cache.
            if (wheel->isAttached()) return wheel;
            delete wheel;
            return nullptr;
        },
        getSampleRate(), &tuningTable);
}

// Runs once per render pass, not once per note, and has to follow updateLayerVoiceMultipliers.
// Both the type taken there and the current parameter must agree, so a layer whose type has just
// changed is left out.
NIMBRA_HOT_PATH void SynthEngine::advanceSampledTonewheels(int frames)
{
    // The types as this pass's updateLayerVoiceMultipliers took them.
    for (int layer = 0; layer < kLayerCount; ++layer)
        if (voiceMultiplierTypes[layer] == 3 && stepped(kLayerBaseId(layer)) == kSampledOscType)
            layerTimeStretch[layer].advAll(frames);
}
