/*
 * Names the parameters of a part's blocks. The classes fill their lists in fillDefinitions, from a
 * table, from loops where names follow a pattern, or from both. A name query on a voice finds the
 * range its index falls in, subtracts the start of that range and asks the shared block of the
 * matching class, which puts its own text after the composed prefix; a full oscillator does the
 * same for its harmony range. The shared blocks come from namingBlock, which builds them on first
 * use, and their lists belong to the class rather than to one object.
 */
#include "engine/part/PartParamBlocks.h"

#include "engine/part/PartBlockNameTables.h"
#include "engine/part/TonewheelParamBlock.h"

#include <cstdio>
#include <string>

namespace
{
/** The block classes whose key and name lists live here. */
enum DefinitionSet
{
    AmpEnv2Set,
    EnvSet,
    FilterModuleSet,
    FilterSet,
    HarmonySet,
    MultisampleSet,
    OscSet,
    WaveShaperSet,
    LfoSet,
    EffModuleSet,
    SynthEngineSet,
    VoiceSet,
    // Must stay last: it gives the size of the array in definitionsOf, which the other values
    // index.
    DefinitionSetCount
};

/** A class's lists, made on first use, so that a part built during static initialisation finds them. */
ParamBlockDefinitions& definitionsOf(DefinitionSet set)
{
    static ParamBlockDefinitions sets[DefinitionSetCount];
    return sets[set];
}

std::string formatted(const char* format, int n)
{
    // snprintf cuts the result to 63 characters, which is ample for the short patterns used here.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), format, n);
    return buffer;
}

/** Room for a composed prefix: a name keeps at most 255 bytes of its prefix. */
constexpr int kPrefixRoom = 256;

/** A composed prefix: the caller's prefix followed by a sub-block's suffix; null without a prefix. */
const char* subPrefix(char (&storage)[kPrefixRoom], const char* prefix, const char* suffix)
{
    // Null is passed on as null, so that a query without a prefix gets the bare name and not the
    // suffix alone.
    if (prefix == nullptr) return nullptr;
    // The result lives in the caller's storage, which has to last until the name query that uses
    // it returns. Text beyond 255 bytes is cut off.
    std::snprintf(storage, sizeof storage, "%s%s", prefix, suffix);
    return storage;
}

/** The naming block of a class: made once, its definitions filled before any thread reads it. */
template <class Block, auto... args>
Block& sharedBlock()
{
    // Both made once, in order and thread-safely: the block, then its definitions.
    static Block block(args...);
    // The comma expression makes ensureDefined part of a static's initialisation, so it runs on
    // the first call only. Each combination of Block and args has its own pair of statics.
    static const bool defined = (block.ensureDefined(), true);
    (void)defined;
    return block;
}
} // namespace

AmpEnv2ParamBlock::AmpEnv2ParamBlock() : DefinedParamBlock(1, definitionsOf(AmpEnv2Set)) {}
void AmpEnv2ParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    d.setAll(kAmpEnv2Names, kAmpEnv2NameCount);
}

EnvParamBlock::EnvParamBlock() : DefinedParamBlock(29, definitionsOf(EnvSet))
{
    setName("Env");
}
void EnvParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    d.setAll(kEnvNames, kEnvNameCount);
}

FilterModuleParamBlock::FilterModuleParamBlock() : DefinedParamBlock(78, definitionsOf(FilterModuleSet)) {}
void FilterModuleParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    d.setAll(kFilterModuleNames, kFilterModuleNameCount);
}

FilterParamBlock::FilterParamBlock() : DefinedParamBlock(11, definitionsOf(FilterSet))
{
    setName("Filter");
}
void FilterParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    d.setAll(kFilterNames, kFilterNameCount);
}

HarmonyParamBlock::HarmonyParamBlock() : DefinedParamBlock(47, definitionsOf(HarmonySet)) {}
void HarmonyParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    // Nine groups of five indexes; voices 1..4 take the first four places of each group.
    static const char* const keys[] = {"Act%d", "lvl%d",  "pan%d", "tun%d", "smi%d",
                                       "shp%d", "symm%d", "syn%d", "wfm%d"};
    static const char* const names[] = {"%dOn/Off", "%dLevel", "%dPan",  "%dTune", "%dSemis",
                                        "%dShape",  "%dSymm",  "%dSync", "%dWave"};
    // Voice 3 of group 2 lands at 5 * 2 + 3 - 1 = 12, with key "pan3" and display name "3Pan". The
    // fifth place of a group (4, 9, 14 and so on) is not set by this loop.
    for (int g = 0; g < 9; ++g)
        for (int v = 1; v <= 4; ++v)
            d.set(5 * g + v - 1, formatted(keys[g], v).c_str(), formatted(names[g], v).c_str());
    // Runs after the loops, so an entry of the table replaces a pattern name at the same index.
    d.setAll(kHarmonyNames, kHarmonyNameCount);
}

