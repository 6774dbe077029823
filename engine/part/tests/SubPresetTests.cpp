/*
 * Saves pieces of a SynthEngine's state as small preset documents, loads them into a second engine
 * and compares the two by exact value. A table holds the prepare, save, load and compare steps for
 * each kind of document, and one test runs them in that order with a new source and target per
 * row. Several rows load into a different layer from the one saved, so a document must not depend
 * on where it came from. The other tests cover document text, failing saves, out-of-range layers
 * and the voice module, which carries a layer and its modulation routes.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/PresetDocument.h"
#include "engine/part/VelocityCurve.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/part/tests/PresetTestSupport.h"

#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
// Id of a layer's first parameter. SynthEngineTests pins the bases at 7, 429, 851 and 1273, so
// layer 2 gives 7 + 2 * 422 = 851.
int layerBase(int layer)
{
    return kLayerBase + kLayerStride * layer;
}

/** Distinct values on a run of ids; the first id of each listed effect slot gets a registered type. */
void fill(SynthEngine& part, int first, int count, int seed, std::initializer_list<int> typeIds = {})
{
    // Filler goes in first: the listed type ids lie inside the run and must end up holding a type.
    // Types cycle through four values, so the four slots of a rack all differ.
    for (int id = first; id < first + count; ++id)
        part.setParameter(id, distinctValue(id, seed));
    int k = 0;
    for (int id : typeIds)
        part.setParameter(id, intToParam(kTestEffectType + (k++ % 4)));
}

// Compares by offset, so the two runs may start at different ids. There is no tolerance: a
// document has to bring back exactly the same float.
void expectSameRun(SynthEngine& a, int fromA, SynthEngine& b, int fromB, int count, const char* what)
{
    for (int k = 0; k < count; ++k)
        EXPECT_EQ(b.getParameter(fromB + k), a.getParameter(fromA + k)) << what << ", index " << k;
}

// Compares the stages as read back from both engines, which may hold them at different bases. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void expectSameStages(SynthEngine& a, int baseA, SynthEngine& b, int baseB, const char* what)
{
    MultiModeEnvelopeInitializer x, y;
    ASSERT_TRUE(a.getEnvelopeStages(baseA, x));
    ASSERT_TRUE(b.getEnvelopeStages(baseB, y));
    // Has to match before the loop, which uses x's count to index y as well.
    ASSERT_EQ(y.segmentCount, x.segmentCount) << what;
    // Inclusive end: a count of 5 compares points 0 to 5.
    for (int i = 0; i <= x.segmentCount; ++i)
    {
        EXPECT_EQ(y.getLevel(i), x.getLevel(i)) << what << " point " << i;
        EXPECT_EQ(y.getTime(i), x.getTime(i)) << what << " point " << i;
        EXPECT_EQ(y.getShape(i), x.getShape(i)) << what << " point " << i;
        EXPECT_EQ(y.getCurve(i), x.getCurve(i)) << what << " point " << i;
    }
}

// Installs an envelope whose values change from point to point, so a dropped or swapped point
// shows up. It fills points + 1 entries, to suit the inclusive loop in expectSameStages.
void setShape(SynthEngine& part, int base, int points)
{
    MultiModeEnvelopeInitializer shape;
    shape.setPointCount(points);
    for (int i = 0; i <= points; ++i)
    {
        shape.levels[i] = distinctValue(base + i, 5);
        // The quadratic term makes the gaps uneven while the times still rise: 0, 0.06, 0.14, 0.24
        // for points 0 to 3.
        shape.times[i] = 0.05f * static_cast<float>(i) + 0.01f * static_cast<float>(i * i);
        shape.curves[i] = 0.2f + 0.1f * static_cast<float>(i);
        shape.shapes[i] = i % 3;
    }
    part.setEnvelopeShape(base, shape);
}

