// The featured order of content curation: the values of dragged entries, the interleaving of the
// categories (also beyond 5555 entries), and featuring, unfeaturing and interleaving through the pane.

#include "BrowserFrameFixture.h"

#include "gui/browser/BrowserFeaturedOrder.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <map>
#include <thread>

using namespace browsertest;

TEST(FeaturedOrderMove, ADraggedEntryTakesAValueBetweenItsNeighboursOrAsksForARepair)
{
    struct Case
    {
        double prev, next;
        bool toTop;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {10.0, 9.0, false, 9.5},             // between two values
        {-1.0, 7.0, true, 8.0},              // to the top, above 7
        {3.0, -1.0, false, 2.0},             // to the bottom, below 3
        {10.0, 10.0005, false, std::nullopt}, // a lower value above a higher one
        {10.0, 10.0, false, std::nullopt},   // no room between equal values
        {5.0, 0.0, false, std::nullopt},     // a zero below
        {-1.0, -1.0, false, std::nullopt},   // no neighbour has a value
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.prev << " / " << c.next);
        EXPECT_EQ(FeaturedOrder::movedValue(c.prev, c.next, c.toTop), c.expected);
    }
}

TEST(FeaturedOrderInterleave, FirstEntriesOfEveryCategoryComeBeforeTheSecondOnes)
{
    EXPECT_EQ(FeaturedOrder::interleavedValues({"Bass", "Bass", "Keys"}),
              (std::vector<std::string>{"555505554", "555405554", "555505553"}));
    EXPECT_EQ(FeaturedOrder::interleavedValues({"", "Bass"}), (std::vector<std::string>{"555405555", "555505554"}))
        << "an entry without category is position 1 of category 5555";
}

// 6,000 entries of one category would give the last ones negative positions with a fixed top of 5555
// ("-440" ...), which sort as small numbers far below the other categories.
TEST(FeaturedOrderInterleave, SixThousandEntriesOfOneCategoryKeepPositiveValuesInListOrder)
{
    std::vector<std::string> categories(6000, "Pads");
    categories.insert(categories.end(), {"Strings", "Strings", "Strings"});
    const std::vector<std::string> values = FeaturedOrder::interleavedValues(categories);
    ASSERT_EQ(values.size(), categories.size());
    std::vector<double> numbers;
    for (const std::string& text : values)
    {
        ASSERT_EQ(text.find('-'), std::string::npos) << text;
        numbers.push_back(std::strtod(text.c_str(), nullptr));
    }
    for (size_t i = 1; i < 6000; ++i)
        ASSERT_GT(numbers[i - 1], numbers[i]) << "the list order within the category stays, at " << i;
    // The "Featured" sort (highest first) then alternates the categories: Pads 1, Strings 1, Pads 2, Strings 2 ...
    std::vector<size_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return numbers[a] > numbers[b]; });
    EXPECT_EQ((std::vector<size_t>(order.begin(), order.begin() + 7)),
              (std::vector<size_t>{0, 6000, 1, 6001, 2, 6002, 3}));
    EXPECT_GE(*std::min_element(numbers.begin(), numbers.end()), 0.0);
}

TEST(FeaturedOrderInterleave, MoreCategoriesThanTheTopRankKeepTheirOrder)
{
    std::vector<std::string> categories;
    for (int i = 0; i < 6000; ++i)
        categories.push_back("C" + std::to_string(100000 + i)); // distinct and in list order
    const std::vector<std::string> values = FeaturedOrder::interleavedValues(categories);
    for (size_t i = 1; i < values.size(); ++i)
        ASSERT_GT(std::strtod(values[i - 1].c_str(), nullptr), std::strtod(values[i].c_str(), nullptr)) << i;
}

