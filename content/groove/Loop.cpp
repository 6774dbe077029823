/*
 * Stores, copies, joins and cuts groove loops, whose slices are frame ranges in a clip that the
 * loop only points to. Writing and reading go through an ArchiveElement: the loop handles its own
 * attributes, LoopSlice those of a slice, and SliceSequence the pattern. chain and layer both end
 * in append, which extends the audio first and only then moves the other loop's slices and step
 * indexes behind its own. Steps name slices by position, so a change to the order or number of
 * slices has to reach the step indexes too.
 */
#include "content/groove/Loop.h"

#include "content/groove/AudioClip.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The order must match the pointer array in stretchParam, because write and read use one index for
// both the attribute name and the member.
constexpr const char* kStretchParams[8] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};

// Gives access to a stretch parameter by number, so that write and read can loop over them. The
// index is not checked and must be 0 to 7.
float* stretchParam(StretchSettings& s, int i)
{
    float* params[8] = {&s.P1, &s.P2, &s.P3, &s.P4, &s.P5, &s.P6, &s.P7, &s.P8};
    return params[i];
}
} // namespace

//==============================================================================
void LoopSlice::write(ArchiveElement& element, int classOverride) const
{
    element.writeStart("SLICE");
    element.writeInt("BEGIN", begin);
    element.writeInt("END", end);
    // An override of -1 means that the slice keeps its own class, so -1 itself cannot be forced on
    // a slice this way.
    element.writeInt("CLASS", classOverride != -1 ? classOverride : sliceClass);
    element.writeInt("MOD", modClass);
    element.writeInt("LK", locked);
    element.writeInt("AC", active);
    element.writeFloat("AK", attack);
    element.writeFloat("DC", decay);
    element.writeFloat("LV", level);
    element.writeFloat("PT", pitch);
    element.writeFloat("PN", pan);
    element.writeInt("CH", allowVariation);
    element.writeFloat("ST", startOffset);
    element.writeFloat("SZ", size);
    element.endStartTag();
    // The stretch settings become a child element, which has to come after the slice's start tag
    // is closed. With mode 0 nothing is written, and operator== ignores the parameters in that
    // case as well.
    if (tspSettings.stretchMode != 0)
    {
        // stretchParam needs a settings object it may change, and this method is const, so it
        // works on a copy.
        StretchSettings s = tspSettings;
        element.writeStart("TSP");
        element.writeInt("TS", s.stretchMode);
        for (int i = 0; i < 8; ++i)
            element.writeFloat(kStretchParams[i], *stretchParam(s, i));
        element.endStartTag();
        element.writeEnd("TSP");
    }
    element.writeEnd("SLICE");
}

LoopSlice LoopSlice::read(const ArchiveElement& element)
{
    LoopSlice s;
    // A slice without BEGIN is read from START instead.
    if (!element.getInt("BEGIN", s.begin)) element.getInt("START", s.begin);
    element.getInt("END", s.end);
    element.getInt("CLASS", s.sliceClass, 0);
    // The class just read is the default for MOD, so CLASS has to be read first: CLASS 5 without
    // MOD gives modClass 5.
    element.getInt("MOD", s.modClass, s.sliceClass);
    element.getInt("LK", s.locked, 0);
    element.getInt("AC", s.active, 1);
    element.getFloat("AK", s.attack, 0.0f);
    element.getFloat("DC", s.decay, 1.0f);
    element.getFloat("LV", s.level, 0.75f);
    element.getFloat("PT", s.pitch, 0.5f);
    element.getFloat("SZ", s.size, 1.0f);
    element.getFloat("PN", s.pan, 0.5f);
    element.getInt("CH", s.allowVariation, 1);
    element.getFloat("ST", s.startOffset, 0.0f);
    ArchiveElement child;
    while (element.nextChild(child))
    {
        // Children with other names are skipped, and the parameters are read only when the mode is
        // not 0, just as write stores them.
        if (child.name.compare("TSP") != 0) continue;
        child.getInt("TS", s.tspSettings.stretchMode, 0);
        if (s.tspSettings.stretchMode != 0)
            for (int i = 0; i < 8; ++i)
                child.getFloat(kStretchParams[i], *stretchParam(s.tspSettings, i));
    }
    return s;
}

