// The wrapper units around DSP models: parameter mapping, model switching, value texts, rate sync,
// and the pitch shifter, octaver and pitch-shifted echo units built on them.

#include "effects/models/EffPShiftRealtime.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/composite/BuiltEffectUnits.h"
#include "effects/rack/units/EffPitchShiftedEcho.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** A model that multiplies its input by gain, remembers the last value of each parameter and counts resets. */
class RecordingModel : public TEffect
{
public:
    explicit RecordingModel (float g, int lat = 0) : gain (g), latency (lat) {}
    void reset() override { ++resets; }
    void getInfo (ModelInfo& info) override
    {
        info.params = kParams;
        info.numParams = 3;
        info.latency = latency;
    }
    float setParameter (int index, float value, int convertOnly) override
    {
        if (convertOnly == 0 && index >= 0 && index < 64) last[index] = value;
        return kParams[index < 0 || index > 2 ? 0 : index].range.toNative (value);
    }
    void setTempo (float bpm) override { tempo = bpm; }
    float getMeterValue (int) override { return -6.0f; }
    void process (SampleBlock* outputs, SampleBlock* inputs, int) override
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlockSize; ++i)
                outputs[ch][i] = inputs[ch][i] * gain;
    }
    static const ParamDesc kParams[3];
    float gain;
    int latency;
    int resets = 0;
    float tempo = 0.0f;
    float last[64] = {};
};
const ParamDesc RecordingModel::kParams[3] = {
    {{0, 0.0f, 100.0f}, "Amount", nullptr},
    {{1, 0.1f, 10.0f}, "Rate", "Hz"},
    {{3, -40.0f, 12.0f}, "Level", "dB"},
};

/**
    A test unit over two recording models: 0 selects the model, 1 is a four-entry menu driving
    model parameter 0, 2 is a plain number, 3 "Ratio" drives parameter 2, 4 is the synced rate.
*/
class TwoModelUnit : public DizuDodaWrapperWithRateSync
{
public:
    TwoModelUnit() : DizuDodaWrapperWithRateSync (nullptr, 6)
    {
        models[0] = new TPublicEffect (first = new RecordingModel (1.0f, 13));
        models[1] = new TPublicEffect (second = new RecordingModel (-2.0f));
    }
    void getParameterName (int index, char* text) override
    {
        static const char* const names[] = {"Model", "Menu", "Plain", "Ratio", "Rate", "Sync"};
        std::strcpy (text, index >= 0 && index < 6 ? names[index] : "");
    }
    int getParameterKind (int index) override { return index == 1 ? 1 : 0; }
    void getMenuItemText (int index, int item, XjString& text) override
    {
        static const char* const items[] = {"A", "B", "C", "D"};
        ++menuTextsBuilt;
        text.assign (index == 1 && item >= 0 && item < 4 ? items[item] : "");
    }
    int mapParameter (int unitIndex, int) override
    {
        static const int map[] = {kMapSelector, 0, kMapPlainNumber, 2, 1, kMapNone};
        return unitIndex >= 0 && unitIndex < 6 ? map[unitIndex] : kMapNone;
    }
    int getRateParameter() override { return 4; }
    int getSyncParameter() override { return 5; }
    int getSyncTable() override { return table; }
    int getModelRateParameter (int) override { return 1; }

    void setCurrentModel (int m) { currentModel = m; }
    void ageSelection (int64_t micros) { switchTime -= micros; }
    bool fading() const { return rampActive; }

    RecordingModel* first;
    RecordingModel* second;
    int table = 4;
    int menuTextsBuilt = 0;
};

/** A one-slot unit whose slot is filled from the model factory by id. */
class FactoryIdUnit : public DizudodaWrapper
{
public:
    explicit FactoryIdUnit (int id) : DizudodaWrapper (nullptr, 1) { addModel (0, id); }
    int getParameterKind (int) override { return 0; }
    void getMenuItemText (int, int, XjString& text) override { text.assign (""); }
};

std::string display (EffModule& unit, int index)
{
    char text[64] = "untouched";
    unit.getParameterDisplay (index, text, EffModule::kShowCurrentValue);
    return text;
}

std::string label (EffModule& unit, int index)
{
    char text[64] = "untouched";
    unit.getParameterLabel (index, text);
    return text;
}

