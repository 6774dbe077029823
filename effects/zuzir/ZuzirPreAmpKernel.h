#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/models/SubBlockAdapter.h"
#include "effects/rack/ImpulseCabinet.h"
#include "effects/rack/ImpulseLoader.h"
#include "effects/zuzir/ZuzirSpaceParts.h"

#include <atomic>
#include <memory>

/**
    The guitar amplifier's kernel: an input stage (optional soft saturation, then the drive stage),
    an amplifier-and-cabinet impulse response chosen by voicing and microphone position, then a
    cabinet notch, three peaking bands and a presence low-pass.

    The impulses live in the "Smoke" folder of the factory impulse content; without that folder
    there is no impulse stage. They are loaded by jobs of the impulse loader, which hold the
    loader's busy flag while they hand a file to the cabinet. Every other use of the cabinet
    (processing, reset, rate changes, level changes) only tries that flag and skips or defers its
    work while a load runs, so the audio thread never waits.
*/
class CPreAmp
{
public:
    /** The impulse sub-folder of the factory content. */
    static constexpr const char* kFolderName = "Smoke";
    /** Impulses per microphone position (one per amplifier voicing). */
    static constexpr int kVoicings = 6;

    /** Builds the impulse stage when the impulse folder exists. */
    explicit CPreAmp(int rate);
    /** Cancels queued loads and waits for a running one before the cabinet goes. */
    ~CPreAmp();
    CPreAmp(const CPreAmp&) = delete;
    CPreAmp& operator=(const CPreAmp&) = delete;

    /**
        x clamped to 0..1, s = x >= 0.5: 0 amp head s, 1 cabinet (index / 3), 2 mic position s,
        3 amplifier (index / 5; picks and requests the impulse), 4 EQ s, 5 presence 0.5 + 0.4x,
        6 bass 24x - 12 dB, 7 middle 20x - 10 dB, 8 treble 24x - 12 dB, 9 drive, 10 input switch.
    */
    void setParameter(int k, float x);
    /**
        Off the audio thread: starts loading the impulse that amplifier x and microphone position mic
        (both as setParameter takes them) choose. On the audio thread, setParameter only switches to a
        prepared impulse and keeps the one it has until then (looking an impulse up takes locks).
    */
    void prepareImpulse(float x, float mic);
    /** Processes frames (at most SubBlockAdapter::kMaxFrames) of both channels from in to out. */
    void process(const float* const* in, float* const* out, int frames);
    /** Sets the rate (0 meaning 44100) and redesigns the filters; the cabinet follows unless busy. */
    void setSampleRate(float rate);
    /** Clears filter, presence and drive states; the cabinet is cleared unless busy. */
    void reset();

    float processInput(int ch, float x);
    float processOutput(int ch, float x);

    bool hasModel() const { return cabinet != nullptr; }
    /** The impulse index last chosen (0..11), -1 before the first. */
    int getImpulseIndex() const { return impulseIndex; }
    /** The cabinet's level as last set (normalised), or as waiting to be set. */
    float getPendingLevel() const { return pendingLevel.load(); }
    ImpulseLoader& getLoader() { return loader; }
    ImpulseCabinet* getCabinet() { return cabinet.get(); }
    bool isNotchOn() const { return notchOn; }
    const BiquadSection& getNotch(int ch) const { return notch[ch & 1]; }
    int getSampleRate() const { return fs; }

    /** The cabinet level (normalised) of impulse e: on axis 0..5, off axis 6..11. */
    static float impulseLevel(int e);

private:
    int fs = 44100;
    std::unique_ptr<ImpulseCabinet> cabinet;
    std::unique_ptr<SubBlockAdapter> adapter;
    ImpulseLoader loader;
    int impulseIndex = -1;
    /** The level the cabinet is to take; applied while the busy flag is held. */
    std::atomic<float> pendingLevel{0.0f};
    std::atomic<bool> levelChanged{false};

    float ampHead = 0.0f;
    float cabinetSetting = 0.0f;
    float micPosition = 0.0f;
    float amplifier = 0.0f;
    float eqSwitch = 0.0f;
    float presence = 0.5f;
    /** The presence low-pass's step per sample at fs: presence itself at 44.1 kHz, where it is set,
        and at another rate the step whose decay per second is the same (updatePresenceStep). */
    double presenceStep = 0.5;
    float bassDb = 0.0f;
    float middleDb = 0.0f;
    float trebleDb = 0.0f;
    float inputSwitch = 0.0f;
    zuzir::DriveStage drive;

    BiquadSection bass[2], middle[2], treble[2], notch[2];
    bool notchOn = false;
    double presenceF[2] = {};
    double presenceG[2] = {};

    void designCabinetNotch();
    void designEqualizer();
    /** presenceStep from presence and fs. */
    void updatePresenceStep();
    /** Runs the cabinet over the block in place while its busy flag can be taken. */
    void processModel(float* const* block, int frames);
    /** Passes a pending level to the cabinet; the caller holds the busy flag. */
    void applyPendingLevel();
};
