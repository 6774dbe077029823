/*
 * Turns parameter tables and voicing records into phaser and vibrato effects. Constructors load a
 * voicing's circuit constants into PhaserCore, and applyParameter later translates control values
 * into depth, mix, resonance, rate and sync. The single-engine models differ just in the table and
 * voicing they hand to PhaserModel, while Vibrato2 gives the same settings to two engines and
 * scales their joint output by its own level. Indices 0, 3 and 4 mean the same in all the tables,
 * which lets applyTiming serve both classes.
 */
#include "effects/circuits/PhaserModels.h"

#include <cmath>
#include <iterator>

namespace
{
constexpr int kPhaserCategory = 2;
constexpr int kVibrato2Category = 3;
constexpr unsigned char kPhaserFlags = 1;

// The position of an entry is the index applyParameter receives, so reordering a table means
// changing the index tests below as well.
const ParamDesc kPhaser2Params[] = {
    {{1, 0.12f, 10.8f}, "Speed", "Hz"},        {{0, 0.0f, 100.0f}, "Depth", nullptr},     {{0, 0.0f, 100.0f}, "Mix", "%"},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr}, {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
};
const ParamDesc kPhaser3Params[] = {
    {{1, 0.5f, 10.0f}, "Speed", "Hz"},         {{0, 0.0f, 100.0f}, "Depth", "%"},         {{0, 0.0f, 100.0f}, "Level", "%"},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr}, {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
};
const ParamDesc kPhaser4Params[] = {
    {{1, 0.15f, 10.0f}, "Speed", "Hz"},        {{0, 0.0f, 100.0f}, "Resonance", "%"},     {{0, 0.0f, 100.0f}, "Level", "%"},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr}, {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
};
const ParamDesc kVibrato2Params[] = {
    {{1, 0.1f, 14.0f}, "Speed", "Hz"},         {{0, 0.0f, 100.0f}, "Depth", "%"},         {{0, 0.0f, 100.0f}, "Level", "%"},
    {{2, 0.0f, 15.0f}, "sync_speed", nullptr}, {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
};
// Stated separately because PhaserModel receives its table as a bare pointer, which carries no
// length; a table passed to it needs this many entries.
constexpr int kPhaserParamCount = 5;

// Phaser4's resonance starts at the control's mid position until the control is set.
const PhaserVoicing kPhaser2Voicing {true, 0, 4, 0.000530532f, 0.000159160f, 0.08f, 0.02f, 0.06f, 0.7f, 1.0f, 10000.0f};
const PhaserVoicing kPhaser3Voicing {false, 0, 6, 9.36233e-05f, 9.36233e-05f, 0.4f, 0.02f, 0.0f, 1.0f, 0.0f, 10000.0f};
// With a dry reduction of 0.15 the dry factor at full Level settles at 1 - 1 x 0.15 = 0.85.
const PhaserVoicing kPhaser4Voicing {false, 1, 4, 6.63165e-05f, 6.63165e-05f, 0.02f, 0.55f, 0.0f, 0.0f, 0.15f, 7000.0f};
// The depth scale merely has to be non-zero here, so that setUp leaves the depth alone; Vibrato2
// scales its Depth by 0.01 itself.
const PhaserVoicing kVibrato2Voicing {true, 0, 6, 0.000159160f, 0.000159160f, 0.08f, 0.1f, 0.0f, 1.0f, 1.0f, 10000.0f};

void setUp (PhaserCore& core, const PhaserVoicing& voicing)
{
    core.setMode (voicing.sineLfos, voicing.sweepLaw);
    core.setChains (voicing.stages, voicing.timeConstant1, voicing.timeConstant2, voicing.nonlinearity, voicing.resonance);
    core.routing.routing = 0;
    core.routing.amount = voicing.envelopeAmount;
    core.routing.update();
    core.dryReduction = voicing.dryReduction;
    core.outputCutoff = voicing.outputCutoff;
    // In such a voicing parameter 1 drives the resonance and no control reaches the depth, so it
    // is pinned at full; jump avoids a glide up from 0.
    if (voicing.depthScale == 0.0f) core.depth.jump (1.0f);
}

/** Speed and the sync entries, the same for every phaser engine. */
void applyTiming (PhaserCore& core, int index, float v, float (*syncPeriod) (float))
{
    // Callers must handle indices 1 and 2 themselves, since whatever is not 0 or 3 ends up
    // switching the sync.
    if (index == 0)
        core.baseRate = v;
    else if (index == 3)
        core.setSyncPeriod (syncPeriod (v));
    else
        core.setSync (v > 0.5f);
}
} // namespace

//==============================================================================
PhaserModel::PhaserModel (const ParamDesc* table, const PhaserVoicing& v)
    : TableModel (table, kPhaserParamCount, kPhaserCategory, kPhaserFlags), voicing (v)
{
    setUp (core, voicing);
}

void PhaserModel::setSampleRate (float sampleRate, int numInputs, int numOutputs)
{
    core.setSampleRate (sampleRate, numInputs, numOutputs);
}

void PhaserModel::applyParameter (int index, float v, float n)
{
    if (index == 1)
    {
        // Resonance spans 0.2 to 0.9 and takes effect without smoothing. In the other branch a
        // Depth of 100 with a scale of 0.7 sets a target of 0.7.
        if (voicing.depthScale == 0.0f)
            for (auto& chain : core.chains)
                chain.resonance = n * 0.7f + 0.2f;
        else
            core.depth.set (v * voicing.depthScale * 0.01f);
    }
    else if (index == 2)
    {
        core.mix.set (v * 0.01f);
        // The core is public, so a dry reduction changed from outside lasts until the next mix or
        // level setting.
        core.dryReduction = voicing.dryReduction;
    }
    else
        applyTiming (core, index, v, syncPeriodA);
}

Phaser2::Phaser2() : PhaserModel (kPhaser2Params, kPhaser2Voicing) {}
Phaser3::Phaser3() : PhaserModel (kPhaser3Params, kPhaser3Voicing) {}
Phaser4::Phaser4() : PhaserModel (kPhaser4Params, kPhaser4Voicing) {}

//==============================================================================
Vibrato2::Vibrato2() : TableModel (kVibrato2Params, int (std::size (kVibrato2Params)), kVibrato2Category, kPhaserFlags)
{
    for (auto& core : cores)
        setUp (core, kVibrato2Voicing);
}

void Vibrato2::reset()
{
    for (auto& core : cores)
        core.reset();
}

void Vibrato2::setSampleRate (float sampleRate, int numInputs, int numOutputs)
{
    outChannels = numOutputs;
    for (auto& core : cores)
        core.setSampleRate (sampleRate, numInputs, numOutputs);
}

void Vibrato2::setTempo (float bpm)
{
    for (auto& core : cores)
        core.setTempo (bpm);
}

void Vibrato2::setSongPosition (double position)
{
    for (auto& core : cores)
        core.setSongPosition (position);
}

void Vibrato2::applyParameter (int index, float v, float)
{
    if (index == 2)
    {
        // Maps the control to a 32 dB range: 100 gives 1, 50 gives 10^-0.8 = 0.158 and 0 gives
        // 0.025, so the lowest setting is still not silence.
        level.set (std::pow (10.0f, (v * 0.01f - 1.0f) * 1.6f));
        // Level belongs to the model, not the engines, and index 2 must not reach applyTiming,
        // where it would switch the sync.
        return;
    }
    for (auto& core : cores)
    {
        if (index == 1)
            core.depth.set (v * 0.01f);
        else
            applyTiming (core, index, v, syncPeriodB);
    }
}

void Vibrato2::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    processVibratoPair (cores[0], cores[1], outputs, inputs, mono, scratch);
    // Stepped once per block outside the loop, so both channels get the same gain and the glide
    // speed does not depend on the channel count.
    const float g = level.step();
    for (int c = 0; c < outChannels && c < 2; ++c)
        scaleBlock (outputs[c], g);
}
