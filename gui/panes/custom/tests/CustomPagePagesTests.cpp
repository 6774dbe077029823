// The Custom page's pages, marquee and routing clipboard over a real part engine: the page bar with its
// titles and "Add Page", controls built only on the page shown, the marquee selecting exactly what it
// meets, "Copy targets"/"Paste targets" (also between two parts' pages) and the bar drawn at both
// magnifications.

#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/tests/PaneImages.h"

#include "foundation/XjString.h"
#include "dsp/FaderTaper.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
/** Part-local ids the routings drive: layer A's level and its transpose. */
constexpr int kLevel = 8, kTranspose = 16;
/** The first flat id of the page's part (part 1 in the fixture). */
int pagePartBase()
{
    // Messages between the page and its listener carry flat ids, this base plus a part-local id.
    // Calls on the part engine itself take the part-local id alone.
    return PartEditorIds::partBase(1);
}

/** A click on an inspector button, with the given modifier keys. */
void press(CControl* button, int modifiers = 0)
{
    // A failed ASSERT in a helper leaves only the helper: the test is marked failed but carries on
    // after the press.
    ASSERT_NE(button, nullptr);
    CPoint p = button->getViewSize().getCenter();
    // The press and the release both fall on the button's centre. The modifiers are held through
    // both, while the left button is no longer set on release.
    button->onMouseDown(p, (kLButton | modifiers));
    button->onMouseUp(p, (modifiers));
}
} // namespace

class CustomPages : public CustomPage
{
protected:
    void SetUp() override
    {
        // The base class goes first, as it builds the part engine and the page that the helpers
        // below use.
        CustomPage::SetUp();
        CustomPageModel::clearClipboard(); // the clipboard outlives a page: no test sees another's copy
    }
    /** A knob at (x, y) of the page. */
    int knobAt(int x, int y)
    {
        // The new knob lands on whichever page is shown and becomes the selection. Its position is
        // then set in the model, and the rebuild puts the widget there.
        const int slot = create(7);
        page->getModel().setPosition(slot, x, y);
        page->rebuildPage(false);
        return slot;
    }
    void altDragOnBackground(CPoint from, CPoint to, int modifiers = 0)
    {
        // Makes the drag in one movement with Alt held throughout. The starting point must be
        // clear of controls, since the same gesture begun on a control drags that control, as the
        // fixture's altDrag does.
        page->onMouseDown(from, (kLButton | kAlt | modifiers));
        page->onMouseMoved(to, (kLButton | kAlt | modifiers));
        page->onMouseUp(to, (kAlt | modifiers));
    }
    // A set, so comparisons do not depend on the order in which controls were selected.
    std::set<int> selected() { return page->getModel().getSelection(); }
};

