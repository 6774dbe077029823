/*
 * Joins the arpeggiator to the synth part that owns it: the part's keys, pitch bend, event queue
 * and modulation values go out through the host object, and parameter changes, presets and
 * recordings come in. In each sub-block the audio thread first refreshes the modulated values,
 * then handles a restart, and then advances the loop note, whose pattern queues its steps as
 * tagged note events. Parameter changes pass through three stages: one may alter the value, one
 * applies it to the arpeggiator or the running loop, and one sets dependent parameters. Edits to
 * the pattern, groove or recording take the render lock, while slow work such as reading a file or
 * waiting for a writer stays outside it where the code can arrange that.
 */
#include "engine/part/SynthEngine.h"

#include "dsp/FaderTaper.h"
#include "engine/part/CLocaleFormat.h"
#include "foundation/HotPath.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cfloat>
#include <mutex>

namespace
{
constexpr int kSoloId = 2520;
constexpr int kPolyphonyId = 2496;
// Marks the events queued by queueArpNote, so that collectPendingNotes and startLoopNote can pick
// them out of the shared event queue.
constexpr int kArpTag = 35;

/** Holds a part's render lock for a scope (editor thread): the render only tries it, and skips the block. */
class RenderLockScope
{
public:
    explicit RenderLockScope(XjEngine& e) : engine(e) { engine.enterRenderLock(); }
    ~RenderLockScope() { engine.leaveRenderLock(); }
    // A copy would leave the render lock a second time when it is destroyed.
    RenderLockScope(const RenderLockScope&) = delete;
    RenderLockScope& operator=(const RenderLockScope&) = delete;

private:
    XjEngine& engine;
};

/** Appends each queued arpeggiator note-on as {key, velocity, 0}. */
class PendingNoteCollector : public VstEventVisitor
{
public:
    explicit PendingNoteCollector(Chord_NoMalloc& l) : list(l) {}
    void visit(int key, int velocity, int) override { list.add(key, velocity, 0); }

private:
    Chord_NoMalloc& list;
};
} // namespace

// Registration order of the arpeggiator's targets.
const int SynthEngine::kArpTargetIds[kArpTargetCount] = {
    Arpeggiator::kLengthId, Arpeggiator::kSwingId,    Arpeggiator::kSpeedId,
    Arpeggiator::kResetId,  Arpeggiator::kHumanizeId, Arpeggiator::kHumanizeVelocityId,
};

//==============================================================================
float SynthEngine::ArpHost::getArpModulatedValue(int id)
{
    // A registered target gives the modulated value. Other ids, and all ids before
    // registerArpTargets has run, fall back to the stored parameter held to 0..1.
    if (ModTarget* target = part.getArpTarget(id)) return target->getValue(-1);
    return std::clamp(part.getParameter(id), 0.0f, 1.0f);
}

void SynthEngine::ArpHost::collectHeldNotes(Chord_NoMalloc& chord, bool sorted)
{
    // Two ints per key, laid out as pairs: entry i sits at 2i and 2i + 1, so the array is twice
    // the chord's capacity.
    int pairs[2 * Chord_NoMalloc::kCapacity];
    const int count = part.collectHeldKeys(pairs, Chord_NoMalloc::kCapacity, sorted);
    for (int i = 0; i < count; ++i)
        chord.add(pairs[2 * i], pairs[2 * i + 1], 0);
}

void SynthEngine::ArpHost::queueArpNote(int pitch, int stepVelocity, int playedVelocity, int length, int offset,
                                        int latestEnd)
{
    part.queueNoteEvents(pitch, stepVelocity, playedVelocity, length, kArpTag, &part.arpeggiator, 1, offset,
                         latestEnd);
}

void SynthEngine::ArpHost::collectSoundingArpKeys(Chord_NoMalloc& sounding, Chord_NoMalloc& pending)
{
    // When the state lock is busy this adds nothing and its result is not looked at; the pending
    // notes are still collected.
    part.collectSoundingNotes(sounding);
    part.collectPendingNotes(pending);
}

