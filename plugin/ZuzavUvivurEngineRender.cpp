/*
 * Turns the host's audio blocks into slices and mixes the parts into the output pairs. Within a
 * slice, parameters and transport are brought up to date first, then each part renders into a
 * shared bundle, is aligned with the slowest part, and is added to its output pair and the aux
 * buses. The first pair and the aux buses then pass through the racks in 32-frame chunks, while
 * the other pairs are only delayed. Peaks gathered on the way wait in atomics until the meter
 * methods take them, and tempo and transport changes are passed on to the parts.
 */
#include "plugin/ZuzavUvivurEngine.h"

#include "effects/rack/FaultySamples.h"
#include "engine/part/XjEngineCB.h"
#include "dsp/FaderTaper.h"
#include "foundation/BufferArithmetic.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ChoiceValues.h"
#include "plugin/MasterPartLink.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
/** The host processing level the sample streaming reads (process-wide; the last block of any instance sets
 * it). */
std::atomic<int> offlineReadLevel{0};

/** Loads a 32-frame chunk of two arrays into a work block. */
void loadChunk(XjAudioBuffer& block, float* left, float* right)
{
    const float* arrays[2] = {left, right};
    block.copyFromChannels(arrays, 2, BlockAdapter32::kChunk);
}

/** Stores a work block back into the chunk's arrays. */
void storeChunk(const XjAudioBuffer& block, float* left, float* right)
{
    float* arrays[2] = {left, right};
    int channels = 0, frames = 0;
    block.copyToChannels(arrays, &channels, &frames);
}
} // namespace

// Cuts the host's block into slices of at most kMaxSliceFrames, since render shortens anything
// longer without saying so. A block of two and a half times that length takes three passes.
// outputs must hold two channel pointers for each pair.
void ZuzavUvivurEngine::processReplacing(float** inputs, float** outputs, int frames)
{
    (void)inputs;
    if (frames <= 0) return;
    const int pairs = std::min(getOutputPairCount(), static_cast<int>(kOutputBundles));
    XjAudioBufferStereoBundle* bundles[kOutputBundles] = {};
    for (int offset = 0; offset < frames; offset += kMaxSliceFrames)
    {
        const int slice = std::min(kMaxSliceFrames, frames - offset);
        const bool last = offset + slice >= frames;
        if (offset > 0 || last) forwardEvents(offset, slice, last);
        for (int i = 0; i < pairs; ++i)
        {
            // Clearing is required here: render adds the parts to these bundles instead of
            // overwriting them.
            outputBundles[i]->resizeAndClear(slice);
            bundles[i] = outputBundles[i].get();
        }
        // Of these arguments render reads only the bundles and the frame count; the rest are
        // unnamed there.
        render(bundles, slice, 1, nullptr, 1.0f, 0.5f, 0, 0);
        for (int i = 0; i < pairs; ++i)
        {
            float* pair[2] = {outputs[2 * i] + offset, outputs[2 * i + 1] + offset};
            int channels = 0, lastFrames = 0;
            bundles[i]->copyToChannels(pair, &channels, &lastFrames);
        }
    }
}

bool ZuzavUvivurEngine::isPartAudible(int i)
{
    if (i < 0 || i >= partCount) return false;
    // A part without a link is not tested for soundsources and goes straight on to solo and mute.
    if (parts[i].link != nullptr && parts[i].link->isEmptyOfSoundsources()) return false;
    // The render's rule: solo overrides mute, so the editor shows what is heard.
    bool anySolo = false;
    for (int p = 0; p < partCount; ++p)
        anySolo = anySolo || masterValue(kSoloId + p) > 0.5f;
    if (anySolo) return masterValue(kSoloId + i) > 0.5f;
    return masterValue(kMuteId + i) <= 0.5f;
}

// Reads and resets each meter in one atomic step, so every call covers the time since the one
// before. A second regular caller would therefore take peaks away from the first. A peak of 1.7 is
// returned as 1.
void ZuzavUvivurEngine::takeMasterMeters(float& left, float& right)
{
    left = std::clamp(meterLeft.exchange(0.0f), 0.0f, 1.0f);
    right = std::clamp(meterRight.exchange(0.0f), 0.0f, 1.0f);
}

