/*
 * Plays timed patterns along two separate paths. With an Arpeggiator, startLoop sets a position in
 * beats and advance sends the due steps to that arpeggiator. With a Loop, startLoop copies it into
 * workLoop, lays its steps out in frames in playList, and renderBlock then runs renderFrame once
 * per frame to start steps and render voices. Play list times are frames at tempoAtBuild,
 * converted to the current tempo by tempoAtBuild / tempoNow. stepIndex and countdown hold the next
 * step and the frames left until it; a state below 0 means that no loop plays.
 */
#include "content/groove/SlicedLoopOsc.h"

#include "content/groove/Arpeggiator.h"
#include "content/groove/AudioClip.h"
#include "dsp/SharedRandom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
/** The bundle of one group that an oscillator without a bundle of its own renders into. */
EditGroupBundle& defaultBundle()
{
    static EditGroupBundle bundle(1);
    return bundle;
}
/** The step of x's channel that continues x (begins within 2 ticks of its end) when x merges on; -1 when none. */
int mergeSuccessor(const SliceSequence& sequence, int x, int stepCount)
{
    const SliceSequenceStep& step = sequence.steps[static_cast<size_t>(x)];
    if (step.merge == 0) return -1;
    for (int i = 1; i < stepCount; ++i)
    {
        // The first match in step order wins. With an end of 480, a begin from 478 to 482 counts
        // as continuing. The search starts at index 1, so the first step of the pattern is not
        // taken as a continuation.
        const SliceSequenceStep& other = sequence.steps[static_cast<size_t>(i)];
        if (i != x && other.channel == step.channel && std::abs(other.begin - step.end) < 3) return i;
    }
    return -1;
}

/** Whether x continues a merging step of its channel that ends within 2 ticks of x's begin. */
bool hasMergePredecessor(const SliceSequence& sequence, int x, int stepCount)
{
    const SliceSequenceStep& step = sequence.steps[static_cast<size_t>(x)];
    for (int i = 0; i < stepCount; ++i)
    {
        const SliceSequenceStep& other = sequence.steps[static_cast<size_t>(i)];
        if (i != x && other.channel == step.channel && other.merge != 0 && std::abs(other.end - step.begin) < 3)
            return true;
    }
    return false;
}
} // namespace

// A rate of 0 or less becomes 44100, because the play list and the beat conversions divide by the
// output rate.
SlicedLoopOsc::SlicedLoopOsc(float hz, float rate, int analysis, int randomize)
    : analysisOnly(analysis), randomizeAllowed(randomize)
{
    frequency = baseFrequency = hz;
    sampleRate = outputRate = rate > 0.0f ? rate : 44100.0f;
    // Made here, off the audio thread, so that a first nextSample never builds it.
    defaultBundle();
}

// Event 3 goes out once: the callback is dropped afterwards, so a second stop is silent. Neither
// the play state nor the voices change here; clear does that.
void SlicedLoopOsc::stop()
{
    if (callback != nullptr) callback->onSequenceEvent(3, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, sourceLoop);
    callback = nullptr;
}

// Returns 1 when playback is over, 0 otherwise. The first element of each voice list is enough to
// tell silence, since rebuildVoiceLists closes both lists with -1. A loop that has ended still
// counts as playing while a voice is listed.
int32_t SlicedLoopOsc::getPlayState()
{
    const bool silent = playingVoices[0] < 0 && releasingVoices[0] < 0;
    return (state < 0 || ended != 0) && silent ? 1 : 0;
}

// Renders a block of one frame with release 0, so releaseState has no effect on this path, unlike
// in render.
void SlicedLoopOsc::nextSample(float& left, float& right)
{
    if (editGroups == nullptr) editGroups = &defaultBundle();
    left = right = 0.0f;
    renderBlock(&left, &right, 1, 0);
    lastLeft = left;
    lastRight = right;
}

void SlicedLoopOsc::render(float* left, float* right, int frames, float, float, float, int, const float*)
{
    if (frames <= 0) return;
    std::fill_n(left, frames, 0.0f);
    if (right != left) std::fill_n(right, frames, 0.0f);
    if (editGroups == nullptr) editGroups = &defaultBundle();
    if (right == left)
    {
        // A one-channel block: the two sides are mixed into it.
        float scratch[EditGroup::kBlockFrames];
        // The right side goes through a scratch buffer of kBlockFrames, so a longer block is cut
        // into pieces. Averaging keeps the level: 0.8 on the left and 0.4 on the right give 0.6.
        for (int done = 0; done < frames;)
        {
            const int n = std::min(frames - done, EditGroup::kBlockFrames);
            std::fill_n(scratch, n, 0.0f);
            renderBlock(left + done, scratch, n, releaseState);
            for (int i = 0; i < n; ++i)
                left[done + i] = 0.5f * (left[done + i] + scratch[i]);
            done += n;
        }
    }
    else
        renderBlock(left, right, frames, releaseState);
    lastLeft = left[frames - 1];
    lastRight = right[frames - 1];
}

float SlicedLoopOsc::generate()
{
    float left = 0.0f;
    float right = 0.0f;
    nextSample(left, right);
    return left;
}

void SlicedLoopOsc::makePlayers()
{
    if (players == nullptr) players = std::make_unique<SlicePlayer[]>(kVoices);
}

const SlicePlayer& SlicedLoopOsc::getVoice(int i) const
{
    static const SlicePlayer idle;
    return players != nullptr ? players[static_cast<size_t>(i)] : idle;
}

