/*
 * Turns the settings of a group of slices into choices for each slice, sums what the slices
 * render, and keeps the map from keys to groups. A block runs from clearBlock through addFrame and
 * the marks to mixBlock, all sharing framePos, which EditGroup resets but does not advance itself.
 * Slice swaps, start offset and getPitchEnvShape are answered from the top of the master chain,
 * the other choices from the group's own settings. A bundle owns its groups and stores one entry
 * per key: 0 or more is a group index, -1 a key without a group, -2 a free negative slot.
 */
#include "content/groove/EditGroup.h"

#include "content/groove/EditGroupFull.h"
#include "dsp/SharedRandom.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr float kSemitoneRatios[13] = {1.0f,    1.05946f, 1.12246f, 1.18921f, 1.25992f, 1.33484f, 1.4142f,
                                       1.49831f, 1.5874f,  1.68179f, 1.7818f,  1.88775f, 2.0f};

/** 2^(semitones / 12) from the stored ratios, doubled or halved per octave. */
float semitoneRatio(int semitones)
{
    // Rounds down for negative values too, so the table index stays in 0..11: -1 gives octave -1
    // and index 11, hence 1.88775 / 2 = 0.944, and -12 gives octave -1 and index 0, hence 0.5.
    int octaves = semitones >= 0 ? semitones / 12 : -((11 - semitones) / 12);
    float ratio = kSemitoneRatios[semitones - octaves * 12];
    for (; octaves > 0; --octaves)
        ratio *= 2.0f;
    for (; octaves < 0; ++octaves)
        ratio *= 0.5f;
    return ratio;
}

struct SettingField
{
    const char* name;
    float EditGroupSettings::*member;
};

// write and read both walk this table, so a new float setting needs one row here to be stored and
// restored. Changing a name makes read miss the value in documents written under the old one.
// forcedSlice is an int and is handled apart.
constexpr SettingField kSettingFields[] = {
    {"level", &EditGroupSettings::level},
    {"pan", &EditGroupSettings::pan},
    {"sendA", &EditGroupSettings::sendA},
    {"sendB", &EditGroupSettings::sendB},
    {"ampEnvShape", &EditGroupSettings::ampEnvShape},
    {"pitchEnvShape", &EditGroupSettings::pitchEnvShape},
    {"env3Shape", &EditGroupSettings::env3Shape},
    {"ampEnvDepth", &EditGroupSettings::ampEnvDepth},
    {"pitchEnvDepth", &EditGroupSettings::pitchEnvDepth},
    {"env3Depth", &EditGroupSettings::env3Depth},
    {"coarseTune", &EditGroupSettings::coarseTune},
    {"fineTune", &EditGroupSettings::fineTune},
    {"startOffset", &EditGroupSettings::startOffset},
    {"randomize", &EditGroupSettings::randomize},
    {"alwaysReverse", &EditGroupSettings::alwaysReverse},
    {"reverseChance", &EditGroupSettings::reverseChance},
    {"previousSliceChance", &EditGroupSettings::previousSliceChance},
    {"pitchChance", &EditGroupSettings::pitchChance},
    {"pitchRange", &EditGroupSettings::pitchRange},
    {"pitchUpBias", &EditGroupSettings::pitchUpBias},
    {"shiftChance", &EditGroupSettings::shiftChance},
    {"shiftRange", &EditGroupSettings::shiftRange},
    {"shiftBias", &EditGroupSettings::shiftBias},
    {"velocityChance", &EditGroupSettings::velocityChance},
    {"velocityRange", &EditGroupSettings::velocityRange},
    {"velocityBias", &EditGroupSettings::velocityBias},
    {"repeatChance", &EditGroupSettings::repeatChance},
    {"repeatRate", &EditGroupSettings::repeatRate},
    {"repeatRateRange", &EditGroupSettings::repeatRateRange},
    {"repeatDecay", &EditGroupSettings::repeatDecay},
    {"repeatDecayRange", &EditGroupSettings::repeatDecayRange},
    {"repeatGain", &EditGroupSettings::repeatGain},
    {"tone", &EditGroupSettings::tone},
    {"randomSliceChance", &EditGroupSettings::randomSliceChance},
};
} // namespace

void EditGroupSettings::write(ArchiveElement& element) const
{
    for (const SettingField& f : kSettingFields)
        element.writeFloat(f.name, this->*f.member);
    element.writeInt("forcedSlice", forcedSlice);
}

