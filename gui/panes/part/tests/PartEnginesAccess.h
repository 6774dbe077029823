#pragma once

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/XjString.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/master/tests/LearnTableMaster.h"

#include <memory>
#include <vector>

/**
    The master's services over eight real part engines (four layers each, at 48 kHz) and a master engine with
    a learn table; the multi's name is "multi", and the multi and patch commands succeed without doing anything.
*/
class PartEnginesAccess : public MasterEngineAccess
{
public:
    PartEnginesAccess()
    {
        for (int i = 0; i < 8; ++i)
        {
            parts.push_back(std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base,
                                                          true, 4));
            parts.back()->setSampleRate(48000.0f);
        }
    }
    XjEngine* getMasterEngine() override { return &master; }
    int getPartCount() override { return 8; }
    XjEngine* getPartEngine(int part) override { return part >= 0 && part < 8 ? parts[size_t(part)].get() : nullptr; }
    int getLinkState(int) override { return 0; }
    void getMultiName(XjString& name) override { name = "multi"; }
    void getPatchName(int, XjString& name) override { name = ""; }
    bool loadInitialMulti() override { return true; }
    bool clearMulti() override { return true; }
    bool resetPatch(int, bool) override { return true; }
    bool resetLayer(int, int, bool) override { return true; }
    bool saveMultiToFile(const char*) override { return true; }
    bool copyLayer(int, int, const char*) override { return false; }
    bool pasteLayer(int, int, const char*) override { return false; }

    LearnTableMaster master;
    std::vector<std::unique_ptr<SynthEngine>> parts;
};
