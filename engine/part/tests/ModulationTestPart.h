#pragma once

#include "engine/part/PartParamLayout.h"
#include "engine/part/ZadizEriru.h"
#include "foundation/ChoiceValues.h"

#include <mutex>

/** The product layer of a part with its protected helpers opened for tests. */
class ModulationTestPart : public ZadizEriru
{
public:
    ModulationTestPart() : ZadizEriru(nullptr, true, false, 4) {}

    using SynthEngine::registerNamedTarget;
    using SynthEngine::fillEnvelopeLengths;
    using SynthEngine::workEnvelopeList;
    int getSharedSampleCount() override { return sharedSamples; }

    /** Stores and applies at once, as the render's drain would: under the render lock, which a worker
        setting values inside a load scope holds. */
    void change(int id, float value)
    {
        setParameter(id, value);
        const std::lock_guard<std::recursive_mutex> render(renderLock);
        applyDeferredParameters();
    }
    /** Applies every waiting change, under the render lock as the render's drain would. */
    void drainAll()
    {
        const std::lock_guard<std::recursive_mutex> render(renderLock);
        applyAllDeferredParameters();
    }
    /** Routes route r from the source named source to parameter id's target. */
    void route(int r, const char* source, int id, float depth = 1.0f)
    {
        change(kRoutingBase + 7 * r, intToParam(1 + getModMatrix().indexOfSourceName(source)));
        change(kRoutingBase + 7 * r + 1, intToParam(1 + getModMatrix().indexOfTargetId(id)));
        change(kRoutingBase + 7 * r + 3, depth);
    }

    /** Marks an archive read in progress (or over), as readArchiveLocked does. */
    void setReadingArchive(bool on) { loading.store(on ? 1 : 0); }

    int sharedSamples = 0;
};
