// The product master with its real part engines: the parts it creates, the
// channel each listens on, and a note played through the master at its pitch.

#include "engine/modulation/Stage8.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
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
    void makeSine(int i)
    {
        KestrinEngine& p = part(i);
        for (int layer = 0; layer < 4; ++layer)
        {
            const int b = kLayerBase + kLayerStride * layer;
            p.setParameter(b + 196, layer == 0 ? 1.0f : 0.0f); // layer on
            p.setParameter(b + 0, intToParam(1));              // sine
            p.setParameter(b + 1, 0.75f);                      // level
            p.setParameter(b + 11, 0.5f);                      // pan centred
            p.setParameter(b + 6, 0.5f);                       // coarse tune centred
            p.setParameter(b + 7, 0.5f);                       // fine tune centred
            p.setParameter(b + 19, intToParam(2));             // key tracking
            p.setParameter(b + 9, intToParam(24));             // no semitone shift
            p.setParameter(b + 303, 1.0f);                     // cutoff open
            Stage8* amp = p.getLayer(layer).getEnvelopeShape(0);
            amp->setPointCount(3);
            const float levels[] = {0.0f, 1.0f, 1.0f, 0.0f};
            const float times[] = {0.0f, 0.0001f, 0.0002f, 0.0004f};
            for (int k = 0; k <= 3; ++k)
            {
                amp->setTime(k, times[k]);
                amp->setLevel(k, levels[k]);
            }
        }
        p.setParameter(kLayerBase + 12, intToParam(2)); // no octave shift
        p.setParameter(2499, 0.75f);                    // engine gain
        p.setParameter(2496, intToParam(63));           // polyphony
    }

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
