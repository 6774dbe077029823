/*
 * Checks that a part's patch document carries its state: what is written, what a reading part
 * takes over, and how older, partial or malformed documents are treated. Most tests build parts
 * with makePart, set values, write one part with writePatch and read the text into another with
 * readPatch, then compare parameters or whole documents. Others feed hand-written elements, so
 * that conversions and defaults are checked without the writer. readPatch does not drain deferred
 * changes; a test that needs them applied calls settlePart itself. Effect types live in a registry
 * outside the parts and must be registered before a document names them.
 */
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/LearnRemapListener.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/MorphableTableOfWaveforms.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/part/tests/PresetTestSupport.h"
#include "engine/part/tests/SoundsourceLoadTestSupport.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjFileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Every bit but 0x20000000. The cast is needed because the value does not fit a signed int.
constexpr int kFullMask = static_cast<int>(0xdfffffff);

/** Effect types 60.. named "Patch Unit n" and the renamed legacy unit. */
void registerTestEffectTypes()
{
    // The range covers the steps used below: setRecognisableState puts 60 to 67 into the racks,
    // and the six-module rack document names 60 to 65.
    for (int t = 60; t < 70; ++t)
        registerEffectType(t, ("Patch Unit " + std::to_string(t)).c_str(), false, nullptr);
    registerEffectType(30, "Ruruv Avo", false, nullptr);
}

std::unique_ptr<SynthEngine> makePart()
{
    // Documents name effect units by their display names, so the types are registered before any
    // part can write or read one.
    registerTestEffectTypes();
    auto part =
        std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    part->setLoadMask(kFullMask);
    return part;
}

int partId(int i)
{
    return kSynthEngineBase + i;
}

/** Reads the root element of a document text into the part under mask; false when the text does not parse. */
bool readPatch(SynthEngine& part, const std::string& text, int mask = kFullMask)
{
    XjString source(text.c_str());
    ObjectArchive archive(&source);
    ArchiveElement document;
    // A text that cannot be opened, or that has no root element, returns before the mask is
    // touched, so the part stays as it was. True means only that an element was handed to the
    // part, not that the part accepted its contents.
    if (!archive.openForRead(document)) return false;
    ArchiveElement root;
    if (!document.nextChild(root)) return false;
    part.setLoadMask(mask);
    part.readArchiveLocked(root, 0, nullptr);
    archive.close();
    return true;
}

/** Sets the routes, rack types and sampled layer that the round trip checks by name. */
void setRecognisableState(SynthEngine& part)
{
    ModMatrix& matrix = part.getModMatrix();
    for (int r = 0; r < 48; ++r)
    {
        // Step 0 means no source or target, so real indices are stored plus one. Every third route
        // stays empty; route 5, for instance, gets source index 5 % sourceCount and target index
        // 25 % targetCount. Empty and filled routes are thus both in the document, and the last
        // one, 47, is filled.
        part.setParameter(kRoutingBase + 7 * r, intToParam(r % 3 == 0 ? 0 : 1 + r % matrix.getSourceCount()));
        part.setParameter(kRoutingBase + 7 * r + 1,
                          intToParam(r % 3 == 0 ? 0 : 1 + (5 * r) % matrix.getTargetCount()));
    }
    for (int u = 0; u < 4; ++u)
    {
        // The two racks get different types in every unit, 60 to 63 and 64 to 67, so racks or
        // units swapped on reading would show.
        part.setParameter(kPartRackBase + 17 * u, intToParam(60 + u));
        part.setParameter(kAuxRackBase + 17 * u, intToParam(64 + u));
    }
    for (int layer = 0; layer < 4; ++layer)
    {
        const int b = kLayerBase + kLayerStride * layer;
        // Layer 1 alone gets the sampled type, matching the soundsources loaded into it below.
        part.setParameter(b + 0, intToParam(layer == 1 ? 10000 : 3));
        part.setParameter(b + 25, intToParam(3)); // the organ keeps its drawbars
        part.setParameter(b + 198, intToParam(60 + layer));
    }
    SoundsourceEntry entry;
    entry.name = "Grand Piano";
    entry.library = "Core Library";
    // Fills slots 0 and 1 of layer 1 and leaves slot 2 empty, so the round trip can check that an
    // empty slot stays empty.
    part.loadSoundsource(1, 0, entry, part.getLayerThinningRule(1));
    entry.name = "Piano Release";
    part.loadSoundsource(1, 1, entry, part.getLayerThinningRule(1));
    part.getLayerThinningRule(1).set(2, 3, 1, 1);
    part.getEntryDescriptor().name = "Warm Pad";
    part.getEntryDescriptor().library = "User";
    part.getEntryDescriptor().attributes = "Type=Pad;";
    // The ampersand and angle brackets have a meaning in markup, so this text only survives if the
    // writer escapes them and the reader turns them back.
    part.setStringParameter(SynthEngine::kVelocityCurveNameId, "Soft & <loud>");

    Stage8 shape(5);
    shape.setLevel(2, 0.25f);
    part.setEnvelopeShape(kModEnvelope1Base, shape);
    // The shape was set directly, while the summary parameters are values derived from it.
    // Refreshing them brings both into agreement before the document is written.
    for (int k = 0; k < 6; ++k)
        part.refreshEnvelopeSummary(part.modEnvelopeBase(k));
    for (int layer = 0; layer < 4; ++layer)
    {
        // The factor 0.2 * layer gives each layer a different envelope, from 0 for layer 0 to 0.6
        // for layer 3, so a shape read into the wrong layer would not match.
        part.buildEnvelopeFromSummary(kLayerBase + kLayerStride * layer + 166, 0.3f, 0.1f, 0.4f, 0.6f,
                                      0.2f * layer, 2);
        part.refreshEnvelopeSummary(kLayerBase + kLayerStride * layer + 166);
        part.refreshEnvelopeSummary(kLayerBase + kLayerStride * layer + 270);
    }
}

