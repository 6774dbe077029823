/*
 * Hands the grain positions of sounding notes from the engine to a reader through one exchange per
 * layer. The first valid read creates the exchanges; until then publishing returns at once. After
 * that, publishing fills a snapshot only for a layer with a waiting request, walking the sounding
 * notes and recording oscillator and sample grains separately.
 */
#include "engine/part/SynthEngine.h"
#include "foundation/HotPath.h"

#include <algorithm>

namespace
{
/** Whether a multiplier voice sounds: started and not yet back in the free or parked pool. */
bool grainSounds(const MultiplierVoice& v)
{
    return v.state == MultiplierVoice::playing && v.position < v.end;
}

void fillOscillatorGrains(const SynthOsc& osc, GrainNoteState& s)
{
    // Every slot starts as ended, so a silent voice and an inactive multiplier need no further
    // writes.
    s.oscillatorGrains.fill(GrainNoteState::kEnded);
    const SynthOscVoiceBank* bank = osc.bank;
    s.oscillatorActive = bank != nullptr && osc.multiplierEnabled != 0 && bank->voiceMultiplier.enabled != 0;
    if (!s.oscillatorActive) return;
    // Phase runs over a 4096-step cycle here: 1024 is stored as 0.25, and the clamp keeps results
    // within 0 to 1.
    for (int g = 0; g < GrainNoteState::kGrains; ++g)
        if (grainSounds(bank->voiceMultiplier.voices[g]))
            s.oscillatorGrains[size_t(g)] = std::clamp(bank->voices[g].phase / 4096.0f, 0.0f, 1.0f);
}

void fillSampleGrains(const SampledWaveOsc& osc, GrainNoteState& s)
{
    s.sampleGrains.fill(GrainNoteState::kEnded);
    const SampledVoiceBank* bank = osc.getVoiceBank();
    // The bank is tested first because the last condition reads through it.
    s.sampleActive = bank != nullptr && osc.getMultiVoiceHandles().multiplier.depth != nullptr &&
                     bank->multipliers[0].enabled != 0;
    if (!s.sampleActive) return;
    for (int g = 0; g < GrainNoteState::kGrains; ++g)
        if (SampleFileSpigotClone* reader = osc.voiceReader(g, 0);
            reader != nullptr && grainSounds(bank->multipliers[0].voices[g]))
            s.sampleGrains[size_t(g)] = std::clamp(reader->playFraction(), 0.0f, 1.0f);
}
} // namespace

// Returns false with an empty snapshot for a layer out of range; otherwise the result is that of
// the exchange's read.
bool SynthEngine::readLayerGrains(int layer, LayerGrainSnapshot& out)
{
    if (layer < 0 || layer >= kLayerCount)
    {
        out.count = 0;
        return false;
    }
    auto* exchanges = grainExchanges.load(std::memory_order_acquire);
    if (exchanges == nullptr)
    {
        const std::lock_guard<std::mutex> guard(grainExchangeMutex);
        // Two first readers can both have seen null, so the store is tested again under the lock
        // and only one of them creates it.
        if (grainExchangeStore == nullptr)
        {
            grainExchangeStore = std::make_unique<std::array<LayerGrainExchange, kLayerCount>>();
            // The release store pairs with the acquire loads, so whoever sees the pointer also
            // sees the finished array.
            grainExchanges.store(grainExchangeStore.get(), std::memory_order_release);
        }
        exchanges = grainExchangeStore.get();
    }
    return (*exchanges)[size_t(layer)].read(out);
}

NIMBRA_HOT_PATH void SynthEngine::publishGrainSnapshots()
{
    // This side neither allocates nor takes the mutex; it only picks up what a reader has made.
    auto* exchanges = grainExchanges.load(std::memory_order_acquire);
    if (exchanges == nullptr) return;
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        LayerGrainExchange& exchange = (*exchanges)[size_t(layer)];
        if (!exchange.takeRequest()) continue;
        LayerGrainSnapshot& snapshot = exchange.beginWrite();
        snapshot.count = 0;
        // Notes past the snapshot's capacity are left out, in list order.
        for (Link* l = soundingHead; l != nullptr && snapshot.count < LayerGrainSnapshot::kNotes; l = l->next)
        {
            auto& note = *static_cast<XjLayeredNote*>(l);
            // Key notes only: pedal noises and the like have no grains to show.
            if (note.noteId < 0 || note.noteId >= 128 || note.layerActive[layer] == 0) continue;
            GrainNoteState& s = snapshot.notes[size_t(snapshot.count++)];
            s.id = note.voiceIndex;
            s.order = note.age;
            s.note = note.getKey();
            SampledWaveOsc* sampled = note.sourceOsc[layer];
            // A sampled oscillator counts only while it is the one the layer plays, not merely
            // present.
            s.hasSample = sampled != nullptr && note.layerOsc[layer] == sampled;
            if (note.layerOsc[layer] == &note.synthOsc[layer])
                fillOscillatorGrains(note.synthOsc[layer], s);
            else
            {
                // Snapshot entries are reused, so the side that does not play is reset explicitly;
                // otherwise grains of an earlier note could remain.
                s.oscillatorActive = false;
                s.oscillatorGrains.fill(GrainNoteState::kEnded);
            }
            if (s.hasSample)
                fillSampleGrains(*sampled, s);
            else
            {
                s.sampleActive = false;
                s.sampleGrains.fill(GrainNoteState::kEnded);
            }
        }
        // Published even with no notes, so that a layer gone silent replaces its old grains with
        // an empty snapshot.
        exchange.publish();
    }
}
