#pragma once

#include "foundation/XjString.h"

#include <functional>

/**
    Turns one rendered waveform into the 64 band-limited tables of a user waveform:
    table i keeps the harmonics at or below 44100 / d, d being twice the frequency of
    key 2 i, so that an oscillator reading table i for its key range does not alias.
*/
namespace UserWaveformBuilder
{
/** The table size (4096) and the table count (64) of the staging buffer. */
constexpr int kTableSize = 4096;
constexpr int kTableCount = 64;
/** The reference rendering's frequency. */
constexpr float kReferenceFrequency = 97.99885f;

/** Renders kTableSize samples of the source at a frequency into out. */
using Renderer = std::function<void(float frequency, float* out)>;

/** The process-wide staging buffer of kTableCount x kTableSize samples (table i at i x kTableSize). */
float* stagingBuffer();

/** The highest harmonic table t keeps (single precision, as the tables are built). */
int highestHarmonic(int table);

/**
    Fills the 64 tables of staging from the reference rendering; with rerender each
    table renders the source again at its own frequency d first.
*/
void bandLimit(const Renderer& render, bool rerender, float* staging);

/**
    The file of a user waveform: folder + "/" + name + ".stmwf", with blanks, "-" and
    "+" in the name written as "_". A name can never leave the folder: path separators
    become "_" too, and a name that is empty or only dots is refused (false).
*/
bool filePath(const char* folder, const char* name, XjString& out);
} // namespace UserWaveformBuilder
