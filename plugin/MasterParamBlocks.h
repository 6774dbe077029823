#pragma once

#include "engine/part/ParamBlock.h"

#include <memory>

/** One effect slot of a master rack: "type", "active", "P0".."P14". */
class SingleEffectParamBlock : public DefinedParamBlock
{
public:
    static constexpr int kCount = 17;
    SingleEffectParamBlock();

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

/** A master or aux rack: four slot blocks at 0, 17, 34, 51; index 68 has no definition. */
class EffectsRackParamBlock : public DefinedParamBlock
{
public:
    static constexpr int kCount = 69;
    EffectsRackParamBlock();
    void setBaseIndex(int id) override;
    const char* getParameterName(int index, XjString& text, int which, const char* prefix) override;
    SingleEffectParamBlock& getSlot(int s) { return slots[s]; }

protected:
    void fillDefinitions(ParamBlockDefinitions&) override {}

private:
    SingleEffectParamBlock slots[4];
};

/** The master's own 201 parameters (ids 112..312), then the master rack and four aux racks. */
class MasterEngineBaseParamBlock : public DefinedParamBlock
{
public:
    static constexpr int kCount = 549;
    static constexpr int kFirstId = 112;
    static constexpr int kOwnCount = 201;
    static constexpr int kMasterRackLocal = 202;
    static constexpr int kAuxRackLocal = 272;
    MasterEngineBaseParamBlock();
    void setBaseIndex(int id) override;
    const char* getParameterName(int index, XjString& text, int which, const char* prefix) override;
    /** 0 the master rack, 1..4 the aux racks. */
    EffectsRackParamBlock& getRack(int r) { return racks[r]; }

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;

private:
    EffectsRackParamBlock racks[5];
};

/** Ids 0..111: the input mapper's parameters at 1..110; owns the master base block. */
class ZuzavUvivurEngineParamBlock : public DefinedParamBlock
{
public:
    static constexpr int kCount = 112;
    ZuzavUvivurEngineParamBlock();
    MasterEngineBaseParamBlock& getBaseBlock() { return baseBlock; }

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;

private:
    MasterEngineBaseParamBlock baseBlock;
};
