/*
 * Turns host parameters into settings of a modulated delay core for two flangers, a preset form of
 * the first one and a vibrato. Each table-based model hands its parameter table to TableModel, and
 * its applyParameter receives an index into that table with a native value. The flangers translate
 * the index to a shared control for applyFlangerControl, while the vibrato writes each setting to
 * two cores. Table order and index handling therefore have to change together.
 */
#include "effects/circuits/FlangerModels.h"

#include <cmath>
#include <iterator>

namespace
{
constexpr int kModulationCategory = 2;
constexpr unsigned char kModulationFlags = 1;

// Row order is the index that applyParameter sees. The last two rows share a name, but the first
// selects the sync period and the second switches sync on.
const ParamDesc kFlanger1Params[] = {
    {{1, 0.1f, 10.0f}, "Speed", "Hz"},         {{0, 0.0f, 100.0f}, "Depth", "%"},       {{1, 0.0005f, 0.01f}, "Delay", "mS"},
    {{1, 1000.0f, 20000.0f}, "Color", "Hz"},   {{0, 0.0f, 100.0f}, "Resonance", nullptr}, {{0, 0.0f, 100.0f}, "Mix", "%"},
    {{2, 0.0f, 2.0f}, "Dest", nullptr},         {{0, -100.0f, 100.0f}, "Amount", "%"},  {{3, -40.0f, 12.0f}, "Out Level", "dB"},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr}, {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
};

const ParamDesc kFlanger2Params[] = {
    {{1, 0.2f, 4.0f}, "Speed", "Hz"},         {{0, 0.0f, 100.0f}, "Depth", "%"},     {{1, 0.0005f, 0.006f}, "Delay", "S"},
    {{0, 0.0f, 100.0f}, "Mix", "%"},          {{2, 0.0f, 2.0f}, "Dest", nullptr},     {{0, -100.0f, 100.0f}, "Amount", "%"},
    {{3, -40.0f, 12.0f}, "Out Level", "dB"},  {{2, 0.0f, 18.0f}, "sync_speed", nullptr}, {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
};

const ParamDesc kVibrato1Params[] = {
    {{1, 0.9f, 20.0f}, "Speed", "Hz"},         {{0, 0.0f, 100.0f}, "Depth", "%"},         {{0, 0.0f, 100.0f}, "Level", "%"},
    {{2, 0.0f, 15.0f}, "sync_speed", nullptr}, {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
};

/** The settings the flangers share, by their meaning. */
enum class FlangerControl
{
    speed,
    depth,
    delay,
    mix,
    dest,
    amount,
    outLevel,
    syncIndex,
    syncSwitch
};

// Writes one native value into the core. depthScale lets both flangers share the Depth case with
// different spans: 50 % gives 0.5 at scale 1 and 0.3 at scale 0.6.
void applyFlangerControl (ModDelayCore& core, FlangerControl control, float v, float depthScale)
{
    switch (control)
    {
        case FlangerControl::speed: core.baseRate = v; break;
        case FlangerControl::depth: core.depth.set (v * depthScale * 0.01f); break;
        // The tables hold the delay in seconds, so 0.005 becomes 5 ms.
        case FlangerControl::delay: core.delayMs.set (v * 1000.0f); break;
        case FlangerControl::mix:
            core.levelMode = 0.0f;
            core.mix.set (v * 0.01f);
            break;
        case FlangerControl::dest:
            // The cast drops any fraction. Destination and amount each call update, so the routing
            // follows whichever of them changed last.
            core.routing.routing = int (v);
            core.routing.update();
            break;
        case FlangerControl::amount:
            core.routing.amount = v * 0.01f;
            core.routing.update();
            break;
        case FlangerControl::outLevel: core.setOutputLevelDb (v); break;
        case FlangerControl::syncIndex: core.setSyncPeriod (syncPeriodA (v)); break;
        case FlangerControl::syncSwitch: core.setSync (v > 0.5f); break;
    }
}
} // namespace

//==============================================================================
Flanger1::Flanger1() : TableModel (kFlanger1Params, int (std::size (kFlanger1Params)), kModulationCategory, kModulationFlags)
{
    core.setMode (true, false);
    core.setFeedback (0.0f);
    core.delayMs.jump (1.73f);
}

void Flanger1::setSampleRate (float sampleRate, int numInputs, int numOutputs)
{
    core.setSampleRate (sampleRate, numInputs, numOutputs);
}

// Handles Color and Resonance here and leaves the rest to the shared function. Resonance maps 0 to
// 100 % onto a feedback of 0.15 to 0.97.
void Flanger1::applyParameter (int index, float v, float)
{
    using C = FlangerControl;
    // Entries 3 and 4 are placeholders that keep the later indices aligned; both parameters are
    // caught below before the table is read.
    static constexpr C kControls[] = {C::speed, C::depth, C::delay, C::speed, C::speed, C::mix,
                                      C::dest,  C::amount, C::outLevel, C::syncIndex, C::syncSwitch};
    // The corners move apart as Color rises, which widens the band: 1000 Hz gives about 2921 and
    // 6284 rad/s, 20000 Hz about 653 and 125680 rad/s.
    if (index == 3)
    {
        // Corners of the analog colour band in rad/s.
        core.highPassCorner = 92374.8f / std::sqrt (v);
        core.designColorFilter();
        core.lowPassCorner = v * 6.284f;
        core.designColorFilter();
    }
    else if (index == 4)
        core.setFeedback (v * 0.82f * 0.01f + 0.15f);
    else
        applyFlangerControl (core, kControls[index], v, 1.0f);
}

//==============================================================================
Flanger2::Flanger2() : TableModel (kFlanger2Params, int (std::size (kFlanger2Params)), kModulationCategory, kModulationFlags)
{
    core.setMode (true, true);
    // applyParameter has no case that changes the feedback, so this value holds whatever the
    // controls do.
    core.setFeedback (-0.7f);
    core.setFilterModulation (2300.0f, 0.2f, 1.4f);
    core.delayMs.jump (1.73f);
}

void Flanger2::setSampleRate (float sampleRate, int numInputs, int numOutputs)
{
    core.setSampleRate (sampleRate, numInputs, numOutputs);
}

void Flanger2::applyParameter (int index, float v, float)
{
    using C = FlangerControl;
    static constexpr C kControls[] = {C::speed, C::depth, C::delay, C::mix, C::dest, C::amount, C::outLevel, C::syncIndex, C::syncSwitch};
    applyFlangerControl (core, kControls[index], v, 0.6f);
}

//==============================================================================
LumoraAnalogFlanger::LumoraAnalogFlanger() : ModelAdapter<Flanger1> ((1u << 2) | (1u << 6) | (1u << 7) | (1u << 8))
{
    // Goes to inner directly because the adapter refuses parameter 2, which still needs its mid
    // position here.
    for (int i = 0; i <= 5; ++i)
        inner.setParameter (i, 0.5f, 0);
    // Native zeros stand for Dest 0, Amount 0 % and Out Level 0 dB.
    for (int i = 6; i <= 8; ++i)
        inner.setNativeParameter (i, 0.0f, 0);
}

//==============================================================================
Vibrato1::Vibrato1() : TableModel (kVibrato1Params, int (std::size (kVibrato1Params)), kModulationCategory, kModulationFlags)
{
    // Both cores get identical settings, since process runs one or both of them depending on mono.
    for (auto& core : cores)
    {
        core.setMode (true, true);
        core.setFeedback (0.0f);
        core.setFilterModulation (10000.0f, 0.0f, 2.0f);
        core.delayMs.jump (4.0f);
        core.levelMode = 1.0f;
        core.mix.set (1.0f);
    }
}

void Vibrato1::reset()
{
    for (auto& core : cores)
        core.reset();
}

void Vibrato1::setSampleRate (float sampleRate, int numInputs, int numOutputs)
{
    for (auto& core : cores)
        core.setSampleRate (sampleRate, numInputs, numOutputs);
}

void Vibrato1::setTempo (float bpm)
{
    for (auto& core : cores)
        core.setTempo (bpm);
}

void Vibrato1::applyParameter (int index, float v, float)
{
    for (auto& core : cores)
    {
        switch (index)
        {
            case 0: core.baseRate = v; break;
            case 1: core.depth.set (v * 0.5f * 0.01f); break;
            case 2:
                core.levelMode = 1.0f;
                // Level follows an exponential curve: 100 % gives 1, 50 % about 0.158 and 0 %
                // about 0.025, so the lowest setting is quiet but not silent.
                core.mix.set (std::pow (10.0f, (v * 0.01f - 1.0f) * 1.6f));
                break;
            case 3: core.setSyncPeriod (syncPeriodB (v)); break;
            default: core.setSync (v > 0.5f); break;
        }
    }
}

void Vibrato1::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    // The eight scratch blocks are two inputs and two outputs for each core, needed when mono is
    // set.
    processVibratoPair (cores[0], cores[1], outputs, inputs, mono, scratch);
}
