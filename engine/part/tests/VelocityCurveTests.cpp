/*
 * Stores a part's velocity curve in a file, loads it into another part and checks which parameters
 * change. A curve is four float parameters and a text parameter for its name. Some files come from
 * the code under test and others are written directly through the archive, so reading and writing
 * are also checked apart from each other. The remaining tests cover files that must not be
 * applied, the load mask and the default path.
 */
#include "engine/part/VelocityCurve.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace
{
/** A part's parameter table with the curve's name as its text parameter. */
std::unique_ptr<RecordingEngine> makePart()
{
    auto part = std::make_unique<RecordingEngine>(2936);
    part->registerStringParameter(VelocityCurve::kNameId, "");
    // With a mask of 0 a load leaves the curve's float values alone, so the tests that expect new
    // values depend on this line.
    part->setLoadMask(1);
    return part;
}

void setCurve(XjEngine& part, float x, float y, float g, float b, const char* name)
{
    part.setParameter(VelocityCurve::kXId, x);
    part.setParameter(VelocityCurve::kYId, y);
    part.setParameter(VelocityCurve::kGId, g);
    part.setParameter(VelocityCurve::kBId, b);
    part.setStringParameter(VelocityCurve::kNameId, name);
}

// Compares the floats for equality, so a value that was rounded on its way through the file fails.
void expectCurve(XjEngine& part, float x, float y, float g, float b, const char* name)
{
    EXPECT_EQ(part.getParameter(VelocityCurve::kXId), x);
    EXPECT_EQ(part.getParameter(VelocityCurve::kYId), y);
    EXPECT_EQ(part.getParameter(VelocityCurve::kGId), g);
    EXPECT_EQ(part.getParameter(VelocityCurve::kBId), b);
    EXPECT_STREQ(part.getStringParameter(VelocityCurve::kNameId), name);
}

/** A curve document written through the archive directly, not through VelocityCurve. */
std::string writeDocument(const char* fileName, const char* root, float x, const char* name)
{
    const std::string path = makeTempFolder("curves") + "/" + fileName;
    ObjectFileArchive archive(path.c_str());
    ArchiveElement element;
    archive.openForWrite(element);
    element.writeStart(root);
    element.writeFloat("vcx", x);
    // A null name leaves the attribute out, while an empty one writes it with no text; the naming
    // test needs both forms. Attributes have to be written before endStartTag() closes the tag.
    if (name != nullptr) element.writeAttribute("VCname", name);
    element.endStartTag();
    element.writeEnd(root);
    EXPECT_TRUE(archive.close());
    return path;
}
} // namespace

TEST(VelocityCurve, AnEditedCurveIsStoredAndReadBackExactly)
{
    auto source = makePart();
    // The name contains characters that have a meaning in markup, so it only comes back intact if
    // it is escaped on writing and restored on reading.
    setCurve(*source, 0.123456789f, 0.9f, 0.33f, 0.0f, "My <Curve> & more");
    const std::string path = makeTempFolder("curves") + "/Mine.velcrv";
    ASSERT_EQ(VelocityCurve::write(*source, path.c_str()), 1);

    auto target = makePart();
    // The target starts with different values throughout, so a load that skips one of them is
    // noticed.
    setCurve(*target, 0.5f, 0.5f, 0.5f, 0.5f, "Old");
    EXPECT_EQ(VelocityCurve::load(*target, path.c_str()), 1);
    expectCurve(*target, 0.123456789f, 0.9f, 0.33f, 0.0f, "My <Curve> & more");

    // The stored document, read by the archive alone.
    ObjectFileArchive archive(path.c_str());
    ArchiveElement document, root;
    ASSERT_TRUE(archive.openForRead(document));
    ASSERT_TRUE(document.nextChild(root));
    EXPECT_STREQ(root.name.getText(), "VelocityCurve");
    float g = 0.0f;
    ASSERT_TRUE(root.getFloat("vcg", g));
    EXPECT_EQ(g, 0.33f);
}

