// The cost of one voice, ours against a plain hand-written one, at 48 kHz.
//
// Ours: held notes of a synthesized patch (saw through the linear state-variable low-pass, "LPF Crisp
// 12db", with an ADSR amplitude envelope) through the real part engine, 32 notes to a part, as many
// parts as the notes need; every part plays the same keys. Plain: a wavetable saw, a 2-pole
// state-variable low-pass and a linear ADSR per voice, panned into a stereo block. Both report
// "cpu_ms_per_voice_s": milliseconds of CPU per second of one voice. Arguments: voices held and the
// host block size in frames.
//
// The timed blocks start once every held note's envelopes rest on their held level (the amplitude
// envelope's decay and the layer's filter envelope take about 7 s), so every voice count times the
// same state of the voice: a held, sustained note, as the plain voice and the FluidSynth script do.
// Timed earlier, a short run would time the moving envelopes and a long one mostly the resting ones.
// The engine is made once per argument set and kept across the benchmark's runs.
//
// Beside the plain figure, "cpu_ms_per_voice_s_over_idle" is (CPU of the N held voices - CPU of the
// same parts holding no notes, as many blocks) / N voice-seconds: the voice's own cost, without the
// parts' fixed work per block (part modulation, layer and part output stages), which the plain figure
// spreads over the voices and so shows most at 1 voice.
//
// Unison: eight notes of our patch with an eight-voice unison against eight groups of eight plain
// voices, each reporting "cpu_ms_per_note_s" (one note = eight voices).
//
// The engine cases fail when a held note stops sounding or the output is silent, before or after the
// timed blocks.

#include "bench/RenderBench.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjLayeredNote.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace renderbench;

namespace
{
constexpr float kRate = 48000.0f;
/** Held notes of one part. */
constexpr int kNotesPerPart = 32;
/** Blocks of 512 frames rendered before the keys go down. */
constexpr int kSettleBlocks = 30;
/** At most this many blocks of 512 frames (about 20 s) wait for the held notes' envelopes to rest. */
constexpr int kMaxRestBlocks = 1900;
/** The patch variant of makeSynthPatch whose filter is the linear state-variable low-pass. */
constexpr int kSvfVariant = 2;

/** Parts of the real engine holding notes of the saw patch, rendered block by block. */
class EngineVoices
{
public:
    /** notes held in all, spread 32 to a part over partCount parts; unison 8 on layer A when asked. */
    EngineVoices(int notes, int partCount, int blockFrames, bool unison) : frames(blockFrames), unisonOn(unison)
    {
        registerBuiltEffectUnits();
        for (int p = 0; p < partCount; ++p)
        {
            auto part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base,
                                                      false, 4);
            part->setSampleRate(kRate);
            makeSynthPatch(*part, kSvfVariant);
            if (unison)
            {
                part->setParameter(kLayerBase + 26, 1.0f);          // voice multiplier on
                part->setParameter(kLayerBase + 25, intToParam(0)); // of the unison kind
                part->setParameter(kLayerBase + 95, 1.0f);          // eight voices
            }
            parts.push_back(std::move(part));
            bundles.push_back(std::make_unique<XjAudioBufferStereoBundle>());
        }
        settle(512);
        for (int v = 0; v < notes; ++v)
            noteOn(*parts[size_t(v / kNotesPerPart)], keyOfVoice(v % kNotesPerPart));
        settle(512);
        held = notes;
        const int keep = frames;
        frames = 512;
        for (int b = 0; b < kMaxRestBlocks && !envelopesRest(); ++b)
            render();
        frames = keep;
    }

    /** Whether these are the arguments this was made with. */
    bool madeFor(int notes, int partCount, int blockFrames, bool withUnison) const
    {
        return held == notes && int(parts.size()) == partCount && frames == blockFrames && unisonOn == withUnison;
    }

    void render()
    {
        for (size_t p = 0; p < parts.size(); ++p)
        {
            XjAudioBufferStereoBundle* list[1] = {bundles[p].get()};
            bundles[p]->resizeAndClear(frames);
            parts[p]->render(list, frames, 1, nullptr, 1.0f, 0.5f, 0, 0);
        }
    }

    /** Empty when every held note sounds and every part is heard, else what is wrong. */
    std::string check() const
    {
        int sounding = 0;
        for (size_t p = 0; p < parts.size(); ++p)
        {
            sounding += parts[p]->countSoundingNotes();
            const XjAudioBuffer& block = *bundles[p]->block(0);
            if (!isSoundingLevel(stereoLevel(block.left(), block.right(), int(block.frameCount))))
                return "part " + std::to_string(p + 1) + " does not sound";
        }
        if (sounding != held) return std::to_string(sounding) + " of " + std::to_string(held) + " notes sound";
        if (!envelopesRest()) return "the held notes' envelopes still move";
        return {};
    }

