#include "engine/part/SynthEngine.h"

#include "engine/part/PartParamLayout.h"

#include <limits>
#include <string>

SynthEngine::SynthEngine(void* owner, int programs, int parameters, bool skipSampledOscs, int envBase,
                         bool scaled, int envCount, bool buildNotes)
    : XjSynthEngine(owner, programs, parameters, kCustomControlBase, kControlsPendingId), timeScaled(scaled),
      modEnvBase(envBase), modEnvCount(envCount)
{
    engineBlock.setBaseIndex(kSynthEngineBase);
    for (auto& rack : rackModulated)
        for (auto& value : rack)
            value.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
    for (auto& envelope : modEnvelopes)
        envelope = std::make_unique<MultiModeEnvelope>();
    setDefaultControllerAssignments(controllerMap, -1);

    for (int layer = 0; layer < kLayerCount; ++layer)
        layers[layer] = std::make_unique<PartLayer>(-1);
    // The editor reads the shapes while the audio thread rewrites them: their arrays never move.
    for (auto& shape : modEnvelopeShapes)
        shape.reserveFullRoom();

    registerModulationSources(skipSampledOscs);
    engineBlock.setName("SynthEngine");

    // Layer blocks: bases 7 + 422 L, names Voice1..Voice4 (each the previous with its last character counted
    // up).
    XjString name("Voice1");
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        layers[layer]->getBlock().setBaseIndex(kLayerBase + kLayerStride * layer);
        layers[layer]->getBlock().setName(name);
        std::string next(name.getText());
        next.back() = static_cast<char>(next.back() + 1);
        name = next.c_str();
    }

    // The racks process in 32-frame chunks; switched last, the render's alignment relies on it.
    // Their delay is the same on every call, so the part's timing never depends on the host's block lengths.
    partRack.setReblocking(true);
    auxRack.setReblocking(true);
    for (auto& layer : layers)
        layer->getRack().setReblocking(true);
    partRack.setConstantDelay(true);
    auxRack.setConstantDelay(true);
    for (auto& layer : layers)
        layer->getRack().setConstantDelay(true);
    for (LatencyDelayLine* line : {&sendDelay, &returnDelay})
    {
        line->setChannels(2);
        line->setDelay(32);
    }

    for (int v = 0; v < 128; ++v)
        velocityTable[v] = v;
    registerParameterTargets();
    initNoteTargets();
    resetCustomControls(2);
    initialiseStoredValues();
    initOrb();
    if (buildNotes) buildNotePool();
}

SynthEngine::~SynthEngine()
{
    // A load finishing on its worker calls back into the part (its wheel cache): end them first, after
    // the part job, whose reloads would start more and whose rack work reaches into the racks.
    stopPartJob();
    if (SoundsourceLoadController* loader = getSoundsourceLoader()) loader->cancelLoads(true);
    stopOrbPresetLoads();
    stopVoiceGrowth();
    std::lock_guard<std::mutex> guard(voiceGrowthMutex);
    unpinLayerSoundFonts();
}

void SynthEngine::registerModulationSources(bool skipSampledOscs)
{
    pitchBendValue = 8192.0f;

    // The loop oscillators are made with the first layer groove (setLayerGroove).
    for (int i = 0; i < Pool::kCapacity && !skipSampledOscs; ++i)
    {
        void* osc = newSampledWaveOsc();
        if (osc != nullptr) sampledWaveOscPool.add(osc);
    }

    for (float& frequency : layerReferenceFrequencies)
        frequency = 440.0f;

    registerStringParameter(kVelocityCurveNameId, "");
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        registerStringParameter(kLayerBase + kLayerStride * layer + 310, "");
        registerStringParameter(kLayerBase + kLayerStride * layer + 420, "");
    }

    ModSource* layerEnvelopes[8];
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        layerEnvelopes[2 * layer] = layers[layer]->getFilterEnvelopeSource();
        layerEnvelopes[2 * layer + 1] = layers[layer]->getAmpEnvelopeSource();
    }
    sources.registerAll(matrix, layerEnvelopes, modEnvCount);
    transport.appliedTempo = 120000;
    matrix.addTarget(&noteVolume, "Note volume", 0, nullptr, 0);
}


void SynthEngine::deriveEffectiveThinning(int layer, int slot, const ThinningRule& requested,
                                          ThinningRule& effective)
{
    const int base = kMultisampleBase + 34 * layer;
    if (getParameter(base + 28) > 0.01f)
        effective.set(4, 36, 1, 1);
    else if (getParameter(base + 26) <= 0.01f)
        effective.set(0, 0, 0, 0);
    else
    {
        effective.copyFrom(requested);
        if (slot == 1 && requested.ThinRelRR == 0) effective.ThinRR = 1;
    }
    for (int i = 0; i < 4; ++i)
        effective.enableSublayer(i, getParameter(base + 5 + i) > 0.01f);
}
