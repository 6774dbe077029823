/*
 * Pins down how an envelope of n segments and n + 1 points is reset, edited, resized, copied,
 * zoomed, randomized and archived. Tests build a small list, change it through its methods and
 * read it back through the getters; some write the arrays directly to get past the setters'
 * limits. The archive tests send a list through an in-memory string with writeList and readList,
 * which use one serialize call whose flag picks the direction. Types that extend the point list
 * are covered by the round trip and the copy test.
 */
#include "engine/modulation/GrooveEnvelopeInitializer.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/Stage8.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace
{
// The caller's tag is written here, so serialize only fills an element that is already open.
// EXPECT is used because the fatal ASSERT forms need a function that returns void.
XjString writeList(Stage8& list, const char* tag = "ENV")
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement element;
    EXPECT_TRUE(archive.openForWrite(element));
    element.writeStart(tag);
    list.serialize(element, true);
    element.writeEnd(tag);
    EXPECT_TRUE(archive.close());
    return text;
}

// False means that the text would not open or has no root element. Bad attributes still give true,
// so callers must check the list itself. The root's name is not looked at, which lets ENV and
// MODENV share this helper.
bool readList(const char* text, Stage8& list)
{
    XjString source(text);
    ObjectArchive archive(&source);
    ArchiveElement document;
    if (!archive.openForRead(document)) return false;
    ArchiveElement root;
    if (!document.nextChild(root)) return false;
    list.serialize(root, false);
    return true;
}

uint32_t bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}
} // namespace

TEST(Stage8, ResetGivesTheDefaultShape)
{
    Stage8 list(8);
    list.reset(4);
    ASSERT_EQ(list.segmentCount, 4);
    const float levels[] = {1, 1, 1, 1, 0};
    const float times[] = {0, 0.01f, 0.02f, 0.03f, 0.04f};
    const int lengths[] = {0, 10, 20, 30};
    // Four segments have five points, so levels and times run to index 4 while the loop over
    // lengths and shapes stops at 3. Point i lies at 0.01 * i, and only the end point drops to
    // level 0.
    for (int i = 0; i <= 4; ++i)
    {
        EXPECT_FLOAT_EQ(list.getLevel(i), levels[i]);
        EXPECT_FLOAT_EQ(list.getTime(i), times[i]);
    }
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(list.getLength(i), lengths[i]);
        EXPECT_EQ(list.getShape(i), 0);
    }
    EXPECT_EQ(list.loop, 0);
}

TEST(Stage8, SettersClampAndIgnoreOutOfRange)
{
    Stage8 list(4);
    // Point 0 is pinned to time 0. The end point has no right neighbour, so its ceiling is 1;
    // inner points are held between their neighbours, here 0.01 and 0.03 for point 2.
    list.setTime(0, 0.5f);
    EXPECT_EQ(list.getTime(0), 0.0f);
    list.setTime(4, 1.5f);
    EXPECT_EQ(list.getTime(4), 1.0f);
    list.setTime(2, 0.5f); // limited by the next point
    EXPECT_FLOAT_EQ(list.getTime(2), 0.03f);
    list.setTime(2, -1.0f); // raised to the previous point
    EXPECT_FLOAT_EQ(list.getTime(2), 0.01f);
    list.setCurve(1, 0.0f);
    EXPECT_FLOAT_EQ(list.getCurve(1), 0.01f);
    list.setLevel(1, 2.0f);
    EXPECT_EQ(list.getLevel(1), 1.0f);

    list.setLevel(9, 0.5f);
    list.setShape(4, 3); // point n has no segment
    EXPECT_EQ(list.getLevel(9), 0.0f);
    EXPECT_EQ(list.getShape(4), 0);
    EXPECT_EQ(list.getCurve(-1), 0.0f);
}

