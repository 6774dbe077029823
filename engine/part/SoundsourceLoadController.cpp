/*
 * Takes a soundsource request for a layer, spreads it over the layer's slots, and loads each slot
 * on a worker thread. A request goes through loadSoundsource twice: first it records the entry and
 * queues a job, then run calls it again on the worker to do the load through the sample service.
 * The finished multisample comes back separately through deliverLoadReport, which finds the slot
 * and publishes the pointer. Two counters tie this together: loadsQueued drops once a job holds
 * its barrier tickets, loadsInFlight once its load has ended, and cancelLoads waits for both to
 * reach zero before it resets the barriers.
 */
#include "engine/part/SoundsourceLoadController.h"

#include "content/samples/InstrumentMultisample.h"
#include "engine/part/UndoManager.h"
#include "foundation/CLocaleNumbers.h"
#include "foundation/PreferencesStore.h"
#include "foundation/ThreadPool.h"

#include <chrono>
#include <cstring>
#include <thread>

SoundsourceLoadController::SoundsourceLoadController(SoundsourceLoadHost& h, SampleLoadService* s,
                                                     bool withManager)
    : host(h), service(s)
{
    // Without a manager, a background request still stops the notes and records the slot's entry,
    // but queues nothing.
    if (withManager) manager = std::make_unique<SingleDataBackgroundLoadManager>();
}

SoundsourceLoadController::~SoundsourceLoadController()
{
    // Release waiting loads and auditions, then join the workers while this object still exists.
    closing = true;
    for (TicketBarrier& barrier : barriers)
        barrier.abort();
    // The manager's destructor waits for workers that are still inside run, so the barriers must
    // be aborted first: a load waiting at one would hold up this line.
    manager.reset();
    ThreadPool::removeJobs(&auditionJob, this, 0);
    // An audition that has already started cannot be removed from the pool; it polls closing about
    // every 10 ms and is waited for here.
    ThreadPool::waitUntilAllThreadsIdle(ownerKey());
}

uint64_t SoundsourceLoadController::ownerKey() const
{
    // The manager keys its workers by its own address, so this key covers just the audition jobs.
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
}

//==============================================================================
namespace
{
// File scope makes the flag common to the controllers of all parts, not just to one.
std::mutex auditionMutex;
bool auditionRunning = false;
} // namespace

void SoundsourceLoadController::scheduleAudition()
{
    ThreadPool::addJob(this, &auditionJob, kThreadPriorityNormal, 0, false, true, ownerKey());
}

void SoundsourceLoadController::auditionJob(void* self)
{
    {
        // The mutex covers the flag test and not the wait below, so a second audition returns at
        // once instead of holding a pool thread for up to 30 seconds.
        std::lock_guard<std::mutex> lock(auditionMutex);
        if (auditionRunning) return;
        auditionRunning = true;
    }
    static_cast<SoundsourceLoadController*>(self)->auditionAfterLoad();
    std::lock_guard<std::mutex> lock(auditionMutex);
    auditionRunning = false;
}

void SoundsourceLoadController::auditionAfterLoad()
{
    // One step is 50 slices of 10 ms, so 60 steps give 30 seconds. The load state is tested
    // between steps, so a finished load is noticed up to half a second late, while closing is
    // tested in every slice.
    for (int step = 0; step < 60 && loadsInFlight.load() > 0 && !stage2Reached.load(); ++step)
        for (int slice = 0; slice < 50 && !closing.load(); ++slice)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Reached after a timeout too, so the note is queued even if the load is still running by
    // then.
    if (!closing.load()) host.queueAuditionNote();
}

//==============================================================================
bool SoundsourceLoadController::isProgressive()
{
    if (host.getLoadMode() != 1) return false;
    XjString value;
    if (getPreference("XjEngine", "ProgressiveSoundsourceLoading", value) == 0) return true;
    // A stored "0" turns progressive loading off and "1" turns it on.
    return parseDoubleC(value.getText()) > 0.01;
}

