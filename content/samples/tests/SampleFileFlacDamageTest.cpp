#include "FlacTestSupport.h"
#include "SpigotTestSupport.h"

#include "content/samples/SampleFileSpigot.h"

using namespace sampletest;

// FLAC streams that are damaged, or whose headers contradict their frames, measured
// against what the flac tool itself decodes from the same bytes.
namespace
{
std::vector<unsigned char> flipped(std::vector<unsigned char> bytes, size_t from, size_t count)
{
    for (size_t i = from; i < from + count && i < bytes.size(); ++i)
        bytes[i] ^= 0xFF;
    return bytes;
}

std::vector<unsigned char> cut(std::vector<unsigned char> bytes, size_t size)
{
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

/** good.flac: a stereo 16-bit FLAC of `seconds` in blocks of blockSize, made by sox and flac. */
std::string makeGoodFlac(const TempFolder& temp, double seconds, int blockSize)
{
    const std::string good = temp.file("good.flac");
    EXPECT_TRUE(makeFlac(temp.file("good.wav"), good, 2, 16, seconds, 44100, blockSize));
    return good;
}

/** Frames placed as expected from startFrame on; the frames before it keep `untouched`. */
void expectFramesFrom(const std::vector<float>& got, const std::vector<float>& expected, size_t startSample,
                      float untouched)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], i < startSample ? untouched : expected[i]) << "sample " << i;
}
} // namespace

// A STREAMINFO that claims more frames than the file's bytes can hold is refused at open, so
// that no reader sizes its buffers (gigabytes) by the claim.
TEST(SampleFileFlacDamage, LengthBeyondWhatTheBytesHoldIsRefused)
{
    TempFolder temp;
    const std::string good = makeGoodFlac(temp, 0.05, 1152);
    std::vector<unsigned char> bytes = readBytes(good);
    ASSERT_GT(bytes.size(), 26u);
    const std::string path = temp.file("long.flac");
    const struct
    {
        uint64_t claimed;
        bool opens;
    } cases[] = {{2205, true}, {uint64_t(bytes.size()) * 6554, true}, {0x7FFFFFF0, false}};
    for (const auto& c : cases)
    {
        std::vector<unsigned char> patched = bytes;
        patchStreamInfoRateWord(patched, [&](uint64_t word) { return (word & ~((uint64_t(1) << 36) - 1)) | c.claimed; });
        writeBytes(path, patched);
        int code = -1;
        FilePtr file = openFile(path, &code);
        EXPECT_EQ(file != nullptr, c.opens) << c.claimed;
        if (!c.opens)
        {
            EXPECT_EQ(code, kSampleFileCorrupt) << c.claimed;
        }
    }
}

// A lost or cut frame decodes to what flac -F recovers (silence where it recovers
// nothing) and the read says it failed; neither a raw read nor a copy passes it off as whole.
TEST(SampleFileFlacDamage, DamagedStreamsDecodeWhatFlacRecoversAndSaySo)
{
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("flac");
    TempFolder temp;
    const std::string good = makeGoodFlac(temp, 0.5, 1024);
    const std::vector<unsigned char> bytes = readBytes(good);
    const std::vector<size_t> frames = frameOffsets(temp, good);
    ASSERT_EQ(frames.size(), 22u); // 22050 frames in blocks of 1024
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"a middle frame's body", flipped(bytes, frames[8] + 20, 20)},
        {"a middle frame's sync code", flipped(bytes, frames[8], 2)},
        {"cut inside a frame", cut(bytes, frames[12] + 50)},
        {"cut at a frame boundary", cut(bytes, frames[12])},
        {"cut before the first frame", cut(bytes, frames[0])},
        {"the last frame lost", cut(bytes, frames.back())},
    };
    const std::string path = temp.file("damaged.flac"), copy = temp.file("copy.wav");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        int code = -1;
        FilePtr file = openFile(path, &code);
        if (!file)
        {
            EXPECT_EQ(code, kSampleFileCorrupt);
            continue;
        }
        int result = -1;
        const std::vector<float> got = readInterleaved(*file, &result, 0, 7.0f);
        EXPECT_EQ(result, kSampleReadFailed);
        const std::vector<float> recovered = decodeWithFlac(temp, path, true);
        ASSERT_LE(recovered.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], i < recovered.size() ? recovered[i] : 0.0f) << "sample " << i;

        int count = file->frameCount;
        std::vector<unsigned char> raw(size_t(count) * 6);
        EXPECT_EQ(file->readRawFrames(0, raw.data(), &count), 1);
        EXPECT_EQ(file->writeCopy(copy.c_str(), -1), 0);
        EXPECT_FALSE(fs::exists(copy));
    }
}

