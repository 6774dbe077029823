#pragma once

#include "content/index/SampleLoadService.h"
#include "engine/part/SingleDataBackgroundLoadManager.h"
#include "foundation/TicketBarrier.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class UndoManager;

/** What the soundsource loading needs of its part engine. */
class SoundsourceLoadHost
{
public:
    virtual ~SoundsourceLoadHost() = default;
    /** The engine named in load requests (the database reports to it). */
    virtual void* getLoadEngine() = 0;
    /** Where the sample database reports the part's loads (the instance's client); null: nowhere. */
    virtual SampleDatabaseClient* getLoadHandler() { return nullptr; }
    virtual int getPartIndex() = 0;
    /** The part's load mode; 1 allows progressive loading. */
    virtual int getLoadMode() = 0;
    /** The layer's "ssrevpb" (Reverse) switch. */
    virtual bool isLayerReversed(int layer) = 0;
    virtual void deriveEffectiveThinning(int layer, int slot, const ThinningRule& requested,
                                         ThinningRule& effective) = 0;
    /** A slot is about to change: ask the next render to kill all notes (a request; never waits for it). */
    virtual void stopAllNotes() = 0;
    /** After a synchronous load of a layer (the voice multiplier follows the holder). */
    virtual void refreshVoiceMultiplier(int layer) = 0;
    /** The instance's undo history, or null. */
    virtual UndoManager* getUndoManager() = 0;
    /** Queues the audition note of a finished load (key 60, velocity 100, for the audition time). */
    virtual void queueAuditionNote() = 0;
};

/** A load request that carries the job's slot and its tickets of the four progressive barriers. */
struct PartSoundsourceLoadRequest : SoundsourceLoadRequest
{
    int tickets[4] = {-1, -1, -1, -1};
};

/**
    A part's soundsource slots (main, release, legato per layer) and their loading:
    directly or as background jobs of the part's load manager, with progressive
    loading, in which the loads of a part fetch thinned versions first, meet at
    four barriers and refine in lockstep.

    The audio thread only reads the slots' multisample pointers; a pointer is
    published once the multisample is complete, so a voice sees either nothing
    or the whole soundsource.
*/
class SoundsourceLoadController : public BackgroundLoadCallbackHandler, public SampleLoadThrottler
{
public:
    static constexpr int kLayers = 4;
    static constexpr int kSlots = 3;
    static constexpr int kStages = 4;
    /** The suppression tag of undo recording while a layer loads. */
    static constexpr int kUndoSuppressTag = 2001;

    /** service: the sample database (may be null: nothing loads); withManager: background loads possible. */
    SoundsourceLoadController(SoundsourceLoadHost& host, SampleLoadService* service, bool withManager);
    ~SoundsourceLoadController() override;

    /** Loads the main slot of layer and the release and legato slots that its attributes name. */
    void loadLayerSoundsource(int layer, const SoundsourceEntry& entry, const ThinningRule* rule,
                              bool skipResolve, bool cancelFirst, XjString& releaseName);
    /** Optionally cancels the part's loads, clears the slot and loads it in the background. */
    void loadSoundsourceSlot(int layer, const SoundsourceEntry& entry, bool cancelFirst, int slot,
                             const ThinningRule& rule);
    /** Synchronous: loads at once and answers the multisample; else queues a job and answers null. */
    InstrumentMultisample* loadSoundsource(int layer, const SoundsourceEntry& entry, bool synchronous,
                                           int slot, const ThinningRule& rule, const int* tickets);
    /** Empties slot 0..2 (3: all) of layer; with notify the database drops what nothing uses. */
    void clearSoundsourceSlot(int layer, bool notify, int slot);
    void getSlotDescriptor(int layer, SoundsourceEntry& out, int slot);

