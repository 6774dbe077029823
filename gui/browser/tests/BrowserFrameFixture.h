#pragma once

// A sound browser at the origin of a window-less 1200 x 700 frame over the fixture's patch index, with the
// process's browser settings put back after each test.

#include "BrowserTestSupport.h"

#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"

#include <memory>

namespace browsertest
{
/** A browser that loads nothing. */
class QuietBrowser : public SimpleBrowserPane
{
public:
    using SimpleBrowserPane::SimpleBrowserPane;
    void loadSelection(CDrawContext*, int) override {}
};

/** The frame and the settings; openBrowser builds the browser (the settings it reads set before). */
template <class Parent = widgettest::WidgetListener>
class BrowserInFrame : public PatchIndexFixture
{
protected:
    void SetUp() override
    {
        PatchIndexFixture::SetUp();
        saved = browserShared();
        CFrame::setMagnification(1.0);
        frame = std::make_unique<CFrame>(CRect(0, 0, 1200, 700), nullptr);
    }
    void TearDown() override
    {
        closeBrowser();
        frame.reset();
        browserShared() = saved;
        PatchIndexFixture::TearDown();
    }
    /** Builds the browser over the fixture's index with options and waits for its first list. */
    void openBrowser(SimpleBrowserOptions options)
    {
        options.index = index.get();
        browser = new QuietBrowser(&parent, options);
        frame->addView(browser);
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    void closeBrowser()
    {
        if (browser == nullptr) return;
        frame->removeView(browser, false);
        delete browser;
        browser = nullptr;
    }

    BrowserSharedSettings saved;
    Parent parent;
    std::unique_ptr<CFrame> frame;
    QuietBrowser* browser = nullptr;
};
} // namespace browsertest