// A head that cannot be decoded is refused; damage after the head stops the background
// fill before the damaged frame, and the filled frames are the decoded ones.
TEST(SampleFileFlacDamage, HeadAndFillNeverCountUndecodedFrames)
{
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("flac");
    setUpThreadPool();
    TempFolder temp;
    const std::string good = makeGoodFlac(temp, 2.0, 1024);
    const std::vector<unsigned char> bytes = readBytes(good);
    const std::vector<size_t> frames = frameOffsets(temp, good);
    ASSERT_EQ(frames.size(), 87u);
    const std::string path = temp.file("damaged.flac");

    for (const auto& damaged : {flipped(bytes, frames[3] + 20, 20), cut(bytes, frames[0])})
        for (int mode : {kSpigotStreamed, kSpigotWhole})
        {
            SCOPED_TRACE(mode);
            writeBytes(path, damaged);
            SampleFileSpigot spigot;
            EXPECT_EQ(spigottest::openSpigot(spigot, path, mode), kSampleFileCorrupt);
            EXPECT_FALSE(spigot.isOpen());
        }

    const int lostFrame = 40;
    writeBytes(path, flipped(bytes, frames[size_t(lostFrame)] + 20, 20));
    FilePtr file = openFile(path);
    ASSERT_TRUE(file);
    const int head = 22044;
    std::vector<float> headLeft(head), headRight(head);
    float* headArrays[2] = {headLeft.data(), headRight.data()};
    ASSERT_EQ(file->readFrames(2, headArrays, head, 0, head, false, nullptr, 0.0f), kSampleReadDone);
    file->buffer.setHead(headLeft.data(), headRight.data(), head);
    EXPECT_EQ(file->readFrames(2, nullptr, 0, head, -1, false, nullptr, 0.0f), kSampleReadFailed);

    const std::vector<float> recovered = decodeWithFlac(temp, path, true);
    std::lock_guard<std::mutex> lock(file->buffer.mutex);
    const uint32_t filled = file->buffer.filledFrames;
    EXPECT_GE(filled, uint32_t(head));
    EXPECT_LE(filled, uint32_t(lostFrame * 1024));
    ASSERT_NE(file->buffer.fullLeft, nullptr);
    for (uint32_t f = 0; f < filled; ++f)
    {
        ASSERT_EQ(file->buffer.fullLeft[f], recovered[2 * f]) << f;
        ASSERT_EQ(file->buffer.fullRight[f], recovered[2 * f + 1]) << f;
    }
}

// A header whose block sizes contradict the frames (too small, zero, maximum below
// minimum) does not move the frames: each lands at its own position, from the start and
// from a later frame, as flac decodes the same bytes.
TEST(SampleFileFlacDamage, FramesArePlacedByTheirOwnPosition)
{
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("flac");
    TempFolder temp;
    const std::string good = makeGoodFlac(temp, 2.0, 16384);
    const std::vector<unsigned char> bytes = readBytes(good);
    struct Case
    {
        const char* what;
        uint16_t minimum, maximum;
    };
    const std::string path = temp.file("blocks.flac");
    for (const Case c : {Case{"declares 4096", 4096, 4096}, Case{"declares 0", 0, 0},
                         Case{"maximum below minimum", 16384, 4096}, Case{"as encoded", 16384, 16384}})
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> patched = bytes;
        patchStreamInfoBlockSizes(patched, c.minimum, c.maximum);
        writeBytes(path, patched);
        const std::vector<float> expected = decodeWithFlac(temp, path);
        FilePtr file = openFile(path);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->frameCount, 88200);
        int result = -1;
        expectFramesFrom(readInterleaved(*file, &result), expected, 0, 0.0f);
        EXPECT_EQ(result, kSampleReadDone);
        // A later read on the same file, and one on a fresh file whose first read starts late.
        for (bool fresh : {false, true})
        {
            if (fresh) file = openFile(path);
            ASSERT_TRUE(file);
            const std::vector<float> late = readInterleaved(*file, &result, 30000, -9.0f);
            EXPECT_EQ(result, kSampleReadDone);
            expectFramesFrom(late, expected, 2 * 30000, -9.0f);
        }
    }
}

