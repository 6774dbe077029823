/*
 * Builds the control objects that serve as messages. The base constructor sets the tag and value,
 * then each derived signal attaches its payload as numbered attributes, which a receiver must read
 * back with the same type.
 */
#include "gui/toolkit/core/SignalControl.h"

#include "gui/toolkit/core/ViewAttributes.h"

SignalControl::SignalControl(int32_t tagIn, float valueIn) : CControl(CRect(0, 0, 1, 1), nullptr, tagIn)
{
    value = valueIn;
}

ResizeSignal::ResizeSignal(int32_t width, int32_t height) : SignalControl(kSignalTagResize)
{
    setAttributeValue(kAttrNewWidth, width);
    setAttributeValue(kAttrNewHeight, height);
}

RescaleSignal::RescaleSignal(float scale) : SignalControl(kSignalTagRescale)
{
    setAttributeValue(kAttrScaleFactor, scale);
}

SignalControlPaneRefresher::SignalControlPaneRefresher(GOPane* pane) : SignalControl(kSignalTagRefreshPane)
{
    setAttributeValue(kAttrRefreshPane, pane);
}
