/*
 * Checks how WAV files are opened, decoded, refused and written back, each test working in a
 * temporary folder of its own. Small builders put files together byte by byte, so a test can place
 * a chunk or a wrong field exactly where it wants; openFile then parses the file, and the test
 * looks at the fields and samples it gets. Where sox or sndfile-info is used, it gives a second
 * opinion that does not depend on the reader. The hand-built files share one layout: 12 bytes of
 * RIFF head, 24 of format chunk, then extra chunks and the data.
 */
#include "SampleTestSupport.h"

#include "content/samples/SampleFileWAV_Archive.h"

#include <cmath>

using namespace sampletest;

namespace
{
/** A 16-bit PCM WAV of `frames` frames (ramp data) with optional extra chunks before "data". */
std::vector<unsigned char> makeWav(int channels, int frames, const std::vector<unsigned char>& extraChunks,
                                   uint16_t tag = 1, int bits = 16)
{
    std::vector<unsigned char> b;
    // Frames times channels times bytes per sample: 1000 stereo frames of 16 bits give 4000 bytes.
    const uint32_t bytes = uint32_t(frames * channels * bits / 8);
    // The size passed here counts what follows the 36-byte head: the extra chunks, the data
    // chunk's own 8-byte head and the samples. It has to agree with what is appended below, or a
    // file meant to be good would contradict itself.
    putWavHeader(b, channels, bits, 44100, uint32_t(extraChunks.size() + 8 + bytes), tag);
    b.insert(b.end(), extraChunks.begin(), extraChunks.end());
    putId(b, "data");
    putLE32(b, bytes);
    // One 16-bit word for every two bytes. Neighbouring words differ by 37, and the ramp wraps at
    // i = 1772, where 65564 becomes 28.
    for (uint32_t i = 0; i < bytes / 2; ++i)
        putLE16(b, (i * 37) & 0xFFFF);
    return b;
}

// Builds a sampler chunk with one loop record. Start and end are frame numbers, and the end frame
// still belongs to the loop. Type 0 is a forward loop.
std::vector<unsigned char> smplChunk(uint32_t loopType, uint32_t start, uint32_t end, uint32_t unityNote = 60)
{
    std::vector<unsigned char> b;
    putId(b, "smpl");
    // 36 bytes for the nine fixed fields and 24 for the six fields of one loop record.
    putLE32(b, 60);
    for (int i = 0; i < 3; ++i)
        putLE32(b, 0); // manufacturer, product, sample period
    putLE32(b, unityNote);
    for (int i = 0; i < 3; ++i)
        putLE32(b, 0); // pitch fraction, SMPTE format and offset
    putLE32(b, 1);     // loop count
    putLE32(b, 0);     // sampler data
    putLE32(b, 0);     // cue id
    putLE32(b, loopType);
    putLE32(b, start);
    putLE32(b, end);
    // Fraction and play count; a play count of 0 stands for an endless loop.
    putLE32(b, 0);
    putLE32(b, 0);
    return b;
}

// Builds an instrument chunk. Note and fine tune are signed bytes: -50 cents is stored as 206 and
// has to be read back with its sign.
std::vector<unsigned char> instChunk(int8_t note, int8_t fineTune)
{
    std::vector<unsigned char> b;
    putId(b, "inst");
    // The size leaves out the pad byte. RIFF chunks start at even offsets, so a reader must step 8
    // bytes over this body of 7 to find the next chunk.
    putLE32(b, 7);
    // After note and fine tune come the gain, the lowest and highest note and the lowest and
    // highest velocity, here the full range.
    const unsigned char body[8] = {uint8_t(note), uint8_t(fineTune), 0, 0, 127, 1, 127, 0};
    b.insert(b.end(), body, body + 8); // 7 bytes and the pad byte
    return b;
}
} // namespace

