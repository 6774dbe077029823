/*
 * Checks the engine base class through a RecordingEngine that notes what it is asked to apply.
 * setParameter stores a value and flags it, and applyDeferredParameters later passes the flagged
 * ids to applyParameter, a limited number per call. Other tests cover listeners and observers,
 * tempo and transport with and without a host, the search for a value by its displayed text, load
 * masks, messages and program names, and the copy of rendered audio into the host's channels.
 */
#include "engine/part/XjEngineCB.h"
#include "dsp/XjAudioBuffer.h"
#include "engine/part/tests/PartTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>

namespace
{
class CountingListener : public XjEngineParamListener
{
public:
    void parameterChanged(int id, float, XjEngine*, int) override { ids.push_back(id); }
    std::vector<int> ids;
};

// Unlike a listener, an observer is registered for one id and gets back the data pointer given at
// registration.
class CountingObserver : public XjEngineParamObserver
{
public:
    void parameterChanged(int id, float, void* data, int) override
    {
        ++calls;
        lastId = id;
        lastData = data;
    }
    int calls = 0;
    int lastId = -1;
    void* lastData = nullptr;
};

// A host with settable tempo and play state; its time signature of 3/8 differs from the engine's
// own 4/4, so a test can tell which one answered.
class FixedHost : public XjEngineCB
{
public:
    float tempo = 120.0f;
    bool playing = false;
    float getTempo() override { return tempo; }
    void getTimeSignature(int& n, int& d) override
    {
        n = 3;
        d = 8;
    }
    // The return value is the song position in beats, and it stays at 8 whether the host plays or
    // not.
    double getTransport(XjHostTransport& t, float) override
    {
        t.tempo = tempo;
        t.playing = playing;
        t.samplesToNextBeat = 100;
        t.samplesToNextBar = 1000;
        t.samplesPerBar = 88200;
        return 8.0;
    }
    void paramTitlesChanged() override {}
    void latencyChanged() override {}
};
} // namespace

TEST(XjEngine, FiveHundredChangesAreAppliedOneHundredSixtyPerBlock)
{
    RecordingEngine engine;
    for (int id = 0; id < 500; ++id)
        engine.setParameter(id, 0.5f);
    // A change sets this counter to 2, and each finished walk over the parameters takes one off.
    EXPECT_EQ(engine.pending(), 2);

    // Running totals: three full blocks of 160 make 480, and the fourth applies the remaining 20.
    const size_t expected[] = {160, 320, 480, 500};
    for (size_t block = 0; block < 4; ++block)
    {
        engine.applyDeferredParameters();
        EXPECT_EQ(engine.applied.size(), expected[block]) << "block " << block;
        // The counter falls only when a drain finishes a whole walk.
        EXPECT_EQ(engine.pending(), block < 3 ? 2 : 1);
    }
    // Ids come out in ascending order across the blocks, so each drain goes on where the last one
    // stopped.
    for (int id = 0; id < 500; ++id)
        ASSERT_EQ(engine.applied[static_cast<size_t>(id)], id);
    // This walk finds nothing to apply; it only brings the counter from 1 to 0.
    engine.applyDeferredParameters();
    EXPECT_EQ(engine.pending(), 0);
    EXPECT_EQ(engine.applied.size(), 500u);
}

TEST(XjEngine, ChangeMadeDuringADrainIsAppliedByTheNextOne)
{
    // An engine whose applyParameter for id 10 changes id 5, behind the walk.
    struct Chaining : RecordingEngine
    {
        void applyParameter(int id, float value) override
        {
            RecordingEngine::applyParameter(id, value);
            // The walk has already passed id 5 when it reaches 10, so the new flag has to wait for
            // the next drain.
            if (id == 10) setParameter(5, 0.25f);
        }
    } engine;
    engine.setParameter(10, 1.0f);
    engine.applyDeferredParameters();
    EXPECT_EQ(engine.applied, (std::vector<int>{10}));
    EXPECT_EQ(engine.pending(), 1); // set back to 2 by the change, then one walk finished
    engine.applyDeferredParameters();
    EXPECT_EQ(engine.applied, (std::vector<int>{10, 5}));
    EXPECT_EQ(engine.lastValue, 0.25f);
}

TEST(XjEngine, BusyDrainLockSkipsTheDrainAndKeepsTheFlags)
{
    RecordingEngine engine;
    engine.setParameter(3, 0.75f);
    {
        // The lock is held by this same thread, so a drain that waited for it would never return;
        // it may only try the lock and leave.
        std::lock_guard<std::mutex> held(engine.drainLock());
        engine.applyDeferredParameters();
    }
    EXPECT_TRUE(engine.applied.empty());
    EXPECT_EQ(engine.getSkippedDrainCount(), 1);
    // The flag of id 3 survived the skipped drain, so the change is late but not lost.
    engine.applyDeferredParameters();
    EXPECT_EQ(engine.applied, (std::vector<int>{3}));
    // Logging also sets the count of skipped drains back to zero.
    engine.logSkippedDrains();
    EXPECT_EQ(engine.getSkippedDrainCount(), 0);
}

