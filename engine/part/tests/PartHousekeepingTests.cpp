/*
 * Checks the part's work around the sound: sends and channels, sample rate, transport, the
 * modified flag, reset, notifications, patch identity and the reloading of patches and layer
 * sources. The part under test records load requests and opens some internal state to the tests. A
 * listener registered in SetUp collects signal parameters as they are raised to 1.0, so a test can
 * count notifications. Tests clear these records between steps when earlier calls would otherwise
 * be counted.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
/** A part that exposes its transport and records patch loads. */
class HousekeepingPart : public SynthEngine
{
public:
    HousekeepingPart() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4) {}

    // Replaces the real load and reports success, so the reload tests need no patch on disk and
    // can compare the arguments they were given.
    int loadPatchFromFile(const char* path, const char* library, int mask) override
    {
        loads.push_back({path, library, mask});
        return 1;
    }
    void loadSoundsource(int layer, int slot, const SoundsourceEntry& entry,
                         const ThinningRule& rule) override
    {
        // The request is recorded and then passed to the base class, because reloadLayerSources
        // works from the slot entries that earlier loads left in the part.
        sourceLoads.push_back({layer, slot, entry.name.getText(), rule.ThinL});
        SynthEngine::loadSoundsource(layer, slot, entry, rule);
    }
    const TransportClock& clock() const { return transport; }
    double bend() const { return bendAmount; }
    void setLoadingFlag(int on) { loading.store(on); }

    struct Load
    {
        std::string path, library;
        int mask;
    };
    std::vector<Load> loads;
    struct SourceLoad
    {
        int layer, slot;
        std::string name;
        int dropsLegato;
        // Needed to compare whole vectors of loads with EXPECT_EQ; the defaulted form compares
        // member by member.
        bool operator==(const SourceLoad&) const = default;
    };
    std::vector<SourceLoad> sourceLoads;
};

/** Counts the notified changes of each signal parameter. */
struct SignalCounter : XjEngineParamListener
{
    void parameterChanged(int id, float value, XjEngine*, int) override
    {
        // Counts a signal when it is raised to 1.0. A notification carrying another value, such as
        // a return to 0, is ignored.
        if (value == 1.0f) ids.push_back(id);
    }
    int count(int id) const
    {
        int n = 0;
        for (int i : ids)
            n += i == id ? 1 : 0;
        return n;
    }
    std::vector<int> ids;
};

class PartHousekeeping : public ::testing::Test
{
protected:
    void SetUp() override { part.addParameterListener(&signals); }

    HousekeepingPart part;
    SignalCounter signals;
};
} // namespace

TEST_F(PartHousekeeping, AuxSendBusIsClampedAndMidiChannelSetsSendChannel)
{
    // Bus 7 lands on the last bus, 3, and bus -2 on the first, 0.
    part.setAuxSend(7, 0.25f);
    part.setAuxSend(-2, 0.5f);
    part.setAuxSend(1, 0.75f);
    EXPECT_EQ(part.getAuxSend(3), 0.25f);
    EXPECT_EQ(part.getAuxSend(0), 0.5f);
    EXPECT_EQ(part.getAuxSend(1), 0.75f);

    // -1 is kept as a receive setting, but sending needs a real channel, so the send channel
    // becomes 0.
    part.setMidiChannel(-1);
    EXPECT_EQ(part.getReceiveChannel(), -1);
    EXPECT_EQ(part.getSendChannel(), 0);
    part.setMidiChannel(5);
    EXPECT_EQ(part.getReceiveChannel(), 5);
    EXPECT_EQ(part.getSendChannel(), 5);
}

TEST_F(PartHousekeeping, SampleRateReachesTheLfosAndToneFilters)
{
    // setSampleRate also changes the LFO class's static default, which outlives this part. It is
    // saved here and restored at the end so that later tests start from the same rate.
    const float processRate = LFO::getDefaultSampleRate();
    part.setSampleRate(96000.0f);
    EXPECT_EQ(part.getSampleRate(), 96000.0f);
    for (LFOModSource& source : part.getModSources().lfos)
    {
        EXPECT_EQ(source.lfo.sampleRate, 96000.0f);
        EXPECT_EQ(source.lfo.second.sampleRate, 96000.0f);
    }
    EXPECT_EQ(LFO::getDefaultSampleRate(), 96000.0f);
    EXPECT_EQ(part.getToneFilter(0).sampleRate, 96000.0f);
    EXPECT_EQ(part.getToneFilter(1).sampleRate, 96000.0f);
    LFO::setDefaultSampleRate(processRate);
}

