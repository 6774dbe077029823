#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/LevelDetector.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"

/** One channel of the wide-band encoder: pre-emphasis, then a 2:1 feedback compander driven
    by a weighted log detector. */
struct Dbx180Channel
{
    void setRate (float rate);
    /** Log envelope -5 and the matching high gain e^2.5; filter states cleared. */
    void reset();
    /** 32 samples from in to out with the drive and make-up gains. */
    void process (float* out, const float* in, float drive, float makeUp);

    float rate = 44100.0f;
    BiquadSection highPass, preEmphasis;
    BilinSection highPass1;
    BiquadSection detectorHighPass, weighting;
    float gain = 12.182494163513184f;
    float envelope = -5.0f;
    float attack = 0.0f, release = 0.0f;
};

/** What both encoders share: the channel counts and the dry, wet, level, drive and make-up
    gains (dry and wet 0.5, the others 1 at construction). */
class ParallelEncoder : public TEffect
{
public:
    /** The gains jump to their targets; the channels are cleared. */
    void reset() override;
    /** Stores the counts (the output count is the input count when given as 0 or less). */
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;

protected:
    ParallelEncoder (const ParamDesc* table, int count);
    virtual void resetChannels() = 0;
    virtual void setChannelRate (float rate) = 0;

    int numIn = 1, numOut = 1;
    BlockSmoother dry, wet, level, drive, makeUp;

private:
    const ParamDesc* params;
    int numParams;
};

/** Wide-band 2:1 encoder used as a parallel compressor. Parameters: 0 "Dry", 1 "Wet",
    2 "Compression", 3 "Level". */
class DBX180A : public ParallelEncoder
{
public:
    static constexpr int kNumParams = 4;

    DBX180A();

    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** The output level in dB, whatever the kind. */
    float getMeterValue (int kind) override;

    const Dbx180Channel& channel (int i) const { return channels[i]; }

private:
    void resetChannels() override;
    void setChannelRate (float rate) override;

    Dbx180Channel channels[2];
    LevelDetector meter;
};

/** One band of the four-band encoder: a feedback compressor with up to 20 dB of low-level
    boost and a soft clip. */
struct Dolby361Band
{
    /** Compresses and clips a block (kBlockSize frames) through each of four bands at once. */
    static void processFour (Dolby361Band* bands, float* const* blocks);

    float envelope = 0.0f;
    Clipper clipper;
    float attack = 0.0f, release = 0.0f;
    /** Bands 3 and 4 run the fast time constants. */
    bool fast = false;
};

/** One channel of the four-band encoder: crossovers, the four bands and the output clip. */
struct Dolby361Channel
{
    Dolby361Channel();

    void setRate (float rate);
    void reset();
    /** Splits x into bands, compresses them and sums them (the two upper ones with Vocal Mod). */
    void process (float* out, const float* x);

    Dolby361Band bands[4];
    BiquadSection lowPass80, highPass3000, highPass9000;
    Clipper outputClip;
    bool vocalMod = false;

private:
    SampleBlock b1, b3, b4;
    /** The fourth lane of the crossovers' pass: an identity on silence. */
    BiquadSection idleSection;
    SampleBlock idleBlock;
};

/** Four-band encoder used as a parallel compressor. Parameters: 0 "Dry", 1 "Vocal Mod",
    2 "Compression", 3 "Wet", 4 "Level"; every gain is smoothed per sample. */
class Dolby361 : public ParallelEncoder
{
public:
    static constexpr int kNumParams = 5;

    Dolby361();

    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    const Dolby361Channel& channel (int i) const { return channels[i]; }

private:
    void resetChannels() override;
    void setChannelRate (float rate) override;

    Dolby361Channel channels[2];
    SampleBlock driven[2];
};

/**
    Enhancer built on the two encoders as parallel compressors: Model 0 runs the four-band
    encoder, Model 1 the wide-band one, with Dry, Wet, Compression and Vocal Mod mapped onto
    the chosen one and an output level of its own.
*/
class GemDopamine : public TEffect
{
public:
    static constexpr int kNumParams = 6;
    enum Param
    {
        kModel,
        kDry,
        kWet,
        kVocalMod,
        kCompression,
        kLevel
    };

    GemDopamine();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    float getMeterValue (int kind) override;
    /** Stores the state and hands it to the wide-band encoder. */
    void setActive (int isActive) override;

    int getModel() const { return model; }
    Dolby361& fourBand() { return dolby; }
    DBX180A& wideBand() { return dbx; }

private:
    void updateFourBandWet();

    int numIn = 1;
    Dolby361 dolby;
    DBX180A dbx;
    int model = 0;
    float wetSetting = 0.5f;
    float compression = 0.5f;
    BlockSmoother level;
};
