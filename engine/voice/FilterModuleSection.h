#pragma once

#include "engine/modulation/FilterModule.h"
#include "engine/modulation/FilterModuleSettings.h"
#include "engine/voice/LayerFilterSection.h"
#include "foundation/HotPath.h"

/**
    A voice layer's filter section built on the filter module: it runs the module
    with the layer's settings record, rewriting the record's cutoff and resonance
    every block. Without a settings record it passes audio through.
*/
class FilterModuleSection : public LayerFilterSection
{
public:
    void setSettings(FilterModuleSettings* s) { settings = s; }
    FilterModuleSettings* getSettings() const { return settings; }

    void setSampleRate(float rate) override
    {
        LayerFilterSection::setSampleRate(rate);
        module.setSampleRate(rate);
    }
    NIMBRA_HOT_PATH void setParameters(float cutoffIn, float resonanceIn, int force) override
    {
        LayerFilterSection::setParameters(cutoffIn, resonanceIn, force);
        if (settings == nullptr) return;
        settings->cutoff = cutoffIn;
        settings->resonance = resonanceIn;
        settings->changed = 1;
        module.setParameters(*settings, force);
    }
    void process(XjAudioBuffer& block, int frames) override
    {
        if (settings != nullptr) module.process(block.left(), block.right(), frames);
    }
    NIMBRA_HOT_PATH void processMono(XjAudioBuffer& block, int frames) override
    {
        if (settings == nullptr || block.isMono())
            LayerFilterSection::processMono(block, frames);
        else
            module.processMono(block.left(), block.right(), frames);
    }

private:
    // Before the module: every block reads it beside the cutoff and resonance.
    FilterModuleSettings* settings = nullptr;

public:
    FilterModule module;
};