/** Whether the id's value is written and read back as a plain value (see the exclusions). */
bool takesAnyValue(int id)
{
    // Leaves out selectors whose steps must name something that exists, and values recomputed from
    // other state; a random number in either would not come back unchanged. The selectors get
    // valid steps from setRecognisableState instead.
    const PartParamLocation at = locatePartParameter(id);
    switch (at.scope)
    {
    case PartParamScope::Routing:
        // Indices 0 and 1 are the route's source and target, which the document stores by name.
        return at.index >= 2;
    case PartParamScope::PartRack:
    case PartParamScope::AuxRack:
        return at.index != 0;
    case PartParamScope::LayerEffect:
        // The type of the layer's effect, at offset 198 of the layer that the division picks. It
        // is compared by id because at.index is not used for this scope.
        return id != kLayerBase + kLayerStride * (id / kLayerStride) + 198;
    case PartParamScope::LayerOsc:
        // 0 is the oscillator type and 25 is fixed by setRecognisableState for the organ. 13 is
        // the layer's glide, which a layer's own "port" key does not set on reading.
        return at.index != 0 && at.index != 13 && at.index != 25;
    case PartParamScope::LayerAmpEnv:
    case PartParamScope::LayerFilterEnv:
    case PartParamScope::ModEnvelope:
        return at.index != 16 && (at.index < 19 || at.index > 23); // summaries follow the shape
    case PartParamScope::Engine:
        return at.index < 79 || at.index > 215; // control values are derived
    default:
        return true;
    }
}
} // namespace

TEST(PatchDocument, WrittenPatchReadsBackToTheSameDocument)
{
    auto first = makePart();
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int id = kLayerBase; id < kPartParameterCount; ++id)
        if (takesAnyValue(id) && id != partId(77)) first->setParameter(id, unit(random));
    // Comes after the random pass, so that the named routes, types and shapes, and the summaries
    // refreshed from those shapes, are the last values set.
    setRecognisableState(*first);
    // Written as the render leaves it: the envelopes' "Simp" actions have run, as they do in the
    // part that reads the document.
    settlePart(*first);
    const std::string written = writePatch(*first);

    auto second = makePart();
    ASSERT_TRUE(readPatch(*second, written));
    // Comparing the whole text also covers settings that have no check of their own below. Being a
    // plain truth check, a failure prints the message and not two full documents.
    EXPECT_TRUE(writePatch(*second) == written) << "the second document differs";

    // Spot checks against the values set, independent of the writer.
    EXPECT_EQ(second->getParameter(partId(26)), first->getParameter(partId(26)));
    EXPECT_EQ(second->getParameter(kLfoBase + 16 * 7 + 3), first->getParameter(kLfoBase + 16 * 7 + 3));
    EXPECT_EQ(second->getParameter(kRoutingBase + 7 * 47 + 3),
              first->getParameter(kRoutingBase + 7 * 47 + 3));
    // Route 5 is one of the filled routes, so this compares a real source and not two empty ones.
    EXPECT_EQ(second->stepped(kRoutingBase + 7 * 5), first->stepped(kRoutingBase + 7 * 5));
    // Unit 3 of the second rack was given 64 + 3.
    EXPECT_EQ(second->stepped(kAuxRackBase + 17 * 3), 67);
    SoundsourceEntry slot;
    second->getSoundsourceSlotEntry(1, 1, slot);
    EXPECT_EQ(slot.name.compare("Piano Release"), 0);
    // Nothing was loaded into this slot, so an empty name shows that the two loaded entries did
    // not spill over.
    second->getSoundsourceSlotEntry(1, 2, slot);
    EXPECT_EQ(slot.name.getLength(), 0);
    EXPECT_EQ(second->getLayerThinningRule(1), first->getLayerThinningRule(1));
    EXPECT_EQ(second->getEntryDescriptor().attributes.compare("Type=Pad;"), 0);
    EXPECT_STREQ(second->getStringParameter(SynthEngine::kVelocityCurveNameId), "Soft & <loud>");
    EXPECT_EQ(second->getModEnvelopeShape(0).segmentCount, 5);
    EXPECT_FLOAT_EQ(second->getModEnvelopeShape(0).getLevel(2), 0.25f);
    EXPECT_FLOAT_EQ(second->getLayer(3).getEnvelopeShape(0)->getTime(4),
                    first->getLayer(3).getEnvelopeShape(0)->getTime(4));
}

TEST(PatchDocument, CustomControlsTravelAndTakeTheirTargetsValues)
{
    const int cutoff = kLayerBase + 303;
    auto first = makePart();
    CustomControlInfo control;
    control.kind = 1;
    control.label = "Cut";
    CustomParameterTarget target;
    target.parameterId = cutoff;
    // Lowers the curve's end point from full travel to 0.5, which makes the inverse differ from
    // the value itself: a control that merely copied its target would read 0.3 and not 0.6.
    target.pointAt(1)->y = 0.5f; // the cutoff follows half the control's travel
    control.addTargetCurve(target, false);
    ASSERT_TRUE(first->storeCustomControl(0, control));
    // Set on the target and not through the control, so the reading part has to work back from the
    // parameter to the control's value.
    first->setParameter(cutoff, 0.3f);
    const std::string written = writePatch(*first);

    auto second = makePart();
    ASSERT_TRUE(readPatch(*second, written));
    CustomControlInfo read;
    ASSERT_TRUE(second->tryCopyCustomControl(0, read));
    EXPECT_EQ(read.kind, 1);
    EXPECT_EQ(std::string(read.label.getText()), "Cut");
    ASSERT_EQ(read.getTargetParameter(0), cutoff);
    EXPECT_FLOAT_EQ(read.getTarget(0)->pointAt(1)->y, 0.5f);
    // The control's value is the one that gives its target's value: 0.3 on the curve y = x / 2.
    EXPECT_NEAR(second->getParameterValueAt(kCustomControlBase), 0.6f, 1e-6f);
    // Its document now holds that value, and reads back to the same bytes.
    const std::string again = writePatch(*second);
    // The comparison starts from the second part's text because reading is what derives the
    // control's value; from there on, another round trip must change nothing.
    auto third = makePart();
    ASSERT_TRUE(readPatch(*third, again));
    EXPECT_TRUE(writePatch(*third) == again);
}

