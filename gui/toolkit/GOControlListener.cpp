/*
 * Gives the optional notifications empty bodies, so that a listener overrides just those it has a
 * use for.
 */
#include "gui/toolkit/GOControlListener.h"

void GOControlListener::controlDoubleClicked (CControl*, CButtonState) {}

void GOControlListener::controlMenuChosen (CDrawContext*, CControl*, int32_t) {}

void GOControlListener::showValueHint (CControl*, int32_t, void*, int32_t, int32_t) {}

void GOControlListener::addAnimatedControl (CControl*) {}

void GOControlListener::removeAnimatedControl (CControl*) {}
