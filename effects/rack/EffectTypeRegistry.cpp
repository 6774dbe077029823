#include "effects/rack/EffectTypeRegistry.h"

#include <cstring>
#include <mutex>
#include <string>

namespace
{
struct EffectTypeEntry
{
    std::string name;
    bool headerSlider = false;
    EffModuleFactory factory = nullptr;
    bool canBypass = false;
};

struct Registry
{
    std::mutex lock;
    EffectTypeEntry types[kEffectTypeCount];
};

Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

void registerEffectType(int type, const char* displayName, bool headerSlider, EffModuleFactory factory)
{
    if (type < 1 || type >= kEffectTypeCount) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.types[type].name = displayName != nullptr ? displayName : "";
    r.types[type].headerSlider = headerSlider;
    r.types[type].factory = factory;
}

const char* getEffectTypeDisplayName(int type)
{
    if (type < 1 || type >= kEffectTypeCount) return "";
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.types[type].name.c_str();
}

bool effectTypeHasHeaderSlider(int type)
{
    if (type < 1 || type >= kEffectTypeCount) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.types[type].headerSlider;
}

int findEffectTypeByName(const char* name)
{
    if (name == nullptr || name[0] == 0) return -1;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (int t = 1; t < kEffectTypeCount; ++t)
        if (r.types[t].name == name) return t;
    return -1;
}

EffModule* createEffectUnit(int type)
{
    if (type < 1 || type >= kEffectTypeCount) return nullptr;
    EffModuleFactory factory;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        factory = r.types[type].factory;
    }
    return factory != nullptr ? factory(type) : nullptr;
}

void setEffectTypeCanBypass(int type, bool canBypass)
{
    if (type < 1 || type >= kEffectTypeCount) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.types[type].canBypass = canBypass;
}

int presetIndexByName(const char* typeName, const char* presetName)
{
    const int type = findEffectTypeByName(typeName);
    if (type < 0 || presetName == nullptr) return -1;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.types[type].canBypass && std::strcmp(presetName, "Bypass") == 0) return 0;
    return -1;
}