void EditGroupSettings::read(const ArchiveElement& element)
{
    for (const SettingField& f : kSettingFields)
    {
        // Read into a local first, so that a rejected number never reaches the member.
        float value = 0.0f;
        // Values come from documents: a number that is not finite keeps the setting.
        if (element.getFloat(f.name, value) && std::isfinite(value)) this->*f.member = value;
    }
    element.getInt("forcedSlice", forcedSlice);
}

PanMatrix PanMatrix::fromPan(float pan)
{
    const float o = 2.0f * pan;
    PanMatrix m;
    m.rr = std::min(o, 1.0f);
    m.ll = std::min(2.0f - o, 1.0f);
    m.rl = 1.0f - m.rr;
    m.lr = 1.0f - m.ll;
    return m;
}

float sliceSemitoneRatio(float pitch)
{
    // A document's value may lie outside 0..1 or be no number: held to the range's +-24 semitones.
    if (std::isnan(pitch)) return 1.0f;
    pitch = std::clamp(pitch, 0.0f, 1.0f);
    if (pitch > 0.499f && pitch < 0.501f) return 1.0f;
    // Adding 0.5 before the cast rounds to the nearest semitone: 0.75 gives int(36.5) - 24 = 12, a
    // ratio of 2. The ends 0 and 1 give 0.25 and 4.
    return semitoneRatio(static_cast<int>(pitch * 48.0f + 0.5f) - 24);
}

