/*
 * Builds small looped WAV, AIFC and FLAC files in memory, damages their bytes at random and pushes
 * each damaged file through opening, reading and sometimes copying. The FLAC seed is encoded from
 * the WAV seed, so the WAV reader has to work before the FLAC round can start. Each mutant is made
 * afresh from the untouched seed bytes, written over the same temporary path and handed to the
 * checks. One random generator is shared by all rounds, so a mutant depends on every draw made
 * before it.
 */
#include "SampleTestSupport.h"

#include "content/samples/SampleFileBytes.h"

#include <algorithm>
#include <random>

using namespace sampletest;

// A bounded, deterministic mutation run over small fixtures of each format: every
// mutant either opens with a sane description and reads within its buffers, or is
// refused with an error code. Run under the sanitizers, any over-read shows.
namespace
{
std::vector<unsigned char> wavFixture()
{
    std::vector<unsigned char> b;
    const int frames = 300;
    // The size argument adds up what follows the header: smpl 8 + 60, inst 8 + 7 + 1 pad, the data
    // header 8, and 300 stereo 16-bit frames of 4 bytes, 1292 in all. Change it together with any
    // chunk below.
    putWavHeader(b, 2, 16, 44100, 68 + 16 + 8 + frames * 4);
    putId(b, "smpl");
    putLE32(b, 60);
    for (int i = 0; i < 7; ++i)
        putLE32(b, i == 3 ? 60 : 0);
    putLE32(b, 1);
    putLE32(b, 0);
    putLE32(b, 0);
    putLE32(b, 0);
    // Loop start and end, frames 20 and 250, both inside the 300 frames.
    putLE32(b, 20);
    putLE32(b, 250);
    putLE32(b, 0);
    putLE32(b, 0);
    putId(b, "inst");
    // The declared length is odd, so the eighth byte pushed below is the RIFF pad byte and is not
    // counted here.
    putLE32(b, 7);
    for (unsigned char c : {60, 0xF0, 0, 0, 127, 1, 127, 0})
        b.push_back(c);
    putId(b, "data");
    putLE32(b, frames * 4);
    for (int i = 0; i < frames * 2; ++i)
        putLE16(b, uint32_t(i * 101));
    return b;
}

std::vector<unsigned char> aiffFixture()
{
    std::vector<unsigned char> body;
    const int frames = 300;
    putId(body, "AIFC");
    putId(body, "COMM");
    // 24 bytes: channels 2, frames 4, bits 2, rate 10, compression type 4, and an empty name
    // padded to 2.
    putBE32(body, 24);
    putBE16(body, 1);
    putBE32(body, frames);
    putBE16(body, 24);
    unsigned char rate[10];
    SampleFileBytes::writeExtended80(rate, 48000.0);
    body.insert(body.end(), rate, rate + 10);
    putId(body, "NONE");
    body.push_back(0);
    body.push_back(0);
    putId(body, "MARK");
    // Each marker takes 10 bytes: id 2, position 4, a length byte and three letters.
    putBE32(body, 2 + 2 * 10);
    putBE16(body, 2);
    for (int m = 1; m <= 2; ++m)
    {
        putBE16(body, uint32_t(m));
        putBE32(body, m == 1 ? 10u : 200u);
        body.push_back(3);
        for (char c : {'a', 'b', 'c'})
            body.push_back(uint8_t(c));
    }
    putId(body, "INST");
    putBE32(body, 20);
    for (unsigned char c : {62, 3, 0, 127, 1, 127})
        body.push_back(c);
    // The first loop refers to markers by id, from 1 to 2, so its bounds are the positions 10 and
    // 200 written in MARK.
    for (uint32_t v : {0u, 1u, 1u, 2u, 0u, 0u, 0u})
        putBE16(body, v);
    putId(body, "SSND");
    putBE32(body, 8 + 4 + frames * 3);
    // An offset of 4 makes the sound data start after four filler bytes, which is why the chunk
    // holds 8 + 4 + 900 bytes.
    putBE32(body, 4);
    putBE32(body, 0);
    for (int i = 0; i < 4 + frames * 3; ++i)
        body.push_back(uint8_t(i * 13));
    // The FORM length precedes its content, so the body is finished first and measured.
    std::vector<unsigned char> file;
    putId(file, "FORM");
    putBE32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

/** A small FLAC made by our own encoder from the WAV fixture. */
std::vector<unsigned char> flacFixture(const TempFolder& temp)
{
    const std::string wav = temp.file("seed.wav"), flac = temp.file("seed.flc");
    writeBytes(wav, wavFixture());
    FilePtr source = openFile(wav);
    if (!source || source->writeAsFLAC(flac.c_str(), 0) != 1) return {};
    return readBytes(flac);
}

std::vector<unsigned char> mutate(const std::vector<unsigned char>& seed, std::mt19937& random)
{
    std::vector<unsigned char> b = seed;
    const int edits = 1 + int(random() % 3);
    // A truncation can leave no bytes at all; stopping then keeps the modulo operations below from
    // dividing by zero.
    for (int e = 0; e < edits && !b.empty(); ++e)
    {
        // Most edits hit the header, where the parsers work.
        const size_t span = std::min<size_t>(b.size(), random() % 4 ? 160 : b.size());
        const size_t at = random() % span;
        switch (random() % 5)
        {
        case 0:
            b[at] ^= uint8_t(1u << (random() % 8));
            break;
        case 1:
            b[at] = uint8_t(random());
            break;
        case 2:
        {
            static const uint32_t extremes[] = {0u,          1u,          2u,      0x7FFFFFFFu,
                                                0x80000000u, 0xFFFFFFFFu, 0xFFFFu, 3u};
            const uint32_t v = extremes[random() % 8];
            // Near the end of the buffer fewer than four bytes are overwritten.
            for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
                b[at + i] = uint8_t(v >> (8 * (random() % 2 ? i : 3 - i)));
            break;
        }
        case 3:
            b.resize(at);
            break;
        default:
        {
            const size_t from = random() % b.size();
            const size_t count = std::min<size_t>(b.size() - from, 1 + random() % 16);
            // The piece is copied out first, because a vector must not insert a range of its own
            // elements.
            const std::vector<unsigned char> piece(b.begin() + long(from), b.begin() + long(from + count));
            b.insert(b.begin() + long(at), piece.begin(), piece.end());
            break;
        }
        }
    }
    return b;
}

void exercise(const std::string& path, const TempFolder& temp, bool alsoCopy)
{
    int code = -1;
    FilePtr file = openFile(path, &code);
    if (!file)
    {
        EXPECT_NE(code, kSampleFileOk);
        return;
    }
    // These limits come before the reads because the buffers below rely on them: two channel
    // arrays, and 64 frames of at most 2 channels and 4 bytes each.
    ASSERT_EQ(code, kSampleFileOk);
    ASSERT_GE(file->channels, 1);
    ASSERT_LE(file->channels, 2);
    ASSERT_GT(file->frameCount, 0);
    ASSERT_GE(file->bytesPerSample, 1);
    ASSERT_LE(file->bytesPerSample, 4);
    ASSERT_GT(file->sampleRate, 0.0f);
    if (file->hasLoop)
    {
        ASSERT_GE(file->loopStart, 0);
        ASSERT_LT(file->loopStart, file->loopEnd);
        // The loop end is itself a frame of the loop, so it has to stay below the frame count.
        ASSERT_LT(file->loopEnd, file->frameCount);
    }
    // Reads stay inside arrays of a bounded size, whatever the header claims.
    const int frames = std::min(file->frameCount, 1 << 16);
    std::vector<float> left(static_cast<size_t>(frames));
    std::vector<float> right(static_cast<size_t>(frames));
    float* arrays[2] = {left.data(), right.data()};
    file->readFrames(file->channels, arrays, frames, 0, -1, false, nullptr, 0.0f);
    file->readFrames(file->channels, arrays, frames, frames / 2, -1, false, nullptr, 0.0f);
    std::vector<unsigned char> raw(size_t(64) * 2 * 4);
    int count = 64;
    file->readRawFrames(0, raw.data(), &count);
    ASSERT_LE(count, 64);
    // Copies are synced to disk: only some mutants are copied, to keep the run short.
    if (alsoCopy && file->frameCount <= (1 << 16)) file->writeCopy(temp.file("copy.bin").c_str(), -1);
}
} // namespace

TEST(SampleFileMutation, MutantsAreReadSafelyOrRefused)
{
    TempFolder temp;
    const std::vector<unsigned char> flac = flacFixture(temp);
    ASSERT_FALSE(flac.empty());
    struct Seed
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Seed seeds[] = {{"mutant.wav", wavFixture()}, {"mutant.aifc", aiffFixture()}, {"mutant.flc", flac}};
    std::mt19937 random(20261213);
    for (const Seed& seed : seeds)
    {
        // The unmutated fixture opens with its loop.
        const std::string path = temp.file(seed.name);
        writeBytes(path, seed.bytes);
        FilePtr original = openFile(path);
        ASSERT_TRUE(original) << seed.name;
        EXPECT_EQ(original->hasLoop, 1) << seed.name;
        // Closes the reader before its file is overwritten.
        original.reset();

        for (int i = 0; i < 400; ++i)
        {
            writeBytes(path, mutate(seed.bytes, random));
            SCOPED_TRACE(std::string(seed.name) + " mutant " + std::to_string(i));
            exercise(path, temp, i % 10 == 0);
            // A fatal assertion only leaves the helper it fails in, so the test has to stop itself
            // here.
            if (HasFatalFailure()) return;
        }
    }
}