/** Runs one block of constant input 1 in place; returns the left output of its last frame. */
float runOnes (EffModule& unit, int frames)
{
    std::vector<float> l (size_t (frames), 1.0f), r (size_t (frames), 1.0f);
    float* io[2] = {l.data(), r.data()};
    unit.process (io, io, frames);
    return l.back();
}
} // namespace

TEST (DizudodaWrapper, SelectingAModelFadesOutResetsAndFadesIn)
{
    TwoModelUnit unit;
    runOnes (unit, 32);
    unit.setParameter (0, intToParam (0));
    EXPECT_FALSE (unit.fading()) << "selecting the current model changes nothing";

    unit.setParameter (0, intToParam (1));
    ASSERT_TRUE (unit.fading());
    int frames = 0;
    while (unit.getCurrentModel() == 0 && frames < 10000)
    {
        runOnes (unit, 32);
        frames += 32;
    }
    EXPECT_NEAR (frames, 3334, 40);
    EXPECT_EQ (unit.first->resets, 1);
    EXPECT_EQ (unit.second->resets, 1);
    int fadeIn = 0;
    while (unit.fading() && fadeIn < 10000)
    {
        runOnes (unit, 32);
        fadeIn += 32;
    }
    EXPECT_NEAR (fadeIn, 3334, 40);
    EXPECT_FLOAT_EQ (runOnes (unit, 32), -2.0f);
}

TEST (DizudodaWrapper, ASelectionBeforeTheFirstBlockAfterCreationOrResetAppliesAtOnce)
{
    // A restored unit gets its model before any audio: it plays it from the first frame, however
    // soon or late that comes.
    TwoModelUnit unit;
    unit.setParameter (0, intToParam (1));
    EXPECT_FALSE (unit.fading());
    EXPECT_FLOAT_EQ (runOnes (unit, 32), -2.0f);
    EXPECT_EQ (unit.second->resets, 0);

    // A rack reuses a parked unit after a reset: that is a fresh start too.
    unit.reset();
    unit.setParameter (0, intToParam (0));
    EXPECT_FALSE (unit.fading());
    EXPECT_EQ (unit.getCurrentModel(), 0);
}

TEST (DizudodaWrapper, ALateFirstBlockSwitchesAtOnce)
{
    TwoModelUnit unit;
    runOnes (unit, 32);
    unit.setParameter (0, intToParam (1));
    unit.ageSelection (200000);
    EXPECT_FLOAT_EQ (runOnes (unit, 64), -2.0f);
    EXPECT_EQ (unit.getCurrentModel(), 1);
    EXPECT_FALSE (unit.fading());
    EXPECT_EQ (unit.second->resets, 0);
    // Empty slots and selectors past the slots are ignored.
    unit.setParameter (0, intToParam (2));
    unit.setParameter (0, intToParam (20));
    EXPECT_FALSE (unit.fading());
}

TEST (DizudodaWrapper, NoCurrentModelPassesAudioThrough)
{
    TwoModelUnit unit;
    unit.setCurrentModel (-1);
    EXPECT_FLOAT_EQ (runOnes (unit, 40), 1.0f);
    EXPECT_EQ (unit.getLatency(), 0);
    EXPECT_EQ (unit.getMeterValue(), 0.0f);
    EXPECT_EQ (display (unit, 3), "untouched");
    EXPECT_EQ (label (unit, 3), ": 1");
}

TEST (DizudodaWrapper, IdsWithoutAModelLeaveTheSlotEmptyAndPassAudioThrough)
{
    for (int id : {-1, 28, 43, 103})
    {
        FactoryIdUnit unit (id);
        unit.setSampleRate (48000.0f);
        EXPECT_EQ (unit.currentHolder(), nullptr) << id;
        EXPECT_FLOAT_EQ (runOnes (unit, 40), 1.0f) << id;
        EXPECT_EQ (unit.getLatency(), 0) << id;
    }
    FactoryIdUnit built (38);
    EXPECT_NE (built.currentHolder(), nullptr);
}