TEST_F(CustomPages, ThePageBarSwitchesPagesAddsAndRenamesThem)
{
    EXPECT_EQ(page->getPageBarEntry(0), nullptr) << "a page without a paged skin has no bar";
    usePagedSkin();
    ASSERT_TRUE(page->pagesEnabled());
    // The count covers the user pages only. Settings and Info follow them in the bar, so with one
    // user page they are entries 1 and 2, and entry 3 does not exist.
    ASSERT_EQ(page->getPageBarPageCount(), 1);
    const char* const first[] = {"Page 1", "Settings", "Info"};
    for (int e = 0; e < 3; ++e) EXPECT_STREQ(page->getPageBarEntry(e)->getTextPointer(), first[e]);
    EXPECT_EQ(page->getPageBarEntry(3), nullptr);

    const int onFirst = knobAt(100, 100);
    press(page->getAddPageButton());
    ASSERT_EQ(page->getPageBarPageCount(), 2) << "one page in use (page 0), plus one";
    // After "Add Page" entry 1 is the new user page, and Settings has moved on to entry 2. Adding
    // does not replace this press, which is what brings the new page up.
    press(page->getPageBarEntry(1));
    EXPECT_EQ(page->getShownPage(), CustomPane::kFirstUserPage + 1);
    EXPECT_EQ(page->controlWidget(onFirst), nullptr) << "page 1's knob is not built on page 2";
    EXPECT_EQ(page->getPageBarEntry(1)->getValue(), 1.0f);
    EXPECT_EQ(page->getPageBarEntry(0)->getValue(), 0.0f);
    const int onSecond = create(7);
    EXPECT_EQ(record(onSecond).page, 1) << "a new control lands on the page shown";

    // The page-name field titles the bar's current entry in the engine; an empty title gives the default back.
    page->getPageNameField()->setText("Tone");
    // The test reports the edit itself, as if the user had finished typing. The title is then read
    // from the engine by page index, 1 for the second page, to show that it was stored and not
    // merely drawn.
    page->valueChanged(nullptr, page->getPageNameField());
    XjString title;
    ASSERT_TRUE(part->getPageTitle(1, title));
    EXPECT_STREQ(title.getText(), "Tone");
    EXPECT_STREQ(page->getPageBarEntry(1)->getTextPointer(), "Tone");
    press(page->getPageBarEntry(2));
    EXPECT_EQ(page->getShownPage(), CustomPane::kSettingsPage);
    EXPECT_EQ(page->controlWidget(onSecond), nullptr);
    page->getPageNameField()->setText("Setup");
    page->valueChanged(nullptr, page->getPageNameField());
    // The Settings page has no user page index, so its title is kept under an index of its own.
    ASSERT_TRUE(part->getPageTitle(CustomPageModel::kSettingsTitle, title));
    EXPECT_STREQ(title.getText(), "Setup");
    int slot = -1;
    // Asks the model directly, because its result gives the reason for the refusal, which creating
    // through the inspector would not return.
    EXPECT_EQ(page->getModel().createControl(7, page->shownUserPage(), false, 2, slot),
              CustomPageModel::CreateResult::noPage) << "nothing is made on the Settings page";

    press(page->getPageBarEntry(0));
    EXPECT_NE(page->controlWidget(onFirst), nullptr);
    EXPECT_EQ(page->controlWidget(onSecond), nullptr);
    // The rebuilt bar keeps the titles and reaches every page in use.
    page->rebuildPage(true);
    // The knob made on the second page keeps that page in use, so the rebuilt bar still holds two
    // user pages and Settings is again entry 2.
    ASSERT_EQ(page->getPageBarPageCount(), 2);
    EXPECT_STREQ(page->getPageBarEntry(1)->getTextPointer(), "Tone");
    EXPECT_STREQ(page->getPageBarEntry(2)->getTextPointer(), "Setup");
}

TEST_F(CustomPages, AddPageCountsTheDifferentPagesInUseAsTheyShowUpToNine)
{
    CustomPageModel& model = page->getModel();
    // The expected count is the number of different pages in use plus one, at most nine. {0, 2}
    // gives 2 + 1 = 3, as page 0 is counted once although free slots lie there too. {2, 12, 15}
    // gives 4: pages 12 and 15 both show on page 9, so 0, 2 and 9 are in use.
    const struct
    {
        std::vector<int> pages;
        int expected;
    } cases[] = {
        {{}, 2},                               // free slots lie on page 0
        {{0, 2}, 3},
        {{8}, 2},                              // the MLCC page does not count
        {{1, 2, 3, 4, 5, 6, 7, 9}, 9},         // with page 0, nine pages in use: still nine
        {{1, 2, 3, 4, 5, 6, 7, 9, 10, 11}, 9},
        {{9, 12}, 3},                          // page 12 shows on page 9: one page, as the user sees it
        {{2, 12, 15}, 4},
    };
    for (const auto& c : cases)
    {
        // Empties every slot first, so controls of the previous case cannot add pages to this one.
        // A default record lies on page 0, which is why page 0 is in use in each case.
        for (int i = 0; i < CustomPageModel::kSlotCount; ++i) ASSERT_TRUE(part->storeCustomControl(i, CustomControlInfo()));
        for (size_t k = 0; k < c.pages.size(); ++k)
        {
            CustomControlInfo r;
            r.kind = 7;
            r.page = c.pages[k];
            // Stored straight into the engine, which lets the cases use page numbers such as 12 or
            // 15 that have no bar entry of their own.
            ASSERT_TRUE(part->storeCustomControl(int(k), r));
        }
        // The model's count is read before the page is added, then the bar that addPage builds is
        // held against the same number.
        EXPECT_EQ(model.pageCountForAddPage(), c.expected) << c.pages.size() << " pages given";
        page->addPage();
        EXPECT_EQ(page->getPageBarPageCount(), c.expected) << "the bar \"Add Page\" builds";
    }
}