// Writes headerless mono 32-bit floats, 262144 samples or 1 MiB. At 44100 Hz this sine has a
// period of exactly 4096 samples, so the file holds 64 whole cycles. sox must be on the search
// path; its error output is dropped, so a missing tool shows just as a non-zero status.
void makeSine(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    const std::string command = "sox -r 44100 -n -c 1 -b 32 -e floating-point -t raw -L '" + path +
                                "' synth 262144s sine 10.7666015625 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// One row of the round-trip table. prepare and save act on the source engine, load acts on the
// target, and compare takes the source first and the target second.
struct Kind
{
    // Used in the failure trace and also as the file name, so it has to be unique in the table.
    const char* name;
    // Root element that the saved text must open and close with. Rows can share one: both envelope
    // rows use ENV.
    const char* root;
    std::function<void(SynthEngine&)> prepare;
    std::function<void(SynthEngine&, const char*)> save;
    std::function<void(SynthEngine&, const char*)> load;
    std::function<void(SynthEngine&, SynthEngine&)> compare;
};

// Filter-module bases of two layers: 1273 + 300 = 1573 and 429 + 300 = 729. Rows that save at one
// and load at the other test relocation as well as format.
const int kFilter3 = layerBase(3) + 300;
const int kFilter1 = layerBase(1) + 300;

// An effect slot is 17 ids wide, so a rack of four takes 68 ids, with slots at 0, 17, 34 and 51.
// The unit row uses the second slot, so ignoring the slot id would be noticed. The mod envelope
// row saves at 2716 + 74 = 2790 and loads into layer 0's amp envelope at 7 + 166 = 173, as both
// use the same document format.
const Kind kKinds[] = {
    {"effect unit", "TESSELEffect",
     [](SynthEngine& p) { fill(p, kPartRackBase + 17, 17, 1, {kPartRackBase + 17}); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.saveEffectPreset(f, kPartRackBase + 17), 1); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.loadEffectPreset(f, kPartRackBase + 17, 0, 0), 1); },
     [](SynthEngine& a, SynthEngine& b)
     { expectSameRun(a, kPartRackBase + 17, b, kPartRackBase + 17, 17, "unit"); }},
    {"effect rack", "TESSELEffectRack",
     [](SynthEngine& p) {
         fill(p, kAuxRackBase, 68, 2,
              {kAuxRackBase, kAuxRackBase + 17, kAuxRackBase + 34, kAuxRackBase + 51});
     },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.saveEffectRackPreset(f, kAuxRackBase), 1); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.loadEffectRackPreset(f, kAuxRackBase, 0), 1); },
     [](SynthEngine& a, SynthEngine& b) { expectSameRun(a, kAuxRackBase, b, kAuxRackBase, 68, "rack"); }},
    {"layer envelope", "ENV", [](SynthEngine& p) { setShape(p, layerBase(2) + 270, 6); },
     [](SynthEngine& p, const char* f) { p.saveEnvelopePreset(layerBase(2) + 270, f); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.loadEnvelopePreset(layerBase(2) + 270, f), 1); },
     [](SynthEngine& a, SynthEngine& b)
     { expectSameStages(a, layerBase(2) + 270, b, layerBase(2) + 270, "filter env"); }},
    {"mod envelope", "ENV", [](SynthEngine& p) { setShape(p, 2716 + 37 * 2, 5); },
     [](SynthEngine& p, const char* f) { p.saveEnvelopePreset(2716 + 37 * 2, f); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.loadEnvelopePreset(layerBase(0) + 166, f), 1); },
     [](SynthEngine& a, SynthEngine& b)
     { expectSameStages(a, 2716 + 37 * 2, b, layerBase(0) + 166, "into amp env"); }},
    {"filter module", "FilterModule",
     [](SynthEngine& p)
     {
         fill(p, kFilter3, 78, 3, {kFilter3 + 24, kFilter3 + 42, kFilter3 + 60});
         // The quotes in the name check that such characters survive the trip through the
         // document.
         p.setStringParameter(kFilter3 + 10, "Bright \"Comb\"");
     },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(SynthEngine::saveFilterModulePreset(kFilter3, f, p), 1); },
     [](SynthEngine& p, const char* f)
     { EXPECT_EQ(SynthEngine::loadFilterModulePreset(kFilter1, f, p, 0), 1); },
     [](SynthEngine& a, SynthEngine& b)
     {
         // The effect slots start 18 ids apart but are 17 wide. Offsets 41, 59 and 77 therefore
         // belong to no slot and are not compared, although prepare filled them.
         expectSameRun(a, kFilter3, b, kFilter1, 24, "module");
         expectSameRun(a, kFilter3 + 24, b, kFilter1 + 24, 17, "DIST");
         expectSameRun(a, kFilter3 + 42, b, kFilter1 + 42, 17, "EQ12");
         expectSameRun(a, kFilter3 + 60, b, kFilter1 + 60, 17, "EQ2");
         EXPECT_STREQ(b.getStringParameter(kFilter1 + 10), "Bright \"Comb\"");
     }},
    {"filter distortion", "TESSELEffect", [](SynthEngine& p) { fill(p, kFilter3 + 24, 17, 4); },
     [](SynthEngine& p, const char* f)
     { EXPECT_EQ(SynthEngine::saveFlameDistortionPreset(kFilter3, f, p), 1); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.loadEffectPreset(f, kFilter3 + 24, 0, 0), 1); },
     [](SynthEngine& a, SynthEngine& b)
     { expectSameRun(a, kFilter3 + 25, b, kFilter3 + 25, 16, "distortion"); }},
    {"filter graphic EQ", "TESSELEffect", [](SynthEngine& p) { fill(p, kFilter3 + 42, 17, 5); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(SynthEngine::saveGraphicEqPreset(kFilter3, f, p), 1); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.loadEffectPreset(f, kFilter1 + 42, 0, 0), 1); },
     [](SynthEngine& a, SynthEngine& b)
     { expectSameRun(a, kFilter3 + 43, b, kFilter1 + 43, 16, "graphic EQ"); }},
    {"filter two-band EQ", "TESSELEffect", [](SynthEngine& p) { fill(p, kFilter3 + 60, 17, 6); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(SynthEngine::saveTwoBandEqPreset(kFilter3, f, p), 1); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.loadEffectPreset(f, kFilter3 + 60, 0, 0), 1); },
     [](SynthEngine& a, SynthEngine& b)
     { expectSameRun(a, kFilter3 + 61, b, kFilter3 + 61, 16, "two-band EQ"); }},
    {"granularity", "Granularity",
     [](SynthEngine& p)
     {
         // Offset 163 is index 13 of this run, so the stepped value has to be set after the
         // filler.
         fill(p, layerBase(1) + 150, 15, 7);
         p.setParameter(layerBase(1) + 163, intToParam(3)); // "eiFrLoc" is stepped
     },
     [](SynthEngine& p, const char* f) { p.saveGranularityPreset(1, f); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.loadGranularityPreset(3, f), 1); },
     [](SynthEngine& a, SynthEngine& b)
     { expectSameRun(a, layerBase(1) + 150, b, layerBase(3) + 150, 15, "granular"); }},
    {"wavetable", "MorphableTableOfWaveforms",
     [](SynthEngine& p)
     {
         const std::string folder = dataFolderOf(p) + "Wavetables/Round/Trip/";
         makeSine(folder + "a.stmwf");
         // Without overwrite_existing, copy_file throws when b.stmwf is left from an earlier run.
         fs::copy_file(folder + "a.stmwf", folder + "b.stmwf", fs::copy_options::overwrite_existing);
         ASSERT_EQ(p.loadWaveformFile(0, 0, "Round/Trip/a.stmwf", -1), 1);
         ASSERT_EQ(p.loadWaveformFile(0, 1, "Round/Trip/b.stmwf", -1), 1);
     },
     [](SynthEngine& p, const char* f) { p.saveWavetablePreset(0, f); },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.loadWavetablePreset(2, f), 1); },
     [](SynthEngine&, SynthEngine& b)
     {
         // The source engine is not needed here: the expected names are the paths given in
         // prepare. The count is asserted first because entry 1 is read next. Loading must also
         // set the first parameter of layer 2.
         MorphableTableOfWaveforms& table = *b.getWaveformTable(2, -1);
         ASSERT_EQ(table.getCount(), 2);
         XjString name;
         table.getEntry(1)->getName(name);
         EXPECT_STREQ(name.getText(), "Round/Trip/b.stmwf");
         EXPECT_EQ(paramToInt(b.getParameter(layerBase(2))), 8000);
     }},
    {"velocity curve", "VelocityCurve",
     [](SynthEngine& p)
     {
         fill(p, VelocityCurve::kXId, 4, 8);
         p.setStringParameter(SynthEngine::kVelocityCurveNameId, "Soft Touch");
     },
     [](SynthEngine& p, const char* f) { EXPECT_EQ(p.saveVelocityCurvePreset(f, true), 1); },
     [](SynthEngine& p, const char* f)
     {
         // The callback does the reading, with the same name flag as the save, and its 1 is the
         // result expected back from readFile.
         EXPECT_EQ(PresetDocument::readFile(p, f, "VelocityCurve",
                                            [&](ArchiveElement& root)
                                            {
                                                p.archiveVelocityCurve(root, false, true);
                                                return 1;
                                            }),
                   1);
     },
     [](SynthEngine& a, SynthEngine& b)
     {
         expectSameRun(a, VelocityCurve::kXId, b, VelocityCurve::kXId, 4, "curve");
         EXPECT_STREQ(b.getStringParameter(SynthEngine::kVelocityCurveNameId), "Soft Touch");
     }},
};
} // namespace

