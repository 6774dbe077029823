#pragma once

// Sine libraries that listening tests install in the plug-in's soundsource folder, and sampled layers
// that play them; SoundFonts that tests install in its SoundFonts folder.

#include "tools/vst3-host/tests/HostTestSupport.h"

#include <functional>
#include <string>
#include <vector>

class KestrinEngine;

/**
    A sine library: its folder name, the sine's frequency and the root key of its sample. With loudHz above 0
    its instrument has two velocity stacks: hz for velocities 1..63, loudHz for 64..127.
*/
struct SineLibrary
{
    const char* name;
    double hz;
    int rootKey;
    double loudHz = 0.0;
};

/**
    Installs the libraries in the plug-in's soundsource folder before the first instance of the program
    starts, as a user installs a library before opening the host: the one sample database of the
    process scans that folder when its first client registers. Only when a test of suite runs. Call at
    namespace scope (it registers a test environment).
*/
::testing::Environment* installSineLibrariesFor(const char* suite, std::vector<SineLibrary> libraries);

/**
    Calls write with the plug-in's SoundFonts folder (created) before the first instance of the program starts,
    as a user installs SoundFonts before opening the host; only when a test of suite runs. Call at namespace
    scope (it registers a test environment).
*/
::testing::Environment* installSoundFontsFor(const char* suite, std::function<void(const std::string& folder)> write);

/** Layer A of part plays the multisample of library (at unity gain) with the listening sine's envelope. */
void makeSampledLayer(KestrinEngine& part, const SineLibrary& library);

/** Loads library's multisample into slot (0 main, 1 release) of layer A at once, so that the multi names it
    and no load outlives the setup. */
void loadSineLibrarySlot(KestrinEngine& part, const SineLibrary& library, int slot);

/**
    Waits (up to 20 s) until the instance plays the soundsource of every channel: loads run in the
    background after the multi or state arrives. channels[i] is the library that channel i plays (null:
    none). Each try plays the root key of a channel not heard yet and listens for its sine; the voices
    have ended when the call returns.
*/
::testing::AssertionResult waitUntilSampledLayersPlay(Vst3HostPlugin& plugin,
                                                      const std::vector<const SineLibrary*>& channels);
