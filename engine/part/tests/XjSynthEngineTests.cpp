/*
 * Exercises the custom controls of a synth engine: numbered slots that map their position onto
 * parameters, the scenes that remember those positions, and the documents and files that carry
 * them. A small subclass writes its parameters and custom data to text and reads them back, so
 * most tests fill slots, pass the text through a second engine and compare. The load mask given to
 * a read decides whether the stored controls replace the page or move into free slots, with their
 * routing renumbered to follow them. Tests of refused input write the engine before and after, and
 * expect the same text.
 */
#include "engine/part/XjSynthEngine.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace
{
/** Parameters the test engine archives by key: id 100 + i under "p<i>". */
constexpr int kArchivedCount = 8;

/** A part-like engine whose document is a "Patch" element of a few parameters and the custom data. */
class TestSynthEngine : public XjSynthEngine
{
public:
    TestSynthEngine() : XjSynthEngine(nullptr, 4, 2936, 2552, 4) {}

    void applyParameter(int, float) override {}
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }

    // Writing and reading use the same names but a different order. On reading, the controls are
    // placed first and the parameters come second, because the routing stored with a parameter
    // names a control slot.
    void archiveContents(ArchiveElement& archive, int, bool writing, void*) override
    {
        if (writing)
        {
            archive.writeStart("Patch");
            // The parameters become attributes of Patch, so they must be written before
            // endStartTag closes the start tag; the custom data follows as a child element.
            for (int i = 0; i < kArchivedCount; ++i)
                archiveParameter(archive, ("p" + std::to_string(i)).c_str(), 100 + i, 0.0f, true, nullptr, 1);
            archive.endStartTag();
            writeCustomData(archive);
            archive.writeEnd("Patch");
            return;
        }
        ArchiveElement patch;
        while (archive.nextChild(patch))
            if (std::strcmp(patch.name.getText(), "Patch") == 0)
                break;
        // A null node ends the read here, before a control or parameter is touched.
        if (patch.node == nullptr)
            return;
        ArchiveElement child;
        // The search does not stop at the first match, so each CustomData2 child found is read in
        // turn.
        while (patch.nextChild(child))
            if (std::strcmp(child.name.getText(), "CustomData2") == 0)
                readCustomData(child, octaveIds, 2);
        // Routing to a free slot is skipped, so running this loop before readCustomData would lose
        // the links to controls that are not placed yet.
        for (int i = 0; i < kArchivedCount; ++i)
            archiveParameter(patch, ("p" + std::to_string(i)).c_str(), 100 + i, 0.0f, false, nullptr, 1);
    }

    /** The engine's document as text. */
    std::string write()
    {
        XjString text("");
        ObjectArchive archive(&text);
        ArchiveElement root;
        archive.openForWrite(root);
        // The read side looks for Patch among the children of the element it is handed. The outer
        // Doc element is what read() steps into before it passes control on.
        root.writeStart("Doc");
        root.endStartTag();
        archiveContents(root, 0, true, nullptr);
        root.writeEnd("Doc");
        archive.close();
        return text.getText();
    }

    /** Reads a document text with a load mask. */
    void read(const std::string& text, int mask)
    {
        XjString memory(text.c_str());
        ObjectArchive archive(&memory);
        ArchiveElement document;
        ArchiveElement root;
        // A failed ASSERT returns from this helper only. The calling test goes on with an engine
        // that has read nothing, so its later expectations fail as well.
        ASSERT_TRUE(archive.openForRead(document)) << archive.getErrorText();
        ASSERT_TRUE(document.nextChild(root));
        // The mask is engine state and not an argument of the read, so it has to be set before
        // readArchiveLocked.
        setLoadMask(mask);
        readArchiveLocked(root, 0, nullptr);
        archive.close();
    }

    // Neither accessor checks the index, so i must lie in 0 to kControlCount - 1. A change made
    // through edit() goes straight into the live slot and bypasses storeCustomControl.
    const CustomControlInfo& control(int i) const { return controls[i]; }
    CustomControlInfo& edit(int i) { return controls[i]; }
    // Lets a test hold the engine's lock from another thread, to see what the mapping calls do
    // when they can't get it.
    std::recursive_mutex& stateMutex() { return stateLock; }

    // Handed to readCustomData. The test of the older layout finds the second number, 441, as the
    // second target of the OCTAVE control that the read adds.
    int octaveIds[2] = {19, 441};
};

// With both bits a read replaces the whole page and controls keep their stored numbers. With the
// patch bit alone, page-8 controls stay, the other old ones are cleared, and stored controls take
// free slots in order.
constexpr int kBothBits = XjSynthEngine::kPatchControlsBit | XjSynthEngine::kMultiControlsBit | 1;
constexpr int kPatchBits = XjSynthEngine::kPatchControlsBit | 1;

// Returns a control of kind 1 without a target. Tests pass page 8 for controls that belong to the
// multi and must survive a patch read.
CustomControlInfo knob(const char* label, int page)
{
    CustomControlInfo c;
    c.kind = 1;
    c.label = label;
    c.page = page;
    return c;
}

// Puts the attributes into the start tag of Patch, where parameter routing is stored, and the
// controls into CustomData2. Both are inserted as they are, so callers supply text that is already
// escaped.
std::string patchWith(const std::string& attributes, const std::string& customData)
{
    return "<Doc>\n<Patch " + attributes + ">\n<CustomData2>\n" + customData + "</CustomData2>\n</Patch>\n</Doc>\n";
}