// Zero means unset here, so values the caller asked for survive. With the defaults 4, 30, 1, 1, a
// rule with ThinV 2 and the rest 0 becomes 2, 30, 1, 1.
void SoundsourceLoadController::fillUnsetValues(ThinningRule& rule, int velocity, int pitch, int roundRobin,
                                                int layers)
{
    if (rule.ThinV == 0) rule.ThinV = velocity;
    if (rule.ThinP == 0) rule.ThinP = pitch;
    if (rule.ThinRR == 0) rule.ThinRR = roundRobin;
    if (rule.ThinL == 0) rule.ThinL = layers;
}

int SoundsourceLoadController::getRequestedThinning(int layer, ThinningRule& out)
{
    if (layer < 0 || layer >= kLayers) return 0;
    std::lock_guard<std::mutex> lock(layerDataLock);
    out = requestedThinning[layer];
    return 1;
}

//==============================================================================
void SoundsourceLoadController::loadLayerSoundsource(int layer, const SoundsourceEntry& entry,
                                                     const ThinningRule* rule, bool, bool cancelFirst,
                                                     XjString& releaseName)
{
    if (layer < 0 || layer >= kLayers) return;
    // A null rule keeps the thinning last requested for this layer.
    if (rule != nullptr)
    {
        std::lock_guard<std::mutex> lock(layerDataLock);
        requestedThinning[layer] = *rule;
    }
    ThinningRule requested;
    // One copy serves all three slots, so a concurrent change of the layer's thinning cannot split
    // them.
    getRequestedThinning(layer, requested);

    UndoManager* undo = host.getUndoManager();
    if (undo != nullptr) undo->beginSuppress(kUndoSuppressTag);

    // The main slot goes first because it alone may cancel: a cancel drops the part's whole queue,
    // and from a companion it would discard the main load just queued.
    loadSoundsourceSlot(layer, entry, cancelFirst, 0, requested);

    // Companion soundsources named by the main one's attributes, in the same library.
    auto loadCompanion = [&](const char* attribute, int slot, XjString* nameOut)
    {
        XjString companion;
        if (entry.getAttribute(attribute, companion) && companion.getLength() > 0)
        {
            // The attributes are not copied, so a companion does not inherit the main
            // soundsource's own settings.
            SoundsourceEntry copy;
            copy.name = companion;
            copy.library = entry.library;
            copy.folder = entry.folder;
            loadSoundsourceSlot(layer, copy, false, slot, requested);
            if (nameOut != nullptr) *nameOut = companion;
        }
        else
        {
            // Without this, the companion of the previous soundsource would stay in the slot
            // beside the new main one.
            clearSoundsourceSlot(layer, false, slot);
            if (nameOut != nullptr) *nameOut = "";
        }
    };
    loadCompanion("ReleaseIM", 1, &releaseName);
    // A request that thins layers leaves the legato slot empty, even if the attributes name a
    // legato soundsource.
    if (requested.ThinL != 0)
        clearSoundsourceSlot(layer, false, 2);
    else
        loadCompanion("LegatoIM", 2, nullptr);

    if (undo != nullptr) undo->endSuppress(kUndoSuppressTag);
}

void SoundsourceLoadController::loadSoundsourceSlot(int layer, const SoundsourceEntry& entry,
                                                    bool cancelFirst, int slot, const ThinningRule& rule)
{
    // Only a main slot load aborts the barriers; for another slot the running loads are left to
    // finish their passes.
    if (cancelFirst) cancelLoads(slot == 0);
    // The slot must be empty before the load, because completed samples are installed only into
    // slots without a multisample.
    clearSoundsourceSlot(layer, true, slot);
    loadSoundsource(layer, entry, false, slot, rule, nullptr);
}

