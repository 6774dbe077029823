#include "SpigotTestSupport.h"

#include "content/samples/SampleFileRawRegion.h"

using namespace spigottest;

namespace
{
/** Frames of the head that a spigot keeps at 44100 Hz without a larger preload. */
constexpr int kDefaultHead = 22044;

/** The whole-file arrays of a spigot's file, read under the buffer's mutex. */
bool hasWholeFileArrays(StreamableSampleFile* file)
{
    std::lock_guard<std::mutex> lock(file->buffer.mutex);
    return file->buffer.fullLeft != nullptr;
}
} // namespace

// Whole modes read every frame at open; the spans are the file's samples, counted as resident.
TEST(SampleFileSpigot, WholeModesServeTheFile)
{
    setUpThreadPool();
    TempFolder temp;
    const int frames = 3000;
    const std::string path = makePatternWav(temp, "whole.wav", frames, 1);
    for (int mode : {kSpigotWhole, kSpigotWholeAndReversed, kSpigotRaw})
    {
        SCOPED_TRACE(mode);
        const int64_t before = SampleFileSpigot::sampleMemoryBytes();
        SampleFileSpigot spigot;
        ASSERT_EQ(openSpigot(spigot, path, mode), kSampleFileOk);
        EXPECT_TRUE(spigot.isOpen());
        EXPECT_EQ(spigot.getFrameCount(), uint32_t(frames));
        // No loop in the file: both points on the last frame.
        EXPECT_EQ(spigot.getLoopStart(), uint32_t(frames - 1));
        EXPECT_EQ(spigot.getLoopEnd(), uint32_t(frames - 1));
        EXPECT_EQ(SampleFileSpigot::sampleMemoryBytes() - before, int64_t(frames) * 4 * 2);
        EXPECT_GE(spigot.memoryBytes(), int64_t(frames) * 4 * 2);

        const float* l = nullptr;
        const float* r = nullptr;
        ASSERT_EQ(spanAt(spigot, 100, &l, &r), frames - 100);
        for (int f = 100; f < frames; ++f)
        {
            ASSERT_EQ(l[f - 100], patternLeft(1, f)) << f;
            ASSERT_EQ(r[f - 100], -patternLeft(1, f)) << f;
        }
        EXPECT_EQ(spanAt(spigot, frames), -1);
        EXPECT_EQ(spanAt(spigot, -1), -1);

        // The reversed copy exists only in mode 3.
        const int reversed = spanAt(spigot, 0, &l, &r, true);
        if (mode == kSpigotWholeAndReversed)
        {
            ASSERT_EQ(reversed, frames);
            EXPECT_EQ(l[0], patternLeft(1, frames - 1));
            EXPECT_EQ(r[frames - 1], -patternLeft(1, 0));
        }
        else
            EXPECT_EQ(reversed, -1);

        spigot.close();
        EXPECT_FALSE(spigot.isOpen());
        EXPECT_EQ(spanAt(spigot, 0), -1);
        EXPECT_EQ(SampleFileSpigot::sampleMemoryBytes(), before);
    }
}

