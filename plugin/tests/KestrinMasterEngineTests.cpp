// The product master with its real part engines: the parts it creates, the
// channel each listens on, and a note played through the master at its pitch.

#include "engine/modulation/Stage8.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
#include "engine/part/tests/NoteTestPart.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterEventList.h"
#include "plugin/tests/MasterTestSupport.h"

#include "foundation/testing/SignalChecks.h"
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;

class KestrinMaster : public ::testing::Test
{
protected:
    void SetUp() override
    {
        master = std::make_unique<KestrinMasterEngine>(nullptr);
        master->initialize(nullptr);
        master->setSampleRate(kRate);
    }
    void TearDown() override { master->cleanup(); }

    KestrinEngine& part(int i) { return *static_cast<KestrinEngine*>(master->getPart(i)); }

    /** Layer A of part i plays a sine with a gate-like amplitude envelope; the other layers are off. */
    void makeSine(int i) { setUpSineLayers(part(i)); }

    /** Sends the events at frame 0 and renders frames; answers the left channel of pair 0. */
    std::vector<float> play(MasterEventList& events, int frames)
    {
        master->processEvents(events.asVstEvents());
        std::vector<float> left;
        OutputPairs out(kBlock);
        for (int done = 0; done < frames; done += kBlock)
        {
            master->processReplacing(nullptr, out.pointers(), kBlock);
            left.insert(left.end(), out.channel(0, 0).begin(), out.channel(0, 0).end());
        }
        return left;
    }

    std::unique_ptr<KestrinMasterEngine> master;
};

double zeroCrossingFrequency(const std::vector<float>& signal, size_t from)
{
    return risingZeroCrossingFrequency(signal, from, kRate);
}

float peakOf(const std::vector<float>& signal)
{
    float p = 0.0f;
    for (float x : signal)
        p = std::max(p, std::fabs(x));
    return p;
}
} // namespace

TEST_F(KestrinMaster, CreatesEightLinkedPartsListeningOnTheirChannels)
{
    for (int i = 0; i < KestrinMasterEngine::kPartCount; ++i)
    {
        XjEngine* engine = master->getPart(i);
        ASSERT_NE(dynamic_cast<KestrinEngine*>(engine), nullptr) << "part " << i;
        EXPECT_NE(dynamic_cast<MasterPartLink*>(engine), nullptr);
        EXPECT_EQ(engine->getPartIndex(), i);
        EXPECT_EQ(part(i).getReceiveChannel(), i);
    }
    EXPECT_EQ(master->getPart(8), nullptr);
    // A second initialisation keeps the parts it made.
    XjEngine* first = master->getPart(0);
    master->initialize(nullptr);
    EXPECT_EQ(master->getPart(0), first);
}

TEST_F(KestrinMaster, NoteOnPart0sChannelSoundsAtItsPitch)
{
    makeSine(0);
    MasterEventList events;
    events.addMidi(0x90, 69, 100, 0);
    const std::vector<float> left = play(events, 24 * kBlock);
    ASSERT_GT(peakOf(left), 0.01f);
    EXPECT_NEAR(zeroCrossingFrequency(left, 4800), 440.0, 440.0 * 0.01);
}

TEST_F(KestrinMaster, PartIgnoresNotesOnOtherChannelsUnlessItListensOnAll)
{
    makeSine(0);
    MasterEventList other;
    other.addMidi(0x92, 69, 100, 0);
    EXPECT_EQ(peakOf(play(other, 4 * kBlock)), 0.0f);

    part(0).setMidiChannel(-1);
    MasterEventList again;
    again.addMidi(0x92, 69, 100, 0);
    EXPECT_GT(peakOf(play(again, 4 * kBlock)), 0.01f);
}

TEST_F(KestrinMaster, EveryPartTakesItsEnvelopeGroovesFromTheMastersOneGrooveLibrary)
{
    SampleProject* project = master->getGrooveProject();
    ASSERT_NE(project, nullptr);
    for (int i = 0; i < master->getPartCount(); ++i)
        EXPECT_EQ(part(i).getSampleProject(), project) << i;
}
