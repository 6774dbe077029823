// A part's stored parameter values and the live objects its voices read are one
// state: storing the values and reading them back, or applying a stored value
// again, changes nothing a note hears.

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/ZadizEriru.h"
#include "engine/part/tests/PartTestSupport.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Every bit but bit 29 is set. The literal is too large for int and therefore unsigned, hence the
// cast, which makes it negative.
constexpr int kFullMask = static_cast<int>(0xdfffffff);
constexpr float kRate = 48000.0f;

/** One labelled number of the live state. */
struct LiveValue
{
    std::string label;
    float value;
};

/** Appends a settings record word by word (its changed flag, which only marks news, left out). */
template <typename Record>
void addRecord(std::vector<LiveValue>& out, const std::string& label, Record record)
{
    // The record arrives by value, so clearing the flag touches only this copy and not the part.
    record.changed = 0;
    // The loop copies whole 4-byte words; a size that is no multiple of 4 would leave its last
    // bytes uncompared.
    static_assert(sizeof(Record) % 4 == 0);
    for (size_t w = 0; w < sizeof(Record) / 4; ++w)
    {
        float word;
        // Integers and flags in the record travel as raw bit patterns, so their printed value may
        // look odd while the bitwise comparison still holds. A 12-byte record yields label[0] to
        // label[2].
        std::memcpy(&word, reinterpret_cast<const char*>(&record) + 4 * w, 4);
        out.push_back({label + "[" + std::to_string(w) + "]", word});
    }
}

/** What the voices and the render of a part read besides the stored values. */
std::vector<LiveValue> liveState(SynthEngine& part)
{
    // Snapshots are compared by position, so the order of the pushes must not depend on the state.
    // Some labels repeat, such as the four rack slots of a layer, and only their place in the list
    // tells them apart.
    std::vector<LiveValue> out;
    ModMatrix& matrix = part.getModMatrix();
    for (int i = 0; i < matrix.getTargetCount(); ++i)
        out.push_back({"target of id " + std::to_string(matrix.getTargetParamId(i)), matrix.getTarget(i)->base});
    for (int s = 0; s < 48; ++s)
    {
        out.push_back({"route source " + std::to_string(s), static_cast<float>(matrix.getSlotSource(s))});
        out.push_back({"route target " + std::to_string(s), static_cast<float>(matrix.getSlotTarget(s))});
    }
    for (int layer = 0; layer < 4; ++layer)
    {
        const std::string name = " of layer " + std::to_string(layer);
        addRecord(out, "filter" + name, part.getFilterSettings(layer));
        addRecord(out, "wave shaper" + name, part.getWaveShaper(layer));
        addRecord(out, "harmonia" + name, part.getHarmonia(layer));
        for (int i = 0; i < 29; ++i)
            out.push_back({"organ" + name + " " + std::to_string(i), part.getTonewheelSnapshot(layer)[i]});
        for (int slot = 0; slot < 4; ++slot)
            out.push_back({"rack slot on" + name, part.getLayer(layer).getRack().isSlotActive(slot) ? 1.0f : 0.0f});
    }
    for (int slot = 0; slot < 4; ++slot)
    {
        out.push_back({"part rack slot on", part.getPartRack().isSlotActive(slot) ? 1.0f : 0.0f});
        out.push_back({"aux rack slot on", part.getAuxRack().isSlotActive(slot) ? 1.0f : 0.0f});
    }
    for (int v = 0; v < 128; ++v)
        out.push_back({"velocity " + std::to_string(v), static_cast<float>(part.velocityCurveValue(v))});
    for (size_t n = 0; n < std::size(part.getModSources().lfos); ++n)
    {
        const LfoSettings& s = part.getModSources().lfos[n].settings;
        const std::string name = "lfo " + std::to_string(n) + " ";
        // The first entry spells out the pair type because the bare braces after it give the
        // compiler nothing to deduce from.
        for (auto [label, value] : {std::pair<const char*, float>{"shape", static_cast<float>(s.shape)},
                                    {"center", s.center},
                                    {"depth", s.depth},
                                    {"rate", s.rateHz},
                                    {"random trigger", s.randomTrigger},
                                    {"random range", s.randomRange},
                                    {"random reverse", s.randomReverse ? 1.0f : 0.0f},
                                    {"pulse mix", s.pulseMix},
                                    {"pulse on", s.pulseOn ? 1.0f : 0.0f},
                                    {"pulse rate", s.pulseRate},
                                    {"scale", s.scale},
                                    {"unidirectional", s.unidirectional ? 1.0f : 0.0f},
                                    {"bipolar", static_cast<float>(part.getModSources().lfos[n].source.bipolar)}})
            out.push_back({name + label, value});
    }
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 2; ++i)
            out.push_back({"tone filter " + std::to_string(i), part.getToneFilter(channel).getParameter(i)});
    out.push_back({"master filter bypassed", part.isMasterFilterBypassed() ? 1.0f : 0.0f});
    for (int k = 0; k < 6; ++k)
    {
        const Stage8& shape = part.getModEnvelopeShape(k);
        const std::string name = "mod envelope " + std::to_string(k) + " ";
        out.push_back({name + "points", static_cast<float>(shape.segmentCount)});
        // The bound is inclusive because n segments have n + 1 points: 4 segments give 5 levels
        // and 5 times. Parts with different segment counts therefore produce snapshots of
        // different length.
        for (int i = 0; i <= shape.segmentCount; ++i)
        {
            out.push_back({name + "level " + std::to_string(i), shape.levels[i]});
            out.push_back({name + "time " + std::to_string(i), shape.times[i]});
        }
    }
    return out;
}

