#pragma once

#include "gui/panes/common/PartEditorIds.h"

#include "engine/part/SynthEngine.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "platform/gui/CControl.h"

#include <map>

/** The part editor's end of the chain for an Arp page of the first part: sets the part parameter of every change and keeps the tags it heard. */
class ArpPageChain : public GOControlListener
{
public:
    explicit ArpPageChain(SynthEngine& p) : part(p) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        heard[control->getTag()] = control->getValue();
        const int local = control->getTag() - PartEditorIds::partBase(0);
        if (local >= 0) part.setParameter(local, control->getValue());
    }
    SynthEngine& part;
    std::map<int, float> heard;
};
