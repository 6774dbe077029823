// The editor's version warnings at its first open: how the installed content
// fits the product, the notice each result shows as a modal alert on the
// frame, and the magnification notice through the same alert.

#include "gui/toolkit/panes/XjEditor.h"

#include "engine/part/XjEngine.h"
#include "foundation/LibraryProperties.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "foundation/testing/FreshPreferences.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <array>
#include <string>
#include <vector>

namespace
{
/** Product "Nimbra" 2.8.7c of a kind, with the content records a test gives. */
class VersionEngine : public XjEngine
{
public:
    VersionEngine() : XjEngine(nullptr, 1, 8) {}
    void applyParameter(int, float) override {}
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }

    // Appends to the strings instead of replacing them, so a caller has to pass empty ones. Each
    // output that is used may be null, which lets a caller ask for some of the facts only.
    int getProductInfo(XjString* name, XjString* version, XjString*, XjString* folder, int* kind, XjString*,
                       XjString*) override
    {
        if (name != nullptr) name->append("Nimbra");
        if (version != nullptr) version->append("2.8.7c");
        if (folder != nullptr) folder->append(dataFolder.c_str());
        if (kind != nullptr) *kind = productKind;
        return 1;
    }
    // The records are filled in even when listed is false. The "list not made" case relies on
    // this: a newer version is in the array, yet the result must be 0, so the return value has to
    // decide. kind indexes a three-element array unchecked and must be 0 to 2.
    bool getInstalledContent(int kind, XjDynArray& records) override
    {
        records.removeAll();
        records.setElementSize(static_cast<int>(sizeof(LibraryProperties)));
        for (const auto& required : installed[kind])
        {
            LibraryProperties record;
            record.clear();
            record.minMajor = required[0];
            record.minMinor = required[1];
            record.minSubminor = required[2];
            records.append(&record);
        }
        return listed;
    }

    // With kind 1 the content check reaches results 0, 1 and 2; the cases below use 0 and -1 to
    // get result 3.
    int productKind = 1;
    bool listed = true;
    std::string dataFolder;
    std::vector<std::array<int, 3>> installed[3];
};

/** A product-like editor on the engine, opened without a parent window (offscreen). */
class VersionEditor : public XjEditor
{
public:
    explicit VersionEditor(XjEngine* e) : XjEditor(nullptr, 1160, 670), engine(e) {}
    XjEngine* getEngine() override { return engine; }
    bool open(void* parent) override { return openFrame(parent, nullptr) && finishOpen(parent); }
    void updateAll_PC(int, int, int, int* continuation) override
    {
        if (continuation != nullptr) *continuation = -1;
    }
    // Runs the kinds in ascending order, so the notice for kind 2 is raised last and ends up on
    // top of the one for kind 1.
    void checkVersions() override
    {
        for (int kind = 0; kind < 3; ++kind)
            showVersionWarning(kind);
    }
    // Not owned: the fixture's engine is a member that outlives the editors, which are locals of
    // the tests. It may be null.
    XjEngine* engine;

protected:
    // A fixed height keeps the magnification test independent of the real monitor: the editor is
    // 670 high, so a factor of 2 needs 1340 and does not fit in 1080.
    int getScreenHeight() const override { return 1080; }
};

// Joins title and text of the alert on the frame, or gives an empty string when none is shown, so
// one comparison covers both. The editor must be open, since its frame is dereferenced.
std::string shownAlert(VersionEditor& editor)
{
    AlertView* alert = AlertView::shownOn(*editor.getGOFrame());
    return alert != nullptr ? alert->getTitle() + ": " + alert->getText() : "";
}

// Indexed by content kind, 0 to 2; the wording must match versionWarningText for result 2
// character by character.
const char* const kNewer[] = {
    "An installed Factory patch library requires a newer version of Nimbra.  Visit the Halcyra website to check "
    "for updates.",
    "An installed Pendant library requires a newer version of Nimbra.  Visit the Halcyra website to check for "
    "updates.",
    "An installed Ostrand title requires a newer version of Nimbra.  Visit the Halcyra website to check for "
    "updates.",
};
} // namespace

class VersionWarningTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The base SetUp has to run first, because the preferences file is placed in its folder.
        ASSERT_TRUE(useFreshPreferences(folder + "/preferences.xml"));
        // An existing folder, so that result 0 gives the "properties file not found" text and not
        // the one about folder access.
        engine.dataFolder = folder;
    }
    void TearDown() override
    {
        // The magnification is static in CFrame and would otherwise carry over into the next test.
        CFrame::setMagnification(1.0);
        TempFolderTest::TearDown();
    }
    VersionEngine engine;
};

