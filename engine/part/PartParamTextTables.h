#pragma once

/**
    The data tables behind the names and display texts of a part's parameters.
    PartParamTextTables.cpp is generated from the TSV tables in engine/part/gen/.
*/

/** What a run of part-local ids holds. */
enum class PartIdKind
{
    Layer,
    Routing,
    Multisample,
    Lfo,
    ModEnvelope,
    PartRack,
    AuxRack,
    PartBlock,
    CustomControl,
    LayeredBlock
};

/** One run of part-local ids: its block, the block's number (layer, routing, LFO, envelope, unit) and
 * the display-name prefix (null when none). */
struct PartIdRange
{
    int first;
    int last;
    PartIdKind kind;
    int number;
    const char* prefix;
};

/** What a run of indexes inside a layer holds. */
enum class LayerBlockKind
{
    Osc,
    AmpEnv,
    AmpEnv2,
    Rack,
    FilterEnv,
    FilterModule,
    PitchEnv,
    WaveShaper,
    Voice,
    Harmony,
    Tonewheel
};

/** One run of layer indexes and the format of its prefix ("%s" is the layer prefix). */
struct LayerBlockRange
{
    int first;
    int last;
    LayerBlockKind kind;
    const char* prefixFormat;
};

/** How the ids of a display rule are counted. */
enum class DisplayScope
{
    PartId,        ///< part-local ids
    ModEnvelope,   ///< offsets from the base of each modulation envelope
    LayerEnvelope, ///< offsets from the base of each layer's amplitude and filter envelope
    Lfo,           ///< indexes inside each LFO block
    LayerIndex,    ///< indexes inside each layer
    Multisample    ///< indexes inside each layer's multisample block
};

/** The formula of a display rule; its texts come with the rule. */
enum class DisplayRule
{
    Default,
    EnvSustain,
    EnvTime,
    EnvSpeed,
    EnvAction,
    PartPitch,
    Polyphony,
    UseLegato,
    MasterFilter,
    Visualizer,
    Lfo,
    RackUnit,
    LayerRackUnit,
    GlideTime,
    SceneChoice,
    LevelText,
    SusRelXFade,
    Drawbar,
    Glide,
    FinePitch,
    CoarsePitch,
    TuneSemi,
    FilterCutoff,
    FilterMix,
    GrainStep,
    FlourishSpeed,
    SampleOffset,
    CustomControl
};

/** One display rule: the ids it covers (first..last in its scope), its formula and its texts. */
struct DisplayRuleEntry
{
    DisplayScope scope;
    int first;
    int last;
    DisplayRule rule;
    const char* texts[4];
};

extern const PartIdRange kPartIdRanges[];
extern const int kPartIdRangeCount;
extern const LayerBlockRange kLayerBlockRanges[];
extern const int kLayerBlockRangeCount;
extern const LayerBlockRange kOscInnerRanges[];
extern const int kOscInnerRangeCount;
extern const char* const kRoutingFieldNames[7];
extern const DisplayRuleEntry kDisplayRules[];
extern const int kDisplayRuleCount;