bool SynthEngine::ArpHost::getArpLoopPosition(double& beats)
{
    const SlicedLoopOsc* loop = part.findActiveLoopOsc();
    // Without a running loop the caller's beats value is left untouched, so it may be read only
    // after a true result.
    if (loop == nullptr) return false;
    beats = loop->getPosition();
    return true;
}

void SynthEngine::ArpHost::startArpBendRamp(const ArpBendPoint* points, int count, int firstFrames, float bend)
{
    BendPoint curve[kBendCurveCapacity];
    // Points beyond the curve's capacity are dropped, and a negative count gives an empty curve.
    const int n = std::clamp(count, 0, kBendCurveCapacity);
    for (int i = 0; i < n; ++i)
        curve[i] = BendPoint{points[i].frame, points[i].value};
    part.setBendCurve(curve, n);
    part.bendValue = bend;
    // The bend is held to 14 bits and split into two 7-bit halves, low half first: 8192 becomes 0
    // and 64, 16383 becomes 127 and 127. The field above keeps the value with its fraction.
    const int v = std::clamp(static_cast<int>(bend), 0, 16383);
    part.setPitchBend(v % 128, v / 128);
    part.startBendCurve(firstFrames);
}

void SynthEngine::ArpHost::endArpBendRamp()
{
    // Only a glide's own ramp is ended: a bend the player holds stays.
    if (part.bendCurveCount > 0 || part.bendPoint >= 0) part.resetPitchBend();
}

bool SynthEngine::storeArpDefaults()
{
    // Runs while the part is built: only the base store, no reactions.
    for (int id = Arpeggiator::kFirstId; id <= Arpeggiator::kLastId; ++id)
        XjEngine::setParameter(id, Arpeggiator::getDefaultValue(id));
    return true;
}

void SynthEngine::registerArpTargets()
{
    // Registers the targets once only; later calls change nothing.
    if (arpTargetsRegistered) return;
    for (int i = 0; i < kArpTargetCount; ++i)
    {
        const int id = kArpTargetIds[i];
        XjString name;
        Arpeggiator::getParameterName(id - Arpeggiator::kFirstId, name, true);
        // The base starts from the stored parameter, so a target registered after a preset was set
        // begins at that setting.
        arpTargets[i].base = std::clamp(getParameter(id), 0.0f, 1.0f);
        matrix.targetsChanged();
        registerNamedTarget(&arpTargets[i], name.getText(), id);
        // Seeds the last seen value, so the first updateArpTargets reacts only to a change made
        // after registration.
        arpTargetValues[i] = arpTargets[i].getValue(-1);
    }
    // Set last: until the whole table is filled, getArpTarget answers null and updateArpTargets
    // does nothing.
    arpTargetsRegistered = true;
}

ModTarget* SynthEngine::getArpTarget(int id)
{
    if (!arpTargetsRegistered) return nullptr;
    for (int i = 0; i < kArpTargetCount; ++i)
        if (kArpTargetIds[i] == id) return &arpTargets[i];
    return nullptr;
}

NIMBRA_HOT_PATH void SynthEngine::updateArpTargets()
{
    // Compares each target with its value from the previous sub-block and passes on only what has
    // moved.
    if (!arpTargetsRegistered) return;
    for (int i = 0; i < kArpTargetCount; ++i)
    {
        const float value = arpTargets[i].getValue(-1);
        const float previous = arpTargetValues[i];
        // Stored before the comparison below; the reset case still needs the old value, which is
        // kept in previous.
        arpTargetValues[i] = value;
        if (value == previous) continue;
        switch (kArpTargetIds[i])
        {
        case Arpeggiator::kLengthId:
            arpeggiator.markRebuild();
            break;
        case Arpeggiator::kSwingId:
            arpeggiator.setSwing(value);
            break;
        case Arpeggiator::kSpeedId:
            if (SlicedLoopOsc* loop = findActiveLoopOsc()) loop->setSpeed(knobToSpeedRatio(value));
            break;
        case Arpeggiator::kResetId:
            // Fires on the rise through 0.05 only: 0.0 to 0.3 restarts, 0.3 to 0.6 does not, and
            // the value must fall to 0.05 or lower before it can fire again.
            if (previous <= 0.05f && value > 0.05f) arpeggiator.markRestart();
            break;
        // The humanize targets need no push from here; getArpModulatedValue reads them when asked.
        default:
            break;
        }
    }
}

