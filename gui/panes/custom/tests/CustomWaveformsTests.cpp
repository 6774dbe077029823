// The Custom page's waveform controls (kinds 24 to 29) over a real part engine: each draws the oscillator of
// its kind from the engine's values (the drawn line follows the engine's own preview of that oscillator, at
// magnification 1.0 and 1.2, and follows a change of its waveform), its chooser names the waveform and sends
// a choice up the editor's chain, and an eighth waveform control is refused with a notice.

#include "gui/panes/custom/tests/CustomPageTest.h"

#include "gui/panes/custom/CustomWaveforms.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
/** A waveform kind, its oscillator's waveform parameter and two of its waveforms (engine values, names). */
struct WaveformCase
{
    int kind;
    int waveformLocal;
    int layer;
    int oscillator;
    int sine;
    int other;
    const char* otherName;
};
constexpr WaveformCase kCases[] = {
    {24, 7, 0, WaveformDisplayPane::kMainOscillator, 1, 0, "SawSquare Bright"},
    {25, 429, 1, WaveformDisplayPane::kMainOscillator, 1, 0, "SawSquare Bright"},
    {26, 100, 0, WaveformDisplayPane::kRingModulator, 0, 2, "Saw"},
    {27, 522, 1, WaveformDisplayPane::kRingModulator, 0, 2, "Saw"},
    {28, 88, 0, WaveformDisplayPane::kFmModulator, 0, 2, "Saw"},
    {29, 510, 1, WaveformDisplayPane::kFmModulator, 0, 2, "Saw"},
};

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= double(a.size());
    mb /= double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

bool near(const CColor& a, const CColor& b)
{
    return std::abs(int(a.red) - int(b.red)) + std::abs(int(a.green) - int(b.green)) +
               std::abs(int(a.blue) - int(b.blue)) <
           90;
}
} // namespace

class CustomWaveformControls : public CustomPage
{
protected:
    int flat(int local) const { return PartEditorIds::partBase(kPagePart) + local; }

    /** Sets the oscillator's waveform in the engine and tells the page, as the editor does. */
    void setWaveform(const WaveformCase& c, int value)
    {
        part->setParameter(c.waveformLocal, intToParam(value));
        page->setParameterValue(flat(c.waveformLocal), intToParam(value));
        page->idle();
    }

    /**
        The line drawn in display, read back from an image of the frame: for every fourth preview column
        with line-coloured pixels in the line area, the preview sample index and the mean row found.
    */
    static void readLine(CFrame& frame, const CDrawContext& image, WaveformDisplay& display, const CColor& colour,
                         std::vector<int>& columns, std::vector<double>& rows)
    {
        const CRect box = display.getViewSize();
        const int margin = WaveformDisplayPane::kPreviewMargin;
        for (int i = 0; i < int(display.samples.size()); i += 4)
        {
            const CPoint top = frame.contentToWindow(CPoint(box.left + margin + i + 1, box.top));
            const CPoint bottom = frame.contentToWindow(CPoint(box.left, box.top + display.lineAreaHeight()));
            double sum = 0;
            int found = 0;
            for (int y = int(top.y); y < int(bottom.y) && y < image.getHeight(); ++y)
                if (near(image.getPixel(int(top.x), y), colour)) sum += y, ++found;
            if (found == 0) continue;
            columns.push_back(i);
            rows.push_back(sum / found);
        }
    }
};

