#pragma once

#include "engine/part/ParamBlockExtended.h"

/**
    The product's own block over the whole part (2936 entries from id 0). It
    defines no entry: every key and name is empty, and applying defaults or
    archiving only makes sure the (empty) definitions exist. It is the hook
    where a product would add parameters of its own.
*/
class KestrinEngineParamBlock : public ParamBlockExtended
{
public:
    static constexpr int kParameterCount = 2936;

    KestrinEngineParamBlock() : ParamBlockExtended(kParameterCount) {}

    /** Fills the class table (2936 empty entries) once per process. */
    void defineParameters() override;
    ParamDefinitionTable& definitionTable() override;
    /** The block has no key or name lists. */
    XjStringList* keyList() override { return nullptr; }
    XjStringList* displayNameList() override { return nullptr; }
    /** Sets no parameter. */
    void applyDefaults(XjEngine& engine) override;
    /** Writes nothing and reads nothing. */
    void archive(ArchiveElement& element, bool writing, XjEngine& engine, const char* elementName) override;
};