TEST(VelocityCurve, AnUnnamedCurveIsNamedAfterItsFile)
{
    const std::string path = writeDocument("Soft.velcrv", "VelocityCurve", 0.2f, nullptr);
    auto part = makePart();
    setCurve(*part, 0.5f, 0.6f, 0.7f, 0.8f, "Old");
    VelocityCurve::load(*part, path.c_str());
    EXPECT_STREQ(part->getStringParameter(VelocityCurve::kNameId), "Soft");
    EXPECT_EQ(part->getParameter(VelocityCurve::kXId), 0.2f);

    // An empty stored name also leaves the file's name; writing omits it.
    const std::string empty = writeDocument("Hard.velcrv", "VelocityCurve", 0.2f, "");
    VelocityCurve::load(*part, empty.c_str());
    EXPECT_STREQ(part->getStringParameter(VelocityCurve::kNameId), "Hard");
    // With the name emptied, the file written next must lack the attribute altogether, so a later
    // load can fall back to the file's name.
    part->setStringParameter(VelocityCurve::kNameId, "");
    const std::string rewritten = makeTempFolder("curves") + "/Unnamed.velcrv";
    ASSERT_EQ(VelocityCurve::write(*part, rewritten.c_str()), 1);
    ObjectFileArchive archive(rewritten.c_str());
    ArchiveElement document, root;
    ASSERT_TRUE(archive.openForRead(document));
    ASSERT_TRUE(document.nextChild(root));
    XjString name;
    EXPECT_FALSE(root.getAttribute("VCname", name));
}

TEST(VelocityCurve, ForeignBrokenOrMissingFilesChangeNothing)
{
    const std::string foreign = writeDocument("Foreign.velcrv", "Envelope", 0.2f, "Foreign");
    const std::string truncated = makeTempFolder("curves") + "/Cut.velcrv";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the load. The value is complete but the text breaks off inside the name, which shows that
    // nothing may be applied before the whole document has been read.
    std::ofstream(truncated) << "<VelocityCurve vcx=\"3e4ccccd\" VCname=\"Cu";
    for (const std::string& path : {foreign, truncated, std::string("/nonexistent/None.velcrv")})
    {
        auto part = makePart();
        setCurve(*part, 0.5f, 0.6f, 0.7f, 0.8f, "Kept");
        // The result is 1 even though nothing was loaded, so a caller cannot tell from it whether
        // the curve changed. Only the unchanged values show that the file was refused.
        EXPECT_EQ(VelocityCurve::load(*part, path.c_str()), 1) << path;
        expectCurve(*part, 0.5f, 0.6f, 0.7f, 0.8f, "Kept");
    }
}

TEST(VelocityCurve, ValuesApplyOnlyWhileTheLoadMaskAllowsIt)
{
    const std::string path = writeDocument("Masked.velcrv", "VelocityCurve", 0.2f, "Masked");
    auto part = makePart();
    part->setLoadMask(0);
    setCurve(*part, 0.5f, 0.6f, 0.7f, 0.8f, "Old");
    VelocityCurve::load(*part, path.c_str());
    // The file holds 0.2, but the mask of 0 keeps the part's 0.5. The name is not subject to the
    // mask and is replaced.
    EXPECT_EQ(part->getParameter(VelocityCurve::kXId), 0.5f);
    EXPECT_STREQ(part->getStringParameter(VelocityCurve::kNameId), "Masked");
}

TEST(VelocityCurve, UserDefaultPath)
{
    auto part = makePart();
    XjString path;
    VelocityCurve::getUserDefaultPath(*part, path);
    XjString data;
    part->getDataFolder(data);
    const std::string text = path.getText();
    EXPECT_EQ(text.rfind(data.getText(), 0), 0u);
    const std::string suffix = "Settings Library/Presets/User/Velocity Curve/User default.velcrv";
    // Guards the subtraction below: for a path shorter than the suffix the unsigned difference
    // would wrap around and substr would throw.
    ASSERT_GT(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
}