bool LoopSlice::operator==(const LoopSlice& o) const
{
    // Floats are compared exactly. The stretch parameters count only when stretching is on, so two
    // slices with mode 0 are equal even if their unused parameters differ.
    return begin == o.begin && end == o.end && sliceClass == o.sliceClass && locked == o.locked &&
           active == o.active && startOffset == o.startOffset && playFraction == o.playFraction &&
           pitch == o.pitch && level == o.level && pan == o.pan && allowVariation == o.allowVariation &&
           attack == o.attack && decay == o.decay && size == o.size && modClass == o.modClass &&
           tspSettings.stretchMode == o.tspSettings.stretchMode &&
           (tspSettings.stretchMode == 0 || tspSettings.differs(o.tspSettings) == 0);
}

//==============================================================================
Loop::Loop(const Loop& source, AudioClip* newClip)
{
    copyFrom(source, newClip, true);
}

void Loop::copyFrom(const Loop& source, AudioClip* newClip, bool withSubElements)
{
    // Copying a loop onto itself would assign its members from themselves and could still swap the
    // clip, so it ends here.
    if (&source == this) return;
    clip = newClip != nullptr ? newClip : source.clip;
    slices = source.slices;
    drumKitLoop = source.drumKitLoop;
    splitChannels = source.splitChannels;
    fill = source.fill;
    provTag = source.provTag;
    name = source.name;
    start = source.start;
    stop = clip != nullptr ? clip->getFrameCount() : source.start;
    // A source without a pattern leaves the pattern this loop already has. An existing sequence
    // object is filled again rather than replaced, so pointers to it stay valid.
    if (source.sequence != nullptr)
    {
        if (sequence == nullptr) sequence = std::make_unique<SliceSequence>(1);
        sequence->copyFrom(source.sequence.get());
    }
    if (withSubElements)
    {
        subElementNames = source.subElementNames;
        subElementValues = source.subElementValues;
    }
}

Loop::Loop(AudioClip* newClip, bool keepBuffers, const LoopSlice* sliceRecords, int sliceCount, const int* begins,
           const int* ends, const int* sliceIndexes, int count, int ticksPerQuarter, int timeSigNum,
           int timeSigDenom, float tempo)
    : clip(newClip)
{
    if (sliceRecords != nullptr && sliceCount > 0) slices.assign(sliceRecords, sliceRecords + sliceCount);
    // The arrays are read only when begins is given; a loop without them has slices but no
    // pattern.
    if (begins != nullptr)
        sequence = SliceSequence::fromArrays(begins, ends, sliceIndexes, count, ticksPerQuarter, tempo, timeSigNum,
                                             timeSigDenom);
    if (clip != nullptr)
    {
        stop = clip->getFrameCount();
        if (!keepBuffers) clip->reserveWorkBuffers(0);
    }
}

int Loop::chain(Loop& other)
{
    return append(other, false);
}

int Loop::layer(Loop& other)
{
    return append(other, true);
}

