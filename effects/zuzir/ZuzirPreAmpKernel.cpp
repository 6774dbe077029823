/*
 * Carries a stereo block through three passes over the output buffer: input stage per sample,
 * cabinet per block, output filters per sample. Setters recompute filter coefficients at once, but
 * touch the cabinet only between the loader's tryTake and giveBack. A level that finds the loader
 * busy waits in pendingLevel and levelChanged until a later holder applies it. Without the impulse
 * folder at construction there is no cabinet, and the methods that use it return early or skip
 * that step.
 */
#include "effects/zuzir/ZuzirPreAmpKernel.h"

#include "foundation/DiagnosticsLog.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace
{
constexpr float kOffset = kZuzirDenormalOffset;
constexpr float kImpulseLevels[2 * CPreAmp::kVoicings] = {0.355f, 0.175f, 0.35f,  0.37f,  0.2f,   0.195f,
                                                          0.14f,  0.155f, 0.145f, 0.155f, 0.205f, 0.16f};

bool folderExists(const std::string& path)
{
    // The error_code overload makes a failed lookup return false instead of throwing out of the
    // constructor.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}
} // namespace

float CPreAmp::impulseLevel(int e)
{
    return e >= 0 && e < 2 * kVoicings ? kImpulseLevels[e] : 0.5f;
}

CPreAmp::CPreAmp(int rate)
{
    fs = rate > 0 ? rate : 44100;
    loader.folderName = kFolderName;
    loader.bypassAllowed = false;
    if (folderExists(getImpulseFolder(kFolderName)))
    {
        cabinet = std::make_unique<ImpulseCabinet>();
        adapter = std::make_unique<SubBlockAdapter>();
        adapter->setChannels(2);
        cabinet->reset();
        cabinet->setSampleRate(float(fs), 2, 2);
        cabinet->setLevel(0.0f);
        // The loader gets a plain pointer while the cabinet stays owned here, so the destructor
        // closes the loader before the members go.
        loader.model = cabinet.get();
        loader.sampleRate.store(float(fs));
        // The folder's list is built now, so choosing an impulse later only looks it up.
        countImpulseFiles(loader);
    }
    designEqualizer();
    updatePresenceStep();
}

void CPreAmp::prepareImpulse(float x, float mic)
{
    if (cabinet == nullptr) return;
    // The factor 5.99 keeps x = 1 at voicing 5 instead of 6; with the microphone at 0.5 or more
    // that becomes 11. The sum must match case 3 of setParameter, or the wrong impulse is
    // prepared.
    const int e = int(5.99f * zuzirClamp01(x)) + (zuzirClamp01(mic) >= 0.5f ? kVoicings : 0);
    requestImpulseLoad(loader, e, loader.sampleRate.load());
}

CPreAmp::~CPreAmp()
{
    loader.close();
}

void CPreAmp::setParameter(int k, float x)
{
    x = zuzirClamp01(x);
    const float s = x >= 0.5f ? 1.0f : 0.0f;
    switch (k)
    {
    case 0:
        ampHead = s;
        break;
    case 1:
        cabinetSetting = x;
        designCabinetNotch();
        break;
    case 2:
        // Only stored: the index is worked out in case 3, so a new position takes effect when the
        // amplifier is next set.
        micPosition = s;
        break;
    case 3:
        amplifier = x;
        if (cabinet != nullptr)
        {
            const int e = int(5.99f * x) + (micPosition == 1.0f ? kVoicings : 0);
            if (e != loader.selectedIndex.load() && isOnAudioThread()) break; // not prepared: the old impulse stays
            impulseIndex = e;
            // The level is stored before the flag is raised, so whoever sees the flag also reads
            // the new level.
            pendingLevel.store(impulseLevel(impulseIndex));
            levelChanged.store(true);
            // If the loader is busy, levelChanged stays raised and processModel, reset or
            // setSampleRate applies the level later.
            if (loader.tryTake())
            {
                applyPendingLevel();
                loader.giveBack();
            }
            requestImpulseLoad(loader, impulseIndex, float(fs));
        }
        break;
    case 4:
        eqSwitch = s;
        break;
    case 5:
        presence = 0.5f + 0.39999998f * x;
        updatePresenceStep();
        break;
    case 6:
        bassDb = 24.0f * x - 12.0f;
        designEqualizer();
        break;
    case 7:
        middleDb = 20.0f * x - 10.0f;
        designEqualizer();
        break;
    case 8:
        trebleDb = 24.0f * x - 12.0f;
        designEqualizer();
        break;
    case 9:
        drive.set(x);
        break;
    case 10:
        inputSwitch = x;
        break;
    default:
        break;
    }
}

void CPreAmp::applyPendingLevel()
{
    if (cabinet != nullptr && levelChanged.exchange(false)) cabinet->setLevel(pendingLevel.load());
}

void CPreAmp::designCabinetNotch()
{
    static constexpr double kNotchHz[4] = {0.0, 1600.0, 820.0, 520.0};
    // A setting of 0.5 gives int(1.995) = 1, the 1600 Hz notch, and 1 gives 3, the 520 Hz one;
    // 0.25 still gives 0, which turns the notch off.
    const int kind = int(3.99f * cabinetSetting);
    if (kind == 0)
        notchOn = false;
    else if (kind >= 1 && kind <= 3)
    {
        for (BiquadSection& section : notch)
            zuzir::designCookbook(section, zuzir::CookbookKind::notch, kNotchHz[kind], fs, 1.0, 0.0);
        notchOn = true;
    }
}

void CPreAmp::designEqualizer()
{
    // The notch depends on the rate too, and the constructor and setSampleRate reach it only
    // through this call.
    designCabinetNotch();
    for (int c = 0; c < 2; ++c)
    {
        zuzir::designCookbook(bass[c], zuzir::CookbookKind::peak, 80.0, fs, 1.0, bassDb);
        zuzir::designCookbook(middle[c], zuzir::CookbookKind::peak, 600.0, fs, 1.0, middleDb);
        zuzir::designCookbook(treble[c], zuzir::CookbookKind::peak, 3000.0, fs, 1.0, trebleDb);
    }
}

// At 88200 Hz a presence of 0.5 gives 1 - 0.5^0.5 = 0.293; two such steps leave half the
// remainder, as one does at 44100 Hz.
void CPreAmp::updatePresenceStep()
{
    // The low-pass's steps are set for 44.1 kHz: elsewhere each step moves by the share that leaves the
    // same remainder per second, so its corner stays where it is in Hz.
    presenceStep = fs == 44100 ? double(presence) : 1.0 - std::pow(1.0 - double(presence), 44100.0 / double(fs));
}

void CPreAmp::setSampleRate(float rate)
{
    // The range is tested before the cast, because converting a NaN or an oversized float to int
    // is undefined.
    fs = std::isfinite(rate) && rate >= 1.0f && rate <= 1.0e6f ? int(rate) : 44100;
    designEqualizer();
    updatePresenceStep();
    if (cabinet == nullptr) return;
    // A load that runs now ends at the new rate.
    loader.sampleRate.store(float(fs));
    if (!loader.tryTake()) return;
    cabinet->setSampleRate(float(fs), 2, 2);
    applyPendingLevel();
    loader.giveBack();
}

void CPreAmp::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        for (BiquadSection* section : {&bass[c], &middle[c], &treble[c], &notch[c]})
            section->clearState();
        presenceF[c] = presenceG[c] = 0.0;
    }
    drive.envelope = 0.0f;
    if (cabinet == nullptr || !loader.tryTake()) return;
    cabinet->reset();
    cabinet->setSampleRate(float(fs), 2, 2);
    applyPendingLevel();
    loader.giveBack();
}

