/*
 * Makes FLAC files in a temporary folder with the command line tools or libFLAC, opens them with
 * the sample reader and compares the floats for exact equality with a second source: the flac
 * tool's decoding, the integers that were encoded, or the file the audio came from. The opposite
 * direction is covered as well, with sources packed to FLAC or copied to WAV and then reopened.
 * Failed opens and failed encodings are checked by their result codes and by what is left on disk.
 * The threaded tests poll the file's state under its mutexes, and join their threads before
 * reading what those threads wrote.
 */
#include "FlacTestSupport.h"

#include "content/samples/FlacSampleEncoder.h"
#include "content/samples/SampleFileFLAC_Archive.h"
#include "content/samples/fuzz/SampleFileFuzz.h"

#include <FLAC++/encoder.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace sampletest;

namespace
{
/** Encodes mono integer samples of an odd bit depth with libFLAC. */
bool encodeOddDepth(const std::string& path, int bits, const std::vector<int32_t>& samples)
{
    // libFLAC accepts these settings only before init, so they have to come first.
    FLAC::Encoder::File encoder;
    encoder.set_channels(1);
    encoder.set_bits_per_sample(uint32_t(bits));
    encoder.set_sample_rate(44100);
    encoder.set_total_samples_estimate(samples.size());
    if (encoder.init(path.c_str()) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) return false;
    // The count is per channel; it equals the vector's size only because the stream is mono.
    const bool ok = encoder.process_interleaved(samples.data(), uint32_t(samples.size()));
    // finish() stands first so that it runs even when processing failed. It flushes the last block
    // and completes the header, so its own failure also means there is no usable file.
    return encoder.finish() && ok;
}
} // namespace

TEST(SampleFileFlac, ReadsFlacToolFilesExactly)
{
    REQUIRE_TOOL("flac");
    REQUIRE_TOOL("sox");
    TempFolder temp;
    struct Case
    {
        int channels, bits;
    };
    for (const Case c : {Case{2, 16}, Case{1, 24}, Case{2, 24}, Case{1, 8}})
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        const std::string flac = temp.file("tool.flac");
        ASSERT_TRUE(makeFlac(temp.file("tool.wav"), flac, c.channels, c.bits, 0.5));
        const std::vector<float> expected = decodeWithFlac(temp, flac);

        // The standard extension opens; so does the content under a ".wav" name.
        int code = -1;
        FilePtr file = openFile(flac, &code);
        ASSERT_EQ(code, kSampleFileOk);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->formatKind, kSampleFileFLAC);
        const std::string named = temp.file("tool-flac.wav");
        ASSERT_TRUE(run("cp " + flac + " " + named));
        file = openFile(named, &code);
        ASSERT_EQ(code, kSampleFileOk);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->formatKind, kSampleFileFLAC);
        EXPECT_EQ(file->channels, c.channels);
        // Here the width is that of the FLAC's own samples, 2 for 16 bits and 3 for 24.
        EXPECT_EQ(file->bytesPerSample, c.bits / 8);
        // Half a second at 44100 Hz.
        EXPECT_EQ(file->frameCount, 22050);
        EXPECT_EQ(file->hasLoop, 0);
        const std::vector<float> got = readAllInterleaved(*file);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "sample " << i;

        // A read from a later frame seeks and places frames at their own positions.
        std::vector<float> left(22050, -9.0f), right(22050, -9.0f);
        float* arrays[2] = {left.data(), right.data()};
        // The count of -1 reads to the end of the file. Frames land at their file position and not
        // at the start of the arrays, so index 12344 must keep its marker of -9, a value no
        // decoded sample can have.
        EXPECT_EQ(file->readFrames(c.channels, arrays, 22050, 12345, -1, false, nullptr, 0.0f),
                  kSampleReadDone);
        EXPECT_EQ(left[12344], -9.0f);
        // The expected samples are interleaved while the arrays hold one channel each: in a stereo
        // file, left frame 12345 is found at index 24690.
        for (size_t f = 12345; f < 22050; ++f)
            ASSERT_EQ(left[f], expected[f * size_t(c.channels)]) << f;
    }
}