// Files written by sox read back sample for sample as sox itself decodes them.
TEST(SampleFileWav, ReadsSoxFilesExactly)
{
    REQUIRE_TOOL("sox");
    TempFolder temp;
    struct Case
    {
        const char* encoding;
        int bits;
        int channels;
        uint16_t expectedTag; // the tag sox writes, to be sure both forms are covered
    };
    // Tag 1 is plain PCM, 3 is float, and 0xFFFE is the extensible form, which keeps the real
    // format further on in the chunk.
    const Case cases[] = {{"unsigned-integer", 8, 1, 1},     {"signed-integer", 16, 1, 1},
                          {"signed-integer", 16, 2, 1},      {"signed-integer", 24, 2, 0xFFFE},
                          {"signed-integer", 24, 1, 0xFFFE}, {"signed-integer", 32, 2, 0xFFFE},
                          {"floating-point", 32, 2, 3},      {"floating-point", 32, 1, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.bits) + " bits, " +
                     std::to_string(c.channels) + " channels");
        const std::string wav = temp.file("sox.wav"), raw = temp.file("sox.raw");
        // With -n there is no input file and synth alone makes the signal; -R keeps sox's random
        // numbers, such as those for dither, the same in every run.
        ASSERT_TRUE(run("sox -R -n -r 48000 -c " + std::to_string(c.channels) + " -b " +
                        std::to_string(c.bits) + " -e " + c.encoding + " " + wav +
                        " synth 0.25 sine 440 sine 1234 vol 0.9"));
        const auto bytes = readBytes(wav);
        // The tag sits low byte first at 20, after the 12-byte RIFF head and the 8-byte head of
        // the format chunk.
        ASSERT_EQ(bytes[20] | (bytes[21] << 8), c.expectedTag);
        const bool isFloat = std::string(c.encoding) == "floating-point";
        // Integer files are unpacked to 32-bit integers, which hold 8, 16 and 24 bits without
        // loss. Float files go to raw floats, so no integer step rounds them.
        ASSERT_TRUE(run("sox " + wav + (isFloat ? " -t f32 " : " -t s32 ") + raw));
        const std::vector<float> expected = isFloat ? readRawF32(raw) : readRawS32(raw);

        int code = -1;
        FilePtr file = openFile(wav, &code);
        ASSERT_EQ(code, kSampleFileOk);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->formatKind, kSampleFileWAV);
        EXPECT_EQ(file->channels, c.channels);
        EXPECT_EQ(file->bytesPerSample, c.bits / 8);
        EXPECT_EQ(file->sampleRate, 48000.0f);
        // 0.25 seconds at 48000 frames per second.
        EXPECT_EQ(file->frameCount, 12000);
        const std::vector<float> got = readAllInterleaved(*file);
        ASSERT_EQ(got.size(), expected.size());
        // Equality is wanted here, not closeness. A float has 24 significant bits, so for 32-bit
        // integers both sides must also round alike.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "sample " << i;
    }
}

// Loop and base note from "smpl"/"inst" chunks that sndfile also sees.
TEST(SampleFileWav, SamplerChunksGiveLoopAndTuning)
{
    TempFolder temp;
    std::vector<unsigned char> extra = smplChunk(0, 1000, 4999);
    // Note 48 differs from the 60 that smplChunk writes by default, so the baseNote check below
    // shows that the inst chunk decides.
    const auto inst = instChunk(48, -50);
    extra.insert(extra.end(), inst.begin(), inst.end());
    const std::string path = temp.file("looped.wav");
    writeBytes(path, makeWav(1, 8000, extra));

    if (haveTool("sndfile-info"))
    {
        const std::string info = capture("sndfile-info " + path);
        EXPECT_NE(info.find("smpl"), std::string::npos) << info;
        EXPECT_NE(info.find("Loop Count"), std::string::npos) << info;
    }
    FilePtr file = openFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->hasLoop, 1);
    EXPECT_EQ(file->loopStart, 1000);
    EXPECT_EQ(file->loopEnd, 4999);
    EXPECT_EQ(file->baseNote, 48u);
    // 50 cents down is a factor of about 0.97153.
    EXPECT_NEAR(file->pitchFactor, std::pow(2.0, -50.0 / 1200.0), 1e-6);

    // A loop of type 1 (alternating) is no sustain loop; one past the data is dropped.
    writeBytes(path, makeWav(1, 8000, smplChunk(1, 1000, 4999)));
    file = openFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->hasLoop, 0);
    // Frame 9000 lies past the 8000 frames of data. The file must still open, without its loop,
    // whereas a sampler chunk that is itself cut short makes opening fail in RefusesBrokenFiles.
    writeBytes(path, makeWav(1, 8000, smplChunk(0, 1000, 9000)));
    file = openFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->hasLoop, 0);
}

