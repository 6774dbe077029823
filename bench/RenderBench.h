#pragma once

// What the render benchmarks share: a synthesized patch for a part, the spread of held voices over
// the parts, private data folders, a level measure for the sounding checks and the counters.

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace renderbench
{
/** Parts of a multi. */
constexpr int kParts = 8;
/** A part whose level (RMS) stays below this counts as silent... */
constexpr double kSoundingLevel = 1.0e-3;
/** ...and one above this (or not finite) as running away. */
constexpr double kRunawayLevel = 10.0;

/** The plug-in bundle: NIMBRA_VST3_BUNDLE, else Nimbra.vst3 in the build folder above the program's. */
inline std::string bundlePath()
{
    if (const char* path = std::getenv("NIMBRA_VST3_BUNDLE")) return path;
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string folder = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    folder = folder.substr(0, folder.find_last_of('/'));
    return folder.substr(0, folder.find_last_of('/')) + "/Nimbra.vst3";
}

/** Whether a part's level is that of a sounding part: neither silent nor running away. */
inline bool isSoundingLevel(double level)
{
    return level >= kSoundingLevel && level <= kRunawayLevel; // false for NaN too
}

/**
    Layer A of part plays a band-limited saw through a low-pass filter with an ADSR amplitude
    envelope (sustain 0.7); the other layers are off. variant (0..7) picks the filter type, cutoff,
    resonance, pan and a little pulse shape, so the parts of a multi differ.
*/
inline void makeSynthPatch(SynthEngine& part, int variant)
{
    static constexpr int kLowPassTypes[kParts] = {1, 8, 23, 2, 24, 26, 1, 8};
    const int v = variant % kParts;
    for (int layer = 0; layer < 4; ++layer)
    {
        const int b = kLayerBase + kLayerStride * layer;
        const struct
        {
            int id;
            float value;
        } settings[] = {{196, layer == 0 ? 1.0f : 0.0f},     // layer on
                        {0, intToParam(0)},                  // saw/square, saw at shape 0
                        {14, 0.05f * float(v % 3)},          // shape
                        {1, 0.75f},                          // level
                        {11, 0.3f + 0.05f * float(v)},       // pan
                        {6, 0.5f},                           // coarse tune centred
                        {7, 0.5f},                           // fine tune centred
                        {19, intToParam(2)},                 // key tracking
                        {9, intToParam(24)},                 // no semitone shift
                        {300, 1.0f},                         // filter module on
                        {312, intToParam(1)},                // filter 1 on
                        {313, intToParam(kLowPassTypes[v])}, // filter 1 type
                        {303, 0.6f + 0.03f * float(v)},      // cutoff
                        {304, 0.2f + 0.04f * float(v)},      // resonance
                        // Mix, variant and filter 1's cutoff, resonance and variant offsets
                        // at their middle, the module's gain at unity.
                        {302, 0.5f},
                        {311, 0.5f},
                        {314, 0.5f},
                        {315, 0.5f},
                        {316, 0.5f},
                        {331, 0.75f}};
        for (const auto& s : settings)
            part.setParameter(b + s.id, s.value);
        // Attack, hold, decay, sustain, release as the envelope editor's summary controls.
        part.buildEnvelopeFromSummary(b + 166, 0.1f, 0.0f, 0.3f, 0.7f, 0.3f, 2);
    }
    part.setParameter(kLayerBase + 12, intToParam(2)); // no octave shift
    part.setParameter(2499, 0.75f);                    // engine gain
    part.setParameter(2496, intToParam(63));           // polyphony
}

/** Every part of master plays makeSynthPatch (variant: its index), part i on output pair i + 1. */
inline void makeSynthMulti(KestrinMasterEngine& master)
{
    for (int i = 0; i < kParts; ++i)
    {
        makeSynthPatch(*static_cast<KestrinEngine*>(master.getPart(i)), i);
        master.setParameter(ZuzavUvivurEngine::kOutputId + i, intToParam(i + 1));
    }
}

/**
    Writes the user's default multi, made by makeSynthMulti, that new masters and plug-in instances
    start with (call useTemporaryDataFolders first). Empty on success, else what failed.
*/
inline std::string writeDefaultSynthMulti()
{
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    makeSynthMulti(master);
    XjString path;
    master.getDefaultMultiPath(path, 0);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path.getText()).parent_path(), ignored);
    const int saved = master.saveMultiToFile(path.getText(), nullptr, false);
    master.cleanup();
    return saved == 1 ? std::string() : std::string("default multi not saved to ") + path.getText();
}

/** Starts master as the plug-in starts an instance: initialised, then the user's default multi
    (written by writeDefaultSynthMulti) read. False when the multi was not read. */
