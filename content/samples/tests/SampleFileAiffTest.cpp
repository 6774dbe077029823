/*
 * Tests how AIFF and AIFC sample files are read, looped, streamed and rewritten. Most tests build
 * their file byte by byte: an AiffLayout gives the header fields and extra chunks, makeAiff turns
 * it into an image, and writeBytes and openFile take it through the disk to the reader.
 * RefusesBrokenFiles then damages such an image at fixed offsets, so it depends on the order and
 * size of the chunks made here. Where sox or the sndfile tools are present, they serve as an
 * independent second reader.
 */
#include "SampleTestSupport.h"

#include "content/samples/SampleFileAIF_Archive.h"
#include "content/samples/SampleFileBytes.h"
#include "content/samples/SampleFileSpigot.h"
#include "content/samples/SampleFileSpigotClone.h"

#include <cmath>

using namespace sampletest;

namespace
{
// The defaults describe a plain AIFF of 6000 mono 16-bit frames, 12000 bytes of sample data, and a
// test sets just the fields it is about. Marker positions and patched offsets in the tests count
// on these defaults.
struct AiffLayout
{
    int channels = 1;
    int frames = 6000;
    int bits = 16;
    double rate = 44100.0;
    uint32_t ssndOffset = 0;
    bool aifc = false;
    const char* compression = "NONE";
    std::vector<unsigned char> chunksBefore; // placed between COMM and SSND
    std::vector<unsigned char> chunksAfter;  // placed after SSND
};

/** A hand-made AIFF/AIFC whose sample k (interleaved) is k * 7 on the integer scale. */
std::vector<unsigned char> makeAiff(const AiffLayout& s)
{
    std::vector<unsigned char> body;
    putId(body, s.aifc ? "AIFC" : "AIFF");
    putId(body, "COMM");
    // The 18 bytes are channels (2), frames (4), bits (2) and the 80-bit rate (10). AIFC adds the
    // 4-character compression id and a name field of 2 bytes.
    putBE32(body, s.aifc ? 24 : 18);
    putBE16(body, uint32_t(s.channels));
    putBE32(body, uint32_t(s.frames));
    putBE16(body, uint32_t(s.bits));
    unsigned char rate[10];
    SampleFileBytes::writeExtended80(rate, s.rate);
    body.insert(body.end(), rate, rate + 10);
    if (s.aifc)
    {
        putId(body, s.compression);
        // The compression name is a counted string. An empty one is a zero count and a pad byte
        // that keeps the length even.
        body.push_back(0);
        body.push_back(0);
    }
    body.insert(body.end(), s.chunksBefore.begin(), s.chunksBefore.end());
    const uint32_t bytes = uint32_t(s.frames * s.channels * (s.bits / 8));
    putId(body, "SSND");
    // The size covers the offset and block size fields (8 bytes), the filler and the samples, but
    // not the pad byte that follows an odd number of bytes.
    putBE32(body, 8 + s.ssndOffset + bytes);
    putBE32(body, s.ssndOffset);
    putBE32(body, 0);
    // The filler is not zero, so a reader that ignored the offset would return visibly wrong
    // values: 0xEEEE is -4370 as a 16-bit sample.
    body.resize(body.size() + s.ssndOffset, 0xEE);
    // Samples are written high byte first and only the low bits of k * 7 are kept, so 16-bit
    // values wrap: sample 4681 is 32767 and sample 4682 is -32762.
    for (uint32_t k = 0; k < bytes / uint32_t(s.bits / 8); ++k)
    {
        const uint32_t v = k * 7;
        for (int i = s.bits / 8 - 1; i >= 0; --i)
            body.push_back(uint8_t(v >> (8 * i)));
    }
    if (bytes & 1) body.push_back(0);
    body.insert(body.end(), s.chunksAfter.begin(), s.chunksAfter.end());
    std::vector<unsigned char> file;
    putId(file, "FORM");
    putBE32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// INST has a fixed length of 20 bytes. The detune is in cents, and the loop names its ends by
// marker id, not by frame, so it can be resolved only with a MARK chunk that holds both ids. Gain
// and release loop are left at zero.
std::vector<unsigned char> instChunk(int8_t note, int8_t detune, int playMode, int beginId, int endId)
{
    std::vector<unsigned char> b;
    putId(b, "INST");
    putBE32(b, 20);
    b.push_back(uint8_t(note));
    b.push_back(uint8_t(detune));
    b.insert(b.end(), {0, 127, 1, 127});
    putBE16(b, 0);
    putBE16(b, uint32_t(playMode));
    putBE16(b, uint32_t(beginId));
    putBE16(b, uint32_t(endId));
    putBE16(b, 0);
    putBE16(b, 0);
    putBE16(b, 0);
    return b;
}

// A declaredCount of 0 or more replaces the true number of markers while the chunk size stays that
// of the real content, which makes a chunk that promises more than it holds. Each marker takes 10
// bytes, so two give a body of 22.
std::vector<unsigned char> markChunk(const std::vector<std::pair<int, uint32_t>>& markers,
                                     int declaredCount = -1)
{
    std::vector<unsigned char> body;
    putBE16(body, uint32_t(declaredCount >= 0 ? declaredCount : int(markers.size())));
    for (const auto& [id, position] : markers)
    {
        putBE16(body, uint32_t(id));
        putBE32(body, position);
        body.push_back(3); // name "mk1", count and text padded to 4 bytes
        body.insert(body.end(), {'m', 'k', '1'});
    }
    std::vector<unsigned char> b;
    putId(b, "MARK");
    putBE32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

std::vector<unsigned char> concat(std::vector<unsigned char> a, const std::vector<unsigned char>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// AIFF and AIFC files written by sox (and sndfile for "sowt") read sample for sample.
TEST(SampleFileAiff, ReadsToolFilesExactly)
{
    REQUIRE_TOOL("sox");
    TempFolder temp;
    struct Case
    {
        const char* name;
        int bits;
        int channels;
        const char* encoding;
        bool sowt;
    };
    const Case cases[] = {
        {"a8.aiff", 8, 1, "signed-integer", false},   {"a16.aiff", 16, 2, "signed-integer", false},
        {"a24.aif", 24, 2, "signed-integer", false},  {"a32.aiff", 32, 1, "signed-integer", false},
        {"c16.aifc", 16, 2, "signed-integer", false}, {"f32.aifc", 32, 2, "floating-point", false},
        {"s16.aif", 16, 2, "signed-integer", true},   {"s16m.aif", 16, 1, "signed-integer", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.sowt && !haveTool("sndfile-convert")) continue;
        const std::string path = temp.file(c.name), raw = temp.file("ref.raw");
        const std::string made = c.sowt ? temp.file("big.aiff") : path;
        // The option -R makes sox repeatable, and the two sine frequencies give stereo files
        // different channels, so a swap would show. 0.2 seconds at 32000 Hz are the 6400 frames
        // expected below.
        ASSERT_TRUE(run("sox -R -n -r 32000 -c " + std::to_string(c.channels) + " -b " +
                        std::to_string(c.bits) + " -e " + c.encoding + " " + made +
                        " synth 0.2 sine 440 sine 777 vol 0.8"));
        if (c.sowt)
        {
            ASSERT_TRUE(run("sndfile-convert -endian=little " + made + " " + path));
        }
        const auto bytes = readBytes(path);
        // Without this check, a converter that left the file big-endian would let the case pass
        // without testing sowt at all.
        if (c.sowt)
        {
            ASSERT_NE(findTag(bytes, "sowt"), bytes.end());
        }
        const bool isFloat = std::string(c.encoding) == "floating-point";
        // The reference is decoded from the very file under test. Float files go through f32,
        // since a detour through integers could round their samples.
        ASSERT_TRUE(run("sox " + path + (isFloat ? " -t f32 " : " -t s32 ") + raw));
        const std::vector<float> expected = isFloat ? readRawF32(raw) : readRawS32(raw);

        int code = -1;
        FilePtr file = openFile(path, &code);
        ASSERT_EQ(code, kSampleFileOk);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->formatKind, kSampleFileAIFF);
        EXPECT_EQ(file->channels, c.channels);
        EXPECT_EQ(file->sampleRate, 32000.0f);
        EXPECT_EQ(file->frameCount, 6400);
        const std::vector<float> got = readAllInterleaved(*file);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "sample " << i;
    }
}

TEST(SampleFileAiff, LoopFromInstAndMarkers)
{
    TempFolder temp;
    const std::string path = temp.file("loop.aiff");
    const auto inst = instChunk(45, -50, 1, 1, 2);
    const auto mark = markChunk({{1, 1000}, {2, 5000}});
    // Either chunk order resolves the loop.
    for (bool markFirst : {true, false})
    {
        AiffLayout layout;
        layout.chunksBefore = markFirst ? concat(mark, inst) : concat(inst, mark);
        writeBytes(path, makeAiff(layout));
        if (haveTool("sndfile-info"))
        {
            const std::string info = capture("sndfile-info " + path);
            EXPECT_NE(info.find("Mark"), std::string::npos) << info;
        }
        FilePtr file = openFile(path);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->hasLoop, 1);
        EXPECT_EQ(file->loopStart, 1000);
        // The end marker sits after the last looped frame while loopEnd is inclusive, so position
        // 5000 becomes 4999.
        EXPECT_EQ(file->loopEnd, 4999);
        EXPECT_EQ(file->baseNote, 45u);
        EXPECT_NEAR(file->pitchFactor, std::pow(2.0, -50.0 / 1200.0), 1e-6);
    }
    struct Case
    {
        const char* what;
        std::vector<unsigned char> chunks;
    };
    // The file has 6000 frames, so marker 9000 lies outside it. In the case with a count of 500,
    // INST asks for ids 7 and 8, which are absent; the search therefore runs past both real
    // markers and must stop at the end of the chunk.
    const std::vector<Case> noLoop = {
        {"end before begin", concat(markChunk({{1, 5000}, {2, 1000}}), inst)},
        {"end equal to begin", concat(markChunk({{1, 1000}, {2, 1000}}), inst)},
        {"markers past the data", concat(markChunk({{1, 1000}, {2, 9000}}), inst)},
        {"missing end marker", concat(markChunk({{1, 1000}}), inst)},
        {"marker count past the chunk",
         concat(markChunk({{1, 1000}, {2, 5000}}, 500), instChunk(45, 0, 1, 7, 8))},
        {"no MARK", inst},
        {"INST of another size",
         concat(mark, std::vector<unsigned char>{'I', 'N', 'S', 'T', 0, 0, 0, 2, 1, 1})},
    };
    for (const Case& c : noLoop)
    {
        AiffLayout layout;
        layout.chunksBefore = c.chunks;
        writeBytes(path, makeAiff(layout));
        int code = -1;
        FilePtr file = openFile(path, &code);
        // A loop that cannot be resolved must not cost the whole file: it still opens, only
        // without a loop.
        ASSERT_TRUE(file) << c.what << " code " << code;
        EXPECT_EQ(file->hasLoop, 0) << c.what;
    }
}

// The SSND offset moves the first frame.
TEST(SampleFileAiff, SsndOffsetIsHonoured)
{
    TempFolder temp;
    const std::string path = temp.file("offset.aiff");
    AiffLayout layout;
    layout.frames = 100;
    // Six bytes are exactly three 16-bit frames, so ignoring the offset would shift the data by
    // whole frames and show up only in the values.
    layout.ssndOffset = 6;
    writeBytes(path, makeAiff(layout));
    FilePtr file = openFile(path);
    ASSERT_TRUE(file);
    const std::vector<float> got = readAllInterleaved(*file);
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(got[size_t(k)], float(k * 7) / 32768.0f) << k;
    if (haveTool("sox"))
    {
        const std::string raw = temp.file("offset.raw");
        ASSERT_TRUE(run("sox " + path + " -t s32 " + raw));
        EXPECT_EQ(readRawS32(raw), got);
    }
}

// The extended-precision rate field can hold any magnitude; a damaged one must not overflow
// the streaming head's size (the sanitizer build catches the conversion).
TEST(SampleFileAiff, AbsurdRatesStreamSafely)
{
    TempFolder temp;
    // 1e27 fits a float but no 64-bit integer, 1e300 overflows a float as well, and 3 Hz tests the
    // low end.
    for (double rate : {1.0e27, 1.0e300, 3.0})
    {
        const std::string path = temp.file("rate.aiff");
        AiffLayout layout;
        layout.frames = 100;
        layout.rate = rate;
        writeBytes(path, makeAiff(layout));
        FilePtr file = openFile(path);
        if (!file) continue; // refusing the file is also sound
        SampleFileSpigot spigot;
        // The call to release() gives up the test's ownership, so the file is not used or deleted
        // here afterwards, whatever the result.
        const int result = spigot.openFromSampleFile(file.release(), kSpigotStreamed, 64, 60, 440.0f, 1.0f, 0.5f, nullptr);
        ASSERT_TRUE(result == 0 || result == kSampleFileCorrupt) << rate;
        if (result != 0) continue;
        SampleFileSpigotClone clone;
        if (clone.attach(&spigot, 880.0f, 44100.0f, 0) == 0) continue;
        float left[128], right[128];
        // Four blocks are 512 output frames against 100 in the file. At the huge rates the read
        // position is past the end almost at once, and rendering has to go on with finite values.
        for (int block = 0; block < 4; ++block)
        {
            clone.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f);
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << rate;
        }
    }
}

TEST(SampleFileAiff, RefusesBrokenFiles)
{
    TempFolder temp;
    const std::string path = temp.file("broken.aiff");
    AiffLayout base;
    // Both helpers work on copies, so base and good stay intact for the next case. The second one
    // overwrites bytes in place and keeps the length, so the offset plus the new bytes must lie
    // inside the image.
    auto with = [](AiffLayout s, auto change)
    {
        change(s);
        return makeAiff(s);
    };
    auto patched = [](std::vector<unsigned char> b, size_t at, std::vector<unsigned char> value)
    {
        std::copy(value.begin(), value.end(), b.begin() + long(at));
        return b;
    };
    const auto good = makeAiff(base);
    // COMM body starts at 20: channels 20, frames 22, bits 26, rate 28.
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        int code;
    };
    std::vector<unsigned char> noComm;
    putId(noComm, "FORM");
    putBE32(noComm, 4);
    putId(noComm, "AIFF");
    std::vector<unsigned char> shortComm = patched(good, 16, {0, 0, 0, 10});
    std::vector<unsigned char> markCutShort = concat(good, markChunk({{1, 1}}));
    // The MARK chunk declares 12 bytes, and after the cut only 8 follow its header.
    markCutShort.resize(markCutShort.size() - 4);
    // Two examples of the patches: 0x2000 claims 8192 frames where the data holds 6000, and 0xC00E
    // is the leading word of the rate 44100 (0x400E) with the sign bit set. The first 38 bytes are
    // the FORM header and COMM, which leaves a file without SSND.
    const std::vector<Case> cases = {
        {"0 channels", patched(good, 20, {0, 0}), kSampleFileCorrupt},
        {"3 channels", patched(good, 20, {0, 3}), kSampleFileUnsupported},
        {"12 bits", patched(good, 26, {0, 12}), kSampleFileUnsupported},
        {"0 frames", patched(good, 22, {0, 0, 0, 0}), kSampleFileUnsupported},
        {"frames past the data", patched(good, 22, {0, 0, 0x20, 0}), kSampleFileCorrupt},
        {"frames 2^31", patched(good, 22, {0x80, 0, 0, 0}), kSampleFileCorrupt},
        {"rate 0", patched(good, 28, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), kSampleFileCorrupt},
        {"rate NaN", patched(good, 28, {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}), kSampleFileCorrupt},
        {"rate negative", patched(good, 28, {0xC0, 0x0E}), kSampleFileCorrupt},
        {"short COMM", shortComm, kSampleFileCorrupt},
        {"COMM size 2^31", patched(good, 16, {0x80, 0, 0, 0}), kSampleFileCorrupt},
        {"no COMM", noComm, kSampleFileUnsupported},
        {"AIFC ulaw", with(base, [](AiffLayout& s) { s.aifc = true, s.compression = "ulaw"; }),
         kSampleFileUnsupported},
        {"fl32 of 16 bits", with(base, [](AiffLayout& s) { s.aifc = true, s.compression = "fl32"; }),
         kSampleFileUnsupported},
        {"truncated", std::vector<unsigned char>(good.begin(), good.end() - 50), kSampleFileCorrupt},
        {"no SSND", std::vector<unsigned char>(good.begin(), good.begin() + 38), kSampleFileCorrupt},
        {"MARK past the end", markCutShort, kSampleFileCorrupt},
    };
    for (const Case& c : cases)
    {
        writeBytes(path, c.bytes);
        int code = -1;
        FilePtr file = openFile(path, &code);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(bool(file), c.code == kSampleFileOk) << c.what;
    }
    // An SSND whose offset reaches past its own chunk.
    auto badOffset = good;
    const size_t ssnd = 12 + 26 + 8; // FORM header, COMM chunk, SSND header
    // The offset becomes 0x7F000000, over two billion, in a chunk of 12008 bytes.
    badOffset[ssnd + 0] = 0x7F;
    writeBytes(path, badOffset);
    int code = -1;
    EXPECT_FALSE(openFile(path, &code));
    EXPECT_EQ(code, kSampleFileCorrupt);
}

