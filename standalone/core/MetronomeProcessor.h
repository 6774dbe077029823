#pragma once

#include "standalone/core/InternalProcessors.h"

#include <atomic>
#include <cstdint>
#include <vector>

class HostAudioPlayHead;

/**
    The metronome: no input, a stereo output that goes straight to the audio
    output, so the click is heard but never recorded. While it runs it plays
    one click at every quarter note of the host tempo, the first at the first
    sample of the block after it was switched on, and advances the host play
    head. The setters may be called from any thread; they only store atomics
    that the audio thread takes over at its next block.
*/
class MetronomeProcessor : public HostInternalProcessor
{
public:
    /** The click's own rate and length: a 24-bit mono sound of 684 frames at 44.1 kHz. */
    static constexpr double kClickSampleRate = 44100.0;
    static constexpr int kClickFrames = 684;

    MetronomeProcessor();

    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** The play head the metronome advances while it runs (not owned). */
    void setHostPlayHead(HostAudioPlayHead* head) { hostPlayHead = head; }
    HostAudioPlayHead* getHostPlayHead() const { return hostPlayHead; }

    /** Host parameter 0: a new tempo is taken over at the next block and heard from the next click. */
    void setTempo(double bpm);
    /** Host parameter 2: on restarts the clicks (the next block begins with one); off falls silent. */
    void setEnabled(bool on);
    bool isEnabled() const { return enabled.load(); }
    /** Host parameter 4, 0..1: picks a level step from 0 dB down to -36 dB. */
    void setVolume(float volume);
    /** The output gain: the level step plus 5.196 dB. */
    float getGain() const { return gain.load(); }
    /** The gain that a volume value selects. */
    static float gainForVolume(float volume);
    /** Flips between 0 and 1 at every click. */
    int getBeatFlag() const { return beatFlag.load(); }

    /** The click as it is stored, at kClickSampleRate. */
    static const std::vector<float>& getClickSound();

private:
    void advance(int samples);

    HostAudioPlayHead* hostPlayHead = nullptr;
    std::atomic<double> sampleRate{0.0};
    std::atomic<double> pendingTempo{120.0};
    std::atomic<bool> tempoChanged{false};
    std::atomic<bool> restartPending{false};
    std::atomic<bool> enabled{false};
    std::atomic<float> gain;
    std::atomic<int> beatFlag{0};

    // Audio thread.
    double tempo = 120.0;
    bool resetCountAtNextBeat = false;
    int64_t samplesSinceClick = 0;
    int64_t sampleCount = 0;
    bool prepared = false;
    /** The click resampled to the device rate, and the read position in it. */
    std::vector<float> renderedClick;
    size_t clickPosition = 0;
};
