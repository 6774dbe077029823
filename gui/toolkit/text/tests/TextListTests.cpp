/*
 * Checks the scrolling text list, its multi-column and paragraph variants and its inline editor by
 * comparing line, scroll and selection state, listener reports and rendered pixels with expected
 * values. Many cases build a bare list with makeList, call its methods or mouse handlers directly
 * and read the lines back with linesOf, with no frame involved. The inline-editing cases put the
 * list in a CFrame and inject clicks and keys there, so that focus, attachment and ownership take
 * part. The expected numbers are mostly worked out from rows of 20 pixels in a view 80 pixels
 * high, so a change to that geometry shifts results in many tests.
 */
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CTextEditField.h"
#include "gui/toolkit/core/WheelState.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace widgettest
{
namespace
{
/** A list whose drag clock the test sets. */
class ClockedList : public GOTextList
{
public:
    using GOTextList::GOTextList;
    // Time in milliseconds that the list sees. It moves only when a test assigns it, so the drag
    // delay can be tested exactly and without sleeping.
    int64_t now = 0;

protected:
    int64_t nowMilliseconds() const override { return now; }
};

/** A list of 4 rows of 20 pixels at (0, 0), 200 wide. */
template <typename List = GOTextList>
std::unique_ptr<List> makeList(CControlListener* listener, int lines, bool multiSelect = false)
{
    auto list = std::make_unique<List>(0, 0, listener, 11, nullptr, 200, 80, 12, 0, 0, multiSelect, 0,
                                       CFontDesc("ArialMT", 12), 20, false, 4);
    // The number in each text equals its index, so a line that has been moved can be recognised by
    // its text.
    for (int i = 0; i < lines; ++i)
        list->addLine(("Line " + std::to_string(i)).c_str());
    return list;
}

// Reads the lines back in list order. A text of 1024 characters or more would arrive cut by the
// buffer; the longest lines expected here have 511.
std::vector<std::string> linesOf(const GOTextList& list)
{
    std::vector<std::string> out;
    char buffer[1024];
    for (int i = 0; i < list.getLineCount(); ++i)
    {
        list.getLineText(i, buffer, sizeof(buffer));
        out.emplace_back(buffer);
    }
    return out;
}
} // namespace

TEST(GOTextList, ScrollStepsStayInRange)
{
    auto list = makeList(nullptr, 10);
    EXPECT_EQ(list->getVisibleRows(), 4);
    std::vector<int> firsts;
    // A page moves three rows, one less than the window, so one row stays in view: 0 to 3, 3 to 6,
    // then held at 10 - 4 = 6.
    for (int i = 0; i < 3; ++i)
    {
        list->pageDown();
        firsts.push_back(list->getFirstVisible());
    }
    EXPECT_EQ(firsts, (std::vector<int>{3, 6, 6}));
    list->pageUp();
    EXPECT_EQ(list->getFirstVisible(), 3);
    list->pageUp();
    list->pageUp();
    EXPECT_EQ(list->getFirstVisible(), 0);
    list->lineUp();
    EXPECT_EQ(list->getFirstVisible(), 0);
    // Nine steps from 0 would reach 9; the stop at 6 keeps the window full.
    for (int i = 0; i < 9; ++i)
        list->lineDown();
    EXPECT_EQ(list->getFirstVisible(), 6);

    // With two lines in four rows the last full window would start at 2 - 4 = -2, so the limit has
    // to be 0 instead.
    auto shortList = makeList(nullptr, 2);
    shortList->lineDown();
    EXPECT_EQ(shortList->getFirstVisible(), 0);

    struct Case
    {
        int line, first;
    };
    // scrollToLine is looser than the steps above: it limits the argument to 0 and the line count.
    // Even 10 is accepted, although the last index is 9, and the window may be partly or wholly
    // empty.
    for (const Case& c : {Case{-3, 0}, Case{5, 5}, Case{10, 10}, Case{99, 10}})
    {
        list->scrollToLine(c.line);
        EXPECT_EQ(list->getFirstVisible(), c.first) << c.line;
    }
}

TEST(GOTextList, ShowSelectionAndScrollMetrics)
{
    auto list = makeList(nullptr, 10);
    list->select(8, true);
    list->showSelection(-1);
    EXPECT_EQ(list->getFirstVisible(), 5) << "a line below the window becomes the bottom row";
    list->select(2, true);
    list->showSelection(-1);
    EXPECT_EQ(list->getFirstVisible(), 2) << "a line above becomes the top row";
    // The argument 1 asks for the selected line on screen row 1, so the first line is 7 - 1 = 6,
    // whereas -1 above left the row to the list.
    list->select(7, true);
    list->showSelection(1);
    EXPECT_EQ(list->getFirstVisible(), 6);
    EXPECT_EQ(list->getSelectedRowOnScreen(), 1);
    list->select(9, true);
    list->showSelection(0);
    EXPECT_EQ(list->getFirstVisible(), 6) << "limited to the last full window";
    // The index is read after both calls, so the test does not fix which of them corrects it.
    list->select(42, true);
    list->showSelection(-1);
    EXPECT_EQ(list->getSelectedIndex(), 0) << "a selection past the end becomes 0";

    float total = 0, visible = 0, position = 0;
    // The metrics are in pixels: 10 lines of 20 make 200, the window is 80, and a first line of 3
    // puts the position at 60.
    list->setFirstVisible(3);
    list->getScrollMetrics(total, visible, position);
    EXPECT_EQ(total, 200);
    EXPECT_EQ(visible, 80);
    EXPECT_EQ(position, 60);
    // The rounding turns over between these two values: 81 / 20 + 0.9 = 4.95 gives 4, while 83 /
    // 20 + 0.9 = 5.05 gives 5. For 90 the result is 5.4, the same first line as before, hence the
    // false.
    EXPECT_TRUE(list->scrollToPixel(81));
    EXPECT_EQ(list->getFirstVisible(), 4) << "floor (81 / 20 + 0.9)";
    EXPECT_TRUE(list->scrollToPixel(83));
    EXPECT_EQ(list->getFirstVisible(), 5);
    EXPECT_FALSE(list->scrollToPixel(90));
    // Scrolling by pixel stops at the last line, 9, and not at the last full window, 6.
    list->scrollToPixel(5000);
    EXPECT_EQ(list->getFirstVisible(), 9);

    list->select(9, true);
    list->setBounds(0, 0, 200, 40);
    EXPECT_EQ(list->getVisibleRows(), 2);
    EXPECT_EQ(list->getFirstVisible(), 8);
}

TEST(GOTextList, ValueSelectsAndClicksReport)
{
    WidgetListener listener;
    auto list = makeList(&listener, 12);
    // intToParam is the encoding of an index in both directions. The single report counted after
    // the click below also proves that setValue does not notify the listener.
    list->setValue(intToParam(3));
    EXPECT_EQ(list->getSelectedIndex(), 3);
    EXPECT_FLOAT_EQ(list->getValue(), intToParam(3));

    list->setFirstVisible(5);
    CPoint row2(50, 2 * 20 + 10);
    list->onMouseDown(row2, kLButton);
    EXPECT_EQ(list->getSelectedIndex(), 7);
    ASSERT_EQ(listener.controls.size(), 1u);
    EXPECT_EQ(listener.controls[0], list.get());
    EXPECT_FLOAT_EQ(listener.values[0], intToParam(7));
    EXPECT_EQ(list->lineAt(CPoint(0, 1)), 4) << "the first two pixels of a row count to the row above";
    EXPECT_EQ(list->lineAt(CPoint(0, 2)), 5);
    EXPECT_EQ(list->getSelectedLineY(), 40);

    EXPECT_EQ(list->onMouseDown(row2, kMButton), kMouseEventNotHandled);
    // The wheel is reported through a control of its own, so a listener tells it from a click by
    // comparing with getWheelSignal. Buttons and direction travel in state outside the list, where
    // a turn of -1 reads back as direction 0.
    EXPECT_TRUE(list->onWheel(row2, -1, kShift));
    EXPECT_EQ(listener.controls.back(), list->getWheelSignal());
    EXPECT_EQ(getWheelButtons(), kShift);
    EXPECT_EQ(getWheelDirection(), 0);
    // With a null listener there is nobody to signal, and onWheel returns false.
    auto silent = makeList(nullptr, 3);
    EXPECT_FALSE(silent->onWheel(row2, 1, 0));

    VstKeyCode down;
    down.virt = VKEY_DOWN;
    EXPECT_EQ(list->onKeyDown(down), -1) << "panes move the selection; the list takes no keys";
    EXPECT_EQ(list->getSelectedIndex(), 7);
}

TEST(GOTextList, MultiSelectHoldsTextsAndControlClickToggles)
{
    WidgetListener listener;
    auto list = makeList(&listener, 0, true);
    // "Bass" occurs twice on purpose: the selection is a set of texts, so choosing one of the two
    // lines chooses both.
    for (const char* text : {"Bass", "Pad", "Bass", "Lead"})
        list->addLine(text);
    // The flag true starts a new selection, while false toggles the text of the line. The second
    // select(3, false) below shows this by taking "Lead" out again.
    list->select(0, true);
    list->select(3, false);
    EXPECT_EQ(list->getSelectedTexts(), (std::vector<std::string>{"Bass", "Lead"}));
    CPoint first(10, 10);
    list->onMouseDown(first, kLButton | kControl);
    EXPECT_EQ(list->getSelectedTexts(), std::vector<std::string>{"Lead"});
    EXPECT_EQ(list->getSelectedIndex(), 3) << "the first remaining selected text";
    // The click puts "Bass" back, then "Lead" is toggled out, so the index has to move from 3 to
    // 0.
    list->onMouseDown(first, kLButton | kControl);
    list->select(3, false);
    EXPECT_EQ(list->getSelectedIndex(), 0);
    EXPECT_TRUE(list->getSelectedTexts() == std::vector<std::string>{"Bass"});

    // Both lines reading "Bass" are drawn selected.
    list->select(1, false);
    // Index -1 with true clears every selected text, which gives the next steps a known start.
    list->select(-1, true);
    EXPECT_TRUE(list->getSelectedTexts().empty());
    // The index follows the line selected last, here 1, while the set keeps both "Bass" and "Pad".
    list->select(0, true);
    list->select(1, false);
    EXPECT_EQ(list->getSelectedIndex(), 1);
    // The points below are logical coordinates and serve both scales; the scale is passed on so
    // that the helpers can find the device pixel.
    for (double scale : {1.0, 1.2})
    {
        auto image = renderInPlace(*list, scale);
        savePicture(*image, "text-list-multi-" + std::to_string(int(scale * 10)));
        const CColor selection(64, 100, 193);
        // At x = 180 the short texts have ended, so these samples hit the row background. The y
        // values 12, 32, 52 and 72 fall in one row each.
        EXPECT_TRUE(near(pixelAt(*image, 180, 12, scale), selection)) << "Bass (line 0)";
        EXPECT_TRUE(near(pixelAt(*image, 180, 32, scale), selection)) << "Pad (line 1, the index)";
        EXPECT_TRUE(near(pixelAt(*image, 180, 52, scale), selection)) << "Bass (line 2)";
        EXPECT_EQ(pixelAt(*image, 180, 72, scale).alpha, 0) << "Lead";
        EXPECT_GT(countPixels(*image, CRect(4, 4, 60, 20), kWhiteCColor, scale, 80), 3)
            << "white text when selected";
    }
    // The match ignores case, so "lead" finds "Lead" at index 3; an unknown text returns false.
    EXPECT_TRUE(list->selectByText("lead", true));
    EXPECT_EQ(list->getSelectedIndex(), 3);
    EXPECT_FALSE(list->selectByText("Strings", true));
}

TEST(GOTextList, WordWrapBreaksAtSpacesAndLineBreaks)
{
    auto list = makeList(nullptr, 0);
    // The usable width is 190, so the estimate is 1900 / 96 = 19 characters in integer arithmetic.
    // The words then have 9 and 7 letters and fill 18 characters with their spaces; the three of
    // "ccc" would make 21 and have to wrap.
    const int available = 200 - (4 + 6);
    const int charsThatFit = available * 10 / (12 * 8); // the estimate without a context
    std::string first(size_t(charsThatFit / 2), 'a'), second(size_t(charsThatFit / 2 - 2), 'b'),
        third = "ccc";
    // The space at the break stays at the end of the upper line. Line breaks are kept in the same
    // way, which lets getAllText join the lines into the original text.
    list->setText((first + " " + second + " " + third).c_str(), nullptr, true);
    EXPECT_EQ(linesOf(*list), (std::vector<std::string>{first + " " + second + " ", third}));

    struct Case
    {
        const char* text;
        std::vector<std::string> lines;
    };
    // A pair of \r and \n counts as one break in either order, whereas two \n make an extra line
    // holding only a break. A leading break also gets a line of its own, and an empty text gives
    // no lines at all.
    const Case cases[] = {
        {"one\r\ntwo", {"one\r\n", "two"}},
        {"one\n\ntwo", {"one\n", "\n", "two"}},
        {"one\n\rtwo", {"one\n\r", "two"}},
        {"\nx", {"\n", "x"}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        list->setText(c.text, nullptr, true);
        EXPECT_EQ(linesOf(*list), c.lines) << c.text;
    }
    list->setText("one\r\ntwo", nullptr, true);
    XjString all;
    list->getAllText(all);
    EXPECT_STREQ(all.getText(), "one\r\ntwo") << "the wrapped text comes back whole";

    // There is no space to break at here. The sum of the piece lengths must still be 3000, so a
    // letter lost at a break would show, and the lower bound rules out a wrap into single letters.
    const std::string word(3000, 'w');
    list->setText(word.c_str(), nullptr, true);
    size_t total = 0;
    for (const auto& line : linesOf(*list))
    {
        EXPECT_LE(line.size(), 511u);
        EXPECT_GE(line.size(), 3u);
        total += line.size();
    }
    EXPECT_EQ(total, word.size()) << "a word wider than the view breaks inside itself";

    // With a context the widths are measured, not estimated. The last character is cut off before
    // the check because a trailing space may hang over the edge; on the final line this drops a
    // letter, which only loosens the test.
    auto measured = CDrawContext::createOffscreen(10, 10);
    list->setText("The quick brown fox jumps over the lazy dog and keeps running far away", measured.get(),
                  true);
    for (const auto& line : linesOf(*list))
        EXPECT_LT(measureTextWidth(line.substr(0, line.size() - 1).c_str(), CFontDesc("ArialMT", 12), 12,
                                   measured.get(), nullptr),
                  available)
            << line;
}

TEST(GOTextList, EllipsisAndVerticalCentring)
{
    auto list = std::make_unique<GOTextList>(0, 0, nullptr, 1, nullptr, 120, 40, 12, 0, 0, false, 0,
                                             CFontDesc("ArialMT", 12), 20, true, 0);
    auto context = CDrawContext::createOffscreen(10, 10);
    // Two rows of 20 fit into 40 pixels, so "c" is hidden and the last visible line shows it by
    // three dots placed after its line break.
    list->setText("a\nb\nc", context.get(), true);
    EXPECT_EQ(linesOf(*list)[1], "b\n...");
    list->setText("a\nb\n", context.get(), true);
    EXPECT_EQ(linesOf(*list)[1], "b\n") << "nothing hidden but a bare line break is no overflow";

    auto centred = makeList(nullptr, 0);
    // Centring appears as real empty lines in front of the text. They count as lines, so "x" ends
    // up at index 2 of the four rows.
    centred->centreVertically = true;
    centred->setText("x", nullptr, true);
    EXPECT_EQ(linesOf(*centred), (std::vector<std::string>{"", "", "x"}));
}

TEST(GOTextList, MarkedTextsMarksAndSecondaryTexts)
{
    WidgetListener listener;
    auto list = makeList(&listener, 4);
    XjStringList marked;
    marked.add("Line 1");
    EXPECT_TRUE(list->setMarkedTexts(marked));
    // The flag is cleared first, so that a redraw requested by the second, identical call would be
    // noticed.
    list->setDirty(false);
    EXPECT_FALSE(list->setMarkedTexts(marked));
    EXPECT_FALSE(list->isDirty()) << "the same list does not redraw";

    // Each frame has one colour, so a sampled pixel tells which frame was drawn.
    Strip strip(8, 6, {CColor(255, 0, 0), CColor(0, 255, 0), CColor(0, 0, 255)});
    // Without mark images the call is dropped, not stored for later, which is why it has to be
    // repeated after setLineMarks.
    list->setLineMark(1, 2);
    EXPECT_EQ(list->getLineMark(1), -1) << "marks are set only while shown";
    list->setLineMarks(strip.get(), 3);
    list->setLineMark(1, 2);
    list->addLineWithMark("Marked", 1);
    EXPECT_EQ(list->getLineMark(4), 1);
    EXPECT_EQ(list->getLineMark(0), -1);

    Strip icon(6, 6, {CColor(255, 0, 255)});
    list->setMarkedIcon(icon.get());
    auto image = renderInPlace(*list);
    savePicture(*image, "text-list-marks-10");
    EXPECT_TRUE(near(pixelAt(*image, 186, 31, 1.0), CColor(0, 0, 255)))
        << "frame 2 right-aligned at right - 10";
    EXPECT_TRUE(near(pixelAt(*image, 4, 31, 1.0), CColor(255, 0, 255))) << "the marked-line icon";
    EXPECT_EQ(pixelAt(*image, 4, 11, 1.0).alpha, 0);

    // x = 195 lies to the right of the drawn mark, which ends at 190, and still counts as a click
    // on it.
    CPoint onMark(195, 30);
    list->onMouseDown(onMark, kLButton);
    EXPECT_EQ(list->getMarkClickLine(), 1);
    EXPECT_EQ(list->getMarkClickText(), "Line 1");
    EXPECT_GE(list->getMarkClickOffset(), 0);
    EXPECT_EQ(list->getSelectedIndex(), -1) << "a mark click does not select";
    EXPECT_EQ(listener.controls.size(), 1u);

    XjStringList keys, values, shortValues;
    keys.add("Line 0");
    values.add("second");
    // Keys and values are paired by position. The first call has a key without a value, a mismatch
    // that the list must get through; the second supplies the pair that is drawn.
    list->setSecondaryTexts(&keys, &shortValues, nullptr, "none");
    list->setSecondaryTexts(&keys, &values, nullptr, "none");
    auto withSecondary = renderInPlace(*list);
    EXPECT_GT(countPixels(*withSecondary, CRect(0, 6, 40, 20), CColor(127, 127, 127), 1.0, 60), 2);
}

TEST(GOTextList, TwoLineModeDoublesTheRowsAndShowsSecondaryTexts)
{
    auto list = makeList(nullptr, 6);
    // The last of six lines is selected before the mode changes. Rows of 40 leave two in the
    // window, so the first line has to be 5 - 1 = 4.
    list->select(5, true);
    list->setTwoLineMode(true, 0);
    EXPECT_EQ(list->getLineHeight(), 40);
    EXPECT_EQ(list->getVisibleRows(), 2);
    EXPECT_EQ(list->getFirstVisible(), 4) << "the selection stays in view";
    XjStringList keys, values;
    keys.add("Line 4");
    values.add("secondary");
    list->setSecondaryTexts(&keys, &values, nullptr, "default");
    for (double scale : {1.0, 1.2})
    {
        auto image = renderInPlace(*list, scale);
        savePicture(*image, "text-list-two-lines-" + std::to_string(int(scale * 10)));
        const CColor grey(127, 127, 127);
        EXPECT_GT(countPixels(*image, CRect(0, 20, 200, 40), grey, scale, 60), 3)
            << "secondary text, lower half";
        EXPECT_EQ(countPixels(*image, CRect(0, 0, 200, 18), grey, scale, 60), 0);
        EXPECT_GT(countPixels(*image, CRect(0, 60, 200, 80), grey, scale, 60), 3) << "the default for line 5";
    }
    list->setTwoLineMode(false, 0);
    EXPECT_EQ(list->getLineHeight(), 20);
    EXPECT_EQ(list->getVisibleRows(), 4);
    EXPECT_EQ(list->getFirstVisible(), 2);
}

TEST(GOTextList, ShiftAndAltClicksHighlightWhenAsked)
{
    WidgetListener listener;
    auto list = makeList(&listener, 4);
    // Highlighted texts form a set apart from the selection: Shift toggles a text in it while the
    // selected index stays at -1.
    list->clickToHighlight = true;
    CPoint second(10, 30);
    list->onMouseDown(second, kLButton | kShift);
    EXPECT_EQ(list->getHighlightedTexts(), std::vector<std::string>{"Line 1"});
    auto image = renderInPlace(*list);
    EXPECT_TRUE(near(pixelAt(*image, 150, 30, 1.0), CColor(127, 127, 127)));
    list->onMouseDown(second, kLButton | kShift);
    EXPECT_TRUE(list->getHighlightedTexts().empty());
    // Shift first puts the text back, so that the empty result afterwards comes from the Alt
    // click.
    list->onMouseDown(second, kLButton | kShift);
    list->onMouseDown(second, kLButton | kAlt);
    EXPECT_TRUE(list->getHighlightedTexts().empty());
    EXPECT_TRUE(listener.controls.empty()) << "highlight clicks do not report";
    EXPECT_EQ(list->getSelectedIndex(), -1);
}

TEST(GOTextList, DragReordersOneLineAtATime)
{
    WidgetListener listener;
    auto list = makeList<ClockedList>(&listener, 6);
    int scrollUpdates = 0;
    list->setScrollBarUpdater([&] { ++scrollUpdates; });
    list->setReorderable(true);
    // The press is on row 0 and the pointer then goes to y = 70, the bottom one of the four rows.
    CPoint press(10, 10);
    list->onMouseDown(press, kLButton);
    CPoint far(10, 70);
    list->onMouseMoved(far, kLButton);
    EXPECT_EQ(linesOf(*list)[0], "Line 0") << "no drag in the first 50 ms";
    // Past the delay, each move event carries the line one step, however far away the pointer is.
    // Three events are therefore needed to bring it from index 0 to 3.
    list->now = 60;
    list->onMouseMoved(far, kLButton);
    list->onMouseMoved(far, kLButton);
    list->onMouseMoved(far, kLButton);
    EXPECT_EQ(linesOf(*list),
              (std::vector<std::string>{"Line 1", "Line 2", "Line 3", "Line 0", "Line 4", "Line 5"}));
    EXPECT_EQ(list->getSelectedIndex(), 3);
    EXPECT_EQ(list->getFirstVisible(), 1) << "reaching the bottom row scrolls one line";
    EXPECT_EQ(scrollUpdates, 1);
    list->onMouseUp(far, 0);
    // takeMove gives the net result of the whole drag, 0 to 3, and not the three single steps, so
    // an owner can repeat it on its own data in one go.
    int from = -1, to = -1;
    EXPECT_TRUE(list->takeMove(from, to));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 3);
    EXPECT_FALSE(list->takeMove(from, to)) << "taken once";

    // Each press notes its own start, so the clock is set back first; 100 is then well past the
    // delay.
    list->now = 0;
    CPoint back(10, 30);
    list->onMouseDown(back, kLButton);
    list->now = 100;
    CPoint away(10, 50);
    // One step down and one step up bring the line back to where it was pressed, which leaves no
    // net move to take.
    list->onMouseMoved(away, kLButton);
    list->onMouseMoved(back, kLButton);
    list->onMouseUp(back, 0);
    EXPECT_FALSE(list->takeMove(from, to)) << "a drag that ends where it started moves nothing";
}

TEST(GOTextList, AlternateLookAndCopies)
{
    auto list = makeList(nullptr, 3);
    list->addLine("All");
    // The second colour, restored when the look is turned off, is the one that the multi-column
    // test counts in its pictures.
    list->setAlternateLook(true);
    EXPECT_EQ(list->textColour, CColor(225, 225, 225));
    list->setAlternateLook(false);
    EXPECT_EQ(list->textColour, CColor(94, 182, 255));

    auto source = makeList(nullptr, 0, true);
    for (const char* text : {"x", "y", "z"})
        source->addLine(text);
    source->select(0, true);
    source->select(2, false);
    // copyFrom carries the selected texts along with the lines, while copyLinesFrom leaves its
    // target with none selected.
    auto copy = makeList(nullptr, 0, true);
    copy->copyFrom(*source);
    EXPECT_EQ(linesOf(*copy), linesOf(*source));
    EXPECT_EQ(copy->getSelectedTexts(), (std::vector<std::string>{"x", "z"}));
    auto linesOnly = makeList(nullptr, 0, true);
    linesOnly->copyLinesFrom(*source);
    EXPECT_TRUE(linesOnly->getSelectedTexts().empty());
    // A whole-text search in findLine ignores case, so "Y" finds "y"; the flag true switches to a
    // prefix search. indexOfText compares exactly.
    EXPECT_EQ(copy->findLine("Y", false), 1);
    EXPECT_EQ(copy->findLine("Y", true), -1) << "a prefix is case-sensitive";
    EXPECT_EQ(copy->indexOfText("Y"), -1);

    // Four bytes hold three characters and the terminator, so the text is cut to "a m".
    char small[4];
    source->addLine("a much longer line");
    source->getLineText(3, small, sizeof(small));
    EXPECT_STREQ(small, "a m") << "the buffer is never overrun";
    // An index past the end writes an empty string, so the "a m" of the previous call does not
    // linger in the buffer.
    source->getLineText(99, small, sizeof(small));
    EXPECT_STREQ(small, "");
}

TEST(GOTextList, LinesMayBeAddedWhileTheEditorDraws)
{
    auto list = makeList(nullptr, 0);
    // Neither thread takes a lock here, so the list has to guard its lines by itself. A fault may
    // show only in some runs, and the exact count at the end catches a lost line.
    std::thread filler(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                list->addLine("filled");
        });
    // The context is used by this thread alone, which leaves the list as the one object shared
    // with the filler.
    auto image = CDrawContext::createOffscreen(210, 90);
    for (int i = 0; i < 50; ++i)
        list->draw(image.get());
    // Joining comes before the count, which would otherwise be read too early, and before the list
    // is destroyed.
    filler.join();
    EXPECT_EQ(list->getLineCount(), 2000);
}

