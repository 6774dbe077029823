/*
 * Builds a progress bar from overlapping text displays and keeps the fill's width and the text in
 * step with a percentage. setProgress does the real work: the constructor, setProgressFromValue
 * and the watching subclass's update all end in it. One recursive mutex guards the display
 * pointers, so a method can call another while holding it. removeFromContainer leaves those
 * pointers null, which is why the other methods test them before use.
 */
#include "gui/toolkit/controls/GOProgressBarControl.h"

#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/text/GOTextDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr CColor kTrackGrey{192, 192, 192, 255};
constexpr CColor kProgressBlue{94, 182, 255, 255};
} // namespace

GOProgressBarControl::GOProgressBarControl(int x, int y, const char* captionText, int width, int height,
                                           bool showPercentIn)
    : showPercent(showPercentIn)
{
    // A null or empty caption creates no display, so the member stays null and loops over the
    // displays must skip it.
    if (captionText != nullptr && captionText[0] != 0)
    {
        caption = new GOTextDisplay(x, y + height + 10, width, height, nullptr, -1, 1, 0);
        caption->setBackColor(kBlackCColor);
        caption->setFontColor(kProgressBlue);
        caption->setText(captionText);
        caption->setMouseEnabled(false);
    }
    track = new GOTextDisplay(x, y, width, height, nullptr, -1, 1, 0);
    track->setBackColor(kTrackGrey);
    track->setMouseEnabled(false);
    // The fill starts as large as the track; the setProgress(0) that ends the constructor shrinks
    // it to zero width.
    fill = new GOTextDisplay(x, y, width, height, nullptr, -1, 1, 0);
    fill->setBackColor(kProgressBlue);
    fill->setFrameColor(kTransparentCColor);
    fill->setMouseEnabled(false);
    percentText = new GOTextDisplay(x, y - 1, width, height, nullptr, -1, 1, 0);
    if (height < 20) percentText->setFont(CFontDesc("ArialMT", 10));
    percentText->setFontColor(kBlackCColor);
    percentText->setBackColor(kTransparentCColor);
    percentText->setFrameColor(kTransparentCColor);
    percentText->setTransparency(true);
    percentText->setMouseEnabled(false);
    // A virtual call in a base constructor stops at this class, so a subclass's setProgress does
    // not run here and its text first appears with a later call.
    setProgress(0);
}

GOProgressBarControl::~GOProgressBarControl()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    deleteDisplays();
}

void GOProgressBarControl::deleteDisplays()
{
    // Iterates over the addresses of the members so that the members themselves become null. A
    // second call then does nothing, as when the destructor runs after removeFromContainer.
    for (GOTextDisplay** display : {&caption, &track, &fill, &percentText})
        if (*display != nullptr)
        {
            (*display)->forget();
            *display = nullptr;
        }
}

void GOProgressBarControl::addToContainer(GOPane* pane)
{
    if (pane == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(lock);
    // These displays overlap, so they are added from back to front: track, fill, then text.
    for (GOTextDisplay* display : {caption, track, fill, percentText})
        if (display != nullptr) pane->addControl(display);
}

void GOProgressBarControl::removeFromContainer(GOPane* pane)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The displays must leave the pane before deleteDisplays clears the pointers this loop needs.
    // A null pane skips only this step.
    if (pane != nullptr)
        for (GOTextDisplay* display : {caption, track, fill, percentText})
            if (display != nullptr) pane->removeControl(display, true);
    deleteDisplays();
}

void GOProgressBarControl::setProgress(int p)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (track == nullptr || fill == nullptr) return;
    // A negative progress would give the fill a negative width: it shows as an empty bar.
    percent = std::clamp(p, 0, 100);
    CRect r = fill->getViewSize();
    // Multiplies before dividing because the arithmetic is in integers: 33 percent of a 150 wide
    // track gives 4950 / 100 = 49, whereas 33 / 100 first would give 0.
    r.right = r.left + percent * static_cast<int>(track->getWidth()) / 100;
    fill->setViewSize(r, false);
    if (showPercent && percentText != nullptr)
    {
        char text[32];
        // The text takes p as passed, not the clamped percent: 130 fills the whole track and reads
        // "130%".
        std::snprintf(text, sizeof(text), "%d%%", p);
        percentText->setText(text);
    }
    track->setDirty();
    fill->setDirty();
    if (percentText != nullptr) percentText->setDirty();
}

void GOProgressBarControl::setText(const char* text)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (showPercent && percentText != nullptr) percentText->setText(text);
}

void GOProgressBarControl::setTextColours(const CColor& fillColour, const CColor& trackColour)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (fill != nullptr)
    {
        fill->setBackColor(fillColour);
        fill->setFrameColor(kTransparentCColor);
    }
    if (track != nullptr) track->setBackColor(trackColour);
}

void GOProgressBarControl::setTextVisible(bool visible)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (GOTextDisplay* display : {track, fill, percentText})
        if (display != nullptr) display->setVisible(visible);
}

int32_t GOProgressBarControl::getTag() const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return fill != nullptr ? fill->getTag() : -1;
}

void GOProgressBarControl::setProgressFromValue(float x)
{
    // Rounds instead of truncating, so 0.256 becomes 26 and not 25.
    setProgress(static_cast<int>(std::lround(x * 100.0f)));
}

//==============================================================================
GOProgressBarControlWithUpdate::GOProgressBarControlWithUpdate(const std::atomic<float>* watchedValue, int x,
                                                               int y, const char* caption, int width,
                                                               int height, bool showPercent, const char* kept)
    : GOProgressBarControl(x, y, caption, width, height, showPercent), watched(watchedValue), keptText(kept)
{
}

void GOProgressBarControlWithUpdate::update()
{
    if (watched == nullptr) return;
    // Relaxed order is enough because only this one number is read and no other data depends on
    // it.
    const float v = watched->load(std::memory_order_relaxed);
    // Without a kept text this stays true, so only a changed value triggers a redraw.
    bool keptShown = true;
    if (keptText.getLength() != 0)
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        keptShown = percentText != nullptr && keptText.compare(percentText->getTextPointer()) == 0;
    }
    // lastValue starts at -1, outside the 0 to 1 range, so the first update goes through even when
    // the watched value is 0.
    if (v == lastValue && keptShown) return;
    lastValue = v;
    setProgress(static_cast<int>(std::lround(v * 100.0f)));
}

void GOProgressBarControlWithUpdate::setProgress(int p)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The base may write the number into the percent text, so the kept text has to be set after
    // it. Holding the lock over both calls keeps other locked methods from running in between.
    GOProgressBarControl::setProgress(p);
    GOProgressBarControl::setText(keptText.getLength() != 0 ? keptText.getText() : "");
}
