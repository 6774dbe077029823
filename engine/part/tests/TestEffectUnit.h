#pragma once

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <cstdio>

/** A pass-through unit of 15 parameters named "P<k>", itself named after its type. */
class TestEffectUnit : public EffModule
{
public:
    explicit TestEffectUnit(int typeId) : EffModule(kMaxParameters), type(typeId) {}
    bool getEffectName(char* text) override
    {
        std::snprintf(text, 64, "%s", getEffectTypeDisplayName(type));
        return true;
    }
    void getParameterName(int k, char* text) override { std::snprintf(text, 32, "P%d", k); }

    /** A factory for registerEffectType. */
    static EffModule* make(int typeId) { return new TestEffectUnit(typeId); }

private:
    int type;
};