// A sample file has one format: frames whose sample rate, channel count or bit depth differ
// from STREAMINFO's (a second encoding's frames spliced in after the first's 30 frames, or
// a header that declares another depth than every frame carries) make the stream damaged,
// as flac -t finds it; a whole read and a streamed read both stop before such a frame. A
// splice of the same format still reads as flac decodes it.
TEST(SampleFileFlacDamage, FramesOfAnotherFormatThanStreamInfoAreRefused)
{
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("flac");
    setUpThreadPool();
    TempFolder temp;
    const std::string first = temp.file("first.flac");
    ASSERT_TRUE(makeFlac(temp.file("first.wav"), first, 2, 16, 1.0, 44100, 1024));
    const std::vector<unsigned char> firstBytes = readBytes(first);
    const std::vector<size_t> firstFrames = frameOffsets(temp, first);
    ASSERT_GT(firstFrames.size(), 30u);
    const std::vector<float> firstDecoded = decodeWithFlac(temp, first);

    /** first's frames 0..29, then the frames from 30 on of a second encoding (same block size). */
    auto spliced = [&](int channels, int bits, int rate)
    {
        const std::string second = temp.file("second.flac");
        EXPECT_TRUE(makeFlac(temp.file("second.wav"), second, channels, bits, 1.0, rate, 1024));
        const std::vector<unsigned char> secondBytes = readBytes(second);
        const std::vector<size_t> secondFrames = frameOffsets(temp, second);
        std::vector<unsigned char> bytes(firstBytes.begin(),
                                         firstBytes.begin() + std::ptrdiff_t(firstFrames[30]));
        if (secondFrames.size() > 30)
            bytes.insert(bytes.end(), secondBytes.begin() + std::ptrdiff_t(secondFrames[30]),
                         secondBytes.end());
        std::fill(bytes.begin() + 26, bytes.begin() + 42, 0); // the MD5 of the first no longer applies
        return bytes;
    };
    /** A mono encoding of `bits` whose STREAMINFO declares `declared` bits. */
    auto misdeclared = [&](int bits, int declared)
    {
        const std::string path = temp.file("depth.flac");
        EXPECT_TRUE(makeFlac(temp.file("depth.wav"), path, 1, bits, 0.25));
        std::vector<unsigned char> bytes = readBytes(path);
        patchStreamInfoRateWord(bytes, [&](uint64_t word)
                                { return (word & ~(uint64_t(31) << 36)) | (uint64_t(declared - 1) << 36); });
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        /** The first frame of another format; -1 for none. */
        int changeFrame;
    };
    const Case cases[] = {
        {"the same format spliced", spliced(2, 16, 44100), -1},
        {"another sample rate", spliced(2, 16, 48000), 30 * 1024},
        {"another channel count", spliced(1, 16, 44100), 30 * 1024},
        {"another bit depth", spliced(2, 24, 44100), 30 * 1024},
        {"16-bit frames declared as 24 bits", misdeclared(16, 24), 0},
        {"24-bit frames declared as 16 bits", misdeclared(24, 16), 0},
    };
    const std::string path = temp.file("mixed.flac");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        const bool refused = c.changeFrame >= 0;
        ASSERT_EQ(run("flac -s -t " + path), !refused) << "flac -t judges the fixture otherwise";

        FilePtr file = openFile(path);
        ASSERT_TRUE(file);
        int result = -1;
        const std::vector<float> whole = readInterleaved(*file, &result, 0, -9.0f);
        const size_t width = size_t(file->channels);
        if (!refused)
        {
            EXPECT_EQ(result, kSampleReadDone);
            EXPECT_EQ(whole, decodeWithFlac(temp, path));
        }
        else
        {
            EXPECT_EQ(result, kSampleReadFailed);
            // What lies before the change reads as flac decodes it; nothing from it on.
            for (size_t i = 0; i < whole.size(); ++i)
                ASSERT_EQ(whole[i], i < size_t(c.changeFrame) * width ? firstDecoded[i] : 0.0f)
                    << "sample " << i;
            readInterleaved(*file, &result, file->frameCount / 2);
            EXPECT_EQ(result, kSampleReadFailed) << "read from a later frame";
        }
        file.reset();

        SampleFileSpigot wholeSpigot;
        EXPECT_EQ(spigottest::openSpigot(wholeSpigot, path, kSpigotWhole),
                  refused ? kSampleFileCorrupt : kSampleFileOk);

        // Streamed: a change within the head refuses the open; a later one ends the fill before it.
        StreamableSampleFile* streamedFile = nullptr;
        SampleFileSpigot streamed;
        const int code =
            spigottest::openSpigot(streamed, path, kSpigotStreamed, 0, 60, 1.0f, nullptr, &streamedFile);
        if (c.changeFrame == 0)
        {
            EXPECT_EQ(code, kSampleFileCorrupt);
            continue;
        }
        ASSERT_EQ(code, kSampleFileOk);
        const int frames = int(streamed.getFrameCount());
        const int reachable = refused ? c.changeFrame : frames;
        SampleFileSpigotClone reader;
        ASSERT_EQ(spigottest::attachSoon(reader, &streamed, 100.0f, 44100.0f, 0), 1);
        ASSERT_TRUE(spigottest::waitUntil([&] { return spigottest::spanAt(streamed, reachable - 1) == 1; }));
        ASSERT_TRUE(spigottest::waitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(streamedFile->fillJobMutex);
                return streamedFile->fillJobActive == 0;
            }));
        if (refused)
        {
            EXPECT_EQ(spigottest::spanAt(streamed, c.changeFrame), -1);
        }
    }
}

