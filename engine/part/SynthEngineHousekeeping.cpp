#include "engine/part/PartQueries.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjPath.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
/** "lMEnvP": which modulation envelope runs per note. */
constexpr int kPolyModEnvelopeId = 2504;
} // namespace

void SynthEngine::reset()
{
    stopNotes(2);
    for (auto& layer : layers)
        layer->getRack().resetUnits();
    partRack.resetUnits();
    auxRack.resetUnits();
    clearAlignmentDelays();
    // A negative gain makes the next pass jump straight to the target.
    auxReturnGain = -1.0f;
    partOutputRamp.reset();
    bendAmount = 0.0;
    pitchBendValue = 8192.0f;
}

void SynthEngine::clearAlignmentDelays()
{
    sendDelay.clear();
    returnDelay.clear();
}

void SynthEngine::setSampleRate(float rate)
{
    float previousRate = 0.0f;
    if (isOnAudioThread())
    {
        previousRate = getSampleRate();
        XjEngine::setSampleRate(rate);
    }
    else
    {
        // A loader may be building a wheel cache at the rate: the change waits for it.
        const std::lock_guard<std::mutex> guard(wheelCacheLock);
        previousRate = getSampleRate();
        XjEngine::setSampleRate(rate);
    }
    // Tone wheels play at the output rate: a built wheel cache is made again for a new one.
    if (getSampleRate() != previousRate && !isOnAudioThread())
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            {
                const std::lock_guard<std::mutex> guard(wheelCacheLock);
                if (!layerTimeStretch[layer].isBuilt()) continue;
                layerTimeStretch[layer].clear();
            }
            rebuildWheelCache(layer);
        }
    // The pulse LFO runs beside each part LFO and takes the rate with it.
    for (LFOModSource& source : sources.lfos)
    {
        source.lfo.setSampleRate(rate);
        source.lfo.second.setSampleRate(rate);
    }
    LFO::setDefaultSampleRate(rate);
    partRack.setSampleRate(rate);
    auxRack.setSampleRate(rate);
    for (auto& layer : layers)
        layer->getRack().setSampleRate(rate);
    for (ToneFilter& filter : toneFilters)
        filter.sampleRate = rate;
    // The notes' flanger filter types hold combs sized for the rate: a higher one makes them again.
    if (getSampleRate() > previousRate && notesAllocated && usesEffectUnitFilter())
    {
        if (isOnAudioThread())
            requestVoiceGrowth();
        else
            growVoiceResources();
    }
}

float SynthEngine::timeScaleFactor(int step)
{
    return PartQueries::timeScaleFactor(step);
}

NIMBRA_HOT_PATH float SynthEngine::getTempo()
{
    return PartQueries::getScaledTempo(*this, XjEngine::getTempo());
}

void SynthEngine::setTransport(int samplesToNextBeat, int samplesToNextBar, int samplesPerBeat,
                               int samplesPerBar, float tempo, float songPosition)
{
    const float s = timeScaleFactor(stepped(PartQueries::kTimeScaleId));
    const float inverse = 1.0f / s;
    XjEngine::setTransport(static_cast<int>(static_cast<float>(samplesToNextBeat) * inverse),
                           static_cast<int>(static_cast<float>(samplesToNextBar) * inverse),
                           static_cast<int>(static_cast<float>(samplesPerBeat) * inverse),
                           static_cast<int>(static_cast<float>(samplesPerBar) * inverse), tempo * s,
                           songPosition * s);
}

void SynthEngine::setModified(int flag)
{
    // A load that must not be recorded cannot clear the flag.
    if (flag == 0 && undoManager != nullptr && undoManager->isSuppressed()) return;
    // Two threads may set it at once: the one that changes it tells.
    if (modified.exchange(flag) == flag) return;
    setParameterAndNotify(kIdentityChangedSignalId, 1.0f, 1);
}

