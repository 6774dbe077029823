/*
 * Turns control settings into filter coefficients, gain targets and tube-stage curves for several
 * amplifier models. Each setupCircuit runs the shared base setup first and then writes its own
 * fixed values, while the update methods recompute what depends on a control. Several updates read
 * K or the stored triode, so the setup must have filled those before they run. Potentiometers are
 * mostly modelled as two resistances with a fixed sum, kept off zero by a small end resistance.
 */
#include "effects/circuits/AmpVoicings.h"

#include "effects/circuits/CircuitFilters.h"

#include <cmath>

float AmpVoicing::taper15 (float x)
{
    // An exponential curve from 0.01 at x = 0 to 14 x 0.07 + 0.01 = 0.99 at x = 1; the midpoint
    // gives only about 0.21.
    return (std::pow (15.0f, x) - 1.0f) * 0.07000001f + 0.01f;
}

float AmpVoicing::taper6 (float x, float k, float c)
{
    // Runs from c at x = 0 to 5k + c at x = 1, so callers choose the end points through k and c.
    return (std::pow (6.0f, x) - 1.0f) * k + c;
}

void AmpVoicing::setTransferFrom (TubeStageCore& stage, const TriodeCircuit& t)
{
    float low, idle, high;
    t.operatingPoints (low, idle, high);
    stage.setTransfer (low, idle, high);
}

void AmpVoicing::setTransferFrom (TubeStageCore& stage, const LoadedTriodeCircuit& t)
{
    float low, idle, high;
    t.operatingPoints (low, idle, high);
    stage.setTransfer (low, idle, high);
}

void AmpVoicing::setBassmanVolume()
{
    const float q = std::pow (6.0f, volume) - 1.0f;
    // The lower leg is q x 140000 + 10000 and ru is the rest of 1000000. At volume 0 they are
    // 10000 and 990000, at volume 1 about 710000 and 290000.
    const float ru = 990000.0f - q * 140000.016f;
    // This is the lower leg in parallel with 800000: at volume 0, 8e9 / 810000 gives about 9877.
    const float r = (q * 1.12000016e11f + 8e9f) / (q * 140000.016f + 810000.0f);
    Q[1].setAnalogCoefficients (ru * r * 2e-18f, r * 2e-8f, 0.0, ru * (r + 70000.0f) * 2e-18f,
                                ru * 2.01e-8f + (r + 70000.0f) * 2e-8f, 1.0);
    inputGain.target = 0.5f * K;
    // The source resistance is ru parallel to r plus 270000, so the treble loss moves with the
    // volume. It relies on the triode values stored by setupBassmanCircuit.
    millerLowPass (triode, F[9], ru * r / (ru + r) + 270000.0f);
}

void AmpVoicing::setBassmanToneStack()
{
    // The two high legs always sum to 250000. The bass term runs from 10000 to about 990000, and
    // mid moves resistance between that term and the last leg, which spans 250 to 25000.
    computeToneStack (1000.0f, 250000.0f * (1.0f - high), 2.5e-10f, 56000.0f, 250000.0f * high, 2e-8f,
                      (std::pow (70.0f, bass) - 1.0f) * 14202.8994f + 10000.0f + (1.0f - mid) * 25000.0f, 2e-8f,
                      24750.0f * mid + 250.0f, 1000000.0f, Q[2], F[6]);
}

void AmpVoicing::setupBassmanCircuit (float power, float gainFactor, float stage, float drive, float stage1Gain,
                                      float stage2ShiftResistance)
{
    TriodeCircuit g1;
    g1.set (1640.0f, 100000.0f, 2.5e-4f, 325.0f);
    powerScale.target = power;
    // g1 serves only for its gain, squared for two equal stages; the member triode is kept because
    // the volume update needs it later.
    K = gainFactor * g1.gain * g1.gain;
    stageGain.target = stage;
    powerDrive.target = drive;
    F[10].setHighPass (40.0f);
    triode.set (820.0f, 100000.0f, -1.0f, 325.0f);
    // The transfer curve is read from the triode, so triode.set has to come first.
    setTransferFrom (stage1, triode);
    stage1.setBiasAndCoupling (270000.0f, stage1Gain, 2.2e-7f, 100000.0f);
    stage2.setTransfer (-9.0f, 0.0f, 9.0f);
    stage2.setBiasAndCoupling (stage2ShiftResistance, 1.0f, 2.2e-7f, 100000.0f);
}