// Compares two controls field by field, then target by target. The ASSERTs on the counts guard the
// loops: without them a control with fewer targets or points would be indexed past its end.
void expectSameControl(const CustomControlInfo& a, const CustomControlInfo& b)
{
    EXPECT_STREQ(a.label.getText(), b.label.getText());
    // Both arrays must list the same fields in the same order, since a failure reports only the
    // index: "field 7", for example, is labelOffset.
    const int fa[] = {a.kind, a.page, a.layer, a.polarity, a.preferredTarget, a.x, a.y, a.labelOffset,
                      a.showName, a.width, a.style, a.labelSize};
    const int fb[] = {b.kind, b.page, b.layer, b.polarity, b.preferredTarget, b.x, b.y, b.labelOffset,
                      b.showName, b.width, b.style, b.labelSize};
    for (size_t k = 0; k < std::size(fa); ++k)
        EXPECT_EQ(fa[k], fb[k]) << "field " << k;
    EXPECT_EQ(a.choices.differs(b.choices), 0);
    ASSERT_EQ(a.getTargetCount(), b.getTargetCount());
    for (int t = 0; t < a.getTargetCount(); ++t)
    {
        const CustomParameterTarget& ta = a.targets[size_t(t)];
        const CustomParameterTarget& tb = b.targets[size_t(t)];
        EXPECT_EQ(ta.parameterId, tb.parameterId);
        ASSERT_EQ(ta.count, tb.count);
        for (int p = 0; p < ta.count; ++p)
        {
            EXPECT_FLOAT_EQ(ta.pointAt(p)->x, tb.pointAt(p)->x);
            EXPECT_FLOAT_EQ(ta.pointAt(p)->y, tb.pointAt(p)->y);
        }
        // Goes over all positions and not just the set ones, so an unset position, stored as -1,
        // has to come back as unset too.
        for (int p = 0; p < CustomParameterTarget::kPositionCount; ++p)
            EXPECT_FLOAT_EQ(ta.positions[p], tb.positions[p]);
    }
}
} // namespace

// Checks the mapping in both directions: from a control position to a parameter value, and from
// the current parameter values back to a position.
TEST(XjSynthEngine, StepSelectorAndCurveDriveTheirTargets)
{
    TestSynthEngine engine;
    CustomControlInfo selector;
    selector.kind = 10;
    for (int id : {100, 101})
    {
        CustomParameterTarget t;
        t.parameterId = id;
        t.positions[0] = 0.2f;
        // Target 101 gets -1, the mark for an unset position, while target 100 gets 0.6. The same
        // selector step therefore gives 0.6 for one target and 0 for the other.
        t.positions[1] = id == 100 ? 0.6f : -1.0f;
        t.positions[2] = 1.0f;
        selector.addTargetCurve(t, false);
    }
    engine.storeCustomControl(3, selector);
    bool ok = false;
    EXPECT_FLOAT_EQ(engine.targetValueForControl(3, 0, intToParam(1), ok), 0.6f);
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(engine.targetValueForControl(3, 1, intToParam(1), ok), 0.0f); // unset position
    EXPECT_FLOAT_EQ(engine.targetValueForControl(3, 0, intToParam(2), ok), 1.0f);
    EXPECT_FLOAT_EQ(engine.targetValueForControl(3, 5, intToParam(2), ok), 0.0f); // no such target
    EXPECT_FLOAT_EQ(engine.targetValueForControl(3, 0, 1.0f, ok), 0.0f);         // position 7 is unset

    CustomControlInfo curve = knob("Cut", 0);
    CustomParameterTarget t;
    t.parameterId = 102;
    // A new target already has a straight two-point curve. Lowering its end to 0.5 halves the
    // output, so a position of 0.5 maps to 0.25.
    t.pointAt(1)->y = 0.5f;
    curve.addTargetCurve(t, false);
    engine.storeCustomControl(4, curve);
    EXPECT_FLOAT_EQ(engine.targetValueForControl(4, 0, 0.5f, ok), 0.25f);
    EXPECT_FLOAT_EQ(engine.targetValueForControl(4, 1, 0.5f, ok), 0.5f); // no target: the value itself
    EXPECT_FLOAT_EQ(engine.targetValueForControl(200, 0, 0.3f, ok), 0.3f);
    EXPECT_FALSE(ok);

    // The control position follows its targets' current values.
    float value = -1.0f;
    // The curve is run backwards here: it reaches 0.4 at 0.4 / 0.5 = 0.8 of the control's travel.
    engine.setParameter(102, 0.4f);
    ASSERT_TRUE(engine.getControlValue(4, value));
    EXPECT_FLOAT_EQ(value, 0.8f);
    engine.setParameter(100, 0.6f);
    engine.setParameter(101, 0.6f);
    ASSERT_TRUE(engine.getControlValue(3, value)); // position 1 needs -1 at 101: no match
    EXPECT_FLOAT_EQ(value, 0.0f);
    // With both parameters at 1.0, each target matches its position 2, so the selector reports
    // that step. A selector step counts only when all its targets agree.
    engine.setParameter(100, 1.0f);
    engine.setParameter(101, 1.0f);
    ASSERT_TRUE(engine.getControlValue(3, value));
    EXPECT_FLOAT_EQ(value, intToParam(2));

    // A busy state lock makes the audio-side mapping give up instead of waiting.
    std::promise<void> locked;
    // Two promises fix the order: the first tells the test that the lock is held, the second keeps
    // it held until the checks are done. The lock must be taken on another thread, because a
    // recursive mutex would simply let the same thread in again.
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> guard(engine.stateMutex());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    // The input comes back unmapped, 0.5 instead of the 0.25 seen above, and ok tells the caller
    // that no mapping took place.
    EXPECT_FLOAT_EQ(engine.targetValueForControl(4, 0, 0.5f, ok), 0.5f);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(engine.getControlValue(4, value));
    // The holder waits for this signal, so it must come before join. The checks above are EXPECT
    // and not ASSERT for the same reason: an early return would destroy a thread that is still
    // joinable, which ends the program.
    release.set_value();
    holder.join();
}

