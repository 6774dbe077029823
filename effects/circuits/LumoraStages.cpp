/*
 * Wraps a diode clipper pair and a tube core as stereo stages that work in place on left and
 * right. Both follow the same path: LumoraInputGain::load copies the input into a work buffer with
 * a smoothed gain, the nonlinear part runs there, and store writes it back with a fixed trim.
 * Setters change the gain's target, and the glide itself happens in load. Calls handle at most
 * kBlockSize frames, so longer runs have to be split by the caller.
 */
#include "effects/circuits/LumoraStages.h"

#include <algorithm>
#include <bit>
#include <cstdint>

//==============================================================================
void LumoraInputGain::load(const float* left, const float* right, float (&work)[2][kBlockSize], int frames)
{
    // A gain whose step leaves it bit for bit as it is stays so: one value for the frames. A moving one
    // steps in a local copy, which the stores cannot alias.
    LumoraInputGain gain = *this;
    gain.advance();
    // Comparing bits asks whether the step changed the stored value at all, which also tells 0
    // from -0 and lets an unchanged NaN match.
    if (std::bit_cast<uint32_t>(gain.current) == std::bit_cast<uint32_t>(current))
    {
        const float g = current;
        for (int i = 0; i < frames; ++i)
        {
            work[0][i] = left[i] * g;
            work[1][i] = right[i] * g;
        }
        return;
    }
    // Discards the trial step, so the first frame gets the first step rather than the second.
    gain = *this;
    for (int i = 0; i < frames; ++i)
    {
        // Both channels share one step per frame, which keeps the stereo balance while the gain
        // moves.
        const float g = gain.advance();
        work[0][i] = left[i] * g;
        work[1][i] = right[i] * g;
    }
    *this = gain;
}

void LumoraInputGain::store(float* left, float* right, const float (&work)[2][kBlockSize], float trim, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        left[i] = work[0][i] * trim;
        right[i] = work[1][i] * trim;
    }
}

//==============================================================================
LumoraDiode::LumoraDiode()
{
    setDrive(1.0f);
}

void LumoraDiode::reset()
{
    for (DiodeClipper& c : clippers)
        c.reset();
}

void LumoraDiode::setSampleRate(float rate)
{
    sampleRate = rate;
    for (DiodeClipper& c : clippers)
        c.setSampleRate(rate);
}

void LumoraDiode::setDrive(float d)
{
    drive = d;
    // Sets the target alone; the audible gain follows in load.
    gain.target = d * kPreGain;
}

void LumoraDiode::process(float* left, float* right, int frames)
{
    // A negative count becomes 0, and frames past kBlockSize stay as they came in.
    frames = std::clamp(frames, 0, kBlockSize);
    gain.load(left, right, work, frames);
    // Each channel has its own clipper because the clippers hold state.
    clippers[0].process(work[0], frames);
    clippers[1].process(work[1], frames);
    LumoraInputGain::store(left, right, work, kOutputTrim, frames);
}

//==============================================================================
namespace
{
/** One voicing: the triode stages (cathode R, plate R, cathode C, supply V), coupling and trim. */
struct TubeVoicing
{
    float first[4];
    float second[4];
    float couplingShift, couplingCapacitance, couplingResistance;
    float outputTrim;
};

// Rows are tube types 0 to 2; type 3 has its settings in setTubeType.
constexpr TubeVoicing kVoicings[3] = {
    {{1500.0f, 100000.0f, 2.5e-5f, 410.0f}, {1640.0f, 100000.0f, 2.5e-5f, 410.0f}, 0.0f, 4.7e-8f, 220000.0f, 0.002f},
    {{3000.0f, 220000.0f, 2.5e-5f, 290.0f}, {1500.0f, 100000.0f, -1.0f, 310.0f}, 0.0f, 2.2e-7f, 100000.0f, 0.0032f},
    {{820.0f, 100000.0f, -1.0f, 325.0f}, {1500.0f, 100000.0f, -1.0f, 310.0f}, 270000.0f, 2.2e-7f, 100000.0f,
     0.0042f},
};
} // namespace

LumoraTubeStage::LumoraTubeStage()
{
    core.init();
    setTubeType(0);
}

void LumoraTubeStage::reset()
{
    core.reset();
}

void LumoraTubeStage::setSampleRate(float rate)
{
    sampleRate = rate;
    core.setSampleRate(rate, 2);
    // Repeats the tube settings once the core has its new rate; drive and extra gain are
    // unaffected.
    setTubeType(tubeType);
}

void LumoraTubeStage::setDrive(float d)
{
    drive = d;
    updateGainTarget();
}

void LumoraTubeStage::setExtraGain(float e)
{
    extraGain = e;
    updateGainTarget();
}

void LumoraTubeStage::updateGainTarget()
{
    // The three factors share one smoothed gain: drive 0.5, stage gain 1000 and extra gain 1 give
    // a target of 500.
    gain.target = drive * stageGain * extraGain;
}

void LumoraTubeStage::setTubeType(int t)
{
    // An unknown type leaves the current one in place.
    if (t < 0 || t >= kTubeTypes) return;
    tubeType = t;
    if (t == 3)
    {
        // The power stage: a fixed symmetric window and gain.
        stageGain = 1000.0f;
        core.setTransfer(-5.5f, 0.0f, 5.5f);
        core.setBiasAndCoupling(27000.0f, 1.0f, 2.2e-7f, 100000.0f);
        outputTrim = 0.0891f;
    }
    else
    {
        const TubeVoicing& v = kVoicings[t];
        TriodeCircuit first, second;
        first.set(v.first[0], v.first[1], v.first[2], v.first[3]);
        second.set(v.second[0], v.second[1], v.second[2], v.second[3]);
        // One core stands in for two triodes. The first contributes just its gain, while the
        // second also supplies the transfer window and the gain given to the coupling.
        stageGain = first.gain * second.gain;
        float low, idle, high;
        second.operatingPoints(low, idle, high);
        core.setTransfer(low, idle, high);
        core.setBiasAndCoupling(v.couplingShift, second.gain, v.couplingCapacitance, v.couplingResistance);
        outputTrim = v.outputTrim;
    }
    // stageGain has changed, so the target must be recomputed. The gain glides to it, whereas the
    // output trim applies from the next store.
    updateGainTarget();
}

void LumoraTubeStage::setVoicing(int v)
{
    voicing = v;
    // Each voicing from 1 on is followed by the next one's settings up to 3, each overwriting the
    // last: the power stage's settings are what stays.
    if (v < 1 || v > 3)
    {
        // Any number outside 1 to 3 selects type 0, though voicing keeps the number as given.
        setTubeType(0);
        return;
    }
    for (int t = v; t <= 3; ++t)
        setTubeType(t);
}

void LumoraTubeStage::process(float* left, float* right, int frames)
{
    frames = std::clamp(frames, 0, kBlockSize);
    gain.load(left, right, work, frames);
    // One core call handles both channels, unlike the diode stage with its clipper per channel.
    core.process(work[0], work[1], frames);
    LumoraInputGain::store(left, right, work, outputTrim, frames);
}