TEST(SampleFileWav, FineTuneFactors)
{
    TempFolder temp;
    const std::string path = temp.file("tune.wav");
    // Covers both ends of the signed byte as well as small steps. Byte 0x80 has to mean -128
    // cents, a factor of about 0.9287; taken as unsigned it would raise the pitch. One cent
    // changes the factor by about 0.00058, so the tolerance is far finer than a cent.
    for (int cents : {-50, -1, 0, 7, 8, 50, 127, -128})
    {
        writeBytes(path, makeWav(1, 100, instChunk(60, int8_t(cents))));
        FilePtr file = openFile(path);
        ASSERT_TRUE(file);
        EXPECT_NEAR(file->pitchFactor, std::pow(2.0, cents / 1200.0), 1e-6) << cents;
    }
}

TEST(SampleFileWav, HeaderVariants)
{
    TempFolder temp;
    const std::string path = temp.file("variant.wav");

    // Lower-case identifiers are accepted.
    auto lower = makeWav(2, 500, {});
    // The three places are the RIFF and WAVE identifiers and, at 12 + 24 = 36, that of the data
    // chunk. The format chunk's identifier is lower case anyway.
    std::memcpy(lower.data(), "riff", 4);
    std::memcpy(lower.data() + 8, "wave", 4);
    std::memcpy(lower.data() + 36, "data", 4);
    writeBytes(path, lower);
    FilePtr file = openFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameCount, 500);

    // "data" before "fmt ": counted with the default frame size (2 channels of 2 bytes).
    std::vector<unsigned char> early;
    putId(early, "RIFF");
    // 4 for WAVE, 8 + 400 for the data chunk and 8 + 16 for the format chunk.
    putLE32(early, 4 + 8 + 400 + 24);
    putId(early, "WAVE");
    putId(early, "data");
    putLE32(early, 400);
    early.resize(early.size() + 400, 0x11);
    putId(early, "fmt ");
    putLE32(early, 16);
    putLE16(early, 1);
    putLE16(early, 2);
    putLE32(early, 22050);
    // Bytes per second and, below, bytes per frame both follow from 2 channels of 2 bytes. That
    // frame size equals the default, so 400 bytes are 100 frames whichever is used.
    putLE32(early, 22050 * 4);
    putLE16(early, 4);
    putLE16(early, 16);
    writeBytes(path, early);
    file = openFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameCount, 100);
    EXPECT_EQ(file->sampleRate, 22050.0f);
}

// A float file whose samples are NaN or infinite reads them as silence, and samples far beyond
// full scale as the limit (60 dB above it); the others stay.
TEST(SampleFileWav, DamagedFloatSamplesReadAsSilenceOrTheLimit)
{
    TempFolder temp;
    const std::string path = temp.file("nonfinite.wav");
    const float samples[] = {0.25f, NAN, INFINITY, -INFINITY, -0.5f, 4.0f, 1.7e38f, -2.0e6f};
    std::vector<unsigned char> b;
    putWavHeader(b, 1, 32, 44100, 8 + sizeof samples, 3);
    putId(b, "data");
    putLE32(b, sizeof samples);
    for (float x : samples)
    {
        uint32_t bits = 0;
        // Copies the bit pattern. Converting by value would turn 0.25 into 0 and is undefined for
        // NaN and infinity.
        std::memcpy(&bits, &x, 4);
        putLE32(b, bits);
    }
    writeBytes(path, b);
    FilePtr file = openFile(path);
    ASSERT_TRUE(file);
    // Both infinities give 0 and not the limit, so they have to be sorted out before limiting. 60
    // dB is a factor of 1000; 4.0 is above full scale but below the limit and stays.
    EXPECT_EQ(readAllInterleaved(*file), (std::vector<float>{0.25f, 0.0f, 0.0f, 0.0f, -0.5f, 4.0f, 1000.0f, -1000.0f}));
}

