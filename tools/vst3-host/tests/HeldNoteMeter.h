#pragma once

// Measures of one held note, taken alike from the plug-in's render and a reference player's: its level
// over time, whether it still sounds at the end of the hold, and its fundamental, estimated by the
// cumulative mean normalised difference of the waveform (octave-safe, with a measure of how periodic it
// is) and refined on one harmonic in a long zero-padded spectrum.

#include <fftw3.h>

#include <vector>

/** The levels and the coarse pitch of one held note. */
struct HeldNoteMeasure
{
    /** The loudest 20 ms RMS level while the note is held. */
    double peak = 0.0;
    /** The RMS level of the last 180 ms before the note's release. */
    double end = 0.0;
    /** The median period estimate over the pitch window, in Hz; 0 when no frame had one. */
    double coarseHz = 0.0;
    /** 1 less the median normalised difference at the chosen periods: near 1 for a clearly periodic note. */
    double periodicity = 0.0;
    /** Two thirds of the window's frames have a period within 2 % of the median (vibrato passes, a glide or noise not). */
    bool steady = false;
    /** The window's loudest harmonic (1..8) of coarseHz and its refined frequency / its number (Hz); 0 unmeasured. */
    int harmonic = 0;
    double refinedHz = 0.0;

    /** Clearly pitched: periodic and steady, with a fundamental a sampled instrument may play. */
    bool pitched() const { return coarseHz > 25.0 && coarseHz < 4200.0 && periodicity > 0.8 && steady; }
};

/**
    Measures held notes of one rate and hold length. Keeps its transform plans; one meter per thread
    (plans are made under a lock, executions run freely).
*/
class HeldNoteMeter
{
public:
    HeldNoteMeter(double rate, double holdSeconds);
    ~HeldNoteMeter();
    HeldNoteMeter(const HeldNoteMeter&) = delete;
    HeldNoteMeter& operator=(const HeldNoteMeter&) = delete;

    /** The levels and coarse pitch of a mono note that starts at frame 0 and is held holdSeconds. */
    HeldNoteMeasure measure(const std::vector<float>& note);

    /**
        Of the note last measured (the same vector, unchanged): the frequency of harmonic number harmonic near harmonic x hz, divided by harmonic: the
        fundamental as that harmonic places it, within 1.5 % of hz (a semitone when wide). 0 when the
        window is silent.
    */
    double refine(const std::vector<float>& note, double hz, int harmonic, bool wide = false);

    /**
        Of the note last measured: whether harmonic number harmonic of fundamental hz (as refine read it) has a
        rival, a second line within refine's 1.5 % at least 10 cents away and less than 3 dB below it. A sample
        of detuned voices can have two such lines, and which one is the louder then turns on how the note's
        envelope weights the window: its pitch is not defined to a few cents.
    */
    bool hasRivalLine(const std::vector<float>& note, double hz, int harmonic);

    /** Of the note last measured: the loudest harmonic (1..8) near the multiples of hz in the pitch window. */
    int loudestHarmonic(const std::vector<float>& note, double hz);

    /**
        Of the note last measured: its fundamental, given the period search's coarse hz. The search can
        settle on a subharmonic of a high tone whose partials the player's interpolation blurs (a period
        of several cycles matches better than one): when the window's loudest harmonic is number m > 1,
        every partial between the multiples of m x hz is more than 20 dB below those multiples, and m x hz
        has a period of under 48 frames, the tone's fundamental is m x hz.
    */
    double fundamental(const std::vector<float>& note, double hz);

    /** Where the pitch window starts and how long it is (frames). */
    size_t windowFrom() const { return pitchFrom; }
    size_t windowLength() const { return pitchLength; }

private:
    double rate;
    size_t holdFrames, pitchFrom, pitchLength;

    // The period search: frames of kFrame samples, correlated over their first half.
    std::vector<double> frameIn, lagIn, correlation;
    fftw_complex *frameSpectrum = nullptr, *lagSpectrum = nullptr;
    fftw_plan frameForward = nullptr, lagForward = nullptr, backward = nullptr;

    // The long spectrum of the pitch window.
    std::vector<double> longIn, longMagnitude;
    fftw_complex* longSpectrum = nullptr;
    fftw_plan longForward = nullptr;
    const std::vector<float>* spectrumOf = nullptr;

    /** The period (frames, interpolated) and normalised difference of one frame from frame from; period 0 when none. */
    void framePeriod(const std::vector<float>& note, size_t from, double& period, double& difference);
    /** Computes the long spectrum of note's pitch window unless it holds it already. */
    void longSpectrumOf(const std::vector<float>& note);
    /** The interpolated peak (in bins) of the long spectrum between lo and hi Hz; -1 when flat. */
    double peakBin(double lo, double hi, double* magnitude = nullptr) const;
};
