/*
 * Makes a part's notes and their buffers ahead of use, then starts, bends, steals and frees them.
 * growVoiceResources does the making under voiceGrowthMutex, either on the calling thread or in a
 * pool job queued by requestVoiceGrowth, and publishes finished notes through notesMade. startNote
 * takes a note from notePool, sets it up and links it into the sounding list, which the stop, bend
 * and steal methods walk; freeNote unlinks it and gives it back. fillNotePool has to run first,
 * since growth and resizing return at once until notesAllocated is set.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartQueries.h"
#include "engine/part/SynthEngine.h"
#include "dsp/FaderTaper.h"
#include "dsp/SharedRandom.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
/** A layer's filter section: its offset in the layer and its two slots' type indexes. */
constexpr int kFilterSectionOffset = 300;
// Both indexes count from the section, so a layer's filter types lie at its base id + 313 and +
// 318.
constexpr int kFilter1TypeIndex = 13;
constexpr int kFilter2TypeIndex = 18;
/** The notes a part started quickly makes at once (0: not started quickly); finishQuickStart has the rest
    made in the background. */
thread_local int quickStartNotes = 0;
} // namespace

// The count is thread_local, so it affects only pools filled on the thread that called this. While
// on, it is at least 1, because 0 means a normal start.
void SynthEngine::setQuickStart(bool on, int notes)
{
    quickStartNotes = on ? std::max(notes, 1) : 0;
}

// Passing false keeps the caller from making notes: it reserves buffers for those already made and
// queues a job for the rest.
void SynthEngine::finishQuickStart()
{
    growVoiceResources(false);
}

// Makes the missing notes on the calling thread and returns when they are done. The count is
// compared first, so a part that owes nothing doesn't take the growth lock.
void SynthEngine::makeOwedNotes()
{
    if (!notesAllocated || voiceGrowthStopping.load()) return;
    if (notesMade.load(std::memory_order_acquire) >= wantedNoteCount()) return;
    growVoiceResources(true);
}

// The larger of the polyphony setting + 7 and the requested pool size, capped at the pool's
// capacity. A setting of 8 asks for 15 notes, while onNoteOnDispatched lets 9 unstolen ones sound,
// which leaves 6 for stolen notes that have not been freed yet.
int SynthEngine::wantedNoteCount()
{
    return std::min(std::max(stepped(2496) + 7, wantedPoolCount.load()), static_cast<int>(Pool::kCapacity));
}

void SynthEngine::buildNotePool()
{
    fillNotePool(Pool::kCapacity);
}

std::unique_ptr<XjLayeredNote> SynthEngine::createNote(int number)
{
    return std::make_unique<XjLayeredNote>(number);
}

// Fills the pool once; later calls return at the first test. The second test, under the lock,
// catches a caller that waited while another filled the pool. The mutex is static, so the parts of
// a process fill their pools one after another.
void SynthEngine::fillNotePool(int count)
{
    static std::mutex buildMutex;
    if (notesAllocated) return;
    std::lock_guard<std::mutex> guard(buildMutex);
    if (notesAllocated) return;
    const int filled = std::clamp(count, 1, static_cast<int>(Pool::kCapacity));
    const int madeNow = quickStartNotes > 0 ? std::min(filled, quickStartNotes) : filled;
    {
        // This lock must end with its block: growVoiceResources below locks the same mutex, which
        // is not recursive.
        std::lock_guard<std::mutex> growth(voiceGrowthMutex);
        for (int i = 0; i < madeNow; ++i)
            notes[i] = createNote(i);
        notesMade.store(madeNow, std::memory_order_release);
    }
    for (int i = 0; i < madeNow; ++i)
        notePool.addNote(notes[i].get());
    // Both are set before growVoiceResources is called, which returns early without notesAllocated
    // and reads wantedPoolCount for its target.
    wantedPoolCount = filled;
    notesAllocated = true;
    // Started quickly, the part is still being constructed: its other notes wait for finishQuickStart.
    if (madeNow == filled) growVoiceResources();
}

// Only ever adds notes to the pool. A smaller count lowers wantedPoolCount but takes no note out,
// and a larger one adds just the notes already made; with 8 in the pool, 10 made and a count of
// 12, two are added now.
void SynthEngine::resizeNotePool(int count)
{
    if (!notesAllocated) return;
    count = std::clamp(count, 1, static_cast<int>(Pool::kCapacity));
    wantedPoolCount = count;
    const int made = notesMade.load(std::memory_order_acquire);
    // The added notes sit in empty places, so sounding notes are left alone.
    for (int i = notePool.getCount(); i < std::min(count, made); ++i)
        notePool.addNote(notes[i].get());
}

bool SynthEngine::layerNeedsVoiceBank(int layer)
{
    return getParameter(kLayerBaseId(layer) + 26) > 0.01f;
}

