/*
 * Builds the part engines of one plug-in instance, connects them to what they share (undo history,
 * groove library, load coordinator, input mapper) and takes it all down again in dependency order.
 * Work too heavy for the audio thread goes through a bit mask: a caller stores its data, sets a
 * bit with queueDeferred, and a worker thread takes the whole mask and runs the jobs. The worker
 * starts in the constructor, before there are parts, so it leaves them alone until initialize sets
 * partsReady. Parts may be null or have no link, and the loops over them skip such entries.
 */
#include "plugin/ZuzavUvivurEngine.h"

#include "content/samples/InstrumentMultisample.h"
#include "foundation/XjPath.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffRack.h"
#include "effects/composite/BuiltEffectUnits.h"

#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjArray.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/PreferencesStore.h"
#include "foundation/ThreadPool.h"
#include "foundation/SystemHelpers.h"
#include "plugin/MasterParamBlocks.h"
#include "plugin/MasterParamTable.h"
#include "plugin/MasterPartLink.h"
#include "plugin/MasterTuningSettings.h"
#include "control/MidiLearnTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{
// Bits of the deferred-job mask: 0..19 rack slot type changes (rack x 4 + slot),
// then the live step buttons and the sample-variation algorithm.
constexpr int kJobRackTypeFirst = 0;
// The job bit is 20 plus the index in kStepIds, so id 46 is bit 22; the six steps fill bits 20 to
// 25.
constexpr int kJobStepFirst = 20; // 21, 22, 46, 47, 71, 72 in that order
constexpr int kJobVariation = 26;
constexpr int kJobTuning = 27;
constexpr int kJobMemory = 28;
// With kJobRackLoads (30) and kJobNamedChoices (31) from the class, bits 0 to 31 of the mask are
// all taken: a further job needs a wider mask.
constexpr int kJobEntryLoads = 29;
constexpr int kStepIds[] = {21, 22, 46, 47, 71, 72};
} // namespace

// Sets up what works without parts; the parts themselves come with initialize, because newPart is
// virtual and a derived class's version cannot be reached from this constructor.
ZuzavUvivurEngine::ZuzavUvivurEngine(void* plugObject, int parts)
    : MasterEngineBase(plugObject, std::clamp(parts, 0, kPartCountMax))
{
    // Rack slots build their units through the registry: every unit class must be known first.
    registerBuiltEffectUnits();
    // -1 means that no type change is waiting. Zero would count as a type, and the first pass over
    // the slots would build units nobody chose.
    for (auto& type : pendingRackType)
        type.store(-1);
    // The defaults are stored directly instead of through setParameter, so no side effect runs
    // while the parts do not exist yet.
    for (int id = 0; id < kMasterParamCount; ++id)
        setStoredValue(id, masterParamEntry(id).defaultValue);

    buildRenderState();
    hostIsDigital = isHost(kHostDigital);
    XjString link;
    getPreference("General", "GUI_LinkEnabled", link, "yes");
    guiLinkEnabled = std::strcmp(link.getText(), "yes") == 0;
    // Started last: the thread may run at once and uses the members prepared above.
    worker = std::thread([this] { deferredWorker(); });
}

ZuzavUvivurEngine::~ZuzavUvivurEngine()
{
    // Within a destructor the call reaches this class's cleanup, not an override. After an earlier
    // cleanup there is no thread left to join and no engine left to delete.
    cleanup();
}

void ZuzavUvivurEngine::buildRenderState()
{
    // The bundles are laid out for the largest slice now, so the render never grows them.
    partBundle.resizeAndClear(kMaxSliceFrames);
    for (auto& bundle : auxBundles)
        bundle.resizeAndClear(kMaxSliceFrames);
    for (auto& bundle : outputBundles)
        if (bundle) bundle->resizeAndClear(kMaxSliceFrames);
    setMaximumBlockSize(kMaxSliceFrames);
    mainAdapter.requestReset();
    for (auto& adapter : auxAdapters)
        adapter.requestReset();
    for (LatencyDelayLine& line : pairDelays)
    {
        line.setChannels(2);
        line.setDelay(BlockAdapter32::kLatency);
    }
    for (LatencyDelayLine& line : partDelays)
        line.setChannels(2);
}

