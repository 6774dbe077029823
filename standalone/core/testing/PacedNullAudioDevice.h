#pragma once

// A test-only audio device type "Null" with one stereo output device that needs no sound card: a
// thread calls the audio callback once per block at the pace of the sample rate, and the device keeps
// the first frames of what the callback wrote to its outputs for the test to measure.

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>
#include <vector>

class PacedNullAudioDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlockSize = 512;

    PacedNullAudioDevice();
    ~PacedNullAudioDevice() override;

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {kSampleRate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {kBlockSize}; }
    int getDefaultBufferSize() override { return kBlockSize; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return kBlockSize; }
    double getCurrentSampleRate() override { return kSampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Starts keeping the output from now on, up to frames frames per channel. */
    void startCapture(int frames);
    /** The captured frames of a channel so far. */
    std::vector<float> getCaptured(int channel);
    /** Blocks rendered since the device started. */
    int getBlocksRendered() const { return blocksRendered.load(); }

    /** The device last created by the type (tests reach it through this). */
    static PacedNullAudioDevice* getCurrent() { return current.load(); }

private:
    void run() override;

    bool opened = false;
    std::atomic<juce::AudioIODeviceCallback*> callback{nullptr};
    std::mutex captureLock;
    std::vector<float> captured[2];
    size_t captureLimit = 0;
    std::atomic<int> blocksRendered{0};
    static std::atomic<PacedNullAudioDevice*> current;
};

/** The device type "Null" offering the paced device "Null Output". */
class PacedNullAudioDeviceType : public juce::AudioIODeviceType
{
public:
    PacedNullAudioDeviceType() : juce::AudioIODeviceType("Null") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override;
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override;
};