MultisampleParamBlock::MultisampleParamBlock() : DefinedParamBlock(34, definitionsOf(MultisampleSet))
{
    setName("Multisample");
}
void MultisampleParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    // Sublayer slots n = 0..3: the key counts from 0, the display name from 1.
    static const char* const keys[] = {"Layer%dVol", "Layer%dAct", "Layer%dMt", "Layer%dFl"};
    static const char* const names[] = {"Layer%d Level", "Layer%d Active", "Layer%d Mute",
                                        "Layer%d PhaseFlip"};
    // Group 1, slot 2 gives index 5 * 1 + 2 = 7, with key "Layer2Act" and display name "Layer3
    // Active". The loops end at 18 and skip 4, 9 and 14.
    for (int g = 0; g < 4; ++g)
        for (int n = 0; n < 4; ++n)
            d.set(5 * g + n, formatted(keys[g], n).c_str(), formatted(names[g], n + 1).c_str());
    d.setAll(kMultisampleNames, kMultisampleNameCount);
}

OscParamBlock::OscParamBlock(bool full) : DefinedParamBlock(165, definitionsOf(OscSet)), fullSet(full)
{
    setName("Osc");
}

void OscParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    for (int i = 0; i < kOscNameCount; ++i)
        if (kOscNames[i].index < 79 || fullSet)
            d.set(kOscNames[i].index, kOscNames[i].key, kOscNames[i].displayName);
}

const char* OscParamBlock::getParameterName(int index, XjString& text, int which, const char* prefix)
{
    // These 47 indexes are the harmony block's 0 to 46. Index 114 asks it for entry 12, so with
    // the prefix "X" the key becomes "XHarmpan3". An oscillator without the full set answers from
    // its own lists instead.
    if (fullSet && index >= 102 && index <= 148)
    {
        char composed[kPrefixRoom];
        return namingBlock(PartBlockClass::Harmony, fullSet)
            .getParameterName(index - 102, text, which, subPrefix(composed, prefix, "Harm"));
    }
    return DefinedParamBlock::getParameterName(index, text, which, prefix);
}

WaveShaperParamBlock::WaveShaperParamBlock() : DefinedParamBlock(12, definitionsOf(WaveShaperSet)) {}
void WaveShaperParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    d.setAll(kWaveShaperNames, kWaveShaperNameCount);
}

LFOParamBlock::LFOParamBlock() : DefinedParamBlock(16, definitionsOf(LfoSet)) {}
void LFOParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    d.setAll(kLfoNames, kLfoNameCount);
}

EffModuleParamBlock::EffModuleParamBlock() : DefinedParamBlock(17, definitionsOf(EffModuleSet)) {}
void EffModuleParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    d.set(0, "type", "Type");
    d.set(1, "active", "Active");
    // Fills the remaining 15 of the block's 17 entries: P0 is at index 2 and P14 at index 16. The
    // type and active flag come first, so a slot's parameter number is its index minus 2.
    for (int p = 0; p < 15; ++p)
        d.set(2 + p, formatted("P%d", p).c_str(), formatted("P%d", p).c_str());
}

SynthEngineParamBlock::SynthEngineParamBlock() : DefinedParamBlock(220, definitionsOf(SynthEngineSet))
{
    setName("SynthEngine");
}
void SynthEngineParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    d.setAll(kSynthEngineNames, kSynthEngineNameCount);
    // The three runs cover 5 to 12, 13 to 20 and 208 to 215. Scene keys count from 0 but their
    // display names from 1: index 215 is "CPSc_7", shown as "Scene 8".
    for (int i = 0; i < 8; ++i)
    {
        d.set(5 + i, formatted("br%d", i).c_str(), formatted("br%d", i).c_str());
        d.set(13 + i, formatted("b4%d", i).c_str(), formatted("b4%d", i).c_str());
        d.set(208 + i, formatted("CPSc_%d", i).c_str(), formatted("Scene %d", i + 1).c_str());
    }
    // Covers 57 to 62; here both the key and the display name count from 1.
    for (int i = 0; i < 6; ++i)
        d.set(57 + i, formatted("vis%d", i + 1).c_str(), formatted("Visualizer%d", i + 1).c_str());
    for (int i = 0; i < 4; ++i)
        d.set(66 + i, formatted("SceneComponent%d", i).c_str(), formatted("SceneComponent%d", i).c_str());
    // Covers 79 to 206, which ends just below the scene entries that start at 208. A larger count
    // would run into them.
    for (int i = 0; i < 128; ++i)
        d.set(79 + i, formatted("Custom_%d", i).c_str(), formatted("Custom_%d", i).c_str());
}

//==============================================================================
VoiceParamBlock::VoiceParamBlock(int flags)
    : DefinedParamBlock(422, definitionsOf(VoiceSet)), fullSet(flags != 0)
{
    setName("Voice");
}

// The filter block has to move with the voice: its offset of 300 is where getParameterName starts
// the filter module's range, so a voice based at 1000 puts it at 1300.
void VoiceParamBlock::setBaseIndex(int id)
{
    DefinedParamBlock::setBaseIndex(id);
    filterBlock.setBaseIndex(id + 300);
}

