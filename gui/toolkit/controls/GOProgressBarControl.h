#pragma once

#include "foundation/XjString.h"
#include "gui/toolkit/core/CompositeControl.h"
#include "platform/gui/CColor.h"

#include <atomic>
#include <mutex>

class GOTextDisplay;

/**
    A progress bar made of text displays: a grey track, a blue fill as wide as
    the percentage, an optional percent text over it and an optional caption
    under it. setProgress may be called from any thread.
*/
class GOProgressBarControl : public CompositeControl
{
public:
    GOProgressBarControl(int x, int y, const char* caption, int width, int height, bool showPercent);
    ~GOProgressBarControl() override;

    /** Adds the caption (if any), the track, the fill and the percent text. */
    void addToContainer(GOPane* pane) override;
    /** Takes every display out of the pane and deletes it; the owner then deletes the bar. */
    void removeFromContainer(GOPane* pane) override;

    /** The fill covers min (percent, 100) of the track; with show-percent the text shows percent itself. */
    virtual void setProgress(int percent);
    /** Sets the percent text (with show-percent only). */
    void setText(const char* text);
    /** Fill and track colours; the fill's frame becomes transparent. */
    void setTextColours(const CColor& fill, const CColor& track);
    /** Shows or hides the track, the fill and the percent text. */
    void setTextVisible(bool visible);
    /** The tag of the fill display. */
    int32_t getTag() const;
    /** setProgress of the nearest whole percent of fraction x. */
    void setProgressFromValue(float x);

    int getPercent() const { return percent; }
    GOTextDisplay* getCaption() const { return caption; }
    GOTextDisplay* getTrack() const { return track; }
    GOTextDisplay* getFill() const { return fill; }
    GOTextDisplay* getPercentText() const { return percentText; }

protected:
    mutable std::recursive_mutex lock;
    GOTextDisplay* caption = nullptr;
    GOTextDisplay* track = nullptr;
    GOTextDisplay* fill = nullptr;
    GOTextDisplay* percentText = nullptr;
    int percent = 0;
    bool showPercent;

private:
    void deleteDisplays();
};

/** A progress bar that follows a watched value (0 to 1) on update, optionally keeping a text shown. */
class GOProgressBarControlWithUpdate : public GOProgressBarControl
{
public:
    GOProgressBarControlWithUpdate(const std::atomic<float>* watchedValue, int x, int y, const char* caption,
                                   int width, int height, bool showPercent, const char* keptText);

    /** Follows the watched value when it changed or the kept text is not shown. */
    void update();
    /** The base's, then the kept text (or an empty text). */
    void setProgress(int percent) override;

private:
    const std::atomic<float>* watched;
    float lastValue = -1.0f;
    XjString keptText;
};
