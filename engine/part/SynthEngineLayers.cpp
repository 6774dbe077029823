/*
 * Starts and releases layered notes, and plays the arpeggiator, flourish, legato and pedal notes
 * that follow from them. A started note either sounds through its layers or becomes a silent
 * holder, while its pattern arrives as queued note events. The tag in an event tells where it came
 * from: 35 is the arpeggiator, 52 a flourish step, 53 a flourish repeat and 54 a legato change.
 * The methods share the sounding list, the event queue, the pending legato key and a flourish
 * generation per key, which is raised whenever queued steps become stale.
 */
#include "engine/part/FlourishTemplate.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "dsp/FaderTaper.h"
#include "dsp/SharedRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kUseLegatoId = 2518;
constexpr int kLegatoIntervalId = 2519;
constexpr int kArpOnId = 2704;
constexpr int kSampledOscType = 10000;
constexpr int kSharedSampleBase = 9000;

Vst2::VstEvent makeNoteEvent(int status, int key, int velocity, int tag, int spare = 0)
{
    Vst2::VstMidiEvent midi{};
    midi.type = Vst2::kVstMidiType;
    midi.byteSize = sizeof(midi);
    midi.midiData[0] = static_cast<char>(status);
    // Keys above 127 do not fit a MIDI data byte, so they are stored as negatives: 128 becomes -1
    // and 129 becomes -2.
    midi.midiData[1] = static_cast<char>(key > 127 ? 127 - key : key);
    midi.midiData[2] = static_cast<char>(velocity);
    // Holds one byte, so of a flourish generation only the low eight bits travel: 257 arrives as
    // 1. A comparison with the full counter has to allow for that.
    midi.midiData[3] = static_cast<char>(spare);
    midi.reserved2 = static_cast<char>(tag);
    Vst2::VstEvent event;
    // Copies the bytes because reading one struct through a pointer to the other would break the
    // aliasing rules.
    std::memcpy(&event, &midi, sizeof(event));
    return event;
}
} // namespace

//==============================================================================
float SynthEngine::startLayers(XjLayeredNote& note, int layerKeys[kLayerCount],
                               const float layerFrequencies[kLayerCount], int velocity)
{
    const int key = note.noteId;
    float gain = 1.0f;
    bool legato = false;
    bool legatoDecided = false;
    // Shared samples take the types from 9000 up and presets follow them: with 12 shared samples
    // the first preset is 9012. The sampled type 10000 also lies above that limit, so the preset
    // branch excludes it by name.
    const int firstPresetType = kSharedSampleBase + getSharedSampleCount();
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int type = stepped(kLayerBaseId(layer));
        const float frequency = layerFrequencies[layer];
        if (type == kSampledOscType && isLayerEnabled(layer))
        {
            // Decided once, at the first enabled sampled layer, so that the sampled layers of one
            // note cannot disagree.
            if (!legatoDecided) legato = decideLegato(note);
            legatoDecided = true;
            startSampledLayer(note, layer, layerKeys, frequency, velocity, legato);
        }
        else if (type >= firstPresetType && type != kSampledOscType)
            startPresetLayer(note, layer, type, layerKeys[layer], frequency, velocity);
    }

    if (isArpeggiatorOn())
    {
        // The arpeggiator's own notes must not retrigger it, or each step would restart the
        // pattern.
        if (note.getTag() != 35) arpeggiator.retriggerOnKey();
        // A played or queued note becomes the silent loop note that carries the pattern.
        if (note.getTag() == 0 || note.getTag() == 54)
        {
            // Leaves before the flourish and the layer sources, and the returned gain of 0 keeps
            // the loop note silent.
            startLoopNote(note);
            return 0.0f;
        }
    }

    const FlourishTemplate* flourish = FlourishTemplate::get(stepped(kLayerBase + 28));
    // Steps carry tag 52 and are kept out, because the loop below would steal the mode 2 note that
    // holds their key. Keys from 128 up are pedal noises and take no flourish.
    if (flourish != nullptr && note.getTag() != 52 && key < 128)
    {
        for (Link* l = soundingHead; l != nullptr; l = l->next)
        {
            auto& other = *static_cast<XjLayeredNote*>(l);
            if (other.noteId == key && (other.mode == 2 || other.getTag() == 52) && other.stolen == 0) other.steal();
        }
        if (note.getTag() == 0)
        {
            // The flourish note holds the key, silent, while its steps play.
            note.mode = 2;
            gain = 0.0f;
            note.flourishSeed = static_cast<int32_t>(randomUnipolar() * 0.5f * 12345678.0f + 2222.0f);
            playFlourish(key, note.velocity, 0, 0);
        }
    }
    // A normal note: each layer takes its source and, when its timbre is shifted, its timbre stage.
    if (note.mode == 0)
    {
        // A flourish holder has mode 2 by now and takes no sources.
        startLayerSources(note);
        startGrooveLayer(note);
    }
    return gain;
}