// Ignores the requested size and lays out one slice, so the first call does the work and later
// ones return before taking the lock.
void ZuzavUvivurEngine::setMaximumBlockSize(int)
{
    // The render takes one slice at a time: bus arrays of one slice serve every host block, and a larger
    // capacity would only be memory filled and never used.
    constexpr int capacity = kMaxSliceFrames;
    if (capacity == scratchFrames) return;
    // The render lock keeps a render from using the channel pointers while the storage behind them
    // is replaced.
    std::lock_guard<std::recursive_mutex> guard(renderLock);
    // Two main inputs, two main outputs and a pair for each aux rack: with four aux racks 12
    // arrays of 4096 frames, 49152 floats. The factor must match the number of next() calls below,
    // or the last arrays would lie beyond the end.
    scratch.assign(static_cast<size_t>(capacity) * (4 + 2 * kAuxRackCount), 0.0f);
    // Taken only after assign, which may move the storage.
    float* base = scratch.data();
    auto next = [&base]
    {
        float* p = base;
        base += capacity;
        return p;
    };
    mainIn[0] = next();
    mainIn[1] = next();
    mainOut[0] = next();
    mainOut[1] = next();
    for (auto& aux : auxChannels)
    {
        aux[0] = next();
        aux[1] = next();
    }
    scratchFrames = capacity;
}

// Lifts the hold that initialize put on each part's voice growth.
void ZuzavUvivurEngine::onAudioStarting()
{
    for (int i = 0; i < partCount; ++i)
        if (auto* synth = dynamic_cast<SynthEngine*>(parts[i].engine.get())) synth->holdVoiceGrowth(false);
}

void ZuzavUvivurEngine::makeOwedNotes()
{
    for (int i = 0; i < partCount; ++i)
        if (auto* synth = dynamic_cast<SynthEngine*>(parts[i].engine.get())) synth->makeOwedNotes();
}

// Creates the shared objects first and the parts after them, since each part is handed plain
// pointers to those objects. The flag is set at the start, so a repeated or nested call returns 1
// without building anything twice.
int ZuzavUvivurEngine::initialize(void* plugObject)
{
    if (initialized) return 1;
    initialized = true;
    if (plugObject != nullptr) plug = plugObject;

    getDataFolder(dataFolderText);
    ensureUserFolders();
    // The groove library lies in the data folder; its suites are read when a part first asks for them.
    XjString grooveRoot(dataFolderText);
    appendPathComponent(grooveRoot, "Groove Library");
    grooveProject = std::make_unique<SampleProject>(grooveRoot.getText());
    paramBlock = std::make_unique<ZuzavUvivurEngineParamBlock>();
    if (partCount > 0)
    {
        inputMapper = std::make_unique<InputMapperWithoutGUI>(this);
        inputMapper->setLearnTable(learnTable);
    }
    loadCoordinator = std::make_unique<SoundsourceLoadCoordinator>();

    for (int i = 0; i < partCount; ++i)
    {
        logMessage("  Before constructing Part-Engine %d", i);
        // A part makes its first notes now and the others in the background, once it is constructed: the
        // first part, the one a host plays from its first block, a chord's worth; the others one note each.
        // The master renders it through render(): it needs no output bundles of its own.
        SynthEngine::setQuickStart(true, i == 0 ? SynthEngine::kQuickStartNotes : 1);
        // Both construction switches are on only around newPart and are put back right after it,
        // so they do not carry over to engines made later.
        XjEngine::setRenderedByOwner(true);
        XjEngine* engine = newPart(i);
        XjEngine::setRenderedByOwner(false);
        SynthEngine::setQuickStart(false);
        parts[i].engine.reset(engine);
        // The link is the engine itself seen through another interface, not a separate object: it
        // stays null when the engine lacks that interface and is valid only as long as the engine.
        parts[i].link = dynamic_cast<MasterPartLink*>(engine);
        if (parts[i].link != nullptr)
        {
            parts[i].link->setInputMapper(inputMapper.get());
            parts[i].link->setLoadCoordinator(loadCoordinator.get());
        }
        // The part records its undo steps into the master's history.
        if (auto* synth = dynamic_cast<SynthEngine*>(engine))
        {
            synth->setUndoManager(this);
            synth->setSampleProject(grooveProject.get());
            parts[i].learnRemap = std::make_unique<PartLearnRemap>(*this, i);
            synth->setRemapListener(parts[i].learnRemap.get());
        }
        if (engine != nullptr)
        {
            engine->addParameterListener(this);
            engine->setHostCallback(hostCallback);
            engine->setSampleRate(sampleRate);
            // Brings the stored strip values to the new part; it needs the link assigned above.
            syncPartStrip(i);
        }
        // The rest waits until the instance is activated (or renders): a host that only scans it makes none.
        if (auto* synth = dynamic_cast<SynthEngine*>(engine))
        {
            synth->holdVoiceGrowth(true);
            synth->finishQuickStart();
        }
        logMessage("  After constructing Part-Engine %d", i);
    }
    setMasterTune(readMasterTuneSetting());
    buildSearchIndexes();
    attachSampleDatabase();
    setModified(0);
    loadSettings(false);
    // The release store pairs with the acquire load in deferredWorker: a worker that sees true
    // also sees the finished parts. Set any earlier, it would let the worker walk a half-filled
    // array.
    partsReady.store(true, std::memory_order_release);
    return 1;
}