// Bassman ----------------------------------------------------------------------------------

void LumoraBassman::setupCircuit()
{
    LumoraGuitarAMP::setupCircuit();
    // Shares its circuit with JTM45; just the levels, the first-stage gain and one resistance
    // differ.
    setupBassmanCircuit (4.5f, 0.7f, 0.6f, 1.0f / 12.0f, 61.538f, 270000.0f);
}

// Twin -------------------------------------------------------------------------------------

void TwinReverb::setupCircuit()
{
    LumoraGuitarAMP::setupCircuit();
    TriodeCircuit g1;
    g1.set (1500.0f, 100000.0f, 2.5e-5f, 410.0f);
    triode.set (1640.0f, 100000.0f, 2.5e-5f, 410.0f);
    powerScale.target = 3.0f;
    // The two stages differ slightly in their first value, 1500 against 1640, so their gains are
    // multiplied rather than squared.
    K = g1.gain * triode.gain;
    stageGain.target = 0.53f;
    powerDrive.target = 1.0f / 15.0f;
    F[6].setHighPass (72.0f);
    F[10].setHighPass (22.0f);
    setTransferFrom (stage1, triode);
    stage1.setBiasAndCoupling (0.0f, 61.538f, 4.7e-8f, 220000.0f);
    stage2.setTransfer (-5.5f, 0.0f, 5.5f);
    stage2.setBiasAndCoupling (27000.0f, 1.0f, 2.2e-7f, 100000.0f);
}

void TwinReverb::updateVolume()
{
    // The factor on K runs from 0.008 at volume 0 to 0.568 at volume 1.
    inputGain.target = taper6 (volume, 0.112000011f, 0.008f) * K;
    const float rv = 980000.0f * volume + 10000.0f;
    const float ru = 1000000.0f - rv;
    // Any nonzero mode1 selects a capacitor ten times larger.
    const float c = mode1 == 0 ? 1.2e-11f : 1.2e-10f;
    F[4].setAnalog (c * ru * 1e6f, 1e6f, c * ru * rv, 1e6f);
    // As ru + rv is 1000000, this equals 0.8 times their parallel resistance: at volume 0.5, 0.8 x
    // 250000 = 200000.
    millerLowPass (triode, F[9], ru * rv * 8e-7f);
}

void TwinReverb::updateToneStack()
{
    // rt goes from 2500 to about 247500, so the other leg, 250000 - rt, never reaches zero; rb has
    // the same range.
    const float rt = (std::pow (15.0f, high) - 1.0f) * 17500.002f + 2500.0f;
    const float rb = (std::pow (15.0f, bass) - 1.0f) * 17500.002f + 2500.0f;
    computeToneStack (52000.0f, 250000.0f - rt, 2.5e-10f, 100000.0f, rt, 1e-7f, rb, 4.7e-8f, 9800.0f * mid + 100.0f,
                      1000000.0f, Q[0], F[3]);
}

// Vox, normal channel ----------------------------------------------------------------------

namespace
{
/** The cathode-follower coupling both Vox voicings put into F7. */
void setVoxCoupling (BilinSection& f7)
{
    f7.setAnalog (116.325f, 3525000.0f, 32.01f, 4270000.0f);
}
} // namespace

void VoxAC30Normal::setupCircuit()
{
    LumoraGuitarAMP::setupCircuit();
    TriodeCircuit g1;
    g1.set (3000.0f, 220000.0f, 2.5e-5f, 290.0f);
    powerScale.target = 4.0f;
    K = 0.67f * g1.gain;
    // The input gain is fixed here because this model's volume acts on stageGain instead.
    inputGain.target = K;
    powerDrive.target = 5.0f / 18.0f;
    setVoxCoupling (F[7]);
    F[10].setHighPass (40.0f);
    setTransferFrom (stage1, g1);
    stage1.setBiasAndCoupling (0.0f, 77.876f, 4.7e-8f, 500000.0f);
    stage2.setTransfer (-1.1f, 0.0f, 1.1f);
    stage2.setBiasAndCoupling (27000.0f, 1.0f, 2.2e-7f, 100000.0f);
}

void VoxAC30Normal::updatePresence()
{
    const float q = 1.0f - presence;
    // The control is inverted and cubed: presence 0.5 gives 0.125 and presence 1 removes both
    // cubic terms. VoxAC30 cubes presence directly, so its filter moves the opposite way.
    const float q3 = q * q * q;
    F[9].setAnalogCoefficients (517.0f * q3, 440000.0f, 575.75f * q3 + 103.4f, 490000.0f);
}

