#pragma once

#include "effects/rack/EffRack.h"
#include "engine/modulation/GrooveEnvelopeInitializer.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamBlocks.h"

#include <memory>

/**
    One layer of a part: its parameter block, its effect rack and its envelope
    sources. The optional sets are built according to the layer flags (-1 builds
    every one); the layer's oscillator, filter and wave-shaper objects and its
    modulation targets are added by the voice and modulation code that owns them.
*/
class PartLayer
{
public:
    /** The flag that builds the filter set (its filter-envelope source among it). */
    static constexpr int kFilterSet = 0x800;

    explicit PartLayer(int flags);
    PartLayer(const PartLayer&) = delete;
    PartLayer& operator=(const PartLayer&) = delete;

    int getFlags() const { return flags; }
    VoiceParamBlock& getBlock() { return block; }
    EffRack& getRack() { return rack; }
    ModSource* getAmpEnvelopeSource() { return &ampEnvelopeSource; }
    /** Null when the layer was built without its filter set. */
    ModSource* getFilterEnvelopeSource() { return filterEnvelopeSource.get(); }

    /** Envelope point lists: 0 and 1 always, 2 and 3 with the filter set (null without). */
    Stage8* getEnvelopeShape(int i);

private:
    int flags;
    ModSource ampEnvelopeSource;
    EffRack rack{4};
    MultiModeEnvelopeInitializer shapes[2];
    VoiceParamBlock block;
    std::unique_ptr<ModSource> filterEnvelopeSource;
    std::unique_ptr<MultiModeEnvelopeInitializer> filterShapes[2];
};
