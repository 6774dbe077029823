// The master render at 48 kHz in 512-frame blocks with the product's eight part engines. The master
// starts with a default multi written by the engine's own code: each part a synthesized patch (saw
// through a low-pass filter with an amplitude envelope), part i on MIDI channel i and output pair
// i + 1; part 3 also sends to aux 1. The case's voices are held,
// spread over the parts (at least one each); every part must be heard on its pair and every held
// voice must sound, before and after the timed blocks, or the case fails. The case with no voices
// is the same multi with no key held: the cost of the mixer, the racks and eight idle parts.

#include "bench/RenderBench.h"

#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterEventList.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace renderbench;

namespace
{
constexpr int kFrames = 512;
constexpr float kRate = 48000.0f;
/** Blocks rendered before the keys go down and again before the timed blocks (0.32 s each). */
constexpr int kSettleBlocks = 30;
/** Output pairs of the master: the main pair and one per part. */
constexpr int kPairs = 9;

SynthEngine& partOf(KestrinMasterEngine& master, int i)
{
    return *static_cast<KestrinEngine*>(master.getPart(i));
}

/** Writes the default multi once; false (the case skipped) when that failed. */
bool defaultMultiWritten(benchmark::State& state)
{
    static const std::string failure = useTemporaryDataFolders().empty()
                                           ? std::string("no temporary data folder")
                                           : writeDefaultSynthMulti();
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return failure.empty();
}

/** Empty when every part is heard on its pair and all voices sound, else what is wrong. */
std::string checkSounding(KestrinMasterEngine& master, float* const* outputs, int voices)
{
    int sounding = 0;
    for (int i = 0; i < kParts; ++i)
    {
        sounding += partOf(master, i).countSoundingNotes();
        const int pair = i + 1;
        const double level = stereoLevel(outputs[2 * pair], outputs[2 * pair + 1], kFrames);
        if (voices > 0 && !isSoundingLevel(level))
            return "part " + std::to_string(i + 1) + " plays at level " + std::to_string(level);
    }
    if (sounding != voices)
        return std::to_string(sounding) + " of " + std::to_string(voices) + " voices sound";
    return {};
}

/** Arg: voices held over the eight parts. */
void MasterRenderEightParts(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    if (!defaultMultiWritten(state)) return;
    KestrinMasterEngine master(nullptr);
    // Started as the plug-in starts an instance: with the user's default multi.
    master.initialize(nullptr);
    master.setSampleRate(kRate);
    master.setMaximumBlockSize(kFrames);
    if (master.loadDefaultMulti(0) != 1)
    {
        state.SkipWithError("default multi not loaded");
        return;
    }
    master.setParameter(ZuzavUvivurEngine::kAuxSendId + 4 * 2, 0.3f);
    master.waitForBackgroundJobs();

    std::vector<std::vector<float>> channels(2 * kPairs, std::vector<float>(kFrames));
    std::vector<float*> outputs;
    for (auto& channel : channels)
        outputs.push_back(channel.data());
    // The parts take the patches' parameters a share per block (polyphony among them), as they do
    // after a patch load; the keys go down once they all have.
    for (int b = 0; b < kSettleBlocks; ++b)
        master.processReplacing(nullptr, outputs.data(), kFrames);
    MasterEventList events;
    for (int i = 0; i < kParts; ++i)
        for (int v = 0; v < voicesOfPart(voices, i); ++v)
            events.addMidi(0x90 | i, keyOfVoice(v), 100, 0);
    master.processEvents(events.asVstEvents());
    for (int b = 0; b < kSettleBlocks; ++b)
        master.processReplacing(nullptr, outputs.data(), kFrames);
    std::string error = checkSounding(master, outputs.data(), voices);
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        master.cleanup();
        return;
    }

    const double cpuStart = processCpuSeconds();
    for (auto _ : state)
    {
        master.processReplacing(nullptr, outputs.data(), kFrames);
        benchmark::DoNotOptimize(outputs[2][0]);
    }
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    error = checkSounding(master, outputs.data(), voices);
    if (!error.empty())
        state.SkipWithError(error.c_str());
    else
        setRenderCounters(state, voices, static_cast<double>(state.iterations()) * kFrames / kRate,
                          cpuSeconds);
    master.cleanup();
}
BENCHMARK(MasterRenderEightParts)
    ->ArgName("voices")
    ->Arg(0)
    ->Arg(8)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMicrosecond);
} // namespace
