// process() as hosts call it: odd buffers, sizes and threads, bypass, transport.

#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

constexpr float kGarbage = 1.0e3f;

/** Whether every sample of frames in every output channel was written (the host fills garbage first). */
bool allWritten(Vst3HostPlugin& plugin, int frames)
{
    for (int bus = 0; bus < plugin.getOutputBusCount(); ++bus)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                if (plugin.getOutput(bus, c)[i] == kGarbage) return false;
    return true;
}

bool allZero(Vst3HostPlugin& plugin, int frames)
{
    for (int bus = 0; bus < plugin.getOutputBusCount(); ++bus)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                if (plugin.getOutput(bus, c)[i] != 0.0f) return false;
    return true;
}

} // namespace

using Vst3Process = PluginTest;

TEST_F(Vst3Process, ZeroSamplesAndNoBuffersFlushParameters)
{
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    Vst3HostParameterChanges changes;
    changes.set(3097, 0, 1.0);
    ProcessData data;
    data.numSamples = 0;
    data.numOutputs = 0;
    data.outputs = nullptr;
    data.inputParameterChanges = &changes;
    EXPECT_EQ(plugin->processRaw(data), kResultOk);
    EXPECT_EQ(controller()->getParamNormalized(3097), 1.0);

    // Zero samples with the buffers present.
    plugin->getParameterChanges().set(3097, 0, 0.0);
    EXPECT_EQ(plugin->process(0), kResultOk);
    EXPECT_EQ(controller()->getParamNormalized(3097), 0.0);

    // A bus count with no bus array, and nothing at all.
    ProcessData odd;
    odd.numSamples = 64;
    odd.numOutputs = 9;
    odd.outputs = nullptr;
    EXPECT_EQ(plugin->processRaw(odd), kResultOk);
    ProcessData empty;
    EXPECT_EQ(plugin->processRaw(empty), kResultOk);
}

TEST_F(Vst3Process, BusesWithoutChannelsOrArrays)
{
    ASSERT_TRUE(plugin->setup(48000.0, 256));
    std::vector<float> left(256, kGarbage);
    std::vector<float> right(256, kGarbage);
    float* channels[2] = {left.data(), right.data()};
    AudioBusBuffers buses[9] = {};
    buses[0].numChannels = 2;
    buses[0].channelBuffers32 = channels;
    buses[1].numChannels = 0; // a deactivated bus
    buses[2].numChannels = 2;
    buses[2].channelBuffers32 = nullptr;
    ProcessData data;
    data.numSamples = 256;
    data.numOutputs = 3;
    data.outputs = buses;
    EXPECT_EQ(plugin->processRaw(data), kResultOk);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_NE(left[static_cast<size_t>(i)], kGarbage);
        ASSERT_NE(right[static_cast<size_t>(i)], kGarbage);
    }
}

TEST_F(Vst3Process, VariableBlockSizesUpToTheMaximum)
{
    ASSERT_TRUE(plugin->setup(44100.0, 1024));
    for (int frames : {1, 7, 128, 1000, 1024, 3, 511, 1024})
    {
        SCOPED_TRACE(frames);
        ASSERT_EQ(plugin->process(frames), kResultOk);
        EXPECT_TRUE(allWritten(*plugin, frames));
    }
}

TEST_F(Vst3Process, LongHostBlockRendersInFull)
{
    ASSERT_TRUE(plugin->setup(48000.0, 8192));
    plugin->getEvents().addNoteOn(0, 0, 69, 0.9f);
    ASSERT_EQ(plugin->process(8192), kResultOk);
    EXPECT_TRUE(allWritten(*plugin, 8192));
}

TEST_F(Vst3Process, ProcessFromAnotherThread)
{
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    tresult results[16] = {};
    std::thread audio(
        [&]
        {
            for (int i = 0; i < 16; ++i)
            {
                if (i == 4) plugin->getEvents().addNoteOn(10, 0, 60, 0.8f);
                if (i == 8) plugin->getParameterChanges().set(1001 + 7, 0, 0.5);
                results[i] = plugin->process(512);
            }
        });
    audio.join();
    for (tresult r : results)
        EXPECT_EQ(r, kResultOk);
    EXPECT_TRUE(allWritten(*plugin, 512));
}

TEST_F(Vst3Process, BypassPassesSilenceAndMarksIt)
{
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    plugin->getParameterChanges().set(3097, 0, 0.51);
    plugin->getEvents().addNoteOn(0, 0, 60, 1.0f);
    // The first block fades out; from the next one on the output is silent.
    ASSERT_EQ(plugin->process(512), kResultOk);
    ASSERT_EQ(plugin->process(512), kResultOk);
    EXPECT_TRUE(allZero(*plugin, 512));
    for (int bus = 0; bus < plugin->getOutputBusCount(); ++bus)
        EXPECT_EQ(plugin->getSilenceFlags(bus), 3u);
    EXPECT_EQ(controller()->getParamNormalized(3097), 1.0);

    // 0.5 is not above the threshold: bypass clears and the buses are no longer marked silent.
    plugin->getParameterChanges().set(3097, 0, 0.5);
    ASSERT_EQ(plugin->process(512), kResultOk);
    EXPECT_EQ(controller()->getParamNormalized(3097), 0.0);
    EXPECT_EQ(plugin->getSilenceFlags(0), 0u);
}

TEST_F(Vst3Process, SuspendAndResumeKeepState)
{
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    plugin->getParameterChanges().set(3097, 0, 1.0);
    plugin->process(512);
    plugin->stop();
    ASSERT_TRUE(plugin->setup(44100.0, 256));
    EXPECT_EQ(controller()->getParamNormalized(3097), 1.0);
    ASSERT_EQ(plugin->process(256), kResultOk);
    EXPECT_TRUE(allZero(*plugin, 256));
}

