#include "engine/part/PartLayer.h"

PartLayer::PartLayer(int layerFlags) : flags(layerFlags), block(layerFlags)
{
    // The editor reads the envelope shapes while the audio thread rewrites them: their arrays never move.
    for (auto& shape : shapes)
        shape.reserveFullRoom();
    if ((flags & kFilterSet) != 0)
    {
        filterEnvelopeSource = std::make_unique<ModSource>();
        for (auto& shape : filterShapes)
        {
            shape = std::make_unique<MultiModeEnvelopeInitializer>();
            shape->reserveFullRoom();
        }
    }
}

Stage8* PartLayer::getEnvelopeShape(int i)
{
    if (i == 0 || i == 1) return &shapes[i];
    return i == 2 || i == 3 ? filterShapes[i - 2].get() : nullptr;
}