TEST_F(CustomWaveformControls, EachKindDrawsItsOscillatorFromTheEngineAtBothMagnifications)
{
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    for (const WaveformCase& c : kCases)
    {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        const int slot = create(c.kind);
        ASSERT_GE(slot, 0);
        ASSERT_EQ(page->builtKind(slot), c.kind);
        auto* display = dynamic_cast<WaveformDisplay*>(page->controlWidget(slot));
        ASSERT_NE(display, nullptr) << "the control's widget is its waveform display";
        EXPECT_EQ(display->getTag(), flat(c.waveformLocal)) << "the display carries its oscillator's waveform";
        EXPECT_EQ(record(slot).width, 130);
        EXPECT_EQ(int(display->getViewSize().getWidth()), 130) << "as wide as the record says";
        EXPECT_EQ(int(display->getViewSize().getHeight()), CustomWaveforms::kMinHeight);
        const CColor line = [&] {
            const SkinColour& on = page->getSkin().colours[kSkinOnColour];
            return CColor(on.red, on.green, on.blue, 255);
        }();

        for (int value : {c.sine, c.other})
        {
            setWaveform(c, value);
            // The engine's own preview of this oscillator: what the line must follow.
            std::vector<float> expected(display->samples.size());
            part->getWaveformPreview(2, c.layer, int(expected.size()), expected.data(), 0, c.oscillator);
            XjString shown;
            display->getMenu()->getCurrentText(shown);
            EXPECT_STREQ(shown.getText(), value == c.sine ? "Sine" : c.otherName);
            for (double scale : {1.0, 1.2})
            {
                CFrame::setMagnification(scale);
                frame.setSize(std::lround(1160 * scale), std::lround(670 * scale));
                auto image = frame.renderToImage();
                ASSERT_NE(image, nullptr);
                if (value == c.sine)
                    image->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-waveform-" + std::to_string(c.kind) +
                                   (scale == 1.0 ? "-1.0" : "-1.2") + ".png");
                std::vector<int> columns;
                std::vector<double> rows, samples;
                readLine(frame, *image, *display, line, columns, rows);
                // The lowest stretch of a line may dip into the chooser's row, which is not read.
                ASSERT_GT(columns.size(), display->samples.size() / 4 * 6 / 10) << "the line crosses the display";
                for (int i : columns) samples.push_back(expected[size_t(i)]);
                // Higher values lie higher up: rows fall as the engine's samples rise.
                EXPECT_LT(correlation(rows, samples), -0.95) << "waveform " << value << " at " << scale;
            }
            CFrame::setMagnification(1.0);
            frame.setSize(1160, 670);
        }
        // The label gap is the wave's height.
        CustomControlInfo taller = record(slot);
        taller.labelOffset = 80;
        ASSERT_TRUE(page->getModel().store(slot, taller));
        page->rebuildPage(false);
        ASSERT_NE(page->controlWidget(slot), nullptr);
        EXPECT_EQ(int(page->controlWidget(slot)->getViewSize().getHeight()), 80);
        page->deleteSelectedControls();
        EXPECT_EQ(page->getWaveforms()->shownCount(), 0);
    }
    frame.removeView(page.get(), false);
}

TEST_F(CustomWaveformControls, AChoiceOnTheChooserGoesUpTheChainAsTheOscillatorsWaveform)
{
    for (const WaveformCase& c : {kCases[1], kCases[4]})
    {
        const int slot = create(c.kind);
        auto* display = dynamic_cast<WaveformDisplay*>(page->controlWidget(slot));
        ASSERT_NE(display, nullptr);
        GOPopupMenu* menu = display->getMenu();
        ASSERT_GE(menu->getEntryCount(), 4);
        // "Sine" is the fourth entry of the main list and the third of a modulator's.
        const int position = c.oscillator == WaveformDisplayPane::kMainOscillator ? 3 : 2;
        menu->setCurrentIndex(position, 1);
        page->getWaveforms()->paneOf(display)->valueChanged(nullptr, menu);
        ASSERT_EQ(top.last.count(flat(c.waveformLocal)), 1u) << "kind " << c.kind;
        EXPECT_FLOAT_EQ(top.last[flat(c.waveformLocal)], intToParam(c.sine));
        page->deleteSelectedControls();
    }
}

TEST_F(CustomWaveformControls, AnEighthWaveformIsRefusedWithANoticeUntilAnotherGoes)
{
    std::vector<int> slots;
    for (int n = 0; n < 8; ++n) slots.push_back(create(24 + n % 6));
    ASSERT_EQ(slots.size(), 8u);
    int built = 0;
    for (int slot : slots) built += page->controlWidget(slot) != nullptr ? 1 : 0;
    EXPECT_EQ(built, CustomWaveforms::kMaxShown);
    EXPECT_EQ(page->controlWidget(slots[7]), nullptr) << "the last in build order has no widget";
    EXPECT_EQ(page->builtKind(slots[7]), -1);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), CustomWaveforms::kLimitMessage);
    // One fewer: every waveform has its widget, and nothing more is said.
    notices.clear();
    page->selectOnly(slots[0]);
    page->deleteSelectedControls();
    for (size_t n = 1; n < slots.size(); ++n) EXPECT_NE(page->controlWidget(slots[n]), nullptr) << n;
    EXPECT_TRUE(notices.empty());
    // Rebuilds keep only a few of the panes they retire.
    for (int n = 0; n < 5; ++n) page->rebuildPage(false);
    EXPECT_EQ(page->getWaveforms()->shownCount(), CustomWaveforms::kMaxShown);
}
