// A routing to a rack unit's parameter, with a note held: the unit takes the parameter's own value plus the routing's swing each
// pass, goes back to the own value when the routing goes, and a new unit in the slot takes the modulated value. A parameter
// whose change loads a file is no target: the audio thread hands it nothing, and its own values reach it off that thread.

#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/TestEffectUnit.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** Two test units of kinds the menus do not offer. */
constexpr int kModulatedKind = 120, kOtherModulatedKind = 121;
/** The aux rack's second slot and its parameter P2. */
constexpr int kSlotFirst = kAuxRackBase + 17;
constexpr int kModulatedId = kSlotFirst + 2 + 2;
constexpr float kOwnValue = 0.3f;

class RackModulation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerEffectType(kModulatedKind, "Modulated", false, TestEffectUnit::make);
        registerEffectType(kOtherModulatedKind, "Modulated Too", false, TestEffectUnit::make);
        part = makeModulatedPart();
    }
    /** A part whose aux slot 1 holds a modulated unit whose P2 an LFO swings, with a note held. */
    static std::unique_ptr<SynthEngine> makeModulatedPart()
    {
        auto part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, false, 4);
        part->setSampleRate(48000.0f);
        setUpSineLayers(*part);
        part->setParameter(kSlotFirst, intToParam(kModulatedKind));
        part->setParameter(kSlotFirst + 1, 1.0f);
        part->setParameter(kModulatedId, kOwnValue);
        // LFO 1: a free sine of 6 Hz swinging fully, routed at full depth.
        part->setParameter(kLfoBase + 0, intToParam(0));
        part->setParameter(kLfoBase + 1, 0.5f);
        part->setParameter(kLfoBase + 2, 1.0f);
        part->setParameter(kLfoBase + 3, 0.5f);
        part->setParameter(kLfoBase + 10, intToParam(0));
        part->setParameter(kLfoBase + 11, intToParam(0));
        part->setParameter(2503, intToParam(999));
        ModMatrix& m = part->getModMatrix();
        part->setParameter(kRoutingBase, intToParam(m.indexOfSourceName("LFO1") + 1));
        part->setParameter(kRoutingBase + 1, intToParam(m.indexOfTargetId(kModulatedId) + 1));
        part->setParameter(kRoutingBase + 3, 0.4f);
        part->applyDeferredParameters();
        // The LFO runs while a note sounds.
        part->queueEvent(makeMidiEvent(0x90, 60, 100, 0), 0, nullptr);
        return part;
    }
    /** The unit's P2 after each of passes 128-frame passes. */
    std::vector<float> unitValues(int passes)
    {
        std::vector<float> values;
        for (int i = 0; i < passes; ++i)
        {
            renderPart(*part, bundle, 128);
            values.push_back(part->getAuxRack().getUnitParameter(1, 2));
        }
        return values;
    }
    std::unique_ptr<SynthEngine> part;
    XjAudioBufferStereoBundle bundle;
};
} // namespace

TEST_F(RackModulation, TheUnitSwingsAroundItsOwnValueAndReturnsToItWithoutTheRouting)
{
    ASSERT_NE(part->getAuxRack().getUnit(1), nullptr);
    // Depth 0.4 of a sine around 0.5: the value swings 0.2 either side of its own.
    const std::vector<float> swung = unitValues(200); // over half a second: three cycles
    EXPECT_NEAR(*std::min_element(swung.begin(), swung.end()), kOwnValue - 0.2f, 0.02f);
    EXPECT_NEAR(*std::max_element(swung.begin(), swung.end()), kOwnValue + 0.2f, 0.02f);

    // A new unit in the slot takes the modulated value at once.
    part->setParameter(kSlotFirst, intToParam(kOtherModulatedKind));
    part->applyDeferredParameters();
    const std::vector<float> renewed = unitValues(40);
    EXPECT_GT(*std::max_element(renewed.begin(), renewed.end()) - *std::min_element(renewed.begin(), renewed.end()), 0.1f);

    // Without the routing the unit has its own value again, and keeps it.
    part->setParameter(kRoutingBase + 1, intToParam(0));
    part->applyDeferredParameters();
    for (float v : unitValues(20)) EXPECT_FLOAT_EQ(v, kOwnValue);
    part->setParameter(kModulatedId, 0.7f);
    part->applyDeferredParameters();
    EXPECT_FLOAT_EQ(unitValues(1).back(), 0.7f) << "an unrouted parameter reaches its unit directly";
}