float SynthEngine::pedalNoiseGain()
{
    float g = faderToGain(getParameter(kMultisampleBase + 21));
    bool keyHeld = false;
    for (Link* l = soundingHead; l != nullptr && !keyHeld; l = l->next)
    {
        auto& n = *static_cast<XjLayeredNote*>(l);
        keyHeld = n.noteId <= 127 && n.released == 0 && !n.isKeySustained();
    }
    // With no key physically held, notes kept by the pedal not counting, the noise drops by about
    // 9 dB.
    if (!keyHeld) return g * 0.3548f;
    const int w = lastLayerVelocity;
    if (w <= 60)
    {
        // Each step is about 1 dB down. Velocity 60 takes one step, 30 takes 30 * 9 / 60 + 1 = 5,
        // and 0 would take ten but is held to nine. Velocities 61 to 95 leave the gain alone.
        const int steps = std::min((60 - w) * 9 / 60 + 1, 9);
        for (int i = 0; i < steps; ++i)
            g *= 0.8912509812673304f;
    }
    else if (w >= 96)
    {
        // About 1 dB up a step: velocity 96 takes one and 127 takes 31 * 3 / 32 + 1 = 3.
        const int steps = std::min((w - 96) * 3 / 32 + 1, 3);
        for (int i = 0; i < steps; ++i)
            g *= 1.1220184f;
    }
    return g;
}

//==============================================================================
void SynthEngine::releaseNote(XjLayeredNote& note, int frame)
{
    const int key = note.noteId;
    if (legatoPending && key == legatoSourceKey)
    {
        // With velocity 0 this queues just a note-off, for the key that was about to sound again.
        queueNoteEvents(key, 0, 0, 0, 54, nullptr, 1, 0, 0);
        legatoSourceKey = -1;
    }
    else if (note.released != 0 || getParameter(kUseLegatoId) <= 0.01f)
    {
        if (note.mode == 2 && key >= 0 && key < 128)
        {
            // Makes steps already under way stale, while the two removals clear waiting note-ons.
            // Note-offs stay queued, so a step that is sounding still ends.
            ++flourishGeneration[key];
            eventQueue.removeMatching(key, 52, 0x90);
            eventQueue.removeMatching(key, 53, 0x90);
        }
    }
    else if (getParameter(kArpOnId) <= 0.01f && note.isFadeOutRequested() == 0)
    {
        // Hand the key back to the newest earlier note that gave its key to this one.
        const int interval = stepped(kLegatoIntervalId);
        for (Link* l = soundingTail; l != nullptr; l = l->previous)
        {
            auto& other = *static_cast<XjLayeredNote*>(l);
            if (&other == &note || other.released != 0 || other.mode != 0 || other.isFadeOutRequested() == 0)
                continue;
            // The reach is one semitone more than the stored step: step 0 accepts a distance of 1,
            // step 3 up to 4. The same key is refused.
            const int distance = std::abs(other.noteId - key);
            if (distance == 0 || distance >= interval + 2) continue;
            queueNoteEvents(other.noteId, 0, note.velocity, 0, 54, nullptr, 0, 0, 0);
            legatoPending = true;
            legatoSourceKey = other.noteId;
            other.steal();
            break;
        }
    }
    // Reached from each branch above, so the note itself is released whatever was queued.
    note.noteOff(frame);
}

void SynthEngine::sustainPedal(bool down, int makeNoise)
{
    // Stored before the early returns, so the pedal state is right even when the rest does not
    // apply.
    sustainDown = down;
    if (getParameter(kArpOnId) > 0.01f || isSoloMode()) return;
    bool sampled = false;
    for (int layer = 0; layer < kLayerCount; ++layer)
        sampled = sampled || stepped(kLayerBaseId(layer)) == kSampledOscType;
    if (!sampled) return;

    for (Link* l = soundingHead; l != nullptr; l = l->next)
    {
        auto& n = *static_cast<XjLayeredNote*>(l);
        if (n.noteId <= 127) continue;
        // Pedal noises fade faster the longer they have sounded: 0.75 s up to an age of 0.25 s,
        // then 0.1875 / age, then 0.25 s. An age of 0.5 s gives 0.375 s, and the curve meets at
        // both limits.
        const float age = static_cast<float>(n.age) / sampleRate;
        float seconds = 0.75f;
        if (age > 0.75f)
            seconds = 0.25f;
        else if (age > 0.25f)
            seconds = 0.75f * 0.25f / age;
        n.kill(std::max(1, static_cast<int>(seconds * sampleRate)));
    }
    if (!down)
    {
        // Of several pedal-held notes of one key only the newest survives.
        for (Link* l = soundingTail; l != nullptr; l = l->previous)
        {
            auto& newer = *static_cast<XjLayeredNote*>(l);
            if (newer.mode != 0 || newer.stolen != 0 || newer.noteId > 127 || !newer.isKeySustained()) continue;
            for (Link* m = l->previous; m != nullptr; m = m->previous)
            {
                auto& older = *static_cast<XjLayeredNote*>(m);
                if (older.noteId == newer.noteId && older.mode == 0 && older.stolen == 0 && older.isKeySustained())
                    older.steal();
            }
        }
    }
    // Key 128 is the pedal going down and 129 coming up, each queued for five seconds at full
    // velocity.
    if (makeNoise != 0) queueNote(down ? 128 : 129, 1, static_cast<int>(5.0f * sampleRate), 127);
}