namespace
{
/** The sound browser with curation on, over the fixture's index. */
class FeaturedCuration : public BrowserInFrame<>
{
protected:
    void SetUp() override
    {
        BrowserInFrame::SetUp();
        browserShared().curationMode = true;
        openBrowser(SimpleBrowserOptions{});
    }
    /** The stored "Featured Order" of a listed entry ("" without one). */
    std::string featuredOf(const char* name)
    {
        const Names names = lineTexts(*browser->getList()->getList());
        const auto at = std::find(names.begin(), names.end(), name);
        if (at == names.end()) return "?";
        SimpleEntryDescriptor entry;
        entry.name = name;
        entry.library = *browser->getRowLibraries().at(int(at - names.begin()));
        entry.folderPath = *browser->getRowPaths().at(int(at - names.begin()));
        XjStringList values;
        index->getEntryAttributeValues(entry, "Featured Order", values);
        return values.count > 0 ? values.at(0)->getText() : "";
    }
    /** Drags the row showing name by the mouse to row to, one row a move, as the user does. */
    void dragRow(const char* name, int to)
    {
        widgettest::renderInPlace(*browser); // the list learns where its mark column starts when drawn
        GOTextList* list = browser->getList()->getList();
        const CRect& box = list->getViewSize();
        const auto at = [&](int row)
        { return CPoint(box.left + 40, box.top + 2 + row * list->getLineHeight() + list->getLineHeight() / 2); };
        int row = rowOf(name);
        frame->injectMouseDown(at(row), kLButton);
        std::this_thread::sleep_for(std::chrono::milliseconds(80)); // a press, then the drag
        while (row != to)
        {
            row += to > row ? 1 : -1;
            frame->injectMouseMoved(at(row), kLButton);
        }
        frame->injectMouseUp(at(row), kLButton);
    }
    int rowOf(const char* name) const
    {
        const Names names = lineTexts(*browser->getList()->getList());
        return int(std::find(names.begin(), names.end(), name) - names.begin());
    }
};
} // namespace

TEST_F(FeaturedCuration, AClickFeaturesAnEntryWithTheNextCounterValueAndASecondUnfeaturesIt)
{
    ASSERT_NE(browser->getInterleaveSwitch(), nullptr) << "curation shows the interleave switch";
    browser->toggleFeatured(rowOf("Bright Lead"));
    EXPECT_EQ(featuredOf("Bright Lead"), "100000000000.000000");
    browser->toggleFeatured(rowOf("FM Bell"));
    EXPECT_EQ(featuredOf("FM Bell"), "100000000001.000000");
    browser->toggleFeatured(rowOf("Bright Lead"));
    EXPECT_EQ(featuredOf("Bright Lead"), "");
}

TEST_F(FeaturedCuration, InterleavingNumbersTheFeaturedEntriesByCategoryAndSortsByThem)
{
    browser->valueChanged(nullptr, browser->getInterleaveSwitch());
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(browser->getSortMode(), kSortFeatured);
    // Deep Bass (50) and Round Bass (12.5) lead the category Bass, Tonewheel Organ (3) is Keys' first.
    EXPECT_EQ(featuredOf("Deep Bass"), "555505554");
    EXPECT_EQ(featuredOf("Round Bass"), "555405554");
    EXPECT_EQ(featuredOf("Tonewheel Organ"), "555505553");
    EXPECT_EQ(featuredOf("Soft Pad"), "") << "entries without a value are left alone";
}

namespace
{
/** Answers every question with Cancel and records it. */
class CancellingDialogs : public NoticeRecorder
{
public:
    bool showMessageBox(GOFrame* frame, const char* title, const char* text, DialogButtons buttons) override
    {
        NoticeRecorder::showMessageBox(frame, title, text, buttons);
        return false;
    }
};
} // namespace

TEST_F(FeaturedCuration, ADraggedRowTakesTheMeanOfItsNeighboursTheTopOrOneWhenTheRepairIsDeclined)
{
    // Sorted "Featured": Deep Bass (50), Round Bass (12.5), Tonewheel Organ (3), then the rest A-Z.
    ASSERT_EQ(rowOf("Deep Bass"), 0);
    ASSERT_EQ(rowOf("Tonewheel Organ"), 2);
    dragRow("Tonewheel Organ", 1);
    EXPECT_EQ(featuredOf("Tonewheel Organ"), "31.250000") << "between 50 and 12.5";
    dragRow("Round Bass", 0);
    EXPECT_EQ(featuredOf("Round Bass"), "51.000000") << "to the top, above 50";

    // Dropped among entries without values: the repair is asked for; declined, the entry gets 1.
    CancellingDialogs dialogs;
    const int last = int(lineTexts(*browser->getList()->getList()).size()) - 1;
    dragRow("Deep Bass", last - 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].substr(0, 60), "Caution|Featured Order numbers need to be recalculated.  You");
    EXPECT_EQ(featuredOf("Deep Bass"), "1.000000");
}
