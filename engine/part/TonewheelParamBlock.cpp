/*
 * Ties the organ's parameter indexes to archive keys, names and defaults, and moves their values
 * between an engine and a preset element. All blocks share one definitions table, which the
 * constructor hands to the base class and fillDefinitions fills. readPreset and writePreset do
 * nothing until an engine is set; then both go through archiveTonewheelParams, which makes a
 * temporary block to look up the keys and leaves each value to the engine.
 */
#include "engine/part/TonewheelParamBlock.h"

#include "foundation/ObjectArchive.h"

namespace
{
ParamBlockDefinitions& tonewheelDefs()
{
    // Made on first use: a part may be built during another file's static initialisation.
    static ParamBlockDefinitions definitions;
    return definitions;
}

struct TonewheelEntry
{
    const char* key;
    const char* name;
    float def;
};

// Indexes 0..8 and 10..11 are numbered; 9 and 12 are unnamed and not archived.
const TonewheelEntry kNamed[] = {
    {"SpOn", "Speaker On", 0.0f},         {"VOn", "Vibrato On", 0.0f},
    {"Vmode", "Vibrato Choice", 0.0f},    {"Pon", "Percussion On", 0.0f},
    {"Psoft", "Percussion Soft", 0.0f},   {"Pfast", "Perc. Decay Fast", 0.0f},
    {"Pharm", "Perc. Harm. Third", 0.0f}, {"Spkr", "Leslie Mode", 0.0f},
    {"Click", "Key Click", 0.0f},         {"Hum", "Motor hum", 0.0f},
    {"Age", "Age and wear", 0.0f},        {"Xtalk", "Crosstalk", 0.0f},
    {"Lowfold", "Foldback Lower", 1.0f},  {"P9d", "Perc. Mutes Drawbar 9", 1.0f},
    {"Pleg", "Perc. Legato", 1.0f},       {"Pdim", "Perc. Damp", 1.0f},
};
// The 16 rows of kNamed take the indexes 13 to 28, which ends exactly at kParameterCount. A row's
// place decides its parameter id, so moving a row would tie its key to another parameter.
constexpr int kFirstNamed = 13;
constexpr float kDrawbarDefaults[9] = {1, 1, 1, 1, 0, 0, 0, 0, 0};
} // namespace

TonewheelParamBlock::TonewheelParamBlock() : DefinedParamBlock(kParameterCount, tonewheelDefs())
{
    setName("Tonewheel");
}

void TonewheelParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    char key[16];
    char name[32];
    for (int i = 0; i < 9; ++i)
    {
        snprintf(key, sizeof(key), "drw%d", i + 1);
        snprintf(name, sizeof(name), "Drawbar %d", i + 1);
        d.set(i, key, name);
    }
    for (int i = 10; i <= 11; ++i)
    {
        // Index 10 becomes "ped1" and index 11 "ped2".
        snprintf(key, sizeof(key), "ped%d", i - 9);
        snprintf(name, sizeof(name), "Pedal Drawbar %d", i - 9);
        d.set(i, key, name);
    }
    for (int i = 0; i < (int)(sizeof(kNamed) / sizeof(kNamed[0])); ++i)
        d.set(kFirstNamed + i, kNamed[i].key, kNamed[i].name);
}

float TonewheelParamBlock::getDefault(int index)
{
    if (index >= 0 && index < 9) return kDrawbarDefaults[index];
    if (index == 10 || index == 11) return 0.5f;
    // Index 25, for example, is row 12, "Lowfold", with the default 1.
    if (index >= kFirstNamed && index < kParameterCount) return kNamed[index - kFirstNamed].def;
    return 0.0f;
}

bool TonewheelParamBlock::isArchived(int index)
{
    return index >= 0 && index < kParameterCount && index != 9 && index != 12;
}

int TonewheelParamBlock::readPreset(ArchiveElement& root, int id)
{
    if (engine == nullptr) return 0;
    return archiveTonewheelParams(root, id, false, *engine);
}

void TonewheelParamBlock::writePreset(ArchiveElement& element, int id, const char* /*rootName*/)
{
    if (engine != nullptr) archiveTonewheelParams(element, id, true, *engine);
}

int archiveTonewheelParams(ArchiveElement& element, int baseId, bool writing, XjEngine& engine)
{
    TonewheelParamBlock block;
    XjString key;
    int read = 0;
    for (int i = 0; i < TonewheelParamBlock::kParameterCount; ++i)
    {
        if (!TonewheelParamBlock::isArchived(i)) continue;
        block.getParameterKey(i, key);
        // The same call serves both directions; when reading, each positive answer counts as one
        // value.
        read += engine.archiveParameter(element, key.getText(), baseId + i,
                                        TonewheelParamBlock::getDefault(i), writing, nullptr, 1) > 0;
    }
    if (writing)
    {
        // The values are written into the element's start tag, so it can be ended only after the
        // last of them.
        element.endStartTag();
        return 0;
    }
    return read;
}
