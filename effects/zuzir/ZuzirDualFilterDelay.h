#pragma once

#include "effects/zuzir/ZuzirDualFilterDelayKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

/**
    "Radio Delay" (type 30): a stereo delay whose left and right times are note values at the host
    tempo or a tempo of its own, through a band-pass pair with a shared Q, an overdrive in front,
    a width cross-mix and a master gain. Its block processing always replaces the outputs; a call
    that asks to add to them does nothing.
*/
class CZuzir_DualFilterDelay : public ZuzirUnit
{
public:
    /** Items of the note-value menu. */
    static constexpr int kNoteCount = 23;

    CZuzir_DualFilterDelay();

    static const ZuzirDescription& description();

    void reset() override { kernel.clear(); }
    /** 1 while Feedback is at most 0.8, else 2. */
    int getTailKind() const override;
    unsigned char* getTailFlag() override { return &tailFlag; }

    /** Notes per beat (factor / 4) of a stored delay value (item / 22). */
    static float noteValueFactor(float stored);
    /** The delay in ms of a channel at the tempo in use. */
    float delayMilliseconds(int ch) const;
    /** The tempo the delays follow: the host's, or 40 + 460v when Tempo Sync is above 0. */
    double getUnitTempo() const { return unitTempo; }
    const CDualFilterDelay& getKernel() const { return kernel; }

protected:
    void render(float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void applyParameter(int index, float x) override;
    void displayText(int index, char* text) override;
    void sampleRateChanged(int rate) override { kernel.setSampleRate(float(rate)); }

private:
    CDualFilterDelay kernel;
    float stored[12] = {};
    double unitTempo = 120.0;
    float crossA = 1.0f;
    float crossB = 0.0f;
    float gain = 1.0f;
    unsigned char tailFlag = 0;
};