TEST(PatchDocument, OlderVersionsAreConverted)
{
    struct Row
    {
        // An attribute put straight into the root tag, with its trailing space; the empty string
        // gives a document without a version.
        const char* version;
        int lfoPoly, envPoly;
        const char* source;
    };
    // Without "Vers" the element is older than every rule; 29 is read as written.
    const Row rows[] = {
        {"", 7, 777, "LFO8"}, {"Vers=\"24\" ", 7, 777, "LFO8"}, {"Vers=\"29\" ", 1, 0, "LFO6"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        std::string lfos;
        // Only six LFOs are written, with rates 0.01 to 0.06, so the two after them can be told
        // apart by where their values come from.
        for (int n = 0; n < 6; ++n)
            lfos += "<LFO rate=\"0.0" + std::to_string(n + 1) + "\"></LFO>";
        const std::string text =
            std::string("<SYNTHENG ") + row.version +
            "lLFOP=\"1.0\" lMEnvP=\"0\"><MOD_MATRIX source0=\"LFO6\" target0=\"off\"></MOD_MATRIX>"
            "<LFO_SET>" +
            lfos + "</LFO_SET></SYNTHENG>";
        auto part = makePart();
        ASSERT_TRUE(readPatch(*part, text));
        // The document is the same in each row apart from its version, so the differing results
        // come from conversion alone. Version 29 gives the steps as written, 1 and 0; the older
        // rows give 7 and 777.
        EXPECT_EQ(part->stepped(partId(30)), row.lfoPoly);
        EXPECT_EQ(part->stepped(partId(31)), row.envPoly);
        ModMatrix& matrix = part->getModMatrix();
        // The stored step is the source index plus one. An old document's "LFO6" is expected to
        // become "LFO8", while version 29 keeps the name.
        EXPECT_STREQ(matrix.getSourceName(part->stepped(kRoutingBase) - 1), row.source);
        const bool old = row.envPoly == 777;
        // In an old document the sixth LFO's rate, 0.06, also lands in the seventh and eighth.
        // Read as version 29, those two have no element and stay at 0.
        EXPECT_FLOAT_EQ(part->getParameter(kLfoBase + 16 * 6 + 3), old ? 0.06f : 0.0f);
        EXPECT_FLOAT_EQ(part->getParameter(kLfoBase + 16 * 7 + 3), old ? 0.06f : 0.0f);
    }
}

TEST(PatchDocument, NewerVersionsWarnAndUnreadableOnesApplyNothing)
{
    auto part = makePart();
    // A value different from the document's 0.9, so that a setting applied in spite of the refused
    // version would be noticed.
    part->setParameter(partId(26), 0.2f);
    ASSERT_TRUE(
        readPatch(*part, "<SYNTHENG Vers=\"300\" gain=\"0.9\"><VOICE pauxl=\"1.0\"></VOICE></SYNTHENG>"));
    XjString message;
    EXPECT_EQ(part->getArchivedName(message), 1);
    // Position 0 means that the message begins with this text; whatever follows it is not checked.
    EXPECT_EQ(message.find("Cannot read data."), 0);
    EXPECT_FLOAT_EQ(part->getParameter(partId(26)), 0.2f);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerBase + 267), 0.0f);

    // Version 30 is newer than 29 but still readable: it leaves a warning and its gain is applied
    // all the same, unlike version 300 above.
    ASSERT_TRUE(readPatch(*part, "<SYNTHENG Vers=\"30\" gain=\"0.9\"></SYNTHENG>"));
    EXPECT_EQ(part->getArchivedName(message), 1);
    EXPECT_EQ(message.find("This Halcyra data was created by a newer version"), 0);
    EXPECT_FLOAT_EQ(part->getParameter(partId(26)), 0.9f);
}

TEST(PatchDocument, ClearedMaskBitsKeepTheirSettings)
{
    auto source = makePart();
    setRecognisableState(*source);
    // These get 0.125 in the document, against 0.75 set below in the reading part for those that
    // are checked, so it is plain which side a value came from.
    for (int id : {partId(33), partId(32), partId(34), kLayerBase + 267, kLayerBase + 268, kLayerBase + 22})
        source->setParameter(id, 0.125f);
    const std::string text = writePatch(*source);

    auto part = makePart();
    part->setParameter(partId(33), 0.75f);
    part->setParameter(kLayerBase + 267, 0.75f);
    part->setParameter(kLayerBase + 22, 0.75f);
    // Step 9 differs from the document's types at these places, which are 60 in the first rack, 65
    // in the second unit of the other and 60 in layer 0.
    part->setParameter(kPartRackBase, intToParam(9));
    part->setParameter(kAuxRackBase + 17, intToParam(9));
    part->setParameter(kLayerBase + 198, intToParam(9));
    // Route 0 is empty in the document, so keeping step 4 shows that an empty route does not clear
    // the local one either.
    part->setParameter(kRoutingBase + 1, intToParam(4));
    // Takes both bits out of the full mask at once. The seven checks that follow therefore hold
    // for the pair and do not show which bit guards which setting.
    ASSERT_TRUE(readPatch(*part, text, kFullMask & ~(0x400 | 0x200)));
    EXPECT_FLOAT_EQ(part->getParameter(partId(33)), 0.75f);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerBase + 267), 0.75f);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerBase + 22), 0.75f); // "atrm"
    EXPECT_EQ(part->stepped(kPartRackBase), 9);
    EXPECT_EQ(part->stepped(kAuxRackBase + 17), 9);
    EXPECT_EQ(part->stepped(kLayerBase + 198), 9);
    EXPECT_EQ(part->stepped(kRoutingBase + 1), 4);
    // Everything else still loads.
    EXPECT_FLOAT_EQ(part->getParameter(partId(26)), source->getParameter(partId(26)));
}