/** The labels whose values differ (bitwise, so that a NaN equals itself). */
std::string differences(const std::vector<LiveValue>& a, const std::vector<LiveValue>& b)
{
    // This guards the indexing of b below and also catches envelopes whose number of points
    // changed.
    if (a.size() != b.size()) return "live state sizes differ";
    std::string text;
    // The text shows six decimals, so a tiny change can print as 0.000000 -> 0.000000 and still be
    // a real difference. Bitwise comparison also tells 0.0 from -0.0.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i].value, &b[i].value, sizeof(float)) != 0)
            text += a[i].label + ": " + std::to_string(a[i].value) + " -> " + std::to_string(b[i].value) + "\n";
    return text;
}

/** The ids whose stored value, set again, changes what the part plays (with the changes). */
std::string storedValuesThatChangeTheLiveState(SynthEngine& part)
{
    // Settling first keeps changes still pending from the part's construction from being blamed on
    // id 0.
    settlePart(part);
    std::string changed;
    for (int id = 0; id < kPartParameterCount; ++id)
    {
        // The snapshot is taken anew for each id, because an earlier id may have moved the state;
        // each id then answers only for its own change.
        const std::vector<LiveValue> before = liveState(part);
        part.setParameter(id, part.getParameter(id));
        settlePart(part);
        const std::string diff = differences(before, liveState(part));
        if (!diff.empty()) changed += "id " + std::to_string(id) + ":\n" + diff;
    }
    return changed;
}

/** Plays key at velocity from frame 0 and answers the left channel of passes 128-frame blocks. */
std::vector<float> play(SynthEngine& part, int key, int velocity, int passes)
{
    // The part is not reset first, so whatever an earlier call left sounding is still in the
    // result.
    queueNoteOn(part, key, velocity);
    return renderLeft(part, passes);
}
} // namespace

TEST(StoredLiveState, EveryStoredValueAppliedAgainChangesNothing)
{
    // The bare part engine and the product's part engine above it.
    std::unique_ptr<SynthEngine> parts[] = {makeTestPart(kRate), std::make_unique<ZadizEriru>(nullptr, true, true, 4)};
    // The second part is built without a rate, so it gets the same one as the first before any
    // snapshot is taken.
    parts[1]->setSampleRate(kRate);
    for (auto& part : parts)
        EXPECT_EQ(storedValuesThatChangeTheLiveState(*part), "");
}


