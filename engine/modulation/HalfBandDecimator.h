#pragma once

#include <cstdint>

/**
    Half-band decimator of the dual filter's output: two chains of six allpass sections
    (a polyphase allpass half-band low-pass) per channel turn 2n samples into n.
*/
class HalfBandDecimator
{
public:
    static constexpr int kSections = 6;
    static constexpr int kFrameLength = 3 * kSections + 2;
    static constexpr int kBufferLength = 200;

    HalfBandDecimator();
    /** Zeroes the state buffers; keeps the position. */
    void clear();
    /**
        Reads 2n samples per channel starting historyCount samples before filtered[0] and
        filtered[1], writes (replace) or adds n samples to destination[0] and [1] with gain 2 x gain.
    */
    void process(const float* const* filtered, int historyCount, float* const* destination, int n, float gain,
                 bool replace);

    /** Chain A of channel 1, chain A of channel 2, chain B of channel 1, chain B of channel 2. */
    float state[4][kBufferLength];
    int32_t copyLength = kFrameLength;
    int32_t topIndex = kBufferLength - kFrameLength;
    int32_t restartPosition = kBufferLength - kFrameLength;
    int32_t currentPosition = kBufferLength - kFrameLength;
    int32_t bufferLength = kBufferLength;
    int32_t frameLength = kFrameLength;

private:
    void decimate(int channel, const float* x, int p, float* out, float gain, bool replace);
};
