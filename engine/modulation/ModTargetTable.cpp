/*
 * Holds the fixed list of modulation targets and answers lookups into it by position or by display
 * name. Callers work with indices: indexOfName turns a display name into one, entry turns an index
 * into its row, and count bounds a loop over the rows. The array is constant, so calls need no
 * set-up and no particular order. An index is simply the row's place in the array, so inserting or
 * moving a row changes the indices of the rows around it.
 */
#include "engine/modulation/ModTargetTable.h"

#include <cstring>
#include <iterator>

namespace
{
// Keys follow the names under which the part registers its targets; group boundaries are kept by the editor.
const ModTargetTableEntry kEntries[] = {
    {"A tune", "Pitch Coarse", 0.5f, 0},
    {"A tuneFine", "Pitch Fine", 0.5f, 0},
    {"A udpth", "Unison Detune", 0.0f, 1},
    {"A uwdth", "Unison Width", 0.0f, 1},
    {"A ucnt", "Unison Voices", 0.0f, 1},
    {"A modint", "FM Frequency", 0.0f, 0},
    {"A moddepth", "FM Depth", 0.0f, 0},
    {"A fmpd", "FM Shape", 0.0f, 0},
    {"A fmpw", "FM Symmetry", 0.5f, 0},
    {"A fmhs", "FM Hard Sync", 0.0f, 0},
    {"A AMmodint", "Ring Frequency", 0.0f, 0},
    {"A AMmoddepth", "Ring Depth", 0.0f, 0},
    {"A ampd", "Ring Shape", 0.0f, 0},
    {"A ampw", "Ring Symmetry", 0.5f, 0},
    {"A amhs", "Ring Hard Sync", 0.0f, 0},
    {"A pdepth", "Shape", 0.0f, 0},
    {"A pwidth", "Symmetry", 0.5f, 0},
    {"A hrdsnc", "Hard Sync", 0.0f, 0},
    {"A spha", "Phase", 0.0f, 0},
    {"A sana", "Analog", 0.0f, 0},
    {"A timbre", "Timbre", 0.5f, 0},
    {"A mogrify", "Mogrify", 0.0f, 0},
    {"A uoct", "Unison Octave", 0.0f, 1},
    {"A udprg", "Unison Spread", 0.0f, 1},
    {"A WSmix", "Shaper Mix", 1.0f, 0},
    {"A WSdpth", "Shaper Drive", 0.0f, 0},
    {"A WSbc", "Shaper Bit Depth", 0.0f, 0},
    {"A WSsrrdc", "Shaper Rate Reduction", 0.0f, 0},
    {"A WSmgrfy1", "Shaper Mogrify 1", 0.0f, 0},
    {"A WSmgrfy2", "Shaper Mogrify 2", 0.0f, 0},
    {"A Harmmix", "Harmonia Mix", 0.5f, 0},
    {"A Harmlvl1", "Harmonia Level 1", 1.0f, 0},
    {"A Harmlvl2", "Harmonia Level 2", 1.0f, 0},
    {"A Harmlvl3", "Harmonia Level 3", 1.0f, 0},
    {"A Harmlvl4", "Harmonia Level 4", 1.0f, 0},
    {"A Harmtun1", "Harmonia Tune 1", 0.5f, 0},
    {"A Harmtun2", "Harmonia Tune 2", 0.5f, 0},
    {"A Harmtun3", "Harmonia Tune 3", 0.5f, 0},
    {"A Harmtun4", "Harmonia Tune 4", 0.5f, 0},
    {"A ngrains", "Grain Count", 0.0f, 0},
    {"A gran", "Grain Size", 0.5f, 0},
    {"A granSprd", "Grain Spread", 0.0f, 0},
    {"A granMix", "Grain Mix", 1.0f, 0},
    {"A granExp", "Grain Shape", 0.0f, 0},
    {"A granPos", "Grain Position", 0.0f, 0},
    {"A granTrg", "Grain Trigger", 0.0f, 0},
    {"A Tonedrw1", "Drawbar 1", 0.0f, 0},
    {"A Tonedrw2", "Drawbar 2", 0.0f, 0},
    {"A Tonedrw3", "Drawbar 3", 0.0f, 0},
    {"A Tonedrw4", "Drawbar 4", 0.0f, 0},
    {"A Tonedrw5", "Drawbar 5", 0.0f, 0},
    {"A Tonedrw6", "Drawbar 6", 0.0f, 0},
    {"A Tonedrw7", "Drawbar 7", 0.0f, 0},
    {"A Tonedrw8", "Drawbar 8", 0.0f, 0},
    {"A Tonedrw9", "Drawbar 9", 0.0f, 0},
    {"A freq", "Cutoff", 1.0f, 0},
    {"A res", "Resonance", 0.0f, 0},
    {"A bal", "Filter Balance", 0.5f, 0},
    {"A sprd", "Filter Spread", 0.0f, 0},
    {"A freq1", "Cutoff 1", 1.0f, 0},
    {"A res1", "Resonance 1", 0.0f, 0},
    {"A pan1", "Filter Pan 1", 0.5f, 0},
    {"A freq2", "Cutoff 2", 1.0f, 0},
    {"A res2", "Resonance 2", 0.0f, 0},
    {"A pan2", "Filter Pan 2", 0.5f, 0},
    {"A atrm", "Amplitude", 1.0f, 0},
    {"A pan", "Pan", 0.5f, 0},
    {"LFO1 rate", "LFO1 Rate", 0.5f, 0},
    {"LFO1 swing", "LFO1 Depth", 1.0f, 0},
    {"LFO2 rate", "LFO2 Rate", 0.5f, 0},
    {"LFO2 swing", "LFO2 Depth", 1.0f, 0},
    {"LFO3 rate", "LFO3 Rate", 0.5f, 0},
    {"LFO3 swing", "LFO3 Depth", 1.0f, 0},
    {"LFO4 rate", "LFO4 Rate", 0.5f, 0},
    {"LFO4 swing", "LFO4 Depth", 1.0f, 0},
    {"LFO5 rate", "LFO5 Rate", 0.5f, 0},
    {"LFO5 swing", "LFO5 Depth", 1.0f, 0},
    {"LFO6 rate", "LFO6 Rate", 0.5f, 0},
    {"LFO6 swing", "LFO6 Depth", 1.0f, 0},
    {"LFO7 rate", "LFO7 Rate", 0.5f, 1},
    {"LFO7 swing", "LFO7 Depth", 1.0f, 1},
    {"LFO8 rate", "LFO8 Rate", 0.5f, 1},
    {"LFO8 swing", "LFO8 Depth", 1.0f, 1},
    {"A pauxl", "Layer Aux Send", 0.0f, 0},
    {"irsendaux", "Part Aux Send", 0.0f, 0},
    {"pauxrl", "Aux Return", 0.0f, 0},
    {"A AmpEnvAtk", "Amp Env Attack Trim", 0.5f, 0},
    {"A AmpEnvHld", "Amp Env Hold Trim", 0.5f, 0},
    {"A AmpEnvDcy", "Amp Env Decay Trim", 0.5f, 0},
    {"A AmpEnv", "Amp Env Sustain Trim", 0.5f, 0},
    {"A AmpEnvRls", "Amp Env Release Trim", 0.5f, 0},
    {"A FEnvAtk", "Filter Env Attack Trim", 0.5f, 0},
    {"A FEnvHld", "Filter Env Hold Trim", 0.5f, 0},
    {"A FEnvDcy", "Filter Env Decay Trim", 0.5f, 0},
    {"A FEnv", "Filter Env Sustain Trim", 0.5f, 0},
    {"A FEnvRls", "Filter Env Release Trim", 0.5f, 0},
    {"dsia", "Morphing Input A", 0.0f, 0},
    {"dsib", "Morphing Input B", 0.0f, 0},
    {"dsabxf", "Morphing Crossfade", 0.5f, 0},
    {"scnSel", "Orb Scene", 0.0f, 1},
    {"scnMix", "Orb Mix", 0.0f, 1},
};
} // namespace

