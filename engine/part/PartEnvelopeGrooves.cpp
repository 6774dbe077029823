/*
 * Finds grooves on the loader side and hands them to the audio thread through atomic pointers; one
 * mutex serialises project changes and preparation.
 */
#include "engine/part/PartEnvelopeGrooves.h"

void PartEnvelopeGrooves::setProject(SampleProject* newProject)
{
    const std::lock_guard<std::mutex> hold(loaderLock);
    if (newProject == project) return;
    project = newProject;
    // The grooves of the previous project stay owned (envelopes may still play them), but none is offered again.
    for (auto& slot : published)
        slot.store(nullptr, std::memory_order_release);
}

GrooveEnvelopeGroove* PartEnvelopeGrooves::prepare(int index)
{
    if (index < 0 || index >= kMaxGrooves) return nullptr;
    const std::lock_guard<std::mutex> hold(loaderLock);
    // Checked under the lock, so a second caller that had to wait finds the groove published and
    // builds no duplicate.
    if (GrooveEnvelopeGroove* ready = get(index); ready != nullptr) return ready;
    if (project == nullptr) return nullptr;
    Loop* loop = GrooveEnvelopeGroove::findLoop(*project, index);
    if (loop == nullptr) return nullptr;
    auto groove = std::make_unique<GrooveEnvelopeGroove>(*loop);
    groove->prepare(kPlayersPerGroove);
    GrooveEnvelopeGroove* result = groove.get();
    owned.push_back(std::move(groove));
    // Comes last: the release store pairs with the acquire load in get, so a reader that sees the
    // pointer also sees the prepared groove.
    published[static_cast<size_t>(index)].store(result, std::memory_order_release);
    return result;
}
