#pragma once

#include "engine/part/ParamBlock.h"

/*
    The parameter block classes of a part. Each names the indexes of its run of
    ids; a layer block (VoiceParamBlock) answers for its sub-blocks.
*/

/** The parameter block classes whose names make up a part's names. */
enum class PartBlockClass
{
    Voice,
    Osc,
    Env,
    AmpEnv2,
    FilterModule,
    Harmony,
    Multisample,
    WaveShaper,
    Lfo,
    Part,
    EffectSlot,
    Tonewheel
};

/**
    The block of a class that answers name queries: one object per class (and, for the layer
    and oscillator blocks, per full-set flag), made with its definitions filled on first use
    and only read after, so any thread may ask it. Naming a parameter needs no block of its own.
*/
ParamBlock& namingBlock(PartBlockClass block, bool fullSet);

/** A layer's on/off switch (1). */
class AmpEnv2ParamBlock : public DefinedParamBlock
{
public:
    AmpEnv2ParamBlock();

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

/** An envelope (29); the amplitude, filter and modulation envelopes share its names. */
class EnvParamBlock : public DefinedParamBlock
{
public:
    EnvParamBlock();
    int getParameterCount() const override { return 29; }

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

class AmpEnvParamBlock : public EnvParamBlock
{
public:
    AmpEnvParamBlock() { setName("AmpEnv"); }
};

class FilterEnvParamBlock : public EnvParamBlock
{
public:
    FilterEnvParamBlock() { setName("FilterEnv"); }
};

class ModEnvParamBlock : public EnvParamBlock
{
public:
    ModEnvParamBlock() { setName("ModEnv"); }
};

/** A layer's filter section (78). */
class FilterModuleParamBlock : public DefinedParamBlock
{
public:
    FilterModuleParamBlock();

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

/** The filter block inside a layer, based at the layer's base + 300 (11). */
class FilterParamBlock : public DefinedParamBlock
{
public:
    FilterParamBlock();
    int getParameterCount() const override { return 11; }

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

/** The four harmony voices of an oscillator (47). */
class HarmonyParamBlock : public DefinedParamBlock
{
public:
    HarmonyParamBlock();

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

/** A layer's sampled-instrument settings (34). */
class MultisampleParamBlock : public DefinedParamBlock
{
public:
    MultisampleParamBlock();

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

/**
    A layer's oscillator (165). The class's names depend on the full-set flag of
    the first object that fills them: without it only indexes 0..31 are named.
    Indexes 32..60 belong to the organ block and 102..148 to the harmony block.
*/
class OscParamBlock : public DefinedParamBlock
{
public:
    explicit OscParamBlock(bool fullSet);
    const char* getParameterName(int index, XjString& text, int which, const char* prefix) override;
    bool hasFullSet() const { return fullSet; }

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;

private:
    bool fullSet;
};

/** A layer's wave shaper (12). */
class WaveShaperParamBlock : public DefinedParamBlock
{
public:
    WaveShaperParamBlock();

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

/** One part LFO (16). */
class LFOParamBlock : public DefinedParamBlock
{
public:
    LFOParamBlock();

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

/** One effect-unit slot (17): "type", "active", "P0".."P14". */
class EffModuleParamBlock : public DefinedParamBlock
{
public:
    EffModuleParamBlock();

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

/** The part-wide parameters of a part (220, from id 2473). */
class SynthEngineParamBlock : public DefinedParamBlock
{
public:
    SynthEngineParamBlock();

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;
};

/**
    A layer (422): oscillator 0..164, amplitude envelope 166..194, on/off 196,
    four effect slots 198..265, its own entries 267..269, filter envelope
    270..298, filter section 300..377, pitch envelope 379..407, wave shaper
    409..420. Without the full set only the oscillator (without harmony), the
    amplitude envelope, the switch, the effect slots and its own entries are named.
*/
class VoiceParamBlock : public DefinedParamBlock
{
public:
    /** Layer flags: any set flag gives the full set. */
    explicit VoiceParamBlock(int flags);
    int getParameterCount() const override { return 422; }
    void setBaseIndex(int id) override;
    const char* getParameterName(int index, XjString& text, int which, const char* prefix) override;
    bool hasFullSet() const { return fullSet; }
    FilterParamBlock& getFilterBlock() { return filterBlock; }

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;

private:
    bool fullSet;
    FilterParamBlock filterBlock;
};