TEST(GOTextListMultiColumn, FlowsThroughColumnsAndScrollsByColumns)
{
    // Three columns of 100 pixels with four rows each show 12 lines at once. The lines run down
    // one column before the next begins.
    auto list = std::make_unique<GOTextListMultiColumn>(0, 0, nullptr, 1, nullptr, 300, 80, 12, 3, 0, 0,
                                                        false, 20, 2);
    for (int i = 0; i < 20; ++i)
        list->addLine(("Item " + std::to_string(i)).c_str());
    // The point (150, 30) is in column 1, row 1, and (299, 79) is in column 2, row 3, which is 2 *
    // 4 + 3 = 11.
    EXPECT_EQ(list->lineAt(CPoint(150, 30)), 1 * 4 + 1);
    EXPECT_EQ(list->lineAt(CPoint(299, 79)), 11);
    // Twenty lines fill five columns. Scrolling goes by whole columns, so a line step changes the
    // first line by 4.
    list->pageDown();
    EXPECT_EQ(list->getFirstVisible(), 8) << "the last full set of columns (columns 2 to 4)";
    list->lineDown();
    EXPECT_EQ(list->getFirstVisible(), 8);
    list->lineUp();
    EXPECT_EQ(list->getFirstVisible(), 4);
    list->pageUp();
    EXPECT_EQ(list->getFirstVisible(), 0);
    list->select(17, true);
    list->showSelection(-1);
    EXPECT_EQ(list->getFirstVisible(), 8);
    EXPECT_EQ(list->getSelectedLineX(), 200);
    EXPECT_EQ(list->getSelectedLineY(), 20);
    list->select(9, true);
    list->showSelection(-1);
    EXPECT_EQ(list->getFirstVisible(), 8) << "already shown";
    float total = 0, visible = 0, position = 0;
    // The columns are measured as if stacked, each 80 high: five in all, three shown and two
    // scrolled past, 2 * 80 = 160.
    list->getScrollMetrics(total, visible, position);
    EXPECT_EQ(total, 80 * 5);
    EXPECT_EQ(visible, 80 * 3);
    EXPECT_EQ(position, 160);

    list->setFirstVisible(0);
    for (double scale : {1.0, 1.2})
    {
        auto image = renderInPlace(*list, scale);
        savePicture(*image, "text-list-columns-" + std::to_string(int(scale * 10)));
        // The third column starts at x = 200. A fourth would begin at 300, so the two pixels past
        // the edge must stay free of text.
        EXPECT_GT(countPixels(*image, CRect(202, 0, 300, 80), CColor(94, 182, 255), scale, 60), 5);
        EXPECT_EQ(countPixels(*image, CRect(300, 0, 302, 80), CColor(94, 182, 255), scale, 60), 0)
            << "at most 3 columns";
    }
}

