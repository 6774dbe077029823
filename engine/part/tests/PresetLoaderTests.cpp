/*
 * Checks how presets for effects, racks, wavetables, envelopes, granularity and filter modules
 * reach a part's parameters, and how the part edits and builds envelopes. Most tests make a part,
 * write or compose a small XML document, load it at a parameter id, then read the result back
 * through parameters, rack units or an envelope initializer. Parameter ids are laid out in blocks,
 * so a base plus an offset picks one layer's rack or envelope. Failed loads are compared against a
 * snapshot of the whole parameter set.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/part/tests/PresetTestSupport.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace
{
// Base of the second layer's parameter block; adding 166 or 270 gives an envelope of that layer.
constexpr int kLayer1 = kLayerBase + kLayerStride;

std::string presetFolder()
{
    return makeTempFolder("preset-loader");
}

// One row per preset kind. The root is the element name its loader accepts, and the name only
// labels failures.
struct Loader
{
    const char* name;
    const char* root;
    std::function<int(SynthEngine&, const char*)> load;
};

// Each lambda fixes its own destination, so a single loop can run loaders whose signatures differ.
const Loader kLoaders[] = {
    {"effect", "TESSELEffect",
     [](SynthEngine& p, const char* f) { return p.loadEffectPreset(f, kPartRackBase, 0, 0); }},
    {"rack", "TESSELEffectRack",
     [](SynthEngine& p, const char* f) { return p.loadEffectRackPreset(f, kAuxRackBase, 0); }},
    {"wavetable", "MorphableTableOfWaveforms",
     [](SynthEngine& p, const char* f) { return p.loadWavetablePreset(1, f); }},
    {"envelope", "ENV", [](SynthEngine& p, const char* f) { return p.loadEnvelopePreset(kLayer1 + 166, f); }},
    {"granularity", "Granularity",
     [](SynthEngine& p, const char* f) { return p.loadGranularityPreset(2, f); }},
    {"filter module", "FilterModule",
     [](SynthEngine& p, const char* f)
     { return SynthEngine::loadFilterModulePreset(kLayer1 + 300, f, p, 0); }},
};

/** A document of the root with attributes that every loader would read. */
std::string sampleDocument(const char* root)
{
    // Floats are written as the hex of their IEEE bits: 3f000000 is 0.5 and 3f800000 is 1.0.
    return std::string("<") + root +
           " Type=\"Preset Test 2\" P0=\"3f000000\" Active=\"3f800000\" gran=\"3f000000\" act=\"3f800000\" "
           "c=\"4\" >\n"
           "<EFFMODULE Type=\"Preset Test 1\" P1=\"3f000000\" />\n<p l=\"3f000000\" t=\"3f000000\" />\n</" +
           root + ">\n";
}
} // namespace

TEST(PresetLoaders, LocateEffectSlotFindsRackUnitAndIndex)
{
    auto part = makePresetPart();
    // Kind 0 is the part rack, 1 the aux rack, 2 and up the layers, and -1 no rack. A slot takes
    // 17 ids, so 2440 in the aux rack starting at 2404 is 36 = 2 * 17 + 2: unit 2, index 2. Each
    // rack spans 69 ids, four whole slots plus the first id of a fifth, which is why 273 is found
    // and 274 is not.
    const struct
    {
        int id, kind, unit, index;
    } cases[] = {
        {2352, 0, 1, 0}, {2335, 0, 0, 0}, {2403, 0, 4, 0},  {2404, 1, 0, 0},
        {2440, 1, 2, 2}, {205, 2, 0, 0},  {273, 2, 4, 0},   {205 + 422 * 3 + 20, 5, 1, 3},
        {204, -1, 0, 0}, {274, -1, 0, 0}, {2334, -1, 0, 0}, {2473, -1, 0, 0},
        {-5, -1, 0, 0},
    };
    for (const auto& c : cases)
    {
        // The outputs start at impossible values, so one that the call leaves unwritten shows up
        // as a mismatch.
        EffModule* unit = reinterpret_cast<EffModule*>(1);
        int unitIndex = -7, index = -7, kind = -7;
        EffRack* rack = part->locateEffectSlot(c.id, &unit, &unitIndex, &index, &kind);
        EXPECT_EQ(kind, c.kind) << "id " << c.id;
        EXPECT_EQ(unit, nullptr) << "empty slots have no unit, id " << c.id;
        // Outside the racks only the kind, the null unit and the null return are checked.
        if (c.kind < 0)
        {
            EXPECT_EQ(rack, nullptr);
            continue;
        }
        EffRack* expected = c.kind == 0
                                ? &part->getPartRack()
                                : (c.kind == 1 ? &part->getAuxRack() : &part->getLayer(c.kind - 2).getRack());
        EXPECT_EQ(rack, expected) << "id " << c.id;
        EXPECT_EQ(unitIndex, c.unit) << "id " << c.id;
        EXPECT_EQ(index, c.index) << "id " << c.id;
    }
    // Each output pointer may be null when the caller wants only the rack.
    EXPECT_EQ(part->locateEffectSlot(2352, nullptr, nullptr, nullptr, nullptr), &part->getPartRack());
}

