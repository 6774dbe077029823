/*
 * Finds sample records for the clients and ties their waveforms to pooled spigots, which voices
 * then read without a lock. The first registerClient call fills the catalogue and the pool that
 * loads draw on. A load goes from loadRecord through attachNode, attachToMultisample, attachZones
 * and attachSpigotsToSingleSound down to attachSpigot, which shares, reuses or creates a spigot; a
 * failure or cancel travels back up as 0 or -1. releaseUnused works the other way: it marks the
 * spigots that clients still use and returns the rest to the pool. The database mutex guards pool
 * and catalogue, and progressive loads give it up between passes.
 */
#include "content/samples/SampleDatabaseWithSpigots.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/samples/DatabaseRecord.h"
#include "content/samples/StreamableSampleFile.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/SystemHelpers.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Floor that memoryAllows applies besides the usage fraction: below 20,000,000 free bytes an
// attach is refused even when the fraction is still low.
constexpr float kMinimumFreeBytes = 20000000.0f;
// Divisor that turns bytes into the gb figure of the messages: 2147483648 bytes print as 2.00.
constexpr float kGiB = 1073741824.0f;

// The mutex is a function-local static, so it exists at the first call whatever the order in which
// static objects are set up.
std::mutex& instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Owns the database, which is deleted when this static is destroyed at program end. getInstance
// calls instanceMutex() first, so the mutex is constructed earlier and destroyed later than the
// holder.
std::unique_ptr<SampleDatabaseWithSpigots>& instanceHolder()
{
    static std::unique_ptr<SampleDatabaseWithSpigots> holder;
    return holder;
}

// Copy of the holder's pointer that getInstance can read without the mutex. It is stored after the
// constructor has finished, so a reader sees null or a complete object.
std::atomic<SampleDatabaseWithSpigots*> theInstance{nullptr};

/** Whether stack j of the layer survives the rule's velocity mode. */
bool keepsStack(const LayerWithStackOfVelocities& layer, int j, const ThinningRule& rule)
{
    // j must be a valid stack index: cases 5 and 6 dereference the stack without a null test.
    const VelocityWithStackOfSampleWaveforms* stack = layer.stackAt(j);
    switch (rule.ThinV)
    {
    // Cases 1 to 3 go by position, not by velocity. Of 8 stacks, case 1 keeps 0, 2, 4 and 6, case
    // 2 keeps 0, 3 and 6, and case 3 keeps 0 and 4; stack 0 survives in all three, so a layer with
    // stacks does not fall silent.
    case 1: return j % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return j % 4 == 0;
    case 4:
    {
        // Keeps a single stack: the one that answers to velocity 45 or, when there is none, the
        // middle one by index (index 2 of 5). Comparing pointers picks the same stack for
        // whichever j is asked.
        const VelocityWithStackOfSampleWaveforms* middle = layer.stackForVelocity(45);
        if (middle == nullptr) middle = layer.stackAt(layer.stackCount() / 2);
        return stack == middle;
    }
    // A stack that spans the bound passes both this case and the next: with ThinVelRange 64, a
    // stack of 50 to 80 is kept by case 5 (80 >= 64) and by case 6 (50 <= 64).
    case 5: return stack->maximum >= rule.ThinVelRange;
    case 6: return stack->minimum <= rule.ThinVelRange;
    default: return true;
    }
}
} // namespace

SampleDatabaseWithSpigots::SampleDatabaseWithSpigots() : SampleDatabase(false) {}

SampleDatabaseWithSpigots::~SampleDatabaseWithSpigots()
{
    std::lock_guard<std::mutex> lock(databaseMutex);
    // The array holds plain pointers and the pool owns the spigots, so each one is deleted by hand
    // before the array is emptied.
    for (int i = 0; i < spigots.count; ++i)
        delete spigotAt(i);
    spigots.removeAll();
}

SampleDatabaseWithSpigots* SampleDatabaseWithSpigots::getInstance()
{
    // Fast path without the mutex, taken by each call once the database exists.
    if (SampleDatabaseWithSpigots* existing = theInstance.load()) return existing;
    std::lock_guard<std::mutex> lock(instanceMutex());
    // Tested again under the mutex: two threads may both have seen null above, and the second must
    // not replace the object that the first has already handed out.
    if (theInstance.load() == nullptr)
    {
        instanceHolder() = std::make_unique<SampleDatabaseWithSpigots>();
        theInstance.store(instanceHolder().get());
    }
    return theInstance.load();
}

int SampleDatabaseWithSpigots::getPoolSize()
{
    // Loads append to the array under this mutex, so the count is read under it too.
    std::lock_guard<std::mutex> lock(databaseMutex);
    return spigots.count;
}