TEST(SampleFileFlac, LoopFromStinfoTag)
{
    REQUIRE_TOOL("flac");
    REQUIRE_TOOL("metaflac");
    TempFolder temp;
    const std::string flac = temp.file("loop.flc");
    ASSERT_TRUE(makeFlac(temp.file("loop.wav"), flac, 1, 16, 0.25));
    // The numbers are the loop flag, its start, its end and a last value that this test does not
    // check. COMMENT is set first, so the reader has to find STINFO among other tags.
    ASSERT_TRUE(run("metaflac --set-tag=COMMENT=none --set-tag=\"STINFO=1 1000 5000 0\" " + flac));
    FilePtr file = openFile(flac);
    ASSERT_TRUE(file);
    // The file lasts 0.25 s, which is 11025 frames, so a loop end of 5000 lies inside it and the
    // 50000 used below does not.
    EXPECT_EQ(file->hasLoop, 1);
    EXPECT_EQ(file->loopStart, 1000);
    EXPECT_EQ(file->loopEnd, 5000);

    // A loop beyond the frames is not declared.
    ASSERT_TRUE(run("metaflac --remove-tag=STINFO --set-tag=\"STINFO=1 1000 50000 0\" " + flac));
    file = openFile(flac);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->hasLoop, 0);
}

// Samples of 12 and 20 bits are scaled by their own depth.
TEST(SampleFileFlac, OddBitDepthsScaleByTheirDepth)
{
    TempFolder temp;
    for (int bits : {12, 20})
    {
        SCOPED_TRACE(bits);
        // The largest positive value of the depth: 2047 for 12 bits, 524287 for 20.
        const int32_t top = (1 << (bits - 1)) - 1;
        std::vector<int32_t> samples;
        for (int i = 0; i < 5000; ++i)
            samples.push_back(int32_t(std::lround(std::sin(i * 0.01) * top)));
        // Both ends of the range are planted over the sine, for 12 bits 2047 and -2048. Scaling by
        // a wrong depth, such as the 16 bits that hold a 12-bit sample, would show at once.
        samples[0] = top;
        samples[1] = -top - 1;
        const std::string path = temp.file("odd.flc");
        ASSERT_TRUE(encodeOddDepth(path, bits, samples));
        // The tool is optional here, because the expected values come from the integers themselves
        // and not from flac's decoding.
        if (haveTool("flac"))
        {
            EXPECT_TRUE(run("flac -s -t " + path));
        }
        FilePtr file = openFile(path);
        ASSERT_TRUE(file);
        const std::vector<float> got = readAllInterleaved(*file);
        ASSERT_EQ(got.size(), samples.size());
        // Equality can be exact: a 20-bit integer fits a float's 24-bit significand, and dividing
        // by a power of two changes only the exponent.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], float(samples[i]) / float(1 << (bits - 1))) << i;
        // The lowest value reaches full scale, -2048 / 2048 = -1, while the highest stays just
        // below 1 at 2047 / 2048.
        EXPECT_EQ(got[1], -1.0f);
    }
}

TEST(SampleFileFlac, RefusesBrokenFiles)
{
    REQUIRE_TOOL("flac");
    TempFolder temp;
    const std::string good = temp.file("good.flc");
    ASSERT_TRUE(makeFlac(temp.file("good.wav"), good, 2, 16, 0.2));
    const auto bytes = readBytes(good);
    const std::string path = temp.file("bad.flc");
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        int code;
    };
    // Works on a copy, so the cases stay independent of each other, and ignores values that would
    // fall past the end.
    auto patched = [&](size_t at, std::vector<unsigned char> value)
    {
        auto b = bytes;
        for (size_t i = 0; i < value.size() && at + i < b.size(); ++i)
            b[at + i] = value[i];
        return b;
    };
    // Only the four magic bytes change. The expected answer is "unsupported", not "corrupt", which
    // keeps an unknown variant apart from a damaged FLAC.
    std::vector<unsigned char> scrambled = patched(0, {'H', 'x', 'C', 'A'});
    // STREAMINFO body starts at 8: sample rate, channels and bits pack into bytes 18..21.
    std::vector<unsigned char> noInfo = patched(4, {0x01}); // first block claims to be PADDING
    // The cut at 20 bytes leaves the 4-byte magic, the 4-byte block header and 12 of STREAMINFO's
    // 34 bytes, so it ends in the middle of the packed rate field.
    const std::vector<Case> cases = {
        {"scrambled variant", scrambled, kSampleFileUnsupported},
        {"no STREAMINFO", noInfo, kSampleFileCorrupt},
        {"only the magic", {'f', 'L', 'a', 'C'}, kSampleFileCorrupt},
        {"cut inside STREAMINFO", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 20),
         kSampleFileCorrupt},
    };
    for (const Case& c : cases)
    {
        writeBytes(path, c.bytes);
        int code = -1;
        FilePtr file = openFile(path, &code);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_FALSE(file) << c.what;
    }

    // More channels than the buffers hold.
    REQUIRE_TOOL("sox");
    const std::string six = temp.file("six.flc");
    // This file is valid FLAC, hence the code for an unsupported file and not the one for a
    // corrupt file.
    ASSERT_TRUE(makeFlac(temp.file("six.wav"), six, 6, 16, 0.1));
    int code = -1;
    EXPECT_FALSE(openFile(six, &code));
    EXPECT_EQ(code, kSampleFileUnsupported);
}

