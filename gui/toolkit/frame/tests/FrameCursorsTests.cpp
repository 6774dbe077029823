#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/FrameCursors.h"
#include "gui/toolkit/frame/GOFrame.h"

#include "foundation/SystemHelpers.h"

#include <gtest/gtest.h>

#include <memory>

TEST(FrameCursors, TheProcessCursorsShowOverEveryEditorWindowAndEachGetsItsViewsCursorBack)
{
    auto first = std::make_unique<ContextualMenuCFrame>(CRect(0, 0, 200, 100), nullptr);
    auto second = std::make_unique<ContextualMenuCFrame>(CRect(0, 0, 200, 100), nullptr);
    auto* picker = new CView(CRect(0, 0, 200, 100));
    first->addView(picker);
    picker->setCursor(kCursorCrosshair);
    ASSERT_EQ(first->getCursor(), kCursorCrosshair);
    ASSERT_EQ(second->getCursor(), kCursorDefault);

    // A long operation: every window shows the busy cursor, whatever its views ask meanwhile.
    setWaitCursor();
    EXPECT_EQ(FrameCursors::current(), kCursorBusy);
    EXPECT_EQ(first->getCursor(), kCursorBusy);
    EXPECT_EQ(second->getCursor(), kCursorBusy);
    picker->setCursor(kCursorDefault);
    picker->setCursor(kCursorCrosshair);
    EXPECT_EQ(first->getCursor(), kCursorBusy);
    // A window the editor opens during it shows it too.
    GOFrame editorFrame(CRect(0, 0, 300, 200), nullptr);
    ContextualMenuCFrame* opened = editorFrame.openWindow(0);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->getCursor(), kCursorBusy);

    // After it each window shows what its views asked for.
    setArrowCursor();
    EXPECT_EQ(FrameCursors::current(), kCursorDefault);
    EXPECT_EQ(first->getCursor(), kCursorCrosshair);
    EXPECT_EQ(second->getCursor(), kCursorDefault);
    EXPECT_EQ(opened->getCursor(), kCursorDefault);

    // The cross cursor covers every window the same way.
    setCrossCursor();
    EXPECT_EQ(second->getCursor(), kCursorCrosshair);
    EXPECT_EQ(opened->getCursor(), kCursorCrosshair);
    picker->setCursor(kCursorDefault);
    setArrowCursor();
    EXPECT_EQ(first->getCursor(), kCursorDefault);
    EXPECT_EQ(second->getCursor(), kCursorDefault);

    // Windows that have gone are left alone; the ones still there follow.
    editorFrame.closeWindow();
    first.reset();
    setWaitCursor();
    EXPECT_EQ(second->getCursor(), kCursorBusy);
    setArrowCursor();
    EXPECT_EQ(second->getCursor(), kCursorDefault);
}
