#pragma once

#include "effects/composite/CompositeUnit.h"

/**
    What the two Quaddon units share: they are clients of the engine (for the transport and note
    starts), they follow the host tempo, and their rate menus list the same note lengths.
*/
class QuaddonUnit : public CompositeUnit
{
public:
    /** Leaves the engine's clients. */
    ~QuaddonUnit() override;

    /** Attaches to the engine once; later calls change nothing. */
    void setEngineCallback(ProcessingClientCallback* callback, int firstParameterId) override;

    /** The rate menus' items, "2/1" to "1/16", null-terminated. */
    static const char* const* rateItems();

protected:
    using CompositeUnit::CompositeUnit;

    /** The host tempo, or 120 where it is not a usable number of beats per minute. */
    float effectiveTempo() const;
};