TEST_F(CustomPages, TheMarqueeSelectsExactlyTheControlsItMeets)
{
    const int a = knobAt(20, 20), b = knobAt(120, 20), c = knobAt(20, 200);
    // The rectangles below are laid out from the areas the page reports, so the test does not
    // depend on the size of a knob or on the page's origin.
    const CRect boxA = page->controlArea(a), boxB = page->controlArea(b), boxC = page->controlArea(c);
    ASSERT_FALSE(boxA.isEmpty());
    // Creating a control selects it, so the last knob would otherwise still be selected.
    page->deselectAll();

    // From above-left of a to inside b: a and b, not c.
    const CPoint start(boxA.left - 5, boxA.top - 5);
    // Ends only two units inside b, which shows that meeting a control is enough and that it need
    // not be enclosed.
    altDragOnBackground(start, CPoint(boxB.left + 2, boxB.top + 2));
    EXPECT_EQ(selected(), (std::set<int>{a, b}));
    EXPECT_EQ(page->firstSelected(), a);
    // Without Shift the rectangle alone counts, on every movement: shrunk to a, b drops out.
    CPoint from = start, mid(boxB.left + 2, boxB.top + 2), back(boxA.left + 2, boxA.top + 2);
    // Sent step by step instead of through the helper, because the selection is checked between
    // the movements while the button is still down.
    page->onMouseDown(from, (kLButton | kAlt));
    page->onMouseMoved(mid, (kLButton | kAlt));
    EXPECT_EQ(selected(), (std::set<int>{a, b}));
    page->onMouseMoved(back, (kLButton | kAlt));
    EXPECT_EQ(selected(), std::set<int>{a});
    page->onMouseUp(back, (kAlt));
    EXPECT_FALSE(page->isMarqueeActive());
    // With Shift the earlier selection stays and the rectangle adds c.
    altDragOnBackground(CPoint(boxC.right + 5, boxC.bottom + 5), CPoint(boxC.right - 2, boxC.bottom - 2), kShift);
    EXPECT_EQ(selected(), (std::set<int>{a, c}));
    // A rectangle meeting nothing selects nothing; a locked page starts no marquee.
    altDragOnBackground(CPoint(500, 500), CPoint(520, 520));
    EXPECT_TRUE(selected().empty());
    page->setLocked(true);
    // This rectangle would meet a and c on an unlocked page, so the empty selection comes from the
    // lock and not from a miss.
    altDragOnBackground(start, CPoint(boxC.right, boxC.bottom));
    EXPECT_TRUE(selected().empty());
    EXPECT_FALSE(page->isMarqueeActive());
}

TEST_F(CustomPages, TheMarqueeCatchesOnlyThePageShown)
{
    usePagedSkin();
    const int onFirst = knobAt(40, 80);
    press(page->getAddPageButton());
    press(page->getPageBarEntry(1));
    // Lies at the same position as the knob on the first page. The marquee covers that spot for
    // both, and only the page shown can tell them apart.
    const int onSecond = knobAt(40, 80);
    page->deselectAll();
    altDragOnBackground(CPoint(CustomPane::kOriginX + 5, CustomPane::kOriginY + 40), CPoint(600, 400));
    EXPECT_EQ(selected(), std::set<int>{onSecond}) << "slot " << onFirst << " lies on the other page";
}

