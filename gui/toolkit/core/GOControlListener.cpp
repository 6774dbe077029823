/*
 * Gives the listener's extra callbacks empty bodies, so a subclass overrides just those it needs,
 * and lets callers raise or drop a value hint through whatever listener a control has.
 */
#include "gui/toolkit/core/GOControlListener.h"

void GOControlListener::controlDoubleClicked (CControl*, CButtonState) {}

void GOControlListener::controlMenuChosen (CDrawContext*, CControl*, int32_t) {}

void GOControlListener::showValueHint (CControl*, int32_t, void*, int32_t, int32_t) {}

void GOControlListener::addAnimatedControl (CControl*) {}

void GOControlListener::removeAnimatedControl (CControl*) {}

void showValueHintOf (CControl* control, bool keep, bool showName)
{
    if (control != nullptr)
        if (auto* listener = dynamic_cast<GOControlListener*> (control->getListener()))
            listener->showValueHint (control, keep ? 1 : 0, nullptr, 0, showName ? 1 : 0);
}

void hideValueHintOf (CControl* control)
{
    // The control serves only to find the listener; the null passed on means hide.
    if (control != nullptr)
        if (auto* listener = dynamic_cast<GOControlListener*> (control->getListener()))
            listener->showValueHint (nullptr, 0, nullptr, 0, 0);
}