// Does the work of chain and layer, which differ only in how the patterns are joined. All that can
// fail comes before the first change to slices, stop or pattern, so a return of 0 leaves those as
// they were.
int Loop::append(Loop& other, bool overlay)
{
    if (clip == nullptr || other.clip == nullptr) return 0;
    // Lengths, slices and pattern of both loops are taken before the audio grows. When a loop is
    // joined to itself, reading them later would give the enlarged values, and the slice loop
    // below would run over the vector it appends to.
    const int before = clip->getFrameCount();
    const int sliceCountBefore = getSliceCount();
    const int otherFrames = other.clip->getFrameCount();
    const std::vector<LoopSlice> otherSlices = other.slices;
    std::unique_ptr<SliceSequence> otherSequence;
    if (sequence != nullptr && other.sequence != nullptr)
        otherSequence = std::make_unique<SliceSequence>(*other.sequence);

    // At most the other's first two channels are offered; a loop joined to its own clip appends from a
    // copy, since appending replaces the buffers it would read from.
    const int sourceChannels = std::min(other.clip->getChannelCount(), 2);
    const float* source[2] = {};
    std::vector<float> copies[2];
    for (int ch = 0; ch < sourceChannels; ++ch)
    {
        source[ch] = other.clip->getChannel(ch);
        if (source[ch] == nullptr) return 0;
        if (other.clip == clip)
        {
            copies[ch].assign(source[ch], source[ch] + otherFrames);
            source[ch] = copies[ch].data();
        }
    }
    if (sourceChannels < 1 || clip->appendFrames(source, sourceChannels, otherFrames) == 0) return 0;
    stop += otherFrames;
    // The shared clip of a loop joined to its own audio must stay loaded, since it now holds the
    // result.
    if (other.clip != clip) other.clip->unload();

    for (LoopSlice slice : otherSlices)
    {
        // The other's audio starts where this clip ended: with 44100 frames before, a slice at 100
        // to 2000 moves to 44200 to 46100.
        slice.begin += before;
        slice.end += before;
        slices.push_back(slice);
    }
    if (otherSequence != nullptr)
    {
        // Step indexes move past this loop's own slices: with 8 slices before, a step naming slice
        // 2 now names slice 10. The last entry is the end marker, which plays no slice, so the
        // loop stops before it.
        for (int i = 0; i + 1 < otherSequence->getStepCount(); ++i)
            otherSequence->steps[static_cast<size_t>(i)].sliceIndex += sliceCountBefore;
        if (overlay)
            sequence->overlay(*otherSequence, 0);
        else
            sequence->concatenate(*otherSequence);
    }
    return 1;
}

// The new loop shares the clip, and its slice keeps its place in that audio.
// LoopSuite::makeLoopFromSlice relies on this to cut the range out and only then move the slice to
// frame 0.
std::unique_ptr<Loop> Loop::makeSingleSliceLoop(int index, const XjString& newName, bool keepClass, int sliceClass,
                                                int drumKitTag) const
{
    const LoopSlice* slice = getSlice(index);
    if (slice == nullptr) return nullptr;
    auto loop = std::make_unique<Loop>();
    loop->clip = clip;
    loop->start = start;
    loop->stop = stop;
    loop->name = newName;
    loop->drumKitLoop = drumKitTag;
    loop->slices.push_back(*slice);
    if (!keepClass) loop->slices.back().sliceClass = sliceClass;

    // One step as long as the slice at the loop's own tempo, so that the new loop repeats the slice.
    const float bpm = sequence != nullptr && sequence->tempo > 0.0f ? sequence->tempo : 120.0f;
    const int tpq = sequence != nullptr && sequence->ticksPerQuarter > 0.0f
                        ? static_cast<int>(sequence->ticksPerQuarter) : 4608;
    const float rate = clip != nullptr && clip->getSampleRate() > 0.0f ? clip->getSampleRate() : 44100.0f;
    const int frames = std::max(slice->end - slice->begin, 1);
    // Frames become seconds, then quarters, then ticks: 22050 frames at 44100 Hz last 0.5 s, which
    // at 120 bpm is one quarter, or 4608 ticks with the default resolution. The lower limits of
    // one frame and one tick keep an empty slice from giving a step of no length.
    const int ticks = std::max(1, static_cast<int>(std::lround(frames / rate * bpm / 60.0 * tpq)));
    // The second begin is the end marker, placed where the single step ends, so the pattern
    // repeats without a gap.
    const int begins[2] = {0, ticks}, ends[1] = {ticks}, indexes[1] = {0};
    const int num = sequence != nullptr ? sequence->timeSigNum : 4;
    const int denom = sequence != nullptr ? sequence->timeSigDenom : 4;
    loop->sequence = SliceSequence::fromArrays(begins, ends, indexes, 1, tpq, bpm, num, denom);
    return loop;
}

