/*
 * Ties a part to its sample loader and works out key-dependent filter values. The loader asks for
 * part state through LoadHost, while the part walks the loader's slots to find multisamples and
 * merge their thinning rules. Releasing unused streams is put off during a load and caught up by
 * commitOwedSoundsourceChange. The slot walks cope with a missing loader, which
 * setSampleLoadService creates on its first call.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartQueries.h"
#include "engine/part/SynthEngine.h"
#include "engine/voice/SynthOsc.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kSampledOscType = 10000;

int multisampleId(int layer, int index)
{
    return kMultisampleBase + 34 * layer + index;
}

/** The merged rule of a multisample shared by several slots: the least thinning of each. */
void mergeThinning(ThinningRule& into, const ThinningRule& other)
{
    // Zero means no thinning and so beats any other value: least(3, 0) is 0, while least(3, 2) is
    // 2.
    auto least = [](int a, int b) { return a == 0 || b == 0 ? 0 : std::min(a, b); };
    into.ThinV = least(into.ThinV, other.ThinV);
    into.ThinP = least(into.ThinP, other.ThinP);
    into.ThinRR = least(into.ThinRR, other.ThinRR);
    into.ThinRelRR = least(into.ThinRelRR, other.ThinRelRR);
    into.ThinL = least(into.ThinL, other.ThinL);
    into.sublayerMask |= other.sublayerMask;
}
} // namespace

//==============================================================================
void* SynthEngine::LoadHost::getLoadEngine()
{
    // Completion reports for this part go to its loader.
    return part.getSoundsourceLoader();
}

int SynthEngine::LoadHost::getPartIndex()
{
    return part.XjEngine::getPartIndex();
}

int SynthEngine::LoadHost::getLoadMode()
{
    return 1;
}

bool SynthEngine::LoadHost::isLayerReversed(int layer)
{
    return layer >= 0 && layer < kLayerCount && part.getParameter(multisampleId(layer, 28)) > 0.01f;
}

void SynthEngine::LoadHost::deriveEffectiveThinning(int layer, int slot, const ThinningRule& requested,
                                                    ThinningRule& effective)
{
    part.deriveEffectiveThinning(layer, slot, requested, effective);
}

void SynthEngine::LoadHost::stopAllNotes()
{
    part.stopNotes(2);
}

void SynthEngine::LoadHost::refreshVoiceMultiplier(int layer)
{
    part.rebuildWheelCache(layer);
}

void SynthEngine::LoadHost::queueAuditionNote()
{
    part.queueNote(-1, 0, -1, 100);
}

//==============================================================================
void SynthEngine::setSampleLoadService(SampleLoadService* service)
{
    if (soundsourceOwner != nullptr)
    {
        soundsourceOwner->setSampleService(service);
        return;
    }
    soundsourceOwner = std::make_unique<SoundsourceLoadController>(loadHost, service, true);
    // Stored once construction has finished, so a thread that loads the pointer finds a complete
    // controller. Later calls keep that controller and change just its service.
    soundsourceLoader.store(soundsourceOwner.get());
}

void SynthEngine::commitSoundsourceChange()
{
    if (isLoading())
        soundsourceCommitOwed.store(true);
    else
        releaseIdleStreams();
}

void SynthEngine::commitOwedSoundsourceChange()
{
    // The load test comes first so that the flag stays set during a load. The exchange then clears
    // it, and several owed commits end in one release.
    if (!isLoading() && soundsourceCommitOwed.exchange(false)) releaseIdleStreams();
}

void SynthEngine::releaseIdleStreams()
{
    if (SoundsourceLoadController* loader = getSoundsourceLoader())
        if (SampleLoadService* service = loader->getSampleService()) service->releaseUnused();
}

int SynthEngine::isEmptyOfSoundsources()
{
    SoundsourceLoadController* loader = getSoundsourceLoader();
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        // A layer on another oscillator type counts as occupied, whatever its slots hold. Without
        // a loader this test alone decides.
        if (stepped(kLayerBaseId(layer)) != kSampledOscType) return 0;
        if (loader == nullptr) continue;
        SoundsourceEntry entry;
        loader->getSlotDescriptor(layer, entry, 0);
        if (entry.isNamed()) return 0;
    }
    return 1;
}