// Grows the working copy and the play list to the size of this loop ahead of startLoop. Capacity
// is only raised here, so calling it for several loops leaves room for the largest.
void SlicedLoopOsc::reserve(const Loop& loop)
{
    makePlayers();
    const size_t steps = loop.sequence != nullptr ? loop.sequence->steps.size() : 0;
    workLoop.slices.reserve(loop.slices.size());
    if (workLoop.sequence == nullptr) workLoop.sequence = std::make_unique<SliceSequence>(1);
    workLoop.sequence->steps.reserve(steps);
    workLoop.name = XjString(loop.name.getText(), static_cast<uint32_t>(loop.name.getLength() + 1));
    if (playList.size() < steps + 1) playList.resize(steps + 1);
}

void SlicedLoopOsc::startLoop(float rate, Arpeggiator* arp, double phase, double lengthBeats, float ratio,
                              const ArpGrooveState* grooveState, int mode)
{
    sampleRate = rate;
    arpeggiator = arp;
    groove = grooveState;
    startPhase = phase;
    length = lengthBeats;
    // The position lies within the pattern; a phase beyond its length wraps.
    position = lengthBeats > 0.0 ? std::fmod(phase, lengthBeats) : 0.0;
    // fmod keeps the sign of the phase, so a negative one needs a length added: in a pattern of 4
    // beats, phase 5 gives 1, and phase -1 gives -1 and then 3.
    if (position < 0.0) position += lengthBeats;
    speed = ratio;
    playMode = mode;
    running = true;
    stopRequested = false;
    songFollowed = false;
    chaosNext = -1;
    chaosRandomStart = position <= 0.0;
}

void SlicedLoopOsc::followSongPosition(double songBeats, double songBeatsPerFrame, int frames)
{
    // The arpeggiator's pattern runs; otherwise a loop's play list may.
    const bool playList = !running && state >= 0;
    if ((!running && !playList) || !std::isfinite(songBeats) || !std::isfinite(songBeatsPerFrame)) return;
    // The first call only records where the song should be next. Later calls compare the song with
    // that forecast and move the pattern when they differ by more than kSongJumpBeats. The
    // forecast is renewed from the song's own position on each call, so small differences do not
    // add up.
    if (songFollowed && std::fabs(songBeats - expectedSongBeats) > kSongJumpBeats)
    {
        if (playList)
            moveToSongPosition(songBeats, songBeatsPerFrame);
        else if (length > 0.0)
        {
            position = std::fmod(songBeats, length);
            if (position < 0.0) position += length;
            chaosNext = -1;
            chaosRandomStart = false;
        }
    }
    songFollowed = true;
    expectedSongBeats = songBeats + songBeatsPerFrame * frames;
}

void SlicedLoopOsc::requestStop()
{
    stopRequested = true;
    running = false;
}

void SlicedLoopOsc::clear()
{
    arpeggiator = nullptr;
    groove = nullptr;
    startPhase = 0.0;
    position = 0.0;
    length = 0.0;
    speed = 1.0f;
    playMode = 0;
    running = false;
    stopRequested = false;
    // Loop playback stops too; the voices fall silent.
    state = -1;
    ended = 1;
    for (int v = 0; v < kVoices; ++v)
        voiceState[v] = 0;
    // The lists are derived from voiceState, so they must be rebuilt after it is zeroed; otherwise
    // getPlayState would still see sounding voices.
    rebuildVoiceLists();
}

void SlicedLoopOsc::advance(int frames, double tempo)
{
    if (!running || arpeggiator == nullptr || frames <= 0 || !(sampleRate > 0.0f)) return;
    // At 120 BPM, speed 1 and 48000 Hz this is 1/24000 beat per frame. The pattern length is read
    // again on each call, so a position beyond a pattern that has become shorter is wrapped below.
    const double beatsPerFrame = tempo * speed / 60.0 / sampleRate;
    length = arpeggiator->getPatternBeats();
    if (!(beatsPerFrame > 0.0) || !(length > 0.0)) return;
    if (position >= length) position = std::fmod(position, length);
    if (playMode == 1)
    {
        advanceChaos(frames, beatsPerFrame);
        return;
    }

    const double ticksPerQuarter = arpeggiator->getTicksPerQuarter();
    const double framesPerStep = arpeggiator->getFramesPerStep();
    const double halfFrame = 0.5 * beatsPerFrame;
    double from = position;
    double framesDone = 0.0;
    // Each pass covers the rest of the loop or of the stretch, whichever ends first; a loop shorter
    // than a frame still ends after a bounded number of passes.
    for (int pass = 0; framesDone < frames && pass < 4096; ++pass)
    {
        // With a length of 4 beats, a position of 3.99, 512 frames and 1/24000 beat per frame, 240
        // frames remain to the end. The first pass covers those and wraps, the second covers the
        // other 272 from beat 0, and the position ends near 0.0113.
        const double framesLeft = frames - framesDone;
        const double framesToEnd = (length - from) / beatsPerFrame;
        const bool wraps = framesToEnd <= framesLeft;
        const double to = wraps ? length : from + framesLeft * beatsPerFrame;
        ArpPattern::Step step;
        for (int i = 0; arpeggiator->getStep(i, step); ++i)
        {
            const double beat = static_cast<double>(step.begin) / ticksPerQuarter;
            // The window is shifted back by half a frame, so that a step on a sub-block boundary falls in
            // exactly one sub-block whatever the rounding of the running position.
            if (beat < from - halfFrame || beat >= to - halfFrame) continue;
            const int offset = std::max(0, static_cast<int>(framesDone + (beat - from) / beatsPerFrame + 0.5));
            if (offset >= frames) continue;
            // The step's length in frames: 240 ticks at 480 per quarter are half a beat, which is
            // 12000 frames at 1/24000 beat per frame. The start below is the step's share of the
            // pattern's length, scaled to framesPerStep times the step count.
            const double stepFrames = static_cast<double>(step.end - step.begin) / ticksPerQuarter / beatsPerFrame;
            const auto start = static_cast<int64_t>(beat / length * framesPerStep * arpeggiator->getStepCount());
            arpeggiator->onSequenceEvent(step.code, step.velocity, static_cast<int>(stepFrames), start, offset);
        }
        if (!wraps)
        {
            from = to;
            break;
        }
        framesDone += std::max(framesToEnd, 0.0);
        from = 0.0;
        if (playMode == 2)
        {
            // Once: the pattern plays a single time.
            running = false;
            // Leaving here stores position 0, so the rest of the stretch stays empty and later
            // calls return at the running check.
            break;
        }
    }
    position = from;
}