// A stream that leaves its length out (as streamed encoders write it) opens with the
// length learned by decoding and reads as flac decodes it; cut short, it is refused.
TEST(SampleFileFlacDamage, StreamsWithoutLengthAreDecoded)
{
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("flac");
    REQUIRE_TOOL("metaflac");
    TempFolder temp;
    const std::string wav = temp.file("source.wav"), streamed = temp.file("streamed.flac");
    ASSERT_TRUE(makeSineWav(wav, 2, 16, 0.5));
    // flac writing to a pipe cannot go back to fill in the length.
    ASSERT_TRUE(run("(sox " + wav +
                    " -t raw - | flac -s --force-raw-format --endian=little --sign=signed "
                    "--channels=2 --bps=16 --sample-rate=44100 --blocksize=1024 -c - | cat > " +
                    streamed + ")"));
    ASSERT_EQ(capture("metaflac --show-total-samples " + streamed), "0\n");

    // The same audio with the length field of an ordinary file cleared.
    const std::string cleared = temp.file("cleared.flac");
    ASSERT_TRUE(encodeFlac(wav, cleared));
    std::vector<unsigned char> bytes = readBytes(cleared);
    patchStreamInfoRateWord(bytes, [](uint64_t word) { return word & ~((uint64_t(1) << 36) - 1); });
    writeBytes(cleared, bytes);

    for (const std::string& path : {streamed, cleared})
    {
        SCOPED_TRACE(path);
        const std::vector<float> expected = decodeWithFlac(temp, path);
        ASSERT_EQ(expected, wavSamples(temp, wav));
        int code = -1;
        FilePtr file = openFile(path, &code);
        ASSERT_EQ(code, kSampleFileOk);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->frameCount, 22050);
        int result = -1;
        expectFramesFrom(readInterleaved(*file, &result), expected, 0, 0.0f);
        EXPECT_EQ(result, kSampleReadDone);
        expectFramesFrom(readInterleaved(*file, &result, 10000, -9.0f), expected, 2 * 10000, -9.0f);
        EXPECT_EQ(result, kSampleReadDone);
    }

    const std::vector<size_t> frames = frameOffsets(temp, streamed);
    ASSERT_GT(frames.size(), 12u);
    writeBytes(temp.file("cut.flac"), cut(readBytes(streamed), frames[12] + 50));
    int code = -1;
    EXPECT_FALSE(openFile(temp.file("cut.flac"), &code));
    EXPECT_EQ(code, kSampleFileCorrupt);
}