TEST(SampleFileAiff, WriteSamples)
{
    TempFolder temp;
    const std::string path = temp.file("clip.aiff");
    AiffLayout layout;
    layout.bits = 24;
    layout.chunksBefore = instChunk(50, 0, 0, 0, 0); // no MARK: INST must survive the rewrite
    writeBytes(path, makeAiff(layout));
    FilePtr file = openFile(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->bytesPerSample, 3);

    const std::vector<float> left = {0.5f, -1.0f, 1.0f, 1.5f, -2.0f, 0.0f, -0.5f};
    const std::vector<float> right = {0.25f, 0.1f, -0.1f, -1.0f, 1.0f, 0.0f, 0.999f};
    const float* arrays[2] = {left.data(), right.data()};
    ASSERT_EQ(file->writeSamples(arrays, 2, 7, 48000.0), 1);

    const auto bytes = readBytes(path);
    const auto ssnd = findTag(bytes, "SSND");
    ASSERT_NE(ssnd, bytes.end());
    // Id, size, offset and block size take 16 bytes before the first frame. The tag is asserted
    // first, because an end iterator must not be dereferenced.
    const unsigned char* data = &*ssnd + 16;
    auto sampleAt = [&](int i) { return int16_t((data[2 * i] << 8) | data[2 * i + 1]); };
    // The scale is 32767 and the fraction is cut off: 0.5 * 32767 = 16383.5 gives 16383. By the
    // same scale -1.0 becomes -32767, not -32768. The even indices used here are the left channel
    // of the interleaved data.
    EXPECT_EQ(sampleAt(0), 16383);  // 0.5
    EXPECT_EQ(sampleAt(2), -32767); // -1.0
    EXPECT_EQ(sampleAt(4), 32767);  // 1.0
    EXPECT_EQ(sampleAt(6), 32767);  // 1.5 is limited, not wrapped
    EXPECT_EQ(sampleAt(8), -32767); // -2.0 likewise
    EXPECT_NE(findTag(bytes, "INST"), bytes.end());

    // The rewritten file declares 16 bits, keeps its base note and is read by the tools.
    FilePtr again = openFile(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytesPerSample, 2);
    EXPECT_EQ(again->frameCount, 7);
    EXPECT_EQ(again->sampleRate, 48000.0f);
    EXPECT_EQ(again->baseNote, 50u);
    // The writing object reads its new content too.
    EXPECT_EQ(readAllInterleaved(*file), readAllInterleaved(*again));
    if (haveTool("sndfile-info"))
    {
        const std::string info = capture("sndfile-info " + path);
        EXPECT_NE(info.find("Frames      : 7"), std::string::npos) << info;
        EXPECT_NE(info.find("Sample Rate : 48000"), std::string::npos) << info;
    }
    if (haveTool("sox"))
    {
        const std::string raw = temp.file("clip.raw");
        ASSERT_TRUE(run("sox " + path + " -t s32 " + raw));
        EXPECT_EQ(readRawS32(raw), readAllInterleaved(*again));
    }
}