// Our FLAC files pass the reference tool's test and decode to the source's samples.
TEST(SampleFileFlac, EncoderWritesValidFlac)
{
    REQUIRE_TOOL("flac");
    REQUIRE_TOOL("metaflac");
    REQUIRE_TOOL("sox");
    TempFolder temp;
    struct Case
    {
        const char* source;
        int channels, bits;
    };
    for (const Case c :
         {Case{"s16.wav", 2, 16}, Case{"s24.wav", 1, 24}, Case{"s16.aiff", 2, 16}, Case{"s24.aif", 2, 24}})
    {
        SCOPED_TRACE(c.source);
        const std::string src = temp.file(c.source), out = temp.file("packed.flc");
        ASSERT_TRUE(run("sox -R -n -r 22050 -c " + std::to_string(c.channels) + " -b " +
                        std::to_string(c.bits) + " " + src + " synth 1.3 sine 440 sine 660 vol 0.8"));
        FilePtr file = openFile(src);
        ASSERT_TRUE(file);
        // The loop is set on the open file and not in the source on disk, so the tag checked below
        // shows that the encoder takes it from these fields.
        file->hasLoop = 1;
        file->loopStart = 100;
        file->loopEnd = 20000;
        // The second argument comes back as the last number of the STINFO tag.
        ASSERT_EQ(file->writeAsFLAC(out.c_str(), 7), 1);
        EXPECT_TRUE(run("flac -s -t " + out));
        const std::string tags = capture("metaflac --export-tags-to=- " + out);
        EXPECT_NE(tags.find("STINFO=1 100 20000 7"), std::string::npos) << tags;
        const std::string blocks = capture("metaflac --list " + out);
        EXPECT_NE(blocks.find("type: 3 (SEEKTABLE)"), std::string::npos);
        // Points at frames 0, 10000 and 20000 make three; the next would lie beyond frame 28664,
        // the last one.
        EXPECT_NE(blocks.find("seek points: 3"), std::string::npos) << blocks; // 28665 frames, every 10000
        EXPECT_NE(blocks.find("length: 1234"), std::string::npos);

        const std::vector<float> expected = readAllInterleaved(*file);
        // Decoding with the flac tool checks the encoder apart from our reader. The comparison
        // further down sends the same file through the reader, so a fault that encoder and reader
        // share cannot hide.
        EXPECT_EQ(decodeWithFlac(temp, out), expected);
        FilePtr packed = openFile(out);
        ASSERT_TRUE(packed);
        EXPECT_EQ(packed->hasLoop, 1);
        EXPECT_EQ(packed->loopEnd, 20000);
        EXPECT_EQ(readAllInterleaved(*packed), expected);
    }
}

TEST(SampleFileFlac, EncoderFailuresLeaveNoFile)
{
    REQUIRE_TOOL("sox");
    TempFolder temp;
    const std::string out = temp.file("out.flc");
    // 8- and 32-bit sources are not packed.
    for (int bits : {8, 32})
    {
        const std::string src = temp.file("w" + std::to_string(bits) + ".wav");
        ASSERT_TRUE(
            run("sox -R -n -r 22050 -c 1 -b " + std::to_string(bits) + " " + src + " synth 0.1 sine 440"));
        FilePtr file = openFile(src);
        ASSERT_TRUE(file);
        // The refusal has to leave nothing under the output name, not even an empty file.
        EXPECT_EQ(file->writeAsFLAC(out.c_str(), 0), 0);
        EXPECT_FALSE(fs::exists(out));
    }
    // A source that loses its data after opening fails the encoding; an old file stays.
    writeBytes(out, {'o', 'l', 'd'});
    const std::string src = temp.file("shrinks.wav");
    ASSERT_TRUE(run("sox -R -n -r 22050 -c 2 -b 16 " + src + " synth 1 sine 440"));
    FilePtr file = openFile(src);
    ASSERT_TRUE(file);
    // One second of 16-bit stereo at 22050 Hz is 88200 bytes of audio, so the cut takes away more
    // than three quarters of it after the file was opened whole.
    fs::resize_file(src, 20000);
    EXPECT_EQ(file->writeAsFLAC(out.c_str(), 0), 0);
    // The previous contents must survive, so the encoder may replace the target only once the
    // encoding has succeeded.
    EXPECT_EQ(readBytes(out), (std::vector<unsigned char>{'o', 'l', 'd'}));
    int leftovers = 0;
    // Counts names that contain ".tmp", so an encoder that changes how it names its temporary
    // files needs this check changed with it.
    for (const auto& entry : fs::directory_iterator(temp.path))
        leftovers += entry.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(leftovers, 0);
}