TEST (DizudodaWrapper, ParametersReachEveryModel)
{
    TwoModelUnit unit;
    unit.setSampleRate (48000.0f);
    // Menus are counted when the rate is set, never again when a value arrives (texts allocate).
    const int builtAtSetup = unit.menuTextsBuilt;
    EXPECT_EQ (builtAtSetup, 5);
    unit.setParameter (1, intToParam (2)); // menu entry 2 of 4
    EXPECT_EQ (unit.menuTextsBuilt, builtAtSetup);
    EXPECT_FLOAT_EQ (unit.first->last[0], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (unit.second->last[0], 2.0f / 3.0f);
    unit.setParameter (3, 0.25f);
    EXPECT_EQ (unit.second->last[2], 0.25f);

    unit.setSideChainChannels (5);
    EXPECT_EQ (unit.currentHolder()->sideChannels, 2);

    // Once calls are not whole blocks, the unit reports the model's latency and the holder's buffering.
    EXPECT_EQ (unit.getLatency(), 13);
    runOnes (unit, 37);
    EXPECT_EQ (unit.currentHolder()->getLatency (37), 13 + 32);
    EXPECT_EQ (unit.getLatency(), 13 + 32);
    EXPECT_EQ (unit.getMeterValue(), -6.0f);
}

TEST (DizudodaWrapper, ValueTextsFollowTheModelTable)
{
    TwoModelUnit unit;
    // A rate-synced unit leaves plain numbers and the selector untouched.
    unit.setParameter (2, 0.25f);
    EXPECT_EQ (display (unit, 2), "untouched");
    EXPECT_EQ (display (unit, 0), "untouched");
    // "Ratio" shows ": 1" in place of its dB, so the off value is not "-inf".
    unit.setParameter (3, 0.0f);
    EXPECT_EQ (display (unit, 3), "-1000.00");
    EXPECT_EQ (label (unit, 3), ": 1");
    EXPECT_EQ (label (unit, 4), "Hz");

    // "Pitch Shifter" through the registry: the wrapper's formats on its model's table.
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> shifter (createEffectUnit (78));
    ASSERT_NE (shifter, nullptr);
    struct Case
    {
        int index;
        float value;
        const char* text;
        const char* unitText;
    };
    // The semitone steps show as whole numbers, with no sign on zero, at every step.
    const Case cases[] = {{0, 0.5f, "50", ""},        {1, 1.0f, "12", "Semi"},    {1, 0.5f, "0", "Semi"},
                          {1, 0.0f, "-12", "Semi"},   {1, 0.583f, "2", "Semi"},   {1, 0.49f, "0", "Semi"},
                          {1, 0.43f, "-2", "Semi"},   {3, 0.5f, "0", "Semi"},     {3, 0.375f, "-3", "Semi"},
                          {5, 1.0f, "10.0", "Hz"},    {5, 0.5f, "1.0", "Hz"},     {6, 0.0f, "-inf", "dB"},
                          {2, 0.75f, "50.00", "Cent"}, {2, 0.5f, "0", "Cent"}};
    for (const Case& c : cases)
    {
        shifter->setParameter (c.index, c.value);
        EXPECT_EQ (display (*shifter, c.index), c.text) << c.index << " at " << c.value;
        EXPECT_EQ (label (*shifter, c.index), c.unitText) << c.index;
    }
}

TEST (DizuDodaWrapperWithRateSync, RateShowsNoteValuesWhileSynced)
{
    TwoModelUnit unit;
    unit.setParameter (4, 0.5f);
    EXPECT_EQ (display (unit, 4), "1.0"); // sync off: the model's native rate
    EXPECT_EQ (unit.first->last[1], 0.5f);

    unit.setParameter (5, 1.0f);
    struct Case
    {
        int table;
        float rate;
        const char* text;
    };
    for (const Case c : {Case {4, 0.5f, "1/4 T"}, Case {0, 1.0f, "1/2 D"}, Case {0, 0.0f, "1/16"},
                         Case {2, 1.0f, "1/32 T"}, Case {1, 0.0f, "1/16 T"}})
    {
        unit.table = c.table;
        unit.setParameter (4, c.rate);
        EXPECT_EQ (display (unit, 4), c.text);
        EXPECT_EQ (label (unit, 4), "");
    }
    // While synced the models hear the tempo before each block.
    unit.setTempo (97.0f);
    runOnes (unit, 32);
    EXPECT_EQ (unit.first->tempo, 97.0f);
    EXPECT_EQ (unit.second->tempo, 97.0f);
}

TEST (EffPitchShifter, SoundsAsItsModelDelayedByTheHolder)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit (createEffectUnit (78));
    ASSERT_NE (unit, nullptr);
    unit->setSampleRate (48000.0f);
    const float values[7] = {1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 40.0f / 52.0f};
    for (int k = 0; k < 7; ++k)
        unit->setParameter (k, values[k]);

    EffPShiftRealtime model;
    model.setSampleRate (48000.0f, 2, 2);
    const int modelIndex[7] = {5, 0, 1, 2, 3, 4, 6};
    model.setParameter (8, 0.0f, 0);
    for (int k = 0; k < 7; ++k)
        model.setParameter (modelIndex[k], values[k], 0);

    const int total = 37 * 400;
    std::vector<float> l (total), r (total);
    for (int i = 0; i < total; ++i)
        l[size_t (i)] = r[size_t (i)] = float (0.5 * std::sin (2.0 * 3.14159265358979 * 330.0 * i / 48000.0));
    const std::vector<float> input (l);
    for (int at = 0; at < total; at += 37)
    {
        float* io[2] = {l.data() + at, r.data() + at};
        unit->process (io, io, 37);
    }
    // The model run directly on 32-frame blocks of the input delayed by the holder's 32 frames.
    std::vector<float> delayed (size_t (total) + 32, 0.0f);
    std::copy (input.begin(), input.end(), delayed.begin() + 32);
    const SampleBlock& noise = antiDenormalNoise();
    SampleBlock in[4], out[8];
    for (int at = 0; at + 32 <= total; at += 32)
    {
        for (int i = 0; i < 32; ++i)
            in[0][i] = in[1][i] = delayed[size_t (at + i)] + noise[i];
        model.process (out, in, 0);
        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR (l[size_t (at + i)], out[0][i], 1e-5f) << at + i;
    }
}