// Fills one engine with unusual values in many fields, reads its document into a second one and
// expects equal slots, scenes and text.
TEST(XjSynthEngine, ControlsScenesAndCurvesRoundTrip)
{
    TestSynthEngine source;
    // The ampersand and quotes would break an attribute if they were written raw, so the label
    // also tests escaping in both directions.
    CustomControlInfo a = knob("Bright & \"warm\"", 2);
    a.x = 10;
    a.y = 20;
    a.width = 55;
    a.style = 3;
    a.polarity = 1;
    a.labelSize = 4;
    a.preferredTarget = 1;
    a.layer = 7;
    a.labelOffset = -2;
    a.showName = 0;
    CustomParameterTarget t;
    t.parameterId = 101;
    // Drops the points a new target starts with, so the curve has exactly the three added below.
    t.removeAll();
    t.addPoint(0.0f, 0.1f);
    t.addPoint(0.3f, 0.7f);
    t.addPoint(1.0f, 0.9f);
    a.addTargetCurve(t, false);
    a.addTarget(103, false);
    source.storeCustomControl(5, a);

    CustomControlInfo selector;
    selector.kind = 13;
    selector.label = "Mode";
    selector.setChoiceText(0, "Soft");
    // Choice 1 is left out on purpose of the sequence, so the document has to carry a gap between
    // two named choices.
    selector.setChoiceText(2, "Hard");
    CustomParameterTarget s;
    // Parameter 101 is also driven by the knob in slot 5, so its routing has to store two controls
    // with separate curves and positions.
    s.parameterId = 101;
    s.positions[0] = 0.25f;
    s.positions[1] = 0.75f;
    selector.addTargetCurve(s, false);
    source.storeCustomControl(9, selector);

    CustomControlInfo sceneButton;
    sceneButton.kind = 19;
    source.storeCustomControl(12, sceneButton);
    source.setPageTitle(0, "Main");
    source.setPageTitle(3, "Extra");

    // The knob's curve passes through (0.3, 0.7), so a value of 0.7 puts slot 5 at 0.3 in scene 2.
    // The second scene uses 0.75, which matches position 1 of the selector in slot 9.
    source.setParameter(101, 0.7f);
    source.setParameter(103, 0.2f);
    ASSERT_TRUE(source.storeScene(2));
    source.setParameter(101, 0.75f);
    ASSERT_TRUE(source.storeScene(5));

    const std::string text = source.write();
    TestSynthEngine copy;
    copy.read(text, kBothBits);
    // Slots that were never stored are compared as well, so a control that lands in the wrong
    // place shows up twice: missing in one slot and extra in another.
    for (int i = 0; i < XjSynthEngine::kControlCount; ++i)
    {
        SCOPED_TRACE(i);
        expectSameControl(copy.control(i), source.control(i));
    }
    for (int sc = 0; sc < XjSynthEngine::kSceneCount; ++sc)
    {
        EXPECT_EQ(copy.isSceneUsed(sc), source.isSceneUsed(sc)) << sc;
        for (int i = 0; i < XjSynthEngine::kControlCount; ++i)
            EXPECT_FLOAT_EQ(copy.getSceneValue(sc, i), source.getSceneValue(sc, i));
    }
    EXPECT_FLOAT_EQ(copy.getSceneValue(2, 5), 0.3f);
    EXPECT_FLOAT_EQ(copy.getSceneValue(5, 9), intToParam(1));
    XjString title;
    copy.getPageTitle(3, title);
    EXPECT_STREQ(title.getText(), "Extra");
    EXPECT_FLOAT_EQ(copy.getParameter(101), 0.75f); // the parameters themselves came along
    EXPECT_FLOAT_EQ(copy.getParameter(4), 1.0f);     // the pending parameter signals the read

    // Written again, the document is the same.
    EXPECT_EQ(copy.write(), text);
}

// Merges a two-control patch into a part that already holds multi controls. Slots 0 and 1 are
// taken by page 8 and slot 3 is cleared, so stored controls 0 and 1 move to 2 and 3.
TEST(XjSynthEngine, PatchControlsGoIntoFreeSlotsBesideTheMultiControls)
{
    TestSynthEngine patch;
    CustomControlInfo first = knob("First", 0);
    first.addTarget(100, false);
    CustomControlInfo second = knob("Second", 1);
    second.addTarget(102, false);
    second.addTarget(100, false);
    patch.storeCustomControl(0, first);
    patch.storeCustomControl(1, second);
    const std::string text = patch.write();

    TestSynthEngine part;
    part.storeCustomControl(0, knob("Multi A", 8));
    part.storeCustomControl(1, knob("Multi B", 8));
    part.storeCustomControl(3, knob("Old patch control", 0));
    part.read(text, kPatchBits);

    EXPECT_STREQ(part.control(0).label.getText(), "Multi A");
    EXPECT_STREQ(part.control(1).label.getText(), "Multi B");
    EXPECT_STREQ(part.control(2).label.getText(), "First");
    EXPECT_STREQ(part.control(3).label.getText(), "Second"); // the old patch control was cleared first
    // The second argument picks among several controls with the same target, counted from 0 in
    // slot order. Parameter 100 was routed to stored controls 0 and 1, which are now slots 2 and
    // 3.
    EXPECT_EQ(part.findControlTargeting(100, 0), 2);
    EXPECT_EQ(part.findControlTargeting(100, 1), 3);
    EXPECT_EQ(part.findControlTargeting(102, 0), 3);
    // The document routes parameter 100 to control 0. Without renumbering, that link would end up
    // on "Multi A".
    EXPECT_EQ(part.control(0).getTargetCount(), 0);
    EXPECT_EQ(part.control(2).layer, 0); // "DLyr" as written

    // The read's remap table is gone: a write covers every slot again (page-8 controls as empty ones).
    const std::string again = part.write();
    EXPECT_NE(again.find("<Custom127 "), std::string::npos);
    EXPECT_NE(again.find("Label=\"Second\""), std::string::npos);
    EXPECT_EQ(again.find("Multi A"), std::string::npos);
}