TEST(PatchDocument, MissingLayersComeFromTheInitialMulti)
{
    auto part = makePart();
    XjString path;
    part->getInitialMultiPath(path);
    std::filesystem::create_directories(std::filesystem::path(path.getText()).parent_path());

    // Without a readable initial multi nothing is filled.
    part->setParameter(kLayerBase + kLayerStride * 2 + 1, 0.33f);
    // 28 is the length of this text, which breaks off inside its second tag. The file exists but
    // cannot be read as a multi, so the 0.33 set above has to stay.
    ASSERT_TRUE(writeFileAtomically(path.getText(), "<ZuzavUvivur><SynthSubEngine", 28));
    ASSERT_TRUE(readPatch(*part, "<SYNTHENG Vers=\"29\"><VOICE></VOICE></SYNTHENG>"));
    EXPECT_FLOAT_EQ(part->getParameter(kLayerBase + kLayerStride * 2 + 1), 0.33f);

    std::string multi = "<ZuzavUvivur><SynthSubEngine><SynthEngine><SYNTHENG>";
    // Every layer gets its own values, level 0.40 to 0.43 and pauxl 0.01 to 0.04, so a layer
    // filled from the wrong place in the multi would show. All of them have oct 0.9.
    for (int layer = 0; layer < 4; ++layer)
        multi += "<VOICE pauxl=\"0.0" + std::to_string(layer + 1) + "\"><OSC level=\"0.4" +
                 std::to_string(layer) + "\" oct=\"0.9\"></OSC></VOICE>";
    multi += "</SYNTHENG></SynthEngine></SynthSubEngine></ZuzavUvivur>";
    ASSERT_TRUE(writeFileAtomically(path.getText(), multi.data(), multi.size()));
    ASSERT_TRUE(readPatch(
        *part, "<SYNTHENG Vers=\"29\"><VOICE><OSC level=\"0.7\" oct=\"0.3\"></OSC></VOICE></SYNTHENG>"));
    // Layer 0 is in the patch itself, so its level stays 0.7 and is not replaced by the multi's
    // 0.40.
    EXPECT_FLOAT_EQ(part->getParameter(kLayerBase + 1), 0.7f);
    for (int layer = 1; layer < 4; ++layer)
    {
        SCOPED_TRACE(layer);
        const int b = kLayerBase + kLayerStride * layer;
        EXPECT_FLOAT_EQ(part->getParameter(b + 1), 0.4f + 0.01f * layer);
        EXPECT_FLOAT_EQ(part->getParameter(b + 267), 0.01f * (layer + 1));
        // Level and pauxl come from the multi, but this one is expected at 0.3, the oct of the
        // patch's only voice, and not at the multi's 0.9.
        EXPECT_FLOAT_EQ(part->getParameter(b + 12), 0.3f);
    }
    // Without this, a later read that looks at the same path would fill its missing layers from
    // this multi.
    std::filesystem::remove(path.getText());
}

TEST(PatchDocument, GlideKeysAndEffectRacks)
{
    // A legacy part glide "port" of 0.6 becomes "portV2" 0.3; a layer's own "port" never changes its glide.
    auto part = makePart();
    // Reads the same glide without the layer's own "port", and so supplies the value that the
    // layer glide must have if that key is ignored.
    auto reference = makePart();
    ASSERT_TRUE(readPatch(*part, "<SYNTHENG Vers=\"29\" port=\"0.6\"><VOICE><OSC port=\"0.1\"></OSC></VOICE>"
                                 "<EFFRACK><EFFMODULE Type=\"Ruruv Avo Simulator\"></EFFMODULE>"
                                 "<EFFMODULE Type=\"No Such Unit\"></EFFMODULE></EFFRACK></SYNTHENG>"));
    ASSERT_TRUE(
        readPatch(*reference, "<SYNTHENG Vers=\"29\" port=\"0.6\"><VOICE><OSC></OSC></VOICE></SYNTHENG>"));
    // Half of the old value: 0.6 becomes 0.3.
    EXPECT_FLOAT_EQ(part->getParameter(partId(78)), 0.3f);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerBase + 13), reference->getParameter(kLayerBase + 13));
    // The document's name is longer than the registered one, so the match depends on the renaming
    // of the old unit. The unknown name after it gives an empty unit, and so does the unit with no
    // element at all.
    EXPECT_EQ(part->stepped(kPartRackBase), findEffectTypeByName("Ruruv Avo"));
    EXPECT_EQ(part->stepped(kPartRackBase + 17), 0);
    EXPECT_EQ(part->stepped(kPartRackBase + 17 * 2), 0);

    std::string six = "<EFFRACK>";
    // Two modules more than the rack has units. The first four must land in order, and the surplus
    // must not shift them.
    for (int u = 0; u < 6; ++u)
        six += std::string("<EFFMODULE Type=\"") + getEffectTypeDisplayName(60 + u) + "\"></EFFMODULE>";
    six += "</EFFRACK>";
    ASSERT_TRUE(readPatch(*part, "<SYNTHENG Vers=\"29\">" + six + "</SYNTHENG>"));
    for (int u = 0; u < 4; ++u)
        EXPECT_EQ(part->stepped(kPartRackBase + 17 * u), 60 + u);
}