TEST(PresetLoaders, MissingTruncatedOrForeignFilesChangeNothing)
{
    auto part = makePresetPart();
    const std::string folder = presetFolder();
    // A recognisable mask, to show that loaders put it back on success and on failure alike.
    part->setLoadMask(0x400);
    for (const Loader& loader : kLoaders)
    {
        const std::string whole = sampleDocument(loader.root);
        const std::string truncated = folder + "/truncated.xml", foreign = folder + "/foreign.xml";
        // Half the document has an opening root tag but no closing one, so it cannot parse as a
        // whole.
        writeFile(truncated, whole.substr(0, whole.size() / 2));
        // Well formed and with the same attributes, so only the root's name can cause the refusal.
        writeFile(foreign, sampleDocument("KestrinPart"));
        // Taken anew for each loader, because the good file of the loader before has changed
        // parameters.
        const std::vector<float> before = snapshotParameters(*part);
        for (const std::string& path : {folder + "/missing.xml", truncated, foreign})
        {
            EXPECT_EQ(loader.load(*part, path.c_str()), 0) << loader.name << ": " << path;
            EXPECT_EQ(snapshotParameters(*part), before) << loader.name << ": " << path;
            EXPECT_EQ(part->getLoadMask(), 0x400) << loader.name;
        }
        // The same document under the right root is read, with the load mask restored after it.
        const std::string good = folder + "/good.xml";
        writeFile(good, whole);
        EXPECT_EQ(loader.load(*part, good.c_str()), 1) << loader.name;
        EXPECT_EQ(part->getLoadMask(), 0x400) << loader.name;
    }
    EXPECT_EQ(part->loadEnvelopeText(kLayer1 + 166, "<ENV c=\"3\""), 0);
    EXPECT_EQ(part->loadGranularityText(2, "<Granularity gran=\"3f000000\" />"), 1);
    // Layers count from 0 to 3, so 4 is refused while 2 above is accepted.
    EXPECT_EQ(part->loadGranularityText(4, "<Granularity gran=\"3f000000\" />"), 0);
    EXPECT_EQ(part->loadEnvelopePreset(12345, (folder + "/good.xml").c_str()), 0);
}

TEST(PresetLoaders, EffectPresetReachesTheRackUnit)
{
    auto part = makePresetPart();
    const std::string path = presetFolder() + "/unit.xml";
    writeFile(
        path,
        "<TESSELEffect Type=\"Preset Test 3\" P0=\"3e800000\" P3=\"3f400000\" Active=\"3f800000\" />\n");
    // Within a slot, offset 0 holds the type, 1 the active switch, and P0 starts at 2.
    const int slot2 = kPartRackBase + 2 * 17;
    ASSERT_EQ(part->loadEffectPreset(path.c_str(), slot2, 0, 0), 1);
    // The document names its type by text, and "Preset Test 3" is registered as the third test
    // type, 103.
    EXPECT_EQ(paramToInt(part->getParameter(slot2)), kTestEffectType + 2);
    EXPECT_EQ(part->getParameter(slot2 + 1), 1.0f);
    EXPECT_EQ(part->getParameter(slot2 + 2 + 3), 0.75f);
    // P4 is absent from the document and reads as 0.
    EXPECT_EQ(part->getParameter(slot2 + 2 + 4), 0.0f);

    EffRack& rack = part->getPartRack();
    EXPECT_EQ(rack.getSlotType(2), kTestEffectType + 2);
    ASSERT_NE(rack.getUnit(2), nullptr);
    // The unit must hold the values too, not just the part's parameters: 3e800000 is 0.25.
    EXPECT_EQ(rack.getUnit(2)->getParameter(0), 0.25f);
    EXPECT_EQ(rack.getUnit(2)->getParameter(3), 0.75f);
    // The neighbouring slot stays empty.
    EXPECT_EQ(rack.getSlotType(1), 0);
}