void ZuzavUvivurEngine::PartLearnRemap::remapLearnedIds(const XjIntArray& oldIds, const XjIntArray& newIds)
{
    if (master.learnTable == nullptr) return;
    std::vector<int> from, to;
    // Pairs the ids up to the end of the shorter list. They are ids within the part; the part's
    // first flat id goes to the table separately.
    for (int i = 0; i < oldIds.count && i < newIds.count; ++i)
    {
        from.push_back(oldIds.get(i));
        to.push_back(newIds.get(i));
    }
    master.learnTable->remapParams(partFlatId(partIndex), from, to);
}

// A table given before initialize is kept here and reaches the mapper when initialize creates it.
void ZuzavUvivurEngine::setMidiLearnTable(MidiLearnTable* table)
{
    learnTable = table;
    if (inputMapper) inputMapper->setLearnTable(table);
}

void ZuzavUvivurEngine::setGuiLinkEnabled(bool on)
{
    guiLinkEnabled = on;
    setPreference("General", "GUI_LinkEnabled", on ? "yes" : "no", true);
}

void ZuzavUvivurEngine::writeDiagnostics(FILE* file)
{
    if (file == nullptr) return;
    XjString host;
    getProcessName(host);
    std::fprintf(file, "host=%s\n", host.getText());
    ThreadPool::printStatus(file);
    for (int i = 0; i < kPartCountMax; ++i)
        if (parts[i].engine) parts[i].engine->writeDebugDump(file, i);
}

// The master alone makes no engines. With null, initialize leaves the entry empty and goes on to
// the next part.
XjEngine* ZuzavUvivurEngine::newPart(int)
{
    return nullptr;
}

// The order matters: first the worker ends, then the queued loads and the database connection,
// then the parts go, and last the objects the parts point to.
void ZuzavUvivurEngine::cleanup()
{
    if (worker.joinable())
    {
        logMessage("SME cleanup ");
        {
            // The flag changes under the lock, so the worker cannot miss it between testing it and
            // starting to wait.
            std::lock_guard<std::mutex> guard(workerLock);
            workerStop = true;
        }
        workerWake.notify_all();
        worker.join();
    }
    {
        // Queued loads by MIDI skip their work; the instance waits until none refers to it.
        std::lock_guard<std::mutex> guard(entryLoadLock);
        entryLoadsClosing = true;
    }
    // Loads waiting for the search indexes give up; the last instance stops their build.
    leaveSearchIndexes();
    // Must follow leaveSearchIndexes, because a load still waiting for an index would hold this
    // wait up.
    waitForEntryLoads();
    hardwareDevice.closeConverter();
    detachSampleDatabase();
    // With workerStop set, the wait for the worker passes at once even if job bits are left; what
    // remains is to stop the parts' loads and the shared loader.
    waitForBackgroundJobs();
    for (Part& part : parts)
    {
        // Removed before the engine is deleted, so that its teardown cannot call back into this
        // master.
        if (part.engine) part.engine->removeParameterListener(this);
        part.link = nullptr;
        part.engine.reset();
    }
    // The parts hold the coordinator and the mapper: both go after them.
    loadCoordinator.reset();
    inputMapper.reset();
    paramBlock.reset();
}