TEST(PatchDocument, LayerRoutesImportIntoFreeRoutes)
{
    // Declared before the part so that they are destroyed after it, since the matrix is given
    // their addresses.
    ModTarget layerA, layerB;
    auto part = makePart();
    ModMatrix& matrix = part->getModMatrix();
    matrix.addTarget(&layerA, "A Test Depth", 0, nullptr, 0);
    matrix.addTarget(&layerB, "B Test Depth", 0, nullptr, 0);
    const int aTarget = matrix.indexOfTargetName("A Test Depth", false);
    const int bTarget = matrix.indexOfTargetName("B Test Depth", false);
    ASSERT_GE(aTarget, 0);
    // Every route but 10 and 20 is taken by a route of layer B; route 5 of layer A is replaced.
    for (int r = 0; r < 48; ++r)
    {
        // Any route with a source and a target counts as taken. Layer B fills them all but 10, 20
        // and layer A's route 5, which keeps layer B's routes apart from those an import into
        // layer A may replace.
        const bool free = r == 10 || r == 20;
        part->setParameter(kRoutingBase + 7 * r, intToParam(free ? 0 : 1));
        part->setParameter(kRoutingBase + 7 * r + 1, intToParam(free ? 0 : 1 + (r == 5 ? aTarget : bTarget)));
    }
    // The stored routes name layer C, so the import into layer A has to rename both sources and
    // targets. The three different depths show which stored route went where.
    const std::string text = "<MOD_MATRIX source0=\"Layer C AENV\" target0=\"C Test Depth\" hi0=\"0.25\" "
                             "source1=\"LFO1\" target1=\"C Test Depth\" hi1=\"0.375\" "
                             "source2=\"LFO2\" target2=\"C Test Depth\" hi2=\"0.125\"></MOD_MATRIX>";
    // The root here is the matrix element and not a whole patch, so readPatch cannot be used; the
    // element is handed straight to archiveModMatrix.
    XjString source(text.c_str());
    ObjectArchive archive(&source);
    ArchiveElement document, root;
    ASSERT_TRUE(archive.openForRead(document));
    ASSERT_TRUE(document.nextChild(root));
    // The 7 is the number of parameters per route, as in the ids used throughout, the 0 stands for
    // layer A, and 29 is the version whose values are read as written.
    part->archiveModMatrix(root, kRoutingBase, 7, false, 0, 29);

    // Free routes, ascending: 5 (cleared as layer A's), 10, 20; the document's three routes fill them.
    const int expected[][2] = {{5, 0}, {10, 1}, {20, 2}};
    const float depths[] = {0.25f, 0.375f, 0.125f};
    for (const auto& [route, stored] : expected)
    {
        SCOPED_TRACE(route);
        EXPECT_FLOAT_EQ(part->getParameter(kRoutingBase + 7 * route + 3), depths[stored]);
        EXPECT_EQ(part->stepped(kRoutingBase + 7 * route + 1), 1 + aTarget);
    }
    // "Layer C AENV" has become the same source of layer A; route 30 belongs to layer B and keeps
    // its target.
    EXPECT_EQ(part->stepped(kRoutingBase + 7 * 5), 1 + matrix.indexOfSourceName("Layer A AENV"));
    EXPECT_EQ(part->stepped(kRoutingBase + 7 * 30 + 1), 1 + bTarget);

    // With one free route left only the first stored route is imported.
    for (int r : {10, 20})
        part->setParameter(kRoutingBase + 7 * r + 1, intToParam(1 + bTarget));
    // The first import left 0.375 here. Clearing it gives a mark that a second import would
    // overwrite if it still used this route, which now belongs to layer B.
    part->setParameter(kRoutingBase + 7 * 10 + 3, 0.0f);
    part->archiveModMatrix(root, kRoutingBase, 7, false, 0, 29);
    // Route 5 holds layer A's route from the first import, so it is cleared and filled again with
    // the first stored route. The other two find no place and are dropped.
    EXPECT_FLOAT_EQ(part->getParameter(kRoutingBase + 7 * 5 + 3), 0.25f);
    EXPECT_FLOAT_EQ(part->getParameter(kRoutingBase + 7 * 10 + 3), 0.0f);
}

TEST(PatchDocument, StoredPatchesAnswerAttributesAndSourceKind)
{
    struct Row
    {
        const char* body;
        bool found;
        const char* attributes;
        int kind;
    };
    // The type is written as the parameter value of step 10000, the step that setRecognisableState
    // uses for a sampled layer.
    const std::string sampled = "<VOICE><OSC type=\"" + std::to_string(intToParam(10000)) +
                                "\"></OSC>"
                                "<AENVPARAMS onOff=\"1.0\"></AENVPARAMS></VOICE>";
    const std::string synth =
        "<VOICE><OSC type=\"0.0\"></OSC><AENVPARAMS onOff=\"1.0\"></AENVPARAMS></VOICE>";
    // Has a synth oscillator, but its amplitude envelope is off. Such a voice must not count
    // towards the kind.
    const std::string silent =
        "<VOICE><OSC type=\"0.0\"></OSC><AENVPARAMS onOff=\"0.0\"></AENVPARAMS></VOICE>";
    const Row rows[] = {
        {"<SYNTHENG ATTRIB_VALUE_DATA=\"a=b;\">", true, "a=b;", -1},
        {"<SYNTHENG><ENTRYDESCR ATTRIB_VALUE_DATA=\"c=d;\"></ENTRYDESCR>", true, "c=d;", -1},
        {"<SYNTHENG>", false, "", -1},
    };
    for (const Row& row : rows)
    {
        // Each body leaves its SYNTHENG element open, and the closing tags are added here.
        const std::string text =
            std::string("<KestrinPart><SynthEngine>") + row.body + "</SYNTHENG></SynthEngine></KestrinPart>";
        XjString source(text.c_str());
        ObjectArchive archive(&source);
        ArchiveElement document;
        ASSERT_TRUE(archive.openForRead(document));
        XjString attributes;
        EXPECT_EQ(SynthEngine::findPatchAttributes(document, attributes), row.found) << row.body;
        if (row.found)
        {
            EXPECT_STREQ(attributes.getText(), row.attributes);
        }
    }
    // 0 is synth voices only, 1 sampled only and 2 both. The silent voice has a synth oscillator,
    // yet sampled + silent stays 1; with nothing but a silent voice no kind is found, which the
    // table marks as -1.
    const std::pair<std::string, int> kinds[] = {
        {sampled + silent, 1}, {synth + silent, 0}, {synth + sampled, 2}, {silent, -1}};
    for (const auto& [voices, kind] : kinds)
    {
        const std::string text =
            "<KestrinPart><SynthEngine><SYNTHENG2>" + voices + "</SYNTHENG2></SynthEngine></KestrinPart>";
        XjString source(text.c_str());
        ObjectArchive archive(&source);
        ArchiveElement document;
        ASSERT_TRUE(archive.openForRead(document));
        int result = -1;
        EXPECT_EQ(SynthEngine::findPatchSourceKind(document, result), kind >= 0);
        if (kind >= 0)
        {
            EXPECT_EQ(result, kind);
        }
    }
}