// Each row gets its own pair of engines, so nothing set for one kind reaches the next, and the
// target starts without the prepared values.
TEST(SubPresets, EveryKindRoundTripsThroughItsOwnDocument)
{
    const std::string folder = makeTempFolder("sub-presets");
    for (const Kind& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        auto source = makePresetPart();
        kind.prepare(*source);
        const std::string path = folder + "/" + kind.name + ".preset";
        kind.save(*source, path.c_str());
        const std::string text = readFile(path);
        // Searching backwards from position 0 can match only at the start of the text. The blank
        // after the root name keeps TESSELEffectRack from passing as TESSELEffect.
        EXPECT_EQ(text.rfind(std::string("<") + kind.root + " ", 0), 0u)
            << "no declaration line: " << text.substr(0, 40);
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_NE(text.find(std::string("</") + kind.root + ">"), std::string::npos);

        auto target = makePresetPart();
        kind.load(*target, path.c_str());
        kind.compare(*source, *target);
        EXPECT_EQ(target->getLoadMask(), 0) << "the load mask is restored";
    }
}

// Checks how a slot's 17 ids map to attributes: the first to Type, the second to Active and the
// other fifteen to P0 to P14. P14 is thus at first + 16.
TEST(SubPresets, FixedEffectPresetHoldsTheSlotValuesOfItsModule)
{
    auto part = makePresetPart();
    // Layer 1's filter module is at 7 + 422 + 300 = 729, and its distortion slot 24 further on, at
    // 753. The writer below takes the module base, not the slot id.
    const int first = 7 + 422 + 300 + 24;
    // The filler also lands on the slot's first id, yet the document must still name the fixed
    // type. This is why the three fixed-effect rows in the table compare 16 ids, starting from the
    // second.
    fill(*part, first, 17, 9);
    XjString text;
    SynthEngine::writeFlameDistortionPreset(7 + 422 + 300, text, *part);
    const std::vector<std::string> names = rootAttributeNames(text.getText());
    ASSERT_EQ(names.size(), 17u);
    EXPECT_EQ(names[0], "Type");
    EXPECT_EQ(names[1], "Active");
    EXPECT_EQ(names[2], "P0");
    EXPECT_EQ(names[16], "P14");

    // text is written again below while this archive is still in scope, so the archive gets its
    // own copy.
    XjString copy(text);
    ObjectArchive archive(&copy);
    ArchiveElement document, root;
    ASSERT_TRUE(archive.openForRead(document));
    ASSERT_TRUE(document.nextChild(root));
    XjString type;
    root.getAttribute("Type", type);
    EXPECT_STREQ(type.getText(), "Zudor Uravaduriz");
    float value = 0.0f;
    ASSERT_TRUE(root.getFloat("Active", value));
    EXPECT_EQ(value, part->getParameter(first + 1));
    ASSERT_TRUE(root.getFloat("P14", value));
    EXPECT_EQ(value, part->getParameter(first + 16));

    SynthEngine::writeGraphicEqPreset(7 + 300, text, *part);
    EXPECT_NE(std::string(text.getText()).find("Type=\"Graphic 12-Band EQ\""), std::string::npos);
    SynthEngine::writeTwoBandEqPreset(7 + 300, text, *part);
    EXPECT_NE(std::string(text.getText()).find("Type=\"2-Band EQ\""), std::string::npos);
}

