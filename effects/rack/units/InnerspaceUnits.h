#pragma once

#include "effects/models/SubBlockAdapter.h"
#include "effects/rack/EffModule.h"
#include "effects/rack/ImpulseCabinet.h"
#include "effects/rack/ImpulseLoader.h"

#include <memory>

class XjString;

/** Registers the convolution units: Innerspace (type 53) and Impulse Test (type 46). */
void registerInnerspaceUnits();

/**
    Convolution unit for spaces and cabinets: a seven-band equaliser shapes the
    input of two impulse-response slots, each playing a file chosen from the
    unit's impulse folder; a balance mixes the slots and a mix control blends
    them with the dry input. Every gain moves by at most 0.001 per sample.

    Parameters: 0 mix, 1 equaliser output gain, 2 and 5 the files of slots 0
    and 1 (choice 0 is "Bypass"), 4 balance, 7 output level, 8..13 the band
    gains, 14 the equaliser's Q; 3 and 6 are unused.
*/
class Innerspace : public EffModule
{
public:
    static constexpr int kParamCount = 15;
    static constexpr int kSlots = 2;

    Innerspace();
    ~Innerspace() override;

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float hz) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setParameter(int index, float value) override;
    /** The two file choices load impulse files. */
    bool parameterLoads(int index) const override;
    /** Queues the chosen file's load, so that setting the same choice on the audio thread only switches. */
    void prepareParameter(int index, float value) override;
    int archive(ArchiveElement& element, void* unused, int storing) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    void reset() override;
    /** The impulse responses ring on after the input ends. */
    int getTailKind() const override { return 1; }

    /** The loader of slot k (for tests and the engine's file lookups). */
    ImpulseLoader& getLoader(int k) { return loaders[k & 1]; }
    ImpulseCabinet& getCabinet(int k) { return cabinets[k & 1]; }
    bool isSlotOn(int k) const { return slotOn[k & 1] != 0; }

    static int paramKind(int k);
    static float paramDefault(int k);
    /**
        The file menu of type 46 or 53 (the registry's structured menu): "Bypass", then the folder's WAV
        files as their tree.
    */
    static void writeFileMenu(int type, XjString& text);

protected:
    /** Points both loaders at another impulse folder. */
    void setFolderName(const char* name);

private:
    /** A gain that moves toward its target by a fixed step per sample. */
    struct Ramp
    {
        float target = 0.0f;
        float step = 0.001f;
        float current = 0.0f;
        void aim(float newTarget);
        float advance();
    };

    std::unique_ptr<EffModule> equaliser;
    ImpulseCabinet cabinets[kSlots];
    SubBlockAdapter adapters[kSlots];
    alignas(16) float wet[kSlots][2][128] = {};
    alignas(16) float dry[2][128] = {};
    int slotOn[kSlots] = {1, 1};
    ImpulseLoader loaders[kSlots];
    const char* archiveFolder = "Innerspace";
    Ramp wetGain, dryGain, slotGains[kSlots];

    void runSlot(int k, float* const* block, int frames);
};

/** Impulse Test: Innerspace playing the files of the "SpeakerBox" impulse folder. */
class EffSpeakerbox : public Innerspace
{
public:
    EffSpeakerbox();
};