TEST(PatchDocument, SampledInstrumentsLoadThroughThePartsLoader)
{
    // Declared before the part, so it outlives the part whose loads call it.
    FakeSampleService service;
    auto part = makePart();
    part->setSampleLoadService(&service);
    // The second instrument gives its name as partName instead of name, and both spellings must
    // reach the slot's entry.
    const std::string patch =
        "<SYNTHENG Vers=\"29\"><MULTISAMPLE><ThinRule ThinRR=\"102\" ThinL=\"1\"></ThinRule>"
        "<MS_IM_0 name=\"Grand\" library=\"Core\"></MS_IM_0>"
        "<MS_IM_1 partName=\"Release\" library=\"Core\"></MS_IM_1>"
        "<MS_IM_2 name=\"Legato\" library=\"Core\"></MS_IM_2></MULTISAMPLE></SYNTHENG>";
    ASSERT_TRUE(readPatch(*part, patch));
    // Three instruments are listed but the thinning rule leaves out the third, so two loads are
    // expected. They arrive in their own time, hence the wait.
    EXPECT_TRUE(waitFor([&] { return service.countLoads() == 2; }));
    SoundsourceEntry entry;
    part->getSoundsourceSlotEntry(0, 0, entry);
    EXPECT_STREQ(entry.name.getText(), "Grand");
    part->getSoundsourceSlotEntry(0, 1, entry);
    EXPECT_STREQ(entry.name.getText(), "Release");
    // "ThinL" drops the legato instrument.
    part->getSoundsourceSlotEntry(0, 2, entry);
    EXPECT_EQ(entry.name.getLength(), 0);
    // The stored 102 is reduced to 2 on reading.
    EXPECT_EQ(part->getLayerThinningRule(0).ThinRR, 2);

    // The same instruments again are kept, not loaded again; a patch without them clears the slots.
    ASSERT_TRUE(readPatch(*part, patch));
    ASSERT_TRUE(readPatch(*part, "<SYNTHENG Vers=\"29\"><MULTISAMPLE></MULTISAMPLE></SYNTHENG>"));
    // Still the two loads of the first read: neither the repeated patch nor the empty one may add
    // to the count. The empty element then leaves the slot without a name.
    EXPECT_EQ(service.countLoads(), 2);
    part->getSoundsourceSlotEntry(0, 0, entry);
    EXPECT_EQ(entry.name.getLength(), 0);
}

TEST(PatchDocument, ALayerSwitchReloadsAnotherLayerWhoseProgressiveLoadItsCancelCutShort)
{
    // Layer A's load is installed after its first passes (a thinned start) and held before the rest.
    setPreference("XjEngine", "ProgressiveSoundsourceLoading", "1", false);
    FakeSampleService service;
    // Holds the load at a later pass, which leaves a layer that already has a multisample but
    // whose load is unfinished.
    service.gatedPass = 2;
    auto part = makePart();
    part->setSampleLoadService(&service);
    ASSERT_TRUE(readPatch(*part, "<SYNTHENG Vers=\"29\"><MULTISAMPLE><MS_IM_0 name=\"Grand\" library=\"Core\">"
                                 "</MS_IM_0></MULTISAMPLE></SYNTHENG>"));
    SoundsourceLoadController& loader = *part->getSoundsourceLoader();
    // The slot is filled while the gate still holds the load, so the cancel that follows is sure
    // to cut it short.
    ASSERT_TRUE(waitFor([&] { return loader.getSlotMultisample(0, 0) != nullptr; }));
    ASSERT_EQ(service.countLoads(), 1);

    // Layer B's thinning switch cancels the part's loads, stopping layer A's before its last passes.
    cancelWhileGated(loader, service, [&] { part->reloadSourcesAfterSwitch(1); });
    // Checks both counts, as a load that has left the queue may still be running.
    ASSERT_TRUE(waitFor([&] { return loader.getLoadsQueued() == 0 && loader.getLoadsInFlight() == 0; }));
    // The first load was cut short and the second replaces it, though the switch was made on layer
    // B. The slot must end up filled by a load that ran all its passes.
    EXPECT_EQ(service.countLoads(), 2) << "layer A loads again";
    EXPECT_NE(loader.getSlotMultisample(0, 0), nullptr);
    EXPECT_FALSE(loader.wasSlotLoadInterrupted(0, 0)) << "every pass ran";
}