//==============================================================================
void SampleDatabaseWithSpigots::registerClient(const XjStringList& roots, SampleDatabaseClient* client)
{
    // Done at each registration, and before the database mutex is taken; what follows the
    // librariesLoaded test runs once, so the roots given by later clients are ignored.
    addClient(client);
    std::lock_guard<std::mutex> lock(databaseMutex);
    if (librariesLoaded != 0) return;
    librariesLoaded = 1;
    for (int r = 0; r < roots.count; ++r)
        libraryRoots.add(roots.at(r)->getText());
    // Writing at index count appends, here and in attachSpigot. The spigots made here are
    // unassigned, so the first loads can take them instead of allocating their own.
    for (int i = 0; i < kPoolSize; ++i)
        spigots[spigots.count] = new SampleFileSpigot();
    for (int r = 0; r < roots.count; ++r)
    {
        // Two passes per root: with folders root/A and root/Factory/B, this call adds A and passes
        // over Factory, and the call below adds B.
        addLibrariesIn(roots.at(r)->getText(), "Factory");
        XjString factory(*roots.at(r));
        appendPathComponent(factory, "Factory");
        addLibrariesIn(factory.getText(), nullptr);
    }
    XjStringList unresolved;
    resolveAll(&unresolved);
}

void SampleDatabaseWithSpigots::applySettings(int newPreloadFrames, int newReadSize, bool diskCachePreRead,
                                              float limit)
{
    std::lock_guard<std::mutex> lock(databaseMutex);
    // Values of 0 or less leave the current setting alone. 500 becomes 1000; for the read size
    // below, 50 becomes 100 and 600000 becomes 480000. The new preload length counts for spigots
    // opened from now on.
    if (newPreloadFrames > 0) preloadFrames = std::max(newPreloadFrames, 1000);
    if (newReadSize > 0) readSize = std::clamp(newReadSize, 100, 480000);
    SampleFileSpigot::setDiskCachePreRead(diskCachePreRead);
    // 0 is kept as 0, which memoryAllows takes as "no limit set by the user"; a negative value
    // selects the fixed maximum instead.
    memoryLimit = limit >= 0.0f ? limit : kUsableSampleMemory;
}

// Call with the database mutex held. It replaces the running total that attachSpigot increases,
// and so drops the bytes of spigots closed since.
void SampleDatabaseWithSpigots::recomputeSpigotBytes()
{
    // Summed in double: a float near 4 GiB moves in steps of 512 bytes, so adding many small
    // spigots to it would lose bytes.
    double bytes = 0.0;
    for (int i = 0; i < spigots.count; ++i)
        if (spigotAt(i)->assigned != 0) bytes += double(spigotAt(i)->memoryBytes());
    spigotBytes = float(bytes);
}

//==============================================================================
InstrumentMultisample* SampleDatabaseWithSpigots::loadInstrumentMultisample(
    const char* library, const char* name, const char*, SampleLoadThrottler* throttler,
    SoundsourceLoadRequest* request, int spigotMode, int roundRobinMode, const ThinningRule& rule)
{
    // The folder argument is ignored. The load is enabled, reports its end, and takes neither a
    // found flag nor an embedded element.
    return LoadKitOrIM(library, name, throttler, request, true, spigotMode, roundRobinMode, nullptr, true, &rule,
                       nullptr);
}

InstrumentMultisample* SampleDatabaseWithSpigots::LoadKitOrIM(const char* libraryName, const char* name,
                                                              SampleLoadThrottler* throttler,
                                                              SoundsourceLoadRequest* request, bool enabled,
                                                              int mode, int roundRobinMode, int* found,
                                                              bool reportAtEnd, const ThinningRule* rule,
                                                              const ArchiveElement* embedded)
{
    // The cast holds because isKit is false here, which makes loadRecord take its multisample
    // branch.
    return static_cast<InstrumentMultisample*>(loadRecord(false, libraryName, name, throttler, request,
                                                          enabled, mode, roundRobinMode, found, reportAtEnd,
                                                          rule, embedded));
}

DrumKit* SampleDatabaseWithSpigots::LoadKit(const char* libraryName, const char* name,
                                            SoundsourceLoadRequest* request, bool enabled, int roundRobinMode,
                                            int* found, bool reportAtEnd)
{
    // A kit has no throttler and no thinning rule of its own; the mode given here attaches
    // nothing, since attachNode answers 1 for a kit at once.
    return static_cast<DrumKit*>(loadRecord(true, libraryName, name, nullptr, request, enabled,
                                            kSpigotStreamed, roundRobinMode, found, reportAtEnd, nullptr,
                                            nullptr));
}