//==============================================================================
void SlicedLoopOsc::setSampleRates(float hz, float rate)
{
    frequency = hz;
    outputRate = rate > 0.0f ? rate : 44100.0f;
    sampleRate = outputRate;
}

// Without a callback the base is 120. The factor applies in both cases, so a factor of 0.5 then
// gives 60.
float SlicedLoopOsc::tempo()
{
    const float base = callback != nullptr ? callback->getTempo() : 120.0f;
    return base * tempoFactor;
}

// Index entryCount is valid too: it is the closing entry, whose time is the length of the loop.
const SlicedLoopOsc::PlayEntry* SlicedLoopOsc::getEntry(int i) const
{
    return i >= 0 && i <= entryCount && i < static_cast<int>(playList.size()) ? &playList[static_cast<size_t>(i)]
                                                                              : nullptr;
}

// The callback, groove settings and tempo factor must be set before makeWorkLoop, because tempo
// and the groove shift are computed from them. The address of the caller's loop is kept for the
// callback and for reapplyGroove, so that loop must outlive playback. False means that nothing was
// started: the play list was refused or the start could not be reached.
bool SlicedLoopOsc::startLoop(const Loop& loop, float velocity, int startFrame,
                              const TimeSignatureChoice* timeSignature, SequenceCallback* cb, int firstEntry,
                              float factor, const GrooveSettings* grooves, int mode, bool reverse, bool legato)
{
    makePlayers();
    loopPlayMode = mode;
    callback = cb;
    grooveSettings = grooves;
    velocityScale = velocity;
    tempoFactor = factor;
    sourceLoop = &loop;

    songFollowed = false;
    makeWorkLoop(loop, timeSignature, legato);
    if (!buildPlayList(workLoop, false)) return false;
    playReversed = reverse;
    if (reverse) mirrorPlayList();
    // Random mode draws a sounding entry; otherwise an index outside the entries falls back to 0.
    // A positive startFrame sought below replaces this choice, while 0 or less keeps it.
    const int at = mode == 1 ? randomSoundingEntry(firstEntry) : firstEntry >= 0 && firstEntry < entryCount ? firstEntry : 0;
    if (at > 0 && !seek(static_cast<int>(playList[static_cast<size_t>(at)].time))) return false;
    // A fill skips its lead-in. With a lead-in of 2000 frames, seek(2000) leaves the first entry
    // with lead-in 0, time 2000 and countdown 0, so it sounds at once and the next step keeps its
    // distance.
    if (seek(workLoop.fill != 0 ? static_cast<int>(playList[0].leadIn) : startFrame)) return true;
    // A fill that cannot reach its start plays nothing.
    if (workLoop.fill != 0) state = -1;
    return false;
}

void SlicedLoopOsc::makeWorkLoop(const Loop& loop, const TimeSignatureChoice* timeSignature, bool legato)
{
    // The working copy carries the transforms; the caller's loop stays as it is.
    workLoop.copyFrom(loop, nullptr, false);
    workLoop.fillHold = loop.fillHold;
    // The time signature comes before the groove, so that the groove acts on the steps as they are
    // re-laid.
    if (timeSignature != nullptr && workLoop.sequence != nullptr)
        workLoop.sequence->applyTimeSignatureVariant(timeSignature);
    const double shift = grooveSettings != nullptr ? grooveSettings->getShiftBeats(tempo()) : 0.0;
    applyGroove(workLoop, grooveSettings, shift, legato);
}

bool SlicedLoopOsc::reapplyGroove(const TimeSignatureChoice* timeSignature, int, float, bool legato)
{
    if (sourceLoop == nullptr || state < 0) return false;
    // The position has to be taken before the play list is rebuilt, since it is computed from the
    // old entries. The rebuild keeps the sounding voices. If the new pattern is shorter, the
    // position wraps: 50000 frames into a loop of 44100 becomes 5900. When the rebuild is refused,
    // state stays -1 and the loop stops.
    const int at = getFramesIntoLoop();
    makeWorkLoop(*sourceLoop, timeSignature, legato);
    tempoNow = tempo();
    if (!buildPlayList(workLoop, true)) return false;
    if (playReversed) mirrorPlayList();
    const int n = static_cast<int>(playList[static_cast<size_t>(entryCount)].time * (tempoAtBuild / tempoNow));
    placeAt(n > 0 ? at % n : 0);
    return true;
}

