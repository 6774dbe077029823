// A recording's client is called from the audio thread and from the recording's writer: detaching
// it waits until neither can call it any more, so the editor may then destroy it.

#include "content/groove/ArpeggiatorRecorder.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
/** Counts every call; its storage is freed right after the detach, where a late call would be caught. */
class CountingRecordingClient : public ArpeggiatorRecordingClient_API
{
public:
    void recordingStateChanged(int) override { ++calls; }
    void showRecordingText(const char*) override { ++calls; }
    void setRecordingName(const char*) override { ++calls; }
    void showRecordedSequence(const void*, float, float) override { ++calls; }
    void setRecordingFile(const char*) override { ++calls; }
    int calls = 0;
};

using ArpeggiatorRecorderThreads = TempFolderTest;
} // namespace

TEST_F(ArpeggiatorRecorderThreads, ADetachedClientIsNeverCalledAgainByTheAudioThreadOrTheWriter)
{
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    ArpeggiatorRecorder recorder;
    // The part's render lock: the audio thread plays under it, a recording starts under it.
    std::mutex renderLock;
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread audio(
        [&]
        {
            double position = 0.0;
            while (!stop.load())
            {
                {
                    const std::lock_guard<std::mutex> lock(renderLock);
                    // A note every quarter: a one-bar recording begins, records and ends within five passes.
                    recorder.notePlayed(position, 0.5, 0.5, -1.0, 60, 100);
                    position += 1.0;
                }
                ++passes;
                std::this_thread::yield();
            }
        });

    for (int round = 0; round < 40; ++round)
    {
        auto client = std::make_unique<CountingRecordingClient>();
        {
            const std::lock_guard<std::mutex> lock(renderLock);
            recorder.start(client.get(), 1, 480, 120.0, XjString("Test"), true);
        }
        // Detach at a different moment of the recording each round: waiting, recording, finished, writing.
        const int until = passes.load() + round % 8;
        while (passes.load() < until)
            std::this_thread::yield();
        recorder.detach(client.get());
        const int callsAtDetach = client->calls;
        // More passes (and possibly the writer) run; none of them may reach the detached client.
        const int after = passes.load() + 8;
        while (passes.load() < after)
            std::this_thread::yield();
        EXPECT_EQ(client->calls, callsAtDetach) << round;
        client.reset();
        // The next start waits for this round's writer, which must not touch the freed client.
    }
    stop.store(true);
    audio.join();
    recorder.joinWriter();
}