TEST(XjEngine, SetParameterIgnoresOutOfRangeIdsAndNotifies)
{
    // With 100 parameters the valid ids are 0 to 99, so both calls below fall just outside.
    RecordingEngine engine(100);
    engine.setParameter(-1, 1.0f);
    engine.setParameter(100, 1.0f);
    EXPECT_EQ(engine.pending(), 0);
    EXPECT_EQ(engine.getParameter(-3), 0.0f);

    CountingObserver observer;
    int data = 0;
    engine.addParameterObserver(&observer, 7, &data);
    CountingListener a, b;
    engine.addParameterListener(&a);
    // Adding the same listener again has no effect: it gets one call per change, and b takes slot
    // 1.
    engine.addParameterListener(&a);
    engine.addParameterListener(&b);
    engine.setParameterAndNotify(7, 0.5f, 1);
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(observer.lastData, &data);
    EXPECT_EQ(a.ids.size(), 1u);
    EXPECT_EQ(b.ids.size(), 1u);
    EXPECT_EQ(engine.getParameter(7), 0.5f);

    // Removal answers the slot the listener had. The slot is left as a hole, so the later slots
    // keep their numbers and the size stays 2.
    EXPECT_EQ(engine.removeParameterListener(&a), 0);
    EXPECT_EQ(engine.removeParameterListener(&a), 2); // absent: the list's size
    CountingListener c;
    engine.addParameterListener(&c); // reuses the hole
    EXPECT_EQ(engine.removeParameterListener(&c), 0);
    engine.removeParameterObserver(&observer, 7);
    engine.setParameter(7, 0.1f);
    EXPECT_EQ(observer.calls, 1);
}

TEST(XjEngine, ObserverCallsBeforeAnyObserverIsAddedDoNothing)
{
    // The observer lists are made with the first observer: until then every observer call is a no-op.
    RecordingEngine engine(100);
    CountingObserver observer;
    engine.removeParameterObserver(&observer, 7);
    engine.setParameterAndNotify(7, 0.5f, 1);
    engine.notifyControllerAssignmentObservers(1, 2);
    EXPECT_EQ(engine.getParameter(7), 0.5f);

    engine.addParameterObserver(&observer, 7, nullptr);
    engine.setParameterAndNotify(8, 0.25f, 1);
    EXPECT_EQ(observer.calls, 0) << "an observer of 7 hears nothing of 8";
    engine.setParameterAndNotify(7, 0.25f, 1);
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(observer.lastId, 7);
}

TEST(XjEngine, TempoAndTransport)
{
    RecordingEngine engine;
    // Without a host the engine answers 120 BPM and 4/4.
    EXPECT_EQ(engine.getTempo(), 120.0f);
    int n = 0, d = 0;
    engine.getTimeSignature(n, d);
    // Both numbers are checked at once: 4 and 4 pack into 44, and the host's 3 and 8 into 38.
    EXPECT_EQ(n * 10 + d, 44);

    FixedHost host;
    engine.setHostCallback(&host);
    // A host tempo below 10 BPM is raised to 10.
    host.tempo = 5.0f;
    EXPECT_EQ(engine.getTempo(), 10.0f);
    engine.getTimeSignature(n, d);
    EXPECT_EQ(n * 10 + d, 38);

    host.tempo = 120.0f;
    host.playing = true;
    engine.updateHostTransport(256, 1.0f);
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_FLOAT_EQ(engine.getSongPosition(), 8.0f);
    // 60 s / 120 BPM x 44100 = 22050 samples per beat; one beat in is 22050 samples.
    EXPECT_EQ(engine.getSongPositionSamples(), 22050 * 8);

    // A stopped host still reports beat 8, but the engine counts on by itself: 22050 frames at 120
    // BPM are one beat, giving 9.
    host.playing = false;
    engine.updateHostTransport(22050, 1.0f);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_NEAR(engine.getSongPosition(), 9.0f, 0.001f);
}

TEST(XjEngine, FindValueForDisplayProbesInsideAnOffEnd)
{
    // Displays "OFF" at 0 and the value x 100 elsewhere.
    struct OffEngine : RecordingEngine
    {
        void getParameterDisplay(int, XjString& text, float value) override
        {
            text = "";
            // The text at zero holds no number, so the search cannot use this end of the range as
            // a bound.
            if (value <= 0.0f)
                text = "off";
            else
                text.appendFormat("%.3f units", static_cast<double>(value * 100.0f));
            probes.push_back(value);
        }
        std::vector<float> probes;
    } engine;
    EXPECT_FLOAT_EQ(engine.findValueForDisplay(0.4f, 1, 0.0f, 1.0f), 0.004f);
    // The second value tried lies just inside the end that reads off; 0.004 displays as 0.400,
    // which is the target itself.
    EXPECT_EQ(engine.probes[1], 0.004f);
    EXPECT_NEAR(engine.findValueForDisplay(25.0f, 1, 0.0f, 1.0f), 0.25f, 1e-5f);
    // The display reaches 100 at most, so a target of 500 ends at the upper bound.
    EXPECT_FLOAT_EQ(engine.findValueForDisplay(500.0f, 1, 0.0f, 1.0f), 1.0f);

    struct Wordy : RecordingEngine
    {
        void getParameterDisplay(int, XjString& text, float) override { text = "none"; }
    } wordy;
    // When no number can be read from the display, the answer is the largest float, which callers
    // must tell apart from a real value.
    EXPECT_EQ(wordy.findValueForDisplay(1.0f, 1, 0.0f, 1.0f), 3.4028235e38f);
}