namespace ModTargetTable
{
// The size comes from the array itself, so adding or removing a row needs no separate constant
// kept in step; entry and indexOfName both take their bounds from here.
int count()
{
    return int(std::size(kEntries));
}

// Returns a reference into the constant array, valid for the whole run of the program. The caller
// gets no sign that an index was replaced: the -1 that indexOfName gives for an unknown name comes
// back as the "Pitch Coarse" row, so test for -1 first where the two must be told apart.
const ModTargetTableEntry& entry(int i)
{
    return kEntries[i >= 0 && i < count() ? i : 0];
}

// Scans in table order and compares whole display names, case included: "Pitch Fine" gives 1,
// while its key "A tuneFine" gives -1. If two rows shared a display name the second could not be
// found, so names have to stay unique.
int indexOfName(const char* name)
{
    // strcmp must not be given a null pointer, so null counts as an unknown name.
    if (name == nullptr) return -1;
    for (int i = 0; i < count(); ++i)
        if (std::strcmp(kEntries[i].name, name) == 0) return i;
    return -1;
}

// Accepts a capital A to D followed by a space: "A tune" and "C tune" pass, while "LFO1 rate"
// fails on its first letter and "dsia" on its lower case.
bool isLayerKey(const char* key)
{
    // The tests stop at the first failure, so an empty key fails on its terminator before key[1]
    // is read.
    return key != nullptr && key[0] >= 'A' && key[0] <= 'D' && key[1] == ' ';
}
} // namespace ModTargetTable