void ZuzavUvivurEngine::takePartMeters(int i, float& left, float& right)
{
    left = right = 0.0f;
    // The bound is the array's size, not partCount, so a part that is not in use reads as 0.
    if (i < 0 || i >= kPartCountMax) return;
    left = std::clamp(partMeterLeft[size_t(i)].exchange(0.0f), 0.0f, 1.0f);
    right = std::clamp(partMeterRight[size_t(i)].exchange(0.0f), 0.0f, 1.0f);
}

namespace
{
/** Raises meter to the bundle's largest magnitude on one channel when that is higher. */
void raisePeak(std::atomic<float>& meter, const XjAudioBufferStereoBundle& bundle, bool right)
{
    // A sample that is not a number leaves peak as it was, because std::max keeps its first
    // argument when the comparison fails.
    float peak = 0.0f;
    for (int b = 0; b < bundle.blockCount(); ++b)
    {
        const XjAudioBuffer* block = bundle.block(b);
        const float* x = right ? block->right() : block->left();
        for (uint32_t f = 0; f < block->frameCount; ++f)
            peak = std::max(peak, std::fabs(x[f]));
    }
    // Separate load and store are enough while render alone raises the meter. If a reader empties
    // it in between, it has taken the old peak, and a higher new one is still stored.
    if (peak > meter.load(std::memory_order_relaxed)) meter.store(peak, std::memory_order_relaxed);
}
} // namespace