LoadableDBobject* SampleDatabaseWithSpigots::loadRecord(bool isKit, const char* libraryName, const char* name,
                                                        SampleLoadThrottler* throttler,
                                                        SoundsourceLoadRequest* request, bool enabled,
                                                        int mode, int roundRobinMode, int* found,
                                                        bool reportAtEnd, const ThinningRule* rule,
                                                        const ArchiveElement* embedded)
{
    // Leaves before the counter is raised, so that each increment below has its decrement at the
    // end.
    if (!enabled || libraryName == nullptr || name == nullptr) return nullptr;
    logMessage("LoadKitOrIM: ENTER: InProgress =%d", loadsInProgress.load());
    // Raised before waiting for the mutex, so a releaseUnused that starts while this load waits or
    // runs gives up at once.
    ++loadsInProgress;
    logMessage("SDBWS::loadKit WAITING BEFORE LOCK %s-%s  .....  ", libraryName, name);
    // A unique_lock, because attachToMultisample must be able to drop it and take it again during
    // progressive passes.
    std::unique_lock<std::mutex> databaseLock(databaseMutex);

    // A library installed while the host runs is found by the first load that names it.
    if (findLibrary(libraryName) == nullptr) addLibraryThatAppeared(libraryName);
    XjString wanted(name);
    LoadableDBobject* record = nullptr;
    // The same 0.12 is the point at which attachZones begins its progress, so the attach goes on
    // from there.
    if (isKit)
        record = loadKit(libraryName, name, roundRobinMode, 0.12f, found);
    else
        record = loadMultisample(libraryName, wanted, roundRobinMode, 0.12f, found, request, embedded);
    InstrumentMultisample* multisample = isKit ? nullptr : static_cast<InstrumentMultisample*>(record);
    bool failed = record == nullptr;
    if (failed)
        logMessage("Load of Kit or IM:  cannot find; failed; or cancelled\n");
    else
    {
        // Used twice: as the starting value of the combined rule, and as the rule of the reversed
        // pass further down.
        ThinningRule reverseRule;
        reverseRule.set(4, 36, 1, 1);
        SimpleEntryDescriptor entry;
        entry.name = wanted;
        entry.library = libraryName;
        ThinningRule combined(reverseRule);
        int count = 0;
        int reverseWanted = 0;
        {
            // Taken inside the database mutex, as the lock order demands. Each client adds its
            // needs to the same count, rule and reverse flag, so the result covers all parts that
            // use this entry.
            std::lock_guard<std::mutex> clientLock(clientMutex);
            for (int c = 0; c < clients.count; ++c)
                static_cast<SampleDatabaseClient*>(clients.get(c))
                    ->getThinInformationFromAll(entry, count, combined, reverseWanted);
        }
        logMessage("LoadKit:  %s after call to getThinInformationFromAll ... count=%d  reverse=%d",
                   wanted.getText(), count, reverseWanted);
        // A caller without a rule takes part with a default-constructed one.
        combined.combineLeast(rule != nullptr ? *rule : ThinningRule());
        // The record remembers the rule it was last attached with. When it is equal, the waveforms
        // keep their spigots and attachSpigot finds them at once. A kit skips the loop, as
        // multisample is null, but still stores the rule.
        if (record->thinningRule != combined)
        {
            // Another thinning: every waveform is attached anew.
            for (int z = 0; multisample != nullptr && z < multisample->zoneCount(); ++z)
                if (SoundGroup* group = multisample->zoneAt(z)->names.group)
                    group->findWaveform(
                        [](SingleSound*, LayerWithStackOfVelocities*, VelocityWithStackOfSampleWaveforms*,
                           SampleWaveform* w)
                        {
                            // Clears the pointer and leaves the spigot assigned in the pool, where
                            // attachSpigot can find it again by its path and settings. Those that
                            // the new rule no longer needs are left to the release pass. Returning
                            // false keeps the search going, so it visits the whole group.
                            w->spigot = nullptr;
                            return false;
                        });
            record->thinningRule = combined;
        }
        logMessage("Starting to load IM ...");
        // Mode kSpigotWholeAndReversed is first attached as streamed, under the combined rule; the
        // reversed copies follow in the second pass with reverseRule.
        int result = attachNode(record, mode == kSpigotWholeAndReversed ? kSpigotStreamed : mode, combined,
                                throttler, request, databaseLock);
        if (result == 0)
        {
            logMessage("LoadKit:  %s Failed 32", wanted.getText());
            failed = true;
        }
        else if (isKit || (reverseWanted == 0 && mode != kSpigotWholeAndReversed))
            logMessage(" ... After load IM %s rev NOT requested; oneOrMore=%d  spigotnKind=%d  ... ",
                       wanted.getText(), 0, mode);
        else
        {
            logMessage(" ... After load IM %s rev requested; oneOrMore=%d  spigotnKind=%d  ... ", wanted.getText(),
                       reverseWanted, mode);
            // The streamed spigots of the first pass do not fit this mode in attachSpigot, so the
            // waveforms that reverseRule keeps are moved to spigots that also hold the reversed
            // copy.
            result = attachNode(record, kSpigotWholeAndReversed, reverseRule, throttler, request, databaseLock);
            failed = result == 0;
        }
        // Holds the result of the last pass made, so a failed reversed pass marks the whole record
        // as not attached.
        record->spigotsAttached = result;
    }

    SampleDatabaseClient* handler = handlerOf(request);
    if (!failed && reportAtEnd && handler != nullptr)
    {
        // This report still runs under the database mutex, which is not recursive, so a handler
        // must not call a locking method of the database from it. The 2.0 report and endProgress
        // come after the unlock.
        handler->reportProgress(1.0f, multisample, request);
        databaseLock.unlock();
        handler->reportProgress(2.0f, multisample, nullptr);
    }
    else
    {
        databaseLock.unlock();
        if (failed && handler != nullptr) handler->endProgress(1);
    }
    // Must come before the release pass, which returns at once while the counter is above 0. With
    // two loads running, the one that finishes last does the release.
    --loadsInProgress;
    releaseUnused(false);
    return record;
}

