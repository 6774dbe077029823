#pragma once

#include "effects/rack/EffRack.h"
#include "engine/part/ModControllerMap.h"
#include "engine/part/XjSynthEngine.h"

/**
    The engine base of the master: the part count, the master effect rack and
    the four aux racks (four slots each) and the master's controller map. Its
    engine base holds the 662 master parameters; the master's own custom
    controls stay switched off.
*/
class MasterEngineBase : public XjSynthEngine
{
public:
    static constexpr int kMasterParameterCount = 662;
    static constexpr int kParamsPerPart = 2936;
    static constexpr int kAuxRackCount = 4;

    MasterEngineBase(void* plug, int partCount);
    ~MasterEngineBase() override;

    /** Part i, null out of range or before the parts exist. */
    virtual XjEngine* getPart(int i) const = 0;
    int getPartCount() const override { return partCount; }
    int getParamsPerPart() const { return kParamsPerPart; }

    EffRack& getMasterRack() { return masterRack; }
    /** Aux rack k (0..3). */
    EffRack& getAuxRack(int k) { return auxRacks[k]; }
    ModControllerMap& getControllerMap() { return controllerMap; }
    /** The controller names of the master's controller map ("Wheel" .. "User CC"); empty beyond index 10. */
    static const char* getControllerName(int index);
    void getDataFolderText(XjString& text) const { text = dataFolderText; }

protected:
    int partCount;
    EffRack masterRack{4};
    EffRack auxRacks[kAuxRackCount]{EffRack(4), EffRack(4), EffRack(4), EffRack(4)};
    ModControllerMap controllerMap;
    /** "DCEF": the product data folder path. */
    XjString dataFolderText;
};