void VoxAC30Normal::updateVolume()
{
    F[4].setHighPass (7.20505381f);
    // The stage gain spans 0.01 to 0.71.
    stageGain.target = taper6 (volume, 0.140000015f, 0.01f);
}

// Vox, top-boost channel -------------------------------------------------------------------

void VoxAC30::setupCircuit()
{
    LumoraGuitarAMP::setupCircuit();
    TriodeCircuit g1, g2;
    g1.set (3000.0f, 220000.0f, 2.5e-5f, 290.0f);
    g2.set (1500.0f, 100000.0f, -1.0f, 310.0f);
    powerScale.target = 3.5f;
    K = g1.gain * g2.gain;
    stageGain.target = 1.0f;
    powerDrive.target = 1.0f / 3.0f;
    setVoxCoupling (F[7]);
    F[10].setHighPass (40.0f);
    // Stage 1 follows the second triode; the first one contributes only its gain to K.
    setTransferFrom (stage1, g2);
    stage1.setBiasAndCoupling (0.0f, 31.847f, 2.2e-7f, 100000.0f);
    stage2.setTransfer (-1.1f, 0.0f, 1.1f);
    stage2.setBiasAndCoupling (27000.0f, 1.0f, 2.2e-7f, 100000.0f);
}

void VoxAC30::updatePresence()
{
    const float p3 = presence * presence * presence;
    F[9].setAnalogCoefficients (517.0f * p3, 440000.0f, 693.25f * p3 + 310.2f, 590000.0f);
}

void VoxAC30::updateVolume()
{
    F[4].setHighPass (720.505371f);
    inputGain.target = 0.67f * K;
    // rv spans 4700 to about 333700 of a 470000 total, leaving ru between 465300 and about 136300.
    const float rv = taper6 (volume, 65800.0078f, 4700.0f);
    const float ru = 470000.0f - rv;
    // The final 522000 is ru + rv + 52000, which is constant because the two legs always sum to
    // 470000.
    Q[1].setFromQuadratics (0.0f, ru * rv * 1e-10f, rv, ru * 52000.0f * rv * 5.2e-21f,
                            rv * 2.704e-6f + ru * 52000.0f * 1e-10f + ru * rv * 1.52e-10f, 522000.0f);
}

void VoxAC30::updateToneStack()
{
    const float rt = (std::pow (15.0f, high) - 1.0f) * 70000.0078f + 10000.0f;
    const float rb = (std::pow (15.0f, bass) - 1.0f) * 70000.0078f + 10000.0f;
    // The ninth argument is rb in parallel with 10000: it is 5000 for rb = 10000 and about 9900
    // for rb = 990000. Mid is absent here and acts through the peak filter below.
    computeToneStack (1000.0f, 1000000.0f - rt, 5e-11f, 100000.0f, rt, 2.2e-8f, rb, 2.2e-8f, rb * 10000.0f / (rb + 10000.0f),
                      470000.0f, Q[2], F[8]);
    // The first argument runs from -8 to 8 and is 0 at mid 0.5.
    Q[0].setPeak (16.0f * mid - 8.0f, 800.0f, 1.5f);
}

// JTM45 ------------------------------------------------------------------------------------

void JTM45::setupCircuit()
{
    LumoraGuitarAMP::setupCircuit();
    setupBassmanCircuit (3.5f, 1.0f, 0.8f, 1.0f / 18.0f, 40.763f, 27000.0f);
}

// Boutique ---------------------------------------------------------------------------------

void DumbleODSa::setupCircuit()
{
    LumoraGuitarAMP::setupCircuit();
    triode.set (3300.0f, 220000.0f, 5e-6f, 303.0f);
    powerScale.target = 1.5f;
    K = triode.gain * 30.902951610724021f;
    stageGain.target = 1.0f;
    F[0].setHighPass (157.0f);
    // Both calls derive their filters from triode, so they must follow triode.set.
    cathodeBypassShelf (triode, F[1]);
    millerLowPass (triode, F[5], 22000.0f);
    TriodeCircuit b, c;
    b.set (2200.0f, 150000.0f, 1e-6f, 303.0f);
    c.set (2700.0f, 180000.0f, 5e-6f, 306.0f);
    setTransferFrom (stage1, b);
    stage1.setBiasAndCoupling (220000.0f, 70.588f, 4.7e-8f, 1000000.0f);
    setTransferFrom (stage2, c);
    stage2.setBiasAndCoupling (68000.0f, 74.227f, 2.2e-8f, 1000000.0f);
}

