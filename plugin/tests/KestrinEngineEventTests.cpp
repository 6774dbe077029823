#include "engine/part/PartParamLayout.h"
#include "plugin/InputMapperWithoutGUI.h"
#include "plugin/KestrinEngine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A part whose input mapper gives scripted answers and whose sustain pedal is recorded. */
class ScriptedMapperPart : public KestrinEngine
{
public:
    ScriptedMapperPart() : KestrinEngine(nullptr, 3) {}

    int liveMode = 0;
    bool partEnabled = false;
    MapperAnswer answer;
    struct Route
    {
        int kind, data1, velocity, channel;
    };
    mutable std::vector<Route> routes;
    std::vector<int> pedalNoiseFlags;

    void setReadingPatch(int on) { readingPatch.store(on); }

protected:
    int mapperLiveMode() const override { return liveMode; }
    bool mapperPartEnabled() const override { return partEnabled; }
    void routeThroughMapper(int kind, int data1, int velocity, int channel, MapperAnswer& out) const override
    {
        routes.push_back({kind, data1, velocity, channel});
        out = answer;
    }
    void sustainPedal(bool down, int makeNoise) override
    {
        pedalNoiseFlags.push_back(makeNoise);
        SynthEngine::sustainPedal(down, makeNoise);
    }
};

Vst2::VstMidiEvent midiEvent(int status, int d1, int d2, int tag = 0)
{
    Vst2::VstMidiEvent e{};
    e.type = Vst2::kVstMidiType;
    e.byteSize = sizeof(e);
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(d1);
    e.midiData[2] = static_cast<char>(d2);
    e.reserved2 = static_cast<char>(tag);
    return e;
}

int send(KestrinEngine& part, const Vst2::VstMidiEvent& e)
{
    return part.processEvent(reinterpret_cast<const Vst2::VstEvent&>(e), 0);
}
} // namespace

TEST(KestrinEngineEvents, ChannelRuleWithoutMapper)
{
    ScriptedMapperPart part;
    struct Case
    {
        int receive, status, tag, taken;
    };
    const Case cases[] = {
        {-1, 0x92, 0, 1},                     // every channel
        {0, 0x92, 0, 0},                      // another channel
        {2, 0x92, 0, 1},                      // its channel
        {0, 0x92, 54, 1},                     // a note the part queued itself passes whatever its channel
        {0, 0x82, 54, 1},  {0, 0xB2, 54, 0},  // a controller it queued still obeys the channel rule
        {2, 0xB2, 54, 1},  {-1, 0x92, 53, 0}, // flourish restarts are not played as notes
        {-1, 0xB2, 53, 1},
    };
    for (const Case& c : cases)
    {
        part.setMidiChannel(c.receive);
        EXPECT_EQ(send(part, midiEvent(c.status, 60, 100, c.tag)), c.taken)
            << "receive " << c.receive << " status " << c.status << " tag " << c.tag;
    }
    // A mapper in live mode 0 leaves the decision to the channel rule.
    part.liveMode = 0;
    part.setMidiChannel(0);
    EXPECT_EQ(send(part, midiEvent(0x92, 60, 100)), 0);
    EXPECT_TRUE(part.routes.empty());
}

