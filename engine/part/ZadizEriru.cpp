/*
 * Sets up one kind of synth engine on top of SynthEngine: its modulation targets, its note pool
 * and the start of its layers. The constructor registers the arpeggiator and envelope targets
 * first, then caches them and builds the pool. Parameter changes pass through applyParameter,
 * which refreshes a modulation envelope's stages before the base class handles the value. When a
 * note starts, layers set to a shared sample get an oscillator from a pool, and the base class
 * then starts the note.
 */
#include "engine/part/ZadizEriru.h"

#include "engine/part/PartParamLayout.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kPolyphonyId = 2496;
constexpr int kFirstUnusedId = 2714;
constexpr int kLastModEnvelopeId = 2925;
/** The neutral value of the envelope targets: speed 1, and half the modulation envelope's level. */
constexpr float kEnvelopeTargetStart = 0.5f;

} // namespace

ZadizEriru::ZadizEriru(void* plug, bool skipSampledOscs, bool timeScaled, int modEnvCount)
    : SynthEngine(plug, 128, kPartParameterCount, skipSampledOscs, kModEnvelope2Base, timeScaled, modEnvCount,
                  false)
{
    SampledWaveOsc::prepareBuiltInSample();
    registerArpTargets();
    registerEnvelopeTargets();
    cacheModulationTargets();
    buildNotePool();
}

ZadizEriru::~ZadizEriru()
{
    // Called here because the members of this class are gone once the destructor has finished.
    stopVoiceGrowth();
}

void ZadizEriru::registerEnvelopeTargets()
{
    char name[40];
    matrix.beginTargetGroup(kLayerCount);
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        const char letter = static_cast<char>('A' + layer);
        LayerTargets& t = layerTargets[layer];
        std::snprintf(name, sizeof(name), "Voice%d AmpEnv Depth", layer + 1);
        registerNamedTarget(&t.ampDepth, name, 0);
        registerModulationTarget(&t.filterDepth, b + 308, 0);
        std::snprintf(name, sizeof(name), "%c AmpEnv Speed", letter);
        // Layer 1 gets the letter B and the target B AmpEnv Speed, tied to parameter b + 174;
        // startTarget gives both the same starting value.
        startTarget(*registerNamedTarget(&t.ampSpeed, name, b + 174), b + 174);
        if (supportsFeature(2048))
        {
            std::snprintf(name, sizeof(name), "%c FilterEnv Speed", letter);
            startTarget(*registerNamedTarget(&t.filterSpeed, name, b + 278), b + 278);
        }
    }
    matrix.endTargetGroup();

    for (int k = 0; k < getModEnvelopeCount() && k < PartModSources::kModEnvelopeCount; ++k)
    {
        const int base = modEnvelopeBase(k);
        std::snprintf(name, sizeof(name), "Mod Env %d Depth", k + 1);
        startTarget(*registerNamedTarget(nullptr, name, base + 7), base + 7);
        std::snprintf(name, sizeof(name), "Mod Env %d Speed", k + 1);
        startTarget(*registerNamedTarget(nullptr, name, base + 8), base + 8);
    }
    // The layer envelopes' speed targets start at the stored speeds.
    takeStoredTargetValues();
}

void ZadizEriru::startTarget(ModTarget& target, int id)
{
    // A document stores the parameter and its reader gives the value back to the target: both must
    // hold the same value, or a part that reads its own document plays something else.
    values[id].store(kEnvelopeTargetStart, std::memory_order_relaxed);
    target.base = kEnvelopeTargetStart;
    target.dirty = 1;
}

void ZadizEriru::applyParameter(int id, float value)
{
    // Ids from 2714 up are ignored unless they lie in this range.
    if (id >= kModEnvelope2Base && id <= kLastModEnvelopeId)
    {
        // Counted from the second modulation envelope, so the first id of the range gives a = 0
        // and envelope index 1.
        const int a = (id - kModEnvelope2Base) / kModEnvelopeStride;
        if (a < 5)
        {
            const int k = a + 1;
            if (MultiModeEnvelope* envelope = getModEnvelope(k); envelope != nullptr)
            {
                buildModEnvelopeList(k, workEnvelopeList);
                envelope->updateStages(workEnvelopeList);
            }
        }
        SynthEngine::applyParameter(id, value);
    }
    else if (id < kFirstUnusedId)
        SynthEngine::applyParameter(id, value);
}

void ZadizEriru::archiveContents(ArchiveElement& element, int, bool writing, void* entryPathCallback)
{
    archiveLayeredPatchElement(element, writing, entryPathCallback);
}

int ZadizEriru::buildNotePool()
{
    if (notesAllocated) return 0;
    // A polyphony setting of 16 asks for 23 notes, and the pool's capacity caps the number. Once
    // the notes are allocated, a further call answers 0 and leaves them as they are.
    const int count = std::min(stepped(kPolyphonyId) + 7, static_cast<int>(Pool::kCapacity));
    fillNotePool(count);
    return count;
}

std::unique_ptr<XjLayeredNote> ZadizEriru::createNote(int number)
{
    return std::make_unique<ZadizeriruNote>(number);
}

int ZadizEriru::sharedSampleIndex(int layer)
{
    if (layer < 0 || layer >= kLayerCount) return -1;
    const int t = stepped(kLayerBaseId(layer));
    // The layer's type is taken relative to kSharedSampleType: with three shared samples, offsets
    // 0 to 2 are answered as they are and offset 3 gives -1.
    return t >= kSharedSampleType && t < kSharedSampleType + getSharedSampleCount() ? t - kSharedSampleType
                                                                                    : -1;
}

float ZadizEriru::startLayers(XjLayeredNote& note, int layerKeys[kLayerCount],
                              const float layerFrequencies[kLayerCount], int velocity)
{
    // A shared-sample layer plays the built-in sample's one shared stream through an
    // oscillator of its own, so notes neither restart nor stop each other.
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int index = sharedSampleIndex(layer);
        if (index < 0) continue;
        poolSampledOscs();
        auto* osc = static_cast<SampledWaveOsc*>(getSampledWaveOscPool().acquire());
        // With no oscillator to be had, the layer gets a source without oscillator or pool, and
        // the note still starts.
        if (osc != nullptr)
            osc->startFromSharedBuffer(layerFrequencies[layer], sampleRate, index, layerOscTarget(layer));
        note.setLayerSource(layer, 7, osc, osc != nullptr ? &getSampledWaveOscPool() : nullptr);
    }
    // Runs after the loop, so shared-sample layers already have their source when the base class
    // starts the note.
    return SynthEngine::startLayers(note, layerKeys, layerFrequencies, velocity);
}