TEST (EffOctaver, RegisteredWithTheRegistrysAnswers)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit (createEffectUnit (80));
    ASSERT_NE (unit, nullptr);
    ASSERT_EQ (unit->getNumParams(), getEffectParamCount (80));
    char name[64] = {};
    unit->getEffectName (name);
    EXPECT_STREQ (name, "Octaver");
    for (int k = 0; k < unit->getNumParams(); ++k)
    {
        EXPECT_EQ (unit->getParameter (k), 0.5f);
        EXPECT_EQ (getEffectParamKind (80, k), 0);
    }
    unit->getParameterName (3, name);
    EXPECT_STREQ (name, "Octave2");
}

TEST (EffPitchShiftedEcho, PitchFeedbackAndTailSettings)
{
    struct PitchCase
    {
        float value, semitones, fine;
    };
    for (const PitchCase c : {PitchCase {0.5f, 0.5f, 0.5f}, PitchCase {0.75f, 0.75f, 0.5f},
                              PitchCase {1.0f, 1.0f, 0.5f}, PitchCase {0.0f, 0.0f, 0.5f},
                              PitchCase {0.25f, 0.25f, 0.5f}})
    {
        float s = -1.0f, f = -1.0f;
        EffPitchShiftedEcho::pitchToModelValues (c.value, s, f);
        EXPECT_FLOAT_EQ (s, c.semitones) << c.value;
        EXPECT_FLOAT_EQ (f, c.fine) << c.value;
    }
    // 10 cents: semitone 0, fine +10.
    float s = 0.0f, f = 0.0f;
    EffPitchShiftedEcho::pitchToModelValues (0.5f + 10.0f / 2400.0f, s, f);
    EXPECT_FLOAT_EQ (s, 0.5f);
    EXPECT_NEAR (f, 0.55f, 1e-6f);

    EffPitchShiftedEcho echo;
    struct TailCase
    {
        float feedback, noise;
        int kind;
    };
    for (const TailCase c : {TailCase {0.6f, 0.0f, 2}, TailCase {0.4f, 0.0f, 1}, TailCase {0.4f, 0.02f, 2}})
    {
        echo.setParameter (5, c.feedback);
        echo.setParameter (6, c.noise);
        EXPECT_EQ (echo.getTailKind(), c.kind);
    }
    echo.setParameter (4, 1.0f);
    echo.setParameter (3, 0.0f);
    EXPECT_EQ (display (echo, 3), "1/16");
    echo.setParameter (3, 1.0f);
    EXPECT_EQ (display (echo, 3), "1/2 D");
    char name[64] = {};
    echo.getEffectName (name);
    EXPECT_STREQ (name, "Pitch Shifted Echo");
    EXPECT_EQ (echo.getParameterKind (11), 2);
    EXPECT_EQ (echo.getParameterKind (13), 0);
}