void VoiceParamBlock::fillDefinitions(ParamBlockDefinitions& d)
{
    // These names are reached through getParameterName only for indexes that it does not pass to
    // another block.
    d.setAll(kVoiceOwnNames, kVoiceOwnNameCount);
}

// The tests cover separate ranges, and each passes on an index relative to the start of its range.
// Indexes in the gaps, such as 165, 195 or 266 to 269, fall through to the voice's own lists. The
// start and end of a range must match the size of the block behind it, as with the 29 envelope
// entries at 166 to 194.
const char* VoiceParamBlock::getParameterName(int index, XjString& text, int which, const char* prefix)
{
    char composed[kPrefixRoom];
    // The answer is written into the caller's text, so the composed prefix may go out of scope
    // once this method returns.
    const auto ask = [&](PartBlockClass block, int relative, const char* blockPrefix) {
        return namingBlock(block, fullSet).getParameterName(relative, text, which, blockPrefix);
    };
    if (index >= 0 && index <= 164)
    {
        // Without the full set the harmony range yields empty text, without even the prefix, and
        // the oscillator block is not asked.
        if (!fullSet && index >= 102 && index <= 148)
        {
            text = "";
            return text.getText();
        }
        return ask(PartBlockClass::Osc, index, prefix);
    }
    if (index >= 166 && index <= 194)
        return ask(PartBlockClass::Env, index - 166, subPrefix(composed, prefix, "AmpEnv"));
    if (index == 196)
        return ask(PartBlockClass::AmpEnv2, 0, prefix);
    if (index >= 198 && index <= 265)
    {
        // Four effect units of 17 entries each. Index 220 is 22 into the range: unit 22 / 17 = 1,
        // shown as "E2", and entry 22 % 17 = 5, which is "P3". With the prefix "A" the key is
        // "AE2P3".
        const int unit = (index - 198) / 17;
        if (prefix != nullptr)
            std::snprintf(composed, sizeof composed, "%sE%d", prefix, unit + 1);
        return ask(PartBlockClass::EffectSlot, (index - 198) % 17, prefix != nullptr ? composed : nullptr);
    }
    // The constructor sets fullSet for any nonzero flags. Without it these indexes are looked up
    // in the voice's own lists.
    if (fullSet)
    {
        if (index >= 270 && index <= 298)
            return ask(PartBlockClass::Env, index - 270, subPrefix(composed, prefix, "FEnv"));
        // The filter module gets the prefix unchanged, while the envelopes and the wave shaper add
        // a suffix. The envelope ranges share one set of names, and the suffix tells them apart.
        if (index >= 300 && index <= 377)
            return ask(PartBlockClass::FilterModule, index - 300, prefix);
        if (index >= 379 && index <= 407)
            return ask(PartBlockClass::Env, index - 379, subPrefix(composed, prefix, "PEnv"));
        if (index >= 409 && index <= 420)
            return ask(PartBlockClass::WaveShaper, index - 409, subPrefix(composed, prefix, "WS"));
    }
    return DefinedParamBlock::getParameterName(index, text, which, prefix);
}

//==============================================================================
ParamBlock& namingBlock(PartBlockClass block, bool fullSet)
{
    // Only Voice and Osc look at fullSet, and they keep a separate object for each setting. The
    // blocks returned are shared by all callers, so use them for name queries and do not give them
    // a base index or name of your own.
    switch (block)
    {
        case PartBlockClass::Voice:
            return fullSet ? static_cast<ParamBlock&>(sharedBlock<VoiceParamBlock, 1>())
                           : sharedBlock<VoiceParamBlock, 0>();
        case PartBlockClass::Osc:
            return fullSet ? static_cast<ParamBlock&>(sharedBlock<OscParamBlock, true>())
                           : sharedBlock<OscParamBlock, false>();
        case PartBlockClass::Env: return sharedBlock<EnvParamBlock>();
        case PartBlockClass::AmpEnv2: return sharedBlock<AmpEnv2ParamBlock>();
        case PartBlockClass::FilterModule: return sharedBlock<FilterModuleParamBlock>();
        case PartBlockClass::Harmony: return sharedBlock<HarmonyParamBlock>();
        case PartBlockClass::Multisample: return sharedBlock<MultisampleParamBlock>();
        case PartBlockClass::WaveShaper: return sharedBlock<WaveShaperParamBlock>();
        case PartBlockClass::Lfo: return sharedBlock<LFOParamBlock>();
        case PartBlockClass::Part: return sharedBlock<SynthEngineParamBlock>();
        case PartBlockClass::EffectSlot: return sharedBlock<EffModuleParamBlock>();
        // Leaves the switch for the final return, which also serves a value that matches no case,
        // so a reference is returned on every path.
        case PartBlockClass::Tonewheel: break;
    }
    return sharedBlock<TonewheelParamBlock>();
}