InstrumentMultisample* SoundsourceLoadController::loadSoundsource(int layer, const SoundsourceEntry& entry,
                                                                  bool synchronous, int slot,
                                                                  const ThinningRule& rule,
                                                                  const int* tickets)
{
    if (layer < 0 || layer >= kLayers || slot < 0 || slot >= kSlots) return nullptr;
    if (!entry.isNamed())
    {
        clearSoundsourceSlot(layer, true, slot);
        return nullptr;
    }
    host.stopAllNotes();
    {
        // Stored before the load starts, since completion reports find a waiting slot by the name
        // in this entry.
        std::lock_guard<std::mutex> lock(slots[layer][slot].entryLock);
        slots[layer][slot].entry = entry;
    }

    if (synchronous)
    {
        ThinningRule effective;
        host.deriveEffectiveThinning(layer, slot, rule, effective);
        PartSoundsourceLoadRequest request;
        request.layer = layer;
        request.slot = slot;
        request.engine = host.getLoadEngine();
        request.handler = host.getLoadHandler();
        // A ticket of -1 stands for none, as when a synchronous load is called without tickets.
        for (int s = 0; s < kStages; ++s)
            request.tickets[s] = tickets != nullptr ? tickets[s] : -1;
        const int mode = host.isLayerReversed(layer) ? 3 : host.getLoadMode();
        InstrumentMultisample* loaded = nullptr;
        if (service != nullptr)
            loaded = service->loadInstrumentMultisample(
                entry.library.getText(), entry.name.getText(), entry.folder.getText(),
                isProgressive() ? this : nullptr, &request, mode, 0, effective);
        host.refreshVoiceMultiplier(layer);
        return loaded;
    }

    if (manager != nullptr)
    {
        // Progressive loads wait for each other at the barriers, so each needs its own worker; on
        // a single one, the first would block those it waits for.
        manager->setStartWorkerForEveryJob(isProgressive());
        // Counted before addJob, because a worker may enter run and count down before addJob
        // returns.
        ++loadsQueued;
        ++loadsInFlight;
        if (manager->addJob(this, host.getPartIndex(), layer, entry, 0, slot, rule) == 0)
        {
            // A refused job never reaches run, so its counts are taken back here; otherwise
            // cancelLoads would wait without end.
            --loadsQueued;
            --loadsInFlight;
        }
    }
    return nullptr;
}

void SoundsourceLoadController::clearSoundsourceSlot(int layer, bool notify, int slot)
{
    if (layer < 0 || layer >= kLayers || slot < 0 || slot > kSlots) return;
    // Slot 3 gives the range 0 to 2, while slot 1 gives 1 to 1.
    const int first = slot == kSlots ? 0 : slot;
    const int last = slot == kSlots ? kSlots - 1 : slot;
    for (int s = first; s <= last; ++s)
    {
        Slot& target = slots[layer][s];
        target.multisample.store(nullptr, std::memory_order_release);
        target.interrupted.store(false);
        target.keyLow.store(0);
        target.keyHigh.store(127);
        std::lock_guard<std::mutex> lock(target.entryLock);
        // An empty name matches no report, so a late result for the old soundsource cannot land in
        // this slot by name.
        target.entry = SoundsourceEntry();
    }
    // Comes after the pointers are cleared, so that the database no longer finds the old
    // multisamples in these slots.
    if (notify && service != nullptr) service->releaseUnused();
}

void SoundsourceLoadController::getSlotDescriptor(int layer, SoundsourceEntry& out, int slot)
{
    if (layer < 0 || layer >= kLayers || slot < 0 || slot >= kSlots) return;
    std::lock_guard<std::mutex> lock(slots[layer][slot].entryLock);
    out = slots[layer][slot].entry;
}

// The indices are not checked, so callers must pass a valid layer and slot.
void SoundsourceLoadController::getSlotKeyRange(int layer, int slot, int& low, int& high) const
{
    low = slots[layer][slot].keyLow.load();
    high = slots[layer][slot].keyHigh.load();
}

