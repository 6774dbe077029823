#pragma once

#include "engine/part/XjEngineCB.h"
#include "plugin/MasterPartLink.h"
#include "control/MidiLearnTable.h"
#include "plugin/ZuzavUvivurEngine.h"

#include <memory>
#include <string>
#include <vector>

class KestrinMasterEngine;

/**
    A part that plays one sine voice per held key on its MIDI channel (or a
    constant level in DC mode) at the events' frame offsets, scaled by the
    master's gain; it records what the master hands it.
*/
class TonePart : public XjEngine, public MasterPartLink
{
public:
    TonePart();

    // XjEngine
    void applyParameter(int, float) override {}
    int processEvents(const Vst2::VstEvents* events) override;
    int render(XjAudioBufferStereoBundle** bundles, int frames, int, void*, float gain, float pan, int,
               int) override;
    const char* getParameterName(int id, XjString& text) override;
    /** Records the "tag" attribute of an element read as the whole part. */
    void archiveContents(ArchiveElement& archive, int flags, bool writing, void* extra) override;

    // MasterPartLink
    void setAuxSend(int k, float level) override { auxSends[k] = level; }
    void setExpressionEnabled(bool on) override { expression = on; }
    void setLatchMode(bool on) override { latch = on; }
    void setTriggerMode(int mode) override { trigger = mode; }
    void setSustainPedalEnabled(bool on) override { sustain = on; }
    void setMidiChannel(int c) override { channel = c; }
    void stopNotes(int mode) override { stops.push_back(mode); }
    void getNoteStates(const int*& keys, const int*& sounding) override
    {
        keys = noteKeys;
        sounding = noteSounding;
    }
    void queueAuditionNote(int note, int mode, int velocity) override
    {
        auditions.push_back(note * 1000 + mode * 100 + velocity % 100);
    }
    void setSampleVariationAlgorithm(int a) override { variation = a; }
    void resetLayer(int layer) override { layerResets.push_back(layer); }
    void readLayerElement(ArchiveElement& element, int layer) override;
    void setInputMapper(InputMapperWithoutGUI* m) override { mapper = m; }
    void setPatchIndex(ProjectObjectIndex* index) override { patchIndex = index; }
    bool layerUsesSample(int layer, DatabaseRecord* sample) override
    {
        return sample != nullptr && sample == usedSample && layer == usedLayer;
    }
    void onSampleChanged(DatabaseRecord* sample) override { changedSamples.push_back(sample); }
    bool isReplacingContent() override { return replacing; }

    /** Frequency of a key in Hz. */
    static double keyFrequency(int key);

    bool dcMode = false;
    InputMapperWithoutGUI* mapper = nullptr;
    ProjectObjectIndex* patchIndex = nullptr;
    DatabaseRecord* usedSample = nullptr;
    int usedLayer = -1;
    bool replacing = false;
    std::vector<DatabaseRecord*> changedSamples;
    int channel = -1;
    float auxSends[4] = {};
    bool expression = false, latch = false, sustain = true;
    int trigger = 0;
    int variation = -1;
    std::vector<int> stops, auditions, layerResets;
    /** "tag" attributes read: the whole part's, then each layer's as "<layer>:<tag>". */
    std::vector<std::string> readTags;
    int noteKeys[128] = {};
    int noteSounding[128] = {};
    int renderCount = 0;
    float lastGain = -1.0f;
    /** Every MIDI event received: status, d1, d2, frame. */
    struct Received
    {
        int status, d1, d2, frame;
    };
    std::vector<Received> received;

private:
    std::vector<Received> pending;
    int heldKey = -1;
    double phase = 0.0;
    long framesRendered = 0;
};

/** A master whose parts are ToneParts. */
class ToneMaster : public ZuzavUvivurEngine
{
public:
    ToneMaster() : ZuzavUvivurEngine(nullptr, 8) {}
    ~ToneMaster() override { cleanup(); }
    TonePart& part(int i) { return *static_cast<TonePart*>(getPart(i)); }
    int partsMade = 0;

protected:
    XjEngine* newPart(int) override
    {
        ++partsMade;
        return new TonePart();
    }
};

/** A learn table whose learns are a set of (kind, channel, d1) keys; NRPN and MPE parsing as the tests set.
 */
class FakeLearnTable : public MidiLearnTable
{
public:
    struct Learn
    {
        int kind, channel, d1;
    };
    void parseController(int channel, int d1, int d2, bool mpeEnabled, LearnControllerParse& out) override;
    bool capture(int channel, int d1, int kind, int value, bool fourteenBit) override;
    bool applyControllerInput(int channel, int d1, int value, int kind, bool fourteenBit) override;
    void setParserSettings(bool require38, bool sixAfter38, int coarseMin, bool outside) override
    {
        parser = {require38, sixAfter38, coarseMin, outside};
        ++parserCalls;
    }
    void setLearnChannels(int flag, int flag2) override { learnChannels.push_back(flag * 10 + flag2); }
    int getParamForHostAutomationId(int slot) override { return slot == 3 ? 132 : -1; }
    int getHostAutomationIdForParam(int id) override { return id == 132 ? 3 : -1; }

    std::vector<Learn> learns;
    bool waiting = false;
    std::vector<int> applied;
    std::vector<int> parsedNumbers;
    struct Parser
    {
        bool require38 = true, sixAfter38 = false;
        int coarseMin = -1;
        bool outside = true;
    } parser;
    int parserCalls = 0;
    std::vector<int> learnChannels;
    int nrpnMsb = -1, nrpnLsb = -1;
};

/** A host callback with a fixed transport that records engine parameter changes. */
class RecordingHost : public XjEngineCB
{
public:
    explicit RecordingHost(ZuzavUvivurEngine* engine) : master(engine) {}
    float getTempo() override { return 120.0f; }
    void getTimeSignature(int& n, int& d) override { n = d = 4; }
    double getTransport(XjHostTransport& transport, float) override
    {
        transport = XjHostTransport();
        return 0.0;
    }
    void paramTitlesChanged() override {}
    void latencyChanged() override {}
    void engineParamChanged(int id, float value, int, int gesture) override
    {
        changes.push_back({id, value, gesture});
        master->applyEngineParamChange(id, value);
    }
    struct Change
    {
        int id;
        float value;
        int gesture;
    };
    std::vector<Change> changes;
    ZuzavUvivurEngine* master;
};

/** Nine stereo pairs of channel arrays for processReplacing. */
struct OutputPairs
{
    explicit OutputPairs(int frames);
    float** pointers() { return ptrs.data(); }
    const std::vector<float>& channel(int pair, int side) const { return data[2 * pair + side]; }
    /** Peak magnitude of a pair over frames [from, to). */
    float peak(int pair, int from = 0, int to = -1) const;
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
};

/** A product master engine, initialised as the plug-in starts one, at rate. */
std::unique_ptr<KestrinMasterEngine> newProductMaster(float rate);

/** Points XDG_DATA_HOME and XDG_CACHE_HOME at a fresh temporary folder. The product's data folder is
 * fixed at its first use in a process, so later tests of the process still share it. */
void useFreshXdgFolders();