TEST(XjSynthEngine, TargetAttributesInTheirStoredForms)
{
    TestSynthEngine engine;
    // These three slots are filled so that routing to numbers 0, 1 and 2 finds a control; slot 7
    // stays free for the last case.
    const std::string data = "<Custom0 Label=\"One\" Kind=\"1\" Page=\"0\"></Custom0>\n"
                             "<Custom1 Label=\"Two\" Kind=\"1\" Page=\"0\"></Custom1>\n"
                             "<Custom2 Label=\"Three\" Kind=\"1\" Page=\"0\"></Custom2>\n";
    // p0: a single stored point; p1: the older low/middle/high form; p2: the older name without number;
    // p3: points whose ends are pulled to 0 and 1, and positions.
    const std::string attributes =
        "p0_Cstm_0_=\"0\" p0_Cstm_0_0X=\"0.5\" p0_Cstm_0_0Y=\"0.7\" "
        "p1_Cstm_0_=\"1\" p1_Cstm_0_L=\"0.2\" p1_Cstm_0_M=\"0.4\" p1_Cstm_0_H=\"0.6\" "
        "p1_Cstm_1_=\"2\" p1_Cstm_1_L=\"0.0\" p1_Cstm_1_M=\"0.9\" "
        "p2_Cstm=\"2\" p2_CstmL=\"1.0\" p2_CstmH=\"0.0\" "
        "p3_Cstm_0_=\"0\" p3_Cstm_0_0X=\"0.1\" p3_Cstm_0_0Y=\"0.2\" p3_Cstm_0_1X=\"0.8\" p3_Cstm_0_1Y=\"0.3\" "
        "p3_Cstm_0_SV0=\"0.5\" p3_Cstm_0_SV3=\"0.25\" "
        "p4_Cstm_0_=\"-1\" p4_Cstm_1_=\"1\" p5_Cstm_0_=\"7\"";
    engine.read(patchWith(attributes, data), kBothBits);

    CustomParameterTarget t;
    ASSERT_TRUE(engine.findTargetByParameter(100, t));
    // One stored point does not make a curve, so the point at (0.5, 0.7) is dropped and the
    // straight line from 0 to 1 remains.
    ASSERT_EQ(t.count, 2);
    EXPECT_FLOAT_EQ(t.pointAt(0)->y, 0.0f);
    EXPECT_FLOAT_EQ(t.pointAt(1)->y, 1.0f);

    ASSERT_TRUE(engine.findTargetByParameter(101, t));
    EXPECT_EQ(t.count, 2); // 0.4 is the middle of 0.2 and 0.6: left out
    EXPECT_FLOAT_EQ(t.pointAt(1)->y, 0.6f);
    EXPECT_EQ(engine.findControlTargeting(101, 1), 2);
    CustomParameterTarget second;
    // Control 2 is also named by p2, but p1 is read earlier, so its target is at index 0. Its
    // middle of 0.9 does not lie halfway between the ends and is kept as a third point.
    ASSERT_TRUE(engine.control(2).copyTarget(0, second));
    ASSERT_EQ(second.count, 3);
    EXPECT_FLOAT_EQ(second.pointAt(1)->y, 0.9f);

    ASSERT_TRUE(engine.findTargetByParameter(102, t));
    // A low end above the high end is valid and gives a falling curve.
    EXPECT_FLOAT_EQ(t.pointAt(0)->y, 1.0f);
    EXPECT_FLOAT_EQ(t.pointAt(t.count - 1)->y, 0.0f);

    ASSERT_TRUE(engine.findTargetByParameter(103, t));
    EXPECT_FLOAT_EQ(t.pointAt(0)->x, 0.0f);
    EXPECT_FLOAT_EQ(t.pointAt(1)->x, 1.0f);
    EXPECT_FLOAT_EQ(t.positions[0], 0.5f);
    EXPECT_FLOAT_EQ(t.positions[3], 0.25f);
    // No SV1 attribute was stored, so position 1 keeps -1, the mark for unset.
    EXPECT_FLOAT_EQ(t.positions[1], -1.0f);

    EXPECT_EQ(engine.findControlTargeting(104, 0), 1); // a negative number is skipped, the next read
    EXPECT_FALSE(engine.findTargetByParameter(105, t)); // slot 7 is free
}

