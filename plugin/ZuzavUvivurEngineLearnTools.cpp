// The master's MIDI learn tools: the learn report, the copy of part 1's learns to the other parts, and
// the loads that browser learns trigger.

#include "plugin/ZuzavUvivurEngine.h"

#include "control/MidiLearnRecord.h"
#include "control/MidiLearnTable.h"
#include "engine/part/CustomControlInfo.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"
#include "foundation/XjPath.h"
#include "plugin/MasterPartLink.h"
#include "plugin/ProjectObjectIndex.h"

#include <memory>

void ZuzavUvivurEngine::writeMidiLearnReport(XjString& html)
{
    html = "<HTML><TITLE>MIDI Learn Assignments</TITLE><BODY bgcolor=\"silver\"><H3>MIDI Learn Assignments</H3>";
    html.append("<table cellspacing=\"5\"><tr><td></td><td></td></tr><tr><td></td><td>  <table cellspacing=\"5\">");
    if (learnTable != nullptr) learnTable->writeReportRows(html);
    html.append("</table> </td></tr></table>\n");
    html.append("</BODY></HTML>");
}

void ZuzavUvivurEngine::copyPartLearns()
{
    if (learnTable == nullptr) return;
    const int parts = partCount < kPartCountMax ? partCount : kPartCountMax;
    // Part 1's mixer strip (level, pan, mute, solo, latch), then its four aux sends.
    for (int id : {kLevelId, kPanId, kMuteId, kSoloId, kLatchId})
        learnTable->copyLearnsToParts(id, id, 1, parts);
    learnTable->copyLearnsToParts(kAuxSendId, kAuxSendId + 3, 4, parts);
    learnTable->resetLearnsInRange(partFlatId(1), partFlatId(kPartCountMax) - 1);
    // The patch-load learn and the layer-load learns of part 1.
    learnTable->copyLearnsToParts(kLearnPatchTarget, kLearnPatchTarget, 1, parts);
    learnTable->copyLearnsToParts(kLearnSoundsourceTarget, kLearnSoundsourceTarget + 127, 128, parts);
    learnTable->copyLearnsToParts(partFlatId(0), partFlatId(1) - 1, kParamsPerPart, parts);
    copyLearnedControls(parts);
    for (int i = 0; i < parts; ++i)
        setParameter(partFlatId(i) + 4, 1.0f);
}

void ZuzavUvivurEngine::copyLearnedControls(int parts)
{
    constexpr int kLearnedKind = 8;
    auto* first = dynamic_cast<XjSynthEngine*>(this->parts[0].engine.get());
    if (first == nullptr || !first->isCustomControlsEnabled()) return;
    const int base = first->getCustomControlBase();
    for (int j = 1; j < parts; ++j)
    {
        auto* part = dynamic_cast<XjSynthEngine*>(this->parts[j].engine.get());
        if (part == nullptr || !part->isCustomControlsEnabled()) continue;
        CustomControlInfo control;
        for (int k = 0; k < XjSynthEngine::kControlCount; ++k)
            if (part->tryCopyCustomControl(k, control) && control.kind == kLearnedKind)
                part->storeCustomControl(k, CustomControlInfo());
    }
    for (int i = 0; i < XjSynthEngine::kControlCount; ++i)
    {
        CustomControlInfo control;
        if (!first->tryCopyCustomControl(i, control) || control.kind != kLearnedKind
            || learnTable->firstLearnKind(partFlatId(0) + base + i) < 0)
            continue;
        for (int j = 1; j < parts; ++j)
        {
            auto* part = dynamic_cast<XjSynthEngine*>(this->parts[j].engine.get());
            if (part == nullptr || !part->isCustomControlsEnabled()) continue;
            // The first free slot without a learn of its own takes the copy, and the copied learn follows it.
            CustomControlInfo slot;
            int k = 0;
            while (k < XjSynthEngine::kControlCount
                   && (!part->tryCopyCustomControl(k, slot) || slot.kind != 0
                       || (k != i && learnTable->firstLearnKind(partFlatId(j) + base + k) >= 0)))
                ++k;
            if (k >= XjSynthEngine::kControlCount) continue;
            part->storeCustomControl(k, control);
            if (k != i) learnTable->remapParams(partFlatId(j), {base + i}, {base + k});
        }
    }
}