// Several encoders at once in one folder do not share a temporary file.
TEST(SampleFileFlac, ConcurrentEncodersDoNotCollide)
{
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("flac");
    TempFolder temp;
    const int count = 4;
    std::vector<FilePtr> files;
    for (int i = 0; i < count; ++i)
    {
        const std::string src = temp.file("c" + std::to_string(i) + ".wav");
        // The tones differ, 300, 400, 500 and 600 Hz, so outputs swapped or mixed between encoders
        // fail the comparison at the end.
        ASSERT_TRUE(
            run("sox -R -n -r 22050 -c 1 -b 16 " + src + " synth 0.5 sine " + std::to_string(300 + 100 * i)));
        files.push_back(openFile(src));
        ASSERT_TRUE(files.back());
    }
    std::vector<std::thread> threads;
    std::atomic<int> successes{0};
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference, which holds because the threads are joined before anything they use is changed or
    // destroyed.
    for (int i = 0; i < count; ++i)
        threads.emplace_back(
            [&, i] {
                successes +=
                    files[size_t(i)]->writeAsFLAC(temp.file("c" + std::to_string(i) + ".flc").c_str(), i);
            });
    for (auto& t : threads)
        t.join();
    // A successful encoding returns 1, so the sum is the number of successes.
    EXPECT_EQ(successes, count);
    for (int i = 0; i < count; ++i)
    {
        const std::string out = temp.file("c" + std::to_string(i) + ".flc");
        EXPECT_TRUE(run("flac -s -t " + out));
        FilePtr packed = openFile(out);
        ASSERT_TRUE(packed);
        EXPECT_EQ(readAllInterleaved(*packed), readAllInterleaved(*files[size_t(i)]));
    }
}

TEST(SampleFileFlac, WriteCopyWrites24BitWav)
{
    REQUIRE_TOOL("flac");
    REQUIRE_TOOL("metaflac");
    TempFolder temp;
    const std::string flac = temp.file("src.flc"), copy = temp.file("copy.wav");
    ASSERT_TRUE(makeFlac(temp.file("src.wav"), flac, 2, 16, 0.3));
    ASSERT_TRUE(run("metaflac --set-tag=\"STINFO=1 10 9000 0\" " + flac));
    FilePtr file = openFile(flac);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeCopy(copy.c_str(), -1), 1);
    FilePtr wav = openFile(copy);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->formatKind, kSampleFileWAV);
    // The copy has 3 bytes per sample although the source has 16 bits.
    EXPECT_EQ(wav->bytesPerSample, 3);
    EXPECT_EQ(wav->loopStart, 10);
    EXPECT_EQ(wav->loopEnd, 9000);
    // Widening loses nothing: a 16-bit value v becomes v * 256, and v * 256 / 8388608 is the same
    // float as v / 32768.
    EXPECT_EQ(readAllInterleaved(*wav), readAllInterleaved(*file));
    if (haveTool("sndfile-info"))
    {
        const std::string info = capture("sndfile-info " + copy);
        EXPECT_NE(info.find("Bit Width     : 24"), std::string::npos) << info;
        EXPECT_NE(info.find("Loop Count"), std::string::npos) << info;
    }
}