int SynthEngine::afterArchiveRead(int flags)
{
    notifyCustomControlRemap(); // before the base ends the read and clears the remap table
    XjSynthEngine::afterArchiveRead(flags);
    recomputeCustomControlValues();
    setParameterAndNotify(kStateChangedSignalId, 1.0f, 1);
    if (testLoadMaskBase()) setParameterAndNotify(kPatchReadSignalId, 1.0f, 1);
    notifyIfIdle();
    // The read deferred a change for nearly every parameter. Left to the render, 160 a drain, the notes
    // of the next blocks would start with the previous patch's values mixed in; the load scope still
    // holds the render lock, so they are applied here and the next note plays the patch as read.
    applyAllDeferredParameters();
    growDeferredVoiceResources();
    commitOwedSoundsourceChange();
    // The patch's groove-mode envelopes find their loops now, on the loading thread.
    refreshEnvelopeGrooves();
    return 1;
}

void SynthEngine::recomputeCustomControlValues()
{
    if (!isCustomControlsEnabled()) return;
    for (int i = 0; i < kControlCount; ++i)
    {
        float value = 0.0f;
        if (getControlValue(i, value)) values[customControlBase + i].store(value, std::memory_order_relaxed);
    }
}

void SynthEngine::notifyIfIdle()
{
    if (!isLoading()) setParameterAndNotify(kStateChangedSignalId, 1.0f, 1);
}

void SynthEngine::requestRefresh()
{
    setParameter(kRefreshSignalId, 1.0f);
}

//==============================================================================
int SynthEngine::setPatchIdentity(const char* descriptorText, const char* pathText)
{
    entryDescriptor.name = descriptorText != nullptr ? descriptorText : "";
    if (pathText != nullptr) entryDescriptor.folder = pathText;
    setParameterAndNotify(kIdentityChangedSignalId, 1.0f, 1);
    return 1;
}

int SynthEngine::setPatchIdentityFromPath(const char* path)
{
    const char* text = path != nullptr ? path : "";
    std::unique_ptr<XjString> name(newFileNameWithoutExtension(text));
    entryDescriptor.name = name != nullptr ? name->getText() : "";
    // The folder keeps its closing separator, so folder + name + "." + extension is the file again.
    const char* namePart = findFileNamePart(text, false);
    entryDescriptor.folder = "";
    if (namePart != nullptr) entryDescriptor.folder.appendN(text, static_cast<int>(namePart - text));
    setParameterAndNotify(kIdentityChangedSignalId, 1.0f, 1);
    return 1;
}

int SynthEngine::savePatchFile(const char* path, const char* library, const char* attributes)
{
    if (path == nullptr || path[0] == 0) return 0;
    // The file carries the identity it is saved under, so that a part loading it knows its patch; a
    // save that fails leaves the identity as it was.
    const SoundsourceEntry previous = entryDescriptor;
    const XjString previousExtension(getPatchExtension());
    const XjString previousLibrary(originalLibraryName), previousName(originalPatchName);
    setPatchIdentityFromPath(path);
    entryDescriptor.library = library != nullptr ? library : "";
    if (attributes != nullptr) entryDescriptor.attributes = attributes;
    const char* extension = getExtension(path);
    setPatchExtension(extension != nullptr ? extension : "");
    // A patch stored for the first time records this library and name as the ones it was first stored under.
    if (originalLibraryName.getLength() == 0) originalLibraryName = entryDescriptor.library;
    if (originalPatchName.getLength() == 0) originalPatchName = entryDescriptor.name;
    XjString text;
    getChunk(text);
    if (writeFileAtomically(path, text.getText(), text.getLength()))
    {
        // The part now plays the stored patch: its title and source names are the file's.
        std::lock_guard<std::recursive_mutex> guard(getStateLock());
        setSourceNames(originalLibraryName.getText(), originalPatchName.getText());
        setProgramName(getCurrentProgram(), entryDescriptor.name.getText() != nullptr ? entryDescriptor.name.getText() : "");
        return 1;
    }
    entryDescriptor = previous;
    setPatchExtension(previousExtension.getText());
    originalLibraryName = previousLibrary;
    originalPatchName = previousName;
    return 0;
}

void SynthEngine::getPatchIdentity(XjString& name, XjString* folder) const
{
    name = entryDescriptor.name;
    if (folder != nullptr) *folder = entryDescriptor.folder;
}

bool SynthEngine::reloadCurrentPatch(int mask)
{
    const XjString& name = entryDescriptor.name;
    if (name.getLength() == 0 || entryDescriptor.library.getLength() == 0 || patchExtension.getLength() == 0)
        return false;
    // The name comes from a document: it must not lead out of the identity's folder.
    if (!isPlainFileName(name.getText())) return false;
    XjString path(entryDescriptor.folder);
    path.append(name);
    path.append(".");
    path.append(patchExtension);
    loadPatchFromFile(path.getText(), entryDescriptor.library.getText(), mask);
    return true;
}