bool SynthEngine::layerUsesModalFilter(int layer)
{
    const int section = kLayerBaseId(layer) + kFilterSectionOffset;
    return FilterModule::usesModalFilter(stepped(section + kFilter1TypeIndex)) ||
           FilterModule::usesModalFilter(stepped(section + kFilter2TypeIndex));
}

// Tells whether a slot's effect units still have to be reserved for this type. Units reserved at a
// lower rate than the present one count as missing: after 44100, a change to 48000 wants them
// again.
bool SynthEngine::effectUnitsWanted(int layer, int slot, int type)
{
    if (!FilterModule::usesEffectUnit(type)) return false;
    // The notes are reserved for together: the last one made tells for all.
    const int made = notesMade.load(std::memory_order_acquire);
    // The test for 0 comes first because notes[made - 1] would otherwise read index -1.
    return made == 0 ||
           notes[made - 1]->ownFilter[layer].module.reservedEffectUnitRate(slot, type) < getSampleRate();
}

bool SynthEngine::usesEffectUnitFilter()
{
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int section = kLayerBaseId(layer) + kFilterSectionOffset;
        if (FilterModule::usesEffectUnit(stepped(section + kFilter1TypeIndex)) ||
            FilterModule::usesEffectUnit(stepped(section + kFilter2TypeIndex)))
            return true;
    }
    return false;
}

bool SynthEngine::layerPlaysSamples(int layer)
{
    // Shared samples from 9000, then the presets, and the sampled type 10000.
    return stepped(kLayerBaseId(layer)) >= 9000;
}

// Brings notes, oscillators, buffers and streaming threads up to what the settings need. Notes
// already made get their buffers in either case; makeNotes decides whether missing notes are made
// here, one by one, or left to a queued job. It allocates and waits for a lock, so the audio
// thread goes through requestVoiceGrowth instead.
void SynthEngine::growVoiceResources(bool makeNotes)
{
    if (!notesAllocated) return;
    std::unique_lock<std::mutex> guard(voiceGrowthMutex);
    voiceGrowths.fetch_add(1, std::memory_order_relaxed);
    int wanted = 0;
    bool needsBank[kLayerCount];
    bool needsModal[kLayerCount];
    int slotTypes[kLayerCount][2];
    // Gathers the needs of all layers into locals, so that one pass of reserveBanks works from one
    // set of values. It is run again whenever the lock has been let go, since parameters may have
    // changed meanwhile.
    const auto readNeeds = [&]
    {
        wanted = wantedNoteCount();
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            needsBank[layer] = layerNeedsVoiceBank(layer);
            needsModal[layer] = layerUsesModalFilter(layer);
            const int section = kLayerBaseId(layer) + kFilterSectionOffset;
            slotTypes[layer][0] = stepped(section + kFilter1TypeIndex);
            slotTypes[layer][1] = stepped(section + kFilter2TypeIndex);
        }
    };
    readNeeds();
    const float rate = getSampleRate();
    const auto reserveBanks = [&](XjLayeredNote& note)
    {
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            if (needsBank[layer]) note.synthOsc[layer].reserveVoiceBank();
            FilterModule& module = note.ownFilter[layer].module;
            if (needsModal[layer]) module.reserveModalBuffers();
            for (int slot = 0; slot < 2; ++slot)
                if (FilterModule::usesEffectUnit(slotTypes[layer][slot]))
                    module.reserveEffectUnits(slot, slotTypes[layer][slot], rate);
        }
    };
    pinLayerSoundFonts();
    int made = notesMade.load(std::memory_order_relaxed);
    int oscsMade = sampledOscsMade.load(std::memory_order_relaxed);
    int sampledLayers = 0;
    for (int layer = 0; layer < kLayerCount; ++layer)
        sampledLayers += layerPlaysSamples(layer) ? 1 : 0;
    const bool playsSamples = sampledLayers > 0;
    // Each sampled layer of a note takes one oscillator. When the caller may not wait, only the notes made so
    // far get theirs now (a chord on them sounds in full); the rest come with the background job below.
    const int oscsWanted = makeNotes ? static_cast<int>(Pool::kCapacity)
                                     : std::min(static_cast<int>(Pool::kCapacity), made * sampledLayers);
    if (playsSamples)
        for (; oscsMade < oscsWanted; ++oscsMade)
        {
            // The loop goes on from sampledOscsMade, so existing oscillators keep their place. The
            // count is raised after the object is stored, and a reader that sees the new count
            // also sees the oscillator.
            sampledOscs[oscsMade] = std::make_unique<SampledWaveOsc>();
            sampledOscsMade.store(oscsMade + 1, std::memory_order_release);
        }
    // Sampled layers play their extra voices from the pooled oscillators' banks.
    if (std::find(std::begin(needsBank), std::end(needsBank), true) != std::end(needsBank))
        for (int i = 0; i < oscsMade; ++i)
            sampledOscs[i]->reserveVoiceBank();
    for (int i = 0; i < made; ++i)
        reserveBanks(*notes[i]);
    // The streaming threads serve the notes' sample streams, two per note, from the first time a layer
    // plays samples: a part that only synthesizes starts none.
    if (playsSamples) streamThreadsWanted = true;
    // Notes and sampled oscillators still to make, and the streaming threads, are made on a pool thread when the caller may not wait
    // for them (a multi read as an instance starts); the notes join the pool as they are made.
    if (!makeNotes)
    {
        // The threads are grown at the end of the note-making path, so a job is needed for them
        // even when no note is missing.
        if (made < wanted || streamThreadsWanted) requestVoiceGrowth();
        return;
    }
    // One note per hold of the lock: a parameter change off the audio thread waits for one note at most,
    // and reserves for the notes made so far; the next note is made to the settings as they are then.
    const int madeBefore = made;
    while (made < wanted && !voiceGrowthStopping.load(std::memory_order_relaxed))
    {
        // A note's number equals its index in notes. The buffers are reserved before the count is
        // raised, so a published note doesn't lack them.
        notes[made] = createNote(made);
        reserveBanks(*notes[made]);
        // Published one by one, complete: the audio thread reads only the notes below the count.
        notesMade.store(made + 1, std::memory_order_release);
        guard.unlock();
        guard.lock();
        readNeeds();
        // Another thread may have made notes while the lock was open. Going on with the old count
        // would replace a note that is already published, and destroy it while it may be sounding.
        made = notesMade.load(std::memory_order_relaxed);
    }
    // A setting changed while the notes were made reached only the later ones, and a change that found the
    // newest note ready asked for no growth of its own: the earlier notes get what it needs now.
    if (made > madeBefore)
    {
        readNeeds();
        for (int i = 0; i < made; ++i)
            reserveBanks(*notes[i]);
        if (std::find(std::begin(needsBank), std::end(needsBank), true) != std::end(needsBank))
            for (int i = 0; i < oscsMade; ++i)
                sampledOscs[i]->reserveVoiceBank();
    }
    // Two per note: 15 notes made ask for 30.
    if (streamThreadsWanted) ThreadPool::growSubPool(1, 2 * made);
}

