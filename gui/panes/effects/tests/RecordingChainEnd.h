#pragma once

#include "gui/toolkit/core/GOControlListener.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <utility>
#include <vector>

/** The editor's place in a page's listener chain: keeps every change (tag, value) that reaches it. */
class RecordingChainEnd : public GOControlListener, public VSTGUIEditorInterface
{
public:
    void valueChanged (CDrawContext*, CControl* control) override { changes.emplace_back (control->getTag(), control->getValue()); }
    std::vector<std::pair<int, float>> changes;
};