// With the flag off, the VCname attribute must be absent, not just empty.
TEST(SubPresets, VelocityCurveNameOnlyWhenAsked)
{
    auto part = makePresetPart();
    part->setStringParameter(SynthEngine::kVelocityCurveNameId, "Named");
    const std::string folder = makeTempFolder("velocity");
    ASSERT_EQ(part->saveVelocityCurvePreset((folder + "/plain.velcrv").c_str(), false), 1);
    EXPECT_EQ(readFile(folder + "/plain.velcrv").find("VCname"), std::string::npos);
    ASSERT_EQ(part->saveVelocityCurvePreset((folder + "/named.velcrv").c_str(), true), 1);
    EXPECT_NE(readFile(folder + "/named.velcrv").find("VCname=\"Named\""), std::string::npos);
}

// A save has to replace the old file whole and leave nothing beside it. One that cannot be done
// returns 0 or false and leaves no file at the path.
TEST(SubPresets, SavesAreAtomicAndReportFailure)
{
    auto part = makePresetPart();
    const std::string folder = makeTempFolder("atomic");
    const std::string path = folder + "/rack.preset";
    writeFile(path, "old contents");
    ASSERT_EQ(part->saveEffectRackPreset(path.c_str(), kPartRackBase), 1);
    EXPECT_EQ(readFile(path).rfind("<TESSELEffectRack", 0), 0u);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file is left behind";

    // The parent folders do not exist, and a save is expected to fail rather than create them.
    const std::string nowhere = folder + "/missing/folder/x.preset";
    EXPECT_EQ(part->saveEffectPreset(nowhere.c_str(), kPartRackBase), 0);
    EXPECT_EQ(SynthEngine::saveFilterModulePreset(7 + 300, nowhere.c_str(), *part), 0);
    EXPECT_FALSE(part->saveVoiceModule(0, nowhere.c_str()));
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(part->saveEffectPreset(nullptr, kPartRackBase), 0);
}

