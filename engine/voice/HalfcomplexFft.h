#pragma once

#include <vector>

/**
    Real-data transforms of one size through FFTW, unscaled, with the spectrum in
    halfcomplex order: the real part of harmonic j (0..n/2) at index j, its
    imaginary part (1..n/2-1) at index n - j.

    The plans of a size are made once for the whole process, under a lock and in
    estimate mode, and kept until the process ends; executing them is thread-safe.
    Make the first transform of a size on a thread that may wait (never the audio
    thread).
*/
class HalfcomplexFft
{
public:
    /** Transforms of n points (n > 1). */
    explicit HalfcomplexFft(int n);

    int size() const { return n; }
    /** Forward: n samples to n halfcomplex coefficients. */
    void forward(const std::vector<double>& samples, std::vector<double>& spectrum) const;
    /** Backward: n halfcomplex coefficients to n samples (times n, unscaled). */
    void backward(const std::vector<double>& spectrum, std::vector<double>& samples) const;

private:
    int n;
    void* forwardPlan;
    void* backwardPlan;
};