// Points playback at frame c of the loop, which must lie within its length. The next step is the
// first one at or after c: with times 0, 1000 and 2000 in a loop of 4000, c = 1500 gives index 2
// and countdown 500. Past the last step, c = 3000 gives index 0 and countdown 1000. Equal tempos
// at the end keep renderFrame from rescaling the new countdown.
void SlicedLoopOsc::placeAt(int c)
{
    const float scale = tempoAtBuild / tempoNow;
    const int n = static_cast<int>(playList[static_cast<size_t>(entryCount)].time * scale);
    stepIndex = 0;
    intervalFraction = 0.0;
    countdown = n - c;
    for (int i = 0; i < entryCount; ++i)
    {
        const int t = static_cast<int>(playList[static_cast<size_t>(i)].time * scale);
        if (t < c) continue;
        stepIndex = i;
        countdown = t - c;
        break;
    }
    tempoPrev = tempoNow;
}

void SlicedLoopOsc::moveToSongPosition(double songBeats, double songBeatsPerFrame)
{
    if (state < 0 || entryCount <= 0 || !(songBeatsPerFrame > 0.0) || !std::isfinite(songBeats)) return;
    tempoNow = tempo();
    const double n = static_cast<double>(playList[static_cast<size_t>(entryCount)].time) * (tempoAtBuild / tempoNow);
    if (!(n >= 1.0) || !std::isfinite(n)) return;
    // The song position becomes frames and then wraps into the loop: beat 5 at 1/24000 beat per
    // frame is frame 120000, which is 24000 in a loop of 96000. The limit below matters when n has
    // a fraction: 96000.7 could otherwise give frame 96000, the very end.
    double c = std::fmod(songBeats / songBeatsPerFrame, n);
    if (c < 0.0) c += n;
    placeAt(std::min(static_cast<int>(c), static_cast<int>(n) - 1));
}

bool SlicedLoopOsc::buildPlayList(const Loop& loop, bool keep)
{
    // State turns to 0 only on the last line, so each refusal on the way leaves the loop stopped.
    // With keep, voices, carry and countdown survive, and the caller must place the position
    // afterwards.
    state = -1;
    if (editGroups == nullptr) return false;
    if (!keep)
    {
        for (int v = 0; v < kVoices; ++v)
            voiceState[v] = 0;
        rebuildVoiceLists();
        carry = stepIndex = ended = countdown = loopStarted = restTimer = 0;
        intervalFraction = 0.0;
        lastRandomStep = -1;
        tempoNow = tempoPrev = tempo();
    }
    const SliceSequence* sequence = loop.sequence.get();
    AudioClip* clip = loop.clip;
    if (sequence == nullptr || clip == nullptr || sequence->getStepCount() < 1) return false;
    if (playList.size() < static_cast<size_t>(sequence->getStepCount()) + 1)
        playList.resize(static_cast<size_t>(sequence->getStepCount()) + 1);

    rateRatio = clip->getSampleRate() / outputRate;
    const int channels = std::min(clip->getChannelCount(), AudioClip::kMaxChannels);
    float* data[AudioClip::kMaxChannels] = {};
    // The clip's audio was loaded off the audio thread; a clip without it stays silent rather than load here.
    const int available = clip->peekChannelFrames(0, &data[0]);
    for (int ch = 1; ch < channels; ++ch)
        clip->peekChannelFrames(ch, &data[ch]);
    if (data[0] == nullptr || available <= 0 || (channels >= 2 && data[1] == nullptr)) return false;
    const bool stereoPair = channels == 2 && loop.isChannelSplit() == 0;

    const float bpm = tempo();
    // The end marker is not played: its begin becomes the time of the closing entry, so entry m +
    // 1 can be read for the last step as well.
    entryCount = sequence->getStepCount() - 1;
    framesPerTick = outputRate / (bpm / 60.0 * sequence->ticksPerQuarter);
    tempoAtBuild = bpm;
    bool merging = false;
    for (int j = 0; j < entryCount; ++j)
        merging = merging || sequence->steps[static_cast<size_t>(j)].merge != 0;
    for (int j = 0; j < entryCount; ++j)
    {
        const SliceSequenceStep& step = sequence->steps[static_cast<size_t>(j)];
        PlayEntry& e = playList[static_cast<size_t>(j)];
        e = PlayEntry();
        const double stepTime = sequence->getStepTime(j, bpm) * outputRate;
        // The first entry starts at time 0 and carries its delay as lead-in, which the voice
        // receives. A first step at tick 240 of 480 per quarter, at 120 BPM and 48000 Hz, gets
        // time 0 and lead-in 12000. Later entries hold their onset in time.
        e.time = j == 0 ? 0.0f : static_cast<float>(stepTime);
        e.leadIn = j == 0 ? static_cast<float>(stepTime) : 0.0f;
        e.sliceIndex = step.sliceIndex;
        e.velocity = step.velocity;
        // A step that continues a merged step stays silent: the chain's first step plays through it.
        if (merging && hasMergePredecessor(*sequence, j, entryCount))
        {
            // Duration 0 marks a silent continuation; randomSoundingEntry, ownerSoundsAt and
            // nextRandomStep all test for it.
            e.active = 0;
            e.duration = 0.0f;
            continue;
        }
        e.slide = step.slide;
        e.strumSpeed = step.strumSpeed;
        e.hold = grooveSettings != nullptr ? grooveSettings->hold : 0;
        // A merging step sounds to the end of the last step of its chain (each step is visited once at most).
        int last = j;
        // Walks the chain to its last step, so steps 0-480, 480-960 and 960-1200, the first two
        // merging, give one sound that ends at 1200. The hop limit ends the walk even if the steps
        // form a ring that does not pass through j.
        for (int hops = 0; merging && hops < entryCount; ++hops)
        {
            const int next = mergeSuccessor(*sequence, last, entryCount);
            if (next < 0 || next == j) break;
            last = next;
        }
        const SliceSequenceStep& lastStep = sequence->steps[static_cast<size_t>(last)];
        const double endTime = lastStep.end * 60.0 / (bpm * sequence->ticksPerQuarter) * outputRate;
        // Counted from the onset, hence without time and lead-in. An end that is unknown (-1) or
        // lies before the onset gives 0 instead of a negative length.
        e.duration = static_cast<float>(std::max(0.0, endTime - e.time - e.leadIn));

        const LoopSlice* slice = loop.getSlice(step.sliceIndex);
        // A step naming a slice the loop does not have is refused: nothing plays rather than stray audio.
        if (step.sliceIndex >= 0 && slice == nullptr) return false;
        if (slice == nullptr) continue;
        e.active = slice->active;
        const LoopSlice* lastSlice = loop.getSlice(lastStep.sliceIndex);
        // The slice's region is kept inside the clip's audio, whatever the document says.
        const int begin = std::clamp(slice->begin, 0, available - 1);
        // The region runs to the end of the chain's last slice, so merged slices play as one
        // stretch of audio: a begin of 1000 and a last end of 9000 give a frame count of 7998. A
        // last slice that ends before this begin is raised to it, and the count then falls to its
        // minimum of 1.
        const int end = std::clamp(lastSlice != nullptr ? lastSlice->end : slice->end, begin, available - 1);
        const int ch = step.channel >= 0 && step.channel < channels ? step.channel : 0;
        e.leftData = data[ch] + begin;
        e.rightData = stereoPair ? data[1] + begin : e.leftData;
        e.frameCount = std::max(end - begin - 2, 1);
        e.sliceClass = loop.getPlayedClass(slice->sliceClass, step.channel);
    }
    PlayEntry& closing = playList[static_cast<size_t>(entryCount)];
    closing = PlayEntry();
    closing.time = static_cast<float>(sequence->getStepTime(entryCount, bpm) * outputRate);
    // A pattern without length would start all its steps again in the same frame, forever.
    if (entryCount <= 0 || !(closing.time >= 1.0f)) return false;
    state = 0;
    return true;
}

