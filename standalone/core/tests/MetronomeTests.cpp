// The metronome on its own and through the processor graph's host parameters: where its clicks fall,
// their level, tempo changes, and the play head it advances.

#include "standalone/core/tests/StandaloneTestSupport.h"

#include "foundation/testing/AllocationCounter.h"
#include "standalone/core/AudioRecorderProcessor.h"
#include "standalone/core/HostAudioPlayHead.h"
#include "standalone/core/InternalPluginFormat.h"
#include "standalone/core/MetronomeProcessor.h"
#include "standalone/core/PluginGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

/** Renders blocks of the metronome and keeps the left channel; the right one must be the same. */
std::vector<float> renderMetronome(MetronomeProcessor& metronome, int blockSize, int blocks)
{
    std::vector<float> left;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        metronome.processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            EXPECT_EQ(buffer.getSample(0, i), buffer.getSample(1, i));
            left.push_back(buffer.getSample(0, i));
        }
    }
    return left;
}

/** Where clicks begin: a sound after at least 100 silent samples (or at the start). */
std::vector<int> clickOnsets(const std::vector<float>& signal)
{
    std::vector<int> onsets;
    int silent = 100;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        if (signal[i] != 0.0f && silent >= 100) onsets.push_back(static_cast<int>(i));
        silent = signal[i] == 0.0f ? silent + 1 : 0;
    }
    return onsets;
}

float metronomePeak(const std::vector<float>& signal, size_t from, size_t count)
{
    float result = 0.0f;
    for (size_t i = from; i < from + count && i < signal.size(); ++i)
        result = std::max(result, std::abs(signal[i]));
    return result;
}

/** A metronome that advances its own play head; takes of the graph's recorder go to a temporary folder. */
class Metronome : public StandaloneEnvironmentTest
{
protected:
    void SetUp() override
    {
        StandaloneEnvironmentTest::SetUp();
        metronome.setHostPlayHead(&head);
    }
    juce::int64 samplesPlayed() const { return *head.getPosition()->getTimeInSamples(); }

    HostAudioPlayHead head;
    MetronomeProcessor metronome;
};

std::vector<int> beatsFrom(int first, int spacing, int count)
{
    std::vector<int> beats;
    for (int i = 0; i < count; ++i)
        beats.push_back(first + i * spacing);
    return beats;
}

} // namespace

TEST_F(Metronome, ClicksStartOneBeatApartFromTheFirstSample)
{
    const auto& click = MetronomeProcessor::getClickSound();
    ASSERT_EQ(click.size(), static_cast<size_t>(MetronomeProcessor::kClickFrames));
    // 441 and 1050 put a block boundary exactly on each beat.
    for (int blockSize : {512, 441, 1050, 1000, 64})
    {
        MetronomeProcessor fresh;
        fresh.prepareToPlay(44100.0, blockSize);
        fresh.setEnabled(true);
        const auto output = renderMetronome(fresh, blockSize, 70000 / blockSize);
        EXPECT_EQ(clickOnsets(output), beatsFrom(0, 22050, 4)) << blockSize;
        // At its own rate the click plays as it is stored, raised by the gain.
        for (size_t i = 0; i < click.size(); ++i)
            ASSERT_FLOAT_EQ(output[i], click[i] * fresh.getGain()) << blockSize << " " << i;
        EXPECT_EQ(fresh.getBeatFlag(), 0) << blockSize; // four flips
    }
}

TEST_F(Metronome, VolumeStepsSetTheClickLevel)
{
    const struct
    {
        float volume;
        double db;
    } cases[] = {{1.0f, 5.196}, {0.95f, 3.696}, {0.8f, 2.196}, {0.5f, -6.804}, {0.25f, -18.804}, {0.1f, -30.804}, {0.0f, -30.804}};
    const float stored = metronomePeak(MetronomeProcessor::getClickSound(), 0, MetronomeProcessor::kClickFrames);
    for (const auto& c : cases)
    {
        const double expected = std::pow(10.0, c.db / 20.0);
        EXPECT_NEAR(MetronomeProcessor::gainForVolume(c.volume), expected, expected * 1e-6) << c.volume;
        MetronomeProcessor fresh;
        fresh.prepareToPlay(44100.0, 512);
        fresh.setVolume(c.volume);
        fresh.setEnabled(true);
        const auto output = renderMetronome(fresh, 512, 2);
        EXPECT_NEAR(metronomePeak(output, 0, output.size()) / stored, expected, expected * 1e-5) << c.volume;
    }
}

TEST_F(Metronome, TempoChangeIsHeardFromTheNextBeatAndRestartsThePosition)
{
    metronome.prepareToPlay(44100.0, 441);
    metronome.setEnabled(true);
    auto output = renderMetronome(metronome, 441, 20);
    EXPECT_EQ(samplesPlayed(), 20 * 441);
    // Tempos that make no beat are ignored; 100 BPM is a beat every 26460 samples.
    metronome.setTempo(0.0);
    metronome.setTempo(-20.0);
    metronome.setTempo(100.0);
    const auto more = renderMetronome(metronome, 441, 40);
    output.insert(output.end(), more.begin(), more.end());
    // Until the next click the position runs on; from that click on it counts from 0 at the new tempo.
    EXPECT_EQ(samplesPlayed(), 60 * 441);
    const auto after = renderMetronome(metronome, 441, 1);
    output.insert(output.end(), after.begin(), after.end());
    EXPECT_EQ(clickOnsets(output), (std::vector<int>{0, 26460}));
    EXPECT_EQ(samplesPlayed(), 441);
    EXPECT_DOUBLE_EQ(*head.getPosition()->getPpqPosition(), 441.0 / 26460.0);
}

