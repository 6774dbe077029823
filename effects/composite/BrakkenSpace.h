#pragma once

#include "effects/circuits/ParameterGlide.h"
#include "effects/composite/CompositeUnit.h"
#include "effects/composite/LumoraBlocks.h"
#include "effects/models/SubBlockAdapter.h"
#include "effects/rack/ImpulseCabinet.h"
#include "effects/rack/ImpulseLoader.h"
#include "effects/rack/SwitchFader.h"

class Ambience;
class EffAnalogChorus;
class EffMagneticEcho;
class EffPitchShifter;
class EffReverbInverse;
class MultibandComp;
class XjString;

/**
    The space effect (type 96): an impulse response chosen from the unit's impulse folder, a
    sub-octave pitch shifter, a chorus with block-delayed feedback (modes "Inverse" and "Reverb"),
    one ambience engine by mode (inverse reverb, network reverb, or tape echo for "Echo", "Multitap"
    and "BPM Dly"), a level per mode, a four-band compressor and switchable low and high cuts, then
    the output level and the dry/wet mix.

    Mode and impulse changes fade the wet signal out over 100 ms, switch, and fade it back in;
    before the first block after construction or a reset they take effect at once. The unit works in 32-frame slices: calls of
    other lengths pass through a buffer that delays them by 32 frames, which the latency reports.
*/
class EffBrakkenSpace : public CompositeUnit
{
public:
    static constexpr int kModes = 5;
    static constexpr const char* kFolderName = "Brakken Space";

    EffBrakkenSpace();
    ~EffBrakkenSpace() override;

    /** Passes the rate to every inner unit and filter, designs the cut filters again, then resets. */
    void setSampleRate(float hz) override;
    void reset() override;
    void setParameter(int index, float value) override;
    /** "Spaces" loads its impulse file. */
    bool parameterLoads(int index) const override;
    /** Queues the chosen space's load, so that setting the same choice on the audio thread only switches. */
    void prepareParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    /** Stores the tempo and passes it to the echo, whose "BPM Dly" mode follows it. */
    void setTempo(float bpm) override;
    /** 2 when "Ambi Time" is above its middle, or an echo mode runs with "Ambi Regen" above its middle. */
    int getTailKind() const override;
    unsigned char* getTailFlag() override { return &tailFlag; }
    /** The slicing buffer's delay when calls stopped being whole 32-frame slices, plus the running stages'. */
    int wetLatency() override;
    /** The "Impulses" element with the chosen file's name. */
    int archive(ArchiveElement& element, void* unused, int storing) override;

    static const DizurezezDescription& description();
    /** The structured menu of "Spaces": the folder's WAV files, file n as item n. */
    static void writeFileMenu(XjString& text);

    /** The mode now running, 0..4. */
    int getMode() const { return currentMode; }
    int getImpulseIndex() const { return impulseIndex; }
    ImpulseLoader& getLoader() { return loader; }
    ImpulseCabinet& getCabinet() { return cabinet; }
    EffMagneticEcho& getEcho() const { return echo; }
    const SwitchFader& getModeFader() const { return modeFader; }
    /** The low-cut (0) or high-cut (1) section of channel c. */
    const BiquadSection& getCutSection(int which, int c) const;

protected:
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    void processSlice(float* const* block);
    void runImpulse(float* const* block);
    void applyMode();
    void changeMode(int m);
    void changeImpulse(int n);
    void applyLoCut();
    void applyHiCut();
    /** The inner unit and index whose texts parameter index shows; null for the unit's own. */
    EffModule* forwardedText(int index, int& innerIndex) const;

    EffPitchShifter& pitch;
    EffAnalogChorus& chorus;
    EffReverbInverse& inverse;
    Ambience& ambience;
    EffMagneticEcho& echo;
    MultibandComp& compressor;

    ImpulseCabinet cabinet;
    ImpulseLoader loader;
    int impulseEnabled = 1;
    int impulseIndex = -1;

    MacroCurve curves[4];
    int requestedMode = 0;
    int currentMode = 0;
    SwitchFader modeFader, impulseFader;
    DryWetMixer spaceMixer{true};
    unsigned char tailFlag = 0;
    bool started = false;

    /** The low-cut (0) and high-cut (1) filters of the left and right channel. */
    LumoraBiquadFilter cuts[2][2];
    float bypassTarget[2] = {1.0f, 1.0f};
    float bypassSmoothed[2] = {1.0f, 1.0f};
    circuit::ParameterGlide loCutGlide;

    float feedbackGain = 0.1f;
    bool feedbackActive = false;
    SubBlockAdapter slicer;
    alignas(16) float feedback[2][SubBlockAdapter::kBlock] = {};
    alignas(16) float dry[2][SubBlockAdapter::kBlock] = {};
    alignas(16) float scratch[2][SubBlockAdapter::kBlock] = {};
};