void SlicedLoopOsc::mirrorPlayList()
{
    const float length = playList[static_cast<size_t>(entryCount)].time;
    for (int i = 0; i < entryCount; ++i)
    {
        PlayEntry& e = playList[static_cast<size_t>(i)];
        // The end of a step becomes its new onset: in a loop of 4000, an onset of 1000 with
        // duration 500 moves to 2500. A step that sounds beyond the loop's end would become
        // negative and is put at 0. The lead-in is already part of the onset, so it is cleared.
        e.time = std::max(0.0f, length - (e.time + e.leadIn) - e.duration);
        e.leadIn = 0.0f;
    }
    // Mirrored, the forward order is nearly reversed: reversing first leaves an insertion sort little to do,
    // and neither allocates.
    const auto first = playList.begin();
    std::reverse(first, first + entryCount);
    for (int i = 1; i < entryCount; ++i)
        for (int j = i; j > 0 && playList[static_cast<size_t>(j)].time < playList[static_cast<size_t>(j - 1)].time; --j)
            std::swap(playList[static_cast<size_t>(j)], playList[static_cast<size_t>(j - 1)]);
    // The first step's begin is the pattern's lead-in, as for a loop played forwards.
    playList[0].leadIn = playList[0].time;
    playList[0].time = 0.0f;
}

// Moves the start a frames into the loop, in frames at the current tempo. Zero or less changes
// nothing. Positions past the end wrap, and a remainder below 5 counts as the start. False means
// that there are no entries or the loop has no length.
bool SlicedLoopOsc::seek(int a)
{
    if (a <= 0) return true;
    if (entryCount <= 0) return false;
    tempoNow = tempo();
    const float scale = tempoAtBuild / tempoNow;
    const int n = static_cast<int>(playList[static_cast<size_t>(entryCount)].time * scale);
    if (n <= 0) return false;
    if (a >= n)
    {
        a %= n;
        if (a < 5) return true;
    }
    for (int i = 0; i < entryCount; ++i)
    {
        PlayEntry& e = playList[static_cast<size_t>(i)];
        const int at = static_cast<int>((e.leadIn + e.time) * scale);
        if (at < a) continue;
        stepIndex = i;
        countdown = at - a;
        // The start falls inside the first step's lead-in. With a lead-in of 2000 and a = 500, the
        // entry is started at once with 1500 frames of lead-in left, and its time of 500 shortens
        // the interval to the next step by the part skipped.
        if (e.leadIn > 0.0f && a > e.time * scale)
        {
            e.leadIn = static_cast<float>(at - a) / scale;
            e.time = static_cast<float>(a) / scale;
            countdown = 0;
        }
        return true;
    }
    // No step begins at or after a, so the wait runs to the end of the loop and the first step
    // follows.
    countdown = n - a;
    stepIndex = 0;
    return true;
}