TEST(GOTextListParagraph, RewrapsWhenFirstDrawnAndClicksClearTheSelection)
{
    WidgetListener listener;
    auto paragraph = std::make_unique<GOTextListParagraph>(0, 0, &listener, 1, nullptr, 150, 100, 12, 0, 0,
                                                           false, 0, CFontDesc("ArialMT", 12), 16, false, 0);
    int updates = 0;
    paragraph->setScrollBarUpdater([&] { ++updates; });
    // No context is given to setText, so the first wrap rests on the estimated character width,
    // which is too wide for these letters. The first draw measures them and wraps again, and the
    // text must come back whole after that.
    const char* text = "iiiiiiii iiiiiiii iiiiiiii iiiiiiii iiiiiiii iiiiiiii iiiiiiii iiiiiiii";
    paragraph->setText(text, nullptr, true);
    const int estimated = paragraph->getLineCount();
    auto image = renderInPlace(*paragraph);
    EXPECT_LT(paragraph->getLineCount(), estimated) << "narrow letters fit more per line once measured";
    EXPECT_EQ(updates, 1);
    XjString all;
    paragraph->getAllText(all);
    EXPECT_STREQ(all.getText(), text);
    renderInPlace(*paragraph);
    EXPECT_EQ(updates, 1) << "wrapped again only once";

    paragraph->select(1, true);
    CPoint p(5, 5);
    paragraph->onMouseDown(p, kLButton);
    EXPECT_EQ(paragraph->getSelectedIndex(), -1);
    EXPECT_EQ(listener.controls.size(), 1u);
}