void EditGroup::initTemplate(Stage8& s)
{
    const float levels[9] = {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const int lengths[8] = {1, 1, 100000, 1, 1, 1, 1, 100000};
    for (int i = 0; i < 9; ++i)
        s.setLevel(i, levels[i]);
    for (int i = 0; i < 8; ++i)
    {
        s.setLength(i, lengths[i]);
        s.setShape(i, 0);
    }
}

EditGroup::EditGroup()
{
    initTemplate(ampEnvTemplate);
    initTemplate(pitchEnvTemplate);
}

// Follows the master links to the last group. The limit of 16 steps ends the walk even if the
// links form a ring.
const EditGroup& EditGroup::top() const
{
    const EditGroup* g = this;
    for (int depth = 0; g->master != nullptr && depth < 16; ++depth)
        g = g->master;
    return *g;
}

void EditGroup::markNoteStart(float value)
{
    noteStartMark = framePos;
    lastVelocity = value;
}

// The fixed setting is tested first and works without randomize or allowVariation; only the chance
// depends on them. No random number is drawn when variation is off.
int EditGroup::decideReverse(int allowVariation)
{
    if (alwaysReverse > 0.5f) return 1;
    return mayVary(allowVariation) && randomUnipolar() < reverseChance ? 1 : 0;
}

float EditGroup::getStartOffset() const
{
    return top().startOffset;
}

float EditGroup::getPitchEnvShape() const
{
    return top().pitchEnvShape;
}

void EditGroup::buildEnvelope(Stage8& out, const Stage8& from, float shape, float x, bool amplitude) const
{
    // Written point by point into the caller's list, so that starting a slice never allocates.
    for (int i = 0; i < 8; ++i)
    {
        // Template times count frames at 44100 Hz. Times 0, 1, 2 and 7 are scaled to the group's
        // rate, so 100000 becomes 200000 at 88200 Hz; times 3 to 6 are copied unscaled.
        int length = from.getLength(i);
        if (i <= 2 || i == 7) length = static_cast<int>(static_cast<double>(length) * sampleRate / 44100.0);
        out.setLength(i, length);
        out.setShape(i, from.getShape(i));
    }
    for (int i = 0; i < 9; ++i)
        out.setLevel(i, 0.0f);
    // From 0.5 up, an amplitude envelope starts at 2 - 2 x shape and goes to x: shape 0.5 starts
    // at 1, shape 1 starts at 0. A pitch envelope starts at 0 and goes to (2 x shape - 1) x, which
    // is flat 0 at shape 0.5.
    if (shape >= 0.5f)
    {
        out.setLevel(1, amplitude ? x : (2.0f * shape - 1.0f) * x);
        out.setLevel(2, amplitude ? x : (2.0f * shape - 1.0f) * x);
        out.setLevel(0, amplitude ? 1.0f - (2.0f * shape - 1.0f) : 0.0f);
    }
    else
    {
        // Below 0.5 both kinds start at 1, dip to v and end at 1 again. With x = 1, shape 0.25
        // gives v = 0.5 and shape 0 gives v = 0.
        const float v = 1.0f - x * (0.5f - shape) * 2.0f;
        out.setLevel(0, 1.0f);
        out.setLevel(1, v);
        out.setLevel(2, v);
        out.setLevel(8, 1.0f);
    }
}

void EditGroup::buildAmpEnvelope(Stage8& out, float value) const
{
    // Depth blends between a fixed 1 and the squared start value: value 0.5 at depth 0.5 gives
    // 0.125 + 0.5 = 0.625. At depth 0 the value has no effect.
    const float x = value * value * ampEnvDepth + (1.0f - ampEnvDepth);
    buildEnvelope(out, ampEnvTemplate, ampEnvShape, x, true);
}

void EditGroup::buildPitchEnvelope(Stage8& out, float value) const
{
    // Same blend as for the amplitude, but linear in the value: 0.5 at depth 0.5 gives 0.75.
    const float x = pitchEnvDepth * value + (1.0f - pitchEnvDepth);
    buildEnvelope(out, pitchEnvTemplate, pitchEnvShape, x, false);
}

float EditGroup::getPitchRatio(int allowVariation)
{
    float c = coarseTune;
    // A chance of 0 skips the draw altogether. The same test opens decideRepeat, varyVelocity and
    // varyShift.
    if (mayVary(allowVariation) && pitchChance != 0.0f && randomUnipolar() < pitchChance)
    {
        const float m = randomUnipolar() * pitchRange;
        // A second draw picks the direction, so a higher bias moves up more often. Half of m is
        // applied: from 0.5, an m of 0.25 upwards gives 0.625, which is int(30.5) - 24 = 6
        // semitones. The clamp keeps the result within +-24 semitones.
        c = std::clamp(pitchUpBias >= randomUnipolar() ? c + m / 2 : c - m / 2, 0.0f, 1.0f);
    }
    if (std::fabs(c - 0.5f) < 0.001f && std::fabs(fineTune - 0.5f) < 0.001f) return 1.0f;
    const float f = 2.0f * fineTune - 1.0f;
    // Fine tune is linear on each side of its centre and reaches one semitone at the ends, 1.05946
    // up and 0.943877 down; hence the two different slopes.
    const float fine = f > 0.0f ? 1.0f + f * 0.05946f : 1.0f + f * 0.056123f;
    return semitoneRatio(static_cast<int>(c * 48.0f + 0.5f) - 24) * fine;
}

// When no stutter is chosen, the default RepeatDecision is returned, with on and length 0. At
// 44100 Hz a rate of 0.5 gives 4410 / 7.5 = 588 frames, and a higher rate gives a shorter length.
RepeatDecision EditGroup::decideRepeat(int allowVariation)
{
    RepeatDecision out;
    if (!mayVary(allowVariation) || repeatChance == 0.0f || !(randomUnipolar() < repeatChance)) return out;
    out.on = 1;
    out.gain = repeatGain;
    const float r = std::clamp(repeatRate + randomBipolar() * repeatRateRange / 2, 0.0f, 1.0f);
    // A rate of 0 would divide by zero: the stutter then spans the slowest rate's length.
    out.length = static_cast<int>(sampleRate * 0.1f / (std::max(r, 0.001f) * 15.0f));
    // The factor lies in 0.5..1.5. Without spread, a decay of 0.5 gives exactly 1, a decay of 1
    // gives 0.5 and a decay of 0 gives 1.5.
    out.factor = std::clamp(1.0f - repeatDecay + randomBipolar() * repeatDecayRange / 2, 0.0f, 1.0f) + 0.5f;
    return out;
}

// The velocity comes back untouched when no change is chosen; only a varied one is clamped to
// 0..1.
float EditGroup::varyVelocity(float velocity, int allowVariation)
{
    if (!mayVary(allowVariation) || velocityChance == 0.0f || !(randomUnipolar() < velocityChance)) return velocity;
    const float d = randomUnipolar() * velocityRange;
    return std::clamp(velocityBias >= randomUnipolar() ? velocity + d : velocity - d, 0.0f, 1.0f);
}

int EditGroup::decideRandomSlice(int allowVariation)
{
    const EditGroup& t = top();
    return t.mayVary(allowVariation) && randomUnipolar() < t.randomSliceChance ? 1 : 0;
}

// The draw is doubled before the comparison, so the same setting passes less often than in
// decideRandomSlice: a draw of 0.3 passes a chance of 0.5 there but not here.
int EditGroup::decidePreviousSlice(int allowVariation)
{
    const EditGroup& t = top();
    return t.mayVary(allowVariation) && 2.0f * randomUnipolar() < t.previousSliceChance ? 1 : 0;
}

float EditGroup::varyShift(int allowVariation)
{
    if (!mayVary(allowVariation) || shiftChance == 0.0f || !(randomUnipolar() < shiftChance)) return 0.0f;
    const float s = randomUnipolar() * shiftRange;
    return std::clamp(shiftBias >= randomUnipolar() ? s : -s, -1.0f, 1.0f);
}

// Frames past blockFrames keep their old content, which mixBlock does not read. INT_MAX means that
// a mark is not set, since no frame position reaches it.
void EditGroup::clearBlock(int frames)
{
    blockFrames = std::clamp(frames, 0, kBlockFrames);
    std::fill_n(left, blockFrames, 0.0f);
    std::fill_n(right, blockFrames, 0.0f);
    framePos = 0;
    noteStartMark = INT_MAX;
    secondMark = INT_MAX;
    sounding = 0;
}

// The return value concerns the whole block: once markNoteStart has run it is 1 for each frame,
// including those before the mark. The clamp keeps the index inside the buffers if framePos has
// run past the end.
int EditGroup::readFrame(float& l, float& r) const
{
    const int i = std::clamp(framePos, 0, kBlockFrames - 1);
    l = left[i];
    r = right[i];
    return noteStartMark != INT_MAX ? 1 : 0;
}

// Adds rather than stores, so several slices can share a frame. A position outside the block drops
// the samples but still marks the group as sounding.
void EditGroup::addFrame(float l, float r)
{
    if (framePos >= 0 && framePos < kBlockFrames)
    {
        left[framePos] += l;
        right[framePos] += r;
    }
    sounding = 1;
}

void EditGroup::mixBlock(float* l, float* r)
{
    const float gain = level * (4.0f / 3.0f);
    for (int i = 0; i < blockFrames; ++i)
    {
        l[i] += left[i] * gain;
        r[i] += right[i] * gain;
    }
}

// Also cuts the link to a master, so a master has to be set after this call. assignGroup comes
// through here each time it gives a key its group.
void EditGroup::activate()
{
    active = 1;
    master = nullptr;
    resetPending = 1;
}

void EditGroup::deactivate()
{
    active = 0;
    master = nullptr;
}

// Stored at 44100 Hz; buildEnvelope does the scaling to the group's rate, so scaling here as well
// would apply it twice.
void EditGroup::setAmpEnvTimes(float a, float b, float c, float d)
{
    ampEnvTemplate.setLength(0, envTime(a));
    ampEnvTemplate.setLength(1, envTime(b));
    ampEnvTemplate.setLength(2, envTime(c));
    ampEnvTemplate.setLength(7, envTime(d));
}

// The fifth power gives fine control over short times: 0.5 gives 10 x 0.03125 x 44100 = 13781
// frames. Above 0.9 the factor grows from 10, which it also equals at 0.9, so the curve has no
// jump. The cap at 0.999 avoids a division by zero and holds the factor to about 1000 at x = 1.
int EditGroup::envTime(float x)
{
    const double f = x <= 0.9f ? 10.0 : 1.0 / (1.0 - std::min(static_cast<double>(x), 0.999));
    return static_cast<int>(f * std::pow(static_cast<double>(x), 5.0) * 44100.0);
}

//==============================================================================
EditGroupBundle::EditGroupBundle(int groupCount, bool full)
{
    for (int i = 0; i < std::clamp(groupCount, 1, 16); ++i)
    {
        if (full)
            groups.push_back(std::make_unique<EditGroupFull>());
        else
            groups.push_back(std::make_unique<EditGroup>());
        groups.back()->deactivate();
    }
    clearNegativeKeys();
}

// A key past the end of its map answers group 0, while a stored -1 or -2 is returned as it is, so
// callers must expect negative results. The key is widened before it is negated because the lowest
// int has no positive counterpart.
int EditGroupBundle::lookupKey(int key) const
{
    const std::vector<int>& map = key < 0 ? negativeMap : positiveMap;
    const size_t k = static_cast<size_t>(key < 0 ? -static_cast<int64_t>(key) : key);
    const int value = k < map.size() ? map[k] : 0;
    return value < getGroupCount() ? value : -1;
}

int EditGroupBundle::assignGroup(int key, int& created, bool strict)
{
    created = 0;
    // Looked up before ensureKey grows the map, so a key the map does not hold yet counts as group
    // 0. Without strict it is then mapped to group 0; with strict it goes on to look for a group
    // of its own.
    const int r = lookupKey(key);
    if (key == 0)
    {
        positiveMap[0] = 0;
        groups[0]->activate();
        return 0;
    }
    ensureKey(key, key < 0 ? -2 : -1);
    std::vector<int>& map = mapOf(key);
    const size_t k = static_cast<size_t>(key < 0 ? -static_cast<int64_t>(key) : key);
    if (r >= (strict ? 1 : 0) && r <= 15)
    {
        map[k] = r;
        groups[static_cast<size_t>(r)]->activate();
        return r;
    }
    // A group is free when no key other than 0 maps to it, whether or not it is active. Group 0 is
    // left out because key 0 holds it. If none is free, the key shares group 0 and created stays
    // 0.
    for (int i = 1; i < getGroupCount(); ++i)
        if (findKeyOfGroup(i) == 0)
        {
            map[k] = i;
            groups[static_cast<size_t>(i)]->activate();
            created = 1;
            return i;
        }
    map[k] = 0;
    return 0;
}

// The group is not deactivated, but it can be found again by assignGroup once no other key maps to
// it. The key itself then leads to group 0.
int EditGroupBundle::releaseKey(int key)
{
    std::vector<int>& map = mapOf(key);
    const size_t k = static_cast<size_t>(key < 0 ? -static_cast<int64_t>(key) : key);
    if (k >= map.size()) return 0;
    const int old = map[k];
    map[k] = 0;
    return old;
}

EditGroup* EditGroupBundle::getGroup(int index) const
{
    return index >= 0 && index < getGroupCount() ? groups[static_cast<size_t>(index)].get() : nullptr;
}

EditGroup* EditGroupBundle::getGroupForKey(int key) const
{
    const int g = lookupKey(key);
    return getGroup(g < 0 ? 0 : g);
}

// Key 0 is not searched, which leaves 0 unambiguous as the answer for none.
int EditGroupBundle::findKeyOfGroup(int g) const
{
    for (int k = 1; k < getPositiveKeyCount(); ++k)
        if (lookupKey(k) == g) return k;
    for (int k = 1; k < getNegativeKeyCount(); ++k)
        if (lookupKey(-k) == g) return -k;
    return 0;
}

// The two placeholders take up indexes 0 and 1, so the first negative key that createNegativeKeys
// hands out is -2.
void EditGroupBundle::clearNegativeKeys()
{
    negativeMap.assign(2, -1);
    negativeNames.assign(2, std::string());
}

void EditGroupBundle::resetAssignments()
{
    clearNegativeKeys();
    for (size_t i = 1; i < groups.size(); ++i)
        groups[i]->deactivate();
    std::fill(positiveMap.begin() + 1, positiveMap.end(), -1);
}

void EditGroupBundle::ensureKey(int key, int fill)
{
    const size_t k = static_cast<size_t>(key < 0 ? -static_cast<int64_t>(key) : key);
    std::vector<int>& map = mapOf(key);
    std::vector<std::string>& names = key < 0 ? negativeNames : positiveNames;
    if (k >= map.size()) map.resize(k + 1, fill);
    // Must follow the growth of the map, whose new size is the size the names take.
    if (k >= names.size()) names.resize(map.size());
}

void EditGroupBundle::setPositiveNames(const std::vector<std::string>& names)
{
    positiveNames = names;
    // At least one entry has to exist, since key 0 and its map entry are written without a range
    // check.
    if (positiveNames.empty()) positiveNames.emplace_back();
    positiveMap.assign(positiveNames.size(), -1);
    positiveMap[0] = 0;
}

std::string EditGroupBundle::getKeyName(int key) const
{
    const std::vector<std::string>& names = key < 0 ? negativeNames : positiveNames;
    const size_t k = static_cast<size_t>(key < 0 ? -static_cast<int64_t>(key) : key);
    return k < names.size() ? names[k] : std::string();
}

// A result of 0 can mean either key 0 or no match. setNegativeName therefore treats a name held by
// key 0 as not taken.
int EditGroupBundle::findKeyByName(const std::string& name) const
{
    for (size_t k = 0; k < positiveNames.size(); ++k)
        if (positiveNames[k] == name) return static_cast<int>(k);
    for (size_t k = 2; k < negativeNames.size(); ++k)
        if (negativeNames[k] == name) return -static_cast<int>(k);
    return 0;
}

// Works only on a key that already exists, unlike setNegativeNameAt, which grows the lists and
// does not look for duplicates. The number is appended to the original name on each draw, so
// numbers do not pile up. The draw limit ends the loop even when every suffix is taken.
void EditGroupBundle::setNegativeName(int key, const std::string& name)
{
    if (key >= 0 || -static_cast<int64_t>(key) >= getNegativeKeyCount()) return;
    std::string unique = name;
    auto takenElsewhere = [&](const std::string& n)
    {
        const int other = findKeyByName(n);
        return other != 0 && other != key;
    };
    // A name another key holds gets a number 0..998 appended, drawn again until no other key has it.
    for (int draw = 0; draw < 100000 && !unique.empty() && takenElsewhere(unique); ++draw)
        unique = name + std::to_string(std::rand() % 999);
    negativeNames[static_cast<size_t>(-key)] = unique;
}

// Leaves the key without a group, dropping an earlier assignment. With only the placeholders
// present, key -5 makes slots 2 to 4 free (-2) and slot 5 taken (-1).
void EditGroupBundle::setNegativeNameAt(int key, const std::string& name)
{
    if (key >= 0) return;
    ensureKey(key, -2);
    negativeNames[static_cast<size_t>(-key)] = name;
    negativeMap[static_cast<size_t>(-key)] = -1;
}

int EditGroupBundle::createNegativeKeys(const char* name, int n)
{
    if (n < 1) return 0;
    const auto numbered = [](int m) { return "Edit Group " + std::to_string(m); };
    std::string base = name != nullptr ? name : numbered(std::rand());
    int first = 0;
    const int count = getNegativeKeyCount();
    // Looks for n neighbouring slots marked -2, starting after the placeholders. Setting first
    // ends the loop, and the slots become -1 so that a later call cannot hand them out again.
    for (int m = 2; m + n <= count && first == 0; ++m)
    {
        bool free = true;
        for (int i = 0; i < n && free; ++i)
            free = negativeMap[static_cast<size_t>(m + i)] == -2;
        if (!free) continue;
        for (int i = 0; i < n; ++i)
            negativeMap[static_cast<size_t>(m + i)] = -1;
        if (name == nullptr) base = numbered(m);
        first = -m;
    }
    // No run was long enough, so the keys are appended: with 2 slots and n = 3 they are -2, -3 and
    // -4. The lists must grow before the naming below, because setNegativeName ignores keys past
    // the end.
    if (first == 0)
    {
        negativeMap.resize(static_cast<size_t>(count + n), -1);
        negativeNames.resize(static_cast<size_t>(count + n));
        if (name == nullptr) base = numbered(count + n - 2);
        first = -count;
    }
    for (int i = 0; i < n; ++i)
        setNegativeName(first - i, i > 0 ? base + "_" + std::to_string(i) : base);
    return first;
}

void EditGroupBundle::listActiveGroups(EditGroup** outGroups, int* outIndexes, int& n) const
{
    // n is read as the number of groups to look at before it is reset to count the hits. With n =
    // 4 and groups 1 and 3 active, the indexes are 1 and 3 and n ends as 2.
    const int limit = std::min(n, getGroupCount());
    n = 0;
    for (int i = 0; i < limit; ++i)
        if (groups[static_cast<size_t>(i)]->active != 0)
        {
            outGroups[n] = groups[static_cast<size_t>(i)].get();
            outIndexes[n] = i;
            ++n;
        }
}

void EditGroupBundle::collectActiveGroups(std::vector<EditGroup*>& list) const
{
    for (const auto& g : groups)
        if (g->active != 0) list.push_back(g.get());
}

// Inactive groups get the rate too, so one activated later already has it.
void EditGroupBundle::setSampleRate(float rate)
{
    for (auto& g : groups)
        g->setSampleRate(rate);
}