TEST(Stage8, PointCountIsBounded)
{
    Stage8 list(4);
    // A count of 2 is too small and kMaxSegments + 1 too large. Both leave the list as it was
    // instead of being clamped to the nearest bound.
    list.setPointCount(2);
    EXPECT_EQ(list.segmentCount, 4);
    list.setPointCount(Stage8::kMaxSegments + 1);
    EXPECT_EQ(list.segmentCount, 4);
    list.setPointCount(Stage8::kMaxSegments);
    EXPECT_EQ(list.segmentCount, Stage8::kMaxSegments);
    list.reset(Stage8::kMaxSegments);
    list.insertPoint(3, 0, 0.5f, 0.5f);
    EXPECT_EQ(list.segmentCount, Stage8::kMaxSegments);
}

TEST(Stage8, GrowingRepeatsTheSpacingAfterTheLastButOnePoint)
{
    Stage8 list(3); // times 0, 0.01, 0.02, 0.03
    // The old end point moves from 0.03 back to 0.02, onto point 2, and the spacing continues from
    // there: 0.02, 0.03, 0.04, with the last raised to 0.05. Times may therefore repeat after
    // growing, but they must not fall.
    list.setPointCount(5);
    // T = 0.02, S = 0.01: times[3..5] = T + times[0..2], then times[5] += S.
    EXPECT_FLOAT_EQ(list.getTime(3), 0.02f);
    EXPECT_FLOAT_EQ(list.getTime(4), 0.03f);
    EXPECT_FLOAT_EQ(list.getTime(5), 0.05f);
}

TEST(Stage8, GrowingPastItsRoomKeepsEveryPointAndFillsTheNewOnes)
{
    Stage8 list(8);
    for (int i = 0; i <= 8; ++i)
    {
        list.setLevel(i, 0.05f * float(i));
        list.setCurve(i, 0.1f + 0.01f * float(i));
        list.setShape(i, i % 4);
        list.setLength(i, 7 * i);
    }
    for (int n : {12, 40, Stage8::kMaxSegments})
    {
        SCOPED_TRACE(n);
        list.setPointCount(n);
        ASSERT_EQ(list.segmentCount, n);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_FLOAT_EQ(list.getLevel(i), 0.05f * float(i));
            EXPECT_FLOAT_EQ(list.getCurve(i), 0.1f + 0.01f * float(i));
            EXPECT_EQ(list.getShape(i), i % 4);
            EXPECT_EQ(list.getLength(i), 7 * i);
        }
        // Index 8 was the end point before growing, so it belongs to neither group and is skipped.
        // New points get level 1 and curve 1, with shape and length 0.
        for (int i = 9; i < n; ++i)
        {
            EXPECT_EQ(list.getLevel(i), 1.0f) << i;
            EXPECT_EQ(list.getCurve(i), 1.0f) << i;
            EXPECT_EQ(list.getShape(i), 0) << i;
            EXPECT_EQ(list.getLength(i), 0) << i;
        }
        for (int i = 1; i <= n; ++i)
            EXPECT_GE(list.getTime(i), list.getTime(i - 1)) << i;
    }
    const Stage8 copy(list);
    for (int i = 0; i <= Stage8::kMaxSegments; ++i)
    {
        EXPECT_EQ(copy.getLevel(i), list.getLevel(i));
        EXPECT_EQ(copy.getTime(i), list.getTime(i));
        EXPECT_EQ(copy.getLength(i), list.getLength(i));
    }
}