TEST(PatchDocument, AFreshPartHoldsTheSoundSourceDefaultsOfTheDocument)
{
    // A layer's sound-source settings start where a "MULTISAMPLE" element without attributes puts them:
    // every sample layer at unity level and switched on, the release sample at unity, half a crossfade.
    struct Default
    {
        // Used in the failure text only; the parameter is found through its offset within the 34
        // ids of a layer.
        const char* key;
        int offset;
        float value;
    };
    const Default defaults[] = {
        {"Layer0Vol", 0, 0.75f}, {"Layer1Vol", 1, 0.75f},     {"Layer2Vol", 2, 0.75f},
        {"Layer3Vol", 3, 0.75f}, {"Layer0Act", 5, 1.0f},      {"Layer1Act", 6, 1.0f},
        {"Layer2Act", 7, 1.0f},  {"Layer3Act", 8, 1.0f},      {"Layer0Mt", 10, 0.0f},
        {"Layer1Mt", 11, 0.0f},  {"Layer2Mt", 12, 0.0f},      {"Layer3Mt", 13, 0.0f},
        {"Layer0Fl", 15, 0.0f},  {"Layer1Fl", 16, 0.0f},      {"Layer2Fl", 17, 0.0f},
        {"Layer3Fl", 18, 0.0f},  {"relVol", 20, 0.75f},       {"pedLvl", 21, 0.75f},
        {"pedFX", 22, 1.0f},     {"srxfade", 23, 0.5f},       {"relRule", 24, intToParam(1)},
        {"ssthinEn", 26, 1.0f},  {"enssnrl", 27, 0.0f},       {"ssrevpb", 28, 0.0f},
        {"timbre", 29, 0.5f},    {"tbmd", 30, intToParam(1)}, {"mogrify", 31, 0.0f},
        {"reptchrel", 32, 1.0f},
    };
    // Timbre alone starts at its neutral middle, where a fresh layer plays the zones of its own keys.
    auto part = makePart();
    for (int layer = 0; layer < 4; ++layer)
        for (const Default& d : defaults)
            EXPECT_FLOAT_EQ(part->getParameter(kMultisampleBase + 34 * layer + d.offset), d.value)
                << "layer " << layer << " \"" << d.key << "\"";
    // The stored 0.5 must work out to a factor of exactly 1, which is the neutral setting.
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_FLOAT_EQ(part->timbreFactor(layer), 1.0f) << "layer " << layer;
    // The document the fresh part writes carries them into a part that reads it.
    auto copy = makePart();
    // 0.3 differs from each number written out in the table, so a setting that the document fails
    // to carry would keep it and be noticed.
    for (int layer = 0; layer < 4; ++layer)
        for (const Default& d : defaults)
            copy->setParameter(kMultisampleBase + 34 * layer + d.offset, 0.3f);
    ASSERT_TRUE(readPatch(*copy, writePatch(*part)));
    for (int layer = 0; layer < 4; ++layer)
        for (const Default& d : defaults)
            EXPECT_FLOAT_EQ(copy->getParameter(kMultisampleBase + 34 * layer + d.offset), d.value)
                << "read back, layer " << layer << " \"" << d.key << "\"";
}

TEST(PatchDocument, HostileElementsAreReadWithinBounds)
{
    std::string voices;
    // Nine voices for four layers, wave elements with a negative and an oversized number, a path
    // that climbs out of its folder, and an envelope that announces 99999 points but holds one
    // with unusable values.
    for (int v = 0; v < 9; ++v)
        voices +=
            "<VOICE pauxl=\"zz\"><OSC type=\"7fffffff\" kind=\"3\" name=\"x\"><VMWAVE-5 wf0=\"a\"></VMWAVE-5>"
            "<VMWAVE99999999999 wf0=\"b\"></VMWAVE99999999999><WAVES wf0=\"../../etc/passwd\"></WAVES>"
            "</OSC><AENV c=\"99999\"><p l=\"nan\" t=\"-1\"></p></AENV></VOICE>";
    std::string lfos;
    // Far more LFO elements than the part has LFOs, each with a rate that does not look like a
    // normal value.
    for (int n = 0; n < 20; ++n)
        lfos += "<LFO rate=\"ffffffff\"></LFO>";
    const std::string text =
        "<SYNTHENG Vers=\"-2147483648\" csch=\"99999999999\" lLFOP=\"1e39\">" + voices +
        "<MODENV c=\"2\"></MODENV><MODENV c=\"70\"></MODENV><MOD_ENV2_2></MOD_ENV2_2>"
        "<MOD_ENV2_2></MOD_ENV2_2><MOD_ENV2_2></MOD_ENV2_2><MOD_ENV2_2></MOD_ENV2_2>"
        "<MOD_ENV2_2></MOD_ENV2_2><MOD_ENV2_2></MOD_ENV2_2><MOD_ENV2_2></MOD_ENV2_2>"
        "<MULTISAMPLE><ThinRule ThinRR=\"-2147483648\"></ThinRule><MS_IM_7 name=\"n\"></MS_IM_7>"
        "<MS_IM_0 name=\"n\"><SampledInstrument></SampledInstrument></MS_IM_0></MULTISAMPLE>"
        "<MOD_MATRIX source0=\"Layer \" target0=\"A Eff\" target1=\"LFO6\" target2=\"B Filt\">"
        "</MOD_MATRIX><LFO_SET>" +
        lfos + "</LFO_SET></SYNTHENG>";
    auto part = makePart();
    // True says only that the text parsed; the checks below look at what the part made of it.
    ASSERT_TRUE(readPatch(*part, text));
    // An envelope needs at least three segments however few a document announces, and the layer
    // envelope's 99999 must be held to kMaxSegments.
    EXPECT_GE(part->getModEnvelopeShape(1).segmentCount, 3);
    EXPECT_LE(part->getLayer(0).getEnvelopeShape(0)->segmentCount, Stage8::kMaxSegments);
    // The most negative int has no positive counterpart, so arithmetic on it could overflow; the
    // rule is expected to end at 0.
    EXPECT_EQ(part->getLayerThinningRule(0).ThinRR, 0);
    SoundsourceEntry entry;
    part->getSoundsourceSlotEntry(0, 0, entry);
    EXPECT_EQ(entry.name.getLength(), 0) << "an inline instrument loads nothing into the part";
    // The part still writes a whole document afterwards.
    const std::string written = writePatch(*part);
    // The closing tag shows that writing reached the end of the patch.
    EXPECT_NE(written.find("</SYNTHENG>"), std::string::npos);
}