TEST_F(PartHousekeeping, TransportIsScaledByTheTimeScale)
{
    struct Case
    {
        int step;
        float tempo;
        int toNextBeat;
    };
    // The factor 0.3333 is the stored float, not a third.
    const Case cases[] = {{2, 60.0f, 2000}, {3, 120.0f, 1000}, {6, 480.0f, 250}, {1, 120.0f * 0.3333f, 3000}};
    for (const Case& c : cases)
    {
        // The step is set before the transport, so the values passed next are scaled with it.
        part.setParameter(2526, intToParam(c.step));
        part.setTransport(1000, 4000, 22050, 88200, 120.0f, 8.0f);
        const float s = SynthEngine::timeScaleFactor(c.step);
        EXPECT_FLOAT_EQ(part.clock().tempo, c.tempo) << c.step;
        EXPECT_EQ(part.clock().samplesToNextBeat, static_cast<int>(1000.0f * (1.0f / s))) << c.step;
        // A tolerance of one sample covers the truncation to int: 1000 / 0.3333 is about 3000.3
        // and is stored as 3000.
        EXPECT_NEAR(part.clock().samplesToNextBeat, c.toNextBeat, 1) << c.step;
        EXPECT_EQ(part.clock().samplesPerBar, static_cast<int>(88200.0f * (1.0f / s))) << c.step;
        EXPECT_FLOAT_EQ(part.clock().songPosition, 8.0f * s) << c.step;
    }
    EXPECT_EQ(SynthEngine::timeScaleFactor(9), 1.0f);
}

TEST_F(PartHousekeeping, ModifiedFlagSignalsOnlyChangesAndSurvivesSuppressedLoads)
{
    part.setModified(1);
    // Setting the same state again gives no second signal.
    part.setModified(1);
    EXPECT_EQ(signals.count(SynthEngine::kIdentityChangedSignalId), 1);

    UndoManager undo;
    part.setUndoManager(&undo);
    undo.beginSuppress(7);
    // While undo is suppressed, the change is dropped without a signal, so the flag stays at 1.
    // The same call works once the suppression has ended with the same number.
    part.setModified(0);
    EXPECT_EQ(part.isModified(), 1);
    undo.endSuppress(7);
    part.setModified(0);
    EXPECT_EQ(part.isModified(), 0);
    EXPECT_EQ(signals.count(SynthEngine::kIdentityChangedSignalId), 2);
    // The undo manager is local to this test and is destroyed before the part, so the part must
    // let go of it first.
    part.setUndoManager(nullptr);
}

TEST_F(PartHousekeeping, ResetCentresPitchBendAndStopsNotesAtTheNextRender)
{
    // The second argument is the high 7 bits: 127 * 128 + 0 = 16256, which is (16256 - 8192) /
    // 8192 = 0.98 of the upward range. After the reset the value is back at the MIDI centre, 8192.
    part.setPitchBend(0, 127);
    ASSERT_GT(part.bend(), 0.9);
    part.reset();
    EXPECT_EQ(part.bend(), 0.0);
    EXPECT_EQ(part.getPitchBendValue(), 8192.0f);
    EXPECT_EQ(part.getPendingNoteStop(), 2);
}

TEST_F(PartHousekeeping, ArchiveReadSignalsStateAndWholePatchReads)
{
    // The load mask decides what is announced. With mask 2 the read raises the state signal twice
    // and no patch signal; with mask 1 the patch signal is raised once.
    part.setLoadMask(2);
    part.afterArchiveRead(0);
    EXPECT_EQ(signals.count(SynthEngine::kStateChangedSignalId), 2);
    EXPECT_EQ(signals.count(SynthEngine::kPatchReadSignalId), 0);

    signals.ids.clear();
    part.setLoadMask(1);
    part.afterArchiveRead(0);
    EXPECT_EQ(signals.count(SynthEngine::kPatchReadSignalId), 1);

    // While an archive is read, only the explicit signal is given.
    signals.ids.clear();
    part.setLoadingFlag(1);
    // With the loading flag set, this call must stay silent.
    part.notifyIfIdle();
    EXPECT_TRUE(signals.ids.empty());
    part.setLoadingFlag(0);

    part.requestRefresh();
    EXPECT_EQ(part.getParameter(SynthEngine::kRefreshSignalId), 1.0f);
}

