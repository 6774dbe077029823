/*
 * Holds a list of class records with their creation functions and serves it to the host by index
 * or by class id. registerClass fills the list, the class information methods copy records out of
 * it in three formats, and createInstance searches it and runs the matching creation function. The
 * factory counts its own references and deletes itself when the last one is released; it also
 * holds a reference on the host context it was given.
 */
#include "platform/vst3/PluginFactory.h"

#include "pluginterfaces/base/ustring.h"

#include <atomic>
#include <cstring>

namespace Steinberg
{

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory()
{
    if (hostContext != nullptr) hostContext->release();
}

// Duplicate ids are not checked: a second class with the same id is listed and counted, but
// createInstance stops at the first match.
bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context)
{
    // Refusing null here lets createInstance call the function without a check.
    if (create == nullptr) return false;
    classes.push_back({info, create, context});
    return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
    for (const auto& entry : classes)
        if (FUnknownPrivate::iidEqual(cid.toTUID(), entry.info.cid)) return true;
    return false;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid))
    {
        // One pointer serves all four ids because each factory interface extends the one before
        // it. The reference added here belongs to the caller.
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef()
{
    return static_cast<uint32>(FUnknownPrivate::atomicAdd(refCount, 1));
}

uint32 PLUGIN_API CPluginFactory::release()
{
    // atomicAdd returns the new count. It is kept in a local because the member must not be read
    // once another thread could have deleted the object.
    const int32 count = FUnknownPrivate::atomicAdd(refCount, -1);
    if (count == 0)
    {
        delete this;
        return 0;
    }
    return static_cast<uint32>(count);
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr) return kInvalidArgument;
    std::memcpy(info, &factoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
    return static_cast<int32>(classes.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    if (info == nullptr) return kInvalidArgument;
    if (index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2& source = classes[static_cast<size_t>(index)].info;
    // The older record has only these four fields, so the rest of the stored PClassInfo2 is left
    // out.
    std::memcpy(info->cid, source.cid, sizeof(TUID));
    info->cardinality = source.cardinality;
    std::memcpy(info->category, source.category, sizeof(info->category));
    std::memcpy(info->name, source.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (info == nullptr) return kInvalidArgument;
    if (index < 0 || index >= countClasses()) return kInvalidArgument;
    std::memcpy(info, &classes[static_cast<size_t>(index)].info, sizeof(PClassInfo2));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (info == nullptr) return kInvalidArgument;
    if (index < 0 || index >= countClasses()) return kInvalidArgument;
    // The UTF-16 record is built from the 8-bit one at each call; nothing is cached.
    info->fromAscii(classes[static_cast<size_t>(index)].info);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    for (const auto& entry : classes)
    {
        // Despite the string type, cid is compared as the 16 raw bytes of a class id, not as text.
        if (!FUnknownPrivate::iidEqual(cid, entry.info.cid)) continue;
        FUnknown* instance = entry.create(entry.context);
        if (instance == nullptr) return kOutOfMemory;
        // The created object starts with one reference: the host's after a successful query.
        const tresult result = instance->queryInterface(iid, obj);
        // On success the count goes from 1 at creation to 2 after the query and back to 1, which
        // the host owns. If the query fails, this release drops the only reference and the object
        // goes away.
        instance->release();
        if (result != kResultOk) *obj = nullptr;
        return result;
    }
    return kNoInterface;
}

// The factory keeps its own reference on the context until it is replaced or the factory is
// destroyed. Null just drops the current one.
tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
    if (hostContext != nullptr) hostContext->release();
    hostContext = context;
    if (hostContext != nullptr) hostContext->addRef();
    return kResultOk;
}

} // namespace Steinberg
