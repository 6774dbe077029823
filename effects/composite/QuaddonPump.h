#pragma once

#include "dsp/LatencyDelayLine.h"
#include "effects/composite/QuaddonUnit.h"
#include "effects/composite/QuaddonLfo.h"
#include "effects/composite/QuaddonPumpBands.h"

#include <atomic>

class MultibandComp;
class EffTubeSaturator;

/**
    The pump (type 91): a four-band compressor whose input gain, sustains and band levels follow
    envelopes drawn from a bank of pump shapes in time with the host tempo, a tube saturator after it
    that follows the same envelope with an LFO, a second compressor with its default settings on the
    dry path, then the dry/wet mix and an output level on the wet path.

    The shape bank is parsed once, off the audio thread. Choosing a shape only publishes its row; the
    audio thread takes it at its next block and turns the row's point times into sample lengths, so
    it never waits for a lock nor parses text.
*/
class EffQuaddonPump : public QuaddonUnit
{
public:
    static constexpr int kBands = 4;

    EffQuaddonPump();

    void setParameter(int index, float value) override;
    /** Passes the rate on, rescales the band ramps and the LFO and reloads the shapes at the next block. */
    void setSampleRate(float hz) override;
    /** Stores the tempo; the shape lengths follow at the next block. */
    void setTempo(float bpm) override;
    void reset() override;
    /** The saturator's latency; the compressors add none. */
    int wetLatency() override;
    /** 1: the pump keeps processing in the rack's tail. */
    int getTailKind() const override { return 1; }
    unsigned char* getTailFlag() override { return &tailFlag; }
    /** A first held note restarts the cycle (at once, after frameOffset frames, or at its song position). */
    void retrigger(bool firstNote, double songPositionBeats, int frameOffset) override;

    static const DizurezezDescription& description();

    /** The shape row now playing, 0..20 (the audio thread takes a new choice at its next block). */
    int getShapeRow() const { return shapeRow; }
    /** Bands that follow their own envelope: 1 for the one-slot rows, 4 for the others. */
    int getBandCount() const { return bandCount; }
    /** The length in samples of band b's shape loop (two beats of the shape at the current tempo). */
    int getShapeLength(int b) const { return envelopes.shapeLength(b); }
    MultibandComp& getCompressor() const { return compressor; }

protected:
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    /** The ramp that smooths one band's envelope level, and the band's loop flag. */
    struct BandRamp
    {
        LinearRamp ramp;
        bool set = false;
        float scale = 1.0f;
        bool loop = true;
    };

    void applyAmountAndColor();
    void updateBandRampSpeed();
    void startBand(int b, int offset, int flag);
    int synchronisedOffset(int b, int position) const;
    void synchronisedRestart();
    void restart();
    void requestRestart();
    void pressTrigger(float previous, float x);
    void runDeferredUpdates();
    void followTransport();
    void renderRun(float* const* run, int frames, bool silent, bool loud);
    /** Renders band b's envelope over frames: its level into level, the ramped level as the result. */
    float bandLevel(int b, int frames, float& level, bool& runDone);
    void pushBandModulation(int b, float s);
    void restoreCompressorBase();
    bool songPositionOn() const { return getParameter(10) > 0.5f; }
    bool loopOn() const { return getParameter(9) > 0.5f; }

    MultibandComp& compressor;
    MultibandComp& dryCompressor;
    EffTubeSaturator& saturator;
    MacroCurve curves[14];
    QuaddonPumpBands envelopes;
    QuaddonLfo lfo;
    BandRamp bands[kBands];
    float compBase[15] = {};
    float satBase[7] = {};
    float amountGain = 0.0f, amountCurve = 0.0f, compressionScale = 0.0f;
    float lfoDepthBase = 0.0f, lfoDepth = 0.0f;
    float invOffsetInput = 0.0f, invOffsetSustain = 0.0f, invOffsetLevel = 0.0f;
    float compression = 0.5f;
    int triggerState = 0;
    int triggerRequest = 0;
    int mode = 0;
    /** The row the bands play; starts at the row the constructor loads. */
    int shapeRow = 13;
    std::atomic<int> requestedRow{13};
    float rateKnob = 0.0f;
    int bandCount = 4;
    std::atomic<bool> reloadShapes{false}, restartSyncedPending{false}, rateChanged{false}, loopChanged{false},
        triggerPending{false}, restartPending{false};
    int songCounter = 0;
    int retriggerCountdown = 0;
    bool wasPlaying = false;
    int silenceCounter = -1;
    bool breakupOn = false;
    XjAudioBuffer dryBuffer{2};
    /** Delays the dry path by the saturator's latency, so that dry and wet meet in time. */
    LatencyDelayLine dryAlign;
    CompositeRamp output;
    unsigned char tailFlag = 0;
};
