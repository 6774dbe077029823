/*
 * Checks how slicer and stretch settings compare, and that slicer settings survive a trip through
 * archive text. writeSlicer and readSlicer wrap the attributes in an SL element, so the tests can
 * search the text or feed it straight back.
 */
#include "content/groove/GrooveValueSettings.h"
#include "content/groove/tests/ArchiveText.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
std::string writeSlicer(const SlicerSettings& s)
{
    return writeElementText("SL", [&](ArchiveElement& out) { s.writeAttributes(out); });
}

void readSlicer(const std::string& text, SlicerSettings& s)
{
    // A fatal assertion returns from its function, so this helper has to return void and hands its
    // result back through s.
    ASSERT_TRUE(readRootElement(text, [&](const ArchiveElement& root) { s.readAttributes(root); }));
}
} // namespace

TEST(GrooveValueSettings, DiffersOnIdModeAndParametersOnly)
{
    SlicerSettings a;
    SlicerSettings b;
    EXPECT_EQ(a.differs(b), 0);
    b.P8 = 0.001f;
    EXPECT_EQ(a.differs(b), 1);
    b.copyFrom(a);
    b.slicerId = 128;
    EXPECT_EQ(a.differs(b), 1);
    b.copyFrom(a);
    // A NaN does not count as a difference, though a plain != comparison would report one.
    b.P3 = std::nanf("");
    EXPECT_EQ(a.differs(b), 0);

    StretchSettings x;
    StretchSettings y;
    y.stretchSpare = 3.0f;
    EXPECT_EQ(x.differs(y), 0);
    // This counts as a change because the default mode is not 0.
    y.stretchMode = 0;
    EXPECT_EQ(x.differs(y), 1);
    y.reset();
    y.P2 = 0.5f;
    EXPECT_EQ(x.differs(y), 1);
    EXPECT_EQ(x.P2, 0.0f);
}

TEST(GrooveValueSettings, SlicerAttributesWriteAndReadBack)
{
    const std::string text = writeSlicer(SlicerSettings());
    for (const char* expected : {"S=\"0\"", "P1=\"3f800000\"", "P3=\"3f000000\"", "P5=\"3e2e147b\"", "P8=\"00000000\""})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;

    SlicerSettings changed;
    changed.slicerId = 128;
    changed.P1 = 0.125f;
    changed.P8 = 0.75f;
    SlicerSettings back;
    readSlicer(writeSlicer(changed), back);
    EXPECT_EQ(back.differs(changed), 0);

    // No attributes: every field stays as it was.
    readSlicer("<SL/>", changed);
    EXPECT_EQ(changed.slicerId, 128);
    EXPECT_FLOAT_EQ(changed.P8, 0.75f);
}