// Each broken file gets its code, and never a crash.
TEST(SampleFileWav, RefusesBrokenFiles)
{
    TempFolder temp;
    const std::string path = temp.file("broken.wav");
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        int code;
    };
    // Works on a copy, so the good file can serve the next case. The value is written low byte
    // first, and the field has to lie inside the file, as the index is not checked.
    auto withField = [](std::vector<unsigned char> b, size_t at, uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            b[at + size_t(i)] = uint8_t(value >> (8 * i));
        return b;
    };
    // 4000 data bytes behind a 44-byte head. Without extra chunks the fields patched below have
    // fixed places: format size at 16, tag at 20, channels at 22, rate at 24, bits at 34 and data
    // size at 40.
    const auto good = makeWav(2, 1000, {});
    std::vector<unsigned char> truncated(good.begin(), good.end() - 100);
    auto shortSmpl = makeWav(1, 100, {});
    {
        std::vector<unsigned char> smpl;
        putId(smpl, "smpl");
        // The chunk is complete with its 20 bytes but ends before the 36 bytes of fixed fields do.
        putLE32(smpl, 20);
        smpl.resize(smpl.size() + 20, 0);
        shortSmpl = makeWav(1, 100, smpl);
    }
    std::vector<unsigned char> loopless = smplChunk(0, 0, 10);
    loopless[4] = 40; // claims a loop but ends inside the loop record
    // 8 bytes of head and 40 of body: the 36 fixed bytes, with a loop count of 1, and then just 4
    // of the loop record's 24.
    loopless.resize(48);
    std::vector<unsigned char> shortInst;
    putId(shortInst, "inst");
    // Holds a note and a fine tune but not the other five of the seven bytes.
    putLE32(shortInst, 2);
    putLE16(shortInst, 0x3C);
    // The code depends on how far the file makes sense. Without a RIFF identifier it is no sample
    // file, even when empty; a format that is readable but not handled is unsupported; sizes and
    // counts that cannot be true are corrupt. Sizes from 2^31 up would turn negative in a signed
    // 32-bit number.
    const std::vector<Case> cases = {
        {"not RIFF", withField(good, 0, 0x58585858, 4), kSampleFileNotASampleFile},
        {"format tag 2", withField(good, 20, 2, 2), kSampleFileUnsupported},
        {"3 channels", withField(good, 22, 3, 2), kSampleFileUnsupported},
        {"0 channels", withField(good, 22, 0, 2), kSampleFileCorrupt},
        {"12 bits", withField(good, 34, 12, 2), kSampleFileUnsupported},
        {"0 bits", withField(good, 34, 0, 2), kSampleFileUnsupported},
        {"64 bits", withField(good, 34, 64, 2), kSampleFileUnsupported},
        {"64-bit float", withField(withField(good, 20, 3, 2), 34, 64, 2), kSampleFileUnsupported},
        {"rate 0", withField(good, 24, 0, 4), kSampleFileCorrupt},
        {"data past the end", truncated, kSampleFileCorrupt},
        {"data size 2^31", withField(good, 40, 0x80000000u, 4), kSampleFileCorrupt},
        {"data size 2^32-1", withField(good, 40, 0xFFFFFFFFu, 4), kSampleFileCorrupt},
        {"fmt size 2^31", withField(good, 16, 0x80000000u, 4), kSampleFileCorrupt},
        {"fmt shorter than 16", withField(good, 16, 8, 4), kSampleFileCorrupt},
        {"no data", std::vector<unsigned char>(good.begin(), good.begin() + 36), kSampleFileCorrupt},
        {"empty data", withField(good, 40, 0, 4), kSampleFileCorrupt},
        {"short smpl", shortSmpl, kSampleFileCorrupt},
        {"smpl loop cut short", makeWav(1, 100, loopless), kSampleFileCorrupt},
        {"short inst", makeWav(1, 100, shortInst), kSampleFileCorrupt},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 12), kSampleFileCorrupt},
        {"empty file", {}, kSampleFileNotASampleFile},
    };
    for (const Case& c : cases)
    {
        writeBytes(path, c.bytes);
        int code = -1;
        FilePtr file = openFile(path, &code);
        // Expectations rather than assertions, so one wrong case does not hide those after it.
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_FALSE(file) << c.what;
    }
    int code = -1;
    EXPECT_FALSE(openFile(temp.file("missing.wav"), &code));
    EXPECT_EQ(code, kSampleFileNotFound);
}