TEST(PresetLoaders, EnvelopeStagesSummaryAndReshape)
{
    auto part = makePresetPart();
    const int amp = kLayer1 + 166;
    MultiModeEnvelopeInitializer shape;
    // Four segments need five points, 0 to 4, with times counted from the envelope's start.
    shape.setPointCount(4);
    const float times[] = {0.0f, 0.5f, 1.0f, 3.0f, 4.0f};
    const float levels[] = {0.0f, 1.0f, 0.8f, 0.6f, 0.0f};
    for (int i = 0; i <= 4; ++i)
    {
        shape.times[i] = times[i];
        shape.levels[i] = levels[i];
        shape.curves[i] = 0.1f * static_cast<float>(i + 1);
        shape.shapes[i] = i;
    }
    part->setEnvelopeShape(amp, shape);

    float a, h, d, s, r;
    part->summarizeEnvelope(amp, a, h, d, s, r);
    // Each summary time is the square root of five times its segment's length: the attack of 0.5
    // gives sqrt(2.5), about 1.58, and the decay from 1.0 to 3.0 gives sqrt(10), about 3.16.
    EXPECT_FLOAT_EQ(a, std::sqrt(5.0f * 0.5f));
    EXPECT_FLOAT_EQ(h, std::sqrt(5.0f * 0.5f));
    EXPECT_FLOAT_EQ(d, std::sqrt(5.0f * 2.0f));
    // The sustain is a plain level, that of point 3, without the square root.
    EXPECT_FLOAT_EQ(s, 0.6f);
    EXPECT_FLOAT_EQ(r, std::sqrt(5.0f * 1.0f));

    MultiModeEnvelopeInitializer out;
    // Operation 3 halves all times, so the end moves from 4 to 2; operation 2 below doubles them
    // back.
    EXPECT_EQ(part->reshapeEnvelope(amp, 3, 0, 0, 0, 0, 0, 0), 1);
    ASSERT_TRUE(part->getEnvelopeStages(amp, out));
    EXPECT_FLOAT_EQ(out.getTime(4), 2.0f);
    EXPECT_FLOAT_EQ(out.getTime(1), 0.25f);
    part->reshapeEnvelope(amp, 2, 0, 0, 0, 0, 0, 0);
    part->getEnvelopeStages(amp, out);
    EXPECT_FLOAT_EQ(out.getTime(4), 4.0f);

    // Operation 0 appends a copy of the envelope, turning 4 segments into 8. The copy's points 1
    // to 4 become 5 to 8, as point 4 serves as the join, while its segments 0 to 3 become 4 to 7.
    part->reshapeEnvelope(amp, 0, 0, 0, 0, 0, 0, 0);
    part->getEnvelopeStages(amp, out);
    ASSERT_EQ(out.segmentCount, 8);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(out.getLevel(5 + j), levels[1 + j]) << j;
        EXPECT_EQ(out.getCurve(4 + j), out.getCurve(j)) << j;
        EXPECT_EQ(out.getShape(4 + j), j) << j;
    }
    // Operation 1 undoes the doubling by keeping half of the segments.
    part->reshapeEnvelope(amp, 1, 0, 0, 0, 0, 0, 0);
    part->getEnvelopeStages(amp, out);
    EXPECT_EQ(out.segmentCount, 4);

    // Operation 4 edits one point. Passing point 2's present time back leaves it in place while
    // level, curve and shape change.
    part->reshapeEnvelope(amp, 4, 2, 0.3f, out.getTime(2), 0.7f, 5, 0);
    part->getEnvelopeStages(amp, out);
    EXPECT_FLOAT_EQ(out.getLevel(2), 0.3f);
    EXPECT_FLOAT_EQ(out.getCurve(2), 0.7f);
    EXPECT_EQ(out.getShape(2), 5);

    // Every envelope the part has is found by its base; other ids have none.
    for (int base : {7 + 166, 7 + 270, 7 + 379, 1273 + 166, 2298, 2716, 2716 + 37 * 4})
        EXPECT_TRUE(part->getEnvelopeStages(base, out)) << base;
    // Near misses: a layer's own base, ids one past an envelope's base, and the block after the
    // fifth of those spaced 37 apart from 2716.
    for (int base : {7, 7 + 167, 2299, 2716 + 37 * 5})
        EXPECT_FALSE(part->getEnvelopeStages(base, out)) << base;
}