// Decides whether a changed parameter can alter what the notes need, and grows them if so. The
// search ends at the first layer that matches. A layer's waveform counts only while sampled
// oscillators are missing or its font program differs from the pinned one, and a filter type only
// if it needs modal buffers or unreserved effect units.
void SynthEngine::voiceResourceParameterChanged(int id)
{
    bool sizing = id == 2496;
    for (int layer = 0; layer < kLayerCount && !sizing; ++layer)
    {
        const int section = kLayerBaseId(layer) + kFilterSectionOffset;
        sizing = id == kLayerBaseId(layer) + 25 || id == kLayerBaseId(layer) + 26 ||
                 (id == kLayerBaseId(layer) && sampledOscsMade.load() < Pool::kCapacity && layerPlaysSamples(layer)) ||
                 (id == kLayerBaseId(layer) && layerFontProgram(layer) != pinnedFontProgram[layer].load()) ||
                 ((id == section + kFilter1TypeIndex || id == section + kFilter2TypeIndex) &&
                  (FilterModule::usesModalFilter(stepped(id)) ||
                   effectUnitsWanted(layer, id == section + kFilter2TypeIndex ? 1 : 0, stepped(id))));
    }
    if (!sizing || !notesAllocated) return;
    // A document's values arrive one by one, and several size the notes: they grow once, at the end.
    if (isLoading())
    {
        voiceGrowthDeferred.store(true);
        return;
    }
    // Growing locks a mutex and allocates, which could hold up the audio thread, so there it is
    // only requested. Other threads do it themselves, and leave the missing notes to a job while
    // note making is deferred.
    if (isOnAudioThread())
        requestVoiceGrowth();
    else
        growVoiceResources(!noteMakingDeferred.load(std::memory_order_relaxed));
}

void SynthEngine::growDeferredVoiceResources()
{
    // The exchange reads and clears the flag in one step, so however many values asked during
    // loading, the notes grow once, and a request arriving afterwards sets it anew.
    if (!voiceGrowthDeferred.exchange(false)) return;
    if (isOnAudioThread())
        requestVoiceGrowth();
    else
        growVoiceResources(!noteMakingDeferred.load(std::memory_order_relaxed));
}

// While set, a parameter change off the audio thread still reserves buffers for the notes made,
// but queues the making of new ones.
void SynthEngine::setNoteMakingDeferred(bool deferred)
{
    noteMakingDeferred.store(deferred, std::memory_order_relaxed);
}

