#pragma once

#include "content/samples/DatabaseRecord.h"
#include "content/samples/PlayInfoCrossfadePairsPerLayer.h"
#include "content/samples/SampledInstrument.h"

class SampleLibrary;

/**
    A zone's reference to a sound group by names: a sampled instrument, or a piece
    of a drum-kit recording. The sample database resolves it to group.
*/
class SoundGroupWithNames : public DatabaseRecord
{
public:
    /** The resolved group (not stored, not owned). */
    SoundGroup* group = nullptr;
    int32_t underKitSession = 0;
    XjString libraryName{nullptr};
    XjString sampledInstrumentName{nullptr};
    XjString sessionPieceName{nullptr};
    XjString kitSessionName{nullptr};

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "SoundGroupWithNames"; }
    DatabaseRecord* create() const override { return new SoundGroupWithNames(); }

    /** Copies the names, the kind and the resolved group. */
    void copyFrom(const SoundGroupWithNames& other);
};

//==============================================================================
/** One key and velocity rectangle of a multisample, naming one sound of a group. */
class MultisampleZone : public DatabaseRecord, public CompositeSoundID
{
public:
    /** Keys 128 and above form a separate range that the nearest-zone fallback never crosses into. */
    static constexpr int kHighestKey = 255;

    int32_t minPitch = 0;
    int32_t maxPitch = 0;
    int32_t minVelocity = 0;
    int32_t maxVelocity = 0;
    /** When 0 or more, the stack containing this velocity is always the primary; -1 none. */
    int32_t fixVel = -1;
    float volume = 1.0f;
    float pitch = 1.0f;
    SoundGroupWithNames names;

    int write(ArchiveElement& element) override;
    /** 0 when the zone's ranges are not sound (outside the keys or velocities, or upside down). */
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "MultisampleZone"; }
    DatabaseRecord* create() const override { return new MultisampleZone(); }

    bool contains(int key, int velocity) const
    {
        return minPitch <= key && key <= maxPitch && minVelocity <= velocity && velocity <= maxVelocity;
    }
    /** The group's sound that the zone plays, or null while unresolved. */
    SingleSound* soundOf() const;
    /** The group's stacks for the sound at fixVel; 0 without a group. */
    int countSamples() const;
    /** Empties out, then the samples of the zone's sound for velocity (nothing while unresolved). */
    void collectPlayInfo(int velocity, PlayInfoCrossfadePairsPerLayer& out, int roundRobinMode, bool needReversed,
                         const void* requester);
    void copyFrom(const MultisampleZone& other);
};

//==============================================================================
/** A soundsource: a named map of zones, stored as a ".zmap" document. */
class InstrumentMultisample : public LoadableDBobject
{
public:
    DatabaseRecordArray zones;

    /** A new multisample is marked modified. */
    explicit InstrumentMultisample(const char* multisampleName = "dummyName");

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "InstrumentMultisample"; }
    DatabaseRecord* create() const override { return new InstrumentMultisample(); }
    int hasOwnDocument() const override { return 1; }
    int isMultisample() const override { return 1; }
    /** Also 1 when a zone is modified. */
    int isModified() const override;

    MultisampleZone* zoneAt(int i) const { return zones.at<MultisampleZone>(i); }
    int zoneCount() const { return zones.size(); }
    void addZone(MultisampleZone* zone);
    void removeAllZones();
    void removeZone(MultisampleZone* zone);
    /** Clears the modified flags of the multisample and its zones. */
    void clearModified();

    /**
        The zone for a key and velocity, the nearest playable one with nearestFallback.
        With out, only zones whose sound yields samples count, and the chosen zone's
        samples are written to out. Runs on the audio thread: no allocation, no lock
        but the tried round-robin locks.
    */
    MultisampleZone* findZone(int key, int velocity, bool nearestFallback, bool preferCentre,
                              PlayInfoCrossfadePairsPerLayer* out, bool needReversed, const void* requester);
    MultisampleZone* findZoneFor(int key, int velocity, PlayInfoCrossfadePairsPerLayer* out, bool nearestFallback)
    {
        return findZone(key, velocity, nearestFallback, false, out, false, nullptr);
    }
    /** The waveforms of every zone's sound (stacks at the zone's fixVel, all for -1), summed. */
    int totalSampleCount() const;
    /** The first waveform of the first stack of the first layer with a stack, of the first zone with a sound. */
    SampleWaveform* firstWaveform() const;
    /** Adds an audio file at a key and velocity to the instrument behind the zones (or the library's). */
    SampleWaveform* insertSampleIntoInstrument(SampleLibrary* library, int key, int velocity, const char* path,
                                               int flag);

    void copyFrom(const InstrumentMultisample& other);
    /** Removes w from every stack containing velocity in the note's zone's sound. */
    void removeWaveformAt(int key, int velocity, SampleWaveform* w);
    /** Empties list, then appends every waveform of the stacks containing velocity in the note's zone's sound. */
    void listWaveformsAt(int key, int velocity, XjPointerArray& list);
    /**
        Removes the velocity layer that sounds at the note: in the first zone of the
        note's key range, each layer of the sound loses its stack of that velocity to
        a neighbouring stack (the one before, else the one after), which widens over
        it. When no stack could go, the note's zone goes instead: an adjoining zone
        of the same keys widens over its velocities; failing that, with mergeKeys, an
        adjoining zone of the same velocities widens over its keys; without mergeKeys,
        every zone of the key range whose sound has single-stack layers loses those
        stacks and is removed. Changed sounds mark their group modified.
    */
    void removeVelocityLayerAt(int key, int velocity, bool mergeKeys);
    /**
        Sets the single-valued attribute "size" of attributeText to the bytes of the
        audio files found for the waveforms of the zones' sounds (each sound once).
    */
    void updateSizeAttribute();
    /** Narrows every zone spanning several keys to its lowest key; whether one changed. */
    bool collapseToLowKeys();
    /** 1 when other is null or the zones name different sounds. */
    static int namesDiffer(const MultisampleZone& zone, const MultisampleZone* other);
    /** The sound's name, "-", and the instrument (or piece, "-", recording) name; false without group or sound. */
    static bool zoneLabel(const MultisampleZone& zone, XjString& out);

private:
    /** The stacks of zone's sound: with a neighbour in each layer, the one containing velocity goes; how many went. */
    static int removeStacksWithNeighbour(const MultisampleZone& zone, int velocity);
    /** Widens the first zone adjoining zone (by velocity, or by key with byKeys) over it and removes zone. */
    bool mergeIntoAdjoiningZone(MultisampleZone* zone, bool byKeys);
    /** Calls visit for every stack containing velocity in every layer of the note's zone's sound. */
    template <class Visit>
    void forStacksAt(int key, int velocity, Visit&& visit);
};