//==============================================================================
void SoundsourceLoadController::run(SoundsourceLoadJob& job, int)
{
    int tickets[kStages] = {-1, -1, -1, -1};
    {
        // cancelLoads takes the same lock to lower loadsQueued, so exactly one side sees it reach
        // zero and closes the barriers.
        std::lock_guard<std::mutex> lock(layerDataLock);
        for (int s = 0; s < kStages; ++s)
            if (!barriers[s].takeTicket(tickets[s])) tickets[s] = -1;
        // The barriers close once the last queued load has asked for its tickets. With three loads
        // queued, the count goes 2, 1, 0 and the third closes them.
        if (--loadsQueued == 0)
            for (TicketBarrier& barrier : barriers)
                barrier.close();
    }
    loadSoundsource(job.layer, job.entry, true, job.slot, job.rule, tickets);
    // Read before the count drops: a cancel resets the barriers only once no load is in flight.
    if (job.layer >= 0 && job.layer < kLayers && job.slot >= 0 && job.slot < kSlots)
        slots[job.layer][job.slot].interrupted.store(loadsAborted() != 0);
    --loadsInFlight;
    for (int s = 0; s < kStages; ++s)
        if (tickets[s] >= 0) barriers[s].returnTicket(tickets[s]);
}

int SoundsourceLoadController::beforePass(int pass, void*, InstrumentMultisample*, ThinningRule& rule,
                                          SoundsourceLoadRequest* request)
{
    if (pass > 3) return 2;
    if (pass < 0 || request == nullptr) return 0;
    // The cast relies on loadSoundsource, which passes this object as throttler together with a
    // PartSoundsourceLoadRequest.
    const auto* own = static_cast<PartSoundsourceLoadRequest*>(request);
    // Each load arrives before its slot is looked at, so one that sits out the pass still does not
    // keep the others waiting.
    if (barriers[pass].arriveAndWait(own->tickets[pass]) == 0) return 0;
    const int slot = request->slot;
    // Release is thinned in pass 0 and main in pass 1; pass 2 refines main, with velocity 1
    // instead of 4, and brings in legato. Other slots get 3 for that pass.
    switch (pass)
    {
    case 0:
        if (slot != 1) return 3;
        fillUnsetValues(rule, 4, 30, 1, 1);
        return 1;
    case 1:
        if (slot != 0) return 3;
        fillUnsetValues(rule, 4, 36, 1, 1);
        return 1;
    case 2:
        // Set ahead of the slot test, so whichever load gets here first lets a waiting audition go
        // on.
        stage2Reached.store(true);
        if (slot == 0)
            fillUnsetValues(rule, 1, 30, 1, 1);
        else if (slot == 2)
            fillUnsetValues(rule, 4, 36, 1, 1);
        else
            return 3;
        return 1;
    default:
        // Pass 3 leaves the rule as it came, with unset values still 0.
        return 1;
    }
}

//==============================================================================
bool SoundsourceLoadController::slotWaitsFor(int layer, int slot, const char* sampleName)
{
    Slot& target = slots[layer][slot];
    if (target.multisample.load() != nullptr) return false;
    std::lock_guard<std::mutex> lock(target.entryLock);
    return sampleName != nullptr && std::strcmp(target.entry.name.getText(), sampleName) == 0 &&
           target.entry.name.getLength() > 0;
}

void SoundsourceLoadController::installInto(int layer, int slot, InstrumentMultisample* sample)
{
    Slot& target = slots[layer][slot];
    int low = -1;
    int high = -1;
    if (slot == 0)
    {
        // The main slot covers all keys unless its attributes narrow it: "_NoteRangeLimitLow=36;"
        // alone gives 36 to 127. Other slots store -1 for both ends.
        low = 0;
        high = 127;
        std::lock_guard<std::mutex> lock(target.entryLock);
        XjString value;
        if (target.entry.getAttribute("_NoteRangeLimitLow", value)) low = parseIntC(value.getText());
        if (target.entry.getAttribute("_NoteRangeLimitHigh", value)) high = parseIntC(value.getText());
    }
    target.keyLow.store(low);
    target.keyHigh.store(high);
    // Published last: the audio thread sees the multisample only once it is complete.
    if (sample != nullptr) target.multisample.store(sample, std::memory_order_release);
}