//==============================================================================
void SynthEngine::queueNoteEvents(int key, int arpValue, int velocity, int duration, int tag, void* originator,
                                  int sendOff, int delay, int maxOffDelay)
{
    // An arpeggiator note takes the arpeggiator's velocity and sounds for the gate's part of its length.
    float gate = 1.0f;
    if (tag == 35)
    {
        velocity = arpeggiator.mixVelocity(arpValue, velocity);
        gate = arpHost.getArpModulatedValue(Arpeggiator::kLengthId);
    }
    if (velocity > 0) eventQueue.push(makeNoteEvent(0x90, key, velocity, tag), delay, originator);
    // A positive velocity with sendOff at 0 queues the note-on alone; velocity 0 queues the
    // note-off alone.
    if (sendOff == 0 && velocity != 0) return;
    int offDelay = delay + static_cast<int>(static_cast<float>(duration) * gate);
    // The cap counts from now and includes the delay, not just the duration; 0 means no cap.
    if (maxOffDelay > 0) offDelay = std::min(offDelay, maxOffDelay);
    eventQueue.push(makeNoteEvent(0x80, key, 0, tag), offDelay, originator);
}

void SynthEngine::playFlourish(int key, int velocity, int layer, int offset)
{
    if (layer < 0 || layer >= kLayerCount) return;
    const int b = kLayerBaseId(layer);
    const FlourishTemplate* flourish = FlourishTemplate::get(stepped(b + 28));
    if (flourish == nullptr || key < 0 || key > 127) return;
    eventQueue.removeMatching(key, 52, 0x90);
    eventQueue.removeMatching(key, 53, 0x90);
    const int generation = ++flourishGeneration[key];
    // Frames per beat, for example 22050 at 44100 Hz and 120 beats a minute.
    const double spb = static_cast<double>(sampleRate) * 60.0 / static_cast<double>(getTempo());
    const double h = 1.0 / knobToSpeedRatio(getParameter(b + 29));
    const double stepLength = flourish->getStepLength();
    const int steps = flourish->getStepCount();
    for (int i = 0; i < steps; ++i)
    {
        const int w = flourish->getStep(i);
        if (w == FlourishTemplate::kRest || w == FlourishTemplate::kTie) continue;
        // Looks one step ahead, so a note lasts one step or, before a tie, two.
        const int n = i + 1 < steps && flourish->getStep(i + 1) == FlourishTemplate::kTie ? 2 : 1;
        const int onset =
            std::max(0, static_cast<int>(static_cast<int>(i * stepLength * spb) * h) - offset);
        // Taking off 1200 frames leaves a gap before the next step. At 22050 frames a beat,
        // quarter-beat steps and h at 1, a note lasts 4312 frames and the next begins at 5512.
        const int duration = static_cast<int>(static_cast<int>(n * stepLength * spb - 1200.0) * h);
        eventQueue.push(makeNoteEvent(0x90, key, w, 52, generation), onset, nullptr);
        eventQueue.push(makeNoteEvent(0x80, key, 0, 52), onset + duration, nullptr);
    }
    if (getParameter(b + 30) > 0.01f)
    {
        // The repeat falls where the step after the last would start, and carries the played
        // velocity instead of a step's.
        const int again =
            std::max(0, static_cast<int>(static_cast<int>(steps * stepLength * spb) * h) - offset);
        eventQueue.push(makeNoteEvent(0x90, key, velocity, 53, generation), again, nullptr);
    }
}

// Writes key and velocity pairs from the first sounding note that is unreleased and not the
// arpeggiator's, and returns their count, or 0 without such a note. The buffer needs room for 2 *
// capacity ints.
int SynthEngine::collectHeldKeys(int* pairs, int capacity, bool sort)
{
    for (Link* l = soundingHead; l != nullptr; l = l->next)
    {
        auto& n = *static_cast<XjLayeredNote*>(l);
        if (n.getTag() == 35 || n.released != 0) continue;
        int count = 0;
        for (int e = 0; e < n.legatoCount && count < capacity; ++e, ++count)
        {
            pairs[2 * count] = n.legatoStack[e].key;
            pairs[2 * count + 1] = n.legatoStack[e].velocity;
        }
        // An insertion sort by rising key that moves each velocity along with its key; unsorted,
        // the pairs keep the order of the legato stack.
        if (sort)
            for (int i = 1; i < count; ++i)
                for (int j = i; j > 0 && pairs[2 * j] < pairs[2 * j - 2]; --j)
                {
                    std::swap(pairs[2 * j], pairs[2 * j - 2]);
                    std::swap(pairs[2 * j + 1], pairs[2 * j - 1]);
                }
        return count;
    }
    return 0;
}
