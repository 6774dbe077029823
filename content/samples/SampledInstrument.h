#pragma once

#include "content/samples/DatabaseRecord.h"
#include "content/samples/PlayInfoCrossfadePairsPerLayer.h"
#include "content/samples/SampleChoice.h"
#include "content/samples/SampleWaveform.h"

#include <atomic>

class SampleLibrary;

/** A sound number (0..999) plus 1000 times its variant. */
struct CompositeSoundID
{
    int32_t id = 0;

    int soundNumber() const { return id % 1000; }
    int variant() const { return id / 1000; }
};

//==============================================================================
/** One velocity range of a layer with the round-robin samples recorded for it. */
class VelocityWithStackOfSampleWaveforms : public DatabaseRecord
{
public:
    float level = 1.0f;
    int32_t minimum = 0;
    int32_t maximum = 0;
    /** The samples, in round-robin order by their sequence numbers. */
    DatabaseRecordArray waveforms;
    /** The last round-robin index per requester. */
    RoundRobinTable roundRobinStates;
    /** Row and position in the shared shuffle table (advanced by whichever thread draws). */
    std::atomic<int32_t> shuffleRow{0};
    std::atomic<int32_t> shufflePosition{0};

    VelocityWithStackOfSampleWaveforms();

    int write(ArchiveElement& element) override;
    /** 0 (no waveforms read) when "Level", "Minimum" or "Maximum" is missing or unsound. */
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "HitVelocity"; }
    DatabaseRecord* create() const override { return new VelocityWithStackOfSampleWaveforms(); }

    void addWaveform(SampleWaveform* w) { waveforms.addRecord(w, false); }
    SampleWaveform* waveformAt(int i) const { return waveforms.at<SampleWaveform>(i); }
    int waveformCount() const { return waveforms.size(); }
    /** Removes and deletes every slot holding w (null removes nothing). */
    void removeWaveform(SampleWaveform* w);
    bool containsVelocity(int v) const { return minimum <= v && v <= maximum; }
    /** Copies level and range and appends a copy of each waveform. */
    void copyFrom(const VelocityWithStackOfSampleWaveforms& other);
};

//==============================================================================
/** One layer of a sound (such as "DI" or "Mic"): its velocity stacks. */
class LayerWithStackOfVelocities : public DatabaseRecord
{
public:
    float level = 1.0f;
    DatabaseRecordArray stacks;

    explicit LayerWithStackOfVelocities(const char* layerName = "dummyName") : DatabaseRecord(layerName) {}

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "LayerHitStack"; }
    DatabaseRecord* create() const override { return new LayerWithStackOfVelocities(); }

    void addStack(VelocityWithStackOfSampleWaveforms* s) { stacks.addRecord(s, false); }
    VelocityWithStackOfSampleWaveforms* stackAt(int i) const { return stacks.at<VelocityWithStackOfSampleWaveforms>(i); }
    int stackCount() const { return stacks.size(); }
    /** The first stack whose range contains v, or null. */
    VelocityWithStackOfSampleWaveforms* stackForVelocity(int v) const;
    /** The stack containing v, else a new one filling the gap around v; null when there is no gap. */
    VelocityWithStackOfSampleWaveforms* stackForVelocityOrNew(int v);
    /** Stacks containing v (all for negative v); their waveform total in waveformTotal when given. */
    int countStacks(int* waveformTotal, int v) const;
    void copyFrom(const LayerWithStackOfVelocities& other);
    /** Copies the first waveform of the middle stack of layer into out; false (and a message) when none. */
    static bool findAndSaveAuditionWaveforms(const LayerWithStackOfVelocities& layer, SampleWaveform& out);
};

//==============================================================================
/** One sound of a group (a pitch or articulation): its layers. */
class SingleSound : public DatabaseRecord, public CompositeSoundID
{
public:
    float level = 1.0f;
    DatabaseRecordArray layers;

    explicit SingleSound(const char* soundName = "dummyName") : DatabaseRecord(soundName) {}

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "HitBundle"; }
    DatabaseRecord* create() const override { return new SingleSound(); }

    /** The nested form of patches: "Name" and the layers as children. */
    void writeNested(ArchiveElement& element);
    int readNested(const ArchiveElement& element);

    /** Appends unless a layer of that name exists; 0 when refused. */
    int addLayer(LayerWithStackOfVelocities* layer) { return layers.addRecord(layer, true); }
    LayerWithStackOfVelocities* layerAt(int i) const { return layers.at<LayerWithStackOfVelocities>(i); }
    int layerCount() const { return layers.size(); }
    /** Puts "Mic" before "DI" when the sound has exactly those two layers in the order DI, Mic. */
    void swapDiMicLayers();
    void copyFrom(const SingleSound& other);
};

//==============================================================================
/**
    The base of sampled instruments and drum-kit pieces: a set of sounds, each of
    layers, each of velocity stacks, loaded from the group's folder on demand.
*/
class SoundGroup : public DatabaseRecord
{
public:
    float level = 1.0f;
    DatabaseRecordArray sounds;
    /** 1 once loadSounds has read the sounds from disk. */
    int32_t soundsLoaded = 0;
    /** The sample database's release mark: a multisample that stays plays this group. */
    int32_t inUse = 0;