TEST_F(VersionWarningTest, ContentVersionResultsByKind)
{
    // Required versions compare as major x 10000 + minor x 100 + patch against 2.8.7.
    struct Case
    {
        const char* name;
        int productKind;
        bool listed;
        std::vector<std::array<int, 3>> installed;
        int result;
    };
    // The installed 2.8.7c counts as 20807; its letter plays no part, as 2.8.7 still fits. 1.99.99
    // gives 19999 and is older, 2.8.8 gives 20808 and is newer. In the "newer patch" row 2.8.6
    // comes first and fits, so a single newer record among several is enough for result 2.
    const Case cases[] = {
        {"nothing installed", 1, true, {}, 1},
        {"older and equal", 1, true, {{2, 8, 7}, {1, 99, 99}}, 1},
        {"newer patch", 1, true, {{2, 8, 6}, {2, 8, 8}}, 2},
        {"newer minor", 1, true, {{2, 9, 0}}, 2},
        {"newer major", 1, true, {{3, 0, 0}}, 2},
        {"list not made", 1, false, {{3, 0, 0}}, 0},
        {"kind outside HOARD", 0, true, {{3, 0, 0}}, 3},
        {"default kind", -1, true, {{3, 0, 0}}, 3},
    };
    for (const Case& c : cases)
        for (int kind = 0; kind < 3; ++kind)
        {
            SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(kind));
            engine.productKind = c.productKind;
            engine.listed = c.listed;
            // Only the kind under test keeps records, so a check that looked at another kind would
            // find nothing and return 1 in the rows that expect 2.
            for (auto& list : engine.installed)
                list.clear();
            engine.installed[kind] = c.installed;
            VersionEditor editor(&engine);
            EXPECT_EQ(editor.checkContentVersion(kind), c.result);
        }
    // Without an engine the result is 3, and even result 0 has no text, since there is no product
    // to name.
    VersionEditor withoutEngine(nullptr);
    EXPECT_EQ(withoutEngine.checkContentVersion(0), 3);
    EXPECT_EQ(withoutEngine.versionWarningText(0, 0), "");
}

TEST_F(VersionWarningTest, NoticeTextsOfEachResult)
{
    VersionEditor editor(&engine);
    for (int kind = 0; kind < 3; ++kind)
    {
        EXPECT_EQ(editor.versionWarningText(kind, 2), kNewer[kind]);
        EXPECT_EQ(editor.versionWarningText(kind, 1), "");
        EXPECT_EQ(editor.versionWarningText(kind, 3), "");
    }
    EXPECT_EQ(editor.versionWarningText(0, 0),
              "Data properties file not found for Nimbra.  A possible explanation is that the installation was not "
              "completed properly (Nimbra patch data needs to be upgraded to version 2; review installation "
              "procedure and install the version 2 data).");
    // A data folder that cannot be written (here: one that is missing) names the folder instead.
    const std::string missing = folder + "/missing";
    engine.dataFolder = missing;
    EXPECT_EQ(editor.versionWarningText(1, 0),
              "Unable to access plugin folder at " + missing + ".  Check folder permissions.");
}

TEST_F(VersionWarningTest, FirstOpenShowsTheNoticesOnceAsModalAlerts)
{
    // Kind 0 stays without records and raises nothing, which leaves two notices, for kinds 1 and
    // 2.
    engine.installed[1] = {{2, 9, 0}};
    engine.installed[2] = {{3, 0, 0}};
    VersionEditor editor(&engine);
    ASSERT_TRUE(editor.open(nullptr));
    GOFrame& frame = *editor.getGOFrame();
    EXPECT_EQ(frame.getModalDepth(), 0) << "the check waits for the open editor's first tick";
    editor.editorTick();
    // Two notices, the last one on top; each takes every click until its OK button is pressed.
    EXPECT_EQ(frame.getModalDepth(), 2);
    EXPECT_EQ(shownAlert(editor), std::string("Notice: ") + kNewer[2]);
    AlertView* top = AlertView::shownOn(frame);
    // This point lies inside the alert's view, near its top left corner, but off the OK button:
    // the click must neither close the alert nor reach what is below.
    CPoint outside(top->getViewSize().left + 5, top->getViewSize().top + 5);
    editor.getFrame()->onMouseDown(outside, kLButton);
    EXPECT_EQ(frame.getModalDepth(), 2);
    CPoint ok = top->getOkRect().getCenter();
    editor.getFrame()->onMouseDown(ok, kLButton);
    // OK removed only the top alert, so the one for kind 1 shows now. The alert is looked up again
    // here because top refers to the one just dismissed.
    EXPECT_EQ(shownAlert(editor), std::string("Notice: ") + kNewer[1]);
    // The alert draws its box over the frame.
    auto image = editor.getFrame()->renderToImage();
    ASSERT_NE(image, nullptr);
    const CRect box = AlertView::shownOn(frame)->getViewSize();
    EXPECT_EQ(image->getPixel(int(box.left) + 4, int(box.top) + 4), (CColor{236, 236, 236, 255}));
    // Closing takes the open alert away; a reopen warns no more.
    editor.close();
    // The installed records are unchanged and still too new, so a depth of 0 after the tick shows
    // that the check was not repeated.
    ASSERT_TRUE(editor.open(nullptr));
    editor.editorTick();
    EXPECT_EQ(frame.getModalDepth(), 0);
    editor.close();
}

TEST_F(VersionWarningTest, RefusedMagnificationShowsTheNoticeWhenAsked)
{
    VersionEditor editor(&engine);
    ASSERT_TRUE(editor.open(nullptr));
    // 670 x 2 is 1340, above the 1080 of the test screen, so both calls are refused; the second
    // argument only decides whether the notice is shown.
    EXPECT_FALSE(editor.setMagnification(2.0f, false));
    EXPECT_EQ(shownAlert(editor), "");
    EXPECT_FALSE(editor.setMagnification(2.0f, true));
    EXPECT_EQ(shownAlert(editor), "Notice: Magnification cannot exceed the size of the monitor");
    editor.close();
    // Without a window the notice goes to the log only.
    EXPECT_FALSE(editor.setMagnification(2.0f, true));
    // The refusal after closing must not have created a frame to show its notice on.
    EXPECT_EQ(editor.getFrame(), nullptr);
}
