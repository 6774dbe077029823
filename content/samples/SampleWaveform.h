#pragma once

#include "content/samples/DatabaseRecord.h"
#include "content/samples/SampleFileSpigot.h"
#include "foundation/XjStringList.h"

class SampleLibrary;
class SoundGroup;
class StreamableSampleFile;

/**
    The process-wide folders in which sample files are looked for after the
    instrument's and the library's own folders (the product's data folder and the
    HOARD folder, added by the master engine). Filled before loading starts.
*/
XjPathList& sampleSearchFolders();

/**
    One sample file of a velocity stack: where its audio lies, the note it sounds
    at, its number in the stack's round-robin order and the stream that the
    sample database attaches while it is loaded.
*/
class SampleWaveform : public DatabaseRecord
{
public:
    /** Absolute, or relative to the group's folder, the library folder or a search folder. */
    XjString audioFilePath{nullptr};
    /** The MIDI note at which the sample sounds at its own pitch. */
    int32_t baseNote = -1;
    /** The waveform's number in the round-robin order of its stack. */
    int32_t roundRobinSequenceNum = 0;
    /** The attached stream while loaded; null otherwise. Not owned. */
    SampleFileSpigot* spigot = nullptr;
    /** Tuning factor of the 440 Hz reference. */
    float a440 = 1.0f;
    /** Gain factor applied when the stream is attached. */
    float level = 1.0f;
    SoundGroup* ownerGroup = nullptr;
    SampleLibrary* ownerLibrary = nullptr;

    SampleWaveform() = default;

    int write(ArchiveElement& element) override;
    int read(const ArchiveElement& element) override;
    const char* elementName() const override { return "SampleWaveform"; }
    DatabaseRecord* create() const override { return new SampleWaveform(); }

    /** True when a stream is attached (and, with needReversed, holds a reversed copy too). */
    bool isPlayable(bool needReversed) const
    {
        return spigot != nullptr && (!needReversed || spigot->mode == kSpigotWholeAndReversed);
    }

    /** Whether the audio file exists; its full path into out. The record is not changed. */
    bool findSampleFilePath(XjString& out) const;
    /**
        Opens the audio file (caller owns it) and makes audioFilePath the full path
        that worked; null with an open error code in errorOut when none opens.
    */
    StreamableSampleFile* getSampleFileInfo(int* errorOut);

    /** Copies the stored fields; the stream and owners are cleared. */
    void copyFrom(const SampleWaveform& other);

    /** Forgets the process-wide hint that the library folder found the last file. */
    static void resetPathHint();

private:
    /** The folders that relative paths are written against, in order of preference. */
    void collectWriteBases(XjStringList& bases) const;
};