TEST_F(Metronome, PlayPositionAdvancesByWholeBlocks)
{
    metronome.prepareToPlay(44100.0, 1000);
    metronome.setEnabled(true);
    // The clicks fall inside blocks (at 22050 and 44100); the position still follows every rendered sample.
    const auto output = renderMetronome(metronome, 1000, 50);
    EXPECT_EQ(clickOnsets(output), beatsFrom(0, 22050, 3));
    EXPECT_EQ(samplesPlayed(), 50000);
    EXPECT_DOUBLE_EQ(*head.getPosition()->getTimeInSeconds(), 50000.0 / 44100.0);
    EXPECT_DOUBLE_EQ(*head.getPosition()->getPpqPosition(), 50000.0 / 22050.0);
}

TEST_F(Metronome, NeverAllocatesWhileClicking)
{
    metronome.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    long allocations = 0;
    {
        AllocationCounter counter(true);
        AllocationCounter::markThisThread(true);
        metronome.setEnabled(true);
        for (int i = 0; i < 400; ++i)
        {
            if (i == 200) metronome.setTempo(140.0);
            metronome.processBlock(buffer, midi);
        }
        AllocationCounter::markThisThread(false);
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0);
}

TEST_F(Metronome, GraphAppliesHostParametersToMetronomeRecorderAndPlayHead)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // Without the VST format the instrument cannot be made; the program's own nodes are built all the same.
    juce::AudioPluginFormatManager manager;
    manager.addFormat(new InternalPluginFormat());
    PluginGraph graph(manager);
    juce::PluginDescription instrument;
    instrument.name = "Nimbra";
    instrument.pluginFormatName = "VST";
    EXPECT_FALSE(graph.buildDefaultGraph(instrument));
    graph.attachPlayHead();
    auto* nodeMetronome = dynamic_cast<MetronomeProcessor*>(graph.getProcessorForNode(PluginGraph::kMetronomeNode));
    auto* recorder = dynamic_cast<AudioRecorderProcessor*>(graph.getProcessorForNode(PluginGraph::kRecorderNode));
    ASSERT_NE(nodeMetronome, nullptr);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(nodeMetronome->getHostPlayHead(), &graph.getPlayHead());
    nodeMetronome->prepareToPlay(44100.0, 441);
    recorder->prepareToPlay(44100.0, 441);

    graph.setHostParameter(HostParameterIndex::kMetVolume, 0.5f, false);
    EXPECT_FLOAT_EQ(nodeMetronome->getGain(), MetronomeProcessor::gainForVolume(0.5f));
    graph.setHostParameter(HostParameterIndex::kRecFilesToSave, 1.0f, false);
    EXPECT_FALSE(recorder->willSaveAudio());
    EXPECT_TRUE(recorder->willSaveMidi());
    graph.setHostParameter(HostParameterIndex::kRecOnOff, 1.0f, false);
    EXPECT_EQ(graph.getRecorderState(), AudioRecorderProcessor::kArmed);
    graph.setHostParameter(HostParameterIndex::kRecOnOff, 0.0f, false);
    EXPECT_EQ(graph.getRecorderState(), AudioRecorderProcessor::kIdle);
    // A take saved under a path that names no place stays ready; an empty path discards it.
    graph.setHostParameter(HostParameterIndex::kRecOnOff, 1.0f, false);
    juce::AudioBuffer<float> block(2, 441);
    block.clear();
    juce::MidiBuffer notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(90)), 0);
    recorder->processBlock(block, notes);
    graph.setHostParameter(HostParameterIndex::kRecOnOff, 0.0f, false);
    EXPECT_EQ(graph.getRecorderState(), AudioRecorderProcessor::kTakeReady);
    EXPECT_TRUE(graph.saveRecording("takes/relative.wav").failed());
    EXPECT_EQ(graph.getRecorderState(), AudioRecorderProcessor::kTakeReady);
    EXPECT_TRUE(graph.saveRecording({}).wasOk());
    EXPECT_EQ(graph.getRecorderState(), AudioRecorderProcessor::kIdle);

    // On: the play head plays from 0 and the clicks run; off: silence, the position kept, not playing.
    graph.setHostParameter(HostParameterIndex::kMetOnOff, 1.0f, false);
    EXPECT_TRUE(nodeMetronome->isEnabled());
    EXPECT_TRUE(graph.getPlayHead().getPosition()->getIsPlaying());
    auto output = renderMetronome(*nodeMetronome, 441, 60);
    EXPECT_EQ(clickOnsets(output), beatsFrom(0, 22050, 2));
    EXPECT_EQ(graph.getMetronomeBeatFlag(), 0);
    graph.setHostParameter(HostParameterIndex::kMetOnOff, 0.0f, false);
    EXPECT_FALSE(graph.getPlayHead().getPosition()->getIsPlaying());
    EXPECT_EQ(metronomePeak(renderMetronome(*nodeMetronome, 441, 60), 0, 60 * 441), 0.0f);
    EXPECT_EQ(*graph.getPlayHead().getPosition()->getTimeInSamples(), 60 * 441);

    // A tempo reaches the play head and the metronome; on again, the first click opens the next block.
    graph.setHostParameter(HostParameterIndex::kTempo, 100.0f, false);
    EXPECT_EQ(*graph.getPlayHead().getPosition()->getBpm(), 100.0);
    graph.setHostParameter(HostParameterIndex::kMetOnOff, 1.0f, false);
    EXPECT_EQ(*graph.getPlayHead().getPosition()->getTimeInSamples(), 0);
    output = renderMetronome(*nodeMetronome, 441, 70);
    EXPECT_EQ(clickOnsets(output), beatsFrom(0, 26460, 2));
    // The start counted from its own first click: the second click does not move the position back.
    EXPECT_EQ(*graph.getPlayHead().getPosition()->getTimeInSamples(), 70 * 441);
}
