#pragma once

#include "effects/zuzir/ZuzirDynamicsUnit.h"

/** "Tube Limiter": the brickwall peak/RMS kernel on both channels. */
class CZuzir_FA770 : public ZuzirDynamicsUnit<CLimiter_FA770>
{
public:
    CZuzir_FA770();
    static const ZuzirDescription& description();
};

/** "Vintage Compressor": the power-law peak/RMS kernel on both channels. */
class CZuzir_CP2S : public ZuzirDynamicsUnit<CCompressorCP2S>
{
public:
    CZuzir_CP2S();
    static const ZuzirDescription& description();
};