NIMBRA_HOT_PATH void SynthEngine::onSubBlock(int frames)
{
    // The bend is centred here because beforeArpParameterSet only raises the flag when the
    // arpeggiator is switched.
    if (takeFlag(arpBendResetPending)) resetPitchBend();
    updateArpTargets();
    arpeggiator.advanceRecording();
    SlicedLoopOsc* loop = findActiveLoopOsc();
    // takeRestart stands first in the condition so that it is called in every sub-block, even when
    // no loop is sounding.
    if (arpeggiator.takeRestart() && loop != nullptr)
    {
        loop->restart();
        arpeggiator.resetPlayback();
    }
    // The loop note's pattern queues this sub-block's steps before the notes render. A pattern started at
    // the song position follows the host's transport when it jumps or loops.
    const bool songPhase = stepped(Arpeggiator::kPhaseId) == 1 && sampleRate > 0.0f;
    if (loop != nullptr && isArpeggiatorOn())
    {
        // The song position is applied before the advance, so the steps queued by this sub-block
        // start from the corrected place.
        if (songPhase) loop->followSongPosition(getSongPosition(), songBeatsPerFrame(), frames);
        loop->advance(frames, getTempo());
    }
    // So do the layers' groove loops.
    if (songPhase && layerGroove != nullptr)
        for (Link* l = soundingHead; l != nullptr; l = l->next)
            if (SlicedLoopOsc* groove = static_cast<XjLayeredNote*>(l)->grooveOsc; groove != nullptr)
                groove->followSongPosition(getSongPosition(), songBeatsPerFrame(), frames);
}

//==============================================================================
void SynthEngine::setArpPattern(const ArpPattern& pattern)
{
    // Held while the pattern is replaced, so the render cannot walk a half-changed one.
    const RenderLockScope lock(*this);
    arpeggiator.setPattern(pattern);
}

namespace
{
/** The arpeggiator's section as a preset document of its own. */
class ArpPresetDocument : public PresetReaderWriter
{
public:
    explicit ArpPresetDocument(SynthEngine& p) : part(p) {}
    int readPreset(ArchiveElement& root, int) override
    {
        // Covers both the reset and the read, so no block is rendered with the emptied pattern in
        // between.
        const RenderLockScope lock(part);
        // A preset is the whole arpeggiator: one without a pattern or groove leaves none of the last one's.
        part.getArpeggiator().resetPattern();
        // The same archive call serves both directions: false reads from the element, true in
        // writePreset writes to it.
        part.getArpeggiator().archive(root, false);
        return 1;
    }
    void writePreset(ArchiveElement& element, int, const char* rootName) override
    {
        element.writeStart(rootName);
        part.getArpeggiator().archive(element, true);
        element.writeEnd(rootName);
    }

private:
    SynthEngine& part;
};
constexpr const char* kArpPresetRoot = "Arp";
} // namespace

int SynthEngine::saveArpPreset(const char* path)
{
    ArpPresetDocument document(*this);
    return writePresetToFile(document, 0, path, kArpPresetRoot);
}

int SynthEngine::loadArpPreset(const char* path, bool signal)
{
    ArpPresetDocument document(*this);
    // A failed read returns 0 before parameter 1 is touched.
    if (readPresetFromFile(document, 0, path, kArpPresetRoot) == 0) return 0;
    // By now readPreset has released the render lock, so whatever this setting sets off does not
    // run under it.
    if (signal) setParameter(1, 1.0f);
    return 1;
}

void SynthEngine::setArpFeelGroove(const SliceSequence* groove, const char* name)
{
    const RenderLockScope lock(*this);
    arpeggiator.setFeelGroove(groove, name);
}

