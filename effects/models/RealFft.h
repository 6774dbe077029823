#pragma once

#include <vector>

/**
    A single-precision real FFT of size N (a power of two, at least 4) whose
    transforms can also be run one stage at a time, so that the work of a large
    transform can be spread over many audio calls.

    Frequency-domain layout (N floats in place of the N samples): element 0 is
    the DC value, element 1 the Nyquist value, elements 2k and 2k+1 the real and
    imaginary part of bin k (k = 1 .. N/2 - 1), with the e^(-i 2 pi k n / N)
    convention. The forward transform is unnormalised; inverse() scales by 2/N,
    so inverse(forward(x)) == x.

    Internally a complex FFT of N/2 points on the interleaved samples, in radix-4
    passes (and one radix-2 pass when log2(N/2) is odd). Stage 0 holds the
    bit-reversal and the first pass, every further stage one pass; the forward
    transform's last stage ends with the real-data post-processing, the inverse
    transform's first stage begins with the matching pre-processing.
*/
class RealFft
{
public:
    /** Builds the tables for size n; sizes below 4 or not a power of two are raised to the next power of two (at
        least 4). */
    explicit RealFft(int n);

    int getSize() const { return size; }
    /** Number of stages of one transform. */
    int getStageCount() const { return passCount; }

    /** Forward transform of getSize() samples in place. */
    void forward(float* data) const;
    /** Inverse transform in place, scaled by 2/N. */
    void inverse(float* data) const;
    /**
        Runs stage `stage` (0 .. getStageCount() - 1) of the forward (direction +1) or inverse (-1)
        transform. Running every stage in order gives the unscaled transform.
    */
    void runStage(int direction, float* data, int stage) const;

private:
    int size = 4;
    int half = 2;
    int passCount = 1;
    /** Complex index pairs (i, j), i < j, swapped by the bit reversal. */
    std::vector<int> swaps;
    /** e^(-i 2 pi k / half), k = 0 .. half/2 - 1, as (cos, sin) pairs. */
    std::vector<float> twiddles;
    /** e^(-i 2 pi k / N), k = 0 .. half/2, for the real-data split. */
    std::vector<float> splitFactors;

    void bitReverse(float* data) const;
    void radix4Pass(float* data, int span, bool inverseDirection) const;
    void radix2Pass(float* data, int span, bool inverseDirection) const;
    void runPass(float* data, int pass, bool inverseDirection) const;
    void splitForward(float* data) const;
    void joinInverse(float* data) const;
};