// Layers run from 0 to 3, so 4 is the first index out of range. The writer must clear the text it
// is given, which is why the text starts out non-empty.
TEST(SubPresets, VoiceModuleOfLayerFourIsEmpty)
{
    auto part = makePresetPart();
    XjString text("stale");
    part->writeVoiceModule(4, text);
    EXPECT_EQ(text.getLength(), 0u);
    const std::string path = makeTempFolder("voice4") + "/v.voice";
    EXPECT_FALSE(part->saveVoiceModule(4, path.c_str()));
    EXPECT_FALSE(fs::exists(path));
    part->writeGranularityPreset(4, text);
    EXPECT_EQ(text.getLength(), 0u);
}

// Carries layer 0 to layer 2 through a file, from base 7 to base 851, then checks that input which
// cannot be used changes no parameter.
TEST(SubPresets, VoiceModuleMovesALayer)
{
    auto source = makePresetPart();
    const int from = layerBase(0), to = layerBase(2);
    // Oscillator, filter-module and wave-shaper values, the amp envelope's speed and the sound-source block.
    const int offsets[] = {2, 3, 6, 7, 11, 14, 15, 300, 302, 303, 304, 311, 409, 411, 413, 166 + 8};
    for (int k : offsets)
        source->setParameter(from + k, distinctValue(from + k, 11));
    // Sound-source values are numbered in blocks of 34 per layer, so layer 2's block starts 68 ids
    // after this one.
    fill(*source, kMultisampleBase, 20, 12);
    setShape(*source, from + 166, 5);
    XjString text;
    source->writeVoiceModule(0, text);
    const std::vector<std::string> children = rootChildNames(text.getText());
    EXPECT_EQ(children, (std::vector<std::string>{"VOICE", "MMVS", "MULTISAMPLE"}));
    EXPECT_TRUE(rootAttributeNames(text.getText()).empty());

    const std::string path = makeTempFolder("voice") + "/layer.voice";
    ASSERT_TRUE(source->saveVoiceModule(0, path.c_str()));
    auto target = makePresetPart();
    // Taken before the load to show later that the target's layer 0, ids 7 to 428, did not change.
    // The vector index is the parameter id.
    const std::vector<float> before = snapshotParameters(*target);
    target->loadVoiceModuleFile(2, path.c_str());
    for (int k : offsets)
        EXPECT_EQ(target->getParameter(to + k), source->getParameter(from + k)) << "layer offset " << k;
    for (int k = 0; k < 20; ++k)
    {
        if (k % 5 != 4) // the four slot groups leave every fifth index unused
        {
            EXPECT_EQ(target->getParameter(kMultisampleBase + 2 * 34 + k),
                      source->getParameter(kMultisampleBase + k))
                << "sound source, index " << k;
        }
    }
    expectSameStages(*source, from + 166, *target, to + 166, "amp envelope");
    for (int id = from; id < from + kLayerStride; ++id)
        EXPECT_EQ(target->getParameter(id), before[id]) << "layer 0 untouched, id " << id;
    // Unlike the sub-preset loads above, which restore the mask to 0, this one leaves it set, with
    // just bits 28 and 29 clear.
    EXPECT_EQ(target->getLoadMask(), static_cast<int>(0xCFFFFFFFu));
    EXPECT_FALSE(target->isLoading());

    // A document of another root leaves the layer alone, but the mask is set all the same.
    auto other = makePresetPart();
    const std::vector<float> untouched = snapshotParameters(*other);
    // Three inputs to refuse: a wrong root, text cut off inside a tag, and a good document for
    // layer 7, which does not exist.
    other->readVoiceModule(1, "<VOICE/>");
    other->readVoiceModule(1, "<VoiceModule><VOICE");
    other->readVoiceModule(7, text.getText());
    EXPECT_EQ(snapshotParameters(*other), untouched);
    EXPECT_EQ(other->getLoadMask(), static_cast<int>(0xCFFFFFFFu));
}