// Queues voiceGrowthJob for this part. The result is true when the job is queued or the request is
// held for later, and false when the part is stopping or the pool refuses it.
bool SynthEngine::requestVoiceGrowth()
{
    // Off the audio thread the queueing may wait for the pool's lock; on it a refused request is kept and
    // asked again from the next block, so that none is lost.
    // A part being taken down makes no more notes.
    if (voiceGrowthStopping.load()) return false;
    const bool onAudioThread = isOnAudioThread();
    // Holding applies off the audio thread only. Requests collapse into one flag, so several of
    // them lead to a single job when holdVoiceGrowth lets go.
    if (!onAudioThread && voiceGrowthHeld.load())
    {
        voiceGrowthRetry.store(true, std::memory_order_relaxed);
        return true;
    }
    const bool queued = ThreadPool::addJob(this, &SynthEngine::voiceGrowthJob, kThreadPriorityNormal, 0, true,
                                           !onAudioThread, voiceGrowthKey()) != 0;
    // A queued job reads the settings when it runs, so it also covers a retry noted earlier.
    if (queued)
        voiceGrowthRetry.store(false, std::memory_order_relaxed);
    else if (onAudioThread)
        voiceGrowthRetry.store(true, std::memory_order_relaxed);
    return queued;
}

// The held flag is stored before the retry is taken up. In the other order requestVoiceGrowth
// would find growth still held, note the retry again and queue nothing.
void SynthEngine::holdVoiceGrowth(bool held)
{
    voiceGrowthHeld.store(held);
    if (!held && voiceGrowthRetry.exchange(false)) requestVoiceGrowth();
}

// The order matters: the flag first refuses new requests and ends the note loop, then waiting jobs
// are removed, and last a running one is waited for. The job works on a plain pointer to this
// part, so this must return before the part is destroyed.
void SynthEngine::stopVoiceGrowth()
{
    // A job at work stops after its current note: the part is being taken down.
    voiceGrowthStopping.store(true);
    ThreadPool::removeJobs(&SynthEngine::voiceGrowthJob, this, voiceGrowthKey());
    ThreadPool::waitUntilAllThreadsIdle(voiceGrowthKey());
}

// The address of the part's own mutex differs from that of every other living part, so removing or
// waiting for jobs under this key leaves other parts' jobs alone.
uint64_t SynthEngine::voiceGrowthKey() const
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&voiceGrowthMutex));
}

void SynthEngine::voiceGrowthJob(void* part)
{
    static_cast<SynthEngine*>(part)->growVoiceResources();
}

void SynthEngine::initNoteTargets()
{
    // The targets themselves are registered by registerParameterTargets (and the envelope ones by the
    // product layer); these are the values the notes find before any parameter is applied.
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        LayerTargets& t = layerTargets[layer];
        // applyNoteVelocity multiplies by 1 - ampDepth, so a base of 0 takes nothing off the
        // level.
        t.ampDepth.base = 0.0f;
        t.level.base = 1.0f;
        filterSettings[layer].active = getParameter(kLayerBaseId(layer) + 300) > 0.01f ? 1 : 0;
    }
    pitchBendTarget.base = 0.5f;
    matrix.targetsChanged();
}

// Released and stolen notes count too, until freeNote takes them off the list.
int SynthEngine::countSoundingNotes() const
{
    int n = 0;
    for (Link* l = soundingHead; l != nullptr; l = l->next)
        ++n;
    return n;
}

// Notes are added at the tail, so a walk from soundingHead meets them in the order they started;
// the stealing loops in onNoteOnDispatched rely on this.
void SynthEngine::linkNote(XjLayeredNote& note)
{
    if (note.mode == 1) loopNoteMaySound = true;
    note.next = nullptr;
    note.previous = soundingTail;
    if (soundingTail != nullptr)
        soundingTail->next = &note;
    else
        soundingHead = &note;
    soundingTail = &note;
}

// A note that is not linked has no neighbours and is neither head nor tail, so the list stays as
// it is.
void SynthEngine::unlinkNote(XjLayeredNote& note)
{
    if (note.previous != nullptr)
        note.previous->next = note.next;
    else if (soundingHead == &note)
        soundingHead = note.next;
    if (note.next != nullptr)
        note.next->previous = note.previous;
    else if (soundingTail == &note)
        soundingTail = note.previous;
    note.next = note.previous = nullptr;
    // The flag is a hint: it may stay set after the last looping note has gone, as long as other
    // notes sound.
    if (soundingHead == nullptr) loopNoteMaySound = false;
}

// The note leaves the list before the pool can hand it out again. Unlinking also clears its next
// pointer, so a loop over the list must not step on from a note it has just freed.
void SynthEngine::freeNote(XjLayeredNote& note)
{
    unlinkNote(note);
    notePool.releaseNote(&note);
}