    /** Whether the amplitude and filter envelopes of every started layer of every sounding note rest (a
        layer's filter envelope runs even when it modulates nothing). */
    bool envelopesRest() const
    {
        const auto rests = [](const MultiModeEnvelope& e) { return e.envelope.segment >= e.envelope.lastSegment(); };
        for (const auto& part : parts)
            for (const Link* l = part->firstSoundingNote(); l != nullptr; l = l->next)
            {
                const auto& note = *static_cast<const XjLayeredNote*>(l);
                for (int i = 0; i < note.layerCount; ++i)
                    if (note.layerActive[i] != 0 && (!rests(note.ampEnv[i]) || !rests(note.filterEnv[i])))
                        return false;
            }
        return true;
    }

    float firstSample() const { return bundles[0]->block(0)->left()[0]; }

private:
    void settle(int blockFrames)
    {
        const int keep = frames;
        frames = blockFrames;
        for (int b = 0; b < kSettleBlocks; ++b)
            render();
        frames = keep;
    }

    int frames;
    bool unisonOn;
    int held = 0;
    std::vector<std::unique_ptr<SynthEngine>> parts;
    std::vector<std::unique_ptr<XjAudioBufferStereoBundle>> bundles;
};

/** The parts that notes held take, 32 to a part. */
int partsFor(int notes)
{
    return (notes + kNotesPerPart - 1) / kNotesPerPart;
}

/** The engine for these arguments in kept: the one of the last call when they match (its notes rest), else a new one. */
EngineVoices& engineFor(std::unique_ptr<EngineVoices>& kept, int notes, int partCount, int blockFrames, bool unison)
{
    if (kept == nullptr || !kept->madeFor(notes, partCount, blockFrames, unison))
    {
        kept.reset();
        kept = std::make_unique<EngineVoices>(notes, partCount, blockFrames, unison);
    }
    return *kept;
}

EngineVoices& heldEngineFor(int notes, int blockFrames, bool unison)
{
    static std::unique_ptr<EngineVoices> kept;
    return engineFor(kept, notes, partsFor(notes), blockFrames, unison);
}

/** CPU seconds of one block of partCount parts of the patch that hold no notes (the mean of blocks blocks). */
double idleBlockSeconds(int partCount, int blockFrames, int64_t blocks)
{
    static std::unique_ptr<EngineVoices> kept;
    EngineVoices& idle = engineFor(kept, 0, partCount, blockFrames, false);
    blocks = std::max<int64_t>(blocks, 1);
    const double cpuStart = processCpuSeconds();
    for (int64_t b = 0; b < blocks; ++b)
    {
        idle.render();
        benchmark::DoNotOptimize(idle.firstSample());
    }
    return (processCpuSeconds() - cpuStart) / double(blocks);
}

/** Times render over the state's iterations; returns the CPU seconds, or a negative value on failure. */
double timeEngine(benchmark::State& state, EngineVoices& voices)
{
    std::string error = voices.check();
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return -1.0;
    }
    const double cpuStart = processCpuSeconds();
    for (auto _ : state)
    {
        voices.render();
        benchmark::DoNotOptimize(voices.firstSample());
    }
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    error = voices.check();
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return -1.0;
    }
    return cpuSeconds;
}

/** Args: voices held, block frames. */
void BM_OurVoice(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const double cpu = timeEngine(state, heldEngineFor(voices, frames, false));
    if (cpu < 0.0) return;
    const double audioSeconds = double(state.iterations()) * frames / kRate;
    setRenderCounters(state, voices, audioSeconds, cpu);
    // The same parts without notes, as many blocks: what the voices add to the parts' own work.
    const double idle = idleBlockSeconds(partsFor(voices), frames, int64_t(state.iterations())) *
                        double(state.iterations());
    state.counters["cpu_ms_per_voice_s_over_idle"] = 1000.0 * (cpu - idle) / (audioSeconds * voices);
}

//==============================================================================
/** A single-cycle band-limited saw of 2048 points, read with linear interpolation. */
struct SawTable
{
    static constexpr int kLength = 2048;
    static constexpr int kHarmonics = 64;

    SawTable()
    {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i <= kLength; ++i)
        {
            double sum = 0.0;
            for (int h = 1; h <= kHarmonics; ++h)
                sum += std::sin(2.0 * pi * h * i / kLength) / h;
            table[i] = float(-sum * 2.0 / pi);
        }
    }

    float table[kLength + 1];
};

/** Wavetable saw, one-pass 2-pole state-variable low-pass, linear ADSR, constant pan. */
struct PlainVoice
{
    void start(float frequency, float cutoffHz, float resonance, float pan, float gain)
    {
        increment = frequency * float(SawTable::kLength) / kRate;
        f = 2.0f * std::sin(3.14159265f * cutoffHz / kRate);
        q = 2.0f - 2.0f * resonance;
        gainLeft = gain * std::sqrt(1.0f - pan);
        gainRight = gain * std::sqrt(pan);
        attackStep = 1.0f / (0.1f * kRate);
        decayStep = (1.0f - sustain) / (0.3f * kRate);
        stage = 0;
    }