/** Key presses of a text, then a key of its own (Return, Escape). */
void typeInto(CFrame& frame, const char* text, uint8_t last)
{
    // The keys go through the frame and not straight to the editor, so they reach whatever has the
    // focus, or nothing once the editor has gone.
    for (const char* c = text; *c != 0; ++c)
    {
        VstKeyCode k;
        k.character = *c;
        frame.injectKeyDown(k);
    }
    VstKeyCode end;
    end.virt = last;
    frame.injectKeyDown(end);
}

/** What an inline editor reported: the control and the text it carried. */
class EditReports : public CControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        // The tag is checked before the cast because the list reports to this listener too and is
        // no GOTextEdit. Its reports are only counted.
        if (control != nullptr && control->getTag() == GOTextList::kInlineEditorTag)
            texts.push_back(static_cast<GOTextEdit*>(control)->getText());
        else
            ++otherReports;
    }
    std::vector<std::string> texts;
    int otherReports = 0;
};

class TextListInlineEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The magnification is set on the class, not on one frame, so it is fixed here in case an
        // earlier test left another value.
        CFrame::setMagnification(1.0);
        frame = std::make_unique<CFrame>(CRect(0, 0, 400, 300), nullptr);
        list = new GOTextList(20, 30, &reports, 11, nullptr, 200, 80, 12, 0, 0, false, 0, CFontDesc("ArialMT", 12),
                              20, false, 4);
        for (const char* line : {"Bass", "Pad", "Lead"})
            list->addLine(line);
        list->editable = true;
        frame->addView(list);
        list->select(1, true);
    }

    // Declared before the frame and so destroyed after it: the list in the frame holds a pointer
    // to this listener.
    EditReports reports;
    std::unique_ptr<CFrame> frame;
    // Owned by the frame after SetUp, so the pointer is good only while the list stays in there.
    GOTextList* list = nullptr;
};