TEST(PresetLoaders, EnvelopeTextReplacesOnlyThatEnvelope)
{
    auto part = makePresetPart();
    const int filter = kLayerBase + 270;
    MultiModeEnvelopeInitializer before;
    // The second layer's envelope at the same offset, kept to show that the load does not spill
    // into it.
    part->getEnvelopeStages(kLayer1 + 270, before);
    XjString text;
    part->writeEnvelopePreset(filter, text);
    // The count of 3 is in segments, so four points follow. Their times are 0, 0.25, 0.5 and 0.75.
    const std::string document = "<ENV c=\"3\" pan=\"0\" zoom=\"0\" >\n"
                                 "<p l=\"00000000\" t=\"00000000\" s=\"0\" c=\"3f000000\" />\n"
                                 "<p l=\"3f800000\" t=\"3e800000\" s=\"0\" c=\"3f000000\" />\n"
                                 "<p l=\"3f000000\" t=\"3f000000\" s=\"0\" c=\"3f000000\" />\n"
                                 "<p l=\"00000000\" t=\"3f400000\" s=\"0\" c=\"3f000000\" />\n</ENV>\n";
    ASSERT_EQ(part->loadEnvelopeText(filter, document.c_str()), 1);
    MultiModeEnvelopeInitializer after;
    part->getEnvelopeStages(filter, after);
    EXPECT_EQ(after.segmentCount, 3);
    EXPECT_FLOAT_EQ(after.getTime(3), 0.75f);
    EXPECT_FLOAT_EQ(after.getLevel(2), 0.5f);
    MultiModeEnvelopeInitializer other;
    part->getEnvelopeStages(kLayer1 + 270, other);
    EXPECT_EQ(other.segmentCount, before.segmentCount);
    EXPECT_EQ(other.getTime(other.segmentCount), before.getTime(before.segmentCount));
}

TEST(PresetLoaders, TriggerClassFollowsTrigModeAndHeldNotes)
{
    auto part = makePresetPart();
    const int base = 2298;
    // With no key held, mode 2 alone gives class 2 and the others give 1.
    const struct
    {
        int mode, expected;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 1}};
    for (const auto& c : cases)
    {
        part->setParameter(base + 12, intToParam(c.mode));
        EXPECT_EQ(part->envelopeTriggerClass(base), c.expected) << "mode " << c.mode;
    }

    // Modes 1 to 3 wait while a key is held.
    part->setParameter(kLayerBase + 196, 1.0f);
    XjLayeredNote* note = part->startNote(60, 100, 0, 0);
    ASSERT_NE(note, nullptr);
    for (int mode : {1, 2, 3})
    {
        part->setParameter(base + 12, intToParam(mode));
        EXPECT_EQ(part->envelopeTriggerClass(base), 0) << "mode " << mode;
    }
    // Mode 4 ignores held keys, so its class is the same as with none.
    part->setParameter(base + 12, intToParam(4));
    EXPECT_EQ(part->envelopeTriggerClass(base), 1);
    // The release alone ends the wait: no audio is rendered before mode 2 gives class 2 again.
    part->releaseNote(*note, 0);
    part->setParameter(base + 12, intToParam(2));
    EXPECT_EQ(part->envelopeTriggerClass(base), 2);
}

TEST(PresetLoaders, BundleArchivesFolderIsBelowTheWavetables)
{
    auto part = makePresetPart();
    XjString path;
    part->getBundleArchivesFolder(path);
    EXPECT_EQ(std::string(path.getText()), dataFolderOf(*part) + "Wavetables/~BundleArchives");
}

namespace
{
/** A part whose envelope trims are modulation targets (registered again when the part already has them). */
class TrimmedPart : public SynthEngine
{
public:
    TrimmedPart() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 6) {}
    void registerTrims(int base)
    {
        // Offsets 24 to 28 are the trims for attack, hold, decay, sustain level and release, in
        // that order.
        for (int k = 24; k <= 28; ++k)
            registerModulationTarget(nullptr, base + k, 0);
    }
};
} // namespace