// A read while another decode runs answers "busy" and leaves the arrays alone; a
// release ends a running fill after its block, with the decoded frames counted.
TEST(SampleFileFlac, BusyDecoderAndStoppedFill)
{
    REQUIRE_TOOL("flac");
    setUpThreadPool();
    TempFolder temp;
    const std::string flac = temp.file("long.flc");
    ASSERT_TRUE(makeFlac(temp.file("long.wav"), flac, 2, 16, 2.0));
    FilePtr file = openFile(flac);
    ASSERT_TRUE(file);
    const int frames = file->frameCount;

    std::vector<float> left(static_cast<size_t>(frames));
    std::vector<float> right(static_cast<size_t>(frames));
    float* arrays[2] = {left.data(), right.data()};
    // The last argument paces the decode, here at 3 ms per block, to keep it running while the
    // second read is tried. Until the join below, use EXPECT and not ASSERT: an early return would
    // destroy a joinable thread, which terminates the program.
    std::thread slow([&] { file->readFrames(2, arrays, frames, 0, -1, false, nullptr, 3.0f); });
    auto* flacFile = static_cast<SampleFileFLAC_Archive*>(file.get());
    // Waits up to about two seconds for the decode to begin. The lock is released before each
    // sleep so that the decoding thread can take it.
    for (int i = 0; i < 2000; ++i)
    {
        {
            std::lock_guard<std::mutex> lock(flacFile->decodeMutex);
            if (flacFile->decodeBusy) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The marker 3 lies outside the range of decoded samples, so an array the refused read had
    // touched would show it.
    std::vector<float> mine(size_t(frames), 3.0f), mineRight(size_t(frames), 3.0f);
    float* myArrays[2] = {mine.data(), mineRight.data()};
    EXPECT_EQ(file->readFrames(2, myArrays, frames, 0, -1, false, nullptr, 0.0f), kSampleReadBusy);
    EXPECT_EQ(mine[0], 3.0f);
    EXPECT_EQ(mine.back(), 3.0f);
    // From here on left and right hold the whole decode, which serves as the reference for the
    // fill below.
    slow.join();

    // A fill paced at 20 ms per block, stopped by a release.
    EXPECT_EQ(file->readFrames(2, nullptr, 0, 0, -1, true, nullptr, 20.0f), kSampleReadDone);
    // The stop must come after at least one block is counted; otherwise the check for a fill above
    // zero could fail.
    for (int i = 0; i < 2000; ++i)
    {
        {
            std::lock_guard<std::mutex> lock(file->buffer.mutex);
            if (file->buffer.filledFrames > 0) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // These two fields stand for a release: the fill is asked to stop and is no longer wanted.
    file->stopRequested = 1;
    file->fillWanted = 0;
    // The job has to be over before the count is read, since a running fill could still raise it.
    for (int i = 0; i < 5000; ++i)
    {
        {
            std::lock_guard<std::mutex> lock(file->fillJobMutex);
            if (!file->fillJobActive) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    uint32_t filled = 0;
    {
        std::lock_guard<std::mutex> lock(file->buffer.mutex);
        filled = file->buffer.filledFrames;
        ASSERT_NE(file->buffer.fullLeft, nullptr);
        // Only frames below the count are compared, because the count is the fill's promise of
        // what has been decoded.
        for (uint32_t f = 0; f < filled; ++f)
            ASSERT_EQ(file->buffer.fullLeft[f], left[f]) << f;
    }
    EXPECT_GT(filled, 0u);
    // Fewer frames than the file holds shows that the stop cut the fill short and that it did not
    // simply run to its end.
    EXPECT_LT(filled, uint32_t(frames));
}

// The FLAC fuzz target's input reaches the FLAC reader: every seed of its corpus opens
// under the target's extension and decodes as flac decodes it.
TEST(SampleFileFlac, FuzzSeedsReachTheReader)
{
    REQUIRE_TOOL("flac");
    REQUIRE_TOOL("sox");
    TempFolder temp;
    // Goes up two levels from the test data folder: a/b/c leads to
    // a/fuzz/seeds/sample_flac_reader. A trailing slash in the macro would use up one of those
    // levels.
    const fs::path seeds =
        fs::path(NIMBRA_TEST_DATA_DIR).parent_path().parent_path() / "fuzz" / "seeds" / "sample_flac_reader";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(seeds))
    {
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<unsigned char> bytes = readBytes(entry.path().string());
        int code = -1;
        std::unique_ptr<StreamableSampleFile> file =
            openFuzzInput(bytes.data(), bytes.size(), kFuzzFlacExtension, &code);
        ASSERT_EQ(code, kSampleFileOk);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->formatKind, kSampleFileFLAC);
        int result = -1;
        // The tool decodes the seed itself while the reader gets its bytes through the fuzz
        // target's own way of opening input, so a change made on that way would show.
        EXPECT_EQ(readInterleaved(*file, &result), decodeWithFlac(temp, entry.path().string()));
        EXPECT_EQ(result, kSampleReadDone);
        ++seen;
    }
    // The input path is derived from the extension alone, so one removal after the loop is enough.
    fs::remove(fuzzInputPath(kFuzzFlacExtension));
    // An empty seed folder would otherwise let the test pass without checking anything.
    EXPECT_GT(seen, 0) << "no seeds in " << seeds;
}