TEST_F(CustomPages, PastedTargetsGiveTheSameRoutingsAndTheKindRuleRefusesTheRest)
{
    const int knob = create(7);
    // Works on the selected control, which is the knob just created. The first number is the
    // target's place in the control, the second the part-local parameter it drives.
    ASSERT_TRUE(page->assignParameter(0, kLevel));
    ASSERT_TRUE(page->assignParameter(1, kTranspose));
    CustomControlInfo source = record(knob);
    // Turns the second target's curve round: 0 gives 1 and 1 gives 0, so a control value of 0.3
    // becomes 0.7. The paste has to carry the curve as well as the parameter to pass the check
    // further down.
    source.targets[1].setPoint(0, 0.0f, 1.0f);
    source.targets[1].setPoint(1, 1.0f, 0.0f);
    ASSERT_TRUE(part->storeCustomControl(knob, source));
    const int slider = create(8), menu = create(13);

    // Copy needs one control.
    page->getModel().selectMarquee({knob, slider}, false, {});
    press(page->getCopyButton());
    EXPECT_EQ(notices, std::vector<std::string>{"Select exactly 1 control."});
    page->selectOnly(knob);
    press(page->getCopyButton());

    page->selectOnly(menu);
    press(page->getPasteButton());
    EXPECT_EQ(notices.back(), "Cannot paste if control kind is different that source control kind");
    // The refused paste must leave the menu untouched, without even a part of the knob's two
    // routings.
    EXPECT_EQ(record(menu).getTargetCount(), 0);

    page->selectOnly(slider);
    press(page->getPasteButton());
    const CustomControlInfo pasted = record(slider);
    EXPECT_EQ(pasted.kind, 8) << "the slider stays a slider";
    ASSERT_EQ(pasted.getTargetCount(), 2);
    EXPECT_EQ(pasted.getTargetParameter(0), kLevel);
    EXPECT_EQ(pasted.getTargetParameter(1), kTranspose);
    // A plain paste brings the source's label with the routings, whereas the paste with Alt below
    // keeps the label of the control it changes.
    EXPECT_STREQ(pasted.label.getText(), source.label.getText());
    // The slider now drives both parameters as the knob does: 0.3 gives 0.3 and 0.7.
    part->setParameter(CustomPane::kControlValueId + slider, 0.3f);
    EXPECT_NEAR(part->getParameter(kLevel), 0.3f, 1e-6);
    EXPECT_NEAR(part->getParameter(kTranspose), 0.7f, 1e-6);
    EXPECT_EQ(record(knob).getTargetCount(), 2) << "the source keeps its routings";

    // With Alt the selected control takes the source's kind and look, keeping its own name.
    CustomControlInfo label = record(menu);
    label.label = "Mine";
    ASSERT_TRUE(part->storeCustomControl(menu, label));
    page->selectOnly(menu);
    // The same pair of kinds was refused above. With Alt the menu becomes a knob, so the
    // difference in kind no longer stands in the way.
    press(page->getPasteButton(), kAlt);
    const CustomControlInfo looked = record(menu);
    EXPECT_EQ(looked.kind, 7);
    EXPECT_EQ(looked.x, source.x);
    EXPECT_EQ(looked.width, source.width);
    EXPECT_STREQ(looked.label.getText(), "Mine");
    // The record alone could change while the old widget stayed, so the kind of the widget
    // actually built is checked too.
    EXPECT_EQ(page->builtKind(menu), 7) << "rebuilt as a knob";
}