// Chooses whose audio step m plays. The previous slice is considered only when the random one was
// declined, and for the first step it is the last entry. The caller takes audio, duration and
// lead-in from the result, but velocity, slice settings and hold stay those of step m.
const SlicedLoopOsc::PlayEntry& SlicedLoopOsc::swappedSource(int m, EditGroup& group, int allowVariation)
{
    const PlayEntry& own = playList[static_cast<size_t>(m)];
    if (randomizeAllowed == 0 || allowVariation == 0) return own;
    int pick = -1;
    if (group.decideRandomSlice(allowVariation) != 0)
        pick = std::clamp(static_cast<int>((randomUnipolar() - 0.001f) * static_cast<float>(entryCount)), 0,
                          entryCount - 1);
    else if (group.decidePreviousSlice(allowVariation) != 0)
        pick = (m + entryCount - 1) % entryCount;
    // A rest has no audio to lend: the step keeps its own.
    if (pick < 0 || playList[static_cast<size_t>(pick)].leftData == nullptr) return own;
    return playList[static_cast<size_t>(pick)];
}

int SlicedLoopOsc::randomSoundingEntry(int fallback) const
{
    // The number of draws is limited so that a pattern with hardly any sounding entry cannot hold
    // up the caller; after that the fallback is used, or 0 when it is out of range.
    for (int draw = 0; draw < 100 && entryCount > 0; ++draw)
    {
        const int i = std::clamp(static_cast<int>(randomUnipolar() * static_cast<float>(entryCount)), 0, entryCount - 1);
        if (playList[static_cast<size_t>(i)].duration != 0.0f) return i;
    }
    return fallback >= 0 && fallback < entryCount ? fallback : 0;
}

bool SlicedLoopOsc::ownerSoundsAt(int k) const
{
    const float at = playList[static_cast<size_t>(k)].time;
    for (int o = k - 1; o >= 0; --o)
    {
        const PlayEntry& owner = playList[static_cast<size_t>(o)];
        // Only the nearest earlier entry with a duration decides. If it starts at 0 and lasts
        // 1000, it still sounds at 800 but no longer at 1000.
        if (owner.duration != 0.0f) return owner.time + owner.leadIn + owner.duration > at;
    }
    return false;
}

// Picks the step that follows in random mode. Until a first pick has set lastRandomStep, the steps
// run in order to the end of the pattern. Later, a silent continuation is still taken in order
// while the step before it sounds, so that a merged chain is not cut. Entries before the last one
// at time 0 are left out of the draw, and with one candidate or none the order simply wraps.
int SlicedLoopOsc::nextRandomStep(int k, float scale, int& due)
{
    int y = 0;
    for (int i = 0; i < entryCount; ++i)
        if (playList[static_cast<size_t>(i)].time == 0.0f) y = i;
    const int span = entryCount - y;
    if (span <= 1) return k >= entryCount ? 0 : k;

    const bool stays = k < entryCount && (lastRandomStep < 0 || (playList[static_cast<size_t>(k)].duration == 0.0f &&
                                                                 ownerSoundsAt(k)));
    if (!stays)
    {
        int pick = k < entryCount ? k : y;
        for (int draw = 0; draw < 100; ++draw)
        {
            const int c = std::clamp(y + static_cast<int>((randomUnipolar() - 0.001f) * static_cast<float>(span)), y,
                                     entryCount - 1);
            const bool sounding = playList[static_cast<size_t>(c)].duration != 0.0f;
            // Accepts a sounding step other than the last pick, or a silent one that no earlier
            // step sounds into. If 100 draws find neither, the step in order is kept.
            if ((sounding && c != lastRandomStep) || (!sounding && !ownerSoundsAt(c)))
            {
                pick = c;
                break;
            }
        }
        k = pick;
        lastRandomStep = k;
        // A random step lasts its own length (the last entry takes the length before it).
        const int from = k + 1 < entryCount ? k : k - 1;
        const PlayEntry& a = playList[static_cast<size_t>(std::max(from, 0))];
        const PlayEntry& b = playList[static_cast<size_t>(std::max(from, 0) + 1)];
        // Replaces both countdown and the caller's due, so the interval worked out from the step
        // before no longer applies. A pick at 2000 with its next entry at 3000 gives 1000 frames
        // at scale 1.
        countdown = due = static_cast<int>(std::floor((b.time - a.time) * scale + 0.5f));
    }
    return k;
}

void SlicedLoopOsc::rebuildVoiceLists()
{
    int p = 0;
    int r = 0;
    for (int v = 0; v < kVoices; ++v)
    {
        if (voiceState[v] == 1) playingVoices[p++] = v;
        if (voiceState[v] == 2) releasingVoices[r++] = v;
    }
    // Both lists end in -1, so each array needs room for kVoices + 1 values. Call this after a
    // change to voiceState, as the render loops walk the lists and not the states.
    playingVoices[p] = -1;
    releasingVoices[r] = -1;
}

float SlicedLoopOsc::framesToBeats(float frames) const
{
    if (workLoop.sequence == nullptr || !(outputRate > 0.0f)) return 0.0f;
    // At 120 BPM and 48000 Hz, 48000 frames are 2 beats.
    return frames * tempoNow / (60.0f * outputRate);
}