namespace
{
constexpr int kLoadingKind = 115;

/** A test unit whose P2 loads a file: its preparations are counted, and those made on an audio thread. */
class LoadingTestUnit : public TestEffectUnit
{
public:
    explicit LoadingTestUnit(int typeId) : TestEffectUnit(typeId) {}
    bool parameterLoads(int index) const override { return index == 2; }
    void prepareParameter(int index, float value) override
    {
        if (index != 2) return;
        prepared.push_back(value);
        if (isOnAudioThread()) ++preparedOnAudioThread;
    }
    std::vector<float> prepared;
    int preparedOnAudioThread = 0;
};
} // namespace

TEST_F(RackModulation, AParameterThatLoadsAFileIsNoTargetAndTakesItsOwnValuesOffTheAudioThread)
{
    registerEffectType(kLoadingKind, "Loading", false, [](int t) -> EffModule* { return new LoadingTestUnit(t); });
    // The routing to P2 stays while a unit whose P2 loads comes into the slot.
    part->setParameter(kSlotFirst, intToParam(kLoadingKind));
    part->applyDeferredParameters();
    auto* unit = dynamic_cast<LoadingTestUnit*>(part->getAuxRack().getUnit(1));
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(part->getAuxRack().unitParameterLoads(1, 2));
    // Its own value, set while the routing names it, reaches the unit, prepared on this (the editor's) thread.
    part->setParameter(kModulatedId, kOwnValue);
    ASSERT_EQ(unit->prepared.size(), 1u);
    EXPECT_FLOAT_EQ(part->getAuxRack().getUnitParameter(1, 2), kOwnValue);

    // Rendered as the audio thread renders: the routing swings nothing into the loading parameter, and
    // nothing is left waiting for a load that only another thread could start.
    const auto audioPasses = [this](int passes)
    {
        std::vector<float> values;
        for (int i = 0; i < passes; ++i)
        {
            {
                const AudioThreadLogScope audioThread;
                renderPart(*part, bundle, 128);
            }
            values.push_back(part->getAuxRack().getUnitParameter(1, 2));
        }
        return values;
    };
    for (float v : audioPasses(60)) EXPECT_FLOAT_EQ(v, kOwnValue);
    part->getAuxRack().prepareUnitLoads();
    EXPECT_FLOAT_EQ(part->getAuxRack().getUnitParameter(1, 2), kOwnValue) << "no modulated value was waiting";
    EXPECT_EQ(unit->prepared.size(), 1u);

    // A new choice does the same.
    part->setParameter(kModulatedId, intToParam(3));
    EXPECT_EQ(unit->prepared.size(), 2u);
    for (float v : audioPasses(4)) EXPECT_FLOAT_EQ(v, intToParam(3));
    EXPECT_EQ(unit->preparedOnAudioThread, 0);

    // The unit's other parameters are modulated as any: P3 routed alike swings around its own value.
    ModMatrix& m = part->getModMatrix();
    part->setParameter(kModulatedId + 1, kOwnValue);
    part->setParameter(kRoutingBase + 7, intToParam(m.indexOfSourceName("LFO1") + 1));
    part->setParameter(kRoutingBase + 7 + 1, intToParam(m.indexOfTargetId(kModulatedId + 1) + 1));
    part->setParameter(kRoutingBase + 7 + 3, 0.4f);
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        {
            const AudioThreadLogScope audioThread;
            renderPart(*part, bundle, 128);
        }
        low = std::min(low, part->getAuxRack().getUnitParameter(1, 3));
        high = std::max(high, part->getAuxRack().getUnitParameter(1, 3));
        EXPECT_FLOAT_EQ(part->getAuxRack().getUnitParameter(1, 2), intToParam(3));
    }
    EXPECT_NEAR(low, kOwnValue - 0.2f, 0.02f);
    EXPECT_NEAR(high, kOwnValue + 0.2f, 0.02f);
}