TEST_F(TextListInlineEditing, ShiftClickOrDoubleClickOpensTheEditorOverTheSelectedLineAndReportsItsTextOnce)
{
    // Both gestures run on the same list, so the second pass also shows that a closed editor can
    // be opened again.
    for (const CButtonState open : {CButtonState(kLButton | kShift), CButtonState(kLButton | kDoubleClick)})
    {
        reports.texts.clear();
        frame->injectMouseDown(CPoint(60, 75), open);
        GOTextEdit* editor = list->getInlineEditor();
        ASSERT_TRUE(editor->isAttached()) << open;
        EXPECT_TRUE(editor->isEditing());
        // The top is 30 + 1 * 20 = 50 and the left 20 + 4 = 24. The right edge at 264 goes beyond
        // the list, which ends at 220.
        EXPECT_EQ(editor->getViewSize(), CRect(24, 50, 264, 50 + 18 + 2)) << "at the line, indented, 240 wide";
        // The user value is the index of the edited line, which tells a listener where the
        // reported text belongs.
        EXPECT_EQ(editor->getUserValue(), 1);
        EXPECT_EQ(editor->getTag(), GOTextList::kInlineEditorTag);
        EXPECT_EQ(list->getSelectedIndex(), 1) << "the click opened the editor and selected nothing";
        typeInto(*frame, "Strings", VKEY_RETURN);
        // The typed text replaces "Pad" completely, and the one-element vector proves a single
        // report.
        EXPECT_EQ(reports.texts, std::vector<std::string>{"Strings"});
        EXPECT_FALSE(editor->isAttached()) << "the editor leaves the frame with its report";
        EXPECT_EQ(frame->getFocusView(), nullptr);
        EXPECT_EQ(frame->getModalView(), nullptr);
    }
    EXPECT_EQ(reports.otherReports, 0);

    // Escape reports the text as it was; a plain click selects as ever.
    frame->injectMouseDown(CPoint(60, 75), kLButton | kShift);
    typeInto(*frame, "x", VKEY_ESCAPE);
    EXPECT_EQ(reports.texts.back(), "Pad");
    // This point is 65 pixels down, below the 60 pixels that three lines take up, and the last
    // line is the one selected.
    frame->injectMouseDown(CPoint(60, 95), kLButton);
    EXPECT_EQ(list->getSelectedIndex(), 2);
    EXPECT_FALSE(list->getInlineEditor()->isAttached());
}