TEST(KestrinEngineEvents, LiveMapperDecidesWhichAnswerCounts)
{
    ScriptedMapperPart part;
    part.setMidiChannel(0); // the mapper, not the channel rule, decides in live mode
    part.liveMode = 1;
    struct Case
    {
        int status, d1, d2, accept, channelFlag, taken;
    };
    const Case cases[] = {
        {0x95, 60, 100, 1, 1, 1}, {0x95, 60, 100, 0, 1, 0}, // note-on: accept
        {0x85, 60, 0, 0, 1, 1},   {0x85, 60, 0, 1, 0, 0},   // note-off: channel flag
        {0x95, 60, 0, 0, 1, 1},                             // note-on with velocity 0 is a note-off
        {0xB5, 64, 127, 0, 1, 1}, {0xB5, 64, 127, 1, 0, 0}, // sustain pedal: channel flag
        {0xB5, 1, 64, 1, 0, 1},   {0xB5, 1, 64, 0, 1, 0},   // other controllers: accept
        {0xE5, 0, 64, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        part.answer.accept = c.accept;
        part.answer.channelFlag = c.channelFlag;
        EXPECT_EQ(send(part, midiEvent(c.status, c.d1, c.d2)), c.taken)
            << "status " << c.status << " d1 " << c.d1 << " accept " << c.accept << " flag " << c.channelFlag;
        ASSERT_FALSE(part.routes.empty());
        EXPECT_EQ(part.routes.back().kind, c.status & 0xF0);
        EXPECT_EQ(part.routes.back().channel, 5);
        EXPECT_EQ(part.routes.back().velocity, part.velocityCurveValue(c.d2));
    }

    // The pedal carries the accept flag as its noise flag (the table left the pedal down).
    part.pedalNoiseFlags.clear();
    part.answer.accept = 0;
    part.answer.channelFlag = 1;
    send(part, midiEvent(0xB5, 64, 0));
    send(part, midiEvent(0xB5, 64, 127));
    part.answer.accept = 1;
    send(part, midiEvent(0xB5, 64, 0));
    EXPECT_EQ(part.pedalNoiseFlags, (std::vector<int>{0, 0, 1}));
}

TEST(KestrinEngineEvents, EventsDuringAPatchReadAreRefusedAndStopTheNotes)
{
    ScriptedMapperPart part;
    part.setReadingPatch(1);
    EXPECT_EQ(send(part, midiEvent(0x90, 60, 100)), 0);
    EXPECT_EQ(part.getPendingNoteStop(), 2);
    part.setReadingPatch(0);
    EXPECT_EQ(send(part, midiEvent(0x90, 60, 100)), 1);
}

TEST(KestrinEngineEvents, MapperNoteGain)
{
    ScriptedMapperPart part;
    EXPECT_EQ(part.getNoteGain(60, 100), 1.0f);

    part.answer.accept = 1;
    part.answer.gain = 0.25f;
    struct Case
    {
        int liveMode;
        bool enabled;
        float gain;
    };
    const Case cases[] = {{2, false, 0.25f}, {1, true, 0.25f}, {1, false, 1.0f}, {3, true, 1.0f}};
    for (const Case& c : cases)
    {
        part.liveMode = c.liveMode;
        part.partEnabled = c.enabled;
        EXPECT_EQ(part.getNoteGain(60, 100), c.gain) << c.liveMode << " " << c.enabled;
    }
    part.liveMode = 2;
    part.answer.accept = 0;
    EXPECT_EQ(part.getNoteGain(60, 100), 0.0f);
    // The key, the unmapped velocity and "any channel" are asked.
    EXPECT_EQ(part.routes.back().kind, 0x90);
    EXPECT_EQ(part.routes.back().data1, 60);
    EXPECT_EQ(part.routes.back().velocity, 100);
    EXPECT_EQ(part.routes.back().channel, -1);
}

TEST(KestrinEngineEvents, RealMapperSwitchedOffLeavesTheChannelRule)
{
    KestrinEngine master(nullptr, -1); // holds the mapper's parameters, all 0: mapper off
    InputMapperWithoutGUI mapper(&master);
    KestrinEngine part(nullptr, 0);
    part.setInputMapper(&mapper);
    part.setMidiChannel(1);
    EXPECT_EQ(send(part, midiEvent(0x91, 60, 100)), 1);
    EXPECT_EQ(send(part, midiEvent(0x92, 60, 100)), 0);
    EXPECT_EQ(part.getNoteGain(60, 100), 1.0f);
}

TEST(KestrinEngineEvents, MapperNoteGainScalesTheStartedNote)
{
    ScriptedMapperPart part;
    part.setSampleRate(48000.0f);
    part.setParameter(kLayerBase + 196, 1.0f); // layer A on
    XjLayeredNote* plain = part.startNote(60, 100, 0, 0);
    ASSERT_NE(plain, nullptr);
    const float full = plain->velocityGain[0];
    ASSERT_GT(full, 0.0f);

    part.liveMode = 2;
    part.answer.accept = 1;
    part.answer.gain = 0.25f;
    XjLayeredNote* quiet = part.startNote(62, 100, 0, 0);
    ASSERT_NE(quiet, nullptr);
    EXPECT_FLOAT_EQ(quiet->velocityGain[0], 0.25f * full);

    part.answer.accept = 0; // a refused note is started silent
    XjLayeredNote* refused = part.startNote(64, 100, 0, 0);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->velocityGain[0], 0.0f);
}

TEST(KestrinEngineEvents, PartResetStopsNotesAndReleasesIdleStreams)
{
    /** A sample database that loads nothing and counts its releases. */
    struct CountingService : SampleLoadService
    {
        InstrumentMultisample* loadInstrumentMultisample(const char*, const char*, const char*,
                                                         SampleLoadThrottler*, SoundsourceLoadRequest*, int,
                                                         int, const ThinningRule&) override
        {
            return nullptr;
        }
        void releaseUnused() override { ++releases; }
        int releases = 0;
    } service;

    ScriptedMapperPart part;
    part.resetPart(); // no sample database yet
    part.setSampleLoadService(&service);
    part.resetPart();
    EXPECT_EQ(service.releases, 1);
    EXPECT_EQ(part.getPendingNoteStop(), 2);
}