int SampleDatabaseWithSpigots::attachNode(LoadableDBobject* record, int mode, const ThinningRule& rule,
                                          SampleLoadThrottler* throttler, SoundsourceLoadRequest* request,
                                          std::unique_lock<std::mutex>& databaseLock)
{
    if (record == nullptr) return 0;
    // Reset for each attach pass, so the warning about nearing the limit appears at most once per
    // pass.
    memoryWarningShown = 0;
    recomputeSpigotBytes();
    SampleDatabaseClient* handler = handlerOf(request);
    if (handler != nullptr) handler->refreshMemoryUsage(1);
    // The default rule does not apply to the reversed pass, which keeps the rule handed in by
    // loadRecord.
    const ThinningRule& used = useDefaultThinning != 0 && mode != kSpigotWholeAndReversed ? defaultThinningRule : rule;
    const int result = record->isDrumKit() != 0
                           ? 1
                           : attachToMultisample(static_cast<InstrumentMultisample*>(record), used, throttler,
                                                 mode, request, databaseLock);
    if (handler != nullptr) handler->refreshMemoryUsage(1);
    return result == 1 ? 1 : 0;
}

int SampleDatabaseWithSpigots::attachToMultisample(InstrumentMultisample* multisample, const ThinningRule& rule,
                                                   SampleLoadThrottler* throttler, int mode,
                                                   SoundsourceLoadRequest* request,
                                                   std::unique_lock<std::mutex>& databaseLock)
{
    // With this value nothing is attached, and the load still counts as a success.
    if (rule.ThinP == 38) return 1;
    // The direct way keeps the caller's database lock for the whole pass.
    if (throttler == nullptr || (mode != kSpigotStreamed && mode != kSpigotWholeAndReversed))
        return attachZones(multisample, rule, mode, request);

    // Progressive: the passes wait on the throttler with the database free.
    databaseLock.unlock();
    // beforePass may block for long; other loads and releases can take the database meanwhile.
    int result = 1;
    for (int pass = 0; pass < 10; ++pass)
    {
        // A fresh copy for each pass, so changes that the throttler makes to it do not carry over
        // into the next one.
        ThinningRule copy(rule);
        // 0 ends the load as failed, 2 ends it with the result so far, 1 runs an attach pass, and
        // another value skips to the next of at most ten passes.
        const int decision = throttler->beforePass(pass, this, multisample, copy, request);
        if (decision == 0)
        {
            result = 0;
            break;
        }
        if (decision == 2) break;
        if (decision != 1) continue;
        // Both locks end with the loop body, so the next beforePass again waits with the database
        // free.
        std::lock_guard<std::mutex> passDatabaseLock(databaseMutex);
        std::lock_guard<std::mutex> passAttachLock(attachMutex);
        // A failed pass is remembered: later passes may still run, but they cannot turn the result
        // back to 1.
        if (attachZones(multisample, copy, mode, request) == 0) result = 0;
    }
    // loadRecord goes on to use the record and later unlocks, so it must get the lock back on each
    // way out of the loop.
    databaseLock.lock();
    return result;
}

