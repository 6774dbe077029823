#pragma once

#include "effects/circuits/GuitarAmp.h"

#include <cmath>

/** Base of the voicings: the gain constant and the triode records the hooks read. Each
    voicing runs its own set-up at construction, so it is complete before its first block. */
class AmpVoicing : public LumoraGuitarAMP
{
protected:
    /** (15^x - 1) x 0.07 + 0.01: 0.01 at 0, 0.99 at 1. */
    static float taper15 (float x);
    /** (6^x - 1) x k + c. */
    static float taper6 (float x, float k, float c);

    /** The tube stages' transfer from a triode's operating points. */
    static void setTransferFrom (TubeStageCore& stage, const TriodeCircuit& triode);
    static void setTransferFrom (TubeStageCore& stage, const LoadedTriodeCircuit& triode);
    /** F11 as a high shelf (flat within 0.01 of unity). */
    void setPresenceShelf (float frequency, float ratio) { F[11].setHighShelf (frequency, ratio); }
    /** The circuit shared by the Bassman and the JTM45, with their own gains. */
    void setupBassmanCircuit (float power, float gainFactor, float stage, float drive, float stage1Gain,
                              float stage2ShiftResistance);
    /** The volume network shared by the Bassman and the JTM45. */
    void setBassmanVolume();
    /** The tone stack shared by the Bassman and the JTM45. */
    void setBassmanToneStack();

    float K = 1.0f;
    TriodeCircuit triode;
    LoadedTriodeCircuit loadedTriode;
};

class LumoraBassman : public AmpVoicing
{
public:
    LumoraBassman() { applyCircuit(); }

protected:
    void setupCircuit() override;
    void updatePresence() override { setPresenceShelf (2000.0f, std::pow (10.0f, 0.275f * presence)); }
    void updateDrive() override { applyBrightness (drive); }
    void updateVolume() override { setBassmanVolume(); }
    void updateToneStack() override { setBassmanToneStack(); }
};

class TwinReverb : public AmpVoicing
{
public:
    TwinReverb() { applyCircuit(); }

protected:
    void setupCircuit() override;
    void updatePresence() override { setPresenceShelf (2000.0f, std::pow (10.0f, 0.375f * presence - 0.1f)); }
    void updateDrive() override { applyBrightness (drive); }
    void updateVolume() override;
    void updateToneStack() override;
    /** Mode1 picks the bright capacitor of the volume network. */
    void updateModes() override { updateVolume(); }
};

class VoxAC30Normal : public AmpVoicing
{
public:
    VoxAC30Normal() { applyCircuit(); }

protected:
    void setupCircuit() override;
    void updatePresence() override;
    void updateDrive() override { applyBrightness (drive); }
    void updateVolume() override;
};

class VoxAC30 : public AmpVoicing
{
public:
    VoxAC30() { applyCircuit(); }

protected:
    void setupCircuit() override;
    void updatePresence() override;
    void updateDrive() override { applyBrightness (drive); }
    void updateVolume() override;
    void updateToneStack() override;
};

class JTM45 : public AmpVoicing
{
public:
    JTM45() { applyCircuit(); }

protected:
    void setupCircuit() override;
    void updatePresence() override { setPresenceShelf (2000.0f, std::pow (10.0f, 0.3f * presence)); }
    void updateDrive() override { applyBrightness (drive); }
    void updateVolume() override { setBassmanVolume(); }
    void updateToneStack() override { setBassmanToneStack(); }
};

class DumbleODSa : public AmpVoicing
{
public:
    DumbleODSa() { applyCircuit(); }

protected:
    void setupCircuit() override;
    void updatePresence() override { setPresenceShelf (1400.0f, std::pow (10.0f, 0.275f * presence)); }
    void updateDrive() override;
    void updateVolume() override;
    void updateToneStack() override;
    /** Mode1 picks the treble capacitor and the high shelf. */
    void updateModes() override { updateToneStack(); }
};

/** The two Hiwatt voicings share their hooks and differ in the input circuit. */
class HiWattCustom : public AmpVoicing
{
protected:
    void setupStages();
    void updatePresence() override { setPresenceShelf (1800.0f, std::pow (10.0f, 0.275f * presence)); }
    void updateDrive() override { inputGain.target = taper15 (drive) * K * 0.921568692f; }
    void updateVolume() override { stageGain.target = taper15 (volume) * loadedTriode.gain * 0.921568692f; }
    void updateToneStack() override;
};

class HiWattCustoma : public HiWattCustom
{
public:
    HiWattCustoma() { applyCircuit(); }

protected:
    void setupCircuit() override;
};

class HiWattCustomb : public HiWattCustom
{
public:
    HiWattCustomb() { applyCircuit(); }

protected:
    void setupCircuit() override;
};
