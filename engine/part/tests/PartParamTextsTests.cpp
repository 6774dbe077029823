/*
 * Checks the names, keys and display texts that PartParamTexts produces for part parameters.
 * PartParamTexts asks a PartParamHost for stored values, block names, racks, envelope points and
 * custom controls; FakePart answers from plain public fields, so a test sets fields and then reads
 * texts. Golden TSV files hold the expected texts of a fresh part, while the other tests cover
 * results that depend on stored state. Two further hosts compare the shared naming blocks with
 * newly made block objects. The rack test has to register its effect type before it puts a unit of
 * that type in a rack.
 */
#include <cstdio>
#include "effects/rack/EffModule.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/CustomControlInfo.h"
#include "engine/part/PartParamTexts.h"
#include "engine/part/TonewheelParamBlock.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Reads a tab-separated file into rows of cells, leaving out the header line. A file that cannot
// be opened gives no rows, which the golden test catches through its row count.
std::vector<std::vector<std::string>> readTsv(const std::string& name)
{
    std::ifstream in(std::string(NIMBRA_TEST_DATA_DIR) + "/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line))
    {
        std::vector<std::string> cells;
        std::stringstream s(line);
        std::string cell;
        while (std::getline(s, cell, '\t'))
            cells.push_back(cell);
        // getline reports no cell after a final tab, so an empty last column would be lost: a,
        // tab, b, tab would give two cells instead of three. The extra empty cell keeps the column
        // count right.
        if (!line.empty() && line.back() == '\t')
            cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

/** A fresh part: every value 0, no racks, no routings; the organ block's names from the listing's data. */
class FakePart : public PartParamHost
{
public:
    FakePart() : values(PartParamTexts::kParameterCount, 0.0f)
    {
        // The position of a row in the file is the block index; the second column is the key and
        // the third the name. Short rows give empty texts.
        for (const auto& row : readTsv("tonewheel_names.tsv"))
            organ.push_back({row.size() > 1 ? row[1] : "", row.size() > 2 ? row[2] : ""});
    }

    // Ids outside the table read as 0, so queries such as id -3 stay within the vector.
    float getStoredValue(int id) override { return id >= 0 && id < int(values.size()) ? values[size_t(id)] : 0.0f; }
    // The count check keeps operator[] from adding an empty entry for each id asked about. The
    // returned pointer belongs to the map entry and lasts only until that text is changed or
    // removed.
    const char* getStoredText(int id) override { return texts.count(id) != 0 ? texts[id].c_str() : ""; }
    void getBlockName(PartBlockClass block, int index, bool asKey, const char* prefix, XjString& text) override
    {
        // The organ block alone is answered from the listing; other classes go to the base class
        // naming. For an organ index out of range the text is just the prefix.
        if (block != PartBlockClass::Tonewheel)
            return PartParamHost::getBlockName(block, index, asKey, prefix, text);
        text = prefix != nullptr ? prefix : "";
        if (index >= 0 && index < int(organ.size()))
            text.append((asKey ? organ[size_t(index)].first : organ[size_t(index)].second).c_str());
    }
    bool hasFullLayers() override { return fullLayers; }
    bool hasHarmonia(int) override { return harmonia; }
    EffRack* getRack(int rack) override { return rack >= 0 && rack < 6 ? racks[rack] : nullptr; }
    // A synced rate gives a fixed word, so a test can see that the synced branch was chosen
    // without depending on a tempo. Free rates still use the real formatter.
    void formatLfoRate(float x, bool synced, XjString& text) override
    {
        if (synced)
            text = "synced";
        else
            PartParamHost::formatLfoRate(x, synced, text);
    }
    // Answers for one envelope only, the one at envelopeBase, and returns the number of points
    // copied, at most maxPoints. The count comes from pointTimes, so pointLevels must be at least
    // as long.
    int getEnvelopePoints(int base, float* times, float* levels, int maxPoints) override
    {
        if (base != envelopeBase)
            return 0;
        const int n = std::min(int(pointTimes.size()), maxPoints);
        for (int i = 0; i < n; ++i)
        {
            times[i] = pointTimes[size_t(i)];
            levels[i] = pointLevels[size_t(i)];
        }
        return n;
    }
    bool hasCustomControls() override { return !controls.empty(); }
    // On false the caller's copy is left as it was.
    bool tryCopyCustomControl(int i, CustomControlInfo& copy) override
    {
        if (controls.count(i) == 0)
            return false;
        copy = controls[i];
        return true;
    }

    std::vector<float> values;
    std::map<int, std::string> texts;
    std::vector<std::pair<std::string, std::string>> organ;
    bool fullLayers = true;
    bool harmonia = true;
    int envelopeBase = -1;
    std::vector<float> pointTimes;
    std::vector<float> pointLevels;
    std::map<int, CustomControlInfo> controls;
    // Bare pointers that are not owned: the test keeps the racks alive. A null entry means the
    // part has no such rack.
    EffRack* racks[6] = {};
};

/** A unit whose parameters are named "Amount<k>" and show their value in percent. */
class NamedUnit : public EffModule
{
public:
    explicit NamedUnit(int) : EffModule(kMaxParameters) {}
    bool getEffectName(char* text) override
    {
        std::snprintf(text, 32, "Namer");
        return true;
    }
    void getParameterName(int k, char* text) override { std::snprintf(text, 32, "Amount%d", k); }
    void getParameterDisplay(int k, char* text, float value) override
    {
        // The marker value stands for the stored value and must be swapped before the percent is
        // computed, or the marker itself would be shown.
        if (value == kShowCurrentValue) value = getParameter(k);
        std::snprintf(text, 32, "%.0f%%", static_cast<double>(value * 100.0f));
    }
};

// Has the signature the effect registry takes as a factory; the caller receives ownership of the
// new unit.
EffModule* makeNamedUnit(int type)
{
    return new NamedUnit(type);
}

std::string name(PartParamTexts& texts, int id)
{
    XjString text;
    // The result is copied into the std::string before the local text goes away, so no pointer
    // into it escapes.
    return texts.getParameterText(id, text, false, true);
}

std::string display(PartParamTexts& texts, int id, float v)
{
    XjString text;
    texts.getParameterDisplay(id, text, v);
    return text.getText();
}
} // namespace

TEST(PartParamTexts, MatchesTheGoldenListingOfAFreshPart)
{
    const auto rows = readTsv("part_param_texts.tsv");
    // One row per parameter is required, so a missing or short listing fails here instead of
    // passing with few comparisons.
    ASSERT_EQ(rows.size(), size_t(PartParamTexts::kParameterCount));
    FakePart part;
    PartParamTexts texts(part);
    int mismatches = 0;
    for (const auto& row : rows)
    {
        ASSERT_EQ(row.size(), 6u) << row[0];
        const int id = std::stoi(row[0]);
        XjString key;
        texts.getParameterText(id, key, true, false);
        const std::vector<std::string> got = {row[0], key.getText(), name(texts, id), display(texts, id, 0.0f),
                                              display(texts, id, 0.5f), display(texts, id, 1.0f)};
        // All mismatches are counted but only the first 20 are printed. The comparison covers the
        // whole row, so empty cells matter too.
        if (got != row && ++mismatches <= 20)
            ADD_FAILURE() << "id " << id << ": got [" << got[1] << "|" << got[2] << "|" << got[3] << "|" << got[4]
                          << "|" << got[5] << "] want [" << row[1] << "|" << row[2] << "|" << row[3] << "|"
                          << row[4] << "|" << row[5] << "]";
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(PartParamTexts, NamesOfRoutingsAndPrefixes)
{
    FakePart part;
    PartParamTexts texts(part);
    EXPECT_EQ(name(texts, 1700), "MSmth1");
    EXPECT_EQ(name(texts, 2030), "MAll48");
    // 1036 is 7 + 2 * 422 + 166 + 19. The layer gives the C, the block gives AmpEnv and offset 19
    // gives Attack; without the prefix only the last part remains.
    EXPECT_EQ(name(texts, 1036), "C AmpEnvAttack");
    XjString plain;
    EXPECT_STREQ(texts.getParameterText(1036, plain, false, false), "Attack");
    EXPECT_STREQ(texts.getParameterText(1036, plain, true, false), "attk");
    EXPECT_EQ(name(texts, 2169), "LFO1 Type");
    // Id 3000 gets a text built from the id itself instead of an empty one.
    EXPECT_EQ(name(texts, 3000), "Engine3000_");
}

TEST(PartParamTexts, LayersWithoutTheFullSetUseTheLayerBlockOwnNames)
{
    FakePart part;
    part.fullLayers = false;
    PartParamTexts texts(part);
    EXPECT_EQ(name(texts, 7 + 303), "A ");  // filter section is not named
    EXPECT_EQ(name(texts, 7 + 267), "A Aux1");
    EXPECT_EQ(name(texts, 7 + 166 + 19), "A AmpEnvAttack");
    // No rack is set, so the name of id 212 stops at the unit number. With full layers and a unit
    // in the rack the same id reads A E1Amount5.
    EXPECT_EQ(name(texts, 7 + 205), "A E1");
}

/** Names every block class through the part's shared naming blocks, the organ block included. */
class SharedBlockPart : public FakePart
{
public:
    void getBlockName(PartBlockClass block, int index, bool asKey, const char* prefix, XjString& text) override
    {
        // Calls the base of FakePart directly; going through FakePart would answer organ names
        // from the listing and leave that shared block untested.
        PartParamHost::getBlockName(block, index, asKey, prefix, text);
    }
};

/** Names every block class by making a block object of the class for each name. */
class BlockObjectPart : public FakePart
{
public:
    void getBlockName(PartBlockClass block, int index, bool asKey, const char* prefix, XjString& text) override
    {
        // Taking an rvalue reference lets each case pass a temporary block, which lives until its
        // name has been written into text. Selector 1 asks for the key and 0 for the name.
        const auto ask = [&](ParamBlock&& b) { b.getParameterName(index, text, asKey ? 1 : 0, prefix); };
        switch (block)
        {
            case PartBlockClass::Voice: ask(VoiceParamBlock(0)); break;
            // The oscillator block depends on the layer setting, so it is read again for each name
            // and not fixed when the host is made.
            case PartBlockClass::Osc: ask(OscParamBlock(hasFullLayers())); break;
            case PartBlockClass::Env: ask(EnvParamBlock()); break;
            case PartBlockClass::AmpEnv2: ask(AmpEnv2ParamBlock()); break;
            case PartBlockClass::FilterModule: ask(FilterModuleParamBlock()); break;
            case PartBlockClass::Harmony: ask(HarmonyParamBlock()); break;
            case PartBlockClass::Multisample: ask(MultisampleParamBlock()); break;
            case PartBlockClass::WaveShaper: ask(WaveShaperParamBlock()); break;
            case PartBlockClass::Lfo: ask(LFOParamBlock()); break;
            case PartBlockClass::Part: ask(SynthEngineParamBlock()); break;
            case PartBlockClass::EffectSlot: ask(EffModuleParamBlock()); break;
            case PartBlockClass::Tonewheel: ask(TonewheelParamBlock()); break;
        }
    }
};

TEST(PartParamTexts, SharedNamingBlocksNameAsBlockObjectsOfTheirClass)
{
    struct Case
    {
        bool fullLayers;
        bool harmonia;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}})
    {
        SharedBlockPart shared;
        BlockObjectPart objects;
        // The casts give both list entries one type; two pointers to different derived classes
        // would not form a list. Both hosts must get the same flags, or differences would come
        // from the setup and not from the naming.
        for (FakePart* part : {static_cast<FakePart*>(&shared), static_cast<FakePart*>(&objects)})
        {
            part->fullLayers = c.fullLayers;
            part->harmonia = c.harmonia;
        }
        PartParamTexts sharedTexts(shared);
        PartParamTexts objectTexts(objects);
        int mismatches = 0;
        // The range goes one id past each end, so the answers for invalid ids have to agree as
        // well.
        for (int id = -1; id <= PartParamTexts::kParameterCount; ++id)
            for (const bool asKey : {true, false})
                for (const bool withPrefix : {true, false})
                {
                    XjString got, want;
                    sharedTexts.getParameterText(id, got, asKey, withPrefix);
                    objectTexts.getParameterText(id, want, asKey, withPrefix);
                    if (std::strcmp(got.getText(), want.getText()) != 0 && ++mismatches <= 10)
                        ADD_FAILURE() << "id " << id << " full " << c.fullLayers << " harmonia " << c.harmonia
                                      << " key " << asKey << " prefix " << withPrefix << ": '" << got.getText()
                                      << "' want '" << want.getText() << "'";
                }
        EXPECT_EQ(mismatches, 0);
    }
}

// Compares one long-lived naming block per class with a block made anew for each question. Because
// the shared block is used for the whole run, anything it kept from an earlier prefix or index
// would show up as a difference.
TEST(ParamBlock, NamingBlocksAnswerAsAFreshBlockForEveryIndexAndPrefix)
{
    struct Case
    {
        PartBlockClass block;
        bool fullSet;
        std::function<std::unique_ptr<ParamBlock>()> make;
    };
    const Case cases[] = {
        {PartBlockClass::Voice, true, [] { return std::make_unique<VoiceParamBlock>(1); }},
        {PartBlockClass::Voice, false, [] { return std::make_unique<VoiceParamBlock>(0); }},
        {PartBlockClass::Osc, true, [] { return std::make_unique<OscParamBlock>(true); }},
        {PartBlockClass::Osc, false, [] { return std::make_unique<OscParamBlock>(false); }},
        {PartBlockClass::Env, false, [] { return std::make_unique<AmpEnvParamBlock>(); }},
        {PartBlockClass::AmpEnv2, false, [] { return std::make_unique<AmpEnv2ParamBlock>(); }},
        {PartBlockClass::FilterModule, false, [] { return std::make_unique<FilterModuleParamBlock>(); }},
        {PartBlockClass::Harmony, false, [] { return std::make_unique<HarmonyParamBlock>(); }},
        {PartBlockClass::Multisample, false, [] { return std::make_unique<MultisampleParamBlock>(); }},
        {PartBlockClass::WaveShaper, false, [] { return std::make_unique<WaveShaperParamBlock>(); }},
        {PartBlockClass::Lfo, false, [] { return std::make_unique<LFOParamBlock>(); }},
        {PartBlockClass::Part, false, [] { return std::make_unique<SynthEngineParamBlock>(); }},
        {PartBlockClass::EffectSlot, false, [] { return std::make_unique<EffModuleParamBlock>(); }},
        {PartBlockClass::Tonewheel, false, [] { return std::make_unique<TonewheelParamBlock>(); }},
    };
    // A prefix longer than a name keeps: both must cut it alike, sub-block suffixes included.
    const std::string longPrefix(300, 'p');
    for (const Case& c : cases)
    {
        // This object only supplies the parameter count; the expected names come from further new
        // blocks.
        const std::unique_ptr<ParamBlock> fresh = c.make();
        ParamBlock& shared = namingBlock(c.block, c.fullSet);
        const int count = fresh->getParameterCount();
        for (const char* prefix : {static_cast<const char*>(nullptr), "B ", longPrefix.c_str()})
            for (int which : {0, 1})
                for (int index = -1; index <= 2 * count + 1; ++index)
                {
                    XjString got, want;
                    shared.getParameterName(index, got, which, prefix);
                    c.make()->getParameterName(index, want, which, prefix);
                    ASSERT_STREQ(got.getText(), want.getText())
                        << "class " << int(c.block) << " full " << c.fullSet << " index " << index;
                }
    }
}

TEST(PartParamTexts, NameIntoABufferIsCutToFit)
{
    FakePart part;
    PartParamTexts texts(part);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The size includes the terminator: 6 leaves room for five characters, and the byte after
    // those six must keep its x.
    texts.getParameterName(1036, buffer, 6);
    EXPECT_STREQ(buffer, "C Amp");
    EXPECT_EQ(buffer[6], 'x');
    texts.getParameterName(1036, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "C AmpEn");
    texts.getParameterName(1036, buffer, 0); // nothing written
    EXPECT_STREQ(buffer, "C AmpEn");
}

TEST(PartParamTexts, DisplayRulesThatReadStoredValues)
{
    FakePart part;
    PartParamTexts texts(part);
    // The choice is stored from 0 but shown from 1, so 15 reads as 16 notes.
    EXPECT_EQ(display(texts, 2496, intToParam(15)), "16 notes");

    // The value passed in is 0 while 0.5 is stored; the text has to follow the stored one. Changes
    // made to the part after texts was built are seen, since texts asks the part each time.
    part.values[2518] = 0.5f;
    EXPECT_EQ(display(texts, 2518, 0.0f), "Trigger Legato SS");

    part.values[2494] = 0.75f;
    // The cents shown fit 4800 * x - 2400: 0.75 gives 1200 and 0.5 gives 0.
    EXPECT_EQ(display(texts, 2494, PartParamTexts::kCurrentValue), "1200 cents");

    part.values[2298 + 11] = 1.0f; // mod envelope 1 runs in beats
    // Both texts fit 20 times x squared: 0.5 gives 5 beats and 0.1 gives 0.2, the smaller one
    // shown with three decimals.
    EXPECT_EQ(display(texts, 2298 + 19, 0.5f), "5.00 beats");
    EXPECT_EQ(display(texts, 2298 + 21, 0.1f), "0.200 beats");

    // LFO blocks are 16 ids apart, so LFO 2 starts at 2185 and this id, 2195, is its offset 10.
    // LFO 1 stays free and shows 0.5 cubed times 48, which is 6 Hz.
    part.values[2179 + 16] = 1.0f; // LFO 2 synced
    EXPECT_EQ(display(texts, 2185 + 3, 0.5f), "synced");
    EXPECT_EQ(display(texts, 2169 + 3, 0.5f), "6.00 Hz"); // the rate the LFO runs at

    part.values[429 + 8] = intToParam(2); // layer B FineScale 2
    // The range of offset 7 is set by its neighbour at offset 8, so the same value 1.0 can read as
    // different cents.
    EXPECT_EQ(display(texts, 429 + 7, 1.0f), "200 cents");

    part.values[2690] = intToParam(3);
    EXPECT_EQ(display(texts, 2690, 0.0f), "Scene 4");

    part.texts[2531] = "Bright";
    EXPECT_EQ(display(texts, 2531, 0.25f), "Bright 0.25");
}

TEST(PartParamTexts, EnvelopeSummaryValuesComeFromThePointList)
{
    FakePart part;
    part.envelopeBase = 277 + 422; // filter envelope of layer B
    part.pointTimes = {0.0f, 0.2f, 0.45f, 0.8f, 1.0f};
    part.pointLevels = {0.0f, 1.0f, 0.9f, 0.6f, 0.0f};
    // This stored value must be ignored: while the envelope has a point list, the attack comes
    // from its points.
    part.values[part.envelopeBase + 19] = 0.123f;
    PartParamTexts texts(part);
    const int b = part.envelopeBase;
    // four segments: attack 0..1, hold 1..2, decay 2..3, release 3..4
    EXPECT_FLOAT_EQ(texts.getParameterValue(b + 19, false), std::sqrt(5.0f * 0.2f));
    // Times are lengths of segments, not positions, and are turned into parameter values as the
    // square root of five times the length. Hold lasts 0.45 - 0.2 = 0.25, giving the root of 1.25,
    // about 1.118.
    EXPECT_FLOAT_EQ(texts.getParameterValue(b + 20, false), std::sqrt(5.0f * (0.45f - 0.2f)));
    EXPECT_FLOAT_EQ(texts.getParameterValue(b + 21, false), std::sqrt(5.0f * (0.8f - 0.45f)));
    // Offset 22 is a level, not a time: the 0.6 of the fourth point, where the release begins. It
    // is passed on without the square root.
    EXPECT_FLOAT_EQ(texts.getParameterValue(b + 22, false), 0.6f);
    EXPECT_FLOAT_EQ(texts.getParameterValue(b + 23, false), std::sqrt(5.0f * (1.0f - 0.8f)));
    EXPECT_FLOAT_EQ(texts.getParameterValue(b + 18, false), 0.0f); // ordinary stored value
    EXPECT_FLOAT_EQ(texts.getParameterValue(-3, false), 0.0f);
}

TEST(PartParamTexts, CustomControlsShowTheirTargets)
{
    FakePart part;
    CustomControlInfo knob;
    knob.kind = 1;
    knob.label = "Pitch";
    CustomParameterTarget half;
    half.parameterId = 2494;
    // Halving the end of the curve makes control and target values differ, so a mix-up of the two
    // shows in the texts below.
    half.pointAt(1)->y = 0.5f; // curve (0, 0), (1, 0.5)
    knob.addTargetCurve(half, false);
    part.controls[0] = knob;

    CustomControlInfo selector;
    selector.kind = 10;
    selector.label = "Mode";
    selector.addTarget(100, false);
    for (const char* c : {"a", "b", "c"})
        selector.setChoiceText(selector.getChoiceCount(), c);
    part.controls[1] = selector;

    CustomControlInfo chained;
    chained.kind = 1;
    // 2553 is itself the id of the second custom control, so this control aims at another control.
    chained.addTarget(2553, false);
    part.controls[2] = chained;

    PartParamTexts texts(part);
    EXPECT_EQ(name(texts, 2552), "Pitch");
    EXPECT_EQ(name(texts, 2553), "Mode");
    // Without a label the name falls back to the full id, while the key of the first control below
    // uses its number, 0.
    EXPECT_EQ(name(texts, 2554), "Custom_2554");
    XjString key;
    EXPECT_STREQ(texts.getParameterText(2552, key, true, false), "Custom_0");

    EXPECT_EQ(display(texts, 2552, 1.0f), "0 cents");     // target at 0.5
    EXPECT_EQ(display(texts, 2552, 0.0f), "-2400 cents"); // target at 0
    part.values[2494] = 0.25f;                          // control value 0.5
    // The stored target 0.25 is taken back through the curve to control value 0.5, then shown as
    // the target's text: 4800 * 0.25 - 2400 = -1200.
    EXPECT_EQ(display(texts, 2552, PartParamTexts::kCurrentValue), "-1200 cents");
    // With true the value of the target is returned, not the control position 0.5; with false it
    // is the control's own stored value, still 0.
    EXPECT_FLOAT_EQ(texts.getParameterValue(2552, true), 0.25f);
    EXPECT_FLOAT_EQ(texts.getParameterValue(2552, false), 0.0f);

    // The middle of three choices shows as number 2, made from the label and a number counted from
    // 1; the choice text b does not appear.
    EXPECT_EQ(display(texts, 2553, 0.5f), "Mode 2 ");
    EXPECT_EQ(display(texts, 2553, 1.0f), "Mode 3 ");
    EXPECT_EQ(display(texts, 2554, 0.5f), "0.500"); // aims at another control: default text

    // The part holds its own copy of the selector, so the copy is edited and not the local object.
    // With a single choice left the display falls back to the plain number.
    part.controls[1].choices.removeAll();
    part.controls[1].setChoiceText(0, "only");
    EXPECT_EQ(display(texts, 2553, 0.25f), "0.250");
}

TEST(PartParamTexts, OscTypeAttributeOfTheEnabledLayers)
{
    FakePart part;
    PartParamTexts texts(part);
    EXPECT_STREQ(texts.describeOscTypes(), "Sample Only"); // no layer on
    // Offset 196 of a layer is its on switch and offset 0 its oscillator type. Type 3 counts as
    // synth and type 10000 as sample.
    part.values[7 + 196] = 1.0f;
    part.values[7] = intToParam(3);
    EXPECT_STREQ(texts.describeOscTypes(), "Synth Only");
    part.values[429 + 196] = 1.0f;
    part.values[429] = intToParam(10000);
    EXPECT_STREQ(texts.describeOscTypes(), "Synth+Sample");
    // 0.005 is above zero yet counts as off, which leaves only layer B with its sample type.
    part.values[7 + 196] = 0.005f;
    EXPECT_STREQ(texts.describeOscTypes(), "Sample Only");
}

TEST(PartParamTexts, RackUnitsNameAndShowTheirParameters)
{
    // Has to come before setUnitType, which can only make a unit of type 118 once the type is
    // known.
    registerEffectType(118, "Namer", false, makeNamedUnit);
    FakePart part;
    EffRack layerRack(4);
    EffRack partRack(4);
    layerRack.setUnitType(0, 118);
    partRack.setUnitType(1, 118);
    // Rack 0 belongs to layer A and rack 4 to the part. Slots count from 0 but names from 1, so
    // slot 1 of the part rack reads E2.
    part.racks[0] = &layerRack;
    part.racks[4] = &partRack;
    PartParamTexts texts(part);

    // Unit 1 starts at layer index 198 and parameter k sits at offset k + 2, so index 205 is 198 +
    // 2 + 5.
    EXPECT_EQ(name(texts, 212), "A E1Amount5"); // layer A index 205: unit 1, parameter 5
    EXPECT_EQ(name(texts, 7 + 198), "A E1Namer");
    EXPECT_EQ(name(texts, 2352 + 4), "E2Amount2");
    EXPECT_EQ(name(texts, 2335 + 4), "E1"); // empty slot
    XjString key;
    EXPECT_STREQ(texts.getParameterText(212, key, true, false), "P5");

    EXPECT_EQ(display(texts, 212, 0.25f), "25%  Amount5");
    EXPECT_EQ(display(texts, 2352 + 4, 0.5f), "50%  Amount2");
    EXPECT_EQ(display(texts, 2352 + 1, 0.5f), "0.500"); // the switch keeps the default text
    EXPECT_EQ(display(texts, 2404 + 4, 0.5f), "");      // no aux rack
}
