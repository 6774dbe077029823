#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"

#include <cmath>

void SynthEngine::setParameter(int id, float value)
{
    if (id == 2520)
        stopNotes(2);
    else if (id == 2550)
    {
        if (value > 0.999f && value < 1.001f)
            queueNote(-1, 1, -1, 100);
        else if (value > 0.399f && value < 0.401f)
            queueNote(-1, 2, -1, 100);
        value = 0.0f;
    }
    XjEngine::setParameter(id, value);
}

void SynthEngine::applyParameter(int id, float value)
{
    matrix.setTargetBase(id, value);

    if (id >= kRoutingBase && id < kMultisampleBase)
    {
        const int r = (id - kRoutingBase) / 7;
        switch ((id - kRoutingBase) % 7)
        {
        case 0: matrix.setSlotSource(paramToInt(value) - 1, r); break;
        case 1: matrix.setSlotTarget(paramToInt(value) - 1, r); break;
        case 2: matrix.setSlotLow(r, value); break;
        case 3: matrix.setSlotDepth(r, value); break;
        case 4: matrix.setSlotMute(r, value > 0.5f ? 1 : 0); break;
        case 5: matrix.setSlotSmoothing(r, value); break;
        default: matrix.setSlotAll(r, value > 0.01f ? 1 : 0); break;
        }
        return;
    }
    if (id >= kLfoBase && id < kLfoBase + 128)
    {
        const int n = (id - kLfoBase) / 16;
        const int k = (id - kLfoBase) % 16;
        PartLfoSource& lfo = sources.lfos[n];
        if (k == 15) lfo.source.bipolar = value < 0.5f ? 1 : 0;
        applyLfoParameter(k, value, lfo.settings, getTempo(), getParameter(kLfoBase + 16 * n + 10) > 0.01f,
                          getParameter(kLfoBase + 16 * n + 3));
        lfo.lfo.setWaveform(lfo.settings.shape);
        lfo.lfo.setCenterAndDepth(lfo.settings.center, lfo.settings.depth);
        lfo.lfo.setRate(lfo.settings.rateHz);
        return;
    }
    switch (id)
    {
    case 2510: sustainMode = paramToInt(value); break;
    case 2507:
        if (value == 1.0f)
        {
            partRack.resetUnits();
            auxRack.resetUnits();
            for (auto& layer : layers)
                layer->getRack().resetUnits();
        }
        break;
    default: break;
    }
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        if (id >= b + 300 && id <= b + 378) applyFilterModuleParameter(id - b - 300, value, filterSettings[layer]);
        if (id == b + 198 + 1 || (id > b + 198 && id <= b + 266 && (id - b - 198) % 17 == 1))
            layers[layer]->getRack().setSlotActive((id - b - 198) / 17, value > 0.01f);
    }
    if (id >= kPartRackBase && id < kAuxRackBase && (id - kPartRackBase) % 17 == 1)
        partRack.setSlotActive((id - kPartRackBase) / 17, value > 0.01f);
    if (id >= kAuxRackBase && id < kSynthEngineBase && (id - kAuxRackBase) % 17 == 1)
        auxRack.setSlotActive((id - kAuxRackBase) / 17, value > 0.01f);
}

void SynthEngine::applyFilterModuleParameter(int k, float value, FilterModuleSettings& s)
{
    switch (k)
    {
    case 0: s.active = value > 0.01f ? 1 : 0; break;
    case 1: s.parallel = paramToInt(value); break;
    case 2: s.mix = value; break;
    case 3: s.cutoff = value; break;
    case 4: s.resonance = value; break;
    case 11: s.variant = value; break;
    case 12: s.filter1On = paramToInt(value); break;
    case 13: s.filter1Type = paramToInt(value); break;
    case 14: s.filter1CutoffOffset = value; break;
    case 15: s.filter1ResonanceOffset = value; break;
    case 16: s.filter1VariantOffset = value; break;
    case 17: s.filter2On = paramToInt(value); break;
    case 18: s.filter2Type = paramToInt(value); break;
    case 19: s.filter2CutoffOffset = value; break;
    case 20: s.filter2ResonanceOffset = value; break;
    case 21: s.filter2VariantOffset = value; break;
    case 31: s.gain = value; break;
    default: break;
    }
    s.changed = 1;
}
