// The effect racks heard through the plug-in: a part, with or without a rack unit, that meets samples that
// are no number or far beyond full scale, reverb tails after the last note, a master slot's values after
// one multi is loaded over another, and a unit type changed while a note plays.

#include "tools/vst3-host/tests/InProcessShell.h"

#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/vst3/Vst3Processor.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr int kEZVerb = 33;
constexpr int kMultibandCompressor = 61;
constexpr int kMultibandDistortion = 62;
constexpr int kDriveMid = 8;
constexpr int kCrossoverTwo = 11;

/** Puts a unit of type into a slot whose type parameter is first, switched on, at the type's defaults. */
template <typename Engine>
void placeUnit(Engine& engine, int first, int type)
{
    engine.setParameter(first, intToParam(type));
    engine.setParameter(first + 1, 1.0f);
    for (int k = 0; k < getEffectParamCount(type); ++k)
        engine.setParameter(first + 2 + k, getEffectParamDefault(type, k));
}

/** The largest difference between neighbouring samples of frames [from, to) of both channels. */
float largestStep(const Vst3HostRenderResult& audio, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < audio.left.size(); ++i)
        step = std::max({step, std::fabs(audio.left[i] - audio.left[i - 1]),
                         std::fabs(audio.right[i] - audio.right[i - 1])});
    return step;
}

class RackListening : public InProcessShellTest
{
protected:
    /** Loads a multi with a multiband distortion in the master rack over one with leaving there; the engine
        must keep every value the multi saved. */
    void expectMultiOverMultiKeepsMasterSlotValues(int leaving);

    KestrinEngine& part(int p) { return *dynamic_cast<KestrinEngine*>(master().getPart(p)); }

    /** Renders blocks and appends output bus 0 to out. */
    void renderInto(Vst3HostRenderResult& out, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            ASSERT_EQ(plugin->process(kBlock), kResultOk);
            out.left.insert(out.left.end(), plugin->getOutput(0, 0), plugin->getOutput(0, 0) + kBlock);
            out.right.insert(out.right.end(), plugin->getOutput(0, 1), plugin->getOutput(0, 1) + kBlock);
        }
    }

    /** Plays a 0.5 s note on part 1 and renders 3 s from its start. */
    Vst3HostRenderResult playNote()
    {
        Vst3HostRenderResult out;
        plugin->getEvents().addNoteOn(0, 0, 69, 0.8f);
        renderInto(out, int(framesOf(0.5)) / kBlock);
        plugin->getEvents().addNoteOff(0, 0, 69);
        renderInto(out, int(framesOf(2.5)) / kBlock);
        return out;
    }

    /**
        Layer A's level turns into fault behind the readers' backs for two blocks while part 1 holds a note,
        then comes back: the output stays finite and the note sounds on in each of the 30 blocks that follow.
    */
    void expectTheNoteSoundsOnAfter(float fault, Vst3HostRenderResult& heard)
    {
        const size_t from = heard.left.size();
        part(0).setParameter(kLayerBase + 1, fault);
        renderInto(heard, 2);
        part(0).setParameter(kLayerBase + 1, 0.75f);
        renderInto(heard, 4);
        master().takeSilencedParts();
        renderInto(heard, 30);
        EXPECT_EQ(master().takeSilencedParts() & 1u, 0u) << "the output guard still clears the part";
        for (size_t i = from; i < heard.left.size(); ++i)
            ASSERT_TRUE(std::isfinite(heard.left[i]) && std::isfinite(heard.right[i])) << "frame " << i;
        for (size_t at = from + 6 * kBlock; at < heard.left.size(); at += kBlock)
            EXPECT_GT(rmsLevel(heard.left, at, kBlock), 0.01) << "block " << at / kBlock;
    }

    /** The master rack slot 0's rack once the worker has built a unit of type there (null after 5 s). */
    EffRack* masterRackWith(int type)
    {
        for (int tries = 0; tries < 500; ++tries)
        {
            EffRack* rack = master().getEffectSlotForParameter(ZuzavUvivurEngine::kMasterRackId, nullptr, nullptr,
                                                               nullptr);
            if (rack != nullptr && rack->getSlotType(0) == type && rack->getUnit(0) != nullptr) return rack;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    }
};
} // namespace

TEST_F(RackListening, APartWhoseRackMeetsANaNSoundsAgainOnceItPassed)
{
    makeSinePatch(part(0));
    placeUnit(part(0), kPartRackBase, kEZVerb);
    plugin->getEvents().addNoteOn(0, 0, 69, 0.8f);
    Vst3HostRenderResult heard;
    renderInto(heard, 8);
    expectTheNoteSoundsOnAfter(std::numeric_limits<float>::quiet_NaN(), heard);
}

// Without a unit in the part rack, the faulty samples reach the output guard: it clears them and the held
// note sounds on, whether the fault is no number or a value far beyond full scale.
TEST_F(RackListening, APartWithAnEmptyRackKeepsItsNoteThroughFaultySamples)
{
    makeSinePatch(part(0));
    plugin->getEvents().addNoteOn(0, 0, 69, 0.8f);
    Vst3HostRenderResult heard;
    renderInto(heard, 8);
    for (const float fault : {std::numeric_limits<float>::quiet_NaN(), 1.0e30f})
    {
        SCOPED_TRACE(fault);
        expectTheNoteSoundsOnAfter(fault, heard);
    }
}