// Covers recall of a scene's control positions, then the per-position values that a selector can
// capture from its targets.
TEST(XjSynthEngine, ScenesRecallOnlyWhatMoved)
{
    TestSynthEngine engine;
    engine.storeCustomControl(0, knob("A", 0));
    engine.edit(0).addTarget(100, false);
    engine.storeCustomControl(1, knob("Multi", 8));
    engine.edit(1).addTarget(101, false);
    engine.setParameter(100, 0.4f);
    engine.setParameter(101, 0.4f);
    // Each position is worked out from the target's current value. Both curves are straight, so
    // 0.4 at parameters 100 and 101 is stored as 0.4.
    ASSERT_TRUE(engine.storeScene(0));
    EXPECT_EQ(engine.countUsedScenes(), 1);

    // The position of control i is held in parameter 2552 + i. Control 0 already stands at its
    // stored 0.4, so the recall finds nothing to move and returns false.
    engine.setParameter(2552, 0.4f);
    engine.setParameter(2553, 0.9f); // a page-8 control is not recalled
    EXPECT_FALSE(engine.recallScene(0, 0));
    EXPECT_FLOAT_EQ(engine.getParameter(2553), 0.9f);
    engine.setParameter(2552, 0.1f);
    EXPECT_TRUE(engine.recallScene(0, 0));
    EXPECT_FLOAT_EQ(engine.getParameter(2552), 0.4f);
    EXPECT_FLOAT_EQ(engine.getParameter(2553), 0.9f);
    EXPECT_FALSE(engine.recallScene(3, 0)); // unused
    EXPECT_FALSE(engine.recallScene(9, 0));

    CustomControlInfo selector;
    selector.kind = 11;
    selector.addTarget(102, false);
    selector.addTarget(103, false);
    engine.storeCustomControl(2, selector);
    engine.setParameter(102, 0.3f);
    EXPECT_FALSE(engine.areSceneTargetsSet(2, 4));
    // Stores the current value of each target parameter as that target's position 4, which is why
    // target 0 then holds the 0.3 set for parameter 102.
    engine.captureSceneTargets(2, 4);
    EXPECT_TRUE(engine.areSceneTargetsSet(2, 4));
    EXPECT_FLOAT_EQ(engine.control(2).targets[0].positions[4], 0.3f);
    engine.clearSceneTargets(2, 4);
    EXPECT_FALSE(engine.areSceneTargetsSet(2, 4));
}

TEST(XjSynthEngine, EmptyAndMalformedCustomData)
{
    TestSynthEngine engine;
    const std::string text = engine.write();
    const size_t start = text.find("<CustomData2");
    ASSERT_NE(start, std::string::npos);
    // The next tag after the opening one must be the closing one, so an engine without controls
    // writes no child elements at all.
    EXPECT_EQ(text.find('<', start + 1), text.find("</CustomData2>")) << text;

    // Control numbers past the slots and scenes past the eighth have no place: ignored.
    std::string data = "<Custom200 Label=\"Far\" Kind=\"1\" Page=\"0\"></Custom200>\n"
                       "<Custom127 Label=\"Last\" Kind=\"19\" Page=\"0\"></Custom127>\n"
                       "<Customx Label=\"Odd\" Kind=\"1\"></Customx>\n";
    // Each scene gives slot 127 the value s / 20. Only the first eight are kept, so the last one,
    // number 7, must hold 0.35.
    for (int s = 0; s < 12; ++s)
        data += "<Scene p127=\"" + std::to_string(s / 20.0) + "\"></Scene>\n";
    engine.read(patchWith("", data), kBothBits);
    EXPECT_STREQ(engine.control(127).label.getText(), "Last");
    EXPECT_EQ(engine.countUsedScenes(), 8);
    EXPECT_FLOAT_EQ(engine.getSceneValue(7, 127), 0.35f);
    // Also shows that "Customx", which has no number, was not taken for control 0.
    for (int i = 0; i < 127; ++i)
        EXPECT_EQ(engine.control(i).kind, 0) << i;

    // The same document merged into a full engine: nothing is overwritten.
    TestSynthEngine full;
    // Page-8 controls survive a patch read, so filling every slot with them leaves no free slot
    // for the stored control.
    for (int i = 0; i < XjSynthEngine::kControlCount; ++i)
        full.storeCustomControl(i, knob("Kept", 8));
    full.read(patchWith("", data), kPatchBits);
    for (int i = 0; i < XjSynthEngine::kControlCount; ++i)
        EXPECT_STREQ(full.control(i).label.getText(), "Kept");
}

// Reads controls stored without page or position. The expected coordinates, kinds and widths are
// therefore filled in by the read, which also gets the Group elements.
TEST(XjSynthEngine, OlderGroupLayout)
{
    TestSynthEngine engine;
    const std::string data = "<Group0 DividingLine=\"3\"></Group0>\n"
                             "<Group1 DividingLine=\"4\"></Group1>\n"
                             "<Custom0 Label=\"K\" Kind=\"1\" Polarity=\"1\"></Custom0>\n"
                             "<Custom5 Label=\"S\" Kind=\"4\"></Custom5>\n"
                             "<Custom11 Label=\"Filter\" Kind=\"2\"></Custom11>\n"
                             "<Custom12 Label=\"   \" Kind=\"2\"></Custom12>\n";
    engine.read(patchWith("", data), kBothBits);
    const CustomControlInfo& k = engine.control(0);
    EXPECT_EQ(k.kind, 7);
    EXPECT_EQ(k.style, 3);
    EXPECT_EQ(k.x, 286);
    EXPECT_EQ(k.y, 462);
    const CustomControlInfo& s = engine.control(5);
    EXPECT_EQ(s.x, 101 + 109 + 12);
    EXPECT_EQ(s.y, 354);
    const CustomControlInfo& group = engine.control(11);
    EXPECT_EQ(group.kind, 5);
    EXPECT_EQ(group.x, 306);
    EXPECT_EQ(group.width, 576 - 306);
    EXPECT_EQ(group.y, 444);
    EXPECT_EQ(engine.control(12).kind, 0); // only blanks: a free slot

    // The three added controls take the first free slots.
    EXPECT_EQ(engine.control(1).kind, 16);
    const CustomControlInfo& octave = engine.control(2);
    EXPECT_STREQ(octave.label.getText(), "OCTAVE");
    EXPECT_EQ(octave.kind, 15);
    EXPECT_EQ(octave.getChoiceCount(), 5);
    ASSERT_EQ(octave.getTargetCount(), 2);
    EXPECT_EQ(octave.getTargetParameter(1), 441);
    EXPECT_FLOAT_EQ(octave.targets[0].positions[3], intToParam(3));
    EXPECT_EQ(engine.control(3).kind, 14);
    EXPECT_EQ(engine.control(3).layer, 3);
}