// Modes 0 and 2 only leave a request in pendingNoteStop. Mode 1 frees all notes at once. Modes 3
// to 5 let them end: 3 kills notes of mode 0 and steals the others, 4 does only the first and 5
// only the second. Other values do nothing.
void SynthEngine::stopNotes(int mode)
{
    if (mode == 0)
        pendingNoteStop.store(1);
    else if (mode == 2)
        pendingNoteStop.store(2);
    else if (mode == 1)
    {
        // Starts from the head each time, because freeNote clears the links of the note it takes
        // out.
        while (soundingHead != nullptr)
            freeNote(*static_cast<XjLayeredNote*>(soundingHead));
        // Sets the silence count to 40 seconds' worth of frames, 1920000 at 48000 Hz.
        silentFrames = static_cast<unsigned>(40.0f * sampleRate);
    }
    else if (mode >= 3 && mode <= 5)
    {
        for (Link* l = soundingHead; l != nullptr; l = l->next)
        {
            auto& note = *static_cast<XjLayeredNote*>(l);
            if (note.mode == 0 && mode != 5)
                note.kill(100);
            else if (note.mode != 0 && mode != 4)
                note.steal();
        }
    }
}

// Puts a note into the event queue as MIDI. Mode 2 sends only the note-off, mode 1 only the
// note-on, and other modes send both, the note-off length frames later. A negative key plays 60.
void SynthEngine::queueNote(int key, int mode, int length, int velocity)
{
    if (key < 0) key = 60;
    Vst2::VstMidiEvent midi{};
    midi.type = Vst2::kVstMidiType;
    midi.byteSize = sizeof(midi);
    midi.midiData[0] = static_cast<char>(0x90);
    // Keys above 127 are stored as negative bytes: 130 gives -3, which reads back as 253 through
    // unsigned char in keyByte.
    midi.midiData[1] = static_cast<char>(key > 127 ? 127 - key : key);
    midi.midiData[2] = static_cast<char>(velocity);
    midi.reserved2 = 54;
    Vst2::VstEvent event;
    std::memcpy(&event, &midi, sizeof(event));
    const int keyByte = static_cast<unsigned char>(midi.midiData[1]);
    eventQueue.removeMatching(keyByte, 54, 0x80);
    if (mode == 2)
    {
        reinterpret_cast<Vst2::VstMidiEvent*>(&event)->midiData[0] = static_cast<char>(0x80);
        eventQueue.push(event, 0, nullptr);
        return;
    }
    eventQueue.push(event, 0, nullptr);
    if (mode == 1) return;
    reinterpret_cast<Vst2::VstMidiEvent*>(&event)->midiData[0] = static_cast<char>(0x80);
    // A negative length stands for 4 seconds, which is 192000 frames at 48000 Hz.
    eventQueue.push(event, length < 0 ? static_cast<int>(4.0f * sampleRate) : length, nullptr);
}

// Sets the modulation sources for a new note. The alternating and step sources move on from their
// stored value, so a second call for the same note would skip a step.
void SynthEngine::setNoteSources(int key, int v, int voice)
{
    sources.constant.setValue(1.0f, -1);
    sources.constantBipolar.setValue(1.0f, -1);
    // Squared and divided by 127 * 127: velocity 127 gives 1, and 64 gives 4096 / 16129, about
    // 0.25.
    sources.velocity.setValue(static_cast<float>(v * v) / 16129.0f, voice);
    sources.alternating.setValue(sources.alternating.value < 0.5f ? 1.0f : 0.0f, voice);
    sources.alternatingUnipolar.setValue(sources.alternatingUnipolar.value < 0.5f ? 1.0f : 0.0f, voice);
    for (auto& r : sources.random)
        r.setValue(randomUnipolar(), voice);
    sources.randomUnipolar.setValue(randomUnipolar(), voice);
    // Runs from -0.25 at key 0 to 1.25 at key 127; key 60 gives about 0.46.
    sources.key.setValue(static_cast<float>(key) * 1.5f / 127.0f - 0.25f, voice);
    // step3 cycles through 0, 0.5 and 1, and step4 through 0, 1/3, 2/3 and 1. The limit of 1.1
    // leaves room for rounding, so a sum of thirds just above 1 is cut to 1 and does not wrap
    // early.
    float s3 = sources.step3.value + 0.5f;
    if (s3 > 1.1f) s3 = 0.0f;
    sources.step3.setValue(std::min(s3, 1.0f), voice);
    float s4 = sources.step4.value + 1.0f / 3.0f;
    if (s4 > 1.1f) s4 = 0.0f;
    sources.step4.setValue(std::min(s4, 1.0f), voice);
}

// Returns -1 when the envelope's sync switch is off; updateLayerEnvelopeLengths then uses a tempo
// of 60, at which a beat lasts one second.
float SynthEngine::layerEnvelopeSyncTempo(int layer, int envelope, float hostTempo)
{
    return getParameter(kLayerBaseId(layer) + (envelope == 0 ? 177 : 281)) > 0.01f ? hostTempo : -1.0f;
}

