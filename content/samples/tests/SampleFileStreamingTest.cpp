/*
 * Checks reads of a sample file against a ramp whose value at every frame can be computed, so a
 * misplaced frame shows as a wrong number. A read goes either into arrays the caller passes or,
 * with null arrays, into the file's own buffer, at once or as a background job. Tests that start
 * such a job set up the thread pool first, wait for the job to end and then look at the buffer
 * under its mutex. Further tests cover the choice of file kind by name and content, the error
 * texts and the stream settings, which are shared by the whole process.
 */
#include "SampleTestSupport.h"

#include "content/samples/SampleFileWAV_Archive.h"
#include "foundation/XjIFStream.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace sampletest;

namespace
{
/** A 16-bit stereo WAV whose left sample f is f & 0x7FFF and right sample is -(f & 0x7FFF). */
std::string makeRampWav(const TempFolder& temp, const std::string& name, int frames)
{
    // A frame is two channels of two bytes, hence 4 bytes; the 8 added to the size covers the data
    // chunk's id and length field.
    std::vector<unsigned char> b;
    const uint32_t bytes = uint32_t(frames) * 4;
    putWavHeader(b, 2, 16, 44100, 8 + bytes);
    putId(b, "data");
    putLE32(b, bytes);
    for (int f = 0; f < frames; ++f)
    {
        // The mask keeps values within 0 to 32767, so the ramp starts again every 32768 frames:
        // frame 40000 holds 7232.
        putLE16(b, uint32_t(f & 0x7FFF));
        // The negative value is cut to its low 16 bits, its two's complement form: -5 is stored as
        // 0xFFFB.
        putLE16(b, uint32_t(-(f & 0x7FFF)) & 0xFFFF);
    }
    const std::string path = temp.file(name);
    writeBytes(path, b);
    return path;
}

float rampLeft(int f)
{
    // Dividing an integer below 32768 by a power of two is exact in float, which is why the tests
    // can compare with equality instead of a tolerance.
    return float(f & 0x7FFF) / 32768.0f;
}

/** Waits (bounded) until the file's fill job has ended. */
void waitForFill(StreamableSampleFile& file)
{
    // Sleeping at least 1 ms per turn gives a job ten seconds or more. With no job active the
    // first turn returns, so the fill must be requested before this is called.
    for (int i = 0; i < 10000; ++i)
    {
        {
            std::lock_guard<std::mutex> lock(file.fillJobMutex);
            if (!file.fillJobActive) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // FAIL returns from this helper only; the calling test is marked as failed but runs on.
    FAIL() << "fill did not end";
}
} // namespace

TEST(SampleFileStreaming, ReadFramesRanges)
{
    TempFolder temp;
    FilePtr file = openFile(makeRampWav(temp, "ramp.wav", 1000));
    ASSERT_TRUE(file);
    // The ramp stays between -1 and 1, so a slot still holding -5 was never written.
    std::vector<float> left(1000, -5.0f), right(1000, -5.0f);
    float* arrays[2] = {left.data(), right.data()};

    // The end is cut to the available frames.
    file->readFrames(2, arrays, 300, 100, 900, false, nullptr, 0.0f);
    // Frames land at their own file index, not at the start of the array: asking for 100 to 900
    // with room for 300 fills slots 100 to 299.
    EXPECT_EQ(left[99], -5.0f);
    EXPECT_EQ(left[100], rampLeft(100));
    EXPECT_EQ(right[299], -rampLeft(299));
    EXPECT_EQ(left[300], -5.0f);
    // Empty and inverted ranges read nothing.
    file->readFrames(2, arrays, 1000, 500, 500, false, nullptr, 0.0f);
    file->readFrames(2, arrays, 1000, 700, 600, false, nullptr, 0.0f);
    file->readFrames(2, arrays, 300, 400, -1, false, nullptr, 0.0f); // start beyond the clipped end
    EXPECT_EQ(left[500], -5.0f);
    EXPECT_EQ(left[650], -5.0f);
    EXPECT_EQ(left[400], -5.0f);
    // With a caller's scratch block.
    std::vector<unsigned char> scratch(4000);
    // An end of -1 stands for the last available frame, so this reads frames 900 to 999.
    file->readFrames(2, arrays, 1000, 900, -1, false, scratch.data(), 0.0f);
    EXPECT_EQ(left[999], rampLeft(999));
}

TEST(SampleFileStreaming, BackgroundFillAfterHead)
{
    setUpThreadPool();
    TempFolder temp;
    const int frames = 70000; // more than five fill steps
    FilePtr file = openFile(makeRampWav(temp, "fill.wav", frames));
    ASSERT_TRUE(file);

    std::vector<float> headLeft(1000), headRight(1000);
    float* head[2] = {headLeft.data(), headRight.data()};
    file->readFrames(2, head, 1000, 0, 1000, false, nullptr, 0.0f);
    file->buffer.setHead(headLeft.data(), headRight.data(), 1000);

    // Null arrays direct the frames to the file's own buffer, and the true flag makes it a
    // background job. The result answers the request only; the frames are there once the job has
    // ended.
    EXPECT_EQ(file->readFrames(2, nullptr, 0, 0, -1, true, nullptr, 0.0f), kSampleReadDone);
    // A second request while the fill runs queues nothing more.
    EXPECT_EQ(file->readFrames(2, nullptr, 0, 0, -1, true, nullptr, 0.0f), kSampleReadDone);
    waitForFill(*file);
    {
        std::lock_guard<std::mutex> lock(file->buffer.mutex);
        ASSERT_EQ(file->buffer.filledFrames, uint32_t(frames));
        ASSERT_EQ(file->buffer.capacityFrames, uint32_t(frames));
        for (int f = 0; f < frames; ++f)
        {
            ASSERT_EQ(file->buffer.fullLeft[f], rampLeft(f)) << f;
            ASSERT_EQ(file->buffer.fullRight[f], -rampLeft(f)) << f;
        }
    }
    // The OS file was given back after the fill.
    ASSERT_NE(file->stream, nullptr);
    EXPECT_FALSE(file->stream->isOpen());

    // A release asked for while a fill is wanted again keeps the arrays.
    file->fillWanted = 1;
    // The result is 1 whether or not the arrays go, so only the pointer tells the two cases apart.
    EXPECT_EQ(file->releaseFullBuffer(), 1);
    EXPECT_NE(file->buffer.fullLeft, nullptr);
    file->fillWanted = 0;
    EXPECT_EQ(file->releaseFullBuffer(), 1);
    EXPECT_EQ(file->buffer.fullLeft, nullptr);
    // After the release the counts fall back to the 1000 frames of the head, not to zero.
    EXPECT_EQ(file->buffer.filledFrames, 1000u);
    EXPECT_EQ(file->buffer.capacityFrames, 1000u);

    // A head that already covers the file needs no fill.
    FilePtr small = openFile(makeRampWav(temp, "small.wav", 500));
    ASSERT_TRUE(small);
    small->buffer.setHead(headLeft.data(), headRight.data(), 500);
    EXPECT_EQ(small->buffer.ensureFull(500, true), 0);
    small->readFrames(2, nullptr, 0, 0, -1, true, nullptr, 0.0f);
    waitForFill(*small);
    EXPECT_EQ(small->buffer.fullLeft, nullptr);
}

// Frames that could not be read are never counted as filled.
TEST(SampleFileStreaming, FillStopsAtShortRead)
{
    setUpThreadPool();
    TempFolder temp;
    const int frames = 60000;
    const std::string path = makeRampWav(temp, "shrinking.wav", frames);
    FilePtr file = openFile(path);
    ASSERT_TRUE(file);
    // The file loses its tail after it was opened.
    const int keptFrames = 30001;
    // The file keeps 44 header bytes, 30001 whole frames and 2 bytes of the next one, 120050 in
    // all. Its header still announces 60000 frames, and the half frame must not be counted.
    fs::resize_file(path, 44 + uint64_t(keptFrames) * 4 + 2);
    file->readFrames(2, nullptr, 0, 0, -1, true, nullptr, 0.0f);
    waitForFill(*file);
    std::lock_guard<std::mutex> lock(file->buffer.mutex);
    // This is an upper bound only: the fill may stop before the last whole frame, as long as each
    // frame it counts is right.
    EXPECT_LE(file->buffer.filledFrames, uint32_t(keptFrames));
    for (uint32_t f = 0; f < file->buffer.filledFrames; ++f)
        ASSERT_EQ(file->buffer.fullLeft[f], rampLeft(int(f))) << f;
}

// A stereo file without a head gets both whole-file arrays.
TEST(SampleFileStreaming, WholeReadWithoutHead)
{
    TempFolder temp;
    FilePtr file = openFile(makeRampWav(temp, "nohead.wav", 2000));
    ASSERT_TRUE(file);
    // Without the background flag the read is complete when the call returns, so neither thread
    // pool nor waiting is needed.
    file->readFrames(2, nullptr, 0, 0, -1, false, nullptr, 0.0f);
    std::lock_guard<std::mutex> lock(file->buffer.mutex);
    ASSERT_NE(file->buffer.fullRight, nullptr);
    EXPECT_EQ(file->buffer.filledFrames, 2000u);
    EXPECT_EQ(file->buffer.fullRight[1999], -rampLeft(1999));
}

// Deleting files while their fills and releases are queued or running waits for them.
TEST(SampleFileStreaming, DeleteWhileJobsRun)
{
    setUpThreadPool();
    TempFolder temp;
    const std::string path = makeRampWav(temp, "busy.wav", 40000);
    for (int i = 0; i < 40; ++i)
    {
        FilePtr file = openFile(path);
        ASSERT_TRUE(file);
        // The file is destroyed at the end of each round without waiting. The last argument cycles
        // through 0, 1 and 2 while odd rounds add a release, so all six combinations occur at
        // least six times.
        file->readFrames(2, nullptr, 0, 0, -1, true, nullptr, float(i % 3));
        if (i % 2) file->requestRelease();
    }
}

TEST(SampleFileStreaming, SniffingAndErrorTexts)
{
    TempFolder temp;
    const std::string wavBytes = makeRampWav(temp, "x.wav", 10);
    const auto wav = readBytes(wavBytes);
    writeBytes(temp.file("audio"), wav);
    writeBytes(temp.file("form.wav"), {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'});
    writeBytes(temp.file("flac.wav"), {'f', 'L', 'a', 'C'});
    writeBytes(temp.file("flac.aif"), {'f', 'L', 'a', 'C'});
    writeBytes(temp.file("scrambled.AIFF"), {'H', 'x', 'C', 'A'});
    writeBytes(temp.file("riff.aifc"), wav);
    writeBytes(temp.file("sample.Wav"), wav);
    writeBytes(temp.file("audio2"), wav);
    struct Case
    {
        const char* name;
        uint32_t kind;
    };
    // Leading FLAC or HxCA bytes decide over the extension, and FORM does so in a .wav, yet RIFF
    // data named .aifc stays AIFF. Extensions count in all lower or all upper case, so sample.Wav
    // is refused despite its WAV content. A missing file is judged by its name.
    const Case cases[] = {{"audio", kSampleFileWAV},           {"form.wav", kSampleFileAIFF},
                          {"flac.wav", kSampleFileFLAC},       {"flac.aif", kSampleFileFLAC},
                          {"scrambled.AIFF", kSampleFileFLAC}, {"riff.aifc", kSampleFileAIFF},
                          {"sample.Wav", kNotASampleFile},     {"audio2", kNotASampleFile},
                          {"missing.wav", kSampleFileWAV},     {"missing.aif", kSampleFileAIFF},
                          {"missing.FLC", kSampleFileFLAC},    {"x.mp3", kNotASampleFile},
                          {"missing.flac", kSampleFileFLAC},   {"missing.FLAC", kSampleFileFLAC},
                          {"missing.Flac", kNotASampleFile}};
    for (const Case& c : cases)
        EXPECT_EQ(sniffSampleFileKind(temp.file(c.name).c_str()), c.kind) << c.name;
    EXPECT_EQ(sniffSampleFileKind(nullptr), kNotASampleFile);

    // Starting from -1 shows that the call itself writes the 0.
    int code = -1;
    EXPECT_FALSE(openSampleFile(nullptr, &code));
    EXPECT_EQ(code, 0);
    // This file does not exist either, but a name of no known kind gives 0 rather than the
    // not-found code.
    EXPECT_FALSE(openSampleFile(temp.file("x.mp3").c_str(), &code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(openSampleFile(temp.file("missing.aif").c_str(), &code));
    EXPECT_EQ(code, kSampleFileNotFound);
    // No folder "sub" is ever created, so the path has to be simplified before it is opened.
    FilePtr viaDots = openFile(temp.path.string() + "/sub/../audio", &code);
    EXPECT_TRUE(viaDots);

    const std::pair<int, const char*> texts[] = {
        {1, "Sample file not found on disk"},
        {2, "Sample file does not have read permission"},
        {4, "Unable to open sample file, perhaps too many files open"},
        {5, "Requested file is not a sample file"},
        {6, "Sample file format is not supported"},
        {7, "Out of memory trying to open"},
        {9, "Error accessing sample file, possibly missing or corrupt"},
        {3, "Error accessing sample file, possibly missing or corrupt"}};
    for (const auto& [value, text] : texts)
    {
        // The text already present must survive, since the error is appended to it.
        XjString out("Open: ");
        appendSampleFileError(value, out);
        EXPECT_STREQ(out.getText(), (std::string("Open: ") + text).c_str());
    }
    XjString none("x");
    appendSampleFileError(0, none);
    EXPECT_STREQ(none.getText(), "x");
}

TEST(SampleFileStreaming, StreamSettingsAreClamped)
{
    setStreamBrake(3.0f);
    EXPECT_EQ(getStreamBrake(), 1.0f);
    setStreamReadSize(-1.0f);
    EXPECT_EQ(getStreamReadSize(), 0.0f);
    // The settings outlive the test, so both are left at 0.1 rather than at their limits.
    setStreamBrake(0.1f);
    setStreamReadSize(0.1f);
}

// Readers on several threads while the fill runs get the right frames: they never
// interleave their positioning and reading of the shared stream.
TEST(SampleFileStreaming, ConcurrentReadersShareTheStream)
{
    setUpThreadPool();
    TempFolder temp;
    const int frames = 120000;
    FilePtr file = openFile(makeRampWav(temp, "shared.wav", frames));
    ASSERT_TRUE(file);
    setStreamReadSize(0.0f); // many small fill steps
    file->readFrames(2, nullptr, 0, 0, -1, true, nullptr, 0.0f);
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back(
            [&, t]
            {
                // Each thread needs arrays as long as the file, because frames are stored at their
                // file index.
                std::vector<float> left(static_cast<size_t>(frames));
                std::vector<float> right(static_cast<size_t>(frames));
                float* arrays[2] = {left.data(), right.data()};
                for (int pass = 0; pass < 300; ++pass)
                {
                    // The factors spread the threads over the file: the first pass of thread 0
                    // starts at 23757, that of thread 3 at 47514. The remainder stays below
                    // 119800, so start + 200 never passes the end.
                    const int start = ((pass + 1) * 7919 * (t + 3)) % (frames - 200);
                    file->readFrames(2, arrays, frames, start, start + 200, false, nullptr, 0.0f);
                    for (int f = start; f < start + 200; ++f)
                        wrong += left[size_t(f)] != rampLeft(f);
                }
            });
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong, 0);
    waitForFill(*file);
    // Restored before the assertions, since a failing ASSERT leaves the test at once.
    setStreamReadSize(0.1f);
    std::lock_guard<std::mutex> lock(file->buffer.mutex);
    ASSERT_EQ(file->buffer.filledFrames, uint32_t(frames));
    for (int f = 0; f < frames; ++f)
        ASSERT_EQ(file->buffer.fullLeft[f], rampLeft(f)) << f;
}
