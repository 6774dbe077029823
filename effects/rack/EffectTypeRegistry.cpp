/*
 * Answers questions about effect types by joining a fixed table, compiled in from an include, with
 * one run-time registration record per type id. Lookups such as the parameter kind, default and
 * layout go through query, which presets its outputs, reads the fixed row and asks the type's
 * registered callbacks for the rest. Callbacks are copied under the registry lock and run after it
 * is released, while the factory and the override flags are atomics read without it. A type needs
 * a registered factory before createEffectUnit can make a unit of it.
 */
#include "effects/rack/EffectTypeRegistry.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectValueTexts.h"
#include "foundation/ObjectArchive.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace
{
// One fixed row per type. The row's position, not its id field, decides which type it describes.
struct EffectTypeInfo
{
    int id;
    const char* name;
    const char* alternativeName;
    const char* className;
    int params;
    int subsystem;
    int headerSlider;
    bool structuredMenu;
    bool layout;
    bool knobDetents;
    bool rebuild;
};

// Marks a layout entry the type leaves alone. It lies next to the smallest int, so values such as
// 0 and -1 remain usable as real entries.
constexpr int kUnset = -0x7fffffff;

struct EffectLayoutRow
{
    int id;
    int entries[kEffectLayoutEntries];
};

#include "effects/rack/EffectTypeTable.inc"

constexpr int kTableSize = static_cast<int>(sizeof(kEffectTypes) / sizeof(kEffectTypes[0]));
// Checks the number of rows only. info() finds a row by position, so the rows must also stand in
// id order without gaps.
static_assert(kTableSize == kEffectTypeCount - 1, "one row per type id 1..121");

// The shared range check of the registry: id 1 gives row 0, id 121 gives row 120, and 0, 122 or a
// negative id gives null. Callers test for null before they index the registrations.
const EffectTypeInfo* info(int typeId)
{
    if (typeId < 1 || typeId >= kEffectTypeCount) return nullptr;
    return &kEffectTypes[typeId - 1];
}

/** What the unit classes and the tests registered; written rarely, read on any thread. */
struct Registration
{
    std::atomic<EffModuleFactory> factory{nullptr};
    EffectTypeAnswers answers;
    std::string name;
    // Says whether name and headerSlider replace the values of the fixed row; until it is set,
    // both are ignored.
    std::atomic<bool> named{false};
    std::atomic<int> headerSlider{0};
    bool canBypass = false;
};

struct Registry
{
    std::mutex lock;
    // Indexed by the type id itself, unlike the fixed table, so entry 0 exists but is never
    // registered.
    Registration types[kEffectTypeCount];
};

Registry& registry()
{
    // Built on the first call, so a registration made while other static objects are being
    // constructed still finds a complete registry.
    static Registry r;
    return r;
}

// Cuts the text to 63 characters plus the terminator, which is why callers must supply 64 bytes.
void copyText(char* text, const char* source)
{
    std::snprintf(text, 64, "%s", source);
}
} // namespace

void registerEffectUnitClass(int type, EffModuleFactory factory, const EffectTypeAnswers& answers)
{
    if (info(type) == nullptr) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Replaces the whole set of callbacks, so registering again with default answers removes the
    // earlier ones.
    r.types[type].answers = answers;
    r.types[type].factory.store(factory);
}

void registerEffectType(int type, const char* displayName, bool headerSlider, EffModuleFactory factory)
{
    if (info(type) == nullptr) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Registration& entry = r.types[type];
    // The factory is replaced even when no display name is given, whereas the callbacks from
    // registerEffectUnitClass stay in place.
    entry.factory.store(factory);
    if (displayName != nullptr)
    {
        entry.name = displayName;
        entry.headerSlider.store(headerSlider ? 1 : 0);
        // Set last, so that a reader who sees the flag on a first registration also sees the name
        // and header flag stored before it.
        entry.named.store(true);
    }
}

