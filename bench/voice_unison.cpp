// The synthesized layer oscillator of a note with its detune unison bound as a note start binds it
// (configureLayerOscillator with the part's unison handles), at 48 kHz in 128-frame blocks: a saw at
// 220 Hz with the unison's voice control set for 2, 4 or 8 voices, and with no unison (1). A note
// starts at its full voice count; each case first renders until the count is at its target (the
// first block). A case fails when a note set up alike is silent, or (with unison) is no more than a
// scaled copy of the plain oscillator over the same frames: the detuned voices must be heard.
// "time_per_sample" is the cost of one output frame, "time_per_voice_sample" that cost shared over
// the voices (the unison renders its eight copies whatever the count, those at level 0 included).

#include "engine/modulation/ModMatrix.h"
#include "engine/voice/NoteWithFilters.h"
#include "foundation/ChoiceValues.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kFrames = 128;
/** Frames compared between a unison case and the plain oscillator. */
constexpr int kCompareFrames = 16384; // a few beats of the narrowest detune
/** Blocks the voice count may take to reach its target (a glide moves 0.01 of a voice per block). */
constexpr int kMaxSettleBlocks = 2000;

/** A note whose layer A is a synthesized saw, with the unison handles a part would hand it. */
struct UnisonNote
{
    explicit UnisonNote(int unisonVoices)
    {
        // The voices control v sets 6 v^2 + 2 voices.
        voices.base = unisonVoices > 1 ? std::sqrt(float(unisonVoices - 2) / 6.0f) : 0.0f;
        spread.base = 0.5f;
        wide.base = 0.0f; // the narrow spread law
        width.base = 0.7f;
        octave.base = intToParam(2); // no octave shift
        note->setNoteIdentity(57, 100);
        NoteOscillatorSetup setup[NoteWithFilters::kLayers];
        setup[0].kind = 1;
        setup[0].frequency = 220.0f;
        setup[0].waveform = 0;
        setup[0].phaseSync = 0.5f;
        note->synthOsc[0].reserveVoiceBank(); // as a part does for a layer with unison on
        note->assignOscillators(1, setup, nullptr, kRate);
        if (unisonVoices > 1)
        {
            NoteDetuneSetup detune;
            detune.voices = &voices;
            detune.spread = &spread;
            detune.wide = &wide;
            detune.width = &width;
            detune.octave = &octave;
            note->configureLayerOscillator(0, nullptr, &detune);
        }
    }

    SynthOsc& oscillator() { return note->synthOsc[0]; }
    bool isLayerSource() const { return note->layerOsc[0] == &note->synthOsc[0]; }
    void render() { oscillator().render(left, right, kFrames, 0.0f, 0.0f, 0.0f, 0, nullptr); }
    /** Renders until the unison's voice count has glided to its target: the blocks rendered, -1 when
        it does not arrive. */
    int settle()
    {
        const LinearRamp& count = oscillator().detuneUnison.voiceCount;
        for (int b = 1; b <= kMaxSettleBlocks; ++b)
        {
            render();
            if (count.current == count.target) return b;
        }
        return -1;
    }

    std::unique_ptr<NoteWithFilters> note = std::make_unique<NoteWithFilters>(0);
    ModTarget voices, spread, wide, width, octave;
    alignas(16) float left[kFrames] = {};
    alignas(16) float right[kFrames] = {};
};

/** The left channel of the next frames of a note. */
std::vector<float> capture(UnisonNote& note, int frames)
{
    std::vector<float> out;
    for (int done = 0; done < frames; done += kFrames)
    {
        note.render();
        out.insert(out.end(), note.left, note.left + kFrames);
    }
    return out;
}

/** Share of signal's energy that no scaled copy of reference explains (0: a scaled copy). */
double unexplainedShare(const std::vector<float>& signal, const std::vector<float>& reference)
{
    double sr = 0.0, rr = 0.0, ss = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        sr += double(signal[i]) * reference[i];
        rr += double(reference[i]) * reference[i];
        ss += double(signal[i]) * signal[i];
    }
    if (ss <= 0.0) return 0.0;
    const double scale = rr > 0.0 ? sr / rr : 0.0;
    return (ss - 2.0 * scale * sr + scale * scale * rr) / ss;
}

/**
    Empty when a note with this many unison voices sounds and (with unison) is more than a scaled copy of
    the plain oscillator over the same frames, else what is wrong.
*/
std::string checkHeard(int voices)
{
    UnisonNote unison(voices), plain(1);
    if (!unison.isLayerSource()) return "the note does not play its synthesized oscillator";
    const int blocks = voices > 1 ? unison.settle() : 0;
    if (blocks < 0) return "the unison voice count did not reach its target";
    for (int b = 0; b < blocks; ++b)
        plain.render();
    const std::vector<float> heard = capture(unison, kCompareFrames);
    double energy = 0.0;
    for (float x : heard)
        energy += double(x) * x;
    if (!(energy / kCompareFrames > 1.0e-4)) return "the oscillator is silent";
    // Measured: 0.6 and more with two voices; 0 when the voices are missing.
    if (voices > 1 && unexplainedShare(heard, capture(plain, kCompareFrames)) < 0.3)
        return "the unison voices are not heard";
    return {};
}

/** Arg: unison voices (1: no unison). */
void BM_SynthOscUnison(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const std::string error = checkHeard(voices);
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    UnisonNote unison(voices);
    if (voices > 1) unison.settle();
    for (auto _ : state)
    {
        unison.render();
        benchmark::DoNotOptimize(unison.left[0]);
    }
    state.counters["time_per_sample"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["time_per_voice_sample"] =
        benchmark::Counter(double(state.iterations()) * kFrames * voices,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_SynthOscUnison)->ArgName("voices")->Arg(1)->Arg(2)->Arg(4)->Arg(8);