int SampleDatabaseWithSpigots::attachZones(InstrumentMultisample* multisample, const ThinningRule& rule, int mode,
                                           SoundsourceLoadRequest* request)
{
    SampleDatabaseClient* handler = handlerOf(request);
    // Asks for a cancel before any work; an answer above 0 leaves the waveforms as they are.
    if (handler != nullptr && handler->reportProgress(0.12f, multisample, request) > 0) return 0;
    const int n = multisample->zoneCount();
    // Small instruments, up to 12 samples, are preloaded far longer than others; attachSpigot
    // turns this flag into 90 seconds.
    const bool whole = multisample->totalSampleCount() < 13;

    bool narrowZone = false;
    std::vector<int> midpoints;
    for (int z = 0; z < n; ++z)
    {
        const MultisampleZone* zone = multisample->zoneAt(z);
        // When each zone spans the full 127 steps there is nothing to choose between by velocity,
        // and the zone filter below stays off even if ThinV is set.
        narrowZone = narrowZone || zone->maxVelocity - zone->minVelocity < 127;
        // Two zones of 0 to 63 and 64 to 127 give the midpoints 31 and 95. They are sorted after
        // the loop, since zones need not come in velocity order, and equal midpoints stay in the
        // list.
        midpoints.push_back(zone->minVelocity + (zone->maxVelocity - zone->minVelocity) / 2);
    }
    std::sort(midpoints.begin(), midpoints.end());
    const bool velocityFilter = rule.ThinV != 0 && narrowZone;

    // Visits each index once, alternating downwards and upwards: n = 5 gives 2, 1, 3, 0, 4 and n =
    // 4 gives 2, 1, 3, 0. A load that is cancelled or hits the memory limit has thus served the
    // middle zones first.
    for (int i = 0; i < n; ++i)
    {
        // From the middle of the zone list outwards.
        const int index = i % 2 == 0 ? n / 2 + i / 2 : n / 2 - (i + 1) / 2;
        MultisampleZone* zone = multisample->zoneAt(index);
        if (zone == nullptr) break;
        // A zone goes when either filter rejects it. Zones whose maxPitch is 128 or more are
        // exempt from the pitch filter.
        const bool skip =
            (velocityFilter && !rule.keepsZoneVelocity(zone->minVelocity, zone->maxVelocity, midpoints.data(),
                                                       int(midpoints.size()))) ||
            (rule.ThinP > 0 && zone->maxPitch < 128 && !rule.keepsPitchRange(zone->minPitch, zone->maxPitch));
        // A negative count means failure or cancel and ends the pass; 0 is fine, for instance when
        // all waveforms already had a spigot.
        if (!skip &&
            attachSpigotsToSingleSound(zone->soundOf(), rule, mode, zone->pitch, zone->volume, multisample, whole,
                                       request) < 0)
            return 0;
        // Skipped zones report too, so progress is even: with n = 4 it goes 0.34, 0.56, 0.78 and
        // 1.0. The last value is a literal, so rounding cannot leave it short of 1. A cancel on
        // the last zone still fails the pass.
        if (handler != nullptr &&
            handler->reportProgress(i == n - 1 ? 1.0f : float(i + 1) * 0.88f / float(n) + 0.12f, multisample,
                                    request) > 0)
            return 0;
    }
    return 1;
}

int SampleDatabaseWithSpigots::attachSpigotsToSingleSound(SingleSound* sound, const ThinningRule& rule, int mode,
                                                          float pitchFactor, float level,
                                                          InstrumentMultisample* multisample, bool whole,
                                                          SoundsourceLoadRequest* request)
{
    // A zone without a sound counts as nothing added, not as a failure that would end the load.
    if (sound == nullptr) return 0;
    SampleDatabaseClient* handler = handlerOf(request);
    int added = 0;
    for (int i = 0; i < sound->layerCount(); ++i)
    {
        if (!rule.isSublayerEnabled(i)) continue;
        // The negative fraction asks about a cancel without moving the display, once per enabled
        // layer. Spigots attached up to then stay with their waveforms.
        if (handler != nullptr && handler->reportProgress(-1.0f, multisample, request) > 0)
        {
            logMessage("SampleDatabaseWithSpigots::attachSpigotsToSingleSound - cancel cmd rcvd.  DB=%p",
                       static_cast<void*>(this));
            return -1;
        }
        const LayerWithStackOfVelocities& layer = *sound->layerAt(i);
        for (int j = 0; j < layer.stackCount(); ++j)
        {
            if (!keepsStack(layer, j, rule)) continue;
            VelocityWithStackOfSampleWaveforms* stack = layer.stackAt(j);
            for (int k = 0; k < stack->waveformCount(); ++k)
            {
                SampleWaveform* waveform = stack->waveformAt(k);
                // Noted before the attach, which sets the pointer; exchanging one spigot for
                // another is therefore not counted as added.
                const bool had = waveform->spigot != nullptr;
                if (attachSpigot(waveform, mode, pitchFactor, level, whole, request) == 0) return -1;
                if (!had) ++added;
                // Stops after the first ThinRR waveforms: 2 attaches k = 0 and k = 1. A stack with
                // fewer waveforms gets all of them, and 0 means no cut.
                if (rule.ThinRR != 0 && rule.ThinRR == k + 1) break;
            }
        }
    }
    return added;
}

