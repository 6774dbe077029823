#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

/**
    The transport the hosted instrument and the other nodes see. The program
    has no song position of its own: the tempo follows host parameter 0, and
    the position runs only while the metronome is on (the metronome advances
    it). The time signature stays 1/1 and the last bar start always equals the
    position. Writers (message thread, audio thread) and readers (audio thread)
    meet in relaxed atomics: no lock.
*/
class HostAudioPlayHead : public juce::AudioPlayHead
{
public:
    HostAudioPlayHead() = default;

    /** The stored transport as JUCE's position record. */
    juce::Optional<PositionInfo> getPosition() const override;
    bool canControlTransport() override { return false; }
    void transportPlay(bool) override {}
    void transportRecord(bool) override {}
    void transportRewind() override {}

    /** Host parameter 0. */
    void setTempo(double bpm) { tempo.store(bpm, std::memory_order_relaxed); }
    double getTempo() const { return tempo.load(std::memory_order_relaxed); }
    /** Host parameter 2: on resets the position to 0 and plays; off stops, keeping the position. */
    void setMetronomeRunning(bool on);
    /** The metronome's sample count at its sample rate and the tempo it uses: time and position follow. */
    void setMetronomePosition(int64_t samples, double sampleRate, double tempoInUse);

private:
    std::atomic<double> tempo{120.0};
    std::atomic<int64_t> timeInSamples{0};
    std::atomic<double> timeInSeconds{0.0};
    std::atomic<double> ppqPosition{0.0};
    std::atomic<bool> playing{false};
};
