/*
 * Helpers for tests that listen to loops: samples go to disk as a WAV, a sequence callback holds
 * the tempo still, and an oscillator is rendered block by block and its clicks read back as pairs
 * of frame and slice.
 */
#pragma once

#include "content/groove/Loop.h"
#include "content/groove/SlicedLoopOsc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

/** A 16-bit mono WAV written byte by byte, independent of the readers under test. */
inline void writeWav(const std::filesystem::path& path, const std::vector<float>& samples, int rate)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    auto u32 = [f](uint32_t v) { for (int i = 0; i < 4; ++i) std::fputc((v >> (8 * i)) & 0xff, f); };
    auto u16 = [f](uint16_t v) { std::fputc(v & 0xff, f); std::fputc(v >> 8, f); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::fputs("RIFF", f);
    /* The RIFF size leaves out its own eight bytes: 4 for WAVE, 24 for the format chunk and 8 for
       the data header make 36. */
    u32(36 + bytes);
    std::fputs("WAVEfmt ", f);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    std::fputs("data", f);
    u32(bytes);
    for (float s : samples)
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
    std::fclose(f);
}

struct FixedTempo : SequenceCallback
{
    float bpm;
    explicit FixedTempo(float t) : bpm(t) {}
    int onSequenceEvent(int, int, int, int, int, int, float, float, float, const Loop*) override { return 0; }
    float getTempo() override { return bpm; }
};

/** The frames where a click sounds, with the slice (0..3) its height tells. */
inline std::vector<std::pair<int, int>> clicksOf(const std::vector<float>& out)
{
    std::vector<std::pair<int, int>> clicks;
    /* A click of slice k has the height 1.0 - 0.05k, so a sample of 0.9 gives (1 - 0.9) / 0.05 =
       2; rounding absorbs small level errors. */
    for (int i = 0; i < static_cast<int>(out.size()); ++i)
        if (out[static_cast<size_t>(i)] > 0.7f)
            clicks.emplace_back(i, static_cast<int>(std::lround((1.0f - out[static_cast<size_t>(i)]) / 0.05f)));
    return clicks;
}

/* Returns the left channel alone. The last block is cut to what is left: 600 frames go out as 256,
   256 and 88. */
inline std::vector<float> render(SlicedLoopOsc& osc, int frames, int block = 256)
{
    std::vector<float> left(static_cast<size_t>(frames), 0.0f);
    std::vector<float> right(static_cast<size_t>(frames), 0.0f);
    for (int at = 0; at < frames; at += block)
        osc.renderBlock(left.data() + at, right.data() + at, std::min(block, frames - at), 0);
    return left;
}