TEST(Stage8, InsertAndRemovePoint)
{
    Stage8 list(3);
    list.setLevel(1, 0.2f);
    list.setLength(1, 10);
    list.setLength(2, 30);
    // The new point takes index 2 and pushes the later ones up by one. Halfway between its
    // neighbours it gets time (0.01 + 0.02) / 2 = 0.015, level 0.2 + 0.8 * 0.5 = 0.6 and length
    // (10 + 30) / 2 = 20.
    list.insertPoint(1, 0, 0.5f, 0.5f);
    ASSERT_EQ(list.segmentCount, 4);
    EXPECT_FLOAT_EQ(list.getTime(2), 0.015f);
    EXPECT_FLOAT_EQ(list.getLevel(2), 0.2f + (1.0f - 0.2f) * 0.5f);
    EXPECT_EQ(list.getLength(2), 20);
    EXPECT_FLOAT_EQ(list.getTime(3), 0.02f);
    EXPECT_FLOAT_EQ(list.getTime(4), 0.03f);

    list.removePoint(2);
    ASSERT_EQ(list.segmentCount, 3);
    EXPECT_FLOAT_EQ(list.getLevel(2), 1.0f);
    EXPECT_FLOAT_EQ(list.getTime(3), 0.03f);
    list.removePoint(1); // only while more than 3 segments remain
    EXPECT_EQ(list.segmentCount, 3);
}

TEST(Stage8, CopyFromTakesEveryLength)
{
    Stage8 source(12);
    for (int i = 0; i <= 12; ++i)
        source.setLength(i, 100 + i);
    source.loop = 1;
    source.zoom = 0.25f;
    Stage8 copy(3);
    copy.copyFrom(source);
    ASSERT_EQ(copy.segmentCount, 12);
    for (int i = 0; i <= 12; ++i)
        EXPECT_EQ(copy.getLength(i), 100 + i) << i;
    EXPECT_EQ(copy.loop, 1);
    EXPECT_EQ(copy.zoom, 0.25f);
}

TEST(Stage8, EditorDragsMovePoints)
{
    Stage8 list(4);
    const Stage8 saved(list);
    // Offsets are measured against the saved snapshot, where point 2 has time 0.02 and level 1.
    // The end point moves to 0.04 + 0.01 = 0.05, point 0 stays at 0, and the end level 0 - 0.5 is
    // clamped to 0.
    list.applyEdit(1, saved, 2, 0.5f, 0.03f); // whole envelope: dt 0.01, dl -0.5
    EXPECT_FLOAT_EQ(list.getTime(4), 0.05f);
    EXPECT_FLOAT_EQ(list.getTime(0), 0.0f);
    EXPECT_FLOAT_EQ(list.getLevel(1), 0.5f);
    EXPECT_FLOAT_EQ(list.getLevel(4), 0.0f);

    Stage8 stretched(4);
    stretched.applyEdit(3, saved, 2, 0.0f, 0.04f); // twice as long
    for (int i = 0; i <= 4; ++i)
        EXPECT_FLOAT_EQ(stretched.getTime(i), 0.02f * static_cast<float>(i));
}

TEST(Stage8, FitZoomAndSpeedMapping)
{
    Stage8 list(4);
    list.times[4] = 1.0f;
    list.fitZoom();
    EXPECT_EQ(list.zoom, 1.0f);
    list.times[4] = 0.0011f;
    list.fitZoom();
    EXPECT_LT(list.zoom, 0.01f);
    list.times[4] = 0.04f;
    list.fitZoom();
    // The span for zoom z is z^4 * 0.9989 + 0.0011, from 0.0011 at 0 to 1 at 1. A span of 0.04
    // needs z of about 0.444; the two checks ask for a zoom that covers the envelope but no longer
    // would if lowered by 0.002.
    const double span = [](double z) { return z * z * z * z * 0.9989 + 0.0011; }(list.zoom);
    EXPECT_GE(span, 0.04);
    EXPECT_LT([](double z) { return z * z * z * z * 0.9989 + 0.0011; }(list.zoom - 0.002), 0.04);

    const struct
    {
        float knob, speed;
    } table[] = {{0.5f, 1.0f}, {1.0f, 10.0f}, {0.0f, 0.1f}, {0.75f, 5.5f}, {0.25f, 0.55f}};
    // The knob is linear in two halves that meet at speed 1: 0.75 gives 1 + 0.5 * 9 = 5.5 and 0.25
    // gives 0.1 + 0.5 * 0.9 = 0.55.
    for (const auto& row : table)
    {
        EXPECT_NEAR(knobToEnvelopeSpeed(row.knob), row.speed, 1e-5f);
        EXPECT_NEAR(envelopeSpeedToKnob(row.speed), row.knob, 1e-5f);
    }
}

