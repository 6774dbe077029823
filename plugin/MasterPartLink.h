#pragma once

class ArchiveElement;
class DatabaseRecord;
class InputMapperWithoutGUI;
class ProjectObjectIndex;
class SoundsourceLoadCoordinator;

/**
    What the master engine needs of a part engine beyond XjEngine: the mixer
    strip's switches and sends, the note stops and the keyboard display. A part
    engine class derives from it next to its engine base; the master finds it
    with a dynamic_cast when the part is created and skips these calls for a
    part that lacks it.
*/
class MasterPartLink
{
public:
    virtual ~MasterPartLink() = default;

    /** Aux send k (0..3) of the part's rendered output. */
    virtual void setAuxSend(int k, float level) = 0;
    /** Whether controller 11 scales the part ("Expression" switch of the mixer). */
    virtual void setExpressionEnabled(bool on) = 0;
    /** Latch mode: notes hold until the part stops them. */
    virtual void setLatchMode(bool on) = 0;
    virtual void setTriggerMode(int mode) = 0;
    virtual void setSustainPedalEnabled(bool on) = 0;
    /** MIDI channel 0..15 the part listens on; -1 all channels. */
    virtual void setMidiChannel(int channel) = 0;
    /** 0 release latched notes, 2 stop mode-2 notes, 3 panic (every note). */
    virtual void stopNotes(int mode) = 0;
    /** Copies the part's 128 mapped keys and 128 sounding flags of the last block. */
    virtual void getNoteStates(const int*& mappedKeys, const int*& sounding) = 0;
    /** Whether no sampled layer of the part has a soundsource. */
    virtual bool isEmptyOfSoundsources() { return false; }
    /** Queues an audition note: mode 1 note-on only, 2 note-off only, else both. */
    virtual void queueAuditionNote(int note, int mode, int velocity) = 0;
    /** Runs the part's transport start (stopped 0) or stop handling. */
    virtual void onMasterTransportState(int stopped) { (void)stopped; }
    /** The sample-variation (round robin) algorithm of the part's samples. */
    virtual void setSampleVariationAlgorithm(int algorithm) { (void)algorithm; }
    /** The streaming mode of the part's soundsources. */
    virtual void setStreamingMode(int mode) { (void)mode; }
    /** Stops and cancels the part's soundsource loading; returns when it has stopped. */
    virtual void cancelLoading() {}
    /** Resets layer l (0..3) to its empty state. */
    virtual void resetLayer(int layer) { (void)layer; }
    /** Reads a layer element of a patch document into layer l with the part's loading flag set. */
    virtual void readLayerElement(ArchiveElement& element, int layer) { (void)element, (void)layer; }
    /** The master's input mapper (not owned), given once at start-up; null when the master has none. */
    virtual void setInputMapper(InputMapperWithoutGUI* mapper) { (void)mapper; }
    /** The soundsource loading the master's parts share (not owned), given once at start-up. */
    virtual void setLoadCoordinator(SoundsourceLoadCoordinator* coordinator) { (void)coordinator; }
    /** The process-wide patch index (not owned; null when none was built). */
    virtual void setPatchIndex(ProjectObjectIndex* index) { (void)index; }
    /** The sample database changed an entry (soundsource) of a library. */
    virtual void onSoundsourceEntryChanged(const char* library, const char* name)
    {
        (void)library, (void)name;
    }
    /** The sample database changed a sample. */
    virtual void onSampleChanged(DatabaseRecord* sample) { (void)sample; }
    /** Whether layer l (0..3) plays the sample. */
    virtual bool layerUsesSample(int layer, DatabaseRecord* sample)
    {
        (void)layer, (void)sample;
        return false;
    }
    /** Whether the part still waits for the sample. */
    virtual bool hasPendingWorkFor(DatabaseRecord* sample)
    {
        (void)sample;
        return false;
    }
    /** Whether the part is replacing its content (a patch load in progress). */
    virtual bool isReplacingContent() { return false; }
};