int SampleDatabaseWithSpigots::attachSpigot(SampleWaveform* waveform, int mode, float pitchFactor, float level,
                                            bool whole, SoundsourceLoadRequest* request)
{
    SampleDatabaseClient* handler = handlerOf(request);
    std::unique_ptr<StreamableSampleFile> file;
    XjString path;
    auto openFailed = [&](int code)
    {
        XjString text;
        appendSampleFileError(code, text);
        text.appendFormat(": %s", waveform->audioFilePath.getText());
        return text;
    };
    // An absolute path is enough to look for a spigot to share, so the file is not opened yet.
    // Otherwise the waveform has to open its file first, because the path comes from it; if a
    // spigot is then shared, the unique_ptr frees that file again.
    if (isAbsolutePath(waveform->audioFilePath.getText()))
        path = waveform->audioFilePath;
    else
    {
        int code = 0;
        file.reset(waveform->getSampleFileInfo(&code));
        if (!file)
        {
            report("%s", openFailed(code).getText());
            return 0;
        }
        path = file->path;
    }

    // With pitchFactor 1 and a440 1 the reference is 440. Pitch and level are stored in the
    // spigot, so two waveforms on the same file share one only when both values agree.
    const float referencePitch = pitchFactor * 440.0f * waveform->a440;
    const float wantedLevel = level * waveform->level;
    // Modes match upwards: a streamed request accepts streamed, whole, and whole-and-reversed
    // spigots, while a whole-and-reversed request accepts just its own kind. The waveform's own
    // spigot is tested in full too, because releaseUnused does not clear waveform pointers and the
    // spigot may by now be free or hold another file.
    auto fits = [&](SampleFileSpigot* s)
    {
        return s != nullptr && s->assigned != 0 && s->rootNote == waveform->baseNote &&
               std::strcmp(s->sourcePath.getText(), path.getText()) == 0 &&
               std::fabs(s->level - wantedLevel) < 0.001f && std::fabs(s->referencePitch - referencePitch) <= 0.0001f &&
               (s->mode == mode || (mode == kSpigotStreamed && s->mode == kSpigotWhole) ||
                s->mode == kSpigotWholeAndReversed);
    };
    // Its own spigot comes before the pool, so a waveform that is already served keeps the same
    // pointer.
    SampleFileSpigot* fitting = fits(waveform->spigot) ? waveform->spigot : nullptr;
    for (int i = 0; i < spigots.count && fitting == nullptr; ++i)
        if (fits(spigotAt(i))) fitting = spigotAt(i);
    if (fitting != nullptr)
    {
        fitting->assigned = 1;
        // Unchanged pointers are not written again: voices read them without a lock.
        if (waveform->spigot != fitting) waveform->spigot = fitting;
        // No memory test here, as sharing adds no bytes.
        return 1;
    }

    if (!file)
    {
        int code = 0;
        file.reset(openSampleFile(path.getText(), &code));
        if (!file)
        {
            report("%s", openFailed(code).getText());
            return 0;
        }
    }
    // Prefers a spigot that is free, such as one closed by releaseUnused. The pool grows when none
    // is left, so kPoolSize is its starting size and not a bound.
    SampleFileSpigot* spigot = nullptr;
    for (int i = 0; i < spigots.count && spigot == nullptr; ++i)
        if (spigotAt(i)->assigned == 0) spigot = spigotAt(i);
    if (spigot == nullptr)
    {
        spigot = new SampleFileSpigot();
        spigots[spigots.count] = spigot;
    }
    // At 44100 Hz, whole gives 3,969,000 frames, while the default of 50000 frames is about 1.1
    // seconds.
    const int preload = whole ? int(file->sampleRate * 90.0f) : preloadFrames;
    // release() hands the file over to the spigot, also when opening fails. In that case assigned
    // stays 0, so the spigot remains free for the next attach.
    const int result = spigot->openFromSampleFile(file.release(), mode, preload, waveform->baseNote, referencePitch,
                                                  wantedLevel, whole ? 90.0f : 0.5f, &attachedReaders);
    if (result != 0)
    {
        if (handler != nullptr) handler->showDatabaseMessage(openFailed(result).getText(), 0);
        return 0;
    }
    spigot->assigned = 1;
    // Set last, after the open has succeeded: voices read this pointer without a lock and must not
    // meet a spigot that is still being opened.
    waveform->spigot = spigot;
    spigotBytes += float(spigot->memoryBytes());
    // The display is refreshed at each 101st newly opened spigot, not at each one; attachNode
    // refreshes it at the start and end of a pass.
    if (++spigotsSinceRefresh > 100)
    {
        spigotsSinceRefresh = 0;
        if (handler != nullptr) handler->refreshMemoryUsage(1);
    }
    // Tested after the attach: the spigot that crosses the limit stays attached and counted, and
    // the 0 stops the load from adding more.
    return memoryAllows(request) ? 1 : 0;
}