// Renders one slice into bundles the caller has already sized and cleared. It returns 0 on every
// path, so the result does not tell whether sound was made.
int ZuzavUvivurEngine::render(XjAudioBufferStereoBundle** outputs, int frames, int, void*, float, float, int,
                              int)
{
    const AudioThreadLogScope audioThread;
    renderStarted.store(true, std::memory_order_relaxed);
    // The parts and the mix share scratch arrays of scratchFrames, which is why the length is
    // limited here as well as in processReplacing.
    frames = std::min(frames, std::min(kMaxSliceFrames, scratchFrames));
    if (frames <= 0) return 0;
    const int lastPair = std::min(getOutputPairCount(), static_cast<int>(kOutputBundles)) - 1;
    if (lastPair < 0) return 0;

    // Comes before the first masterValue read below, so what it applies already counts for this
    // slice.
    applyDeferredParameters();
    inputNotes.publishIfAsked();

    // Solo overrides mute: a muted part that is soloed plays.
    bool silenced[kPartCountMax];
    bool anySolo = false;
    for (int i = 0; i < partCount; ++i)
    {
        silenced[i] = masterValue(kMuteId + i) > 0.5f;
        anySolo = anySolo || masterValue(kSoloId + i) > 0.5f;
    }
    if (anySolo)
        for (int i = 0; i < partCount; ++i)
            silenced[i] = masterValue(kSoloId + i) <= 0.5f;

    // Must precede the part loop, which copies the transport fields into each part.
    updateHostTransport(frames, 1.0f);

    int level = hostCallback != nullptr ? hostCallback->isOfflineRendering() : 0;
    if (hostIsDigital && level != 0 && transport.stopped == 0) level = 0;
    offlineReadLevel.store(level, std::memory_order_relaxed);

    // Starts false for every slice. It is set by a send below and is also handed to each part's
    // render; an aux rack whose flag stays false is not processed.
    bool auxUsed[kAuxRackCount] = {};
    for (auto& bundle : auxBundles)
        bundle.resizeAndClear(frames);

    XjAudioBufferStereoBundle* partTarget = &partBundle;
    // The longest blocking delay sets the common time. With delays of 0 and 64, the first part
    // waits 64 frames and the second none, so both sound together.
    int blocking = 0;
    for (int i = 0; i < partCount; ++i)
        if (XjEngine* part = parts[i].engine.get()) blocking = std::max(blocking, part->getBlockingDelay());
    int partLatency = 0;
    for (int i = 0; i < partCount; ++i)
    {
        XjEngine* part = parts[i].engine.get();
        if (part == nullptr) continue;
        const int wait = blocking - part->getBlockingDelay();
        // The wait counts towards a part's latency: 10 frames of its own plus a wait of 64 make
        // 74, and the largest such sum is reported.
        partLatency = std::max(partLatency, part->getLatency() + wait);
        part->setTransport(transport.samplesToNextBeat, transport.samplesToNextBar, transport.samplesPerBeat,
                           transport.samplesPerBar, transport.tempo, transport.songPosition);
        float gain = 0.0f;
        if (!silenced[i])
            gain = masterValue(kLevelId + i) * (inputMapper ? inputMapper->getPartGain(i) : 1.0f);
        // A setting beyond the available pairs falls back to the last one: with 4 pairs, 6 becomes
        // 3. Negative values are raised to 0 where the bundle is chosen.
        const int output = std::min(paramToInt(masterValue(kOutputId + i)), lastPair);
        float sends[kAuxRackCount];
        for (int k = 0; k < kAuxRackCount; ++k)
            sends[k] = masterValue(kAuxSendId + 4 * i + k);
        if (MasterPartLink* link = parts[i].link)
        {
            link->setExpressionEnabled(masterValue(kExpressionId + i) > 0.01f);
            for (int k = 0; k < kAuxRackCount; ++k)
                link->setAuxSend(k, sends[k]);
        }
        partBundle.resizeAndClear(frames);
        // A silenced part renders all the same (its voices and effects run on) with gain 0.
        part->render(&partTarget, frames, 0, auxUsed, faderToGain(gain), masterValue(kPanId + i), 0, 0);
        if (!holdsOnlyAudio(partBundle))
        {
            // Samples that are no number, or lie far beyond full scale, are cleared so nothing of them reaches
            // the mix; the part keeps its notes. Only a part that goes on making them is reset.
            clearFaultySamples(partBundle);
            // One bit for each part, so part index 3 sets the value 8. Bits gather here until
            // something else clears them.
            silencedParts.fetch_or(1u << i, std::memory_order_relaxed);
            // Counts an unbroken run of faulty slices; a single good slice sets it back to 0, so
            // scattered faults do not add up to a reset.
            faultyFrames[size_t(i)] += frames;
            if (faultyFrames[size_t(i)] >= kFaultySecondsBeforeReset * getSampleRate())
            {
                part->reset();
                faultyFrames[size_t(i)] = 0;
            }
        }
        else
            faultyFrames[size_t(i)] = 0;
        // A changed wait empties the delay line first, as samples stored for the old distance
        // would come out at the wrong time.
        if (partDelays[i].getDelay() != wait)
        {
            partDelays[i].clear();
            partDelays[i].setDelay(wait);
        }
        // mainOut serves only as scratch here; its final content is written by the adapter after
        // all parts are done.
        if (wait > 0)
        {
            int channels = 0, copied = 0;
            partBundle.copyToChannels(mainOut, &channels, &copied);
            partDelays[i].process(mainOut, mainOut, frames);
            partBundle.fillFromChannels(mainOut, 2, frames, true);
        }
        raisePeak(partMeterLeft[size_t(i)], partBundle, false);
        raisePeak(partMeterRight[size_t(i)], partBundle, true);
        outputs[std::max(output, 0)]->addFrom(partBundle);
        // Sends within 0.001 of zero are skipped, while negative ones count: -0.5 adds the part
        // inverted at half level. The bus takes the part after its wait, so it stays in time with
        // the direct sound.
        for (int k = 0; k < kAuxRackCount; ++k)
            if (sends[k] >= 0.001f || sends[k] <= -0.001f)
            {
                auxBundles[k].addScaledFrom(partBundle, sends[k]);
                auxUsed[k] = true;
            }
    }

    int channels = 0, copied = 0;
    outputs[0]->copyToChannels(mainIn, &channels, &copied);
    for (int k = 0; k < kAuxRackCount; ++k)
        auxBundles[k].copyToChannels(auxChannels[k], &channels, &copied);

    // The adapter accepts any slice length and hands out full 32-frame chunks. A fresh one given
    // 100 frames yields three chunks and holds 4 frames for the next slice, which is why the
    // output runs 32 frames late.
    bool ready = mainAdapter.begin(mainIn, mainOut, frames);
    bool auxReady[kAuxRackCount];
    for (int k = 0; k < kAuxRackCount; ++k)
        auxReady[k] = auxAdapters[k].begin(auxChannels[k], auxChannels[k], frames);
    const float tempo = getTempo();
    while (ready)
    {
        loadChunk(mainWork, mainAdapter.chunk(0), mainAdapter.chunk(1));
        for (int k = 0; k < kAuxRackCount; ++k)
        {
            if (!auxReady[k]) continue;
            loadChunk(auxWork[k], auxAdapters[k].chunk(0), auxAdapters[k].chunk(1));
            // An unused rack is skipped, but its chunk is still stored and its adapter advanced,
            // so it stays in step with the main one. Returns are added before the master rack,
            // which therefore processes them too.
            if (auxUsed[k])
            {
                auxRacks[k].setTempo(tempo);
                auxRacks[k].process(auxWork[k], 1);
                mixAddStereo(mainWork.left(), mainWork.right(), auxWork[k].left(), auxWork[k].right(),
                             BlockAdapter32::kChunk);
            }
            storeChunk(auxWork[k], auxAdapters[k].chunk(0), auxAdapters[k].chunk(1));
            auxReady[k] = auxAdapters[k].advance();
        }
        masterRack.setTempo(tempo);
        masterRack.process(mainWork, 1);
        storeChunk(mainWork, mainAdapter.chunk(0), mainAdapter.chunk(1));
        ready = mainAdapter.advance();
    }

    // The stages follow one another, so their delays add up: 32 for the adapter, 74 for the
    // slowest part and 10 for the master rack would make 116.
    latencyFrames.store(BlockAdapter32::kLatency + partLatency + masterRack.getLatency(), std::memory_order_relaxed);

    outputs[0]->fillFromChannels(mainOut, 2, frames, true);
    outputs[0]->applyGain(faderToGain(masterValue(kMasterGainId)));
    // These pairs bypass the adapter, the master rack and the master gain, and get a delay line
    // each instead. mainOut is free as scratch only because pair 0 was filled from it above.
    for (int pair = 1; pair <= lastPair; ++pair)
    {
        outputs[pair]->copyToChannels(mainOut, &channels, &copied);
        pairDelays[pair].process(mainOut, mainOut, frames);
        outputs[pair]->fillFromChannels(mainOut, 2, frames, true);
    }

    // The master meters hold the main pair's peak magnitude over every frame since the editor read them.
    raisePeak(meterLeft, *outputs[0], false);
    raisePeak(meterRight, *outputs[0], true);
    return 0;
}