    using DatabaseRecord::DatabaseRecord;

    const char* elementName() const override { return "SoundGroup"; }

    SingleSound* soundAt(int i) const { return sounds.at<SingleSound>(i); }
    int soundCount() const { return sounds.size(); }
    /** The sound whose id is number + 1000 * variant, or null. */
    SingleSound* findSound(int number, int variant) const;
    /** For that sound, the stacks containing v over all layers (all stacks for negative v). */
    int countSamples(int number, int variant, int* waveformTotal, int v) const;
    void removeSound(SingleSound* s) { sounds.removeRecord(s, true); }
    /** Deletes every sound and clears soundsLoaded. */
    void removeAllSounds();
    /**
        Reads the sounds below folder (the group's own folder): each HitBundle.xml
        becomes a sound named after its folder, each layer document beside it a layer.
        Does nothing when the sounds are loaded.
    */
    void loadSounds(const char* groupFolder, SampleLibrary* library, bool swapDiMic);
    /** Every waveform gets this group and library as owners. */
    void setWaveformOwners(SampleLibrary* library);
    /**
        Writes the group to {parentFolder}/{name}: its own document, each sound's
        HitBundle.xml and layer documents. Every document replaces its old one only
        when complete; once all are written, files and folders of sounds and layers
        that no longer exist are removed ("AudioFiles" folders stay). Refuses an
        unsafe name. Answers whether everything was written.
    */
    bool saveToFolder(const char* parentFolder, const char* documentName);

    /**
        Appends one crossfade pair per layer of the chosen sound (soundNumber -1: the
        first sound). fixedVelocity 0 or more makes the stack containing it primary.
        requester identifies whose round-robin position is kept (null: none).
    */
    void collectPlayInfo(int roundRobinMode, int velocity, int soundNumber, int variant,
                         PlayInfoCrossfadePairsPerLayer& out, int fixedVelocity, bool needReversed,
                         const void* requester);

    /** The n-th distinct layer name over all sounds (first-seen order) into out; false when none. */
    bool layerNameAt(int n, XjString& out) const;
    int distinctLayerNameCount() const;
    /** The n-th sound having a layer of that name, and that layer. */
    SingleSound* findSoundWithLayer(int n, const char* layerName, LayerWithStackOfVelocities** layerOut) const;
    bool hasLayerNamed(const char* layerName) const;
    static LayerWithStackOfVelocities* findLayer(const char* layerName, const SingleSound& sound);
    /** 1 when every sound has the first sound's layer names in the same order. */
    int layersAreUniform() const;

    /**
        Calls visit (sound, layer, stack, waveform) for every waveform in sound, layer,
        stack and waveform order until it answers true; that waveform, or null.
    */
    template <class Visit>
    SampleWaveform* findWaveform(Visit&& visit) const
    {
        for (int s = 0; s < soundCount(); ++s)
            for (int l = 0; l < soundAt(s)->layerCount(); ++l)
            {
                LayerWithStackOfVelocities* layer = soundAt(s)->layerAt(l);
                for (int k = 0; k < layer->stackCount(); ++k)
                    for (int w = 0; w < layer->stackAt(k)->waveformCount(); ++w)
                        if (visit(soundAt(s), layer, layer->stackAt(k), layer->stackAt(k)->waveformAt(w)))
                            return layer->stackAt(k)->waveformAt(w);
            }
        return nullptr;
    }

protected:
    /** Copies level and adds a copy of each of other's sounds. */
    void copySoundsFrom(const SoundGroup& other);
};

//==============================================================================
/** The sample data behind a soundsource; lives in its own folder tree. */
class SampledInstrument : public SoundGroup
{
public:
    XjString attributeText{nullptr};
    int32_t pitchedInstr = 0;

    explicit SampledInstrument(const char* instrumentName = "dummyName") : SoundGroup(instrumentName) {}

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "SampledInstrument"; }
    DatabaseRecord* create() const override { return new SampledInstrument(); }
    int hasOwnDocument() const override { return 1; }

    /** The whole instrument in one element (as patches carry it). */
    void writeNested(ArchiveElement& element);
    int readNested(const ArchiveElement& element);

    /** The first waveform whose file name equals path's; its sound, layer and stack when asked. */
    virtual SampleWaveform* findWaveformByFileName(const char* path, SingleSound** soundOut,
                                                   LayerWithStackOfVelocities** layerOut,
                                                   VelocityWithStackOfSampleWaveforms** stackOut) const;
    /**
        Adds the audio file at path to the sound of pitch, in the stack of velocity
        (sound, layer and stack created when needed). Null, with a notice, when the
        file is not a sample file or does not open.
    */
    SampleWaveform* insertSample(SampleLibrary* library, int pitch, int velocity, const char* path, int flag);
    void copyFrom(const SampledInstrument& other);
};