// Copies of sowt and fl32 files keep their encoding; a copy with markers keeps the loop.
TEST(SampleFileAiff, WriteCopyKeepsEncodingAndChunks)
{
    TempFolder temp;
    const std::string path = temp.file("src.aifc"), copy = temp.file("copy.aiff");
    for (const char* compression : {"NONE", "sowt"})
    {
        SCOPED_TRACE(compression);
        AiffLayout layout;
        layout.aifc = true;
        // The helper writes big-endian data under either label, so the sowt file decodes to
        // swapped values: sample 1, bytes 00 07, reads as 0x0700 = 1792. A copy that lost the
        // label would read 7 there and differ from its source.
        layout.compression = compression;
        layout.chunksBefore = concat(markChunk({{1, 100}, {2, 2000}}), instChunk(40, 5, 1, 1, 2));
        writeBytes(path, makeAiff(layout));
        FilePtr file = openFile(path);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->writeCopy(copy.c_str(), -1), 1);
        FilePtr again = openFile(copy);
        ASSERT_TRUE(again);
        EXPECT_EQ(readAllInterleaved(*again), readAllInterleaved(*file));
        EXPECT_EQ(again->loopStart, 100);
        EXPECT_EQ(again->loopEnd, 1999);
        EXPECT_EQ(again->baseNote, 40u);
        if (haveTool("sox"))
        {
            const std::string raw = temp.file("copy.raw");
            // The second reader shows that the copy's header and byte order agree for others too,
            // not just for the code that wrote it.
            ASSERT_TRUE(run("sox " + copy + " -t s32 " + raw));
            EXPECT_EQ(readRawS32(raw), readAllInterleaved(*again));
        }
    }
}
