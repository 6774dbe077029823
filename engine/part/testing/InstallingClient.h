#pragma once

// A sample database client for tests and benchmarks of sampled parts: it installs finished
// loads into the parts, as the master engine does.

#include "content/samples/SampleDatabaseClient.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/SynthEngine.h"

#include <vector>

namespace sampledpart
{
/** Installs a finished load into the part that asked and names what the parts play. */
class InstallingClient : public SampleDatabaseClient
{
public:
    int reportProgress(float fraction, InstrumentMultisample* multisample, SoundsourceLoadRequest* request) override
    {
        SoundsourceLoadController::deliverLoadReport(fraction, multisample, request);
        return 0;
    }
    void collectMultisamplesInUse(ListOfInstrumentMultisamplePointers& list) override
    {
        for (SynthEngine* part : parts)
            part->forEachMultisample([](InstrumentMultisample* m, int, int, void* data)
                                     { static_cast<ListOfInstrumentMultisamplePointers*>(data)->appendUnique(&m); },
                                     &list);
    }
    /** The parts whose multisamples are in use (not owned). */
    std::vector<SynthEngine*> parts;
};
} // namespace sampledpart