int SlicedLoopOsc::getFramesIntoLoop() const
{
    if (entryCount <= 0) return 0;
    const float scale = tempoAtBuild / tempoNow;
    const int n = static_cast<int>(playList[static_cast<size_t>(entryCount)].time * scale);
    if (n <= 0) return 0;
    const int i = std::clamp(stepIndex, 0, entryCount);
    // The position is the next step's time minus the wait for it. Waiting 300 frames for step 0
    // gives -300, which wraps to 3700 in a loop of 4000.
    int at = static_cast<int>(playList[static_cast<size_t>(i)].time * scale) - countdown;
    while (at < 0)
        at += n;
    return at;
}

int SlicedLoopOsc::getPreviousEntry(PlayEntry& out, int& duration, int& outCountdown) const
{
    outCountdown = countdown;
    duration = 0;
    if (entryCount <= 0) return 1;
    // Before the first step, the previous entry is the last one of the loop. The result is 1 for
    // an entry without audio, and also for an empty play list, where out is left untouched.
    const int i = stepIndex > 0 && stepIndex <= entryCount ? stepIndex - 1 : entryCount - 1;
    out = playList[static_cast<size_t>(i)];
    duration = static_cast<int>(out.duration * tempoAtBuild / tempoNow);
    return out.leftData == nullptr ? 1 : 0;
}

