#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <vector>

namespace Steinberg
{

/**
    A plug-in factory: a list of registered classes, each with its class
    information and the function that creates an instance. Answers
    IPluginFactory, IPluginFactory2 and IPluginFactory3 (class information in
    UTF-16 derived from the 8-bit records). Starts with one reference.
*/
class CPluginFactory : public IPluginFactory3
{
public:
    /** Creates an instance; context is the value given to registerClass. */
    using CreateFunction = FUnknown* (*)(void* context);

    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();

    /** Adds a class at the end of the list. */
    bool registerClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);
    /** Whether a class with that id is registered. */
    bool isClassRegistered(const FUID& cid) const;

    //--- FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    uint32 PLUGIN_API release() SMTG_OVERRIDE;

    //--- IPluginFactory
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) SMTG_OVERRIDE;
    int32 PLUGIN_API countClasses() SMTG_OVERRIDE;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) SMTG_OVERRIDE;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) SMTG_OVERRIDE;

    //--- IPluginFactory2
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) SMTG_OVERRIDE;

    //--- IPluginFactory3
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) SMTG_OVERRIDE;
    tresult PLUGIN_API setHostContext(FUnknown* context) SMTG_OVERRIDE;

private:
    struct Entry
    {
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };

    int32 refCount = 1;
    PFactoryInfo factoryInfo;
    std::vector<Entry> classes;
    FUnknown* hostContext = nullptr;
};

} // namespace Steinberg