bool SampleDatabaseWithSpigots::memoryAllows(SoundsourceLoadRequest* request)
{
    SampleDatabaseClient* handler = handlerOf(request);
    float freeBytes = 0.0f;
    float budget = 0.0f;
    const float fraction = computeMemoryUsage(spigotBytes, memoryLimit, &freeBytes, &budget);
    char text[512];
    if (fraction >= 0.98f || freeBytes < kMinimumFreeBytes)
    {
        // A limit within 0.001 of zero means that none is set, so the message gives the computed
        // budget and does not advise raising the limit.
        if (std::fabs(memoryLimit) >= 0.001f)
            std::snprintf(text, sizeof(text),
                          "Sample memory limit has been reached (%.2f gb). Before loading again, increase memory "
                          "limit on System page, or use Lite versions of Patches, or decrease pre-load memory size "
                          "on System page, or clear unused parts.",
                          double(memoryLimit / kGiB));
        else
            std::snprintf(text, sizeof(text),
                          "Sample memory is not available (%.2f gb). Before loading again, use Lite versions of "
                          "Patches, or decrease pre-load memory size on System page, or clear unused parts.",
                          double(budget / kGiB));
        if (handler != nullptr) handler->showDatabaseMessage(text, 0);
        return false;
    }
    // The warning needs a limit that is set, and it does not stop the load.
    if (fraction >= 0.8f && std::fabs(memoryLimit) >= 0.001f && memoryWarningShown == 0)
    {
        memoryWarningShown = 1;
        if (handler != nullptr)
            handler->showDatabaseMessage("Warning:  You are nearing the sample memory limit.   Use Lite versions of "
                                         "Patches, or decrease pre-load memory size on System page.",
                                         0);
    }
    return true;
}

int SampleDatabaseWithSpigots::attachSoundGroup(SoundGroup* group, int mode, float level,
                                                SoundsourceLoadRequest* request)
{
    // Database mutex first, then attach mutex, the same order as in a progressive pass; the
    // reverse order could deadlock with one.
    std::lock_guard<std::mutex> databaseLock(databaseMutex);
    std::lock_guard<std::mutex> attachLock(attachMutex);
    return attachGroup(group, mode, level, request);
}

int SampleDatabaseWithSpigots::attachKitModule(DrumKitModule* module, int mode,
                                               SoundsourceLoadRequest* request)
{
    if (module == nullptr) return 0;
    std::lock_guard<std::mutex> databaseLock(databaseMutex);
    std::lock_guard<std::mutex> attachLock(attachMutex);
    int added = 0;
    for (int i = 0; i < module->resolvedPieceCount(); ++i)
    {
        const int result = attachGroup(module->resolvedPieceAt(i), mode, module->level, request);
        // Spigots attached for earlier pieces stay when a later piece fails; the caller gets -1
        // instead of their number.
        if (result < 0) return -1;
        added += result;
    }
    return added;
}

int SampleDatabaseWithSpigots::attachGroup(SoundGroup* group, int mode, float level,
                                           SoundsourceLoadRequest* request)
{
    if (group == nullptr) return 0;
    int added = 0;
    for (int s = 0; s < group->soundCount(); ++s)
    {
        // Uses a default rule and the plain preload length. The handler gets a null multisample in
        // its cancel queries, since a group attached this way is not tied to one.
        const int result = attachSpigotsToSingleSound(group->soundAt(s), ThinningRule(), mode, 1.0f, level,
                                                      nullptr, false, request);
        if (result < 0) return -1;
        added += result;
    }
    return added;
}