TEST_F(TextListInlineEditing, NothingOpensWithoutTheEditableFlagASelectionOrAFrame)
{
    list->editable = false;
    // With the flag off, the same Shift-click is an ordinary click that the list itself reports.
    frame->injectMouseDown(CPoint(60, 75), kLButton | kShift);
    EXPECT_FALSE(list->getInlineEditor()->isAttached());
    EXPECT_EQ(reports.otherReports, 1) << "a selecting click";

    list->editable = true;
    list->select(-1, true);
    frame->injectMouseDown(CPoint(60, 75), kLButton | kShift);
    EXPECT_FALSE(list->getInlineEditor()->isAttached());

    // This list is never added to a frame, so an editor has nothing to attach to. The click still
    // counts as handled.
    auto loose = makeList(nullptr, 3);
    loose->editable = true;
    loose->select(0, true);
    CPoint p(10, 10);
    EXPECT_EQ(loose->onMouseDown(p, kLButton | kShift), kMouseEventHandled);
    EXPECT_FALSE(loose->getInlineEditor()->isAttached());
}

TEST_F(TextListInlineEditing, AListRemovedWhileItsEditorIsOpenLeavesTheFrameWhole)
{
    frame->injectMouseDown(CPoint(60, 75), kLButton | kShift);
    ASSERT_TRUE(list->getInlineEditor()->isEditing());
    // The frame held the only reference to the list, so the pointer must not be used after this
    // call.
    frame->removeView(list, true);
    EXPECT_EQ(frame->getNbViews(), 0) << "the editor and its field went with the list";
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_TRUE(reports.texts.empty());
    // These keys find no focused view and must not reach the editor that went with the list.
    typeInto(*frame, "gone", VKEY_RETURN);
    EXPECT_NE(frame->renderToImage(), nullptr);

    // And a frame that goes first takes its reference of the editor, not the list's.
    auto* second = new GOTextList(20, 30, &reports, 11, nullptr, 200, 80, 12, 0, 0, false, 0, CFontDesc("ArialMT", 12),
                                  20, false, 4);
    second->addLine("One");
    second->editable = true;
    second->select(0, true);
    // The extra reference keeps the list alive past the frame, which reverses the order of
    // destruction tested above.
    second->remember();
    frame->addView(second);
    frame->injectMouseDown(CPoint(60, 40), kLButton | kShift);
    ASSERT_TRUE(second->getInlineEditor()->isAttached());
    frame.reset();
    // This drops the last reference and deletes the list, whose clean-up then runs with the frame
    // already gone.
    second->forget();
}