TEST(PatchDocument, WaveformListsReloadTheirFilesAndReportFailures)
{
    auto part = makePart();
    const std::string folder = dataFolderOf(*part) + "Wavetables/Patch/";
    for (const char* name : {"one.stmwf", "two.stmwf"})
        writeFile(folder + name, std::string(1048576, '\0'));
    const int osc = kLayerBase;
    part->setParameter(osc, intToParam(8000));
    // The last argument picks the list: -1 is written out as WAVES and -2 as FMWAVES. Loading the
    // same file into both shows that the lists are kept apart.
    ASSERT_EQ(part->loadWaveformFile(0, 0, "Patch/one.stmwf", -1), 1);
    ASSERT_EQ(part->loadWaveformFile(0, 1, "Patch/two.stmwf", -1), 1);
    ASSERT_EQ(part->loadWaveformFile(0, 0, "Patch/two.stmwf", -2), 1);
    const std::string written = writePatch(*part);
    // Matches the writer's spacing exactly, two blanks before each attribute and one before the
    // bracket.
    EXPECT_NE(written.find("<WAVES  wf0=\"Patch/one.stmwf\"  wf1=\"Patch/two.stmwf\" >"), std::string::npos);

    auto second = makePart();
    ASSERT_TRUE(readPatch(*second, written));
    XjString name;
    ASSERT_EQ(second->getWaveformTable(0, -1)->getCount(), 2);
    second->getWaveformTable(0, -1)->getEntry(1)->getName(name);
    EXPECT_STREQ(name.getText(), "Patch/two.stmwf");
    ASSERT_EQ(second->getWaveformTable(0, -2)->getCount(), 1);
    const std::string again = writePatch(*second);
    // The third list was never filled and is still written, as an element without attributes.
    for (const char* wave : {"<WAVES  wf0=\"Patch/one.stmwf\"  wf1=\"Patch/two.stmwf\" >",
                             "<FMWAVES  wf0=\"Patch/two.stmwf\" >", "<AMWAVES >"})
        EXPECT_NE(again.find(wave), std::string::npos) << wave;

    // A path that cannot be loaded leaves its message; the next entry is still read.
    const std::string type = written.substr(written.find("<OSC  type=") + 11, 10);
    ASSERT_TRUE(readPatch(*second, "<SYNTHENG Vers=\"29\"><VOICE><OSC type=" + type +
                                       "><WAVES wf0=\"Patch/missing.stmwf\" wf1=\"Patch/one.stmwf\"></WAVES>"
                                       "</OSC></VOICE></SYNTHENG>"));
    XjString message;
    EXPECT_EQ(second->getArchivedName(message), 1);
    EXPECT_STREQ(message.getText(), "Error loading waveform.");
    MorphableTableOfWaveforms* main = second->getWaveformTable(0, -1);
    // The missing file still takes its place in the list, so the count is 2 and the second path
    // stays at index 1. That entry was "two" before this read, so "one" shows that the list was
    // replaced.
    ASSERT_EQ(main->getCount(), 2);
    main->getEntry(1)->getName(name);
    EXPECT_STREQ(name.getText(), "Patch/one.stmwf");
}

namespace
{
/** Records the remap notices of a part. */
struct RemapRecorder : LearnRemapListener
{
    void remapLearnedIds(const XjIntArray& oldIds, const XjIntArray& newIds) override
    {
        // The count adds up over all notices, while the id lists keep only the latest one, so a
        // test should check the count before it relies on the lists.
        ++notices;
        from.clear();
        to.clear();
        for (int i = 0; i < oldIds.count; ++i)
            from.push_back(oldIds.get(i));
        for (int i = 0; i < newIds.count; ++i)
            to.push_back(newIds.get(i));
    }
    int notices = 0;
    std::vector<int> from;
    std::vector<int> to;
};

CustomControlInfo knobOnPage(int page, int target)
{
    CustomControlInfo c;
    c.kind = 1;
    c.page = page;
    // A negative target makes a knob without any target, which takes up a slot but drives nothing.
    if (target >= 0) c.addTarget(target, false);
    return c;
}
} // namespace

TEST(PatchDocument, MovedCustomControlsAreReportedToTheLearnSide)
{
    auto source = makePart();
    source->storeCustomControl(0, knobOnPage(0, kLayerBase + 303));
    source->storeCustomControl(1, knobOnPage(1, kLayerBase + 304));
    const std::string text = writePatch(*source);

    // The multi's control holds slot 0: the patch's controls 0 and 1 land in slots 1 and 2.
    auto part = makePart();
    RemapRecorder recorder;
    part->setRemapListener(&recorder);
    // Takes slot 0 before the read, so that the patch's controls have to move up by one.
    part->storeCustomControl(0, knobOnPage(XjSynthEngine::kMultiPage, -1));
    ASSERT_TRUE(readPatch(*part, text));
    EXPECT_EQ(part->findControlTargeting(kLayerBase + 303, 0), 1);
    // Both moves arrive in a single notice, with old and new ids paired by position: base + 0 goes
    // to base + 1, and base + 1 to base + 2.
    EXPECT_EQ(recorder.notices, 1);
    EXPECT_EQ(recorder.from, (std::vector<int>{kCustomControlBase, kCustomControlBase + 1}));
    EXPECT_EQ(recorder.to, (std::vector<int>{kCustomControlBase + 1, kCustomControlBase + 2}));

    // Controls that keep their slots move no learns.
    auto plain = makePart();
    RemapRecorder quiet;
    plain->setRemapListener(&quiet);
    ASSERT_TRUE(readPatch(*plain, text));
    EXPECT_EQ(plain->findControlTargeting(kLayerBase + 303, 0), 0);
    // With slot 0 free the controls stay where the document has them, and no notice at all is
    // expected, not even an empty one.
    EXPECT_EQ(quiet.notices, 0);
}