// Writes selected controls to a file and reads it twice: once beside existing controls, once in
// place of them.
TEST(XjSynthEngine, CustomControlsFiles)
{
    const std::string folder = makeTempFolder("customcontrols");
    const std::string path = folder + "/set.xml";
    TestSynthEngine source;
    for (int i : {0, 1, 2})
    {
        source.storeCustomControl(i, knob(("C" + std::to_string(i)).c_str(), 0));
        source.edit(i).addTarget(100 + i, false);
    }
    const int selection[] = {0, 2};
    // The result is 1 for success and not a count, since two controls are written here.
    ASSERT_EQ(source.writeCustomControlsFile(path.c_str(), selection, 2), 1);
    std::string text;
    ASSERT_TRUE(readWholeFile(path.c_str(), text));
    EXPECT_EQ(text.find("C1"), std::string::npos);

    TestSynthEngine target;
    target.storeCustomControl(0, knob("Mine", 0));
    target.edit(0).addTarget(105, false);
    ASSERT_EQ(target.readCustomControls(path.c_str(), false, 0), 1);
    EXPECT_STREQ(target.control(0).label.getText(), "Mine");
    // Slot 0 is taken by "Mine", so the two stored controls go to 1 and 2, and their targets move
    // with them.
    EXPECT_STREQ(target.control(1).label.getText(), "C0");
    EXPECT_STREQ(target.control(2).label.getText(), "C2");
    EXPECT_EQ(target.findControlTargeting(100, 0), 1);
    EXPECT_EQ(target.findControlTargeting(102, 0), 2);

    ASSERT_EQ(target.readCustomControls(path.c_str(), true, 0), 1); // replace
    EXPECT_STREQ(target.control(0).label.getText(), "C0");
    // Controls are packed from slot 0 upwards when they replace a page: "C2" ends up in slot 1,
    // not in its old slot 2, which is now empty.
    EXPECT_EQ(target.control(2).kind, 0);

    EXPECT_EQ(target.readCustomControls((folder + "/missing.xml").c_str(), false, 0), 0);
    EXPECT_STREQ(target.control(0).label.getText(), "C0");
    ASSERT_TRUE(writeFileAtomically((folder + "/other.xml").c_str(), "<Other/>", 8));
    EXPECT_EQ(target.readCustomControls((folder + "/other.xml").c_str(), false, 0), 0);
    // The text stops inside an attribute. The read must return 0 and leave the controls from the
    // last good file in place.
    ASSERT_TRUE(writeFileAtomically((folder + "/broken.xml").c_str(), "<CustomControls CP0=", 20));
    EXPECT_EQ(target.readCustomControls((folder + "/broken.xml").c_str(), false, 0), 0);
    EXPECT_STREQ(target.control(1).label.getText(), "C2");
}

// Follows a learn from start to finish: a control waits for a parameter, the listener may refuse
// one, and the accepted one becomes the control's target.
TEST(XjSynthEngine, LearnGivesTheLearningControlItsTarget)
{
    // Declared before the engine, which is given its address, so the listener is destroyed after
    // the engine.
    struct Listener : CustomControlLearnListener
    {
        bool acceptsLearnTarget(int id) override { return id != 50; }
        void learnCompleted(int c, int id, float v) override
        {
            control = c;
            param = id;
            value = v;
        }
        int control = -1;
        int param = -1;
        float value = 0.0f;
    } listener;
    TestSynthEngine engine;
    engine.setLearnListener(&listener);
    engine.storeCustomControl(6, knob("L", 0));
    EXPECT_FALSE(engine.completeCustomControlLearn(100, 0.5f)); // no learn running
    ASSERT_TRUE(engine.beginCustomControlLearn(6));
    // A refusal does not end the learn: the next parameter offered still completes it.
    EXPECT_FALSE(engine.completeCustomControlLearn(50, 0.5f)); // refused by the editor
    EXPECT_TRUE(engine.completeCustomControlLearn(120, 0.25f));
    EXPECT_FALSE(engine.isLearning());
    EXPECT_EQ(listener.control, 6);
    EXPECT_EQ(listener.param, 120);
    EXPECT_TRUE(engine.control(6).hasTargetParameter(120));
    engine.beginCustomControlLearn(6);
    // Resetting the controls also cancels a running learn, so no later parameter is attached to a
    // cleared slot.
    engine.resetCustomControls(0);
    EXPECT_FALSE(engine.isLearning());
}