TEST(StoredLiveState, FreshPartReadBackFromItsDocumentHasTheSameLiveState)
{
    // The original is settled before it is written, so the document and the live state it is
    // compared with belong to the same moment. The restored part starts out fresh and gets its
    // differences from the document alone.
    auto original = makeTestPart(kRate);
    settlePart(*original);
    auto restored = makeTestPart(kRate);
    ASSERT_TRUE(readPatchText(*restored, writePatch(*original), kFullMask));
    EXPECT_EQ(differences(liveState(*original), liveState(*restored)), "");
}

// Edits a user makes to a fresh part, each leaving every other control where the part started.
TEST(StoredLiveState, EditedFreshPartSoundsTheSameAfterItsDocumentIsReadBack)
{
    struct Edit
    {
        const char* name;
        std::vector<std::pair<int, float>> values;
    };
    const int b = kLayerBase;
    const std::vector<std::pair<int, float>> sine = sineLayerValues();
    // The sine values go in front, so the extra edits are applied after them and win if both set
    // the same id.
    auto with = [&sine](std::vector<std::pair<int, float>> more)
    {
        more.insert(more.begin(), sine.begin(), sine.end());
        return more;
    };
    const Edit edits[] = {
        {"sine layer", sine},
        {"filter switched on", with({{b + 300, 1.0f}})},
        {"filter and its second slot on", with({{b + 300, 1.0f}, {b + 317, 1.0f}})},
    };
    for (const Edit& edit : edits)
    {
        // Names the edit in any failure below, since all edits share the same checks.
        SCOPED_TRACE(edit.name);
        auto original = makeTestPart(kRate);
        for (auto [id, value] : edit.values)
            original->setParameter(id, value);
        settlePart(*original);
        auto restored = makeTestPart(kRate);
        ASSERT_TRUE(readPatchText(*restored, writePatch(*original), kFullMask));
        for (int velocity : {30, 110})
        {
            // Both parts play velocity 30 and then 110 in the same order, so anything left over
            // from the first note is the same in both. 40 blocks of 128 frames are 5120 frames,
            // about 107 ms at 48 kHz.
            const std::vector<float> expected = play(*original, 69, velocity, 40);
            const std::vector<float> heard = play(*restored, 69, velocity, 40);
            ASSERT_EQ(heard.size(), expected.size());
            // Two silent renders would match perfectly, so the original must be heard for the
            // comparison to mean anything.
            EXPECT_GT(peakOf(expected), 0.001f) << "velocity " << velocity;
            float worst = 0.0f;
            for (size_t i = 0; i < heard.size(); ++i)
                worst = std::max(worst, std::fabs(heard[i] - expected[i]));
            // The tolerance is a hundredth of the smallest peak accepted above, so it allows
            // rounding but no audible change of level.
            EXPECT_LT(worst, 1e-5f) << "velocity " << velocity;
        }
    }
}

// Reads the velocity curve directly and renders nothing: the original and its restored copy must
// both map 30 to 30 and 110 to 110. A curve flattened by storing or reading back would fail at one
// of the two points.
TEST(StoredLiveState, VelocityChangesTheLevelOfAFreshPartAndOfItsRestoredCopy)
{
    auto original = makeTestPart(kRate);
    for (auto [id, value] : sineLayerValues())
        original->setParameter(id, value);
    settlePart(*original);
    auto restored = makeTestPart(kRate);
    ASSERT_TRUE(readPatchText(*restored, writePatch(*original), kFullMask));
    for (SynthEngine* part : {original.get(), restored.get()})
    {
        EXPECT_EQ(part->velocityCurveValue(30), 30);
        EXPECT_EQ(part->velocityCurveValue(110), 110);
    }
}
