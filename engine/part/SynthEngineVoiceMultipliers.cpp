#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/HotPath.h"

#include <algorithm>

int SynthEngine::layerVoiceMultiplierType(int layer)
{
    const int b = kLayerBaseId(layer);
    return getParameter(b + 26) > 0.01f ? stepped(b + 25) : -1;
}

int SynthEngine::setupLayerVoiceMultiplier(XjLayeredNote& note, int layer, int layerKey,
                                           NoteOscillatorSetup& o, NoteVoiceMultiplierSetup& multiplier,
                                           NoteDetuneSetup& detune)
{
    const int b = kLayerBaseId(layer);
    const LayerSetupTargets& t = layerSetupTargets[layer];
    switch (layerVoiceMultiplierType(layer))
    {
    case 0:
        detune.voices = t.unison[0];
        detune.spread = t.unison[1];
        detune.wide = t.unison[2];
        detune.width = t.unison[3];
        detune.octave = t.unison[4];
        return 2;
    case 1:
    {
        // The intervals follow the key the note starts with; levels, pans and tunes follow the
        // harmonia while the note plays.
        VoiceMixerSettings& voices = note.harmonyVoices[layer];
        copyHarmonyVoices(layer, voices);
        float ratios[HarmoniaSettings::kVoices];
        computeHarmoniaRatios(harmonia[layer], std::clamp(layerKey, 0, 127), tuningTable, ratios);
        std::copy(std::begin(ratios), std::end(ratios), voices.ratioA);
        o.voiceMixer = &voices;
        o.oscPan = t.harmonyMix;
        return 0;
    }
    case 2:
        multiplier.depth = t.granular[0];
        multiplier.count = t.granular[1];
        multiplier.stepChance = t.granular[2];
        multiplier.walk = t.granular[3];
        multiplier.glide = t.granular[4];
        multiplier.fade = t.granular[5];
        multiplier.gain = t.granular[6];
        multiplier.interval = t.granular[7];
        multiplier.phase = t.granular[8];
        multiplier.spare = t.granular[9];
        multiplier.gate = t.granular[10];
        multiplier.pitchStepMode = stepped(b + 158);
        multiplier.pitchAccumulate = stepped(b + 159);
        multiplier.phaseFollow = getParameter(b + 164) > 0.01f ? 1 : 0;
        return 1;
    case 3:
        refreshTonewheelSnapshot(layer);
        o.organValues = tonewheelSnapshot[layer];
        o.organTuning = &tuningTable;
        return 0;
    default:
        return 0;
    }
}

void SynthEngine::bindSampledLayerVoices(XjLayeredNote& note, int layer, int kind,
                                         const NoteOscillatorSetup& o, const NoteVoiceMultiplierSetup& m,
                                         const NoteDetuneSetup& d)
{
    SampledWaveOsc* osc = note.sourceOsc[layer];
    if (osc == nullptr || note.layerOsc[layer] != osc) return;
    // The tonewheels are made from the layer's own sampled soundsource only (rebuildWheelCache): a layer
    // that plays a SoundFont program or a shared sample has none, and plays its zones as they are.
    if (o.organValues != nullptr && layerBuildsWheels(layer))
        osc->startOrgan(o.organValues, &layerTimeStretch[layer], o.organTuning, note.noOtherKeyHeld ? 1 : 0);
    if (kind == 0) return;
    SampledMultiVoiceHandles h;
    if (kind == 1)
    {
        h.multiplier = m;
        // "GranEIFrLoc" picks the texture voices over the voice multiplier.
        h.engineChoice = stepped(kLayerBaseId(layer) + 163);
    }
    else
        h.detune = d;
    osc->bindMultiVoiceParameters(h, note.voiceIndex);
}

void SynthEngine::copyHarmonyVoices(int layer, VoiceMixerSettings& voices)
{
    const HarmoniaSettings& h = harmonia[layer];
    for (int v = 0; v < HarmoniaSettings::kVoices; ++v)
    {
        voices.enabled[v] = h.on[v];
        voices.level[v] = h.level[v];
        voices.pan[v] = h.pan[v];
        voices.ratioB[v] = h.tune[v];
        // A voice's shape, symmetry and sync add to the layer's own (0.5 is no offset).
        voices.shapeOffset[v] = 0.5f + h.shape[v];
        voices.symmetryOffset[v] = 0.5f + h.symmetry[v];
        voices.syncOffset[v] = 0.5f + h.sync[v];
        voices.waveform[v] = h.waveform[v];
    }
}

void SynthEngine::refreshTonewheelSnapshot(int layer)
{
    const int b = kLayerBaseId(layer);
    float* values = tonewheelSnapshot[layer];
    for (int k = 0; k < kTonewheelValues; ++k)
        values[k] = getParameter(b + 32 + k);
    const LayerSetupTargets& t = layerSetupTargets[layer];
    for (int k = 0; k < 11; ++k)
        if (t.tonewheel[k] != nullptr) values[k < 9 ? k : k + 1] = t.tonewheel[k]->getValue(-1);
}

NIMBRA_HOT_PATH void SynthEngine::updateLayerVoiceMultipliers()
{
    if (!layerSetupTargetsCached) cacheLayerSetupTargets();
    // The values come from targets and parameters: while none moved, and every layer's harmonia holds
    // values, last pass's stand (the harmony notes still take them below).
    bool settled = passInputsUnchanged(voiceMultiplierInputs);
    for (const HarmoniaSettings& h : harmonia)
        settled = settled && h.changed != 0;
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        if (!settled) takeLayerMultiplierValues(layer);
        if (voiceMultiplierTypes[layer] != 1) continue;
        // Sounding harmony notes of the layer follow the modulated values at once.
        for (Link* l = soundingHead; l != nullptr; l = l->next)
        {
            auto& note = *static_cast<XjLayeredNote*>(l);
            if (note.layerOsc[layer] == &note.synthOsc[layer] &&
                note.synthOsc[layer].voiceMixerSettings == &note.harmonyVoices[layer])
                copyHarmonyVoices(layer, note.harmonyVoices[layer]);
        }
    }
}

void SynthEngine::takeLayerMultiplierValues(int layer)
{
    const LayerSetupTargets& t = layerSetupTargets[layer];
    HarmoniaSettings& h = harmonia[layer];
    // Values the settings already hold are not applied again (the tune costs a power each time).
    for (int v = 0; v < HarmoniaSettings::kVoices; ++v)
    {
        if (t.harmonyLevel[v] != nullptr)
        {
            const float level = t.harmonyLevel[v]->getValue(-1);
            if (h.changed == 0 || h.level[v] != level) applyHarmoniaParameter(5 + v, level, h);
        }
        if (t.harmonyTune[v] != nullptr)
        {
            const float tune = t.harmonyTune[v]->getValue(-1);
            if (h.changed == 0 || harmonyTuneTaken[layer][v] != tune || h.tune[v] != harmonyTuneRatio[layer][v])
            {
                applyHarmoniaParameter(15 + v, tune, h);
                harmonyTuneTaken[layer][v] = tune;
                harmonyTuneRatio[layer][v] = h.tune[v];
            }
        }
    }
    const int type = layerVoiceMultiplierType(layer);
    if (type == 3) refreshTonewheelSnapshot(layer);
    voiceMultiplierTypes[layer] = type;
}