// Two readers on one streamed spigot share one fill; when both have left, the filled memory
// goes and the head stays.
TEST(SampleFileSpigot, ReadersShareOneFillAndReleaseKeepsTheHead)
{
    setUpThreadPool();
    TempFolder temp;
    const int frames = 100000;
    StreamableSampleFile* file = nullptr;
    std::atomic<int32_t> attached{0};
    SampleFileSpigot spigot;
    ASSERT_EQ(openSpigot(spigot, makePatternWav(temp, "stream.wav", frames, 2), kSpigotStreamed, 0, 60, 1.0f,
                         &attached, &file),
              kSampleFileOk);
    EXPECT_EQ(spigot.headFrames, uint32_t(kDefaultHead));
    EXPECT_EQ(spigot.memoryBytes(), int64_t(kDefaultHead) * 4 * 2);
    // Only the head is resident before any reader.
    EXPECT_EQ(spanAt(spigot, kDefaultHead - 1), 1);
    EXPECT_FALSE(hasWholeFileArrays(file));

    SampleFileSpigotClone a, b;
    ASSERT_EQ(attachSoon(a, &spigot, 261.6f, 44100.0f, 0), 1);
    ASSERT_EQ(attachSoon(b, &spigot, 261.6f, 44100.0f, 0), 1);
    EXPECT_EQ(attached.load(), 2);
    EXPECT_EQ(spigot.cloneCount(), 2);

    ASSERT_TRUE(waitUntil([&] { return spanAt(spigot, frames - 1) == 1; })) << "the fill never completed";
    const float* whole = nullptr;
    const float* right = nullptr;
    ASSERT_EQ(spanAt(spigot, 0, &whole, &right), frames);
    {
        std::lock_guard<std::mutex> lock(file->buffer.mutex);
        EXPECT_EQ(whole, file->buffer.fullLeft); // one set of arrays for both readers
        EXPECT_EQ(file->buffer.capacityFrames, uint32_t(frames));
    }
    for (int f = 0; f < frames; f += 997)
    {
        ASSERT_EQ(whole[f], patternLeft(2, f)) << f;
        ASSERT_EQ(right[f], -patternLeft(2, f)) << f;
    }

    ASSERT_TRUE(detachSoon(a));
    EXPECT_EQ(attached.load(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(hasWholeFileArrays(file)) << "one reader still plays";
    EXPECT_EQ(spanAt(spigot, frames - 1), 1);

    ASSERT_TRUE(detachSoon(b));
    EXPECT_EQ(attached.load(), 0);
    EXPECT_EQ(spigot.cloneCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return !hasWholeFileArrays(file); }))
        << "the filled memory was never released";
    const int32_t underruns = SampleFileSpigot::underrunCount();
    EXPECT_EQ(spanAt(spigot, 0), kDefaultHead);
    EXPECT_EQ(spanAt(spigot, kDefaultHead), -1);
    EXPECT_EQ(SampleFileSpigot::underrunCount(), underruns + 1);
    EXPECT_EQ(spigot.memoryBytes(), int64_t(kDefaultHead) * 4 * 2);

    // A later reader starts a new fill.
    ASSERT_EQ(attachSoon(a, &spigot, 261.6f, 44100.0f, 0), 1);
    ASSERT_TRUE(waitUntil([&] { return spanAt(spigot, frames - 1) == 1; }));
}

// A reader asking beyond the filled frames underruns; the first underrun's text is kept once.
TEST(SampleFileSpigot, UnderrunIsCountedAndDescribed)
{
    setUpThreadPool();
    TempFolder temp;
    SampleFileSpigot spigot;
    ASSERT_EQ(openSpigot(spigot, makePatternWav(temp, "u.wav", 50000, 3), kSpigotStreamed), kSampleFileOk);
    XjString text;
    SampleFileSpigot::takeUnderrunText(text);
    const int32_t before = SampleFileSpigot::underrunCount();
    EXPECT_EQ(spanAt(spigot, 30000), -1);
    EXPECT_EQ(spanAt(spigot, 30001), -1);
    EXPECT_EQ(SampleFileSpigot::underrunCount(), before + 2);
    ASSERT_TRUE(SampleFileSpigot::takeUnderrunText(text));
    EXPECT_STREQ(text.getText(), "UR 30000 22044");
    EXPECT_FALSE(SampleFileSpigot::takeUnderrunText(text));
}

