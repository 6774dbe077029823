/*
 * Keeps the transport in separate atomics and assembles them into a JUCE position record on
 * request. Starting the metronome zeroes the position, and setMetronomePosition then moves it on.
 * Each value is loaded by itself, so a reader may see a new sample count beside an old beat
 * position.
 */
#include "standalone/core/HostAudioPlayHead.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> HostAudioPlayHead::getPosition() const
{
    PositionInfo info;
    info.setBpm(tempo.load(std::memory_order_relaxed));
    info.setTimeSignature(TimeSignature{1, 1});
    info.setTimeInSamples(timeInSamples.load(std::memory_order_relaxed));
    info.setTimeInSeconds(timeInSeconds.load(std::memory_order_relaxed));
    info.setEditOriginTime(0.0);
    const double position = ppqPosition.load(std::memory_order_relaxed);
    info.setPpqPosition(position);
    info.setPpqPositionOfLastBarStart(position);
    info.setFrameRate(FrameRate());
    info.setIsPlaying(playing.load(std::memory_order_relaxed));
    info.setIsRecording(false);
    info.setLoopPoints(LoopPoints{0.0, 0.0});
    info.setIsLooping(false);
    return info;
}

void HostAudioPlayHead::setMetronomeRunning(bool on)
{
    if (on)
    {
        timeInSamples.store(0, std::memory_order_relaxed);
        timeInSeconds.store(0.0, std::memory_order_relaxed);
        ppqPosition.store(0.0, std::memory_order_relaxed);
    }
    playing.store(on, std::memory_order_relaxed);
}

void HostAudioPlayHead::setMetronomePosition(int64_t samples, double sampleRate, double tempoInUse)
{
    // Both values end up as divisors; a call with a bad one leaves the position as it was.
    if (sampleRate <= 0.0 || tempoInUse <= 0.0) return;
    timeInSamples.store(samples, std::memory_order_relaxed);
    timeInSeconds.store(static_cast<double>(samples) / sampleRate, std::memory_order_relaxed);
    // The divisor is samples per beat: 24000 at 120 BPM and 48000 Hz, so 36000 samples give 1.5.
    ppqPosition.store(static_cast<double>(samples) / (60.0 / tempoInUse * sampleRate), std::memory_order_relaxed);
}