int SlicedLoopOsc::renderFrame(int release)
{
    if (state < 0 || release == 2) return 1;
    if (release != 0)
    {
        // A release starts no further steps, since the loop below needs ended to be 0. For a held
        // fill the release is then dropped, so its sounding voices play out normally.
        ended = 1;
        if (sourceLoop != nullptr && sourceLoop->fill != 0 && sourceLoop->fillHold != 0) release = 0;
    }
    // A tempo change stretches the wait in progress: 1000 frames left at 120 BPM become 2000 at
    // 60, and this frame takes one off. Near-equal tempos use exactly 1, so that truncation does
    // not eat frames each time.
    const float ratio = std::fabs(tempoPrev - tempoNow) < 0.001f ? 1.0f : tempoPrev / tempoNow;
    int due = static_cast<int>(countdown * ratio) - 1;
    const float scale = tempoAtBuild / tempoNow;

    // During a rest the callback hears where the loop is, about ten times a second.
    if (callback != nullptr && stepIndex < entryCount && playList[static_cast<size_t>(stepIndex)].leftData == nullptr)
    {
        if (++restTimer >= kPositionReportFrames)
        {
            restTimer = 0;
            const PlayEntry& e = playList[static_cast<size_t>(stepIndex)];
            const float at = e.time * scale - static_cast<float>(due);
            if (at >= 0.0f)
                callback->onSequenceEvent(5, stepIndex, e.sliceIndex, stepIndex, 0, 0, framesToBeats(at), 0.0f, 0.0f,
                                          sourceLoop);
        }
    }

    // At most one pass over the pattern, and no more steps than twice the voices, per frame: steps that share
    // a time cannot spin forever, and a pattern packed into a few ticks costs a bounded amount per block
    // (the steps left over start in the frames that follow).
    const int stepLimit = std::min(entryCount + 1, kMaxStepsPerFrame);
    for (int started = 0; ended == 0 && due < 1 && stepIndex < entryCount && started < stepLimit; ++started)
    {
        const int m = stepIndex;
        const PlayEntry& e = playList[static_cast<size_t>(m)];
        bool sound = e.leftData != nullptr;
        if (!sound)
        {
            if (callback != nullptr)
                callback->onSequenceEvent(2, -e.sliceIndex, e.velocity, static_cast<int>(e.duration * scale), m,
                                          static_cast<int>(e.leadIn * scale), e.time * scale,
                                          framesToBeats(e.time * scale), e.slide, sourceLoop);
        }
        else if (callback != nullptr)
        {
            // The start of the loop is reported once, as event 0 for a fill and 1 otherwise, and
            // not while the entry still has a lead-in. A non-zero answer to event 5 below keeps
            // the step from starting a voice, but its time still passes.
            if (loopStarted == 0 && std::fabs(e.leadIn) < 0.001f)
            {
                loopStarted = 1;
                callback->onSequenceEvent(workLoop.fill != 0 ? 0 : 1, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, sourceLoop);
            }
            if (callback->onSequenceEvent(5, m, e.sliceIndex, m, 0, 0, framesToBeats(e.time * scale), 0.0f, 0.0f,
                                          sourceLoop) != 0)
                sound = false;
            // A fill tells its last sounding step (a closing step without a slice does not count).
            const bool lastOfFill = m == entryCount - 1 ||
                                    (m == entryCount - 2 && playList[static_cast<size_t>(entryCount - 1)].sliceIndex < 0);
            if (workLoop.fill != 0 && lastOfFill)
                callback->onSequenceEvent(4, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, sourceLoop);
        }
        if (e.active == 0) sound = false;

        const PlayEntry& next = playList[static_cast<size_t>(m + 1)];
        // The step's exact length plus what earlier steps' rounding left over: the loop keeps the host's time.
        const double exact = static_cast<double>(next.time - e.time) * scale + intervalFraction;
        int interval = static_cast<int>(std::floor(exact + 0.5));
        // With steps 1000.4 frames apart, the intervals are 1000, 1001 and 1000, and the
        // remainders 0.4, -0.2 and 0.2, so the rounding error stays within half a frame however
        // long the loop runs.
        intervalFraction = exact - interval;
        const LoopSlice* slice = workLoop.getSlice(e.sliceIndex);
        static const LoopSlice defaults;
        const LoopSlice& params = slice != nullptr ? *slice : defaults;
        if (sound)
        {
            int v = 0;
            while (v < kVoices && voiceState[v] != 0)
                ++v;
            // With all voices busy, voice 0 is taken over for the new step.
            if (v == kVoices) v = 0;
            voiceState[v] = 1;
            rebuildVoiceLists();
            EditGroup* group = editGroups->getGroupForKey(e.sliceClass);
            const float gain = group->varyVelocity(e.velocity / 127.0f * velocityScale, params.allowVariation);
            const PlayEntry& source = swappedSource(m, *group, params.allowVariation);
            players[v].start(source.leftData, source.rightData, source.frameCount,
                             static_cast<int>(source.duration * scale), group, rateRatio, 0,
                             static_cast<int>(source.leadIn * scale), gain, params, e.hold, interval == 0);
        }
        // Pays back the delay that humanizing gave this step. A carry larger than the interval is
        // spread: interval 1000 and carry 1200 give a wait of 0 and leave 200 for the step after.
        interval -= carry;
        carry = 0;
        if (interval < 0)
        {
            carry = -interval;
            interval = 0;
        }
        tempoPrev = tempoNow;
        countdown = interval;
        // Humanizing moves the next step by up to 0.4 of the shorter interval around it; the carry keeps the
        // step after it in place.
        if (randomizeAllowed != 0 && m < entryCount - 1 && countdown > 0)
        {
            const PlayEntry& after = playList[static_cast<size_t>(m + 2)];
            const int following = static_cast<int>(std::floor((after.time - next.time) * scale + 0.5f));
            const float r = editGroups->getGroupForKey(next.sliceClass)->varyShift(params.allowVariation);
            // With 1000 frames to the next step, 600 after it and r = 0.5, the shift is 600 x 0.4
            // x 0.5 = 120. The next step starts after 1120 frames and the one after it 480 later,
            // 1600 in total as before. The condition above keeps m + 2 within the closing entry.
            const int g = static_cast<int>(static_cast<float>(std::min(countdown, following)) * 0.4f * r);
            countdown += g;
            carry += g;
        }
        due = countdown;
        ++stepIndex;
        if (loopPlayMode == 1)
            stepIndex = nextRandomStep(stepIndex, scale, due);
        else if (stepIndex >= entryCount)
        {
            stepIndex = 0;
            if (loopPlayMode == 2)
            {
                state = -1;
                ended = 1;
            }
        }
        if (stepIndex == 0 && workLoop.fill != 0) ended = 1;
    }

    // Analysis runs the same timing and callbacks but renders no voices, so the end is reported as
    // soon as ended is set.
    if (analysisOnly != 0)
    {
        tempoPrev = tempoNow;
        countdown = due;
        return ended != 0 ? 1 : 0;
    }
    // The hold of the step started last governs all playing voices. Without hold, a release or a
    // negative remainder moves a voice to the releasing ones; with hold, the release is withheld
    // and the voice moves when at most 1 remains.
    const int hold = stepIndex > 0 ? playList[static_cast<size_t>(stepIndex - 1)].hold : 0;
    bool changed = false;
    for (int i = 0; releasingVoices[i] >= 0; ++i)
    {
        int status = 0;
        players[releasingVoices[i]].render(1, status);
        if (status == 1)
        {
            voiceState[releasingVoices[i]] = 0;
            changed = true;
        }
    }
    for (int i = 0; playingVoices[i] >= 0; ++i)
    {
        int status = 0;
        const int left = players[playingVoices[i]].render(hold == 0 ? release : 0, status);
        if ((hold != 0 && left <= 1) || (hold == 0 && (release != 0 || left < 0)))
        {
            voiceState[playingVoices[i]] = 2;
            changed = true;
        }
    }
    // The lists are rebuilt after both loops, so they do not change while being walked and each
    // voice is rendered once per frame. A voice moved to releasing takes its first step there in
    // the next frame.
    if (changed) rebuildVoiceLists();
    tempoPrev = tempoNow;
    countdown = due;
    const bool silent = playingVoices[0] < 0 && releasingVoices[0] < 0;
    return ended != 0 && silent ? 1 : 0;
}

int SlicedLoopOsc::renderBlock(float* left, float* right, int frames, int release)
{
    if (editGroups == nullptr) return 1;
    int result = state < 0 ? 1 : 0;
    // The tempo is read once per call, so a change takes effect at the start of a block, where
    // renderFrame rescales the countdown.
    tempoNow = tempo();
    for (int done = 0; done < frames;)
    {
        const int n = std::min(frames - done, EditGroup::kBlockFrames);
        for (int g = 0; g < editGroups->getGroupCount(); ++g)
            editGroups->getGroup(g)->clearBlock(n);
        for (int i = 0; i < n; ++i)
        {
            result = renderFrame(release);
            // The block position of each group moves on after each frame, including frames in
            // which nothing plays, so the groups stay in step until they are mixed.
            for (int g = 0; g < editGroups->getGroupCount(); ++g)
                ++editGroups->getGroup(g)->framePos;
        }
        // Each group mixes its block at its level (0.75 is unity); a full group runs its chain first.
        for (int g = 0; g < editGroups->getGroupCount(); ++g)
            editGroups->getGroup(g)->mixBlock(left + done, right + done);
        done += n;
    }
    return result;
}