int SoundsourceLoadController::releaseWaitingSlot(const char* sampleName, int& slot)
{
    for (TicketBarrier& barrier : barriers)
        barrier.abort();
    for (int layer = 0; layer < kLayers; ++layer)
        for (int s = 0; s < kSlots; ++s)
            if (slotWaitsFor(layer, s, sampleName))
            {
                // A null sample sets the key range and leaves the slot without a multisample.
                installInto(layer, s, nullptr);
                slot = s;
                return layer;
            }
    return -1;
}

int SoundsourceLoadController::installLoadedSample(InstrumentMultisample* sample, const char* sampleName,
                                                   int& slot, const SoundsourceLoadRequest* job)
{
    // Progressive loads go by the request's layer and slot, not by name.
    if (isProgressive())
    {
        bool replacing = false;
        return installProgressiveSample(sample, slot, job, replacing);
    }
    // If two layers wait for the same name, the first report fills the lower layer; that slot then
    // no longer waits, so the next report fills the other.
    for (int layer = 0; layer < kLayers; ++layer)
        for (int s = 0; s < kSlots; ++s)
            if (slotWaitsFor(layer, s, sampleName))
            {
                installInto(layer, s, sample);
                slot = s;
                return layer;
            }
    return -1;
}

int SoundsourceLoadController::deliverLoadReport(float fraction, InstrumentMultisample* multisample,
                                                 SoundsourceLoadRequest* request)
{
    // Written as a negated range so that a NaN fraction is rejected too. A report of 0.5 answers
    // -1, while 1.0 goes on to the install.
    if (!(fraction > 0.999f && fraction <= 1.9f) || multisample == nullptr || request == nullptr ||
        request->engine == nullptr)
        return -1;
    int slot = 0;
    // The engine is an untyped pointer, so the host's getLoadEngine must hand out the controller
    // itself, not a pointer to one of its bases.
    return static_cast<SoundsourceLoadController*>(request->engine)
        ->installLoadedSample(multisample, multisample->name.getText(), slot, request);
}

int SoundsourceLoadController::installProgressiveSample(InstrumentMultisample* sample, int& slot,
                                                        const SoundsourceLoadRequest* job, bool& replacing)
{
    if (job == nullptr || job->engine != host.getLoadEngine()) return -1;
    if (job->layer < 0 || job->layer >= kLayers || job->slot < 0 || job->slot >= kSlots) return -1;
    // Reports for a slot that is already filled keep its pointer and still answer the layer.
    if (slots[job->layer][job->slot].multisample.load() == nullptr)
    {
        installInto(job->layer, job->slot, sample);
        replacing = true;
    }
    slot = job->slot;
    return job->layer;
}

int SoundsourceLoadController::loadsAborted()
{
    for (TicketBarrier& barrier : barriers)
        if (barrier.aborted.load() != 0) return 1;
    return 0;
}

void SoundsourceLoadController::cancelLoads(bool abortWaiting)
{
    std::lock_guard<std::mutex> lock(loadLock);
    if (abortWaiting)
        for (TicketBarrier& barrier : barriers)
            barrier.abort();
    // Loads not started yet are dropped, never waited for: the pool's threads may all be busy until after
    // this cancel returns (a job of its own may be the caller).
    if (const int dropped = manager != nullptr ? manager->dropQueuedJobs() : 0; dropped > 0)
    {
        std::lock_guard<std::mutex> lock(layerDataLock);
        loadsInFlight -= dropped;
        // A job already taken from the queue but not yet in run stays counted. With 3 queued and 2
        // dropped, 1 remains and that job's run closes the barriers; at 0 no run is left to do it,
        // so it happens here.
        if ((loadsQueued -= dropped) == 0)
            for (TicketBarrier& barrier : barriers)
                barrier.close();
    }
    while (loadsQueued.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (loadsInFlight.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (TicketBarrier& barrier : barriers)
        barrier.reset();
    // Cleared so that an audition of the next load does not take the old load's progress for its
    // own.
    stage2Reached.store(false);
}