TEST(Stage8, ArchiveTextOfAResetList)
{
    Stage8 list(3);
    const XjString text = writeList(list);

    // Checked with the XML parser directly.
    TiXmlDocument document;
    document.Parse(text.getText());
    ASSERT_FALSE(document.Error()) << text.getText();
    const TiXmlElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "ENV");
    EXPECT_STREQ(root->Attribute("c"), "3");
    // Floats are bit patterns in hexadecimal; 0.0 has the pattern 0.
    for (const char* name : {"pan", "zoom"})
    {
        ASSERT_NE(root->Attribute(name), nullptr);
        EXPECT_EQ(std::strtoul(root->Attribute(name), nullptr, 16), 0ul) << name;
    }
    int points = 0;
    for (const TiXmlElement* p = root->FirstChildElement(); p != nullptr; p = p->NextSiblingElement())
    {
        EXPECT_STREQ(p->Value(), "p");
        const TiXmlAttribute* a = p->FirstAttribute();
        const char* order[] = {"l", "t", "s", "c"};
        for (const char* name : order)
        {
            ASSERT_NE(a, nullptr);
            EXPECT_STREQ(a->Name(), name);
            a = a->Next();
        }
        ++points;
    }
    // Three segments give four p elements, since the end point is written too. The second one
    // holds level 1, whose single-precision pattern is 3f800000.
    EXPECT_EQ(points, 4);
    EXPECT_STREQ(root->FirstChildElement()->NextSiblingElement()->Attribute("l"), "3f800000");
}

TEST(Stage8, ArchiveRoundTripIsBitExact)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n : {3, 8, 17})
    {
        GrooveEnvelopeInitializer list(n);
        for (int i = 0; i <= n; ++i)
        {
            // Direct writes skip the setters' limits, so times here need not be in order and index
            // n gets a shape as well; the archive must carry them as they are.
            list.levels[i] = unit(random);
            list.times[i] = unit(random) * 0.1f;
            list.curves[i] = unit(random);
            list.shapes[i] = static_cast<int>(unit(random) * 22);
        }
        list.pan = 1.0e-7f;
        list.zoom = unit(random);
        const XjString text = writeList(list, "MODENV");

        // Starting at 8 segments, the target has to shrink for 3, keep its size for 8 and grow for
        // 17.
        GrooveEnvelopeInitializer back(8);
        ASSERT_TRUE(readList(text.getText(), back));
        EXPECT_EQ(back.loaded, 1);
        ASSERT_EQ(back.segmentCount, n);
        EXPECT_EQ(bits(back.pan), bits(list.pan));
        EXPECT_EQ(bits(back.zoom), bits(list.zoom));
        for (int i = 0; i <= n; ++i)
        {
            EXPECT_EQ(bits(back.levels[i]), bits(list.levels[i]));
            EXPECT_EQ(bits(back.times[i]), bits(list.times[i]));
            EXPECT_EQ(bits(back.curves[i]), bits(list.curves[i]));
            EXPECT_EQ(back.shapes[i], list.shapes[i]);
        }
    }
}