void SynthEngine::updateLayerEnvelopeLengths(int layer, float hostTempo)
{
    // The working list takes the layer's shape, its segment lengths at its own tempo, its loop switch
    // and, in groove mode, the groove its own parameters choose.
    for (int k = 0; k < 2; ++k)
    {
        Stage8* shape = layers[layer]->getEnvelopeShape(k == 0 ? 0 : 2);
        MultiModeEnvelopeInitializer& list = workLists[layer][k];
        if (shape == nullptr) continue;
        // The lengths, loop and groove are worked out in the layer's own list, not in the shape.
        // Without a shape the list keeps its earlier contents.
        list.copyFrom(*shape);
        const float synced = layerEnvelopeSyncTempo(layer, k, hostTempo);
        fillEnvelopeLengths(list, synced > 0.0f ? synced : 60.0f);
        const int base = kLayerBaseId(layer) + (k == 0 ? 166 : 270);
        list.loop = getParameter(base + 3) > 0.01f ? 1 : 0;
        list.mode = 0;
        applyEnvelopeGroove(list, base, base + 11);
    }
}

// Starts a note and returns it. Returns null if no note can be had, or if solo mode passes the key
// to a note already held, in which case the key does sound.
XjLayeredNote* SynthEngine::startNote(int key, int velocity, int frameOffset, int tag)
{
    const int v = velocityCurveValue(velocity);
    const float tempo = getTempo();
    const auto beats = static_cast<float>(getSongPosition());

    auto* note = static_cast<XjLayeredNote*>(notePool.acquireAndReset());
    if (note == nullptr)
    {
        // The pool is empty: first the voice limit is applied, which may mark notes as stolen,
        // then stealNote frees a stolen or released one for the second attempt. If only held notes
        // remain, the new key is dropped.
        onNoteOnDispatched(-1);
        if (!stealNote()) return nullptr;
        note = static_cast<XjLayeredNote*>(notePool.acquireAndReset());
        if (note == nullptr) return nullptr;
    }
    int voice = note->voiceIndex;
    if (isSoloMode() && tag == 0 && key < 128)
        for (Link* l = soundingHead; l != nullptr; l = l->next)
        {
            auto& other = *static_cast<XjLayeredNote*>(l);
            if (other.tag == 0 && other.released == 0)
            {
                // In solo mode the held note goes on sounding with the new key, so the sources
                // must be set for its voice and not for the one just acquired.
                voice = other.voiceIndex;
                break;
            }
        }
    if (key < 128)
    {
        setNoteSources(key, v, voice);
        updateBiasSources(key, voice);
    }

    // A phrase starts when no linked note is still unreleased. The new note is not linked yet, so
    // it doesn't count itself.
    bool startsPhrase = true;
    for (Link* l = soundingHead; l != nullptr; l = l->next)
        if (static_cast<XjLayeredNote*>(l)->released == 0) startsPhrase = false;

    const int octave = stepped(kLayerBase + 12);
    int layerKeys[kLayerCount];
    float freqs[kLayerCount];
    int glides[kLayerCount];
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        int layerKey = key;
        const int kt = stepped(b + 19);
        if (kt < 2 && stepped(b) != 10000 && key < 128) layerKey = 60;
        glides[layer] = 0;
        if (key < 128)
        {
            // With an octave of 2 and a value of 24 at b + 9, key 60 stays 60 - 24 + 0 + 24 = 60;
            // an octave of 3 gives 48. When kt is 1 this shift is skipped.
            if (kt != 1) layerKey = layerKey - stepped(b + 9) + (24 - 12 * octave) + 24;
            if (isLayerEnabled(layer))
            {
                lastLayerKey = layerKey;
                lastLayerVelocity = v;
            }
            if (getParameter(b + 10) > 0.01f)
            {
                const float g = getParameter(b + 13);
                // With g at 0.5 and 48000 Hz this is 4 * 24000 = 96000. With parameter 2522 on,
                // the first note of a phrase doesn't glide, only those that overlap a held one.
                glides[layer] = 4 * static_cast<int>(2.0f * g * g * sampleRate);
                if (getParameter(2522) > 0.5f && startsPhrase) glides[layer] = 0;
            }
        }
        layerKeys[layer] = layerKey;
        // The shift can take the key outside 0..127, so it is clamped for the table while
        // layerKeys keeps the unclamped value.
        freqs[layer] = tuningTable.frequency(std::clamp(layerKey, 0, 127), 0.0f, 1);
        updateLayerEnvelopeLengths(layer, tempo);
    }

    int offset = frameOffset;
    if (tag == 0 && triggerMode != 0)
    {
        if (triggerMode == 1)
        {
            // A transport without beats has no sixteenth grid: keep the event's frame.
            const int sixteenth = transport.samplesPerBeat / 4;
            // The remainder gives the distance to the next sixteenth: with 24000 samples per beat
            // and 15500 to the next beat, 15500 % 6000 = 3500.
            if (sixteenth > 0) offset = transport.samplesToNextBeat % sixteenth;
        }
        else if (triggerMode == 2)
            offset = transport.samplesToNextBeat;
        else if (triggerMode == 3)
            offset = transport.samplesToNextBar;
        if (timeScaled)
            offset = static_cast<int>(static_cast<float>(offset) *
                                      timeScaleFactor(stepped(PartQueries::kTimeScaleId)));
    }

    if (isSoloMode() && tag == 0 && key < 128)
        for (Link* l = soundingHead; l != nullptr; l = l->next)
        {
            auto& held = *static_cast<XjLayeredNote*>(l);
            if (held.tag != 0 || held.released != 0) continue;
            held.noteId = key;
            const bool retrigger = getParameter(2521) <= 0.5f;
            held.addLegatoNote(key, freqs, glides, v, retrigger, offset);
            arpeggiator.retriggerOnKey();
            // The note acquired above was never linked, so it goes straight back to the pool
            // without freeNote.
            notePool.releaseNote(note);
            if (retrigger) syncModEnvelopes(tempo, beats, offset);
            return nullptr;
        }

    // Reached only when no held note took the key over, so a solo takeover does not restart the
    // LFOs here.
    if (key < 128) restartLfosForNote(offset, startsPhrase);

    note->setTag(tag);
    note->noteId = key;
    note->startsPhrase = startsPhrase ? 1 : 0;
    note->setNoteIdentity(key, v);
    startingNoteOffset = offset;
    const float layerGain = startLayers(*note, layerKeys, freqs, v);
    prepareNoteFilters(*note, layerKeys);
    prepareNoteLayers(*note, layerKeys, freqs, v, offset, glides);
    if (layerGain != 1.0f) note->scaleVelocityGains(layerGain);
    applyNoteVelocity(*note, key, v);
    if (key < 128)
    {
        for (int layer = 0; layer < kLayerCount; ++layer)
            lastLayerFrequency[layer] = freqs[layer];
        // Before the note joins the sounding list: legato trigger modes look for other held notes.
        syncModEnvelopes(tempo, beats, offset);
    }
    linkNote(*note);
    // A note started while the pedal is down is sustained as well, unless latch mode is on.
    if (sustainDown && !latchMode) note->setSustain(1);
    const int poly = stepped(2503);
    if (poly != 999)
    {
        const int k = std::clamp(poly, 0, PartModSources::kLfoCount - 1);
        if (stepped(kLfoBase + 16 * k + 11) == 3) restartLfos(k, offset);
    }
    // Gives the new note the current bend; otherwise it would stay unbent until the wheel next
    // moves.
    applyPitchBend(*note);
    return note;
}