// A multisample held by two slots is visited and counted twice, so the result is a number of
// filled slots, not of distinct multisamples.
int SynthEngine::forEachMultisample(void (*visit)(InstrumentMultisample*, int, int, void*), void* data)
{
    SoundsourceLoadController* loader = getSoundsourceLoader();
    if (loader == nullptr || visit == nullptr) return 0;
    int count = 0;
    for (int layer = 0; layer < kLayerCount; ++layer)
        for (int slot = 0; slot < kSlotsPerLayer; ++slot)
            if (InstrumentMultisample* m = loader->getSlotMultisample(layer, slot))
            {
                visit(m, layer, slot, data);
                ++count;
            }
    return count;
}

// The count carries over between calls: entering with 2 and matching three slots leaves 5 and
// returns 3. The reverse flag is set but never cleared here, so the caller has to initialise both.
int SynthEngine::collectThinningForMultisample(InstrumentMultisample* multisample, int& count, ThinningRule& rule,
                                               bool& reverse)
{
    SoundsourceLoadController* loader = getSoundsourceLoader();
    if (loader == nullptr || multisample == nullptr) return 0;
    const int before = count;
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        bool uses = false;
        for (int slot = 0; slot < kSlotsPerLayer; ++slot)
        {
            if (loader->getSlotMultisample(layer, slot) != multisample) continue;
            uses = true;
            // The first match overwrites the rule, because merging into an unfilled one could let
            // a stray 0 win in least.
            if (count == 0)
                rule.copyFrom(getEffectiveThinning(layer, slot));
            else
                mergeThinning(rule, getEffectiveThinning(layer, slot));
            ++count;
            if (getParameter(multisampleId(layer, 28)) > 0.01f) reverse = true;
        }
        if (!uses) continue;
        // A sublayer whose own parameter is above 0.01 is switched back on even if thinning
        // dropped it. The count is above zero by now, so no later copyFrom can undo this.
        for (int s = 0; s < 4; ++s)
            if (!rule.isSublayerEnabled(s) && getParameter(multisampleId(layer, 5 + s)) > 0.01f)
                rule.enableSublayer(s, true);
    }
    return count - before;
}

//==============================================================================
float SynthEngine::filterKeyTrackRatio(int layer, int key, bool compensate)
{
    if (layer < 0 || layer >= kLayerCount) return 1.0f;
    const int b = kLayerBaseId(layer);
    int c = key;
    if (compensate && stepped(b + 19) != 1) c = c + (24 - 12 * stepped(kLayerBase + 12)) - stepped(b + 9) + 24;
    int reference = 60;
    switch (stepped(b + 307))
    {
    case 0: reference = 36; break;
    case 1: reference = 48; break;
    case 3: reference = 72; break;
    case 4: reference = 84; break;
    default: break;
    }
    // Scales the distance from the reference: key 72, reference 60 and amount 0.5 give 66. An
    // amount of 0 lands on the reference itself.
    const float s = static_cast<float>(c - reference) * getParameter(b + 305) + static_cast<float>(reference);
    const float i = std::floor(s);
    const float u = s - i;
    auto tuning = [this](float k) { return tuningTable.frequency(std::clamp(static_cast<int>(k), 0, 127), 0.0f, 1); };
    const float r = tuning(static_cast<float>(reference));
    // Blends two neighbouring table entries, so 66.5 gives the midpoint of the ratios for 66 and
    // 67. Outside 0 to 127 both reads clamp to the same entry and the ratio stays flat.
    float ratio = (tuning(i + 1.0f) / r - tuning(i) / r) * u + tuning(i) / r;
    if (getParameter(b + 306) > 0.5f && ratio > 0.0f) ratio = 1.0f / ratio;
    return ratio;
}

float SynthEngine::KeyTrackHost::keyTrackRatio(int layer, int noteId, int flag)
{
    return part.filterKeyTrackRatio(layer, noteId, flag != 0);
}

void SynthEngine::prepareNoteFilters(XjLayeredNote& note, const int layerKeys[kLayerCount])
{
    note.setKeyTrackCallback(&keyTrackHost);
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        note.setFilterSettings(layer, &filterSettings[layer]);
        note.setShaperSettings(layer, &waveShapers[layer]);
        note.setFilterAmount(layer, getParameter(kLayerBaseId(layer) + 308), nullptr, 0);
        // The starting scale leaves out the key compensation; requests through the callback choose
        // it with their flag.
        note.cutoffScale[layer] = filterKeyTrackRatio(layer, layerKeys[layer], false);
    }
}