// A copy keeps format, sampler chunks and samples, and sndfile reads it.
TEST(SampleFileWav, WriteCopyIsReadBySndfile)
{
    REQUIRE_TOOL("sox");
    TempFolder temp;
    const std::string src = temp.file("src.wav"), copy = temp.file("copy.wav");
    ASSERT_TRUE(run("sox -R -n -r 44100 -c 2 -b 24 " + src + " synth 0.1 sine 300 sine 500"));
    FilePtr file = openFile(src);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeCopy(copy.c_str(), -1), 1);
    // The refused call names the same target, and the copy is read right after it, so a refusal
    // must leave the existing file alone.
    EXPECT_EQ(file->writeCopy(copy.c_str(), 2), 0) << "another width would contradict the data";

    // The extensible source is copied as plain PCM.
    const auto bytes = readBytes(copy);
    EXPECT_EQ(bytes[20] | (bytes[21] << 8), 1);
    if (haveTool("sndfile-info"))
    {
        const std::string info = capture("sndfile-info " + copy);
        // 0.1 seconds at 44100 frames per second.
        EXPECT_NE(info.find("Frames      : 4410"), std::string::npos) << info;
        EXPECT_NE(info.find("Channels    : 2"), std::string::npos) << info;
        EXPECT_NE(info.find("Bit Width     : 24"), std::string::npos) << info;
    }
    FilePtr again = openFile(copy);
    ASSERT_TRUE(again);
    EXPECT_EQ(readAllInterleaved(*again), readAllInterleaved(*file));

    // Sampler chunks travel with the copy.
    std::vector<unsigned char> extra = smplChunk(0, 10, 90);
    const auto inst = instChunk(50, 3);
    extra.insert(extra.end(), inst.begin(), inst.end());
    writeBytes(src, makeWav(1, 101, extra));
    file = openFile(src);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeCopy(copy.c_str(), -1), 1);
    again = openFile(copy);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->loopStart, 10);
    EXPECT_EQ(again->loopEnd, 90);
    // Note 50 can come only from the inst chunk, as the smpl chunk says 60, while the loop comes
    // from smpl; so both have to reach the copy.
    EXPECT_EQ(again->baseNote, 50u);
    EXPECT_EQ(readAllInterleaved(*again), readAllInterleaved(*file));
    if (haveTool("sndfile-info"))
    {
        const std::string info = capture("sndfile-info " + copy);
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
        EXPECT_NE(info.find("Frames      : 101"), std::string::npos) << info;
    }
}

TEST(SampleFileWav, WriteWav24)
{
    TempFolder temp;
    const std::string path = temp.file("w24.wav");
    const std::vector<float> left = {1.0f, -1.0f, 0.5f, 2.0f, -3.0f, 0.0f, -0.25f};
    const std::vector<float> right = {0.0f, 0.1f, -0.1f, 1.0f, -1.0f, 0.75f, 0.2f};
    // One array per channel goes in, but reading gives interleaved samples: got[2 * i] is left[i]
    // and got[2 * i + 1] is right[i].
    const float* arrays[2] = {left.data(), right.data()};
    for (int loopEnd : {0, 5})
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(writeWav24(out, 7, 2, 24, 44100, arrays, 62, loopEnd == 0 ? 0 : 1, loopEnd));
        // Closing stays with the caller of writeWav24, and has to happen before reading, as
        // buffered bytes may not have reached the file yet.
        std::fclose(out);
        const auto bytes = readBytes(path);
        const bool hasSmpl = findTag(bytes, "smpl") != bytes.end();
        EXPECT_EQ(hasSmpl, loopEnd != 0);

        FilePtr file = openFile(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->bytesPerSample, 3);
        // Holds in both rounds, so the note must not depend on the smpl chunk, which is absent
        // when there is no loop.
        EXPECT_EQ(file->baseNote, 62u);
        EXPECT_EQ(file->hasLoop, loopEnd != 0 ? 1 : 0);
        // 1.0 becomes 8388607, -1.0 becomes -8388608; values beyond are limited.
        const std::vector<float> got = readAllInterleaved(*file);
        EXPECT_EQ(got[0], 8388607.0f / 8388608.0f);
        EXPECT_EQ(got[2], -1.0f);
        EXPECT_EQ(got[4], 0.5f);
        EXPECT_EQ(got[6], 8388607.0f / 8388608.0f);
        EXPECT_EQ(got[8], -1.0f);
        // Values are cut towards zero, not rounded: 0.1 times 8388608 is about 838860.8 and is
        // stored as 838860.
        EXPECT_EQ(got[3], std::trunc(0.1f * 8388608.0) / 8388608.0f);
        if (haveTool("sndfile-info"))
        {
            const std::string info = capture("sndfile-info " + path);
            EXPECT_NE(info.find("Frames      : 7"), std::string::npos) << info;
            EXPECT_EQ(info.find("Error"), std::string::npos) << info;
        }
    }
}
