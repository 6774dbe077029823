#pragma once

#include "effects/rack/EffModule.h"
#include "effects/studio/ZazeradEffect.h"

/**
    The waveshaping distortion unit: a thin adapter around the waveshaper kernel that renumbers
    its settings into the rack's order (0 mix, 1 pre gain, 2 pre type, 3 pre filter, 4 shaper,
    5 post gain, 6 post type, 7 post filter; 8 quality is internal) and takes its value texts
    from the kernel. The kernel always runs with the unit's values, before and after its first reset.
*/
class ZazeradHalcyraVST : public EffModule
{
public:
    static constexpr int kParamCount = 8;
    static constexpr int kStoredCount = 9;

    ZazeradHalcyraVST();

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float hz) override;
    void reset() override;
    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;

    /** The kernel setting behind unit parameter i. */
    static int kernelSetting(int i);
    const ZazeradEffect& getKernel() const { return kernel; }

    static int paramKind(int k);
    static bool menuItemText(int k, int j, char* text);

private:
    ZazeradEffect kernel;
    float program[kStoredCount] = {};
    bool kernelPrepared = false;
};
