/*
 * Stresses the sample spigots with several reader threads while other threads close and reopen
 * them and switch the way fills run. Each file holds a pattern whose value depends on the file and
 * the frame, so a reader can work out from its position what every rendered sample must be. The
 * threads share one block of state and report problems through it instead of asserting. The test
 * stops and joins them all before it looks at failures, reader counts and sample memory, in that
 * order.
 */
#include "SpigotTestSupport.h"

#include <random>

using namespace spigottest;

namespace
{
constexpr int kFiles = 6;
constexpr int kFrames = 60000;
constexpr int kReaderThreads = 4;
constexpr int kClonesPerThread = 6;

// Spigots 2 and 5 are opened whole, the other four streamed, so both modes run in the same test.
int modeOf(int spigot)
{
    return spigot % 3 == 2 ? kSpigotWhole : kSpigotStreamed;
}

// State shared by all threads of one run. It must outlive them, since they hold references into
// it.
struct Shared
{
    std::string paths[kFiles];
    SampleFileSpigot spigots[kFiles];
    std::atomic<int32_t> attached[kFiles];
    std::atomic<bool> running{true};
    std::atomic<int64_t> framesChecked{0};
    // Counts frames that matched with a non-zero value. Silence passes the check too, so without
    // this count a run that never played anything would succeed.
    std::atomic<int64_t> framesSounding{0};
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::mutex failureMutex;

    // Pointer distance within the array, so s must point into spigots.
    int indexOf(const SampleFileSpigot* s) const { return int(s - spigots); }

    void fail(const std::string& what)
    {
        // fetch_add answers 0 to exactly one caller, so later failures are only counted and the
        // first text is never overwritten.
        if (failures.fetch_add(1) == 0)
        {
            std::lock_guard<std::mutex> lock(failureMutex);
            firstFailure = what;
        }
    }

    // Answers the loader's code when the file can't be opened, otherwise the spigot's result. It
    // serves both the set-up and the reopening thread.
    int open(int i)
    {
        int code = -1;
        StreamableSampleFile* file = openSampleFile(paths[i].c_str(), &code);
        if (file == nullptr) return code;
        return spigots[i].openFromSampleFile(file, modeOf(i), 0, -1, 440.0f, 1.0f, 0.5f, &attached[i]);
    }
};

/** One audio thread: readers attach to random spigots at random frames, render and check
    every frame against the file's pattern (exact at rate 1 and whole positions) or silence. */
void readerThread(Shared& shared, unsigned seed)
{
    std::mt19937 random(seed);
    std::unique_ptr<SampleFileSpigotClone> clones[kClonesPerThread];
    for (auto& c : clones)
        c = std::make_unique<SampleFileSpigotClone>();
    float left[128], right[128];
    while (shared.running.load())
    {
        for (auto& clone : clones)
        {
            const unsigned dice = random() % 100;
            if (dice < 3)
            {
                clone = std::make_unique<SampleFileSpigotClone>(); // the old one detaches in its destructor
                continue;
            }
            if (dice < 10) clone->detach();
            if (clone->getSpigot() == nullptr)
            {
                if (!clone->attach(&shared.spigots[random() % kFiles], 440.0f, 44100.0f, 0)) continue;
                // Starts at 1 to 59800, so the first block ends at frame 59927 at the latest and
                // lies wholly within the file.
                clone->position = double(1 + random() % (kFrames - 200));
            }
            SampleFileSpigot* before = clone->getSpigot();
            if (before == nullptr) continue;
            const int file = shared.indexOf(before);
            const int start = int(clone->position);
            // A marker no render can produce: pattern values stay below 21000 / 32768, about 0.64.
            // Finding 5.0 afterwards means that nothing was written.
            std::fill(left, left + 128, 5.0f);
            std::fill(right, right + 128, 5.0f);
            const int result = clone->render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f);
            if (left[0] == 5.0f && right[0] == 5.0f)
            {
                // Untouched: only when closing cut the reader off meanwhile.
                if (result != 0 || clone->getSpigot() != nullptr)
                    shared.fail("output untouched by an attached reader");
                continue;
            }
            bool silent = false;
            for (int k = 0; k < 128; ++k)
            {
                // Past the end silence is expected: from frame 59950, k = 0 to 49 must match the
                // pattern and k = 50 onwards must be zero.
                const float want = start + k < kFrames ? patternLeft(file, start + k) : 0.0f;
                if (!silent && left[k] == want && right[k] == -want)
                {
                    if (want != 0.0f) shared.framesSounding.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                // From the first mismatch on, the rest of the block must be zero. Sound may break
                // off into silence, but it may not come back within the block.
                silent = true;
                if (left[k] != 0.0f || right[k] != 0.0f)
                {
                    shared.fail("file " + std::to_string(file) + " frame " + std::to_string(start + k) +
                                ": " + std::to_string(left[k]) + " / " + std::to_string(right[k]) +
                                " instead of " + std::to_string(want) + " k " + std::to_string(k) +
                                " result " + std::to_string(result) + " left0 " + std::to_string(left[0]) +
                                " right0 " + std::to_string(right[0]) + " mode " +
                                std::to_string(before->mode));
                    break;
                }
            }
            shared.framesChecked.fetch_add(128, std::memory_order_relaxed);
            if (result == 1 || clone->position >= kFrames - 1) clone->detach();
        }
    }
}
} // namespace