// Bends along the tuning table rather than by a fixed ratio, so steps of unequal size are
// followed. The note gets the bent frequency divided by that of its key; at the ends of the table
// the bend stops at key 0 or 127.
void SynthEngine::applyPitchBend(XjLayeredNote& note)
{
    const int k = std::clamp(note.getKey(), 0, 127);
    double s;
    int target;
    float fraction;
    if (bendAmount > 0.0)
    {
        // With a range of 2 and a bend of 0.75, s is 1.5: the target is one key up and the
        // fraction 0.5, halfway to the second key.
        s = stepped(2508) * bendAmount;
        const int i = static_cast<int>(s);
        target = k + i;
        fraction = static_cast<float>(s - i);
    }
    else
    {
        s = -(stepped(2509) * bendAmount);
        const int i = static_cast<int>(s);
        target = k - i;
        // The fraction is negative when bending down, which makes the code below take the next
        // lower key as neighbour.
        fraction = static_cast<float>(i - s);
    }
    const float base = tuningTable.frequency(k, 0.0f, 1);
    float bent = tuningTable.frequency(std::clamp(target, 0, 127), 0.0f, 1);
    if (fraction != 0.0f)
    {
        const int next = std::clamp(fraction > 0.0f ? target + 1 : target - 1, 0, 127);
        const float other = tuningTable.frequency(next, 0.0f, 1);
        // Interpolates the logarithms, so that equal wheel movements sound like equal pitch steps.
        bent = std::exp(std::log(bent) + std::fabs(fraction) * (std::log(other) - std::log(bent)));
    }
    note.setPitchFactor(base > 0.0f ? bent / base : 1.0f);
}

void SynthEngine::setPitchBend(int lsb, int msb)
{
    // The 14-bit value is centred on 8192: 0 gives -1, 8192 gives 0, and the highest, 16383, gives
    // 8191 / 8192, just short of 1.
    bendAmount = static_cast<double>(lsb + 128 * msb - 8192) / 8192.0;
    applyPitchBendToAll();
}

void SynthEngine::applyPitchBendToAll()
{
    for (Link* l = soundingHead; l != nullptr; l = l->next)
        applyPitchBend(*static_cast<XjLayeredNote*>(l));
}

void SynthEngine::resetPitchBend()
{
    // Tested before the bend is cleared. Mode 4 kills only notes of mode 0; the others keep
    // sounding, and their pitch factor is not reset here.
    if (bendAmount != 0.0) stopNotes(4);
    bendAmount = 0.0;
    bendPoint = -1;
    bendCurveCount = 0;
    bendValue = 8192.0;
    pitchBendValue = 8192.0f;
}


