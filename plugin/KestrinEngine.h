#pragma once

#include "engine/part/ZadizEriru.h"
#include "plugin/MasterPartLink.h"

#include <memory>

class InputMapperWithoutGUI;
class KestrinEngineParamBlock;
class XjDynArray;
class XjStringList;
struct LibraryProperties;

/**
    The product's part engine: one part of the multi. On top of the sound engine
    it adds the product's folders and information, the outer layers of the part
    document ("KestrinPart" with one "SynthEngine" child), patch files, the entry
    of every MIDI event (channel filter and the input mapper's routing and note
    gain) and the reset before a patch load.
*/
class KestrinEngine : public ZadizEriru, public MasterPartLink
{
public:
    /** Drops a queued part job and waits for a running one: the master calls it before it goes. */
    using SynthEngine::stopPartJob;
    /** Root element of part chunks and patch files. */
    static constexpr const char* kRootName = "KestrinPart";
    static constexpr const char* kProductName = "Nimbra";
    static constexpr const char* kVersionText = "2.8.7c";
    /** Patch files end in "prt_" and multi files in "mlt_" followed by this suffix. */
    static constexpr const char* kExtensionSuffix = "nbr";
    /** Row of the plug-in kind table that this product is. */
    static constexpr int kProductKind = 1;

    /** shell: the owning plug or null; partIndex: the part's index 0..7 in the master. */
    KestrinEngine(void* shell, int partIndex);
    ~KestrinEngine() override;

    //==============================================================================
    // Folders and product information (process-wide)
    /** The product data folder (maker's shared folder, "HOARD" resolved, "Nimbra"), created when missing. */
    static void getProductDataFolder(XjString& path);
    /** The folders searched for soundsources; built once, shared by every part, never rebuilt. */
    static XjStringList& getSoundsourceFolders();
    /** Fills records (LibraryProperties) for the product's kind and scope; see collectLibraryProperties. */
    static int isLibraryContentInstalled(XjDynArray& records, int scope);

    void getDataFolder(XjString& path) override { getProductDataFolder(path); }
    void getProductFolder(XjString& path) { getProductDataFolder(path); }
    int getProductInfo(XjString* name, XjString* version, XjString* extension, XjString* folder, int* kind,
                       XjString* multiWord, XjString* libraryName) override;
    using XjSynthEngine::getFactoryPatchPath;
    /**
        The first add-on title whose factory patches hold relativePath: 1 with its
        record; 0 when none does (record then holds the last title's, or is untouched).
    */
    int getFactoryPatchPath(const char* relativePath, LibraryProperties& record);
    /** The folder offered for saving patches (the user patch folder when none is set); caller deletes it. */
    XjString* getPatchSavePath();

    //==============================================================================
    // Documents
    /** The part chunk: a "KestrinPart" document written into text; returns its length + 1. */
    int getChunk(XjString& text) override;
    /** Reads a part document whose root is accepted; anything else changes nothing. Returns 1. */
    int setChunk(const char* text, int length) override;
    /** The outer part element (the caller has written the root's start tag when writing). */
    void archiveContents(ArchiveElement& element, int flags, bool writing, void* extra) override;
    /** Whether a document root is one this part reads. */
    static bool isAcceptedRoot(const char* name);
    /**
        Loads a patch file under the load mask (bit 0: a whole patch, the part is
        reset first). 1 when the document was read; 0 when the file cannot be
        read (the part keeps its state, an error is shown) or its root is not accepted.
    */
    int loadPatchFromFile(const char* path, const char* library, int mask) override;
    /** Stops the notes, cancels the loads and releases unused streams before a whole patch is read. */
    void resetPart();
    /** 1 while a patch element is being read. */
    int isReadingPatch() const { return readingPatch.load(std::memory_order_relaxed); }

    //==============================================================================
    // Events
    /** The event entry: channel filter and input mapper in front of the performance events. */
    int processEvent(const Vst2::VstEvent& event, int lateness) override;
    /** The input mapper's gain for a starting note (1 without a mapper, 0 when it refuses the note). */
    float getNoteGain(int key, int velocity);
    /** Scales the starting note's layer gains by getNoteGain, then the engine's velocity step. */
    void applyNoteVelocity(XjLayeredNote& note, int key, int velocity) override;
    void setInputMapper(InputMapperWithoutGUI* mapper) override { inputMapper = mapper; }
    InputMapperWithoutGUI* getInputMapper() const { return inputMapper; }

    /** Neutral trims for a parameter that stopped being a modulation target, then the engine's refresh. */
    void refreshFilterCurves(int id) override;

    //==============================================================================
    // MasterPartLink
    void setAuxSend(int k, float level) override { SynthEngine::setAuxSend(k, level); }
    void setExpressionEnabled(bool on) override { expressionEnabled = on; }
    void setLatchMode(bool on) override { latchMode = on; }
    void setTriggerMode(int mode) override { SynthEngine::setTriggerMode(mode); }
    void setSustainPedalEnabled(bool on) override { sustainPedalEnabled = on ? 1 : 0; }
    void setMidiChannel(int channel) override;
    void stopNotes(int mode) override { SynthEngine::stopNotes(mode); }
    void getNoteStates(const int*& mappedKeys, const int*& sounding) override;
    void queueAuditionNote(int note, int mode, int velocity) override;

protected:
    /** What the input mapper answers for one event. */
    struct MapperAnswer
    {
        int accept = 0;
        int channelFlag = 1;
        float gain = 1.0f;
    };
    /** The mapper's live mode; 0 without a mapper (then the mapper does not act). */
    virtual int mapperLiveMode() const;
    /** Whether the mapper's switch that covers this part is on. */
    virtual bool mapperPartEnabled() const;
    /** Asks the mapper to route an event (kind, data1, velocity, channel -1 for any) to this part. */
    virtual void routeThroughMapper(int kind, int data1, int velocity, int channel,
                                    MapperAnswer& answer) const;

    /** 1 while a patch element is being read (events are refused meanwhile). */
    std::atomic<int> readingPatch{0};

private:
    /** Reads a parsed part document; 0 when its root is missing or not accepted. */
    int readDocument(const char* text, int length);

    InputMapperWithoutGUI* inputMapper = nullptr;
    std::unique_ptr<KestrinEngineParamBlock> productBlock;
};
