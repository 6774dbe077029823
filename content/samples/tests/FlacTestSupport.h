#pragma once

#include "SampleTestSupport.h"

#include <regex>

// FLAC fixtures made by the reference tools: sox writes the audio, flac encodes it with a
// chosen block size and reports where its frames lie, and flac decodes it independently.
namespace sampletest
{
/** A WAV of two sines written by sox. */
inline bool makeSineWav(const std::string& wav, int channels, int bits, double seconds, int rate = 44100)
{
    return run("sox -R -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
               std::to_string(bits) + " " + wav + " synth " + std::to_string(seconds) +
               " sine 440 sine 1000 vol 0.7");
}

/** Encodes a WAV with the flac tool; blockSize 0 keeps flac's own. Block sizes above the
    subset's limit need flac's --lax. */
inline bool encodeFlac(const std::string& wav, const std::string& flac, int blockSize = 0)
{
    std::string options = "-s -f";
    if (blockSize > 0) options += " --lax --blocksize=" + std::to_string(blockSize);
    return run("flac " + options + " -o " + flac + " " + wav);
}

/** Makes a WAV with sox and encodes it with the flac tool. */
inline bool makeFlac(const std::string& wav, const std::string& flac, int channels, int bits, double seconds,
                     int rate = 44100, int blockSize = 0)
{
    return makeSineWav(wav, channels, bits, seconds, rate) && encodeFlac(wav, flac, blockSize);
}

/** The samples of a WAV as sox reads them, interleaved floats of full scale 1. */
inline std::vector<float> wavSamples(const TempFolder& temp, const std::string& wav)
{
    const std::string raw = temp.file("samples.raw");
    fs::remove(raw);
    EXPECT_TRUE(run("sox " + wav + " -t s32 " + raw));
    return readRawS32(raw);
}

/** flac's own decode of a file. With `recover` it decodes through errors (-F) and gives
    what it recovered, which may be fewer samples than the file declares. */
inline std::vector<float> decodeWithFlac(const TempFolder& temp, const std::string& flac,
                                         bool recover = false)
{
    const std::string wav = temp.file("decoded.wav");
    fs::remove(wav);
    const bool decoded = run("flac -s -d -f " + std::string(recover ? "-F " : "") + "-o " + wav + " " + flac);
    if (!recover)
    {
        EXPECT_TRUE(decoded) << flac;
    }
    EXPECT_TRUE(fs::exists(wav)) << flac;
    return wavSamples(temp, wav);
}

/** The byte offsets of the frames of a FLAC file, as flac's analysis reports them. */
inline std::vector<size_t> frameOffsets(const TempFolder& temp, const std::string& flac)
{
    const std::string analysis = temp.file("analysis.txt");
    EXPECT_TRUE(run("flac -s -a -f -o " + analysis + " " + flac));
    std::ifstream in(analysis);
    std::vector<size_t> offsets;
    const std::regex frameLine(R"(^frame=\d+\s+offset=(\d+))");
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, frameLine)) offsets.push_back(size_t(std::stoull(match[1])));
    return offsets;
}

/** The whole file through readFrames, interleaved; the read's result goes to resultOut. */
inline std::vector<float> readInterleaved(StreamableSampleFile& file, int* resultOut, int startFrame = 0,
                                          float fillValue = 0.0f)
{
    const size_t frames = size_t(std::max(file.frameCount, 0));
    std::vector<float> left(frames, fillValue), right(frames, fillValue);
    float* arrays[2] = {left.data(), right.data()};
    *resultOut = file.readFrames(file.channels, arrays, int(frames), startFrame, -1, false, nullptr, 0.0f);
    std::vector<float> out;
    for (size_t i = 0; i < frames; ++i)
    {
        out.push_back(left[i]);
        if (file.channels == 2) out.push_back(right[i]);
    }
    return out;
}

/** Sets the 64-bit field of STREAMINFO that holds rate (20 bits), channels - 1 (3),
    bits - 1 (5) and total samples (36), through `change`. */
template <typename Change> void patchStreamInfoRateWord(std::vector<unsigned char>& bytes, Change change)
{
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i)
        word = (word << 8) | bytes[18 + size_t(i)];
    word = change(word);
    for (int i = 7; i >= 0; --i, word >>= 8)
        bytes[18 + size_t(i)] = uint8_t(word);
}

/** Sets the minimum and maximum block sizes that STREAMINFO declares. */
inline void patchStreamInfoBlockSizes(std::vector<unsigned char>& bytes, uint16_t minimum, uint16_t maximum)
{
    bytes[8] = uint8_t(minimum >> 8);
    bytes[9] = uint8_t(minimum);
    bytes[10] = uint8_t(maximum >> 8);
    bytes[11] = uint8_t(maximum);
}
} // namespace sampletest
