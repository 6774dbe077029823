/*
 * Sets up a part's modulation sources, registers them by name with the matrix and holds the
 * default MIDI assignments of the controller slots. An LFO source computes and publishes its value
 * in tick, while registerAll only sets mode and polarity fields and adds the sources. The order of
 * its addSource calls decides the source numbers and must stay as it is. Controller names, default
 * assignments and the controllers array share one slot index.
 */
#include "engine/part/PartModSources.h"

#include "engine/part/ModControllerMap.h"

#include <cstdio>

const char* const kControllerSourceNames[11] = {"Wheel",   "After", "Bender", "Breath", "Foot", "Expres",
                                                "Sustain", "Sost",  "Soft",   "Legato", "Hold2"};

// Channel pressure (0xD0) and pitch bend (0xE0) messages carry no controller number, so those two
// rows hold 0.
const ControllerDefault kControllerDefaults[11] = {
    {0xB0, 1},  {0xD0, 0},  {0xE0, 0},  {0xB0, 2},  {0xB0, 4},  {0xB0, 11},
    {0xB0, 64}, {0xB0, 66}, {0xB0, 67}, {0xB0, 68}, {0xB0, 69},
};

LFOModSource::LFOModSource()
{
    lfo.setup(0.5f, 0.5f, 0.3f);
    source.bipolar = 1;
}

float LFOModSource::tick(int frames)
{
    const float v = lfo.tick(frames);
    source.setValue(v, -1);
    return v;
}

void PartModSources::registerAll(ModMatrix& matrix, ModSource* const layerEnvelopes[8], int modEnvCount)
{
    char name[32];
    for (int j = 0; j < kLfoCount; ++j)
    {
        std::snprintf(name, sizeof(name), "LFO%d", j + 1);
        matrix.addSource(&lfos[j].source, name);
    }
    matrix.addSource(&alternating, "Alt");
    matrix.addSource(&alternatingUnipolar, "AltU");
    alternatingMode = 1;
    matrix.addSource(&step3, "3Step");
    matrix.addSource(&step4, "4Step");
    random[0].bipolar = 1;
    matrix.addSource(&random[0], "Random");
    // Starts at 1 because the first random source is already added as plain "Random"; the loop
    // yields "Random2" to "Random4".
    for (int k = 1; k < kRandomCount; ++k)
    {
        random[k].bipolar = 1;
        std::snprintf(name, sizeof(name), "Random%d", k + 1);
        matrix.addSource(&random[k], name);
    }
    matrix.addSource(&randomUnipolar, "Random Unipolar");
    for (int k = 0; k < kBiasCount; ++k)
    {
        std::snprintf(name, sizeof(name), "Bias%d", k + 1);
        matrix.addSource(&bias[k], name);
    }
    matrix.addSource(&constant, "Constant");
    constantBipolar.bipolar = 2;
    matrix.addSource(&constantBipolar, "ConstantBi");
    constantMode = 1;
    matrix.addSource(&velocity, "Velo");
    matrix.addSource(&key, "Key");

    static const char* const layerNames[4] = {"Layer A", "Layer B", "Layer C", "Layer D"};
    for (int layer = 0; layer < 4; ++layer)
    {
        std::snprintf(name, sizeof(name), "%s FENV", layerNames[layer]);
        // Filter envelopes sit at even places and amplitude envelopes at odd ones: layer C (2)
        // reads entries 4 and 5.
        if (layerEnvelopes[2 * layer] != nullptr) matrix.addSource(layerEnvelopes[2 * layer], name);
        std::snprintf(name, sizeof(name), "%s AENV", layerNames[layer]);
        if (layerEnvelopes[2 * layer + 1] != nullptr) matrix.addSource(layerEnvelopes[2 * layer + 1], name);
    }
    for (int k = 0; k < kModEnvelopeCount; ++k)
    {
        // All six are added whatever modEnvCount is; with 2, the names run ModEnv1, ModEnv2, then
        // xModEnv3 to xModEnv6.
        std::snprintf(name, sizeof(name), k + 1 > modEnvCount ? "xModEnv%d" : "ModEnv%d", k + 1);
        matrix.addSource(&modEnvelopes[k], name);
    }
    if (modEnvCount > 2) matrix.addSource(&sceneSelect, "SceneSel");
    for (int k = 0; k < 11; ++k)
        matrix.addSource(&controllers[k], kControllerSourceNames[k]);
    matrix.addSource(&dualSource, "DualSource");
}

void setDefaultControllerAssignments(ModControllerMap& map, int index)
{
    // An index above 10 matches no slot and leaves the map as it is; index 3 sets only slot 3, to
    // status 0xB0 and number 2.
    for (int i = 0; i < 11; ++i)
        if (index < 0 || index == i)
            map.setEntry(i, kControllerDefaults[i].status, kControllerDefaults[i].number);
}