int SynthEngine::importArpFeelGroove(const XjString& path)
{
    // Read before the lock: the audio keeps playing the old groove while the file is read.
    const std::unique_ptr<SliceSequence> groove = SliceSequence::importMidiFile(path);
    if (groove == nullptr) return 0;
    // The sequence is owned here and freed on return, so the arpeggiator must not hold on to the
    // pointer it is given.
    setArpFeelGroove(groove.get(), path.getText());
    return 1;
}

void SynthEngine::startArpRecording(ArpeggiatorRecordingClient_API* client, int bars)
{
    ArpeggiatorRecorder& recorder = arpeggiator.getRecorder();
    {
        const RenderLockScope lock(*this);
        // Halting needs the lock so that it cannot fall in the middle of a rendered block. The
        // scope ends at once, and audio runs on with the recorder halted during the slower steps
        // that follow.
        recorder.halt();
    }
    // A writer of the last recording may still write its file: wait for it without holding up the audio.
    recorder.joinWriter();
    recorder.makeEventStore(); // outside the lock: the audio thread is not kept out while it is made
    const RenderLockScope lock(*this);
    // The lock is taken a second time for the start itself, once the old writer has finished and
    // the event store exists.
    arpeggiator.startRecording(client, bars);
}

void SynthEngine::resetArpRecording()
{
    const RenderLockScope lock(*this);
    arpeggiator.resetRecording();
}

void SynthEngine::resetArpToDefaults()
{
    {
        const RenderLockScope lock(*this);
        arpeggiator.resetToDefaults();
    }
    // Set after the inner scope has released the render lock, as in loadArpPreset.
    setParameter(1, 1.0f);
}

void SynthEngine::detachArpRecording(ArpeggiatorRecordingClient_API* client)
{
    // Not under the render lock: the detach waits for an audio pass that may be calling the client.
    arpeggiator.getRecorder().detach(client);
}

int SynthEngine::pollArpState(float& lastPosition, int* recordingState)
{
    // The recording state is optional: a null pointer skips it and the position is still polled.
    if (recordingState != nullptr) *recordingState = arpeggiator.getRecorder().getState();
    return arpeggiator.pollState(lastPosition);
}

//==============================================================================
int SynthEngine::arpVoiceLimit(int limit)
{
    // A limit of zero or more is kept as given. Only a negative one is replaced, and only while
    // the arpeggiator is on.
    if (limit >= 0 || !isArpeggiatorOn()) return limit;
    // Solo gives 2 voices; otherwise it is the polyphony step plus 2, so a step of 6 gives 8.
    return getParameter(kSoloId) > 0.5f ? 2 : stepped(kPolyphonyId) + 2;
}

NIMBRA_HOT_PATH XjLayeredNote* SynthEngine::findLoopNote() const
{
    // Saves walking the list when no loop note can be there; startLoopNote raises the flag.
    if (!loopNoteMaySound) return nullptr;
    for (Link* l = soundingHead; l != nullptr; l = l->next)
    {
        auto* note = static_cast<XjLayeredNote*>(l);
        // Mode 1 is the mark set by startLoopNote. A stolen note is passed over, so a newer loop
        // note behind it in the list can be found.
        if (note->mode == 1 && note->stolen == 0) return note;
    }
    return nullptr;
}

NIMBRA_HOT_PATH SlicedLoopOsc* SynthEngine::findActiveLoopOsc() const
{
    XjLayeredNote* note = findLoopNote();
    // The note may still be in the list after its loop has stopped, so the oscillator is asked as
    // well. The pointer belongs to the note and should be looked up afresh rather than stored.
    return note != nullptr && note->loopOsc.isRunning() ? &note->loopOsc : nullptr;
}

double SynthEngine::activeLoopIndex()
{
    // -1.0 stands for no position, both when the arpeggiator is off and when no loop runs.
    if (!isArpeggiatorOn()) return -1.0;
    const SlicedLoopOsc* loop = findActiveLoopOsc();
    return loop != nullptr ? loop->getPosition() : -1.0;
}