TEST(GOTextListParagraph, ShiftClickOnAnEditableParagraphEditsTheWholeText)
{
    CFrame::setMagnification(1.0);
    CFrame frame(CRect(0, 0, 300, 200), nullptr);
    EditReports reports;
    auto* paragraph = new GOTextListParagraph(10, 10, &reports, 1, nullptr, 150, 100, 12, 0, 0, false, 0,
                                              CFontDesc("ArialMT", 12), 20, false, 0);
    paragraph->setText("one\ntwo", nullptr, true);
    paragraph->editable = true;
    frame.addView(paragraph);
    // No line has been selected, which would stop a plain list from opening its editor. A
    // paragraph opens it at its own corner and full width, because the text is edited as a whole.
    frame.injectMouseDown(CPoint(20, 20), kLButton | kShift);
    GOTextEdit* editor = paragraph->getInlineEditor();
    ASSERT_TRUE(editor->isEditing());
    EXPECT_EQ(editor->getViewSize().left, 10);
    EXPECT_EQ(editor->getViewSize().top, 10);
    EXPECT_EQ(editor->getViewSize().getWidth(), 150);
    EXPECT_TRUE(editor->isMultiLine());
    // The single \n of the paragraph becomes \r\n in the editor, and the report below keeps that
    // form.
    EXPECT_STREQ(editor->getText(), "one\r\ntwo");
    frame.injectMouseDown(CPoint(250, 190), kLButton); // a click elsewhere closes the field and keeps the text
    EXPECT_EQ(reports.texts, std::vector<std::string>{"one\r\ntwo"});
}
} // namespace widgettest