namespace
{
/** Holds a unit's build in its factory while the gate is shut (at most 5 s), as a slow build would. */
std::atomic<bool> buildGateOpen{true};
std::atomic<bool> buildStarted{false};
EffModule* makeUnitBehindGate(int type)
{
    buildStarted.store(true);
    for (int i = 0; i < 500 && !buildGateOpen.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return new TestEffectUnit(type);
}

/** Polls done() up to 5 s; answers it. */
template <typename Done>
bool pollFor(Done done)
{
    for (int i = 0; i < 500 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}
} // namespace

TEST_F(RackModulation, WhileANewUnitIsBuiltTheLeavingOneTakesNoModulatedValueAndTheNewOneEntersWithTheLatest)
{
    ThreadPool::initialize();
    registerEffectType(kOtherModulatedKind, "Modulated Too", false, makeUnitBehindGate);
    buildGateOpen.store(false);
    buildStarted.store(false);
    // A twin rendered in step keeps its unit: its P2 is the modulated value the slot should have.
    auto twin = makeModulatedPart();
    XjAudioBufferStereoBundle twinBundle;
    const auto pass = [&]
    {
        const AudioThreadLogScope audioThread;
        renderPart(*part, bundle, 128);
        renderPart(*twin, twinBundle, 128);
    };
    const auto slotValue = [](SynthEngine& p) { return p.getAuxRack().getUnitParameter(1, 2); };
    for (int i = 0; i < 20; ++i)
        pass();
    ASSERT_FLOAT_EQ(slotValue(*part), slotValue(*twin)) << "the twin renders in step";

    // Chosen on the audio thread, the new type is built by the part job, held in its factory meanwhile.
    {
        const AudioThreadLogScope audioThread;
        part->setParameter(kSlotFirst, intToParam(kOtherModulatedKind));
    }
    ASSERT_TRUE(pollFor([] { return buildStarted.load(); }));
    const float leaving = slotValue(*part);
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        pass();
        EXPECT_FLOAT_EQ(slotValue(*part), leaving) << "the leaving unit took a value meant for the new one";
        low = std::min(low, slotValue(*twin));
        high = std::max(high, slotValue(*twin));
    }
    EXPECT_GT(high - low, 0.05f) << "the modulation moved meanwhile";
    EXPECT_EQ(part->getAuxRack().getSlotType(1), kModulatedKind);

    // Built with nothing rendered since: the new unit enters with the latest modulated value, then swings on.
    const float latest = slotValue(*twin);
    buildGateOpen.store(true);
    EXPECT_TRUE(pollFor([&] { return part->getAuxRack().getSlotType(1) == kOtherModulatedKind; }));
    EXPECT_FLOAT_EQ(slotValue(*part), latest);
    for (int i = 0; i < 20; ++i)
    {
        pass();
        EXPECT_FLOAT_EQ(slotValue(*part), slotValue(*twin));
    }
    registerEffectType(kOtherModulatedKind, "Modulated Too", false, TestEffectUnit::make);
}

TEST_F(RackModulation, AValueTheEditorSetsWhileATypeChosenByNameIsBuiltOutlastsTheTypesDefaultPreset)
{
    ThreadPool::initialize();
    // The new type's default preset gives the modulated parameter 0.1.
    XjString presetPath;
    {
        auto writer = makeModulatedPart();
        writer->setParameter(kSlotFirst, intToParam(kOtherModulatedKind));
        writer->setParameter(kModulatedId, 0.1f);
        writer->getDefaultEffectPresetPath(kOtherModulatedKind, presetPath);
        std::filesystem::create_directories(std::filesystem::path(presetPath.getText()).parent_path());
        ASSERT_NE(writer->saveEffectPresetFile(presetPath.getText(), kSlotFirst), 0);
    }
    registerEffectType(kOtherModulatedKind, "Modulated Too", false, makeUnitBehindGate);
    buildGateOpen.store(false);
    buildStarted.store(false);

    // Chosen by name on the audio thread: the part job builds the unit (held in its factory), then loads the
    // type's default preset.
    {
        const AudioThreadLogScope audioThread;
        part->setParameter(kSlotFirst, 0.0f, "Modulated Too", 1);
    }
    ASSERT_TRUE(pollFor([] { return buildStarted.load(); }));

    // The editor sets the parameter meanwhile: its value, set after the type was chosen, is the one that
    // stays, in the stored value and in the routing's base.
    constexpr float kEditorValue = 0.9f;
    std::atomic<bool> editorStarted{false};
    std::thread editor(
        [&]
        {
            editorStarted.store(true);
            part->setParameter(kModulatedId, kEditorValue);
        });
    EXPECT_TRUE(pollFor([&] { return editorStarted.load(); }));
    buildGateOpen.store(true);
    editor.join();
    EXPECT_TRUE(pollFor([&] { return part->getAuxRack().getSlotType(1) == kOtherModulatedKind; }));

    EXPECT_FLOAT_EQ(part->getParameter(kModulatedId), kEditorValue);
    ModMatrix& m = part->getModMatrix();
    EXPECT_FLOAT_EQ(m.getTarget(m.indexOfTargetId(kModulatedId))->base, kEditorValue) << "the routing's base";
    // The unit swings around the editor's value (0.2 either side, clamped at 1).
    const std::vector<float> swung = unitValues(200);
    EXPECT_NEAR(*std::min_element(swung.begin(), swung.end()), kEditorValue - 0.2f, 0.02f);
    EXPECT_NEAR(*std::max_element(swung.begin(), swung.end()), 1.0f, 0.02f);

    registerEffectType(kOtherModulatedKind, "Modulated Too", false, TestEffectUnit::make);
    std::filesystem::remove(presetPath.getText());
}

TEST_F(RackModulation, ValuesTheEditorSetsWhileTheAudioThreadAppliesTheSameChangesEndAtTheLastOne)
{
    // The editor sets the routed parameter over and over while the audio thread renders: each set reaches the
    // routing's base at once on the editor's thread and again when the audio thread applies the change.
    constexpr int kSets = 400;
    constexpr float kLastValue = 0.6f;
    std::atomic<bool> editorDone{false};
    std::thread editor(
        [&]
        {
            for (int i = 0; i < kSets; ++i)
                part->setParameter(kModulatedId, i + 1 == kSets ? kLastValue : (i % 2 == 0 ? 0.2f : 0.4f));
            editorDone.store(true);
        });
    {
        const AudioThreadLogScope audioThread;
        for (int i = 0; i < 20 * kSets && !editorDone.load(); ++i)
            renderPart(*part, bundle, 128);
        renderPart(*part, bundle, 128);
    }
    editor.join();

    EXPECT_FLOAT_EQ(part->getParameter(kModulatedId), kLastValue);
    ModMatrix& m = part->getModMatrix();
    EXPECT_FLOAT_EQ(m.getTarget(m.indexOfTargetId(kModulatedId))->base, kLastValue) << "the routing's base";
    const std::vector<float> swung = unitValues(200);
    EXPECT_NEAR(*std::min_element(swung.begin(), swung.end()), kLastValue - 0.2f, 0.02f);
    EXPECT_NEAR(*std::max_element(swung.begin(), swung.end()), kLastValue + 0.2f, 0.02f);
}
