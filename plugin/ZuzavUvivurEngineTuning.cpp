#include "plugin/ZuzavUvivurEngine.h"

#include "engine/part/SynthEngine.h"
#include "plugin/MasterTuningSettings.h"

#include <cmath>

void ZuzavUvivurEngine::setMasterTune(float frequency)
{
    if (!(frequency > 220.0f)) return;
    masterTuning.setReferenceFrequency(frequency);
    // The parts' renders read their tuning tables: each table changes while its part is out of the render.
    for (int i = 0; i < partCount; ++i)
        if (auto* part = dynamic_cast<SynthEngine*>(getPart(i)))
        {
            // A part already at this pitch keeps rendering.
            if (std::fabs(part->getTuningTable().referenceFrequency() - frequency) < 1.0e-3f) continue;
            XjEngine::LoadScope scope(*part);
            part->getTuningTable().setReferenceFrequency(frequency);
        }
}

void ZuzavUvivurEngine::applyScaleToParts(const char* name)
{
    for (int i = 0; i < partCount; ++i)
        if (auto* part = dynamic_cast<SynthEngine*>(getPart(i)))
        {
            XjEngine::LoadScope scope(*part);
            part->setTuningFile(name != nullptr ? name : "", false);
        }
}

void ZuzavUvivurEngine::applyScaleScope()
{
    switch (readScaleScopeSetting())
    {
    case 0:
    {
        XjString name;
        readScaleNameSetting(name);
        applyScaleToParts(name.getText());
        break;
    }
    case 1:
        applyScaleToParts(scaleName.getText());
        break;
    case 2:
        break;
    default:
        applyScaleToParts("");
        break;
    }
}

void ZuzavUvivurEngine::applyTuneParameter()
{
    float frequency = 440.0f;
    switch (readTuningScopeSetting())
    {
    case 0:
        frequency = readMasterTuneSetting();
        break;
    case 1:
        frequency = masterValue(kTuneId);
        break;
    default:
        break;
    }
    setMasterTune(frequency);
    applyScaleScope();
}