TEST_F(CustomPages, TheRoutingClipboardReachesAnotherPartsPage)
{
    const int knob = create(7);
    ASSERT_TRUE(page->assignParameter(0, kLevel));
    // The clipboard belongs to the model class and not to one page, which is how another page can
    // paste what is copied here.
    press(page->getCopyButton());

    SynthEngine otherPart(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    // Declared after its engine and so destroyed before it, the same order as in the fixture's
    // TearDown. It reports to the same chain end and sends its alerts to the same list.
    CustomPane other(kPagePart + 1, otherPart, &top, CustomPane::kMasterPartLevel + kPagePart + 1);
    other.setAlert([this](const char* text) { notices.push_back(text); });
    // The fixture's create works on its own page, so its steps are repeated here for the second
    // one. Kind 9 accepts routings copied from a knob of kind 7.
    other.setInspectorKind(9);
    other.createControl();
    const int slot = other.firstSelected();
    press(other.getPasteButton());
    CustomControlInfo r;
    ASSERT_TRUE(otherPart.tryCopyCustomControl(slot, r));
    ASSERT_EQ(r.getTargetCount(), 1);
    // Targets hold part-local ids, so the pasted routing means the level of the second part and
    // not that of the part it was copied from.
    EXPECT_EQ(r.getTargetParameter(0), kLevel);
    EXPECT_TRUE(notices.empty());
    EXPECT_NE(knob, -1);
}

TEST_F(CustomPages, TheBarDrawsAtBothMagnifications)
{
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    // Taken before the skin is read, as the picture without a bar that the last comparison needs.
    auto plain = frame.renderToImage();
    usePagedSkin();
    press(page->getAddPageButton());
    knobAt(60, 120);
    for (double scale : {1.0, 1.2})
    {
        // The magnification holds for all frames, so it is put back to 1.0 after the loop. The
        // frame is resized to match: at 1.2 it measures 1392 by 804.
        CFrame::setMagnification(scale);
        frame.setSize(std::lround(1160 * scale), std::lround(670 * scale));
        auto image = frame.renderToImage();
        ASSERT_NE(image, nullptr);
        const std::string path =
            std::string(NIMBRA_BUILD_DIR) + "/custom-page-bar-" + (scale == 1.0 ? "1.0" : "1.2") + ".png";
        EXPECT_TRUE(image->savePng(path));
    }
    CFrame::setMagnification(1.0);
    frame.setSize(1160, 670);
    auto withBar = frame.renderToImage();
    const CRect bar = page->getPageBarEntry(0)->getViewSize();
    // The strip runs from entry 0 to entry 3: two user pages, Settings and Info. Both images are
    // taken at magnification 1.0 and the same size, so their pixels can be compared one to one.
    EXPECT_GT(differingPixels(*plain, *withBar, CRect(bar.left, bar.top, page->getPageBarEntry(3)->getViewSize().right,
                                                      bar.bottom)),
              200)
        << "the four entries are drawn";
    // The page belongs to the fixture's unique_ptr. It is taken out, and not released, before the
    // local frame goes.
    frame.removeView(page.get(), false);
}

TEST_F(CustomPages, LearnMoreOpensOnlyAWebAddressAndAsOneArgument)
{
    std::vector<std::vector<std::string>> started;
    // Records each command in place of starting a program, and reports success. It refers to the
    // local list, so it is cleared again at the end of the test.
    setWebSiteLauncher([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    usePagedSkin();
    press(page->getPageBarEntry(page->getPageBarPageCount() + 1));
    ASSERT_EQ(page->getShownPage(), CustomPane::kInfoPage);
    ASSERT_TRUE(page->getLearnMoreButton()->isVisible()) << "Learn More stands on the Info page";
    std::string url;
    // Reads url by reference, so assigning a new text is enough to change what the next press
    // finds.
    page->setPatchUrlLookup([&] { return url; });
    // The texts break different rules: an empty address, schemes other than http and https, a
    // leading dash that a program could read as an option, no host, an @ straight before the host,
    // blanks or control characters, and a bare path.
    const char* const hostile[] = {
        "",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "--help",
        "-e http://example.com",
        "ftp://example.com/x",
        "http://",
        "https://@evil",
        "https://example.com/a b",
        "https://example.com/\n; rm -rf ~",
        "https://example.com/\t$(touch /tmp/x)",
        "mailto:someone@example.com",
        "/usr/bin/xterm",
    };
    for (const char* text : hostile)
    {
        url = text;
        press(page->getLearnMoreButton());
        // Calls the action directly as well, since a press returns nothing. The result must be
        // false, and neither way may reach the launcher.
        EXPECT_FALSE(page->openLearnMore()) << text;
    }
    EXPECT_TRUE(started.empty()) << started.size() << " programs started for hostile addresses";

    // A valid address with characters a shell would interpret, &, $, brackets and a semicolon. It
    // must be accepted and reach the launcher unchanged.
    url = "https://example.com/library?a=1&b=$(x);c";
    press(page->getLearnMoreButton());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", url})) << "the address is one argument, no shell";
    setWebSiteLauncher({});
}

TEST_F(CustomPages, TheSettingsPagesGainMenuSetsThePartGainByTheTable)
{
    usePagedSkin();
    press(page->getPageBarEntry(page->getPageBarPageCount()));
    ASSERT_EQ(page->getShownPage(), CustomPane::kSettingsPage);
    GOPopupMenu* gain = page->getGainMenu();
    ASSERT_TRUE(gain->isVisible());
    // One entry for each decibel from -24 to +10 makes 35, so an entry's index is its decibels
    // plus 24: -10 db is entry 14 and 0 db is entry 24.
    ASSERT_EQ(gain->getNbEntries(), 35);
    const struct
    {
        int entry;
        const char* text;
        float position;
    } cases[] = {{0, " -24 db", 0.178f}, {24, " 0 db", 0.75f}, {34, " +10 db", 1.0f}, {14, " -10 db", faderPositionForDb(-10)}};
    for (const auto& c : cases)
    {
        char title[64] = {};
        ASSERT_TRUE(gain->getEntry(c.entry, title, sizeof(title)));
        EXPECT_STREQ(title, c.text);
        gain->setCurrent(c.entry);
        // The change is reported by hand, as the popup would do after a choice. The page must turn
        // it into the part's gain and pass it on under the flat id.
        page->valueChanged(nullptr, gain);
        ASSERT_EQ(top.last.count(pagePartBase() + CustomPane::kPartGainId), 1u) << "the change goes up the chain";
        EXPECT_NEAR(top.last[pagePartBase() + CustomPane::kPartGainId], c.position, 1e-4) << c.text;
    }
    // The engine's value shows the nearest entry.
    page->setParameterValue(pagePartBase() + CustomPane::kPartGainId, faderPositionForDb(-3) + 0.001f);
    EXPECT_EQ(gain->getCurrentIndex(), 21);
    press(page->getPageBarEntry(0));
    EXPECT_FALSE(gain->isVisible()) << "the menu belongs to the Settings page";
}

TEST_F(CustomPages, AVuMeterShowsThePartsLevelsFromItsSource)
{
    const int meter = create(14);
    ASSERT_EQ(page->builtKind(meter), 14);
    float left = 0.8f, right = 0.4f;
    int taken = 0;
    // Hands out the two local levels by reference, so the test changes what the meter reads by
    // assigning to them, and counts how often it is asked.
    page->setLevelSource([&](float& l, float& r) {
        l = left;
        r = right;
        ++taken;
        return true;
    });
    page->idle();
    auto* bars = dynamic_cast<GOHorizMeterStereo*>(page->controlWidget(meter));
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(taken, 1) << "one reading an idle";
    EXPECT_FLOAT_EQ(bars->getValue(), 0.8f) << "the meter took the left level";
    EXPECT_TRUE(bars->isDirty());
    left = right = 0.0f;
    page->idle();
    // The meter drops from 0.8 to 0 in a single idle: it shows the latest reading, without a slow
    // fall.
    EXPECT_FLOAT_EQ(bars->getValue(), 0.0f);
    // A second meter stays as it is: only the first shows the part.
    const int second = create(14);
    left = 0.5f;
    page->idle();
    ASSERT_NE(page->controlWidget(second), nullptr);
    EXPECT_FLOAT_EQ(page->controlWidget(second)->getValue(), 0.0f);
    // The first meter's widget is asked for again here, since bars was obtained before the second
    // control was created.
    EXPECT_FLOAT_EQ(page->controlWidget(meter)->getValue(), 0.5f);
}

TEST_F(CustomPages, TheSettingsPagesOctaveMenuSetsAllFourLayers)
{
    usePagedSkin();
    press(page->getPageBarEntry(page->getPageBarPageCount()));
    GOPopupMenu* octave = page->getOctaveMenu();
    ASSERT_TRUE(octave->isVisible());
    ASSERT_EQ(octave->getNbEntries(), 5);
    octave->setCurrentIndex(1, 1); // "+1", as a choice in the popup sets it
    page->valueChanged(nullptr, octave);
    const float value = octave->getValue();
    // The octave ids of the four layers lie 422 apart. One choice in the menu must send the same
    // value to each of them.
    for (int id : {19, 441, 863, 1285})
    {
        ASSERT_EQ(top.last.count(pagePartBase() + id), 1u) << "layer octave " << id;
        EXPECT_FLOAT_EQ(top.last[pagePartBase() + id], value);
    }
    // Layer A's octave set elsewhere shows in the menu.
    page->setParameterValue(pagePartBase() + 19, value);
    EXPECT_EQ(octave->getCurrentIndex(), 1);
}

TEST_F(CustomPages, ChoosingAControlOnAnotherPageBringsItsPageUp)
{
    EXPECT_FALSE(page->getAddPageButton()->isVisible()) << "without pages there is no page to add";
    usePagedSkin();
    EXPECT_TRUE(page->getAddPageButton()->isVisible());
    const int onFirst = knobAt(40, 80);
    press(page->getAddPageButton());
    press(page->getPageBarEntry(1));
    ASSERT_EQ(page->controlWidget(onFirst), nullptr);
    // Selects a control that has no widget at this moment. The page has to switch and build it,
    // and the selection must survive that rebuild.
    page->selectOnly(onFirst);
    EXPECT_EQ(page->getShownPage(), CustomPane::kFirstUserPage);
    EXPECT_NE(page->controlWidget(onFirst), nullptr);
    EXPECT_EQ(page->firstSelected(), onFirst);
}

TEST_F(CustomPages, AGraphicShowsItsStylesPictureFromTheSkin)
{
    const int graphic = create(12);
    EXPECT_EQ(page->controlWidget(graphic), nullptr) << "no skin, no picture";
    library = folder + "/Pictured";
    std::filesystem::create_directories(library + "/Custom Graphics");
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the page reads the skin.
    std::ofstream(library + "/Custom Graphics/Graphics.xml") << "<CustomGraphics/>";
    // A 40 x 24 picture as the graphics family's second style.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 24);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.1, 0.9, 0.2);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Styles count from 0 in a record but from 1 in the file name, so Graphic_2 is the picture of
    // style 1.
    ASSERT_EQ(cairo_surface_write_to_png(s, (library + "/Custom Graphics/Graphic_2_Leaf.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
    // Names the library the page will ask the lookup for. Both must agree on "Pictured", or the
    // skin is not found.
    part->setSourceNames("Pictured", "Pictured Patch");
    page->setSkinLibraryLookup([this](const std::string& name, std::string& out) {
        if (name != "Pictured") return false;
        out = library;
        return true;
    });
    CustomControlInfo r = record(graphic);
    r.style = 1;
    ASSERT_TRUE(part->storeCustomControl(graphic, r));
    // The skin has only just appeared, so this rebuild passes true to have it read. The later one
    // changes nothing but the record's style and passes false.
    page->rebuildPage(true);
    ASSERT_EQ(page->builtKind(graphic), 12);
    const CRect box = page->controlWidget(graphic)->getViewSize();
    // The widget takes its size from the picture, 40 by 24, which also proves that the right file
    // was loaded.
    EXPECT_EQ(box.getWidth(), 40);
    EXPECT_EQ(box.getHeight(), 24);
    r.style = 11; // a style the skin has no picture for
    ASSERT_TRUE(part->storeCustomControl(graphic, r));
    page->rebuildPage(false);
    EXPECT_EQ(page->controlWidget(graphic), nullptr);
}

TEST_F(CustomPages, TheMlccPageTakesNewControlsUntilSwitchedOffOrANewPatch)
{
    usePagedSkin();
    const int onFirst = knobAt(40, 80);
    // The button is a switch: the first press shows the MLCC page, and the next one goes back to
    // the user page.
    press(page->getMlccButton());
    ASSERT_TRUE(page->isMlccShown());
    EXPECT_FALSE(page->getPageBarEntry(0)->isVisible()) << "the bar hides on the MLCC page";
    EXPECT_EQ(page->controlWidget(onFirst), nullptr);
    const int onMlcc = create(7);
    // The page shown decides where a new control goes, and this holds for the MLCC page although
    // it has no entry in the bar.
    EXPECT_EQ(record(onMlcc).page, CustomPageModel::kMlccPage);
    EXPECT_NE(page->controlWidget(onMlcc), nullptr);

    press(page->getMlccButton());
    EXPECT_FALSE(page->isMlccShown());
    EXPECT_EQ(page->getShownPage(), CustomPane::kFirstUserPage);
    EXPECT_TRUE(page->getPageBarEntry(0)->isVisible());
    EXPECT_NE(page->controlWidget(onFirst), nullptr);
    EXPECT_EQ(page->controlWidget(onMlcc), nullptr);

    // A new patch leaves the MLCC page.
    press(page->getMlccButton());
    page->setParameterValue(pagePartBase() + CustomPane::kPatchLoadedId, 0.37f);
    EXPECT_FALSE(page->isMlccShown());
    // The button must go off together with the page, or the next press would start from the wrong
    // state.
    EXPECT_EQ(page->getMlccButton()->getValue(), 0.0f);
    EXPECT_NE(page->controlWidget(onFirst), nullptr);
}
