#pragma once

// Tables of listening cases played through the plug-in: up to eight cases share one multi, each on its
// own part and MIDI channel, and are heard from the instance that loaded the multi and again from a
// fresh instance that restored its saved state. Also the small patches and measures the tables share.

#include "tools/vst3-host/tests/ListeningSupport.h"

#include <functional>
#include <vector>

class KestrinEngine;

/** Sets up one part of a multi. */
using PartSetup = std::function<void(KestrinEngine&)>;

/** One case of a table: how its part is set up and what is played on it. */
struct ListenCase
{
    /** Sets up the part that plays the case. */
    PartSetup setup;
    /** The notes, in frames from the start of the case; their channel is the case's (case i, channel i). */
    std::vector<Vst3HostNote> notes;
    /** The channel's pitch-bend position through the case: 0 full down, 0.5 centre, 1 full up. */
    double pitchBend = 0.5;
};

/** What one case played: its span of the render before and after the state round trip. */
struct ListenedCase
{
    Vst3HostRenderResult before;
    Vst3HostRenderResult after;
};

/** One of the two renders of a case, named for the messages, so that both are checked alike. */
struct HeardRender
{
    const char* name;
    const Vst3HostRenderResult& audio;
};

/** The render before the state round trip and the render after it. */
std::vector<HeardRender> bothRenders(const ListenedCase& heard);

/**
    Creates and sets up an instance that starts with a multi whose part i is set up by parts[i] (up to
    eight); the others keep their defaults. The multi is written by one master kept for the whole
    test program, returned to its first state before each multi.
*/
::testing::AssertionResult startWithParts(Vst3HostPlugin& plugin, const std::vector<PartSetup>& parts);

/**
    Puts up to eight cases into one multi (case i on part i, which listens on MIDI channel i), plays
    them one after the other, span frames each, from the instance that loaded the multi; then saves its
    state, restores it into a fresh instance and plays the same again. heard gets one entry per case.
    The cases start after a few silent blocks, in which a fresh instance finishes applying its multi.
*/
::testing::AssertionResult listenBeforeAndAfterRestore(const std::vector<ListenCase>& cases, int span,
                                                       std::vector<ListenedCase>& heard);

/** Makes an instance ready to play its cases, once it has its multi or restored state. */
using ReadyCheck = std::function<::testing::AssertionResult(Vst3HostPlugin&)>;

/**
    As above; ready runs on each instance before it plays, e.g. to wait for what it loads in the
    background, and its failure ends the listening.
*/
::testing::AssertionResult listenBeforeAndAfterRestore(const std::vector<ListenCase>& cases, int span,
                                                       std::vector<ListenedCase>& heard, const ReadyCheck& ready);

/** A table of cases heard once, when a test first asks, for all the tests that read it. */
class SharedListening
{
public:
    /** ready, when given, runs on each instance before it plays (see listenBeforeAndAfterRestore). */
    SharedListening(std::function<std::vector<ListenCase>()> makeCases, int span, ReadyCheck ready = {})
        : makeCases(std::move(makeCases)), span(span), ready(std::move(ready))
    {
    }
    /** Plays the cases on the first call; heard points to them, or is null when they could not be played. */
    ::testing::AssertionResult hear(const std::vector<ListenedCase>*& heard);

private:
    std::function<std::vector<ListenCase>()> makeCases;
    int span;
    ReadyCheck ready;
    bool played = false;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    std::vector<ListenedCase> cases;
};

/** Frames from the start of a case, as a note's start or length. */
inline int framesAt(double seconds) { return static_cast<int>(framesOf(seconds)); }

/**
    Sets the amplitude (filter = false) or filter envelope of layer A from the summary values attack,
    decay, sustain and release (no hold) and simplifies it to its attack, decay and release segments.
*/
void setLayerEnvelope(KestrinEngine& part, bool filter, float attack, float decay, float sustain, float release);

/** Layer A plays a sine at the key's pitch with full level, no velocity response and a short release. */
void makeListeningSine(KestrinEngine& part);

/** As makeListeningSine, with a saw (the bright "Sawsquare Thin" waveform at its saw shape). */
void makeListeningSaw(KestrinEngine& part);

/** As makeListeningSine, with white noise (every note starts the same noise). */
void makeListeningNoise(KestrinEngine& part);

/** Switches layer A's filter section on with filter 1 of type at the cutoff and resonance knobs. */
void setLayerFilter(KestrinEngine& part, int type, float cutoff, float resonance);

/** The frequency in Hz of a filter cutoff knob (0..1). */
double filterKnobHz(double knob);

/** The key's frequency in equal temperament (A4 = key 69 = 440 Hz). */
double keyHz(int key);

/** The largest absolute difference of two signals (a huge value when their lengths differ). */
double largestDifference(const std::vector<float>& a, const std::vector<float>& b);

/** A magnitude spectrum and its transform length, for reading the levels of single partials. */
struct Spectrum
{
    std::vector<double> magnitude;
    size_t size = 0;

    /** The spectrum of count frames from from, Hann-windowed. */
    Spectrum(const std::vector<float>& signal, size_t from, size_t count);
    /** The peak magnitude within two bins of frequency (Hz). */
    double peakAt(double frequency) const;
};

/** Band energy (sum of squared magnitudes) between lo and hi Hz. */
double bandEnergy(const Spectrum& spectrum, double lo, double hi);

/**
    The amplitude of a sine of the given frequency at every frame (0 at the two ends), from the signal
    and its quadrature: exact for a steady sine, and following its level as that changes.
*/
std::vector<double> sineAmplitude(const std::vector<float>& signal, double frequency);

/** The gain in dB at a partial's frequency: its level in filtered over its level in reference. */
double partialGainDb(const Spectrum& filtered, const Spectrum& reference, double frequency);
