/*
 * Defines the parameter table, factory bank and signal path of a gated, filtered overdrive unit. A
 * parameter change goes either to the two mix ramps or, through an index map, to the driver
 * kernel; value texts other than the Mix are read back from that kernel. Rendering runs each
 * sample through the driver and adds the dry input, both weighted by the ramps.
 */
#include "effects/zuzir/ZuzirValveRadio.h"

#include "effects/zuzir/ZuzirToneShared.h"

#include <cmath>

namespace
{
const ZuzirParam kParams[] = {
    {"Mix", kZuzirKnob, 1.0f, "%"},
    {"LoPass", kZuzirKnob, 0.355f, "Hz"},
    {"HiPass", kZuzirKnob, 0.235f, "Hz"},
    {"Q", kZuzirKnob, 0.555f, ""},
    {"Overdrive", kZuzirKnob, 0.31f, "%"},
    {" ", kZuzirSpacer, 0.0f, nullptr},
    {" ", kZuzirSpacer, 0.0f, nullptr},
    {" ", kZuzirSpacer, 0.0f, nullptr},
    {"Gate Threshold", kZuzirKnob, 0.0f, "dB"},
    {"Gate Attack", kZuzirKnob, 0.0f, "ms"},
    {"Gate Release", kZuzirKnob, 0.135f, "ms"},
    {"Gain", kZuzirKnob, 0.515f, ""},
};
const ZuzirDescription kDescription {"Valve Radio", nullptr, 7, 12, kParams, 1};

/** The kernel kind each parameter drives; -1 for Mix and the spacers. */
constexpr int kKernelKind[12] = {-1, CDriver::kLowPass, CDriver::kHighPass, CDriver::kResonance, CDriver::kOverdrive,
                                 -1, -1, -1, CDriver::kGateThreshold, CDriver::kGateAttack, CDriver::kGateRelease,
                                 CDriver::kGain};

// Values follow the order of kParams, with slots 5 to 7 at 0 for the spacers. This program is not
// the set of registry defaults: Mix is 0.5 here and 1.0 in kParams.
const float kReset[12] = {0.5f, 1, 0, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0.5f};
const float kBasic[12] = {0.5f, 0.8f, 0, 0.1f, 0.2f, 0, 0, 0, 0, 0, 0, 0.5f};
const float kVocal[12] = {0.5f, 0.95f, 0.1f, 0.1f, 0.08f, 0, 0, 0, 0.18f, 0, 0.28f, 0.5f};
const float kGramophone[12] = {0.5f, 0.44f, 0.26f, 0.15f, 0.2f, 0, 0, 0, 0, 0, 0, 0.5f};
const float kPhone[12] = {0.5f, 0.4f, 0.26f, 0.6f, 0, 0, 0, 0, 0.23f, 0, 0.47f, 0.5f};
const float kGuitar[12] = {0.5f, 0.74f, 0.17f, 0.1f, 0.1f, 0, 0, 0, 0.09f, 0, 0.5f, 0.5f};
const float kBass[12] = {0.5f, 0.56f, 0, 0.1f, 0.4f, 0, 0, 0, 0.19f, 0, 0.49f, 0.5f};
} // namespace

const ZuzirDescription& CZuzir_ValveRadio::description()
{
    return kDescription;
}

CZuzir_ValveRadio::CZuzir_ValveRadio() : ZuzirUnit (kDescription)
{
    const FactoryProgram factory[] = {{1, "Basic Driver", kBasic},      {2, "Vocal", kVocal},
                                      {3, "Gramophone", kGramophone},   {4, "Phone Voice", kPhone},
                                      {5, "El Gtr Warm", kGuitar},      {6, "Bass Guitar Drive", kBass}};
    // Must run in this constructor, not the base one: only now does driver exist and do virtual
    // calls reach this class. Program 0 has no factory record, so it keeps kReset.
    loadBank (kReset, "Reset Driver", factory, 6);
}

void CZuzir_ValveRadio::applyParameter (int index, float x)
{
    if (index == 0)
    {
        // Square roots keep the squares of the two gains summing to 1: a Mix of 0.5 targets about
        // 0.707 for both.
        wet.setTarget (std::sqrt (x));
        dry.setTarget (std::sqrt (1.0f - x));
    }
    else if (kKernelKind[index] >= 0)
        driver.setParameter (kKernelKind[index], x);
}

void CZuzir_ValveRadio::displayText (int index, char* text)
{
    // Mix comes from the stored parameter because the ramps are given only its square roots.
    if (index == 0)
        zuzirFormat (text, "%.2f", 100.0 * getParameter (0));
    else if (index == 11)
        zuzirFormat (text, "%.2f", driver.getParameter (CDriver::kGain));
    else
        zuzirFormat (text, "%.2f", 100.0 * driver.getParameter (kKernelKind[index]));
}

void CZuzir_ValveRadio::render (float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    forEachSample (in, out, frames, channels, replacing, [this] (int c, float x) {
        // The driver runs even at a Mix of 0, so its state keeps following the input.
        const float w = driver.process (c, x);
        const float d = dry.advance();
        return d * x + wet.advance() * w;
    });
}
