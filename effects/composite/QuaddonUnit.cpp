/*
 * Joins the engine's client list on the first non-null callback and leaves it on destruction,
 * passing the same EffModule pointer both times; derived units also take their tempo and rate menu
 * here.
 */
#include "effects/composite/QuaddonUnit.h"

#include "effects/rack/ProcessingClientCallback.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kRateItems[] = {"2/1", "1/1",  "1/2 D", "1/2",  "1/2 T",  "1/4 D", "1/4",
                                  "1/4 T", "1/8 D", "1/8",  "1/8 T", "1/16 D", "1/16", nullptr};
}

QuaddonUnit::~QuaddonUnit()
{
    if (ProcessingClientCallback* callback = getEngineCallback()) callback->removeClient(static_cast<EffModule*>(this));
}

void QuaddonUnit::setEngineCallback(ProcessingClientCallback* callback, int firstParameterId)
{
    if (getEngineCallback() != nullptr || callback == nullptr) return;
    EffModule::setEngineCallback(callback, firstParameterId);
    callback->addClient(static_cast<EffModule*>(this));
}

const char* const* QuaddonUnit::rateItems()
{
    return kRateItems;
}

float QuaddonUnit::effectiveTempo() const
{
    // NaN fails the comparison and infinity fails isfinite, so both give 120; 2000 is cut to 999.
    return tempo > 1.0f && std::isfinite(tempo) ? std::min(tempo, 999.0f) : 120.0f;
}
