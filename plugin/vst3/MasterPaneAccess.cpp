#include "plugin/vst3/MasterPaneAccess.h"

#include "foundation/SystemHelpers.h"
#include "foundation/XjString.h"
#include "content/samples/SampleDatabaseWithSpigots.h"
#include "plugin/ZuzavUvivurEngine.h"

MasterPaneAccess::MasterPaneAccess (ZuzavUvivurEngine& engineIn) : engine (engineIn)
{
}

XjEngine* MasterPaneAccess::getMasterEngine()
{
    return &engine;
}

int MasterPaneAccess::getPartCount()
{
    return engine.getPartCount();
}

XjEngine* MasterPaneAccess::getPartEngine (int part)
{
    return part >= 0 && part < engine.getPartCount() ? engine.getPart (part) : nullptr;
}

void MasterPaneAccess::getMultiName (XjString& name)
{
    name = engine.getMultiDescriptor().name;
}

void MasterPaneAccess::getPatchName (int part, XjString& name)
{
    name = "";
    if (XjEngine* partEngine = getPartEngine (part))
        partEngine->getPresetTitle (name, false);
}

bool MasterPaneAccess::loadInitialMulti()
{
    return engine.reloadDefaultMulti() == 1;
}

bool MasterPaneAccess::clearMulti()
{
    engine.clearMulti();
    return true;
}

bool MasterPaneAccess::resetPatch (int part, bool clear)
{
    if (getPartEngine (part) == nullptr)
        return false;
    return clear ? engine.clearPart (part) : engine.loadDefaultPatch (part);
}

bool MasterPaneAccess::resetLayer (int part, int layer, bool clear)
{
    if (getPartEngine (part) == nullptr || layer < 0 || layer > 3)
        return false;
    return clear ? engine.clearLayer (part, layer) : engine.loadDefaultLayer (part, layer);
}

bool MasterPaneAccess::saveMultiToFile (const char* path)
{
    return path != nullptr && engine.saveMultiToFile (path, nullptr, false) == 1;
}

UndoManager* MasterPaneAccess::getUndoManager()
{
    return &engine;
}

bool MasterPaneAccess::takeOutOfMemory()
{
    if (getOutOfMemoryFlag() == 0)
        return false;
    setOutOfMemoryFlag (0);
    return true;
}

double MasterPaneAccess::sampleMemoryInUse()
{
    const SampleDatabaseWithSpigots* database = engine.getSampleDatabase();
    return database != nullptr ? double (database->getSpigotBytes()) : 0.0;
}

void MasterPaneAccess::applyMasterTune (float hz)
{
    engine.setMasterTune (hz);
}

void MasterPaneAccess::applyScaleByScope()
{
    engine.applyScaleScope();
}

ModControllerMap* MasterPaneAccess::controllerMap()
{
    return &engine.getControllerMap();
}
