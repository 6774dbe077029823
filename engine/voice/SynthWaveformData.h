#pragma once

#include <cstdint>

/** The stored data of the built-in synth waveforms (written by gen/SynthWaveformGen.cpp).
    SynthWaveforms builds the frequency map and the band-limited tables from it. */
namespace SynthWaveformData
{

/** Tables per bank that hold data (key ranges of the frequency map). */
constexpr int kTables = 58;
/** Waveform families: "Sawsquare Thin", "Sawsquare Fat", "Triangle", "Sine". */
constexpr int kFamilies = 4;
/** The highest harmonic a 4096-sample table can hold. */
constexpr int kMaxHarmonic = 2047;

/** The first frequency-map index of each table. */
extern const int32_t tableStart[kTables];
/** The harmonics below 22050 Hz of each table's key range. */
extern const int32_t harmonicCount[kTables];

/** Per family: DC offset, window kind (0 none, 1 raised cosine, 2 quarter cosine) and the
    sine and cosine amplitude of harmonics 1..2047 (index 0 unused). */
extern const float familyOffset[kFamilies];
extern const int32_t familyWindow[kFamilies];
extern const float familySine[kFamilies][kMaxHarmonic + 1];
extern const float familyCosine[kFamilies][kMaxHarmonic + 1];

/** Crash table k holds the sine partials crashPartialStart[k] .. crashPartialStart[k + 1] - 1. */
extern const int32_t crashPartialStart[kTables + 1];
extern const int16_t crashHarmonic[];
extern const float crashAmplitude[];

} // namespace SynthWaveformData