// Frees one note at once to make room: the oldest stolen or the oldest released one, whichever has
// the greater age, with a tie going to the stolen one. Held notes are left alone, and false means
// there was nothing else.
bool SynthEngine::stealNote()
{
    XjLayeredNote* oldestStolen = nullptr;
    XjLayeredNote* oldestReleased = nullptr;
    for (Link* l = soundingHead; l != nullptr; l = l->next)
    {
        auto* note = static_cast<XjLayeredNote*>(l);
        if (note->stolen != 0)
        {
            if (oldestStolen == nullptr || note->age > oldestStolen->age) oldestStolen = note;
        }
        else if (note->released != 0)
        {
            if (oldestReleased == nullptr || note->age > oldestReleased->age) oldestReleased = note;
        }
    }
    XjLayeredNote* chosen = oldestStolen;
    if (oldestReleased != nullptr && (chosen == nullptr || oldestReleased->age > chosen->age))
        chosen = oldestReleased;
    if (chosen == nullptr) return false;
    freeNote(*chosen);
    return true;
}

// Steals notes until the unstolen ones fit the limit. Released and pedal-held notes go first, held
// ones last, and already stolen notes are not counted. A negative limit means 1 in solo mode,
// otherwise the polyphony setting + 1.
void SynthEngine::onNoteOnDispatched(int limit)
{
    limit = arpVoiceLimit(limit);
    const bool solo = isSoloMode();
    auto keyReleased = [](const XjLayeredNote& n) { return n.released != 0 || n.isKeySustained(); };
    // In this mode a new note under the pedal steals every released or pedal-held note, and the
    // voice limit is not applied.
    if (stepped(2510) == 1 && sustainDown && !solo)
    {
        for (Link* l = soundingHead; l != nullptr; l = l->next)
        {
            auto& n = *static_cast<XjLayeredNote*>(l);
            if (n.stolen == 0 && keyReleased(n)) n.steal();
        }
        return;
    }
    if (limit < 0) limit = solo ? 1 : stepped(2496) + 1;
    int count = 0;
    for (Link* l = soundingHead; l != nullptr; l = l->next)
    {
        const auto& n = *static_cast<XjLayeredNote*>(l);
        // Notes with ids above 127 count only when the limit is 64 or more, so small limits are
        // left to the played keys.
        if (n.stolen == 0 && (n.noteId <= 127 || limit >= 64)) ++count;
    }
    int excess = count - limit;
    if (excess < 1) return;

    XjLayeredNote* best[3] = {};
    float weights[3] = {-1.0f, -1.0f, -1.0f};
    for (Link* l = soundingHead; l != nullptr && excess > 0; l = l->next)
    {
        auto& n = *static_cast<XjLayeredNote*>(l);
        if (n.stolen != 0) continue;
        // Once an unstolen note of another mode is met, only notes of mode 0 are stolen, in
        // starting order, and the search ends even if an excess remains.
        if (n.mode != 0)
        {
            for (Link* m = soundingHead; m != nullptr && excess > 0; m = m->next)
            {
                auto& o = *static_cast<XjLayeredNote*>(m);
                if (o.stolen == 0 && o.mode == 0)
                {
                    o.steal();
                    --excess;
                }
            }
            return;
        }
        if (!keyReleased(n)) continue;
        // Higher and older notes weigh more: key 72 at age 100 gives 7200 and goes before key 36
        // at age 150 with 5400.
        const float w = static_cast<float>(n.noteId) * static_cast<float>(n.age);
        int lowest = 0;
        for (int k = 1; k < 3; ++k)
            if (weights[k] < weights[lowest]) lowest = k;
        // Keeps the three heaviest by replacing the lightest. The weights start at -1, so even key
        // 0, which weighs 0, can take an empty place.
        if (w > weights[lowest])
        {
            weights[lowest] = w;
            best[lowest] = &n;
        }
    }
    // Steals the kept notes from the heaviest down, and stops as soon as the excess is gone.
    for (int round = 0; round < 3 && excess > 0; ++round)
    {
        int top = -1;
        for (int k = 0; k < 3; ++k)
            if (best[k] != nullptr && (top < 0 || weights[k] > weights[top])) top = k;
        if (top < 0) break;
        if (best[top]->stolen == 0)
        {
            best[top]->steal();
            --excess;
        }
        best[top] = nullptr;
    }
    // For a larger excess, the remaining released or pedal-held notes follow in starting order.
    for (Link* l = soundingHead; l != nullptr && excess > 0; l = l->next)
    {
        auto& n = *static_cast<XjLayeredNote*>(l);
        if (n.stolen == 0 && keyReleased(n))
        {
            n.steal();
            --excess;
        }
    }
    // Last resort: notes whose keys are still held, the earliest started first.
    for (Link* l = soundingHead; l != nullptr && excess > 0; l = l->next)
    {
        auto& n = *static_cast<XjLayeredNote*>(l);
        if (n.stolen == 0)
        {
            n.steal();
            --excess;
        }
    }
}
