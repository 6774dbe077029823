#pragma once

#include "foundation/XjString.h"

class XjEngine;
class XjStringList;

/** Answers to the editor's and the engine's questions about a part, read from its parameters. */
namespace PartQueries
{
/** Part-local id of "tscl" (Time Scale). */
constexpr int kTimeScaleId = 2526;
/** Entries of the process-wide preview noise table. */
constexpr int kPreviewNoiseCount = 100;

/** The tempo factor of a "tscl" step: 0.25, 0.3333, 0.5, 1, 2, 3, 4 for steps 0..6; 1 for any other. */
float timeScaleFactor(int step);
/** The host's tempo (XjEngine::getTempo) times the factor of the part's "tscl" step. */
float getScaledTempo(XjEngine& part, float hostTempo);

/** Appends "0" to "3", the sample-layer names of a part without a multisample. */
void getMultisampleLayerNames(XjStringList& list);

/** The data folder joined with "Wavetables". */
void getWavetablesFolder(XjEngine& part, XjString& path);
/**
    The folder of the wavetable name (a leaf folder below the wavetables folder,
    known by its name without extension) into path; false, and path unchanged,
    when there is none. The folders are listed once per process.
*/
bool findWavetable(XjEngine& part, const char* name, XjString& path);

/** Preview kind of oscillator type t: 0 to 0, 1 to 3, 3 to 2, 5 to 1, 8000 to 4, others t - 2. */
int previewKindForOscType(int type);
/** Preview kind of modulator waveform w (stepped index + 1): 2 to 2, 3 to 1, 4 to 0, 5 to 4, others 3. */
int previewKindForModulatorWave(int wave);

/** What a layer's waveform preview shows. */
struct WaveformPreview
{
    /** The layer's oscillator type (stepped index of its "type"). */
    int oscType = 0;
    int kind = 0;
    bool noise = false;
    float shape = 0.0f;
    float symmetry = 0.0f;
    float sync = 0.0f;
};

/**
    The preview of layer's oscillator (which -2: its FM modulator, -3: its ring
    modulator, else the oscillator itself), read from the layer's parameters.
*/
WaveformPreview describeWaveformPreview(XjEngine& part, int layer, int which);
/** Copies the first min(count, 100) values of the preview noise table; answers how many. */
int fillNoisePreview(int count, float* values);
} // namespace PartQueries