void SampleDatabaseWithSpigots::insertSampleIntoInstrument(const char* libraryName,
                                                           InstrumentMultisample* multisample, int pitch,
                                                           int velocity, const char* path, int flag)
{
    std::lock_guard<std::mutex> databaseLock(databaseMutex);
    std::lock_guard<std::mutex> attachLock(attachMutex);
    // An unknown library ends the call before the multisample is touched.
    SampleLibrary* library = findLibrary(libraryName);
    if (library == nullptr) return;
    if (SampleWaveform* waveform =
            library->insertSampleIntoInstrument(multisample, pitch, velocity, path, flag))
        attachSpigot(waveform, kSpigotStreamed, 1.0f, 1.0f, false, nullptr);
}

SampleLibrary* SampleDatabaseWithSpigots::addLibraryFolder(const char* path)
{
    std::lock_guard<std::mutex> lock(databaseMutex);
    return SampleDatabase::addLibraryFolder(path);
}

SampleLibrary* SampleDatabaseWithSpigots::addLibraryThatAppeared(const char* name)
{
    // A name with a separator or "..", or none at all, names no folder of a root; "Factory" holds libraries.
    if (!isSafeRecordName(name) || std::strcmp(name, "Factory") == 0) return nullptr;
    // Roots are tried in the order of registration, and the first one with such a folder wins.
    for (int r = 0; r < libraryRoots.count; ++r)
    {
        XjString path(*libraryRoots.at(r));
        appendPathComponent(path, name);
        // Calls the base version, because the caller already holds the database mutex; this
        // class's addLibraryFolder would lock it a second time and hang.
        if (isFolder(path.getText())) return SampleDatabase::addLibraryFolder(path.getText());
    }
    return nullptr;
}

//==============================================================================
InstrumentMultisample* SampleDatabaseWithSpigots::pinMultisample(InstrumentMultisample* (*read)(void* context),
                                                                 void* context)
{
    std::lock_guard<std::mutex> lock(databaseMutex);
    // read runs with the mutex held, so it must not call a locking method of this class.
    InstrumentMultisample* multisample = read(context);
    pin(multisample);
    return multisample;
}

void SampleDatabaseWithSpigots::unpinMultisample(InstrumentMultisample* multisample)
{
    if (multisample == nullptr) return;
    std::lock_guard<std::mutex> lock(databaseMutex);
    unpin(multisample);
}

void SampleDatabaseWithSpigots::setRoundRobinModeOfAll(int algorithm)
{
    std::lock_guard<std::mutex> lock(databaseMutex);
    // Ends at the first null that multisampleAt gives. Each record keeps its own roundRobinValue;
    // just the mode changes.
    for (int n = 0; InstrumentMultisample* record = multisampleAt(n); ++n)
        record->setRoundRobinMode(algorithm, record->roundRobinValue);
}

void SampleDatabaseWithSpigots::releaseUnused(bool deleteRecords)
{
    if (loadsInProgress.load() > 0) return;
    {
        std::lock_guard<std::mutex> lock(databaseMutex);
        // Mark and sweep: the marks are cleared, set for the waveforms in use, and whatever stays
        // unmarked is closed. Clearing comes first, or marks from the last pass would keep spigots
        // open.
        for (int i = 0; i < spigots.count; ++i)
            spigotAt(i)->keep = 0;
        ListOfInstrumentMultisamplePointers inUse;
        // A multisample played by several parts may be listed more than once; that costs time but
        // does no harm, since marking twice changes nothing.
        collectMultisamplesInUse(inUse);
        for (int m = 0; m < inUse.count; ++m)
        {
            auto* multisample = static_cast<InstrumentMultisample*>(inUse.get(m));
            for (int z = 0; z < multisample->zoneCount(); ++z)
                if (SoundGroup* group = multisample->zoneAt(z)->names.group)
                    group->findWaveform(
                        [](SingleSound*, LayerWithStackOfVelocities*, VelocityWithStackOfSampleWaveforms*,
                           SampleWaveform* w)
                        {
                            // The mark belongs to the spigot, so one in-use waveform keeps it open
                            // for the other waveforms that share it.
                            if (w->spigot != nullptr) w->spigot->keep = 1;
                            return false;
                        });
        }
        for (int i = 0; i < spigots.count; ++i)
        {
            SampleFileSpigot* spigot = spigotAt(i);
            // Free spigots have nothing to close, and marked ones are still needed.
            if (spigot->assigned == 0 || spigot->keep != 0) continue;
            // A spigot that a reader entered stays; the check and the close are one step for readers.
            if (spigot->closeIfUnused() != 0)
                spigot->assigned = 0;
            else
                spigot->keep = 1;
        }
        // Comes after the sweep, which is done with the waveforms of the records by then.
        if (deleteRecords) SampleDatabase::releaseUnused();
        // Brings the byte total down by what was closed, so the next memory test does not count
        // it.
        recomputeSpigotBytes();
    }
}
