#pragma once

#include "control/MidiLearnManager.h"
#include "control/MidiLearnOwner.h"
#include "engine/part/XjEngine.h"

#include <string>
#include <vector>

/** A master engine of 8 parts with a learn table whose learns set its values. */
class LearnTableMaster : public XjEngine, public MidiLearnOwner
{
public:
    LearnTableMaster() : XjEngine(nullptr, 4, 24150), table(*this) {}
    void applyParameter(int, float) override {}
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }
    int getPartCount() const override { return 8; }
    MidiLearnManager* getMidiLearnManager() override { return &table; }
    float learnTargetValue(int param) override { return getParameter(param); }
    int applyLearn(const MidiLearnAction& action, float& value) override
    {
        setParameter(action.param, value);
        return action.param;
    }
    bool acceptsLearnText(int param) override { return param != refusesText; }
    void learnRefused(const char* text) override { refusals.push_back(text); }
    MidiLearnManager table;
    /** A parameter that takes no entry name (-1: every one does). */
    int refusesText = -1;
    std::vector<std::string> refusals;
};