bool SynthEngine::isPlainFileName(const char* name)
{
    return name != nullptr && name[0] != 0 && std::strpbrk(name, "/\\") == nullptr &&
           std::strstr(name, "..") == nullptr;
}

//==============================================================================
void SynthEngine::setAuxSend(int bus, float level)
{
    auxSends[bus < 0 ? 0 : (bus > 3 ? 3 : bus)] = level;
}

void SynthEngine::setMidiChannel(int channel)
{
    receiveChannel = channel;
    sendChannel = channel >= 0 && channel <= 15 ? channel : 0;
}

void SynthEngine::reloadLayerSources(int layer)
{
    if (layer < 0 || layer >= kLayerCount) return;
    SoundsourceEntry entries[kSlotsPerLayer];
    for (int slot = 0; slot < kSlotsPerLayer; ++slot)
    {
        getSoundsourceSlotEntry(layer, slot, entries[slot]);
        clearSoundsourceSlot(layer, slot);
    }
    const ThinningRule& rule = getLayerThinningRule(layer);
    for (int slot = 0; slot < kSlotsPerLayer; ++slot)
    {
        if (entries[slot].name.getLength() == 0) continue;
        if (slot == 2 && rule.ThinL != 0) continue;
        loadSoundsource(layer, slot, entries[slot], rule);
    }
}

int SynthEngine::sourceSwitchLayer(int id, float value)
{
    // Each layer's sound-source block holds 34 parameters; 26 is "ssthinEn", 28 "ssrevpb".
    if (id < kMultisampleBase || id >= kMultisampleBase + kLayerCount * 34) return -1;
    const int index = (id - kMultisampleBase) % 34;
    if (index != 26 && index != 28) return -1;
    return (getParameter(id) > 0.01f) != (value > 0.01f) ? (id - kMultisampleBase) / 34 : -1;
}

void SynthEngine::reloadSourcesAfterSwitch(int layer)
{
    if (layer < 0 || layer >= kLayerCount) return;
    if (isOnAudioThread())
    {
        postPartJob(1u << layer);
        return;
    }
    // A load still running would install the sources of the old setting after the reload.
    SoundsourceLoadController* loader = getSoundsourceLoader();
    if (loader != nullptr) loader->cancelLoads(true);
    reloadLayerSources(layer);
    if (loader == nullptr) return;
    // The cancel also stopped the loads of the other layers (a switch of all layers arrives one layer at a
    // time): each slot that names a soundsource but holds none, or only the first passes of a progressive
    // load (its thinned start), loads again.
    for (int other = 0; other < kLayerCount; ++other)
    {
        if (other == layer) continue;
        const ThinningRule& rule = getLayerThinningRule(other);
        for (int slot = 0; slot < kSlotsPerLayer; ++slot)
        {
            SoundsourceEntry entry;
            getSoundsourceSlotEntry(other, slot, entry);
            if (entry.name.getLength() == 0) continue;
            if (loader->getSlotMultisample(other, slot) != nullptr && !loader->wasSlotLoadInterrupted(other, slot))
                continue;
            clearSoundsourceSlot(other, slot);
            if (slot == 2 && rule.ThinL != 0) continue;
            loadSoundsource(other, slot, entry, rule);
        }
    }
}

//==============================================================================
void SynthEngine::postPartJob(uint32_t work)
{
    partJobWork.fetch_or(work);
    queuePartJob();
}

void SynthEngine::queuePartJob()
{
    if (partJobQueued.exchange(true)) return;
    // Without waiting, the pool refuses the job while its queue is busy: the work stays posted and the
    // part's next block queues the job again.
    if (ThreadPool::addJob(this, &SynthEngine::partJob, kThreadPriorityNormal, 0, false, false,
                           reinterpret_cast<uintptr_t>(&partJobQueued)) == 0)
        partJobQueued.store(false);
}