float CPreAmp::processInput(int, float x)
{
    float v = x + kOffset;
    if (inputSwitch > 0.5f)
    {
        const float a = std::fabs(v);
        // A soft curve with slope 1.5 near zero: 0.5 becomes 0.667, 1 stays 1, and very large
        // inputs tend to 1. The denominator is at least 1.
        v = (a + 1.5f) * v / (v * v + 0.5f * a + 1.0f);
    }
    return drive.isActive() ? drive.process(v + kOffset) : v;
}

float CPreAmp::processOutput(int ch, float x)
{
    ch &= 1;
    if (notchOn) x = notch[ch].processSample(x + kOffset);
    // The notch above works even with the EQ off; this switch bypasses the three bands and the
    // presence filter.
    if (eqSwitch <= 0.5f) return x;
    if (bassDb != 0.0f) x = bass[ch].processSample(x + kOffset);
    if (middleDb != 0.0f) x = middle[ch].processSample(x + kOffset);
    if (trebleDb != 0.0f) x = treble[ch].processSample(x + kOffset);
    const double p = presenceStep;
    // Presence stays within 0.5..0.9, so the divisor cannot reach 0 and fb runs from 0.3 to 1.1.
    const double fb = double(0.1f / (1.0f - presence) + 0.1f);
    double& F = presenceF[ch];
    double& G = presenceG[ch];
    // F follows the input plus fb times its lead over G, which adds resonance; G then follows the
    // F just updated, so the order matters. For a steady input both settle on it.
    F = F + p * ((double(x) + kOffset - F) + fb * (F - G));
    G = G + p * (F - G);
    return float(G);
}

void CPreAmp::processModel(float* const* block, int frames)
{
    if (cabinet == nullptr || !loader.tryTake()) return;
    applyPendingLevel();
    // Until its first impulse the cabinet would be silent: the block passes unchanged.
    if (cabinet->isLoaded())
    {
        const float* inputs[2] = {block[0], block[1]};
        // The block is both source and destination, and each turn handles one sub-block of the
        // adapter.
        if (adapter->begin(block, inputs, frames)) do
            {
                float* out[2] = {adapter->outBlock(0), adapter->outBlock(1)};
                const float* in[2] = {adapter->workBlock(0), adapter->workBlock(1)};
                cabinet->process(out, in);
            } while (adapter->next());
    }
    loader.giveBack();
}

void CPreAmp::process(const float* const* in, float* const* out, int frames)
{
    if (frames <= 0) return;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            out[c][i] = processInput(c, in[c][i]);
    if (ampHead > 0.0f) processModel(out, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            out[c][i] = processOutput(c, out[c][i]);
}