// A route stores its source and target as index + 1, so 0 means none. One route is followed
// through a voice module: on reading, its source changes from LFO6 to LFO8 and its target moves
// from layer A to layer C.
TEST(SubPresets, VoiceModuleRoutesTakeFreeRoutesAndRenameOldSources)
{
    auto part = makePresetPart();
    ModMatrix& matrix = part->getModMatrix();
    int lfo6 = -1, lfo8 = -1, layerATarget = -1;
    for (int i = 0; i < matrix.getSourceCount(); ++i)
    {
        if (std::string(matrix.getSourceName(i)) == "LFO6" && lfo6 < 0) lfo6 = i;
        if (std::string(matrix.getSourceName(i)) == "LFO8" && lfo8 < 0) lfo8 = i;
    }
    for (int i = 0; i < matrix.getTargetCount() && layerATarget < 0; ++i)
        if (std::string(matrix.getTargetName(i)).rfind("A ", 0) == 0) layerATarget = i;
    ASSERT_GE(lfo6, 0);
    ASSERT_GE(lfo8, 0);
    ASSERT_GE(layerATarget, 0) << "layer targets carry the layer letter";

    // Layer 0 routes LFO6 to one of its targets; the document is read into layer 2 of a part whose
    // first route is taken.
    part->setParameter(kRoutingBase, intToParam(lfo6 + 1));
    part->setParameter(kRoutingBase + 1, intToParam(layerATarget + 1));
    XjString text;
    part->writeVoiceModule(0, text);

    auto target = makePresetPart();
    target->setParameter(kRoutingBase, intToParam(1));
    target->setParameter(kRoutingBase + 1, intToParam(1));
    target->readVoiceModule(2, text.getText());
    EXPECT_EQ(paramToInt(target->getParameter(kRoutingBase)), 1) << "the taken route stays";
    int found = -1;
    // There are 48 routes of 7 ids each, with the source at +0 and the target at +1. The search
    // starts at 1 because route 0 is the taken one.
    for (int r = 1; r < 48 && found < 0; ++r)
        if (paramToInt(target->getParameter(kRoutingBase + 7 * r)) != 0) found = r;
    ASSERT_GT(found, 0);
    EXPECT_EQ(paramToInt(target->getParameter(kRoutingBase + 7 * found)), lfo8 + 1);
    std::string expected = matrix.getTargetName(layerATarget);
    // Layer 0 has the letter A and layer 2 the letter C; the rest of the target name must stay the
    // same.
    expected[0] = 'C';
    // An unset target would give 0 - 1 = -1 and fail the next check.
    const int targetIndex = paramToInt(target->getParameter(kRoutingBase + 7 * found + 1)) - 1;
    ASSERT_GE(targetIndex, 0);
    EXPECT_EQ(std::string(target->getModMatrix().getTargetName(targetIndex)), expected);
}
