// A part's stored parameter values and the live objects its voices read are one
// state: storing the values and reading them back, or applying a stored value
// again, changes nothing a note hears.

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/voice/XjAudioBuffer.h"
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
constexpr int kFullMask = static_cast<int>(0xdfffffff);
constexpr float kRate = 48000.0f;

std::unique_ptr<SynthEngine> makePart()
{
    auto part =
        std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    part->setLoadMask(kFullMask);
    part->setSampleRate(kRate);
    return part;
}

void settle(SynthEngine& part)
{
    for (int i = 0; i <= kPartParameterCount / XjEngine::kMaxAppliedPerDrain + 1; ++i)
        part.applyDeferredParameters();
}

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
    record.changed = 0;
    static_assert(sizeof(Record) % 4 == 0);
    for (size_t w = 0; w < sizeof(Record) / 4; ++w)
    {
        float word;
        std::memcpy(&word, reinterpret_cast<const char*>(&record) + 4 * w, 4);
        out.push_back({label + "[" + std::to_string(w) + "]", word});
    }
}

/** What the voices and the render of a part read besides the stored values. */
std::vector<LiveValue> liveState(SynthEngine& part)
{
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
    return out;
}

/** The labels whose values differ (bitwise, so that a NaN equals itself). */
std::string differences(const std::vector<LiveValue>& a, const std::vector<LiveValue>& b)
{
    if (a.size() != b.size()) return "live state sizes differ";
    std::string text;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i].value, &b[i].value, sizeof(float)) != 0)
            text += a[i].label + ": " + std::to_string(a[i].value) + " -> " + std::to_string(b[i].value) + "\n";
    return text;
}

/** Plays key at velocity from frame 0 and answers the left channel of passes 128-frame blocks. */
std::vector<float> play(SynthEngine& part, int key, int velocity, int passes)
{
    Vst2::VstMidiEvent midi{};
    midi.type = Vst2::kVstMidiType;
    midi.byteSize = sizeof(midi);
    midi.midiData[0] = static_cast<char>(0x90);
    midi.midiData[1] = static_cast<char>(key);
    midi.midiData[2] = static_cast<char>(velocity);
    Vst2::VstEvent event;
    std::memcpy(&event, &midi, sizeof(event));
    part.queueEvent(event, 0, nullptr);
    std::vector<float> out;
    XjAudioBufferStereoBundle bundle;
    for (int p = 0; p < passes; ++p)
    {
        bundle.resizeAndClear(128);
        XjAudioBufferStereoBundle* list[1] = {&bundle};
        part.render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0);
        for (int b = 0; b < bundle.blockCount(); ++b)
            out.insert(out.end(), bundle.block(b)->left(), bundle.block(b)->left() + bundle.block(b)->frameCount);
    }
    return out;
}

/** Layer A plays a sine at the key's pitch, centred, at the part's usual level; nothing else is touched. */
std::vector<std::pair<int, float>> sineLayer()
{
    const int b = kLayerBase;
    return {{b + 196, 1.0f},          {b + 0, intToParam(1)}, {b + 1, 0.75f},          {b + 11, 0.5f},
            {b + 6, 0.5f},            {b + 7, 0.5f},          {b + 19, intToParam(2)}, {b + 9, intToParam(24)},
            {b + 12, intToParam(2)},  {2499, 0.75f},          {2496, intToParam(63)}};
}

float peak(const std::vector<float>& signal)
{
    float p = 0.0f;
    for (float x : signal)
        p = std::max(p, std::fabs(x));
    return p;
}
} // namespace

TEST(StoredLiveState, EveryStoredValueAppliedAgainChangesNothing)
{
    auto part = makePart();
    settle(*part);
    std::string changed;
    for (int id = 0; id < kPartParameterCount; ++id)
    {
        const std::vector<LiveValue> before = liveState(*part);
        part->setParameter(id, part->getParameter(id));
        settle(*part);
        const std::string diff = differences(before, liveState(*part));
        if (!diff.empty()) changed += "id " + std::to_string(id) + ":\n" + diff;
    }
    EXPECT_TRUE(changed.empty()) << changed;
}

TEST(StoredLiveState, FreshPartReadBackFromItsDocumentHasTheSameLiveState)
{
    auto original = makePart();
    settle(*original);
    auto restored = makePart();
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
    const std::vector<std::pair<int, float>> sine = sineLayer();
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
        SCOPED_TRACE(edit.name);
        auto original = makePart();
        for (auto [id, value] : edit.values)
            original->setParameter(id, value);
        settle(*original);
        auto restored = makePart();
        ASSERT_TRUE(readPatchText(*restored, writePatch(*original), kFullMask));
        for (int velocity : {30, 110})
        {
            const std::vector<float> expected = play(*original, 69, velocity, 40);
            const std::vector<float> heard = play(*restored, 69, velocity, 40);
            ASSERT_EQ(heard.size(), expected.size());
            EXPECT_GT(peak(expected), 0.001f) << "velocity " << velocity;
            float worst = 0.0f;
            for (size_t i = 0; i < heard.size(); ++i)
                worst = std::max(worst, std::fabs(heard[i] - expected[i]));
            EXPECT_LT(worst, 1e-5f) << "velocity " << velocity;
        }
    }
}

TEST(StoredLiveState, VelocityChangesTheLevelOfAFreshPartAndOfItsRestoredCopy)
{
    auto original = makePart();
    for (auto [id, value] : sineLayer())
        original->setParameter(id, value);
    settle(*original);
    auto restored = makePart();
    ASSERT_TRUE(readPatchText(*restored, writePatch(*original), kFullMask));
    for (SynthEngine* part : {original.get(), restored.get()})
    {
        EXPECT_EQ(part->velocityCurveValue(30), 30);
        EXPECT_EQ(part->velocityCurveValue(110), 110);
    }
}