    //==============================================================================
    // Completion reports (the database, through the master); each answers the layer or -1.
    /** Aborts every barrier; gives the first waiting slot named sampleName its key range. */
    int releaseWaitingSlot(const char* sampleName, int& slot);
    /** Installs a finished load in the first waiting slot of that name (progressive: the job's slot). */
    int installLoadedSample(InstrumentMultisample* sample, const char* sampleName, int& slot,
                            const SoundsourceLoadRequest* job);
    /** Installs into the job's own slot when it is still empty; replacing then becomes true. */
    int installProgressiveSample(InstrumentMultisample* sample, int& slot, const SoundsourceLoadRequest* job,
                                 bool& replacing);
    /**
        Routes a progress report of the sample database for a part's load: a finished
        multisample (fraction 0.999 to 1.9) goes into the waiting slot of the part that
        asked (request->engine is its loader). Answers the layer, or -1.
    */
    static int deliverLoadReport(float fraction, InstrumentMultisample* multisample,
                                 SoundsourceLoadRequest* request);
    /** 1 when any barrier is aborted. */
    int loadsAborted();

    /**
        Ends the part's loads: with abortWaiting the barriers release their waiters
        first; the loads not started yet are dropped; then waits until the running loads
        end and resets the barriers. Never touches the render lock, so the audio thread is
        never waited on.
    */
    void cancelLoads(bool abortWaiting);
    /**
        Auditions the soundsource once its load has (mostly) finished: a thread-pool
        job waits in 0.5 s steps, at most 60, while loads are in flight and stage 2
        has not been reached, then queues the audition note. Only one such job runs
        in the process at a time; another finds it running and ends at once.
    */
    void scheduleAudition();
    /** Load mode 1 and the preference "ProgressiveSoundsourceLoading" (missing counts as on). */
    bool isProgressive();

    //==============================================================================
    /**
        Whether the slot's last load was stopped by a cancel before all its passes ran:
        the slot then holds part of its soundsource (a progressive load's first passes) or none.
    */
    bool wasSlotLoadInterrupted(int layer, int slot) const { return slots[layer][slot].interrupted.load(); }
    /** The slot's multisample (audio thread: a plain atomic read). */
    InstrumentMultisample* getSlotMultisample(int layer, int slot) const
    {
        return slots[layer][slot].multisample.load(std::memory_order_acquire);
    }
    void getSlotKeyRange(int layer, int slot, int& low, int& high) const;
    int getRequestedThinning(int layer, ThinningRule& out);
    int getLoadsQueued() const { return loadsQueued.load(); }
    int getLoadsInFlight() const { return loadsInFlight.load(); }
    bool isStage2Reached() const { return stage2Reached.load(); }
    SingleDataBackgroundLoadManager* getLoadManager() { return manager.get(); }
    /** The sample database the loads go to; null when the part has none. */
    SampleLoadService* getSampleService() const { return service; }
    /** Changes the sample database; only while no load runs. */
    void setSampleService(SampleLoadService* newService) { service = newService; }

    // BackgroundLoadCallbackHandler
    void run(SoundsourceLoadJob& job, int reserved) override;
    // SampleLoadThrottler
    int beforePass(int pass, void* database, InstrumentMultisample* multisample, ThinningRule& rule,
                   SoundsourceLoadRequest* request) override;

private:
    struct Slot
    {
        std::atomic<InstrumentMultisample*> multisample{nullptr};
        std::atomic<int> keyLow{0};
        std::atomic<int> keyHigh{127};
        std::mutex entryLock;
        SoundsourceEntry entry;
        /** Its last load was stopped by a cancel before every pass ran. */
        std::atomic<bool> interrupted{false};
    };

    static void auditionJob(void* self);
    void auditionAfterLoad();
    uint64_t ownerKey() const;
    void installInto(int layer, int slot, InstrumentMultisample* sample);
    bool slotWaitsFor(int layer, int slot, const char* sampleName);
    /** Fills the rule's values that are 0. */
    static void fillUnsetValues(ThinningRule& rule, int velocity, int pitch, int roundRobin, int layers);

    SoundsourceLoadHost& host;
    SampleLoadService* service;
    Slot slots[kLayers][kSlots];
    ThinningRule requestedThinning[kLayers];
    TicketBarrier barriers[kStages];
    std::atomic<int> loadsQueued{0};
    std::atomic<int> loadsInFlight{0};
    std::atomic<bool> stage2Reached{false};
    std::mutex layerDataLock;
    std::mutex loadLock;
    std::unique_ptr<SingleDataBackgroundLoadManager> manager;
    /** Set by the destructor: a waiting audition gives up. */
    std::atomic<bool> closing{false};
};