TEST(PresetLoaders, BuildEnvelopeAppliesTheLayerTrims)
{
    // This part is not made by makePresetPart, so the test effect types are registered here.
    registerTestEffectTypes();
    auto part = std::make_unique<TrimmedPart>();
    const int amp = kLayer1 + 166;
    part->registerTrims(amp);
    MultiModeEnvelopeInitializer shape;
    shape.setPointCount(4);
    const float times[] = {0.0f, 0.1f, 0.2f, 0.5f, 0.8f};
    for (int i = 0; i <= 4; ++i)
    {
        shape.times[i] = times[i];
        shape.levels[i] = i == 3 ? 0.8f : 1.0f;
    }
    part->setEnvelopeShape(amp, shape);
    ModMatrix& matrix = part->getModMatrix();
    // Sets all five trims on each call, so no value lingers from the call before, then builds into
    // a fresh initializer.
    const auto trims = [&](float a, float h, float s, float z, float r)
    {
        const float values[] = {a, h, s, z, r};
        for (int k = 0; k < 5; ++k)
            matrix.setTargetBase(amp + 24 + k, values[k]);
        MultiModeEnvelopeInitializer out;
        part->buildEnvelope(out, amp, 0, 120.0f, 1.0f, 0);
        return out;
    };

    // The sustain trim multiplies the level, so its neutral value is 1; the time trims take a
    // share away, so theirs is 0.
    MultiModeEnvelopeInitializer out = trims(0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    for (int i = 0; i <= 4; ++i)
        EXPECT_FLOAT_EQ(out.getTime(i), times[i]) << "neutral trims keep point " << i;

    out = trims(0.5f, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(out.getTime(1), 0.05f);
    // Shortening the attack moves point 1 alone; point 2 keeps its time.
    EXPECT_FLOAT_EQ(out.getTime(2), 0.2f);

    out = trims(0.5f, 0.5f, 0.5f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(out.getTime(2), 0.1f);
    // The decay of 0.3 is halved and starts from the moved point 2: 0.1 + 0.15 = 0.25.
    EXPECT_FLOAT_EQ(out.getTime(3), 0.1f + 0.5f * 0.3f);
    // The stored level 0.8 times the trim 0.5.
    EXPECT_FLOAT_EQ(out.getLevel(3), 0.4f);
    EXPECT_FLOAT_EQ(out.getTime(4), 0.8f) << "no release trim: the last point stays";
    out = trims(0.0f, 0.0f, 0.0f, 1.0f, 0.5f);
    // The release runs from 0.5 to 0.8; half of it is left, so the end is 0.65.
    EXPECT_FLOAT_EQ(out.getTime(4), 0.5f + 0.5f * 0.3f);

    // A full release trim leaves the amplitude envelope its shortest release.
    out = trims(0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(out.getTime(4), 0.5f + 0.00008f);

    MultiModeEnvelopeInitializer stored;
    part->getEnvelopeStages(amp, stored);
    EXPECT_FLOAT_EQ(stored.getTime(1), 0.1f) << "the layer's own list is not changed";
}

TEST(PresetLoaders, BuildEnvelopeFromParametersAndModEnvelopes)
{
    auto part = makePresetPart();
    const int base = 2169; // any block that is not an envelope of the part
    // Even offsets hold the nine levels, so level i is 0.1 + 0.1 * i before scaling.
    for (int k = 0; k <= 16; k += 2)
        part->setParameter(base + k, 0.1f + 0.05f * static_cast<float>(k));
    // Odd offsets from 3 hold positions, not lengths. Squares make each segment longer than the
    // last, so a mixed-up index shows.
    for (int i = 1; i <= 8; ++i)
        part->setParameter(base + 1 + 2 * i, 0.001f * static_cast<float>(i * i));
    // Eight curve values follow at offsets 18 to 25, one per segment.
    for (int i = 0; i < 8; ++i)
        part->setParameter(base + 18 + i, intToParam(i + 1));
    MultiModeEnvelopeInitializer out;
    part->buildEnvelope(out, base, 0, 120.0f, 0.5f, 1);
    ASSERT_EQ(out.segmentCount, 8);
    EXPECT_EQ(out.mode, 1);
    // About 2205000 per parameter unit: position 0.001 becomes 2205 and 0.004 becomes 8820, so the
    // second segment is 6615 long.
    const double perUnit = 6000.0005 * 44100.0 / 120.0;
    int previous = 0;
    for (int i = 1; i <= 8; ++i)
    {
        EXPECT_FLOAT_EQ(out.getLevel(i), 0.5f * (0.1f + 0.1f * static_cast<float>(i))) << i;
        // Positions are truncated before they are subtracted, so the lengths add up to the last
        // position without drift.
        const int position =
            static_cast<int>(part->getParameter(base + 1 + 2 * i) * static_cast<float>(perUnit));
        EXPECT_EQ(out.getLength(i - 1), position - previous) << i;
        EXPECT_FLOAT_EQ(out.getCurve(i - 1), static_cast<float>(i)) << i;
        previous = position;
    }

    MultiModeEnvelopeInitializer shape;
    shape.setPointCount(5);
    shape.times[5] = 0.9f;
    part->setEnvelopeShape(2716, shape);
    // At an id that is an envelope of the part, the build takes the stored points, here five
    // segments ending at 0.9, instead of reading a parameter block.
    part->buildEnvelope(out, 2716, 0, 120.0f, 1.0f, 0);
    EXPECT_EQ(out.segmentCount, 5);
    EXPECT_FLOAT_EQ(out.getTime(5), 0.9f);
}