double SynthEngine::songTempo()
{
    // The transport's tempo counts only while the transport is marked valid; otherwise the part's
    // own tempo is used.
    return transportValid != 0 ? static_cast<double>(transport.tempo) : static_cast<double>(getTempo());
}

double SynthEngine::songBeatsPerFrame()
{
    // Guards the division below. At 120 beats a minute and 48000 frames a second the result is 2 /
    // 48000, about 0.0000417 beats per frame.
    if (sampleRate <= 0.0f) return 0.0;
    // The position runs at the part's own (time-scaled) tempo.
    return songTempo() / 60.0 / sampleRate;
}

double SynthEngine::getSongPosition()
{
    const double position = XjEngine::getSongPosition();
    // The base position belongs to the start of the block, so the first sub-block needs no offset.
    // Later ones add 128 frames each: at 120 beats a minute and 48000 Hz, index 3 adds 384 frames
    // or 0.016 beats.
    if (subBlockIndex == 0 || sampleRate <= 0.0f) return position;
    // The offset into the block runs at the position's own rate, or the position would fall back at the next block.
    return position + songBeatsPerFrame() * subBlockIndex * 128.0;
}

//==============================================================================
bool SynthEngine::collectSoundingNotes(Chord_NoMalloc& list)
{
    // The audio thread asks for this: it only tries the state lock, which a reading thread may hold long.
    std::unique_lock<std::recursive_mutex> lock(getStateLock(), std::try_to_lock);
    // False means the list was not touched, which differs from true with nothing added, when no
    // matching note sounds.
    if (!lock.owns_lock()) return false;
    for (Link* l = soundingHead; l != nullptr; l = l->next)
    {
        auto& note = *static_cast<XjLayeredNote*>(l);
        // Loop notes have mode 1 and are left out: they drive the pattern and are not among the
        // notes it plays.
        if (note.mode == 0) list.add(note.noteId, note.getKey(), 0);
    }
    return true;
}

void SynthEngine::collectPendingNotes(Chord_NoMalloc& list)
{
    PendingNoteCollector collector(list);
    // 0x90 is the MIDI note-on status, so queued note-offs are not collected. The visitor lives on
    // the stack and is used only during this call.
    eventQueue.forEachMatching(-1, kArpTag, 0x90, collector);
}

//==============================================================================
void SynthEngine::startLoopNote(XjLayeredNote& note)
{
    // Clears the note-ons and note-offs still queued by an earlier pattern, so that none of them
    // plays into the new one.
    eventQueue.removeMatching(-1, kArpTag, 0x90);
    eventQueue.removeMatching(-1, kArpTag, 0x80);
    note.mode = 1;
    // Must be set along with the mode, or findLoopNote would return null and the loop would never
    // be advanced.
    loopNoteMaySound = true;
    arpeggiator.resetPlayback();
    // With the phase parameter at 1 the loop starts at the current song position, otherwise at its
    // own beginning.
    const double phase = stepped(Arpeggiator::kPhaseId) == 1 ? getSongPosition() : 0.0;
    // Step count times step length: 16 steps of 0.25 give a loop length of 4.
    const double length = static_cast<double>(arpeggiator.getStepCount()) * arpeggiator.getStepLength();
    // Takes the modulated speed, so a modulation already in force counts from the first step;
    // updateArpTargets pushes later changes.
    const float speed = knobToSpeedRatio(arpHost.getArpModulatedValue(Arpeggiator::kSpeedId));
    note.loopOsc.startLoop(sampleRate, &arpeggiator, phase, length, speed, &arpeggiator.getGrooveState(),
                           stepped(Arpeggiator::kPlayId));
}

