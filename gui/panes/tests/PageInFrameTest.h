#pragma once

#include "gui/panes/tests/PaneDataFolderTest.h"

#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <memory>

/** A page shown in an offscreen frame of the editor's size, over data folders of its own. */
template <typename Page>
class PageInFrameTest : public PaneDataFolderTest
{
protected:
    /** Shows made in a new frame whose editor is editor. */
    void show(std::unique_ptr<Page> made, VSTGUIEditorInterface* editor)
    {
        page = std::move(made);
        frame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), editor);
        ASSERT_NE(frame->openWindow(0), nullptr);
        frame->addPane(page.get());
    }
    void TearDown() override
    {
        if (frame != nullptr) frame->closeWindow();
        page.reset();
        frame.reset();
        CFrame::setMagnification(1.0);
        PaneDataFolderTest::TearDown();
    }
    CFrame& window() { return *frame->getFrameWindow(); }
    /** A press and release of the left button (with extra buttons) at a window point. */
    void clickAt(const CPoint& at, CButtonState extra = 0)
    {
        window().injectMouseDown(at, kLButton | extra);
        window().injectMouseUp(at, kLButton | extra);
    }

    std::unique_ptr<Page> page;
    std::unique_ptr<GOFrame> frame;
};