TEST_F(RackListening, AReverbInAPartRackRingsOnAfterTheLastNoteAsTheUnitDoesAlone)
{
    makeSinePatch(part(0));
    const Vst3HostRenderResult dry = playNote();
    // The reference: the unit at its defaults run directly on the dry part.
    std::unique_ptr<EffModule> unit(createEffectUnit(kEZVerb));
    ASSERT_NE(unit, nullptr);
    unit->setSampleRate(float(kRate));
    for (int k = 0; k < getEffectParamCount(kEZVerb); ++k)
        unit->setParameter(k, getEffectParamDefault(kEZVerb, k));
    unit->reset();
    StereoSignal reference(dry.left.size());
    reference.left = dry.left;
    reference.right = dry.right;
    runUnit(*unit, reference);

    placeUnit(part(0), kPartRackBase, kEZVerb);
    const Vst3HostRenderResult wet = playNote();
    // 100 ms windows from 0.2 s to 2.4 s after the note-off, in dBFS.
    const size_t noteOff = framesOf(0.5), window = framesOf(0.1);
    for (size_t w = 2; w < 24; ++w)
    {
        const size_t from = noteOff + w * window;
        const double expected = toDecibels(rmsLevel(reference.left, from, window));
        const double heardDb = toDecibels(rmsLevel(wet.left, from, window));
        SCOPED_TRACE(testing::Message() << (double(w) / 10.0) << " s after the note-off");
        if (expected > -100.0)
        {
            EXPECT_NEAR(heardDb, expected, 4.0);
        }
    }
    EXPECT_GT(toDecibels(rmsLevel(wet.left, noteOff + framesOf(1.1), window)), -70.0);
}

TEST_F(RackListening, AMultiLoadedOverAnotherKeepsItsMasterSlotValues)
{
    // Over a different unit (built anew, taking the saved values at once) and over the same type (the unit
    // in the slot takes them one by one while the multi is read).
    for (const int leaving : {kMultibandCompressor, kMultibandDistortion})
    {
        SCOPED_TRACE(testing::Message() << "over unit type " << leaving);
        expectMultiOverMultiKeepsMasterSlotValues(leaving);
    }
}

void RackListening::expectMultiOverMultiKeepsMasterSlotValues(int leaving)
{
    ASSERT_TRUE(loadMulti(*plugin, [leaving](KestrinMasterEngine& m)
                          { placeUnit(m, ZuzavUvivurEngine::kMasterRackId, leaving); }));
    ASSERT_NE(masterRackWith(leaving), nullptr);
    // Saved: Drive Mid, and the second crossover at its lowest choice, which the compressor would read as
    // a third edge below its second one.
    std::vector<float> saved;
    for (int k = 0; k < getEffectParamCount(kMultibandDistortion); ++k)
        saved.push_back(getEffectParamDefault(kMultibandDistortion, k));
    saved[kDriveMid] = 0.1577f;
    saved[kCrossoverTwo] = 0.0f;
    ASSERT_TRUE(loadMulti(*plugin, [&](KestrinMasterEngine& m)
                          {
                              placeUnit(m, ZuzavUvivurEngine::kMasterRackId, kMultibandDistortion);
                              for (size_t k = 0; k < saved.size(); ++k)
                                  m.setParameter(ZuzavUvivurEngine::kMasterRackId + 2 + int(k), saved[k]);
                          }));
    EffRack* rack = masterRackWith(kMultibandDistortion);
    ASSERT_NE(rack, nullptr);
    // The engine keeps every saved value (what a save writes); the unit holds Drive Mid as saved (its own
    // crossovers it keeps in order itself).
    for (size_t k = 0; k < saved.size(); ++k)
        EXPECT_NEAR(master().getParameter(ZuzavUvivurEngine::kMasterRackId + 2 + int(k)), saved[k], 1e-6)
            << "parameter " << k;
    EXPECT_NEAR(rack->getUnitParameter(0, kDriveMid), saved[kDriveMid], 1e-6);
}

TEST_F(RackListening, ChangingAUnitTypeWhileANotePlaysStepsNoFurtherThanTheSignal)
{
    makeSinePatch(part(0));
    placeUnit(part(0), kPartRackBase, kMultibandDistortion);
    plugin->getEvents().addNoteOn(0, 0, 69, 0.8f);
    Vst3HostRenderResult heard;
    renderInto(heard, 20);
    placeUnit(part(0), kPartRackBase, kEZVerb);
    renderInto(heard, 20);
    const size_t change = 20 * kBlock;
    const float before = largestStep(heard, 10 * kBlock, change);
    const float after = largestStep(heard, change + 10 * kBlock, 40 * kBlock);
    const float at = largestStep(heard, change - kBlock, change + 2 * kBlock);
    ASSERT_GT(before, 0.0f);
    EXPECT_LE(at, 1.5f * std::max(before, after)) << "steady " << before << " / " << after;
}