    void render(const SawTable& saw, float* left, float* right, int n)
    {
        for (int k = 0; k < n; ++k)
        {
            const int i = int(phase);
            const float frac = phase - float(i);
            const float x = saw.table[i] + frac * (saw.table[i + 1] - saw.table[i]);
            phase += increment;
            if (phase >= float(SawTable::kLength)) phase -= float(SawTable::kLength);

            if (stage == 0)
            {
                level += attackStep;
                if (level >= 1.0f) level = 1.0f, stage = 1;
            }
            else if (stage == 1)
            {
                level -= decayStep;
                if (level <= sustain) level = sustain, stage = 2;
            }

            lp += f * bp;
            const float hp = x - lp - q * bp;
            bp += f * hp;

            const float y = lp * level;
            left[k] += y * gainLeft;
            right[k] += y * gainRight;
        }
    }

    float phase = 0.0f, increment = 0.0f;
    float lp = 0.0f, bp = 0.0f, f = 0.0f, q = 2.0f;
    float level = 0.0f, attackStep = 0.0f, decayStep = 0.0f, sustain = 0.7f;
    float gainLeft = 0.7f, gainRight = 0.7f;
    int stage = 0;
};

/** Plain voices rendered into one stereo block of the host block size. */
struct PlainVoices
{
    PlainVoices(int count, int blockFrames, int unison) : frames(blockFrames), voices(size_t(count * unison))
    {
        for (int v = 0; v < count; ++v)
            for (int u = 0; u < unison; ++u)
            {
                const float key = float(keyOfVoice(v % kNotesPerPart)) + 0.1f * float(u) - 0.35f * float(unison > 1);
                const float hz = 440.0f * std::pow(2.0f, (key - 69.0f) / 12.0f);
                voices[size_t(v * unison + u)].start(hz, 4000.0f, 0.3f, 0.4f, 1.0f / float(count * unison));
            }
        left.resize(size_t(frames));
        right.resize(size_t(frames));
    }

    void render()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        for (auto& voice : voices)
            voice.render(saw, left.data(), right.data(), frames);
    }

    int frames;
    SawTable saw;
    std::vector<PlainVoice> voices;
    std::vector<float> left, right;
};

double timePlain(benchmark::State& state, PlainVoices& plain)
{
    for (int b = 0; b < 100; ++b)
        plain.render();
    const double cpuStart = processCpuSeconds();
    for (auto _ : state)
    {
        plain.render();
        benchmark::DoNotOptimize(plain.left[0]);
    }
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    if (!isSoundingLevel(stereoLevel(plain.left.data(), plain.right.data(), plain.frames)))
    {
        state.SkipWithError("the plain voices do not sound");
        return -1.0;
    }
    return cpuSeconds;
}

/** Args: voices, block frames. */
void BM_PlainVoice(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    PlainVoices plain(voices, frames, 1);
    const double cpu = timePlain(state, plain);
    if (cpu >= 0.0) setRenderCounters(state, voices, double(state.iterations()) * frames / kRate, cpu);
}

//==============================================================================
constexpr int kUnisonNotes = 8;
constexpr int kUnisonFrames = 256;

void setNoteCounter(benchmark::State& state, double cpuSeconds)
{
    const double audioSeconds = double(state.iterations()) * kUnisonFrames / kRate;
    state.counters["notes"] = kUnisonNotes;
    state.counters["cpu_ms_per_note_s"] = 1000.0 * cpuSeconds / (audioSeconds * kUnisonNotes);
}

void BM_OurUnison8(benchmark::State& state)
{
    const double cpu = timeEngine(state, heldEngineFor(kUnisonNotes, kUnisonFrames, true));
    if (cpu >= 0.0) setNoteCounter(state, cpu);
}

void BM_PlainEightVoices(benchmark::State& state)
{
    PlainVoices plain(kUnisonNotes, kUnisonFrames, 8);
    const double cpu = timePlain(state, plain);
    if (cpu >= 0.0) setNoteCounter(state, cpu);
}

void voiceArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"voices", "block"});
    for (int voices : {1, 32, 256})
        b->Args({voices, 256});
    for (int frames : {32, 64})
        b->Args({256, frames});
    b->Unit(benchmark::kMicrosecond);
}
} // namespace

BENCHMARK(BM_OurVoice)->Apply(voiceArgs);
BENCHMARK(BM_PlainVoice)->Apply(voiceArgs);
BENCHMARK(BM_OurUnison8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainEightVoices)->Unit(benchmark::kMicrosecond);