void DumbleODSa::updateDrive()
{
    F[2].setLowPassAnalog (drive >= 0.5f ? (drive - 0.5f) * 9000.0f + 4200.0f : 10000.0f - 13600.0f * drive);
    inputGain.target = taper15 (drive) * K;
}

void DumbleODSa::updateVolume()
{
    // One tapered value sets both the power drive and the divider, so they rise together; at
    // volume 0 it is 0.01, which makes rv 10000.
    const float t = taper15 (volume);
    powerDrive.target = 0.02f * t;
    const float rv = 1000000.0f * t;
    const float ru = 1000000.0f - rv;
    F[8].setAnalogCoefficients (ru * 4.7e-5f, 1000000.0f, ru * 4.7e-11f * (rv + 32000.0f), 1032000.0f);
}

void DumbleODSa::updateToneStack()
{
    // High uses the flatter base-6 curve and ends near 177500, while bass uses base 15 and ends
    // near 247500.
    const float rt = (std::pow (6.0f, high) - 1.0f) * 35000.0039f + 2500.0f;
    const float rb = (std::pow (15.0f, bass) - 1.0f) * 17500.002f + 2500.0f;
    const float c1 = mode1 == 2 ? 1e-9f : 3.33e-10f;
    computeToneStack (32000.0f, 250000.0f - rt, c1, 150000.0f, rt, 1e-7f, rb, 4.7e-8f, 24500.0f * mid + 250.0f,
                      1000000.0f, Q[1], F[4]);
    if (mode1 == 0)
        Q[0].setHighShelf (-7.0f, 2000.0f, 1.8f, 1.8f);
    else
        Q[0].setIdentity();
}

// Hiwatt -----------------------------------------------------------------------------------

void HiWattCustom::setupStages()
{
    powerScale.target = 1.0f;
    powerDrive.target = 0.01f;
    stage1.setTransfer (36.0f, 120.0f, 155.0f);
    stage1.setBiasAndCoupling (0.0f, 10.0f, 1e-7f, 100000.0f);
    // Must precede the next two calls, which take the transfer curve and the gain from
    // loadedTriode.
    loadedTriode.set (1500.0f, 100000.0f, -1.0f, 410.0f, 100000.0f);
    setTransferFrom (stage2, loadedTriode);
    stage2.setBiasAndCoupling (0.0f, loadedTriode.gain, 4.7e-8f, 100000.0f);
}

void HiWattCustom::updateToneStack()
{
    const float rt = 215600.0f * high + 2200.0f;
    // Keeps m within 0.01..0.99, so neither part of the split 47000 becomes zero.
    const float m = 0.98f * mid + 0.01f;
    computeToneStack (40000.0f, 220000.0f - rt, 4.7e-10f, 100000.0f, rt, 4.7e-8f,
                      (std::pow (30.0f, bass) - 1.0f) * 33793.1016f + 10000.0f + (1.0f - m) * 47000.0f, 4.7e-8f,
                      47000.0f * m, 240000.0f, Q[2], F[8]);
}

void HiWattCustoma::setupCircuit()
{
    LumoraGuitarAMP::setupCircuit();
    // As amplitude ratios the factors are 38 dB and 24 dB, together about 1259 or 62 dB.
    K = 79.4328232f * 15.8489319f;
    F[0].setHighPass (16.0f);
    F[5].setLowPassAnalog (13000.0f);
    setupStages();
}

void HiWattCustomb::setupCircuit()
{
    LumoraGuitarAMP::setupCircuit();
    LoadedTriodeCircuit input;
    input.set (1600.0f, 100000.0f, 2.9e-8f, 410.0f, 100000.0f);
    // The computed gain of the input stage takes the place of the fixed 24 dB factor in
    // HiWattCustoma.
    K = 79.4328232f * input.gain;
    F[0].setHighPass (340.0f);
    F[5].setLowPassAnalog (12000.0f);
    // The local input circuit is needed only for K and this shelf; setupStages fills loadedTriode
    // separately for stage 2.
    loadedCathodeBypassShelf (input, F[1]);
    setupStages();
}