//==============================================================================
// Loads by MIDI: a browser learn names a multi, a patch for a part or a soundsource for a layer. The
// audio thread only queues the trigger; the deferred worker resolves the entry and starts the load.
void ZuzavUvivurEngine::runEntryLoads()
{
    int tail = entryTriggerTail.load(std::memory_order_relaxed);
    while (tail != entryTriggerHead.load(std::memory_order_acquire))
    {
        const EntryTrigger trigger = entryTriggers[static_cast<size_t>(tail)];
        tail = (tail + 1) % kEntryTriggerRoom;
        entryTriggerTail.store(tail, std::memory_order_release);

        XjString name, library;
        int isMulti = 0, part = -1, layer = -1;
        if (learnTable == nullptr || !learnTable->getTriggeredEntry(trigger.slot, trigger.capture, name, library)
            || !decodeEntryTarget(trigger.param, isMulti, part, layer))
            continue;
        if (isMulti == 0 && (part < 0 || part >= partCount || parts[part].engine == nullptr)) continue;
        if (layer >= 0)
        {
            auto* synth = dynamic_cast<SynthEngine*>(parts[part].engine.get());
            if (synth == nullptr || layer >= 4 || synth->getSoundsourceLoader() == nullptr) continue;
            synth->setParameter(7 + 422 * layer, intToParam(10000));
            logMessage("Loading patch/SS from midi event part=%d voice=%d  SSpatchName=%s\n", part, layer,
                       name.getText());
            SoundsourceEntry entry;
            entry.name = name;
            entry.library = library;
            XjString releaseName;
            // One message may load several layers of a part (learns copied to its layers), and its triggers
            // may reach this worker in more than one pass: only the message's first load of the part cancels
            // the part's earlier loads, so that the others never end the loads it just started.
            const bool cancelFirst = entryLoadsCancelledFor[size_t(part)] != trigger.message;
            entryLoadsCancelledFor[size_t(part)] = trigger.message;
            synth->getSoundsourceLoader()->loadLayerSoundsource(layer, entry, nullptr, false, cancelFirst,
                                                                releaseName);
            continue;
        }
        auto* job = new EntryLoadJob{this, isMulti != 0 ? -1 : part, name, library};
        {
            std::lock_guard<std::mutex> guard(entryLoadLock);
            if (entryLoadsClosing)
            {
                delete job;
                return;
            }
            ++entryLoadsPending;
        }
        if (ThreadPool::addJob(job, &loadEntryJob, 2, 0, false, true, entryLoadKey()) == 0)
        {
            delete job;
            std::lock_guard<std::mutex> guard(entryLoadLock);
            --entryLoadsPending;
            entryLoadDone.notify_all();
        }
    }
}

void ZuzavUvivurEngine::loadEntryJob(void* argument)
{
    std::unique_ptr<EntryLoadJob> job(static_cast<EntryLoadJob*>(argument));
    ZuzavUvivurEngine& master = *job->master;
    bool closing = false;
    {
        std::lock_guard<std::mutex> guard(master.entryLoadLock);
        closing = master.entryLoadsClosing;
    }
    if (!closing)
    {
        // A pool thread: it may wait for the search indexes of a fresh instance (closing stops the wait).
        master.waitForSearchIndexes();
        std::lock_guard<std::mutex> guard(master.entryLoadLock);
        closing = master.entryLoadsClosing;
    }
    if (!closing)
    {
        const bool multi = job->part < 0;
        ProjectObjectIndex* index = multi ? master.getMultiIndex() : master.getPatchIndex();
        XjString folder, libraryFolder, extension;
        master.getProductInfo(nullptr, nullptr, &extension, nullptr, nullptr, nullptr, nullptr);
        if (extension.getLength() == 0) extension = "nbr";
        // The name comes from a document: it must name a file in the entry's folder, nothing else.
        bool found = index != nullptr && SynthEngine::isPlainFileName(job->name.getText())
                     && index->findEntryPath(job->library.getText(), job->name.getText(), folder)
                     && index->findLibrary(job->library.getText(), libraryFolder);
        if (found)
        {
            XjString path(folder);
            appendPathComponent(path, job->name.getText());
            path.append(multi ? ".mlt_" : ".prt_");
            path.append(extension);
            if (multi)
            {
                for (Part& part : master.parts)
                    if (part.link != nullptr)
                    {
                        part.link->stopNotes(3);
                        part.link->cancelLoading();
                    }
                master.clearArchivedName();
                found = master.loadMultiFileByPath(path.getText()) != 0;
            }
            else
            {
                Part& part = master.parts[job->part];
                if (part.link != nullptr)
                {
                    part.link->stopNotes(3);
                    part.link->cancelLoading();
                }
                auto* synth = dynamic_cast<SynthEngine*>(part.engine.get());
                part.engine->clearArchivedName();
                found = synth != nullptr
                        && synth->loadPatchFromFile(path.getText(), job->library.getText(),
                                                    static_cast<int>(0xdfffffff))
                               != 0;
            }
        }
        if (!found)
        {
            XjString text;
            text.appendFormat("Cannot find Patch or Multi named %s", job->name.getText());
            master.displayMessage(text.getText(), 1);
        }
    }
    std::lock_guard<std::mutex> guard(master.entryLoadLock);
    --master.entryLoadsPending;
    master.entryLoadDone.notify_all();
}

void ZuzavUvivurEngine::waitForEntryLoads()
{
    std::unique_lock<std::mutex> guard(entryLoadLock);
    entryLoadDone.wait(guard, [this] { return entryLoadsPending == 0; });
}