// Checks the limits and side effects of editing single slots, then the rules a control applies to
// its own targets and choices.
TEST(XjSynthEngine, SlotOperations)
{
    TestSynthEngine engine;
    CustomControlInfo copy;
    EXPECT_FALSE(engine.tryCopyCustomControl(128, copy));
    EXPECT_FALSE(engine.storeCustomControl(-1, copy));
    EXPECT_FALSE(engine.hasCustomControls());
    engine.storeCustomControl(0, knob("A", 0));
    engine.storeCustomControl(1, knob("B", 0));
    engine.edit(0).layer = 2;
    engine.edit(1).layer = 5;
    engine.setParameter(2552, 0.1f);
    engine.storeScene(1);
    // The layers travel with the controls: afterwards "B" with layer 5 is in slot 0 and "A" with
    // layer 2 is in slot 1.
    engine.swapCustomControls(0, 1);
    EXPECT_STREQ(engine.control(0).label.getText(), "B");
    engine.moveToBottomLayer(1); // "A", layer 2: the layers below it move up
    EXPECT_EQ(engine.control(1).layer, 0);
    // Only layers below the moved control's old layer 2 would shift, so "B" keeps 5.
    EXPECT_EQ(engine.control(0).layer, 5);
    EXPECT_TRUE(engine.setPageTitle(11, "Last"));
    EXPECT_FALSE(engine.setPageTitle(12, "None"));
    XjString title;
    engine.getPageTitle(5, title);
    EXPECT_STREQ(title.getText(), "");
    // Both controls are on page 0 and still disappear, so the argument does not restrict the reset
    // to page 1. The page titles go too.
    engine.resetCustomControls(1);
    EXPECT_FALSE(engine.hasCustomControls());
    engine.getPageTitle(11, title);
    EXPECT_STREQ(title.getText(), "");

    CustomControlInfo c = knob("K", 0);
    c.addTarget(100, false);
    c.setKind(20); // scene controls drop their targets when the kind is set
    EXPECT_EQ(c.getTargetCount(), 0);
    // Assigning the field directly skips the clean-up that setKind does. Kind 5 then refuses a
    // target with -1 unless the second argument of addTarget is true, in which case the new index
    // is returned.
    c.kind = 5;
    EXPECT_EQ(c.addTarget(100, false), -1);
    EXPECT_EQ(c.addTarget(100, true), 0);
    // Setting choice 3 creates the ones before it as well, and they read as "unnamed".
    c.setChoiceText(3, "four");
    XjString choice;
    c.getChoiceText(1, choice);
    EXPECT_STREQ(choice.getText(), "unnamed");
    EXPECT_TRUE(c.setTargetPoint(0, 4, 0.5f, 0.5f));
    // Point 4 lies past the two points of a new target, so the curve grows to five points to hold
    // it.
    EXPECT_EQ(c.targets[0].count, 5);
}

namespace
{
/** An engine with a routed knob, a label, a captured scene and a page title: a page worth keeping. */
void fillWorkingPage(TestSynthEngine& engine)
{
    CustomControlInfo routed = knob("Cutoff", 0);
    routed.addTarget(101, false);
    engine.storeCustomControl(0, routed);
    CustomControlInfo label = knob("Title", 1);
    label.kind = 5;
    engine.storeCustomControl(1, label);
    CustomControlInfo scenes = knob("Scenes", 0);
    scenes.kind = 19;
    engine.storeCustomControl(2, scenes);
    // A scene records the positions of the controls present at the time, so it is stored after
    // they are in place.
    engine.storeScene(3);
    engine.setPageTitle(0, "Main");
}

// Numbers wrap at kControlCount, so element 128 is called Custom0 again. With 129 elements each
// number is valid by itself, and only the count exceeds the limit.
std::string manyControls(int count)
{
    std::string data;
    for (int i = 0; i < count; ++i)
        data += "<Custom" + std::to_string(i % XjSynthEngine::kControlCount) + " Label=\"M" + std::to_string(i) +
                "\" Kind=\"1\" Page=\"0\"></Custom" + std::to_string(i % XjSynthEngine::kControlCount) + ">\n";
    return data;
}
} // namespace

// Runs each bad document with both masks, since either kind of read would otherwise clear old
// controls before it places new ones.
TEST(XjSynthEngine, RefusedCustomDataLeavesThePageAsItWas)
{
    // The routing attribute would land on slot 0 if the document were read.
    const std::string routing = "p4_Cstm_0_=\"0\"";
    struct Case
    {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"kind past the last", "<Custom0 Label=\"Bad\" Kind=\"35\" Page=\"0\"></Custom0>\n"},
        {"negative kind", "<Custom0 Label=\"Bad\" Kind=\"-2\" Page=\"0\"></Custom0>\n"},
        {"page past the last", "<Custom0 Label=\"Ok\" Kind=\"1\" Page=\"0\"></Custom0>\n"
                               "<Custom1 Label=\"Bad\" Kind=\"1\" Page=\"10\"></Custom1>\n"},
        {"huge page", "<Custom5 Label=\"Bad\" Kind=\"1\" Page=\"2147483647\"></Custom5>\n"},
        {"more controls than slots", manyControls(XjSynthEngine::kControlCount + 1)},
    };
    for (int mask : {kBothBits, kPatchBits})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (mask == kBothBits ? ", whole part" : ", patch group"));
            TestSynthEngine engine;
            fillWorkingPage(engine);
            const std::string before = engine.write();
            engine.read(patchWith(routing, c.data), mask);
            EXPECT_EQ(engine.write(), before);
            EXPECT_TRUE(engine.isSceneUsed(3));
            // Parameters are read after the custom data, and slot 0 still holds "Cutoff". Refusing
            // the controls is not enough: the routing must be ignored too, or parameter 104 would
            // be attached to the old knob.
            EXPECT_EQ(engine.findControlTargeting(104, 0), -1);
            EXPECT_EQ(engine.findControlTargeting(101, 0), 0);
        }
}