// Must not be called from a deferred job: workerBusy stays true until that job returns, so the
// wait would never end.
void ZuzavUvivurEngine::waitForBackgroundJobs()
{
    // Busy is set before the cancelling, so that no part starts a new load behind it.
    if (loadCoordinator) loadCoordinator->setBusy(true);
    for (Part& part : parts)
        if (part.link != nullptr) part.link->cancelLoading();
    {
        std::unique_lock<std::mutex> guard(workerLock);
        // Both conditions are needed: the mask is already empty while the jobs taken from it still
        // run, and workerBusy is still false while a new job waits to be taken.
        workerIdle.wait(guard, [this] { return workerStop || (!workerBusy && deferredMask.load() == 0); });
    }
    if (loadCoordinator)
    {
        // The shared loader's running job finishes its current sample; give it a few seconds at most.
        for (int tries = 0; tries < 5000 && loadCoordinator->getLoadManager().isBusy() != 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        loadCoordinator->setBusy(false);
    }
}

// Also builds an instance that was never initialized; otherwise the initialize call returns at
// once. The delay lines are emptied so that sound from before the reset does not come out after
// it.
void ZuzavUvivurEngine::reset()
{
    initialize(plug);
    setHostCallback(hostCallback);
    for (Part& part : parts)
        if (part.engine) part.engine->reset();
    for (EffRack& rack : auxRacks)
        rack.resetUnits();
    masterRack.resetUnits();
    mainAdapter.requestReset();
    for (auto& adapter : auxAdapters)
        adapter.requestReset();
    for (LatencyDelayLine& line : pairDelays)
        line.clear();
    for (LatencyDelayLine& line : partDelays)
        line.clear();
}

// A rate given before initialize is dropped, not kept for later, so the caller must set it after
// initialize.
void ZuzavUvivurEngine::setSampleRate(float rate)
{
    if (!initialized) return;
    for (Part& part : parts)
        if (part.engine) part.engine->setSampleRate(rate);
    masterRack.setSampleRate(rate);
    for (EffRack& rack : auxRacks)
        rack.setSampleRate(rate);
    XjEngine::setSampleRate(rate);
}

void ZuzavUvivurEngine::setHostCallback(XjEngineCB* callback)
{
    XjEngine::setHostCallback(callback);
    for (Part& part : parts)
        if (part.engine) part.engine->setHostCallback(callback);
}

XjEngine* ZuzavUvivurEngine::getPart(int i) const
{
    return i >= 0 && i < partCount ? parts[i].engine.get() : nullptr;
}

MasterPartLink* ZuzavUvivurEngine::getPartLink(int i) const
{
    return i >= 0 && i < partCount ? parts[i].link : nullptr;
}

// Strip ids lie one per part from the first id of each kind: for part 2 latch is 141 + 2 = 143 and
// channel 237 + 2 = 239. Switches count as on above 0.01.
void ZuzavUvivurEngine::syncPartStrip(int i)
{
    MasterPartLink* link = getPartLink(i);
    if (link == nullptr) return;
    link->setLatchMode(masterValue(kLatchId + i) > 0.01f);
    link->setTriggerMode(paramToInt(masterValue(kTriggerId + i)));
    link->setSustainPedalEnabled(masterValue(kSustainId + i) > 0.01f);
    const int channel = paramToInt(masterValue(kChannelId + i));
    // Channels 0 to 15 pass as they are; 16 and above become -1, which stands for no single
    // channel number.
    link->setMidiChannel(channel >= 16 ? -1 : channel);
}

void ZuzavUvivurEngine::collectNoteStates(int* keys, int* sounding) const
{
    std::fill(keys, keys + 128, 0);
    std::fill(sounding, sounding + 128, 0);
    for (const Part& part : parts)
    {
        if (part.link == nullptr) continue;
        const int* partKeys = nullptr;
        const int* partSounding = nullptr;
        part.link->getNoteStates(partKeys, partSounding);
        if (partKeys == nullptr || partSounding == nullptr) continue;
        for (int k = 0; k < 128; ++k)
        {
            // A zero never clears an earlier part's key, but a later nonzero value replaces it,
            // while sounding collects bits: if two parts give 90 and then 40 for a key, and 1 and
            // 2 as sounding, the result is 40 and 3.
            if (partKeys[k] != 0) keys[k] = partKeys[k];
            sounding[k] |= partSounding[k];
        }
    }
}

void ZuzavUvivurEngine::triggerNote(int note, int part, int mode)
{
    if (note < 0) note = 60;
    for (int i = 0; i < partCount; ++i)
        if ((part < 0 || part == i) && parts[i].link != nullptr)
            parts[i].link->queueAuditionNote(note, mode, 100);
}

//==============================================================================
void ZuzavUvivurEngine::loadEntryFromMidiEvent(int param, int slot, int capture)
{
    // The relaxed read and the unguarded write of the entry rely on a single producing thread.
    const int head = entryTriggerHead.load(std::memory_order_relaxed);
    // One place stays free so that a full ring differs from an empty one: of 32 places at most 31
    // hold triggers. From head 31 the next is 0.
    const int next = (head + 1) % kEntryTriggerRoom;
    if (next == entryTriggerTail.load(std::memory_order_acquire)) return;
    entryTriggers[static_cast<size_t>(head)] = {param, slot, capture, midiMessageSerial};
    // Published after the entry is written, so a reader that sees the new head also sees the whole
    // entry.
    entryTriggerHead.store(next, std::memory_order_release);
    queueDeferred(kJobEntryLoads);
}

// Data belonging to the job must be stored before this call, since the worker may take the bit at
// once. Setting a bit that is already set adds nothing: the job runs once for both requests.
void ZuzavUvivurEngine::queueDeferred(int job)
{
    // Lock-free for the caller (it may be the audio thread); the worker also polls.
    deferredMask.fetch_or(1u << job);
    workerWake.notify_one();
}

// Holds workerLock while it looks at its state and releases it for the work itself, so that other
// threads can ask it to stop or wait for it meanwhile.
void ZuzavUvivurEngine::deferredWorker()
{
    std::unique_lock<std::mutex> guard(workerLock);
    while (!workerStop)
    {
        if (deferredMask.load() == 0)
        {
            // Envelopes whose groove changed find and prepare it here, off the audio thread.
            // The parts are read only once initialize has made them all.
            guard.unlock();
            for (int i = 0; partsReady.load(std::memory_order_acquire) && i < partCount; ++i)
                if (auto* synth = dynamic_cast<SynthEngine*>(parts[i].engine.get()))
                    synth->refreshEnvelopeGroovesIfStale();
            guard.lock();
            // Threads waiting for idle are woken here, on the first pass after the jobs that finds
            // the mask empty.
            workerIdle.notify_all();
            // The timeout bounds the delay when a notification arrives just before the wait, as
            // queueDeferred notifies without the lock. It also paces the groove check above.
            workerWake.wait_for(guard, std::chrono::milliseconds(20));
            continue;
        }
        // Set under the lock before the mask is emptied, so a waiting thread never takes running
        // jobs for idleness.
        workerBusy = true;
        guard.unlock();
        runDeferredJobs();
        guard.lock();
        workerBusy = false;
    }
    // Releases threads still waiting in waitForBackgroundJobs; workerStop lets them through.
    workerIdle.notify_all();
}

void ZuzavUvivurEngine::applyPendingRackTypes()
{
    const std::lock_guard<std::mutex> guard(rackTypeLock);
    buildPendingRackUnits();
}

void ZuzavUvivurEngine::buildPendingRackUnits()
{
    for (int r = 0; r < 5 * 4; ++r)
    {
        // Takes the type and marks the slot as done in one step. Of several changes before this
        // only the last is built; one stored afterwards stays for the next pass.
        const int type = pendingRackType[r].exchange(-1);
        if (type < 0) continue;
        EffRack& rack = r < 4 ? masterRack : auxRacks[r / 4 - 1];
        const int slot = r % 4;
        // Index 0 to 3 is the master rack, then four for each aux rack. Index 6 gives 6 / 4 - 1 =
        // 0, the first aux rack, and slot 2, whose first id is 384 + 2 x 17 = 418.
        const int first = (r < 4 ? kMasterRackId : kAuxRackId + (r / 4 - 1) * kRackStride) + slot * EffRack::kSlotParameterCount;
        buildRackSlotUnit(rack, slot, type, first);
    }
}

void ZuzavUvivurEngine::runDeferredJobs()
{
    // Emptied before the jobs run, so a request made while they run sets its bit again and is
    // served in the next pass.
    const unsigned jobs = deferredMask.exchange(0);
    // The mask covers bits 0 to 19. One call serves them all, since it looks through every slot
    // for a waiting type.
    if ((jobs & (((1u << (5 * 4)) - 1u) << kJobRackTypeFirst)) != 0) applyPendingRackTypes();
    for (int s = 0; s < 6; ++s)
    {
        if ((jobs & (1u << (kJobStepFirst + s))) == 0) continue;
        const int id = kStepIds[s];
        // Even indexes step up and odd ones down: 21 and 22 step the single group, 46 and 47 half
        // 1 of the dual group, 71 and 72 its half 0.
        const bool up = (s % 2) == 0;
        if (id == 21 || id == 22)
            stepLivePart(0, 0, up);
        else
            stepLivePart(1, id < 71 ? 1 : 0, up);
    }
    if ((jobs & (1u << kJobTuning)) != 0) applyTuneParameter();
    if ((jobs & (1u << kJobEntryLoads)) != 0) runEntryLoads();
    if ((jobs & (1u << kJobNamedChoices)) != 0) makeNamedChoices();
    if ((jobs & (1u << kJobRackLoads)) != 0)
    {
        masterRack.prepareUnitLoads();
        for (EffRack& rack : auxRacks)
            rack.prepareUnitLoads();
    }
    if ((jobs & (1u << kJobMemory)) != 0)
        memoryFraction.store(sampleMemoryFraction());
    if ((jobs & (1u << kJobVariation)) != 0)
    {
        // -1 here means that an earlier pass already took the value, so there is nothing to apply.
        const int algorithm = pendingVariation.exchange(-1);
        if (algorithm >= 0)
        {
            if (sampleDatabase != nullptr) sampleDatabase->setRoundRobinModeOfAll(algorithm);
            for (Part& part : parts)
                if (part.link != nullptr) part.link->setSampleVariationAlgorithm(algorithm);
        }
    }
}

// The part is found by comparing engine pointers, and its index turns the local id into the flat
// one. A change from an engine that is not one of the parts goes no further.
void ZuzavUvivurEngine::parameterChanged(int id, float value, XjEngine* engine, int flag)
{
    for (int i = 0; i < partCount; ++i)
        if (parts[i].engine.get() == engine && engine != nullptr)
        {
            notifyParameterListeners(partFlatId(i) + id, value, flag);
            return;
        }
}

//==============================================================================
bool ZuzavUvivurEngine::loadDocumentElement(bool whole, int part, int layer, const char* name,
                                            const char* file, int index, int depth, const char* element,
                                            int mask)
{
    // Each test that can return false comes before the first change, which is the load mask.
    XjEngine* engine = getPart(part);
    if (engine == nullptr || file == nullptr || element == nullptr) return false;
    ObjectFileArchive archive(file);
    ArchiveElement document;
    if (!archive.openForRead(document)) return false;
    ArchiveElement found;
    int counter = 0;
    if (!document.findElement(element, counter, index, depth, 0, found)) return false;
    engine->setLoadMask(mask);
    if (whole)
    {
        engine->readArchiveLocked(found, 0, nullptr);
        // Set after the reading, so that a name the element brings does not replace it; null gives
        // an empty name.
        engine->setArchivedName(XjString(name != nullptr ? name : ""));
    }
    else if (MasterPartLink* link = getPartLink(part))
        link->readLayerElement(found, layer);
    return true;
}

bool ZuzavUvivurEngine::clearPart(int i)
{
    XjString path;
    getInitialMultiPath(path);
    // Index 1 at depth 1 is the second part in the file. The mask has every bit set except bit 29.
    return loadDocumentElement(true, i, 0, "Empty", path.getText(), 1, 1, "SynthSubEngine", 0xdfffffff);
}

bool ZuzavUvivurEngine::loadDefaultPatch(int i)
{
    XjString path;
    getInitialMultiPath(path);
    return loadDocumentElement(true, i, 0, "Default", path.getText(), 0, 1, "SynthSubEngine", 0xdfffffff);
}

// The layer is reset before the file is opened, so it stays reset when the load then fails. Layers
// are 0 to 3.
bool ZuzavUvivurEngine::loadInitialLayer(int i, int layer, int index, const char* name)
{
    MasterPartLink* link = getPartLink(i);
    if (link == nullptr || layer < 0 || layer > 3) return false;
    link->resetLayer(layer);
    XjString path;
    getInitialMultiPath(path);
    return loadDocumentElement(false, i, layer, name, path.getText(), index, 4, "VOICE", 0xdfffffff);
}

bool ZuzavUvivurEngine::clearLayer(int i, int layer)
{
    // The layer number serves as the element index too: layer 2 takes the third VOICE element at
    // depth 4, whereas loadDefaultLayer takes the first for any layer.
    return loadInitialLayer(i, layer, layer, "Empty");
}

bool ZuzavUvivurEngine::loadDefaultLayer(int i, int layer)
{
    return loadInitialLayer(i, layer, 0, nullptr);
}