void EffectTypeRegistry::query(int kind, int typeId, int k, int j, int* intOut, char* text, float* floatOut,
                               int* layout)
{
    // The presets come before any check, so an unknown id, an unknown kind or a missing callback
    // still leaves defined outputs. The layout record is the exception and keeps what the caller
    // put in it.
    if (intOut != nullptr) *intOut = 0;
    if (text != nullptr) text[0] = 0;
    if (floatOut != nullptr) *floatOut = defaultParameterValueHalf();
    const EffectTypeInfo* type = info(typeId);
    if (type == nullptr)
    {
        // For ids without a row only the two names and the header flag differ from the presets.
        if ((kind == kQueryDisplayName || kind == kQueryAlternativeName) && text != nullptr)
            copyText(text, "No Effect");
        if (kind == kQueryHeaderSlider && intOut != nullptr) *intOut = 1;
        return;
    }
    Registry& r = registry();
    // Works on a copy so that the callbacks run without the lock. The mutex is not recursive, so a
    // callback that came back to the registry while it was held would block on itself.
    EffectTypeAnswers answers;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        answers = r.types[typeId].answers;
    }
    switch (kind)
    {
        case kQueryParamKind:
            if (intOut != nullptr && answers.paramKind != nullptr) *intOut = answers.paramKind(k);
            break;
        case kQueryParamCount:
            if (intOut != nullptr) *intOut = type->params;
            break;
        case kQueryDisplayName:
            if (text != nullptr) copyText(text, getEffectTypeDisplayName(typeId));
            break;
        case kQueryAlternativeName:
            if (text != nullptr)
                copyText(text, type->alternativeName != nullptr ? type->alternativeName
                                                                : getEffectTypeDisplayName(typeId));
            break;
        case kQueryParamDefault:
            if (floatOut != nullptr && answers.paramDefault != nullptr) *floatOut = answers.paramDefault(k);
            break;
        case kQueryMenuItemText:
            // A callback may have written part of a text before returning false, so the text is
            // emptied again.
            if (text != nullptr && answers.menuItemText != nullptr && !answers.menuItemText(k, j, text))
                text[0] = 0;
            break;
        case kQueryLayout:
            // Entries marked kUnset are skipped and keep the caller's values: a row that sets only
            // entry 3 changes layout[3] and leaves the other fourteen.
            if (layout != nullptr && type->layout)
                for (const EffectLayoutRow& row : kEffectLayouts)
                    if (row.id == typeId)
                        for (int e = 0; e < kEffectLayoutEntries; ++e)
                            if (row.entries[e] != kUnset) layout[e] = row.entries[e];
            break;
        case kQueryRebuild:
            if (intOut != nullptr) *intOut = type->rebuild ? 1 : 0;
            break;
        case kQueryHeaderSlider:
            // The registered flag counts only once the type has a registered name; otherwise the
            // fixed row decides.
            if (intOut != nullptr)
                *intOut = r.types[typeId].named.load() ? r.types[typeId].headerSlider.load() : type->headerSlider;
            break;
        default: break; // structured menus and detents have their own functions
    }
}

int getEffectParamKind(int typeId, int k)
{
    int kind = 0;
    EffectTypeRegistry::query(kQueryParamKind, typeId, k, 0, &kind, nullptr, nullptr);
    return kind;
}

int getEffectKnobDetents(int typeId, int k, float* values, int capacity, int* mode)
{
    // Cleared before the checks, so the mode is defined even when the function returns early.
    if (mode != nullptr) *mode = 0;
    if (info(typeId) == nullptr || values == nullptr || capacity <= 0) return 0;
    Registry& r = registry();
    EffectTypeAnswers answers;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        answers = r.types[typeId].answers;
    }
    if (answers.knobDetents == nullptr) return 0;
    int detentMode = 0;
    const int count = answers.knobDetents(k, values, capacity, &detentMode);
    if (mode != nullptr) *mode = detentMode;
    // Keeps the result usable as a loop bound over values: with a capacity of 8, an answer of 12
    // becomes 8 and an answer of -1 becomes 0.
    return count < 0 ? 0 : (count > capacity ? capacity : count);
}

bool getEffectStructuredMenu(int typeId, int k, XjString& text)
{
    const EffectTypeInfo* type = info(typeId);
    // The fixed flag is a gate: a type whose row lacks it has no structured menu, even if a
    // callback was registered.
    if (type == nullptr || !type->structuredMenu) return false;
    Registry& r = registry();
    EffectTypeAnswers answers;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        answers = r.types[typeId].answers;
    }
    return answers.structuredMenu != nullptr && answers.structuredMenu(k, text);
}

namespace
{
/** The index of the leaf named name below element, counting from next; -1 when none. */
int findLeaf(const ArchiveElement& element, const char* name, int& next)
{
    XjString entry;
    // Entries are read as a0, a1 and so on up to the first missing number, so entries after a gap
    // are neither found nor counted.
    for (int i = 0;; ++i)
    {
        char key[16];
        std::snprintf(key, sizeof key, "a%d", i);
        if (!element.getAttribute(key, entry)) break;
        // next is shared by the whole recursion and grows only on a mismatch. With entries X and Y
        // and a submenu holding Z, looking for Z passes 0 and 1 and returns 2.
        if (std::strcmp(entry.getText() != nullptr ? entry.getText() : "", name) == 0) return next;
        ++next;
    }
    // Submenus follow the menu's own entries and are searched depth first, which fixes the
    // numbering.
    ArchiveElement child;
    while (element.nextChild(child))
        if (const int found = findLeaf(child, name, next); found >= 0) return found;
    return -1;
}
} // namespace