TEST(XjSynthEngine, CustomDataWithinLimitsReplacesThePage)
{
    // Out-of-page positions, offsets and widths are clamped; the document is read.
    const std::string data = "<Custom0 Label=\"Wide\" Kind=\"5\" Page=\"9\" PosX=\"-40\" PosY=\"99999\" labOff=\"-5000\" "
                             "width=\"1000000\"></Custom0>\n"
                             "<Custom1 Label=\"Narrow\" Kind=\"34\" Page=\"-1\" PosX=\"5000\" PosY=\"-1\" labOff=\"12\" "
                             "width=\"-7\"></Custom1>\n"
                             "<Custom2 Label=\"Plain\" Kind=\"1\" Page=\"2\" PosX=\"120\" PosY=\"80\" width=\"-1\"></Custom2>\n";
    TestSynthEngine engine;
    fillWorkingPage(engine);
    engine.read(patchWith("p4_Cstm_0_=\"2\"", data), kBothBits);

    struct Expected
    {
        const char* label;
        int x, y, labelOffset, width;
    };
    // X is limited to 0 to 900 and y to 0 to 700, so -40 becomes 0 and 99999 becomes 700. A width
    // of -7 becomes -1, the same value that "Plain" stores and keeps, and a missing label offset
    // reads as 0.
    const Expected expected[] = {{"Wide", 0, 700, -700, 900}, {"Narrow", 900, 0, 12, -1}, {"Plain", 120, 80, 0, -1}};
    for (int i = 0; i < 3; ++i)
    {
        const CustomControlInfo& c = engine.control(i);
        SCOPED_TRACE(expected[i].label);
        EXPECT_STREQ(c.label.getText(), expected[i].label);
        EXPECT_EQ(c.x, expected[i].x);
        EXPECT_EQ(c.y, expected[i].y);
        EXPECT_EQ(c.labelOffset, expected[i].labelOffset);
        EXPECT_EQ(c.width, expected[i].width);
    }
    EXPECT_EQ(engine.findControlTargeting(101, 0), -1); // the old routing went with the old page
    EXPECT_EQ(engine.findControlTargeting(104, 0), 2);
    EXPECT_FALSE(engine.isSceneUsed(3));
    XjString title("");
    engine.getPageTitle(0, title);
    EXPECT_STREQ(title.getText(), "");

    // Exactly 128 controls are a whole page.
    TestSynthEngine full;
    // The largest count accepted; one more element is among the refused cases above.
    full.read(patchWith("", manyControls(XjSynthEngine::kControlCount)), kBothBits);
    EXPECT_STREQ(full.control(127).label.getText(), "M127");
}

TEST(XjSynthEngine, RemapKeeps127Pairs)
{
    // Placing into free slots: the 128th placed element finds no pair although slot 127 is free.
    TestSynthEngine engine;
    // The engine is empty, so elements 0 to 126 keep their numbers and fill the table of pairs.
    // Element 127 is left without one and is dropped.
    engine.read(patchWith("p0_Cstm_0_=\"127\" p1_Cstm_0_=\"126\"", manyControls(XjSynthEngine::kControlCount)),
                kPatchBits);
    EXPECT_STREQ(engine.control(126).label.getText(), "M126");
    EXPECT_EQ(engine.control(127).kind, 0);
    EXPECT_EQ(engine.findControlTargeting(101, 0), 126);
    // The dropped element's routing names slot 127 unchanged, which is free: skipped.
    EXPECT_EQ(engine.findControlTargeting(100, 0), -1);
}

// Derives damaged files from a good one and expects both the validity check and the read to refuse
// them, whether the read replaces the page or adds to it.
TEST(XjSynthEngine, RefusedCustomControlsFilesChangeNothing)
{
    const std::string folder = makeTempFolder("refusedcontrols");
    TestSynthEngine source;
    source.storeCustomControl(0, knob("From file", 0));
    source.edit(0).addTarget(103, false);
    const std::string good = folder + "/good.xml";
    // A null selection with a count of 0 does not mean an empty file: the control is written.
    ASSERT_EQ(source.writeCustomControlsFile(good.c_str(), nullptr, 0), 1);
    std::string goodText;
    ASSERT_TRUE(readWholeFile(good.c_str(), goodText));
    const size_t kind = goodText.find("Kind=\"1\"");
    ASSERT_NE(kind, std::string::npos);

    struct Case
    {
        const char* name;
        std::string text;
    };
    std::string badKind = goodText;
    badKind.replace(kind, 8, "Kind=\"77\"");
    std::string badPage = goodText;
    // The position is searched in goodText, which badPage still equals here. badKind has already
    // grown by one character.
    badPage.replace(goodText.find("Page=\"0\""), 8, "Page=\"11\"");
    const Case cases[] = {
        {"bad kind", badKind},
        {"bad page", badPage},
        {"truncated element", goodText.substr(0, kind + 4)},
        {"other root", "<Other/>"},
        {"empty", ""},
    };
    for (const Case& c : cases)
        for (bool replace : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (replace ? ", page" : ", cluster"));
            const std::string path = folder + "/bad.xml";
            ASSERT_TRUE(writeFileAtomically(path.c_str(), c.text.c_str(), c.text.size()));
            EXPECT_FALSE(XjSynthEngine::isValidCustomControlsFile(path.c_str()));
            TestSynthEngine engine;
            fillWorkingPage(engine);
            const std::string before = engine.write();
            EXPECT_EQ(engine.readCustomControls(path.c_str(), replace, 0), 0);
            EXPECT_EQ(engine.write(), before);
            EXPECT_TRUE(engine.isSceneUsed(3));
        }

    EXPECT_TRUE(XjSynthEngine::isValidCustomControlsFile(good.c_str()));
    TestSynthEngine engine;
    fillWorkingPage(engine);
    // The untouched file is accepted by the same calls, so the refusals above come from the
    // damage. Replacing the page also empties slot 1, which the file does not fill.
    ASSERT_EQ(engine.readCustomControls(good.c_str(), true, 0), 1);
    EXPECT_STREQ(engine.control(0).label.getText(), "From file");
    EXPECT_EQ(engine.control(1).kind, 0);
    EXPECT_EQ(engine.findControlTargeting(103, 0), 0);
}
