// The tube, tape and enhancer units: each one's output against its model driven directly with the
// values the unit's parameters stand for, and the names of the types that reuse a unit.

#include "effects/studio/ModelFactory.h"
#include "effects/models/TPublicEffect.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr float kTubeTapeRate = 44100.0f;
using ParamSettings = std::vector<std::pair<int, float>>;

/** The model of an id driven directly: the settings in order, then the rate and a reset, as a unit does. */
StereoSignal renderModel (int id, const ParamSettings& settings, const StereoSignal& input)
{
    TPublicEffect holder (createTEffectModel (id));
    holder.setSampleRate (kTubeTapeRate, 2, 2);
    for (const auto& [k, v] : settings) holder.setParameter (k, v, 0);
    holder.setSampleRate (kTubeTapeRate, 2, 2);
    holder.reset();
    StereoSignal s = input;
    for (size_t at = 0; at < s.size(); at += 128)
    {
        float* outs[2] = {s.left.data() + at, s.right.data() + at};
        float* ins[4] = {outs[0], outs[1], outs[0], outs[1]};
        holder.process (outs, ins, 128);
    }
    return s;
}

StereoSignal renderUnit (EffModule& unit, const ParamSettings& settings, const StereoSignal& input)
{
    for (const auto& [k, v] : settings) unit.setParameter (k, v);
    unit.setSampleRate (kTubeTapeRate);
    unit.reset();
    StereoSignal s = input;
    runUnit (unit, s);
    return s;
}

bool same (const StereoSignal& a, const StereoSignal& b) { return a.left == b.left && a.right == b.right; }

std::string effectName (EffModule& unit)
{
    char text[64] = {};
    unit.getEffectName (text);
    return text;
}
} // namespace

TEST (TubeTapeUnits, OverdriveAndSaturatorDifferOnlyByTheOverdriveSwitch)
{
    const StereoSignal input = makeNoise (8192, 0.5f);
    EffTubeOverdrive overdrive;
    EffTubeSaturator saturator;
    const ParamSettings settings = {{1, 0.8f}, {2, 0.3f}, {3, intToParam (1)}};
    const StereoSignal driven = renderUnit (overdrive, settings, input);
    EXPECT_FALSE (same (driven, renderUnit (saturator, settings, input)));

    // The units' fixed settings and parameter map, spelled out on the model: Overdrive, Output Damping,
    // then Parallel, Drive, Bias, Dist Type (item 1 of 3), HPF, LPF and Level.
    const ParamSettings model = {{1, 1.0f}, {6, 0.0f}, {7, 0.5f}, {0, 0.8f}, {3, 0.3f}, {2, 0.5f},
                            {10, 0.0f}, {4, 1.0f}, {5, 0.5f}};
    EXPECT_TRUE (same (driven, renderModel (kModelTubeSaturator, model, input)));
}

TEST (TubeTapeUnits, SaturationRecordsHotterAndPlaysBackLower)
{
    registerBuiltEffectUnits();
    const StereoSignal input = makeNoise (8192, 0.3f);
    // Construction values, every mapped parameter at its default 0.5 (the two menus' 0.5 is no item:
    // paramToInt gives 25, quantised to 25 / 2), then Saturation 0.3 and Flutter 0.
    auto tapeModel = [] (float playBack)
    {
        ParamSettings model = {{6, 0.0f}, {19, 1.0f}};
        for (int k : {9, 12, 13, 14, 20, 0, 2, 1, 3, 5, 4}) model.push_back ({k, k == 12 || k == 1 ? 12.5f : 0.5f});
        for (const auto& p : {std::pair {10, 0.3f}, {11, playBack}, {20, 0.0f}}) model.push_back (p);
        return model;
    };
    for (int type : {69, 100})
    {
        SCOPED_TRACE (type);
        std::unique_ptr<EffModule> unit (createEffectUnit (type));
        ASSERT_NE (unit, nullptr);
        EXPECT_EQ (effectName (*unit), getEffectTypeDisplayName (type));
        const StereoSignal out = renderUnit (*unit, {{1, 0.3f}, {5, 0.0f}}, input);
        EXPECT_TRUE (same (out, renderModel (kModelConsoleTape, tapeModel (0.7f), input)));
        EXPECT_FALSE (same (out, renderModel (kModelConsoleTape, tapeModel (0.5f), input)));
    }
}

TEST (TubeTapeUnits, EnhancerTypeSetsModelAndVocalModeTogether)
{
    registerBuiltEffectUnits();
    const StereoSignal input = makeNoise (8192, 0.3f);
    struct Case
    {
        std::vector<int> items;
        float model, vocal;
    };
    const Case cases[] = {
        {{0}, 0.0f, 0.0f},
        {{1}, 0.0f, 1.0f},
        {{1, 2}, 1.0f, 1.0f}, // "dbx 180" keeps the vocal mode
        {{2, 0}, 0.0f, 0.0f},
        {{1, 7}, 0.0f, 1.0f}, // no item: no change
    };
    for (int type : {68, 99})
        for (const Case& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "type " << type << ", last item " << c.items.back());
            std::unique_ptr<EffModule> unit (createEffectUnit (type));
            ASSERT_NE (unit, nullptr);
            EXPECT_EQ (effectName (*unit), getEffectTypeDisplayName (type));
            ParamSettings settings;
            for (int item : c.items) settings.push_back ({2, intToParam (item)});
            const ParamSettings model = {{1, 0.5f}, {2, 0.5f}, {4, 0.5f}, {5, 0.5f}, {0, c.model}, {3, c.vocal}};
            EXPECT_TRUE (same (renderUnit (*unit, settings, input), renderModel (kModelProgramCompressor, model, input)));
        }
}