TEST_F(PartHousekeeping, IdentityFromPathAndReloadOfTheCurrentPatch)
{
    part.setPatchIdentityFromPath("/data/Patches/User/Warm Pad.prt_nbr");
    XjString name, folder;
    part.getPatchIdentity(name, &folder);
    // The name loses its extension and the folder keeps its trailing slash, so folder, name, a dot
    // and the extension rebuild the path when the patch is reloaded.
    EXPECT_STREQ(name.getText(), "Warm Pad");
    EXPECT_STREQ(folder.getText(), "/data/Patches/User/");
    EXPECT_EQ(signals.count(SynthEngine::kIdentityChangedSignalId), 1);

    // No library: nothing is loaded.
    part.setPatchExtension("prt_nbr");
    EXPECT_FALSE(part.reloadCurrentPatch(1));
    EXPECT_TRUE(part.loads.empty());

    part.getEntryDescriptor().library = "Nimbra";
    EXPECT_TRUE(part.reloadCurrentPatch(3));
    ASSERT_EQ(part.loads.size(), 1u);
    EXPECT_EQ(part.loads[0].path, "/data/Patches/User/Warm Pad.prt_nbr");
    EXPECT_EQ(part.loads[0].library, "Nimbra");
    EXPECT_EQ(part.loads[0].mask, 3);

    // A name that came from a document may not leave the identity's folder.
    for (const char* unsafe : {"../../etc/passwd", "a/b", "a\\b", ".."})
    {
        // The name is joined to the folder to form a path, so a separator or ".." in it must make
        // the reload fail before a load is requested. The count after the loop confirms that none
        // was.
        part.setPatchIdentityText(unsafe);
        EXPECT_FALSE(part.reloadCurrentPatch(1)) << unsafe;
    }
    EXPECT_EQ(part.loads.size(), 1u);
}

TEST_F(PartHousekeeping, LayerAndEnvelopeQueries)
{
    // Step 2 means no shift and each further step lowers the part by an octave: step 3 gives 24 -
    // 36 = -12.
    EXPECT_EQ(part.octaveOffset(), 24 - 12 * paramToInt(part.getParameter(19)));
    part.setParameter(19, intToParam(3));
    EXPECT_EQ(part.octaveOffset(), -12);

    const int b = 7 + 422; // layer B
    // Two conditions must hold together: offset 25 at step 3 and offset 26 above a small
    // threshold. A value of 0.01 is not enough, 0.5 is, and step 2 switches the organ off whatever
    // the value.
    part.setParameter(b + 25, intToParam(3));
    part.setParameter(b + 26, 0.01f);
    EXPECT_FALSE(part.isLayerOrganActive(1));
    part.setParameter(b + 26, 0.5f);
    EXPECT_TRUE(part.isLayerOrganActive(1));
    part.setParameter(b + 25, intToParam(2));
    EXPECT_FALSE(part.isLayerOrganActive(1));

    part.setParameter(2504, intToParam(2));
    EXPECT_EQ(part.polyModEnvelope(), 2);
    part.setParameter(2504, intToParam(4));
    // -1 means that no envelope is selected. The OrZero form turns this into 0 for callers that
    // need a valid index.
    EXPECT_EQ(part.polyModEnvelope(), -1);
    EXPECT_EQ(part.polyModEnvelopeOrZero(), 0);
}

TEST_F(PartHousekeeping, LayerSourcesReloadInSlotOrderWithoutDroppedLegato)
{
    const char* names[] = {"Main", "Release", "Legato"};
    for (int slot = 0; slot < 3; ++slot)
    {
        SoundsourceEntry entry;
        entry.name = names[slot];
        entry.library = "Lib";
        part.loadSoundsource(2, slot, entry, ThinningRule());
    }
    SoundsourceEntry empty;
    part.loadSoundsource(1, 0, empty, ThinningRule());
    // The loads made above to fill the slots were recorded too and must not count as reloads.
    part.sourceLoads.clear();

    part.reloadLayerSources(1); // nothing named: nothing loads
    EXPECT_TRUE(part.sourceLoads.empty());

    part.getLayerThinningRule(2).ThinL = 0;
    part.reloadLayerSources(2);
    using L = HousekeepingPart::SourceLoad;
    EXPECT_EQ(part.sourceLoads,
              (std::vector<L>{{2, 0, "Main", 0}, {2, 1, "Release", 0}, {2, 2, "Legato", 0}}));

    part.sourceLoads.clear();
    // With ThinL set, the reload leaves out slot 2, the legato source, and also empties its entry,
    // as the last check shows. A later reload with ThinL back at 0 would therefore find no name
    // there.
    part.getLayerThinningRule(2).ThinL = 1;
    part.reloadLayerSources(2);
    EXPECT_EQ(part.sourceLoads, (std::vector<L>{{2, 0, "Main", 1}, {2, 1, "Release", 1}}));
    SoundsourceEntry legato;
    part.getSoundsourceSlotEntry(2, 2, legato);
    EXPECT_EQ(legato.name.getLength(), 0u);
}
