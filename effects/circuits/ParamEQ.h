#pragma once

#include "effects/circuits/TableModel.h"

/**
    Two-band parametric equaliser with an output level. Band 1 is a low shelf, a peak or a
    high-pass, band 2 a high shelf, a peak or a low-pass (modes 0, 1, 2); every band frequency
    is prewarped so that the digital response meets the analog one there. Parameters:
    0..3 "P1 Gain" (dB), "P1 Freq" (Hz), "P1 Q", "P1 Mode"; 4..7 the same for band 2;
    8 "Out Level" (dB). A mono input filters channel 0 only.
*/
class ParamEQ : public TableModel
{
public:
    ParamEQ();
    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    /** Makes the bands sound at every rate as they do at this one: each is designed on the analog
        frequency that this rate's prewarp gives its setting. 0 (the default) designs each band at its
        frequency in Hz. */
    void setVoicedRate (float rate);

    /** The band's settings. */
    struct Band
    {
        float gain = 0.0f;
        float frequency = 400.0f;
        float q = 1.0f;
        int mode = 1;
    };

    Band bands[2];
    /** sections[band][channel]. */
    BiquadSection sections[2][2];
    SmoothedSetting level;

protected:
    void applyParameter (int index, float v, float n) override;

private:
    void designBand (int band);
    float designFrequency (float hz) const;

    int inChannels = 2;
    float sampleRate = 1000.0f;
    float voicedRate = 0.0f;
};