TEST(XjEngine, DisplayLoadMaskMessagesAndPrograms)
{
    RecordingEngine engine;
    XjString text;
    engine.setParameter(2, 0.25f);
    // FLT_MIN as the value asks for the stored one; shown literally it would read 0.000, not
    // 0.250.
    engine.getParameterDisplay(2, text, FLT_MIN);
    EXPECT_STREQ(text.getText(), "0.250");

    // Kinds 0 and 2 keep every bit. Kind 1 clears bit 29, kind 3 clears bits 28 and 0, and kind 4
    // clears bits 29 and 0.
    const std::pair<int, unsigned> kinds[] = {
        {0, 0xFFFFFFFFu}, {1, 0xDFFFFFFFu}, {2, 0xFFFFFFFFu}, {3, 0xEFFFFFFEu}, {4, 0xDFFFFFFEu}};
    for (const auto& [kind, mask] : kinds)
    {
        engine.setLoadMaskForArchiveKind(kind);
        EXPECT_EQ(static_cast<unsigned>(engine.getLoadMask()), mask) << kind;
    }
    engine.setLoadMask(0x10);
    // The old mask is returned while the current one becomes 1, so a caller can put it back
    // afterwards.
    EXPECT_EQ(engine.beginSubPresetLoad(), 0x10);
    EXPECT_EQ(engine.getLoadMask(), 1);

    engine.displayMessage("hello", 1);
    EXPECT_TRUE(engine.takeMessage(1, text));
    EXPECT_STREQ(text.getText(), "hello");
    // Taking a message removes it, so a second take finds none.
    EXPECT_FALSE(engine.takeMessage(1, text));

    EXPECT_EQ(engine.canDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(engine.canDo("sendVstEvents"), -1);

    engine.setProgramName(2, "A very long program name that is cut at 31");
    EXPECT_TRUE(engine.getProgramNameIndexed(0, 2, text));
    EXPECT_EQ(text.getLength(), 31u);
    // An index out of range also empties the text, so the name read before does not linger.
    EXPECT_FALSE(engine.getProgramNameIndexed(0, 4, text));
    EXPECT_EQ(text.getLength(), 0u);
    Vst2::MidiProgramName record{};
    record.thisProgramIndex = 2;
    EXPECT_EQ(engine.getMidiProgramName(0, record), 4);
    EXPECT_EQ(record.parentCategoryIndex, -1);
    EXPECT_EQ(std::string(record.name).size(), 31u);

    // The last argument is an offset added to the id: 3 + 100 = 103. As an integer, 0.5 is scaled
    // by 100000 to 50000.
    engine.clientParameterChanged(3, 0.5f, 100);
    EXPECT_EQ(engine.getParameter(103), 0.5f);
    EXPECT_EQ(engine.getParameterAsInteger(103), 50000);
}

TEST(XjEngine, ProcessReplacingCopiesEachOutputPairToTheHost)
{
    // Writes pair index + 1 into every frame of each pair's bundle.
    struct Filling : RecordingEngine
    {
        int render(XjAudioBufferStereoBundle** bundles, int, int, void*, float, float, int, int) override
        {
            for (int pair = 0; pair < getOutputPairCount(); ++pair)
                for (int b = 0; b < bundles[pair]->blockCount(); ++b)
                {
                    // A bundle splits its frames over blocks, so each block is filled for its own
                    // frame count.
                    XjAudioBuffer* block = bundles[pair]->block(b);
                    for (uint32_t i = 0; i < block->frameCount; ++i)
                        block->left()[i] = block->right()[i] = static_cast<float>(pair + 1);
                }
            return 1;
        }
    } engine;
    constexpr int kFrames = 300;
    // Nine stereo pairs make 18 channels. They start at -1, a value render never writes, so a
    // frame that was not copied shows up.
    std::vector<std::vector<float>> channels(18, std::vector<float>(kFrames, -1.0f));
    std::vector<float*> outputs;
    for (auto& c : channels)
        outputs.push_back(c.data());
    engine.processReplacing(nullptr, outputs.data(), kFrames);
    // Channels 0 and 1 must hold 1, and channels 16 and 17 must hold 16 / 2 + 1 = 9.
    for (int ch = 0; ch < 18; ++ch)
        for (int i = 0; i < kFrames; ++i)
            ASSERT_EQ(channels[static_cast<size_t>(ch)][static_cast<size_t>(i)],
                      static_cast<float>(ch / 2 + 1));
}