int findEffectFileEntry(int typeId, int k, const char* name)
{
    XjString text;
    // An empty name is refused here because findLeaf treats an entry without text as an empty
    // string and would match it.
    if (name == nullptr || name[0] == 0 || !getEffectStructuredMenu(typeId, k, text)) return -1;
    ObjectArchive archive(&text);
    ArchiveElement document;
    ArchiveElement root;
    if (!archive.openForRead(document) || !document.nextChild(root)) return -1;
    // The outermost "menu" is the menu itself; otherwise the document's first element holds it.
    ArchiveElement top;
    const ArchiveElement* menu = &root;
    if (root.name.compare("menu") != 0)
    {
        if (!root.nextChild(top)) return -1;
        menu = &top;
    }
    int next = 0;
    const int found = findLeaf(*menu, name, next);
    archive.close();
    return found;
}

int getEffectParamCount(int typeId)
{
    int count = 0;
    EffectTypeRegistry::query(kQueryParamCount, typeId, 0, 0, &count, nullptr, nullptr);
    return count;
}

const char* getEffectTypeDisplayName(int typeId)
{
    const EffectTypeInfo* type = info(typeId);
    if (type == nullptr) return "No Effect";
    // The registration can be indexed directly because info() has already accepted the id.
    Registration& entry = registry().types[typeId];
    // A test name, once set, stays valid: its string is only replaced by another registration.
    return entry.named.load() ? entry.name.c_str() : type->name;
}

const char* getEffectTypeAlternativeName(int typeId)
{
    const EffectTypeInfo* type = info(typeId);
    return type != nullptr && type->alternativeName != nullptr ? type->alternativeName
                                                               : getEffectTypeDisplayName(typeId);
}

const char* getEffectTypeMenuName(int typeId)
{
    return getEffectTypeDisplayName(typeId);
}

float getEffectParamDefault(int typeId, int k)
{
    float value = 0.5f;
    EffectTypeRegistry::query(kQueryParamDefault, typeId, k, 0, nullptr, nullptr, &value);
    return value;
}

void getEffectMenuItemText(int typeId, int k, int j, char* text)
{
    EffectTypeRegistry::query(kQueryMenuItemText, typeId, k, j, nullptr, text, nullptr);
}

bool getEffectLayout(int typeId, int* record)
{
    const EffectTypeInfo* type = info(typeId);
    // query does nothing with a null record, so a caller can pass null just to learn whether the
    // type has a layout.
    EffectTypeRegistry::query(kQueryLayout, typeId, 0, 0, nullptr, nullptr, nullptr, record);
    return type != nullptr && type->layout;
}

int effectTypeAlwaysRebuilt(int typeId)
{
    int rebuild = 0;
    EffectTypeRegistry::query(kQueryRebuild, typeId, 0, 0, &rebuild, nullptr, nullptr);
    return rebuild;
}

int effectTypeHasHeaderSlider(int typeId)
{
    int flag = 0;
    EffectTypeRegistry::query(kQueryHeaderSlider, typeId, 0, 0, &flag, nullptr, nullptr);
    return flag;
}

const char* getEffectTypeClassName(int typeId)
{
    const EffectTypeInfo* type = info(typeId);
    return type != nullptr ? type->className : "";
}

int effectBuildKind()
{
    return 1;
}

int findEffectTypeByName(const char* text, bool menuNames)
{
    if (text == nullptr) return -1;
    // Starts at 0, so "No Effect" gives 0, and when two types share a name the lower id wins.
    for (int id = 0; id < kEffectTypeCount; ++id)
    {
        const char* name = menuNames ? getEffectTypeMenuName(id) : getEffectTypeDisplayName(id);
        if (std::strcmp(name, text) == 0) return id;
    }
    return -1;
}

EffModule* createEffectUnit(int typeId)
{
    if (info(typeId) == nullptr) return nullptr;
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // registers in between. The factory receives the id and can therefore serve several types.
    const EffModuleFactory factory = registry().types[typeId].factory.load();
    return factory != nullptr ? factory(typeId) : nullptr;
}

void setEffectTypeCanBypass(int type, bool canBypass)
{
    if (info(type) == nullptr) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.types[type].canBypass = canBypass;
}

int presetIndexByName(const char* typeName, const char* presetName)
{
    const int type = findEffectTypeByName(typeName);
    // Rejects both -1 for an unknown name and 0 for "No Effect".
    if (type < 1 || presetName == nullptr) return -1;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.types[type].canBypass && std::strcmp(presetName, "Bypass") == 0) return 0;
    return -1;
}