const LoopSlice* Loop::getSlice(int index) const
{
    // Negative and too large indexes both give null, so callers can pass a step's slice index on
    // unchecked and test the result.
    return index >= 0 && index < getSliceCount() ? &slices[static_cast<size_t>(index)] : nullptr;
}

LoopSlice* Loop::getSlice(int index)
{
    return index >= 0 && index < getSliceCount() ? &slices[static_cast<size_t>(index)] : nullptr;
}

int Loop::getSliceClass(int index) const
{
    const LoopSlice* s = getSlice(index);
    return s != nullptr ? s->sliceClass : 0;
}

int Loop::getPlayedClass(int sliceClass, int channel) const
{
    if (channel < 0 || isChannelSplit() == 0) return sliceClass;
    // The channel moves the class away from zero, so the sign survives: class 3 on channel 1 gives
    // 5, class -3 on channel 0 gives -4. Class 0 counts as positive.
    return sliceClass + (sliceClass < 0 ? -1 : 1) * (channel + 1);
}

// Counts the classes that getPlayedClass can give for one slice class: the plain one plus one for
// each channel when split. Unsplit stereo has 1, split stereo 3 and a clip with 4 channels 5.
int Loop::channelVariantCount() const
{
    const int channels = clip != nullptr ? clip->getChannelCount() : 0;
    if (channels <= 1) return 1;
    if (channels == 2) return splitChannels != 0 ? 3 : 1;
    return channels + 1;
}

// Only stereo clips obey splitChannels. Mono, or no clip, is never split, and more than two
// channels always are.
int Loop::isChannelSplit() const
{
    const int channels = clip != nullptr ? clip->getChannelCount() : 0;
    if (channels <= 1) return 0;
    return channels == 2 ? splitChannels : 1;
}

int Loop::firstSliceKey() const
{
    const int n = getSliceCount();
    // Keys end at 127: 92 slices from key 36 just reach it, while a 93rd would not fit, so larger
    // loops start at key 0, where 128 slices fill the range.
    return n <= 92 ? 36 : n <= 128 ? 0 : 129;
}

//==============================================================================
void Loop::write(ArchiveElement& element, int classOverride, bool withName) const
{
    // All attributes have to be written before endStartTag, and the slices and pattern after it.
    // The caller opens and closes the surrounding element.
    if (drumKitLoop != 0) element.writeInt("DRUMKITLOOP", drumKitLoop);
    if (fillHold != 0) element.writeInt("FGMS", fillHold);
    element.writeInt("START", start);
    element.writeInt("STOP", stop);
    element.writeInt("UN", splitChannels);
    if (fill != 0) element.writeInt("FILL", fill);
    // read finds the clip again by this name alone, so it must match the name of a clip in the
    // list that read is given.
    if (clip != nullptr && clip->getClipName().getLength() > 0)
        element.writeAttribute("AUDIOFILENAME", clip->getClipName().getText());
    // The numbers run from 0 without a gap, because read stops at the first one it does not find.
    for (int i = 0; i < static_cast<int>(subElementNames.size()); ++i)
    {
        char key[24];
        std::snprintf(key, sizeof(key), "SUBEL%d", i);
        element.writeAttribute(key, subElementNames[static_cast<size_t>(i)].getText());
    }
    if (withName) element.writeAttribute("NAME", name.getText());
    element.writeInt("PROV", provTag);
    element.endStartTag();
    for (const LoopSlice& s : slices)
        s.write(element, classOverride);
    if (sequence != nullptr)
    {
        element.writeStart("SLICESEQ");
        sequence->write(element);
        element.writeEnd("SLICESEQ");
    }
}

