/*
 * A thread stands in for the sound card: it has the callback fill two channels of 512 frames,
 * copies them while the capture has room, then sleeps until the next block is due. Starting
 * announces the device to the callback before publishing it and launching the thread, and stopping
 * ends the thread before telling the callback. The callback pointer and block count are atomics;
 * the captured samples and their limit are shared under a mutex.
 */
#include "standalone/core/testing/PacedNullAudioDevice.h"

#include <chrono>
#include <thread>

std::atomic<PacedNullAudioDevice*> PacedNullAudioDevice::current{nullptr};

PacedNullAudioDevice::PacedNullAudioDevice() : juce::AudioIODevice("Null Output", "Null"), juce::Thread("Null audio")
{
    current.store(this);
}

// Closing first ends the thread while the members it uses still exist. The exchange clears the
// pointer only if it still names this device, so a newer one stays reachable.
PacedNullAudioDevice::~PacedNullAudioDevice()
{
    close();
    PacedNullAudioDevice* self = this;
    current.compare_exchange_strong(self, nullptr);
}

juce::String PacedNullAudioDevice::open(const juce::BigInteger&, const juce::BigInteger&, double, int)
{
    opened = true;
    return {};
}

void PacedNullAudioDevice::close()
{
    stop();
    opened = false;
}

void PacedNullAudioDevice::start(juce::AudioIODeviceCallback* newCallback)
{
    if (newCallback == nullptr || callback.load() != nullptr) return;
    newCallback->audioDeviceAboutToStart(this);
    callback.store(newCallback);
    startThread();
}

void PacedNullAudioDevice::stop()
{
    stopThread(2000);
    // The exchange hands the callback out once, so a second stop, such as the one from close, does
    // not notify it again.
    if (auto* old = callback.exchange(nullptr)) old->audioDeviceStopped();
}

void PacedNullAudioDevice::startCapture(int frames)
{
    std::lock_guard<std::mutex> lock(captureLock);
    // Reserving here keeps push_back on the audio thread from allocating.
    for (auto& channel : captured)
    {
        channel.clear();
        channel.reserve(static_cast<size_t>(frames));
    }
    captureLimit = static_cast<size_t>(frames);
}

std::vector<float> PacedNullAudioDevice::getCaptured(int channel)
{
    std::lock_guard<std::mutex> lock(captureLock);
    return captured[channel == 0 ? 0 : 1];
}

void PacedNullAudioDevice::run()
{
    std::vector<float> left(kBlockSize), right(kBlockSize);
    float* outputs[2] = {left.data(), right.data()};
    const auto blockTime = std::chrono::duration<double>(kBlockSize / kSampleRate);
    auto next = std::chrono::steady_clock::now();
    while (!threadShouldExit())
    {
        auto* target = callback.load();
        if (target == nullptr) break;
        target->audioDeviceIOCallbackWithContext(nullptr, 0, outputs, 2, kBlockSize, {});
        {
            std::lock_guard<std::mutex> lock(captureLock);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlockSize && captured[c].size() < captureLimit; ++i)
                    captured[c].push_back(outputs[c][i]);
        }
        ++blocksRendered;
        // The due time advances by a fixed 10.67 ms (512 / 48000) from the previous one, so a late
        // wake-up does not add up over the blocks.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime);
        std::this_thread::sleep_until(next);
    }
}

juce::StringArray PacedNullAudioDeviceType::getDeviceNames(bool wantInputNames) const
{
    return wantInputNames ? juce::StringArray() : juce::StringArray("Null Output");
}

juce::AudioIODevice* PacedNullAudioDeviceType::createDevice(const juce::String&, const juce::String&)
{
    return new PacedNullAudioDevice();
}