TEST_F(Vst3Process, TransportAndEventsOfEveryKind)
{
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    ProcessContext context{};
    context.state = 0;
    context.sampleRate = 48000.0;
    context.tempo = 0.0; // a tempo of 0 must not divide by zero
    context.timeSigNumerator = 3;
    context.timeSigDenominator = 4;
    plugin->setProcessContext(&context);
    ASSERT_EQ(plugin->process(512), kResultOk);
    context.tempo = 140.0;
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
    plugin->setProcessContext(&context);

    // Every event kind, odd channels and pitches, a system-exclusive message and
    // more events than one block carries.
    Vst3HostEventList& events = plugin->getEvents();
    events.addNoteOn(0, 20, 60, 1.0f);
    events.addNoteOn(1, -1, 62, 0.0f);
    events.addNoteOn(2, 0, 300, 0.5f);
    events.addNoteOn(3, 0, -5, 0.5f);
    events.addNoteOff(4, 0, 200, 0.5f);
    Event pressure{};
    pressure.type = Event::kPolyPressureEvent;
    pressure.polyPressure.pitch = 500;
    pressure.polyPressure.pressure = 0.5f;
    events.add(pressure);
    static uint8 sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    Event data{};
    data.type = Event::kDataEvent;
    data.data.type = DataEvent::kMidiSysEx;
    data.data.size = sizeof(sysex);
    data.data.bytes = sysex;
    events.add(data);
    for (int i = 0; i < 100; ++i)
        events.addNoteOn(i % 512, i % 16, i % 128, 0.7f);
    for (int id = 1001; id < 3097; id += 97)
        plugin->getParameterChanges().set(static_cast<ParamID>(id), 0, 0.75);
    // Values outside 0..1 and not a number, as a broken host may send them.
    plugin->getParameterChanges().set(1001 + 5, 0, 7.5);
    plugin->getParameterChanges().set(3065 + 2, 0, -3.0);
    plugin->getParameterChanges().set(3081 + 4, 0, std::nan(""));
    ASSERT_EQ(plugin->process(512), kResultOk);
    ASSERT_EQ(plugin->process(512), kResultOk);
    EXPECT_TRUE(allWritten(*plugin, 512));
}

namespace
{

/** Each note of notes held from frame 0 (keys with no octave between them), as a host strikes them in its first
    block after activation: every key is heard, none more than 20 dB below the loudest. */
void expectEveryKeyHeard(Vst3HostPlugin& plugin, const std::vector<Vst3HostNote>& notes)
{
    std::vector<double> edges;
    for (const Vst3HostNote& note : notes)
    {
        const double hz = 440.0 * std::pow(2.0, (note.pitch - 69) / 12.0);
        edges.insert(edges.end(), {hz * 0.985, hz * 1.015});
    }
    const Vst3HostRenderResult audio = renderNotes(plugin, notes, int(framesOf(0.6)), kListenBlock);
    const std::vector<double> bands = bandLevels(audio.left, framesOf(0.2), framesOf(0.3), kListenRate, edges);
    double loudest = -200.0;
    for (size_t k = 0; k < bands.size(); k += 2)
        loudest = std::max(loudest, bands[k]);
    EXPECT_GT(loudest, -60.0) << "the notes are heard";
    for (size_t k = 0; k < bands.size(); k += 2)
        EXPECT_GT(bands[k], loudest - 20.0) << "key " << notes[k / 2].pitch << ", part " << notes[k / 2].channel + 1;
}

/** A multi whose eight parts each play a sine patch. */
void sineOnEveryPart(KestrinMasterEngine& m)
{
    for (int i = 0; i < 8; ++i)
        makeSinePatch(*static_cast<KestrinEngine*>(m.getPart(i)));
}

} // namespace

TEST_F(Vst3Process, AnEightNoteChordStruckInTheFirstBlockAfterActivationSoundsInFull)
{
    // A fresh instance, its state restored as a host restores a song, makes the rest of its notes in the
    // background once activated: a chord struck in its first block, C4 to G4, sounds every key.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeSinePatch(*static_cast<KestrinEngine*>(m.getPart(0))); }));
    std::vector<Vst3HostNote> chord;
    for (int key = 60; key < 68; ++key)
        chord.push_back({0, int(framesOf(0.6)), key, 0.8f, 0});
    expectEveryKeyHeard(*plugin, chord);
}

TEST_F(Vst3Process, ANoteStruckOnEveryPartInTheFirstBlockAfterActivationSounds)
{
    // The parts after the first make their other notes in the background once activated: a note struck
    // on each part's channel in the first block, one key a part (C4 to G4), still sounds every key.
    ASSERT_TRUE(loadMulti(*plugin, sineOnEveryPart));
    std::vector<Vst3HostNote> notes;
    for (int part = 0; part < 8; ++part)
        notes.push_back({0, int(framesOf(0.6)), 60 + part, 0.8f, part});
    expectEveryKeyHeard(*plugin, notes);
}

TEST_F(Vst3Process, AChordOnALaterPartInTheFirstBlockOfAnOfflineRenderSoundsInFull)
{
    // A new instance reads the user's default multi and its later parts make their other notes in the
    // background. An offline render may wait: those notes are made before its first block, so an export
    // that starts with a chord on part 3 hears all eight keys.
    plugin->setProcessMode(kOffline);
    ASSERT_TRUE(startWithMulti(*plugin, sineOnEveryPart));
    std::vector<Vst3HostNote> chord;
    for (int key = 60; key < 68; ++key)
        chord.push_back({0, int(framesOf(0.6)), key, 0.8f, 2});
    expectEveryKeyHeard(*plugin, chord);
}
