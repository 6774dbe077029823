#pragma once

#include "foundation/XjString.h"

class ArchiveElement;
class XjEngine;

/*
    The rules by which a part LFO's 16 parameters become LFO settings, and the
    LFO block's archive form.
*/

/** Tempo-synced rates. */
constexpr int kLfoSyncCount = 27;
/** Index of the centre within an LFO's 16 parameters, and the value a fresh part gives it (centre 0.5). */
constexpr int kLfoCentreIndex = 1;
constexpr float kFreshLfoCentre = 0.5f;

/** The settings an LFO takes from its parameters. */
struct LfoSettings
{
    int shape = 0;
    float center = 0.5f;
    float depth = 0.5f;
    float rateHz = 0.3f;
    float randomTrigger = 0.0f;
    float randomRange = 0.0f;
    bool randomReverse = false;
    float pulseMix = 0.0f;
    bool pulseOn = false;
    float pulseRate = 0.0f;
    float scale = 1.0f;
    bool unidirectional = false;
};

/** The sync switch of a part LFO whose rate is part-local parameter id; -1 when id is no LFO's rate. */
int lfoSyncSwitchOfRate(int id);
/** The sync index of a value: k = int(x x 27 + 0.001); 0 for k <= 0, k - 1 below 28, else 26. */
int lfoSyncIndex(float x);
/** The name of a sync index ("32X" .. "1/16 triplet"). */
const char* lfoSyncName(int index);
/** Beats per cycle of a sync index. */
double lfoSyncBeats(int index);
/** Synced: tempo / 60 over the beats per cycle; free: x cubed times 48. */
float lfoRateToHz(float x, bool synced, float tempo);
/** Synced: the sync name; free: "%.2f Hz" of the rate the LFO runs at (lfoRateToHz). */
void formatLfoRate(float x, bool synced, XjString& text);
/** The pulse rate's text: synced, the sync name; free, "%.2f Hz" of x cubed times 60 (its rate at 60 BPM). */
void formatLfoPulseRate(float x, bool synced, XjString& text);
/** Applies a change of LFO parameter index to the settings. */
void applyLfoParameter(int index, float value, LfoSettings& lfo, float tempo, bool synced, float rateValue);
/** Archives the 16 LFO parameters from base under their keys (prefixed when a prefix is given). */
void archiveLfoBlock(ArchiveElement& archive, int base, bool writing, XjEngine& engine, const char* prefix);
