/*
 * Renders a layer source as one main kernel plus extra voices that the unison and organ engines
 * drive through the callback methods. startVoices must come first for a note: it takes the voice
 * bank, clears the handles and the multiplier, and records the start values that the voice kernels
 * use later. render then splits the output into chunks; in each, either the multiplier produces
 * the whole sound or the main kernel plays and one engine works on its output. Engines reach the
 * voice kernels through setVoicePhase, setVoiceFrequency and renderVoice, while renderValues and
 * spreadRendering carry what those calls have no arguments for.
 */
#include "engine/voice/SynthOsc.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/voice/VoiceMixerSettings.h"
#include "foundation/ChoiceValues.h"
#include "foundation/HotPath.h"

#include <cstring>
#include <vector>

namespace
{

// NaN fails the first comparison and becomes 0.
inline float clamp01(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// One subtraction is enough for the sum of two phases below 4096. The result may be slightly
// negative: 4095.5 becomes -0.5, which the kernel's renderBlock brings back to 4095.5 before it
// reads the table.
inline float reduceOnce(float p)
{
    return p > 4095.0f ? p - 4096.0f : p;
}

} // namespace

SynthOsc::SynthOsc() = default;

SynthOsc::~SynthOsc()
{
    // The source owns the bank through reservedBank alone; bank is a borrowed copy of the same
    // pointer and must not be deleted as well.
    delete reservedBank.load(std::memory_order_acquire);
}

void SynthOsc::reserveVoiceBank()
{
    if (reservedBank.load(std::memory_order_acquire) != nullptr) return;
    // The release store pairs with the acquire load in startVoices, so a note that sees the
    // pointer also sees a fully built bank.
    reservedBank.store(new SynthOscVoiceBank(), std::memory_order_release);
}

float SynthOsc::startVoices(float frequencyIn, float sampleRateIn, int waveform,
                            const UserWaveformBundleList* bundles, float startPhase, float phaseSyncIn,
                            float analog, float analogDepth, int fadeInMode, float smoothingSpeedIn,
                            const VoiceMixerSettings* spreadParams, int noteValidIn, const float* organParams,
                            int organTrigger, const TuningTable* organTuning)
{
    noteValid = noteValidIn;
    // Taken once per note: a bank reserved while a note sounds is not used until the next start.
    bank = reservedBank.load(std::memory_order_acquire);
    voicesHandle = spreadHandle = wideHandle = widthHandle = octaveHandle = nullptr;
    detuneUnison.reset(analog, analogDepth, phaseSyncIn);
    detuneUnison.source = this;
    phaseSync = phaseSyncIn;
    // bind resets phasesSet to 1, so it has to precede setSettings, which may set it to 0 to
    // request random start phases.
    spreadUnit.bind(this);
    spreadUnit.setSettings(spreadParams, phaseSyncIn);
    previousSpreadGain = -1.0f;
    multiplierEnabled = 0;
    mode = kModePlain;
    if (spreadParams != nullptr) mode = kModeSpread;
    organValues = organParams;
    if (organParams != nullptr)
    {
        mode = kModeOrgan;
        organ.start(this, organTrigger, organParams, organTuning, frequencyIn);
    }

    const UserWaveformBundle* first =
        bundles != nullptr && bundles->count > 0 ? bundles->entries[0] : nullptr;
    const float result =
        start(frequencyIn, sampleRateIn, waveform, first, startPhase, analog, fadeInMode, smoothingSpeedIn);

    voiceStart.frequency = frequencyIn;
    voiceStart.sampleRate = sampleRateIn;
    voiceStart.waveform = waveform;
    voiceStart.bundles = bundles;
    voiceStart.startPhase = startPhase;
    voiceStart.analog = analog;
    voiceStart.smoothingSpeed = smoothingSpeedIn;
    // The voices fade in at least as slowly as the main kernel was asked to: 0 and above become 2,
    // the kernel's full-length fade, and -1 becomes 1, the half-length one.
    voiceStart.fadeInMode = fadeInMode >= 1 ? 2 : fadeInMode + 2;

    if (bank != nullptr)
        for (int v = 0; v < kVoiceKernels; ++v)
        {
            // The voice kernels are only marked here and start at their first renderVoice. Their
            // phases must be zero by then, because renderVoice adds whatever they hold to the
            // start phase, and an earlier note's phase would leak in.
            bank->voices[v].phase = 0.0f;
            bank->voices[v].masterPhase = 0.0f;
            bank->voiceStarted[v] = 0;
        }
    return result;
}

void SynthOsc::enableVoiceMultiplier(const ModTarget* depth, const ModTarget* count,
                                     const ModTarget* stepChance, const ModTarget* walk,
                                     const ModTarget* glide, const ModTarget* fade, const ModTarget* gain,
                                     const ModTarget* interval, const ModTarget* phase,
                                     const ModTarget* spare, const ModTarget* gate, int stepMode,
                                     int pitchAccumulate, int phaseFollow, int voiceIndex)
{
    // Needs the bank that startVoices took, so call this after it; startVoices also switches the
    // multiplier off again for each new note.
    if (depth == nullptr || bank == nullptr)
    {
        multiplierEnabled = 0;
        return;
    }
    VoiceMultiplier& multiplier = bank->voiceMultiplier;
    multiplier.bindParameters(depth, count, stepChance, walk, glide, fade, interval, phase, spare, gate,
                              phaseFollow, voiceIndex);
    multiplier.setPitchStepMode(stepMode, 0, pitchAccumulate);
    multiplier.initVoices(this);
    multiplierGain = gain;
    mode = kModeMultiplier;
    multiplierEnabled = 1;
}

// Call after startVoices, which sets all five handles to null. The pointers are kept and read in
// later blocks, so the targets must outlive their use.
void SynthOsc::setDetuneHandles(const ModTarget* voicesIn, const ModTarget* spread, const ModTarget* wide,
                                const ModTarget* width, const ModTarget* octave)
{
    voicesHandle = voicesIn;
    spreadHandle = spread;
    wideHandle = wide;
    widthHandle = width;
    octaveHandle = octave;
}

NIMBRA_HOT_PATH void SynthOsc::render(float* left, float* right, int frames, float shape, float symmetry, float sync,
                      int hasFrequencyList, const float* frequencyList)
{
    // The extra engines work on blocks of at most 128 frames.
    for (int done = 0; done < frames; done += XjAudioBuffer::kMaxFrames)
    {
        // 300 frames run as chunks of 128, 128 and 44, with the frequency list advanced alongside
        // the output.
        const int n = frames - done < XjAudioBuffer::kMaxFrames ? frames - done : XjAudioBuffer::kMaxFrames;
        const float* list =
            hasFrequencyList != 0 && frequencyList != nullptr ? frequencyList + done : nullptr;
        renderChunk(left + done, right + done, n, shape, symmetry, sync, list != nullptr ? 1 : 0, list);
    }
}

NIMBRA_HOT_PATH void SynthOsc::renderChunk(float* left, float* right, int frames, float shape, float symmetry, float sync,
                           int hasFrequencyList, const float* frequencyList)
{
    float* list = hasFrequencyList != 0 ? const_cast<float*>(frequencyList) : nullptr;
    if (multiplierEnabled != 0 && noteValid != 0)
    {
        // renderVoice has no arguments for shape, symmetry and sync, so they must be stored before
        // an engine calls back into it.
        renderValues[0] = shape;
        renderValues[1] = symmetry;
        renderValues[2] = sync;
        // The multiplier replaces the main kernel, so renderBlock is not run for this chunk.
        bank->voiceMultiplier.render(left, right, frames, hasFrequencyList, frequencyList, 1.0f, 0, 0);
        return;
    }
    renderBlock(left, right, frames, shape, symmetry, sync, hasFrequencyList, frequencyList);
    if (noteValid == 0 || bank == nullptr) return;
    renderValues[0] = shape;
    renderValues[1] = symmetry;
    renderValues[2] = sync;
    // At most one engine runs per chunk: organ values win over spread settings, and the detune
    // unison is what remains.
    if (organValues != nullptr)
        renderOrgan(left, right, frames, hasFrequencyList, list);
    else if (voiceMixerSettings != nullptr && spreadRendering == 0)
        renderSpread(left, right, frames, hasFrequencyList, list);
    else
        renderDetuneUnison(left, right, frames, hasFrequencyList, list);
}

void SynthOsc::loadBlock(const float* left, const float* right, int frames)
{
    const float* channels[2] = {left, right};
    work.channelCount = 2;
    work.copyFromChannels(channels, 2, frames);
}

void SynthOsc::storeBlock(float* left, float* right, int frames) const
{
    std::memcpy(left, work.left(), sizeof(float) * size_t(frames));
    // With one shared output pointer only the left channel is kept; copying the right one would
    // overwrite it.
    if (right != left) std::memcpy(right, work.right(), sizeof(float) * size_t(frames));
}

void SynthOsc::renderSpread(float* left, float* right, int frames, int hasFrequencyList, float* frequencyList)
{
    loadBlock(left, right, frames);
    // Only the settings follow the voice: the start phases were drawn once at the note start,
    // and re-arming them here would scatter the voices' phases every block.
    spreadUnit.settings = voiceMixerSettings;
    const float m = clamp01(panPosition);
    // Crossfades the main voice against the spread, which StereoSpreadUnit scales by 1 - (1 - m)².
    // At m = 0 only the main voice sounds, at 1 only the spread, and at 0.5 both have gain 0.75.
    const float h = 1.0f - m * m;
    work.applyGainRamp(previousSpreadGain < 0.0f ? h : previousSpreadGain, h);
    previousSpreadGain = h;
    // Tells renderVoice to apply the per-voice settings. It must be cleared right after the call,
    // or voices of another engine would pick them up.
    spreadRendering = 1;
    spreadUnit.render(work, hasFrequencyList, frequencyList, m);
    spreadRendering = 0;
    storeBlock(left, right, frames);
}

void SynthOsc::renderOrgan(float* left, float* right, int frames, int hasFrequencyList, float* frequencyList)
{
    loadBlock(left, right, frames);
    organ.render(work, hasFrequencyList, frequencyList);
    storeBlock(left, right, frames);
}

void SynthOsc::renderDetuneUnison(float* left, float* right, int frames, int hasFrequencyList,
                                  float* frequencyList)
{
    loadBlock(left, right, frames);
    const float wide = wideHandle != nullptr ? wideHandle->getValue(-1) : 0.0f;
    detuneUnison.render(work, hasFrequencyList, frequencyList, 0, voicesHandle, spreadHandle, widthHandle,
                        DetuneUnison::octaveFactor(octaveHandle), wide);
    storeBlock(left, right, frames);
}

void SynthOsc::setVoicePhase(int voice, float phaseIn, int, int, int)
{
    if (bank == nullptr || voice < 0 || voice >= kVoiceKernels) return;
    // Converts cycles to table positions: 0.25 becomes 1024. Before the voice's first render this
    // acts as an offset to its start phase.
    bank->voices[voice].phase = bank->voices[voice].masterPhase = 4096.0f * phaseIn;
}

float SynthOsc::getVoicePhase(int voice)
{
    if (bank == nullptr || voice < 0 || voice >= kVoiceKernels) return 0.0f;
    return bank->voices[voice].phase / 4096.0f;
}

void SynthOsc::setVoiceFrequency(int voice, float f)
{
    if (bank == nullptr || voice < 0 || voice >= kVoiceKernels) return;
    bank->voices[voice].setFrequency(f);
}

// The voice index is ignored: every voice is tuned relative to the main kernel's frequency.
float SynthOsc::getBaseFrequency(int)
{
    return frequency;
}

float SynthOsc::getSampleRate(int)
{
    return sampleRate;
}

// Starts the voice kernel on its first call in a note, then renders it into block, overwriting the
// frames there. Returns 0 without a bank or for an index outside the bank, leaving block
// untouched.
int32_t SynthOsc::renderVoice(int voice, XjAudioBuffer& block, int frames, int hasFrequencyList,
                              float* frequencyList, int, int)
{
    if (bank == nullptr || voice < 0 || voice >= kVoiceKernels) return 0;
    if (frames > XjAudioBuffer::kMaxFrames) frames = XjAudioBuffer::kMaxFrames;
    SynthOscKernel& kernel = bank->voices[voice];
    int32_t& started = bank->voiceStarted[voice];
    const VoiceMixerSettings* settings = voiceMixerSettings;
    const bool perVoiceSettings =
        spreadRendering != 0 && settings != nullptr && voice < VoiceMixerSettings::kVoices;
    if (started == 0)
    {
        const bool ownEntry =
            spreadRendering != 0 &&
            (settings == nullptr || (voice < VoiceMixerSettings::kVoices && settings->waveform[voice] != 0));
        // A spread voice with a waveform of its own takes its own bundle, so voice 2 reads entry
        // 3; the others share entry 0 with the main kernel. An entry past the list's count gives
        // null.
        const int k = ownEntry ? voice + 1 : 0;
        const UserWaveformBundleList* list = voiceStart.bundles;
        const UserWaveformBundle* bundleEntry =
            list != nullptr && k < list->count && k < UserWaveformBundleList::kMaxEntries ? list->entries[k]
                                                                                          : nullptr;
        // kernel.start overwrites both phases, so the offset set through setVoicePhase is saved
        // and added back: offset 1024 and start phase 3500 give 4524, reduced to 428.
        const float phaseBefore = kernel.phase;
        const float masterBefore = kernel.masterPhase;
        kernel.start(voiceStart.frequency, voiceStart.sampleRate, voiceStart.waveform, bundleEntry,
                     voiceStart.startPhase, voiceStart.analog, voiceStart.fadeInMode,
                     voiceStart.smoothingSpeed);
        kernel.phase = reduceOnce(kernel.phase + phaseBefore);
        kernel.masterPhase = reduceOnce(kernel.masterPhase + masterBefore);
        started = 1;
    }
    float shape = renderValues[0];
    float symmetry = renderValues[1];
    float sync = renderValues[2];
    if (perVoiceSettings)
    {
        const int chosen = settings->waveform[voice];
        // Choice 0 follows the main kernel's waveform; choice 1 is waveform id 0, and so on.
        kernel.waveformId = chosen == 0 ? waveformId : chosen - 1;
        // Setting the unchanged frequency again makes the kernel choose a table for the new
        // waveformId; without it the old waveform's table would keep playing.
        kernel.setFrequency(kernel.frequency);
        // Offsets are centred on 0.5, so 0.7 adds 0.2. Sums outside 0..1 are clamped in the
        // kernel's renderBlock.
        shape += settings->shapeOffset[voice] - 0.5f;
        symmetry += settings->symmetryOffset[voice] - 0.5f;
        sync += settings->syncOffset[voice] - 0.5f;
    }
    kernel.renderBlock(block.left(), block.right(), frames, shape, symmetry, sync, hasFrequencyList,
                       frequencyList);
    return 1;
}

int renderWaveformPreview(float cycles, int frames, float* output, int waveform,
                          const UserWaveformBundle* bundle, float shape, float symmetry, float sync)
{
    // The negated test also rejects a NaN cycle count. Output stays unwritten here, though the
    // result is still 1.
    if (frames <= 0 || output == nullptr || !(cycles > 0.0f)) return 1;
    SynthOscKernel kernel;
    // The kernel advances 2048 × frequency / sample rate positions per sample, hence the factor 2.
    // For 2 cycles in 256 frames the rate is 640 and the step 32, and 256 × 32 = 8192 is two
    // tables. Analog 0 removes the random pitch and phase, so a drawing repeats exactly.
    kernel.start(10.0f, 10.0f * float(frames) / (2.0f * cycles), waveform, bundle, 0.0f, 0.0f, 2, 0.05f);
    for (int done = 0; done < frames; done += XjAudioBuffer::kMaxFrames)
    {
        const int n = frames - done < XjAudioBuffer::kMaxFrames ? frames - done : XjAudioBuffer::kMaxFrames;
        // Passing the same pointer twice makes the kernel write and fade the samples once.
        kernel.renderBlock(output + done, output + done, n, shape, symmetry, sync, 0, nullptr);
    }
    return 1;
}