TEST(Stage8, ReadingToleratesBadCountsAndChildren)
{
    struct Case
    {
        const char* text;
        int segments;
    };
    const Case cases[] = {
        {"<ENV c=\"2\" pan=\"0\" zoom=\"0\"></ENV>", 5},
        {"<ENV c=\"2000000000\" pan=\"0\" zoom=\"0\"></ENV>", 5},
        {"<ENV c=\"-4\"></ENV>", 5},
        {"<ENV c=\"x\"></ENV>", 5},
        {"<ENV pan=\"0\"></ENV>", 3},
    };
    // Starting from 5 tells the outcomes apart: an unusable count keeps 5, while a missing one
    // falls back to 3.
    for (const Case& c : cases)
    {
        Stage8 list(5);
        ASSERT_TRUE(readList(c.text, list)) << c.text;
        EXPECT_EQ(list.segmentCount, c.segments) << c.text;
    }

    // Surplus children are ignored, other names skipped, a missing "s" repeats the previous one,
    // missing values are kept, and decimal floats are accepted.
    Stage8 list(3);
    // The first p is point 0, x takes no index, the next p is point 1 and inherits shape 14, then
    // point 2 gets shape 2 and point 3 level 0.25. The four points are then filled, so 0.75 and
    // 0.125 go nowhere.
    ASSERT_TRUE(readList("<ENV c=\"3\"><p l=\"0.5\" s=\"14\"/><x l=\"1.0\"/><p t=\"3c23d70a\"/><p s=\"2\"/>"
                         "<p l=\"0.25\"/><p l=\"0.75\"/><p l=\"0.125\"/></ENV>",
                         list));
    EXPECT_EQ(list.getLevel(0), 0.5f);
    EXPECT_EQ(list.shapes[0], 14);
    EXPECT_EQ(list.shapes[1], 14);
    EXPECT_EQ(list.getLevel(1), 1.0f);
    EXPECT_FLOAT_EQ(list.getTime(1), 0.01f);
    EXPECT_EQ(list.shapes[2], 2);
    EXPECT_EQ(list.getLevel(3), 0.25f);
}

TEST(Stage8, RandomShapesStayWellFormed)
{
    for (float density : {0.0f, 1.0f, 2.0f})
    {
        Stage8 list(8);
        list.randomize(1, density, 1, 0.5f, 1, 0.5f);
        EXPECT_GE(list.segmentCount, 3);
        EXPECT_LE(list.segmentCount, 33);
        for (int i = 0; i <= list.segmentCount; ++i)
        {
            EXPECT_GE(list.getLevel(i), 0.0f);
            EXPECT_LE(list.getLevel(i), 1.0f);
            if (i > 0)
            {
                EXPECT_GT(list.getTime(i), list.getTime(i - 1));
            }
        }
    }
    Stage8 kept(8);
    kept.randomize(1, 0.0f, 0, 0.0f, 0, 0.0f); // density 0 keeps every point
    EXPECT_EQ(kept.segmentCount, 33);
    // 33 segments of 0.0025 on average end at 0.0825.
    EXPECT_FLOAT_EQ(kept.getTime(33), 0.0825f);
}

TEST(MultiModeEnvelopeInitializer, CopyTakesThePointsAndEverySetting)
{
    ModSource external;
    ModSource* const source = &external;
    MultiModeEnvelopeInitializer from(12);
    from.setLevel(5, 0.25f);
    from.loop = 1;
    from.mode = 1;
    from.externalSource = source;
    from.sensitivity = 0.4f;
    from.grooveFlag = true;
    from.grooveVersion = 3;
    from.loaded = 1;

    MultiModeEnvelopeInitializer to;
    to.copyFrom(from);
    EXPECT_EQ(to.segmentCount, 12);
    EXPECT_FLOAT_EQ(to.getLevel(5), 0.25f);
    EXPECT_EQ(to.loop, 1);
    EXPECT_EQ(to.mode, 1);
    EXPECT_EQ(to.externalSource, source);
    EXPECT_FLOAT_EQ(to.sensitivity, 0.4f);
    EXPECT_TRUE(to.grooveFlag);
    EXPECT_EQ(to.grooveVersion, 3);
    EXPECT_EQ(to.loaded, 1);

    // Copied as a plain point list, only the points and the loop come along.
    MultiModeEnvelopeInitializer points;
    // The cast selects the overload by the static type, although the object still carries the
    // extra settings. Mode and external source therefore keep their defaults, 0 and null.
    points.copyFrom(static_cast<const Stage8&>(from));
    EXPECT_EQ(points.segmentCount, 12);
    EXPECT_EQ(points.mode, 0);
    EXPECT_EQ(points.externalSource, nullptr);
}
