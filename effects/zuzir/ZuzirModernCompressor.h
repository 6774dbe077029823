#pragma once

#include "effects/zuzir/ZuzirDynamicsUnit.h"

/**
    The modern compressor's kernel: a decibel-domain compressor whose level detector is
    refreshed every fourth sample and shared by both channels, a make-up factor 1 + M and an
    optional limiter core.

    Ranged setParameter kinds: 1 threshold (Td = −60·x² dB; compression starts 1 dB below),
    2 ratio (x^c·(hi − lo) + lo), 3 attack and 4 release (x^c·(hi − lo) + lo ms), 5 make-up
    (M = 24·x²), 6 limiter switch (on above 0.5). In RMS mode (mode above 0.5) the envelope
    follows the squared samples and the level is its square root: the RMS over the attack and
    release times.
*/
class CModernCP : public ZuzirDynamicsStage
{
public:
    explicit CModernCP(int rate);

    /** Sets one kind; returns the value it derived. */
    float setParameter(int kind, float lo, float hi, float x, float curve);
    /** 1 gives Td, 2 R, 3 and 4 the times ×0.01, 5 M; others 0. */
    float getParameter(int kind) const;

    /** One sample of channel c (0 or 1); returns the channel's gain. */
    float process(int c, float mode, float x, float* y);

private:
    double env[2] = {0.0, 0.0};
    int counter[2] = {0, 0};
    float gain[2] = {1.0f, 1.0f};
    /** The detector value of the last refresh, of either channel. */
    double detector = 0.0;
    float thresholdDb = 0.0f, thresholdLinear = 0.0f;
    float slope = 0.0f, ratio = 0.0f;
};

/** "Modern Compressor": CModernCP on both channels. */
class CZuzir_ModernCP : public ZuzirDynamicsUnit<CModernCP>
{
public:
    CZuzir_ModernCP();
    static const ZuzirDescription& description();
};