inline bool startWithDefaultMulti(KestrinMasterEngine& master, float rate, int maximumFrames)
{
    master.initialize(nullptr);
    master.setSampleRate(rate);
    master.setMaximumBlockSize(maximumFrames);
    return master.loadDefaultMulti(0) == 1;
}

/** Queues a note-on of key at velocity at the start of the part's next block. */
inline void noteOn(SynthEngine& part, int key, int velocity = 100)
{
    Vst2::VstMidiEvent midi{};
    midi.type = Vst2::kVstMidiType;
    midi.byteSize = sizeof(midi);
    midi.midiData[0] = static_cast<char>(0x90);
    midi.midiData[1] = static_cast<char>(key);
    midi.midiData[2] = static_cast<char>(velocity);
    Vst2::VstEvent event;
    std::memcpy(&event, &midi, sizeof(event));
    part.queueEvent(event, 0, nullptr);
}

/** Held voices of part when voices are spread over the parts as evenly as they go. */
inline int voicesOfPart(int voices, int part)
{
    return voices / kParts + (part < voices % kParts ? 1 : 0);
}

/** The key of held voice v of a part: a cluster from E2 upwards. */
inline int keyOfVoice(int v)
{
    return 40 + v;
}

/** Root-mean-square level of both channels of frames samples. */
inline double stereoLevel(const float* left, const float* right, int frames)
{
    double sum = 0.0;
    for (int i = 0; i < frames; ++i)
        sum += double(left[i]) * left[i] + double(right[i]) * right[i];
    return frames > 0 ? std::sqrt(sum / (2.0 * frames)) : 0.0;
}

/**
    Points XDG_DATA_HOME and XDG_CACHE_HOME at a new temporary folder, removed at exit, so the
    engine's preferences, logs and default multi neither read nor touch the user's folders.
    Returns the folder (empty when none could be made: nothing is set then); later calls return
    the same one.
*/
inline const std::string& useTemporaryDataFolders()
{
    // Never destroyed: the exit handler still reads it.
    static const std::string* folder = []
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-bench-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        auto* base = new std::string(made != nullptr ? made : "");
        if (base->empty()) return base;
        std::filesystem::create_directories(*base + "/data");
        std::filesystem::create_directories(*base + "/cache");
        setenv("XDG_DATA_HOME", (*base + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (*base + "/cache").c_str(), 1);
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(useTemporaryDataFolders(), ignored);
            });
        return base;
    }();
    return *folder;
}

/** Renders one block of frames of every part, alone (no master around it), into its own bundle. */
inline void renderEachPart(std::vector<std::unique_ptr<SynthEngine>>& parts,
                           std::vector<std::unique_ptr<XjAudioBufferStereoBundle>>& bundles, int frames)
{
    for (size_t p = 0; p < parts.size(); ++p)
    {
        XjAudioBufferStereoBundle* list[1] = {bundles[p].get()};
        bundles[p]->resizeAndClear(frames);
        parts[p]->render(list, frames, 1, nullptr, 1.0f, 0.5f, 0, 0);
    }
}

/** Empty when every part holds notes notes and its last block (of renderEachPart) is heard; else what is wrong. */
inline std::string checkEachPart(const std::vector<std::unique_ptr<SynthEngine>>& parts,
                                 const std::vector<std::unique_ptr<XjAudioBufferStereoBundle>>& bundles, int notes)
{
    for (size_t p = 0; p < parts.size(); ++p)
    {
        const std::string name = "part " + std::to_string(p + 1);
        if (parts[p]->countSoundingNotes() != notes) return name + " does not hold its notes";
        const XjAudioBuffer& block = *bundles[p]->block(0);
        if (!isSoundingLevel(stereoLevel(block.left(), block.right(), int(block.frameCount))))
            return name + " does not sound";
    }
    return {};
}

/** CPU seconds of the whole process (every thread) so far. */
inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1.0e-9 * double(t.tv_nsec);
}

/**
    The render counters: "voices" held, "cpu_ms_per_voice_s" (milliseconds of CPU per second of
    one voice; set only with voices) and "realtime_factor" (seconds of audio rendered per second of
    CPU: above 1 keeps up with real time).
*/
inline void setRenderCounters(benchmark::State& state, int voices, double audioSeconds, double cpuSeconds)
{
    state.counters["voices"] = voices;
    if (voices > 0 && audioSeconds > 0.0)
        state.counters["cpu_ms_per_voice_s"] = 1000.0 * cpuSeconds / (audioSeconds * voices);
    state.counters["realtime_factor"] = cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0;
}
} // namespace renderbench
