#pragma once

// Measuring what the plug-in plays: instances started with a multi written by the engine's own code,
// state round trips through a second instance, and measures of the rendered audio (level, pitch,
// spectrum, stereo image) that tests compare against what a setting should do.

#include "tools/vst3-host/Vst3HostPlugin.h"
#include "tools/vst3-host/Vst3HostRender.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class KestrinMasterEngine;

/** Sample rate and block size of the listening tests. */
constexpr double kListenRate = 48000.0;
constexpr int kListenBlock = 512;

/** Sets up a master engine's multi before it is written as the default multi. */
using MultiSetup = std::function<void(KestrinMasterEngine&)>;

/**
    Creates and sets up an instance (48 kHz, 512-frame blocks) that starts with the multi that setup
    makes, written as the user's default multi by the engine's own code; the file is removed again once
    the instance has loaded it.
*/
::testing::AssertionResult startWithMulti(Vst3HostPlugin& plugin, const MultiSetup& setup);

/**
    Loads the multi that setup makes into plugin as a host restores a project saved by an older version:
    the engine's chunk of that multi, without the state stream's framing, through setState. Creates the
    instance first when it has none; sets it up (at rate, 512-frame blocks) afterwards. An instance can
    load one multi after another this way.
*/
::testing::AssertionResult loadMulti(Vst3HostPlugin& plugin, const MultiSetup& setup, double rate = kListenRate);

/** Writes master's multi as the user's default multi; path is set to the file. */
::testing::AssertionResult writeDefaultMulti(KestrinMasterEngine& master, std::string& path);

/**
    Creates and sets up an instance (48 kHz, 512-frame blocks) that starts with the default multi
    written to path, and removes the file once the instance has loaded it.
*/
::testing::AssertionResult startWithDefaultMulti(Vst3HostPlugin& plugin, const std::string& path);

/** Saves from's state and restores it into into, a created instance that is then set up at rate. */
::testing::AssertionResult restoreInto(Vst3HostPlugin& from, Vst3HostPlugin& into, double rate = kListenRate);

/**
    The context of a host whose transport plays at tempo in numerator/4 time at the listening rate, giving
    its song position in quarter notes (projectTimeMusic, which the caller sets for each block).
*/
Steinberg::Vst::ProcessContext playingTransport(double tempo, int numerator);

/** The host parameter that carries MIDI controller (or kPitchBend, kAfterTouch) of a channel; -1 when none. */
int midiControllerParameter(Vst3HostPlugin& plugin, int channel, int controller);

/** Frames in one second of audio at the listening rate, as a count. */
inline size_t framesOf(double seconds) { return static_cast<size_t>(seconds * kListenRate); }

/** Root-mean-square level of count frames from frame from (clipped to the signal). */
double rmsLevel(const std::vector<float>& signal, size_t from, size_t count);

/** Root-mean-square levels of consecutive windows of window frames over the whole signal. */
std::vector<double> levelCurve(const std::vector<float>& signal, size_t window);

/** Level in dB (20 log10), with -200 for silence. */
double toDecibels(double level);

/**
    Magnitude spectrum of count frames from frame from, Hann-windowed, zero-padded to the next power of
    two; bin k is at k x rate / size. size is set to the transform length.
*/
std::vector<double> magnitudeSpectrum(const std::vector<float>& signal, size_t from, size_t count,
                                      size_t& size);

/** The strongest frequency in count frames from from (Hz), refined by parabolic interpolation. */
double dominantFrequency(const std::vector<float>& signal, size_t from, size_t count, double rate = kListenRate);

/** Spectral centroid (Hz) of count frames from from: where the energy of the spectrum lies on average. */
double spectralCentroid(const std::vector<float>& signal, size_t from, size_t count, double rate = kListenRate);

/** Energy (dB) of each band between consecutive edges (Hz) in count frames from from, per frame. */
std::vector<double> bandLevels(const std::vector<float>& signal, size_t from, size_t count, double rate,
                               const std::vector<double>& edges);

/** Share (0..1) of the spectrum's energy between lo and hi Hz, in count frames from from. */
double bandEnergyShare(const std::vector<float>& signal, size_t from, size_t count, double lo, double hi,
                       double rate = kListenRate);

/** Stereo balance of count frames from from: (R - L) / (R + L) of the two levels, -1 left .. +1 right. */
double stereoBalance(const Vst3HostRenderResult& audio, size_t from, size_t count);

/** Correlation (-1..1) of the left and right channels over count frames from from: 1 for a centred
    mono image, falling as the image widens; 0 when a channel is silent. */
double stereoCorrelation(const Vst3HostRenderResult& audio, size_t from, size_t count);

/** The pitch curve of a signal: dominant frequency of consecutive windows of window frames. */
std::vector<double> pitchCurve(const std::vector<float>& signal, size_t window, double rate = kListenRate);

/**
    The onset of a note expected near frame expected: the first sample that sounds after the quiet
    before it, searched from within before frames ahead of it to after frames past it; the end of the
    search when none sounds.
*/
size_t onsetNear(const std::vector<float>& audio, size_t expected, size_t before, size_t after);

/** Frames where a click starts: the first frame above a third of the peak after at least 1000 quieter frames. */
std::vector<size_t> clickOnsets(const std::vector<float>& audio);

/** Holds key 60 on channel for frames at tempo in 2/4 on a playing transport, then lets it go into 0.3 s of
    quiet; answers the left output. */
std::vector<float> playHeldKey(Vst3HostPlugin& plugin, int channel, double tempo, size_t frames);

/**
    Writes two stereo 32-bit impulse files with sox into folder: "Click.wav", a 0.5 ms noise burst (the same
    noise every time), about flat, and "<brightName>.wav", a windowed 6 kHz burst that lets almost nothing of
    A4 through (brightName may name a subfolder, which must exist). False when sox fails or is missing.
*/
bool writeClickAndBrightImpulses(const std::string& folder, const std::string& brightName = "Bright");

/** A few quiet blocks: a freshly loaded instance renders its first block silent while the load settles. */
void settleAfterLoad(Vst3HostPlugin& plugin);

/** Renders blocks (10 ms apart) until done answers true; false after 500 blocks or a refused block. */
bool renderUntil(Vst3HostPlugin& plugin, const std::function<bool()>& done);

/** Renders blocks until the left output is silent, at most 5 s; false when it never is. */
bool renderOutTail(Vst3HostPlugin& plugin);

/** Settles, holds A4 (velocity 0.8) on channel 0 for 0.6 s and answers the left output's level (dB) in each band
    (low and high edge, Hz) from 0.2 s to 0.5 s; the note is then released and rendered out. */
std::vector<double> heldA4BandLevels(Vst3HostPlugin& plugin, const std::vector<std::array<double, 2>>& bands);
