#include "plugin/ZuzavUvivurEngine.h"

#include "engine/part/SynthEngine.h"
#include "plugin/MasterTuningSettings.h"


void ZuzavUvivurEngine::setMasterTune(float frequency)
{
    if (!(frequency > 220.0f)) return;
    masterTuning.setReferenceFrequency(frequency);
    // A part whose pitch moves is held out of the render while its table changes; the others play on.
    for (int i = 0; i < partCount; ++i)
        if (auto* part = dynamic_cast<SynthEngine*>(getPart(i))) part->setTuningReference(frequency);
}

void ZuzavUvivurEngine::applyScaleToParts(const char* name)
{
    // The scale is read aside; only a part whose table changes leaves the render, while it is written.
    for (int i = 0; i < partCount; ++i)
        if (auto* part = dynamic_cast<SynthEngine*>(getPart(i))) part->setTuningFile(name != nullptr ? name : "", false);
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