// Readers render on several threads while another thread closes and reopens the spigots
// and the streaming pool fills and releases them: every frame heard is the file's own (or
// silence), nothing is freed under a reader, and the counts come back to zero.
TEST(SpigotStress, ReadersWhileSpigotsOpenFillReleaseAndClose)
{
    setUpThreadPool();
    TempFolder temp;
    const int64_t residentBefore = SampleFileSpigot::sampleMemoryBytes();
    auto shared = std::make_unique<Shared>();
    for (int i = 0; i < kFiles; ++i)
    {
        shared->paths[i] = makePatternWav(temp, "s" + std::to_string(i) + ".wav", kFrames, i);
        shared->attached[i] = 0;
        // Asserted before any thread exists: a fatal return past running threads would destroy
        // joinable std::thread objects and terminate the program.
        ASSERT_EQ(shared->open(i), kSampleFileOk);
    }

    std::vector<std::thread> threads;
    for (int t = 0; t < kReaderThreads; ++t)
        threads.emplace_back(readerThread, std::ref(*shared), 1234u + unsigned(t));
    threads.emplace_back(
        [&shared]
        {
            // After the set-up only this thread opens and closes, so two opens never meet on one
            // spigot. The pause before reopening leaves readers time to run into a closed one.
            std::mt19937 random(99);
            while (shared->running.load())
            {
                const int i = int(random() % kFiles);
                shared->spigots[i].close();
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
                if (shared->open(i) != kSampleFileOk) shared->fail("reopen failed");
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 20));
            }
        });
    threads.emplace_back(
        [&shared]
        {
            // Offline rendering now and then: fills run on the registering reader's thread.
            while (shared->running.load())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                SampleFileSpigot::setSynchronousFill(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                SampleFileSpigot::setSynchronousFill(0);
            }
        });

    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    shared->running = false;
    for (auto& t : threads)
        t.join();
    SampleFileSpigot::setSynchronousFill(0);

    // The text is read without its mutex, which is fine only because every thread has been joined.
    EXPECT_EQ(shared->failures.load(), 0) << shared->firstFailure;
    EXPECT_GT(shared->framesSounding.load(), 0);
    for (int i = 0; i < kFiles; ++i)
    {
        // The readers' clones died with their threads, so any count left over is a detach that was
        // missed.
        EXPECT_EQ(shared->spigots[i].cloneCount(), 0) << i;
        EXPECT_EQ(shared->attached[i].load(), 0) << i;
        // Must come before the memory comparison, as an open spigot may still hold samples.
        shared->spigots[i].close();
    }
    EXPECT_EQ(SampleFileSpigot::sampleMemoryBytes(), residentBefore);
}