std::unique_ptr<Loop> Loop::read(const ArchiveElement& element, AudioClip* const* clips, int clipCount)
{
    auto loop = std::make_unique<Loop>();
    element.getInt("FILL", loop->fill);
    element.getInt("DRUMKITLOOP", loop->drumKitLoop);
    element.getInt("FGMS", loop->fillHold);
    element.getInt("START", loop->start);
    // A loop without STOP is read from END instead.
    if (!element.getInt("STOP", loop->stop)) element.getInt("END", loop->stop);
    // The split flag, sub-element names and provenance tag are written with the loop and read back with it.
    element.getInt("UN", loop->splitChannels);
    element.getInt("PROV", loop->provTag);
    for (int i = 0;; ++i)
    {
        char key[24];
        std::snprintf(key, sizeof(key), "SUBEL%d", i);
        XjString sub;
        if (!element.getAttribute(key, sub)) break;
        loop->subElementNames.push_back(sub);
        // The document carries only the names, so each gets a value of 0 to keep both vectors the
        // same length.
        loop->subElementValues.push_back(0);
    }
    element.getAttribute("NAME", loop->name, "unnamed");
    const float tempo = element.getFloatOr("TEMPO", 120.0f);

    XjString clipName;
    element.getAttribute("AUDIOFILENAME", clipName, "");
    // A stored name that begins with a blank also matches a clip without it: " kick" finds the
    // clip "kick". The search does not stop at a hit, so among several matches the last clip in
    // the list wins.
    const bool leadingBlank = clipName.getLength() > 0 && clipName.getText()[0] == ' ';
    for (int i = 0; i < clipCount; ++i)
    {
        if (clips[i] == nullptr) continue;
        const XjString& candidate = clips[i]->getClipName();
        if (candidate.compare(clipName) == 0 || (leadingBlank && candidate.compare(clipName.getText() + 1) == 0))
            loop->clip = clips[i];
    }
    // Without a clip the loop is given up before its children are read, and LoopSuite::read then
    // leaves it out.
    if (loop->clip == nullptr) return nullptr;

    ArchiveElement child;
    while (element.nextChild(child))
    {
        // Slices are appended in document order, which keeps the step indexes of the pattern
        // valid. If there are several patterns, the last one decides.
        if (child.name.compare("SLICE") == 0)
            loop->slices.push_back(LoopSlice::read(child));
        else if (child.name.compare("SLICESEQ") == 0)
        {
            auto sequence = std::make_unique<SliceSequence>(1);
            // A pattern the reader refuses is never played: the loop keeps no pattern from it.
            if (sequence->read(child, true, tempo))
                loop->sequence = std::move(sequence);
            else
                loop->sequence.reset();
        }
    }
    return loop;
}

bool Loop::sameContent(const Loop& o) const
{
    // Either both loops lack a pattern or both have equal ones; the order of the tests keeps a
    // null sequence from being dereferenced. Clips are compared by pointer, so loops on two clips
    // with the same audio differ.
    const bool sameSequence = (sequence == nullptr) == (o.sequence == nullptr) &&
                              (sequence == nullptr || *sequence == *o.sequence);
    return splitChannels == o.splitChannels && slices == o.slices && sameSequence && start == o.start &&
           stop == o.stop && name.compare(o.name) == 0 && clip == o.clip && drumKitLoop == o.drumKitLoop &&
           fill == o.fill && fillHold == o.fillHold && provTag == o.provTag && subElementNames.size() ==
           o.subElementNames.size() &&
           std::equal(subElementNames.begin(), subElementNames.end(), o.subElementNames.begin(),
                      [](const XjString& a, const XjString& b) { return a.compare(b) == 0; });
}