// A file shorter than the head is read whole and never filled; with the synchronous fill on,
// the first reader's registration reads the rest before it returns.
TEST(SampleFileSpigot, ShortFilesAndSynchronousFill)
{
    setUpThreadPool();
    TempFolder temp;
    {
        StreamableSampleFile* file = nullptr;
        SampleFileSpigot spigot;
        ASSERT_EQ(openSpigot(spigot, makePatternWav(temp, "short.wav", 5000, 4), kSpigotStreamed, 0, 60, 1.0f,
                             nullptr, &file),
                  kSampleFileOk);
        SampleFileSpigotClone reader;
        ASSERT_EQ(attachSoon(reader, &spigot, 100.0f, 44100.0f, 0), 1);
        EXPECT_EQ(spanAt(spigot, 0), 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> lock(file->fillJobMutex);
        EXPECT_EQ(file->fillJobActive, 0u);
        EXPECT_FALSE(file->fillWanted.load());
    }
    {
        SampleFileSpigot spigot;
        ASSERT_EQ(openSpigot(spigot, makePatternWav(temp, "sync.wav", 60000, 5), kSpigotStreamed),
                  kSampleFileOk);
        SampleFileSpigot::setSynchronousFill(1);
        SampleFileSpigotClone reader;
        const int attached = attachSoon(reader, &spigot, 100.0f, 44100.0f, 0);
        SampleFileSpigot::setSynchronousFill(0);
        ASSERT_EQ(attached, 1);
        const float* l = nullptr;
        const float* r = nullptr;
        ASSERT_EQ(spanAt(spigot, 59999, &l, &r), 1);
        EXPECT_EQ(l[0], patternLeft(5, 59999));
    }
}

// An offline render plays notes back to back: a reader that comes while the last one's memory
// is on its way out still finds the whole file at once, never an underrun.
TEST(SampleFileSpigot, SynchronousFillServesAReaderThatComesDuringARelease)
{
    setUpThreadPool();
    TempFolder temp;
    const int frames = 60000;
    StreamableSampleFile* file = nullptr;
    SampleFileSpigot spigot;
    ASSERT_EQ(openSpigot(spigot, makePatternWav(temp, "again.wav", frames, 7), kSpigotStreamed, 0, 60, 1.0f,
                         nullptr, &file),
              kSampleFileOk);
    SampleFileSpigot::setSynchronousFill(1);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        SampleFileSpigotClone first;
        ASSERT_EQ(attachSoon(first, &spigot, 100.0f, 44100.0f, 0), 1);
        ASSERT_EQ(spanAt(spigot, frames - 1), 1);
        first.detach();
        // The helper thread unpublishes the memory, then frees it on a later step.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (file->stopRequested.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(file->stopRequested.load(), 1u);
        // The helper marks the release ready just after that and then waits to be woken again: give it
        // ample time for those few steps, so that the next reader finds the release ready to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SampleFileSpigotClone next;
        ASSERT_EQ(attachSoon(next, &spigot, 100.0f, 44100.0f, 0), 1);
        const float* l = nullptr;
        ASSERT_EQ(spanAt(spigot, frames - 1, &l), 1);
        EXPECT_EQ(l[0], patternLeft(7, frames - 1));
        next.detach();
        // Let the helper finish the release before the next round.
        while (hasWholeFileArrays(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SampleFileSpigot::setSynchronousFill(0);
}

// A sample file opened in mode 4 is served from the spigot's own copy instead of underrunning.
TEST(SampleFileSpigot, RawModeWithAFileServesItsOwnCopy)
{
    setUpThreadPool();
    TempFolder temp;
    SampleFileSpigot spigot;
    ASSERT_EQ(openSpigot(spigot, makePatternWav(temp, "m4.wav", 80000, 6, 1), kSpigotRaw), kSampleFileOk);
    const int32_t underruns = SampleFileSpigot::underrunCount();
    const float* l = nullptr;
    const float* r = nullptr;
    ASSERT_EQ(spanAt(spigot, 70000, &l, &r), 10000);
    EXPECT_EQ(l, r); // mono: the same array twice
    EXPECT_EQ(l[5], patternLeft(6, 70005));
    EXPECT_EQ(SampleFileSpigot::underrunCount(), underruns);
}

// Loop points and frame counts: clamped to the data, a start after the end means no loop,
// and no frame count makes a spigot that serves nothing.
TEST(SampleFileSpigot, LoopPointsAreValidated)
{
    struct Case
    {
        int frames, start, end;
        uint32_t wantStart, wantEnd;
    };
    const Case cases[] = {
        {100, 10, 50, 10, 50}, {100, 150, 200, 99, 99}, {100, 10, 500, 10, 99},
        {100, 60, 50, 99, 99}, {100, 51, 50, 99, 99},   {100, -5, 20, 0, 20},
        {1, 0, 0, 0, 0},       {0, 0, 0, 0, 0},         {0, 5, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.frames << " " << c.start << " " << c.end);
        SampleFileSpigot spigot;
        EXPECT_EQ(spigot.setLoop(c.frames, c.start, c.end, 60), 1);
        EXPECT_EQ(spigot.getLoopStart(), c.wantStart);
        EXPECT_EQ(spigot.getLoopEnd(), c.wantEnd);
        EXPECT_TRUE(spigot.isOpen());
        EXPECT_EQ(spanAt(spigot, 0), -1); // no data behind the points
    }

    // In-memory samples with bad points play without dividing by zero or reading outside.
    std::vector<float> samples(64, 0.25f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "samples " << c.frames << " " << c.start << " " << c.end);
        SampleFileSpigot spigot;
        const int result = spigot.openFromSamples(samples.data(), 0, std::min(c.frames, 64), c.start, c.end,
                                                  60, 440.0f, 44100.0f);
        if (c.frames == 0)
        {
            EXPECT_EQ(result, kSampleFileCorrupt);
            EXPECT_FALSE(spigot.isOpen());
            continue;
        }
        ASSERT_EQ(result, kSampleFileOk);
        SampleFileSpigotClone reader;
        ASSERT_EQ(attachSoon(reader, &spigot, 2000.0f, 44100.0f, 0), 1);
        float left[128], right[128];
        for (int block = 0; block < 8; ++block)
        {
            reader.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f);
            for (int k = 0; k < 128; ++k)
                ASSERT_TRUE(std::isfinite(left[k]) && std::fabs(left[k]) <= 1.0f) << k;
        }
    }
}

// Raw regions: one channel of 16-bit host-order samples read out of a file; failures are
// passed on and leave the spigot closed.
TEST(SampleFileSpigot, RawRegions)
{
    TempFolder temp;
    const std::string path = temp.file("raw.bin");
    std::vector<unsigned char> bytes(64, 0xEE); // a header to skip
    for (int16_t v : {int16_t(0), int16_t(32767), int16_t(-32767), int16_t(16384), int16_t(-100)})
    {
        unsigned char b[2];
        std::memcpy(b, &v, 2);
        bytes.insert(bytes.end(), b, b + 2);
    }
    writeBytes(path, bytes);

    SampleFileSpigot spigot;
    ASSERT_EQ(spigot.openFromRawRegion(path.c_str(), 64, 10, 0, 5, 1, 3, 60, 440.0f, 22050.0f,
                                       kSpigotRawPcm16, kSpigotWhole, 0, 0.5f),
              kSampleFileOk);
    EXPECT_TRUE(spigot.isOpen());
    EXPECT_EQ(spigot.sampleRate, 22050.0f);
    EXPECT_EQ(spigot.level, 0.5f);
    const float* l = nullptr;
    ASSERT_EQ(spanAt(spigot, 0, &l), 5);
    const float want[5] = {0.0f, 1.0f, -1.0f, 16384.0f / 32767.0f, -100.0f / 32767.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(l[i], want[i]) << i;

    struct Failure
    {
        const char* name;
        std::string file;
        uint64_t offset;
        int frames;
        int code;
    };
    const Failure failures[] = {
        {"missing file", temp.file("none.bin"), 0, 5, kSampleFileTooManyOpen},
        {"no frames", path, 64, 0, kSampleFileCorrupt},
        {"short read", path, 64, 50, kSampleFileCorrupt},
        {"offset beyond the file", path, 4000, 5, kSampleFileCorrupt},
    };
    for (const Failure& f : failures)
    {
        SCOPED_TRACE(f.name);
        SampleFileSpigot broken;
        EXPECT_EQ(broken.openFromRawRegion(f.file.c_str(), f.offset, 10, 0, f.frames, 0, 0, 60, 440.0f,
                                           44100.0f, kSpigotRawPcm16, kSpigotWhole, 0, 1.0f),
                  f.code);
        EXPECT_FALSE(broken.isOpen());
        EXPECT_EQ(spanAt(broken, 0), -1);
    }

    // A streamed region preloads its head only; a region running past the file's end is
    // refused at open, as a whole read refuses it.
    std::vector<unsigned char> longBytes(2 * 30000, 0);
    writeBytes(temp.file("long.bin"), longBytes);
    SampleFileSpigot streamed;
    ASSERT_EQ(streamed.openFromRawRegion(temp.file("long.bin").c_str(), 0, longBytes.size(), 0, 30000, 0, 0,
                                         -1, 440.0f, 44100.0f, kSpigotRawPcm16, kSpigotStreamed, 0, 1.0f),
              kSampleFileOk);
    EXPECT_EQ(spanAt(streamed, 0), kDefaultHead);
    EXPECT_EQ(streamed.memoryBytes(), int64_t(kDefaultHead) * 4 * 2);
    EXPECT_EQ(streamed.openFromRawRegion(temp.file("long.bin").c_str(), 2, longBytes.size(), 0, 30000, 0, 0,
                                         -1, 440.0f, 44100.0f, kSpigotRawPcm16, kSpigotStreamed, 0, 1.0f),
              kSampleFileCorrupt);
    EXPECT_FALSE(streamed.isOpen());
}

// Closing detaches every reader without touching it while it renders; the readers then have
// no spigot and their destruction is safe.
TEST(SampleFileSpigot, CloseCutsReadersOff)
{
    setUpThreadPool();
    TempFolder temp;
    std::atomic<int32_t> attached{0};
    SampleFileSpigot spigot;
    ASSERT_EQ(
        openSpigot(spigot, makePatternWav(temp, "c.wav", 60000, 7), kSpigotStreamed, 0, 60, 1.0f, &attached),
        kSampleFileOk);
    auto reader = std::make_unique<SampleFileSpigotClone>();
    SampleFileSpigotClone other;
    ASSERT_EQ(attachSoon(*reader, &spigot, 261.6f, 44100.0f, 0), 1);
    ASSERT_EQ(attachSoon(other, &spigot, 261.6f, 44100.0f, 0), 1);
    EXPECT_EQ(attached.load(), 2);
    EXPECT_EQ(spigot.close(), 1);
    EXPECT_EQ(attached.load(), 0);
    EXPECT_EQ(reader->getSpigot(), nullptr);
    EXPECT_EQ(other.getSpigot(), nullptr);
    float left[128] = {7.0f}, right[128] = {7.0f};
    EXPECT_EQ(other.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f), 0);
    EXPECT_EQ(left[0], 7.0f); // untouched without a spigot
    reader.reset();
    EXPECT_EQ(other.attach(&spigot, 261.6f, 44100.0f, 0), 0); // closed
}

// In-memory samples are copied and not counted as resident sample memory.
TEST(SampleFileSpigot, InMemorySamplesAreCopied)
{
    std::vector<float> left(1000), right(1000);
    for (int i = 0; i < 1000; ++i)
    {
        left[i] = float(i) / 1000.0f;
        right[i] = -float(i) / 1000.0f;
    }
    const int64_t before = SampleFileSpigot::sampleMemoryBytes();
    SampleFileSpigot spigot;
    ASSERT_EQ(spigot.openFromSamples(left.data(), 0, 1000, 100, 899, 48, 440.0f, 48000.0f), kSampleFileOk);
    ASSERT_EQ(spigot.openFromSamples(right.data(), 1, 1000, 100, 899, 48, 440.0f, 48000.0f), kSampleFileOk);
    left.assign(1000, 9.0f);
    EXPECT_EQ(SampleFileSpigot::sampleMemoryBytes(), before);
    const float* l = nullptr;
    const float* r = nullptr;
    ASSERT_EQ(spanAt(spigot, 10, &l, &r), 990);
    EXPECT_EQ(l[0], 0.01f);
    EXPECT_EQ(r[0], -0.01f);
    EXPECT_EQ(spigot.getLoopStart(), 100u);
    EXPECT_EQ(spigot.getLoopEnd(), 899u);
    EXPECT_EQ(spigot.rootNote, 48);
    EXPECT_EQ(spigot.sampleRate, 48000.0f);
}

// A reader plays a streamed sample past its head, frame for frame, once the background fill has read
// the rest: also when its interpolation straddles the head's end, where it still asks for a frame inside
// the head. Sample files of each kind and raw regions as SoundFonts store them (mono, and a stereo pair
// of two regions).
TEST(SampleFileSpigot, ReadersPlayPastTheHeadOnceTheBackgroundFillHasRead)
{
    setUpThreadPool();
    ASSERT_EQ(SampleFileSpigot::getSynchronousFill(), 0);
    ASSERT_TRUE(haveTool("sox")) << "sox is needed to write the AIFF file";
    ASSERT_TRUE(haveTool("flac")) << "flac is needed to write the FLAC file";
    TempFolder temp;
    const int frames = 60000;
    const std::string wav = makePatternWav(temp, "long.wav", frames, 3);
    ASSERT_TRUE(run("sox '" + wav + "' '" + temp.file("long.aiff") + "'"));
    ASSERT_TRUE(run("flac -s -f -o '" + temp.file("long.flac") + "' '" + wav + "'"));
    // Two regions of 16-bit samples in host order, left then right.
    std::vector<unsigned char> regions;
    for (const int sign : {1, -1})
        for (int f = 0; f < frames; ++f)
        {
            const int16_t v = int16_t(sign * patternValue(3, f));
            unsigned char b[2];
            std::memcpy(b, &v, 2);
            regions.insert(regions.end(), b, b + 2);
        }
    const std::string bin = temp.file("regions.bin");
    writeBytes(bin, regions);

    struct Case
    {
        const char* what;
        std::string path;
        int channels;
    };
    const Case cases[] = {{"WAV", wav, 2},           {"AIFF", temp.file("long.aiff"), 2}, {"FLAC", temp.file("long.flac"), 2},
                          {"mono region", bin, 1}, {"stereo region pair", bin, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SampleFileSpigot spigot;
        StreamableSampleFile* file = nullptr;
        if (c.path == bin)
        {
            const uint64_t offsets[2] = {0, uint64_t(frames) * 2};
            file = new SampleFileRawRegion(bin.c_str(), offsets, c.channels, frames, 44100.0f);
            ASSERT_EQ(file->open(0), kSampleFileOk);
            ASSERT_EQ(spigot.openFromSampleFile(file, kSpigotStreamed, 0, 60, 440.0f, 1.0f, 0.5f, nullptr), kSampleFileOk);
        }
        else
            ASSERT_EQ(openSpigot(spigot, c.path, kSpigotStreamed, 0, 60, 1.0f, nullptr, &file), kSampleFileOk);
        ASSERT_LT(spigot.headFrames, uint32_t(frames));

        SampleFileSpigotClone reader;
        ASSERT_EQ(attachSoon(reader, &spigot, 261.6f, 44100.0f), 1);
        reader.increment = 1.0; // frame for frame
        // Waits for the fill without asking the spigot for its frames (which would publish them).
        ASSERT_TRUE(waitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(file->buffer.mutex);
                return file->buffer.fullLeft != nullptr && file->buffer.filledFrames >= uint32_t(frames);
            }))
            << "the background fill never completed";

        float left[128], right[128];
        for (int at = 0; at + 128 <= frames; at += 128)
        {
            reader.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f);
            for (int k = 0; k < 128; ++k)
            {
                const float expected = patternLeft(3, at + k);
                // Raw regions scale by 1 / 32767, sample files by 1 / 32768.
                ASSERT_NEAR(left[k], expected, 1e-4) << "frame " << at + k << " (head " << spigot.headFrames << ")";
                ASSERT_NEAR(right[k], c.channels == 2 ? -expected : expected, 1e-4) << "frame " << at + k;
            }
        }
        ASSERT_TRUE(detachSoon(reader));
    }
}