void SynthEngine::partJob(void* part)
{
    auto& self = *static_cast<SynthEngine*>(part);
    for (;;)
    {
        if (const uint32_t work = self.partJobWork.exchange(0); work != 0)
        {
            self.runPartJobWork(work);
            continue;
        }
        // Work posted once the flag is down queues the next job; work posted just before is this one's,
        // unless a next job already took the flag.
        self.partJobQueued.store(false);
        if (self.partJobWork.load() == 0 || self.partJobQueued.exchange(true)) return;
    }
}

void SynthEngine::runPartJobWork(uint32_t work)
{
    // A new unit first: a loading value posted for it is then prepared by the unit that keeps it.
    if ((work & kJobRackTypes) != 0) buildPendingRackUnits();
    // After the types: a value chosen by name with a new type is looked up in that type's entries.
    if ((work & kJobNamedChoices) != 0) makeNamedChoices();
    if ((work & kJobRackLoads) != 0)
    {
        partRack.prepareUnitLoads();
        auxRack.prepareUnitLoads();
        for (auto& layer : layers)
            if (layer != nullptr) layer->getRack().prepareUnitLoads();
    }
    for (int layer = 0; layer < kLayerCount; ++layer)
        if ((work & (1u << layer)) != 0) reloadSourcesAfterSwitch(layer);
}

void SynthEngine::stopPartJob()
{
    const auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&partJobQueued));
    ThreadPool::removeJobs(&SynthEngine::partJob, this, key);
    ThreadPool::waitUntilAllThreadsIdle(key);
}

int SynthEngine::rackSlotIndex(const EffRack& rack, int slot) const
{
    if (slot < 0 || slot >= 4) return -1;
    if (&rack == &partRack) return slot;
    if (&rack == &auxRack) return 4 + slot;
    for (int layer = 0; layer < kLayerCount; ++layer)
        if (layers[layer] != nullptr && &rack == &layers[layer]->getRack()) return 4 * (2 + layer) + slot;
    return -1;
}

void SynthEngine::buildPendingRackUnits()
{
    const std::lock_guard<std::recursive_mutex> guard(rackBuildLock);
    for (int r = 0; r < (2 + kLayerCount) * 4; ++r)
        buildWaitingRackType(r);
}

void SynthEngine::buildWaitingRackType(int r)
{
    const int group = r / 4, slot = r % 4;
    EffRack& rack = group == 0 ? partRack : (group == 1 ? auxRack : layers[group - 2]->getRack());
    const int first = (group == 0 ? kPartRackBase : (group == 1 ? kAuxRackBase : kLayerBaseId(group - 2) + 198)) +
                      slot * EffRack::kSlotParameterCount;
    for (int waiting = pendingRackTypes[r].exchange(0); waiting != 0; waiting = pendingRackTypes[r].exchange(0))
    {
        const int type = (waiting & ~kRackTypeByName) - 1;
        if (std::max(stepped(first), 0) != type)
        {
            const float value = intToParam(type);
            XjEngine::setParameter(first, value);
            notifyParameterListeners(first, value, 1);
        }
        buildRackSlotUnit(rack, slot, type, first);
        // Chosen by name: the type's default preset follows, as it does for a name chosen elsewhere (unless a
        // later choice has replaced the type meanwhile).
        if ((waiting & kRackTypeByName) != 0 && stepped(first) == type) loadRackTypeDefaults(r, type, first);
    }
}

void SynthEngine::loadRackTypeDefaults(int r, int type, int first)
{
    const int outer = rackDefaultsSlot;
    rackDefaultsSlot = r;
    loadEffectTypeDefaults(type, first);
    rackDefaultsSlot = outer;
}

int SynthEngine::octaveOffset()
{
    return 24 - 12 * stepped(kLayerBase + 12);
}

bool SynthEngine::isLayerOrganActive(int layer)
{
    if (layer < 0 || layer >= kLayerCount) return false;
    const int b = kLayerBaseId(layer);
    return getParameter(b + 26) > 0.01f && stepped(b + 25) == 3;
}

int SynthEngine::polyModEnvelope()
{
    if (modEnvCount <= 0) return -1;
    const int k = stepped(kPolyModEnvelopeId);
    return k < 4 ? k : -1;
}

NIMBRA_HOT_PATH int SynthEngine::polyModEnvelopeOrZero()
{
    const int k = polyModEnvelope();
    return k < 0 ? 0 : k;
}
