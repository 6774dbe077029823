#pragma once

#include "effects/zuzir/ZuzirPreAmpKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

#include <atomic>

/**
    "Ruruv Avo" (type 18): the guitar amplifier. Input stage and drive, an amplifier-and-cabinet
    impulse chosen by the Amplifiers menu and the microphone position, the cabinet notch, a
    three-band equaliser with presence, and the master gain. Blocks of any length are processed
    in chunks of the scratch size.
*/
class CZuzir_GAmp : public ZuzirUnit
{
public:
    /** The parameters in index order. */
    enum Parameter
    {
        kAmpHead,
        kAmplifiers,
        kMicPosition,
        kCabinets,
        kInput,
        kDrive,
        kMaster,
        kEq,
        kBass,
        kMiddle,
        kTreble,
        kPresence,
        kCount
    };

    /** Frames of the scratch buffers, the longest chunk the kernel gets at once. */
    static constexpr int kScratchFrames = 4096;

    CZuzir_GAmp();

    static const ZuzirDescription& description();

    void reset() override { kernel.reset(); }
    /** The amplifier menu and the microphone position choose the impulse file. */
    bool parameterLoads(int index) const override { return index == kAmplifiers || index == kMicPosition; }
    /** Starts loading the impulse that value chooses with the other choice as last prepared or set. */
    void prepareParameter(int index, float value) override;

    CPreAmp& getKernel() { return kernel; }

protected:
    void render(float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void applyParameter(int index, float x) override;
    void displayText(int index, char* text) override;
    void sampleRateChanged(int rate) override { kernel.setSampleRate(float(rate)); }

private:
    CPreAmp kernel;
    float stored[12] = {};
    /** The amplifier (as the kernel takes it) and microphone values last prepared or set, read off the audio thread. */
    std::atomic<float> preparedAmplifier{0.0f};
    std::atomic<float> preparedMic{0.0f};

    static float amplifierValue(float x);
    float scratch[2][kScratchFrames] = {};
};