// The parts receive the transport fields as they stand; the tempo argument itself goes only to the
// base class.
int ZuzavUvivurEngine::onTempoChanged(float tempo)
{
    for (Part& part : parts)
        if (part.engine)
            part.engine->setTransport(transport.samplesToNextBeat, transport.samplesToNextBar,
                                      transport.samplesPerBeat, transport.samplesPerBar, transport.tempo,
                                      transport.songPosition);
    return MasterEngineBase::onTempoChanged(tempo);
}

int ZuzavUvivurEngine::onTransportStateChanged(int stopped)
{
    for (int i = 0; i < partCount; ++i)
    {
        XjEngine* part = parts[i].engine.get();
        if (part == nullptr) continue;
        part->setTransport(transport.samplesToNextBeat, transport.samplesToNextBar, transport.samplesPerBeat,
                           transport.samplesPerBar, transport.tempo, transport.songPosition);
        // The link hears of the new state after its part has the new transport. Notes are stopped
        // only when the transport halts and the part's latch is on.
        if (MasterPartLink* link = parts[i].link)
        {
            link->onMasterTransportState(stopped);
            if (stopped != 0 && masterValue(kLatchId + i) > 0.01f) link->stopNotes(0);
        }
    }
    return 1;
}

int ZuzavUvivurEngine::getOfflineReadLevel()
{
    return offlineReadLevel.load(std::memory_order_relaxed);
}
