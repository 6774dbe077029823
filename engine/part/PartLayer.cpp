#include "engine/part/PartLayer.h"

PartLayer::PartLayer(int layerFlags) : flags(layerFlags), block(layerFlags)
{
    if ((flags & kFilterSet) != 0)
    {
        filterEnvelopeSource = std::make_unique<ModSource>();
        for (auto& shape : filterShapes)
            shape = std::make_unique<MultiModeEnvelopeInitializer>();
    }
}

Stage8* PartLayer::getEnvelopeShape(int i)
{
    if (i == 0 || i == 1) return &shapes[i];
    return i == 2 || i == 3 ? filterShapes[i - 2].get() : nullptr;
}