//==============================================================================
void SynthEngine::beforeArpParameterSet(int id, float& value)
{
    switch (id)
    {
    case Arpeggiator::kOnOffId:
        // Acts only on a real switch: moving from 0.4 to 0.9 while the arpeggiator is on leaves
        // the notes alone.
        if ((value > 0.01f) != isArpeggiatorOn())
        {
            // Kill every note at the next render; the bend is centred on the audio thread there.
            stopNotes(2);
            arpBendResetPending.store(true);
        }
        break;
    case Arpeggiator::kSpanId:
        // Rewrites the caller's value through the reference, so the span ends up between 1 and the
        // longest pattern length.
        value = intToParam(std::clamp(paramToInt(value), 1, arpeggiator.getMaxPatternLength()));
        break;
    case Arpeggiator::kClockId:
    {
        // The parameter still holds its old value at this stage, which is what makes the ratio of
        // old to new possible.
        const float oldBeats = Arpeggiator::clockBeats(getParameter(id));
        const float newBeats = Arpeggiator::clockBeats(value);
        // Going from 0.5 to 0.25 beats rescales by 2. The test for a positive new value keeps the
        // division from meeting zero.
        if (newBeats > 0.0f && oldBeats != newBeats) arpeggiator.rescalePattern(oldBeats / newBeats);
        break;
    }
    default:
        break;
    }
}

void SynthEngine::afterArpParameterSet(int id)
{
    // Only swing has dependent parameters. The ones set below have other ids, so they do not start
    // this again.
    if (id != Arpeggiator::kSwingId) return;
    setParameter(Arpeggiator::kSnapStrengthId, 1.0f);
    setParameter(Arpeggiator::kSnapToGridId, 1.0f);
    setParameter(Arpeggiator::kFeelGrooveId, 0.0f);
}

void SynthEngine::applyArpParameter(int id, float value)
{
    // Done for every id, including those with no case below.
    arpeggiator.markRebuild();
    SlicedLoopOsc* loop = findActiveLoopOsc();
    switch (id)
    {
    case Arpeggiator::kSpeedId:
        if (loop != nullptr) loop->setSpeed(knobToSpeedRatio(std::clamp(value, 0.0f, 1.0f)));
        break;
    case Arpeggiator::kPlayId:
        if (loop != nullptr) loop->setPlayMode(paramToInt(value));
        break;
    case Arpeggiator::kResetId:
        // Looks at the new value alone, not at a rise: each setting above 0.01 asks for a restart,
        // unlike the modulated path in updateArpTargets.
        if (value > 0.01f) arpeggiator.markRestart();
        break;
    case Arpeggiator::kSwingId:
        arpeggiator.setSwing(std::clamp(value, 0.0f, 1.0f));
        break;
    case Arpeggiator::kSnapToGridId:
        arpeggiator.getGrooveState().snapToGrid = value > 0.01f;
        break;
    case Arpeggiator::kSnapStrengthId:
        // Maps 0..1 onto 0.5..1: 0 gives 0.5, 0.5 gives 0.75, and the 1.0 set after a swing change
        // gives full strength.
        arpeggiator.getGrooveState().snapStrength = (std::clamp(value, 0.0f, 1.0f) + 1.0f) * 0.5f;
        break;
    default:
        break;
    }
}

//==============================================================================
const char* SynthEngine::getParameterName(int id, XjString& text)
{
    if (!Arpeggiator::isArpId(id)) return XjSynthEngine::getParameterName(id, text);
    // The arpeggiator numbers its names from zero, so the first id is subtracted.
    Arpeggiator::getParameterName(id - Arpeggiator::kFirstId, text, false);
    return text.getText();
}

void SynthEngine::getParameterDisplay(int id, XjString& text, float value)
{
    if (id != Arpeggiator::kSpeedId)
    {
        XjSynthEngine::getParameterDisplay(id, text, value);
        return;
    }
    // FLT_MIN is the marker for "no value given" and selects the current setting; a plain 0 is
    // shown as a real value.
    if (value == FLT_MIN) value = getParameter(id);
    text = "";
    // The text is emptied first because this call appends. The knob position, not the ratio, picks
    // the precision: two decimals from 0.5 up, three below, where the ratio gets finer detail.
    appendFormatC(text, value >= 0.5f ? "%.2f" : "%.3f", static_cast<double>(knobToSpeedRatio(value)));
}
