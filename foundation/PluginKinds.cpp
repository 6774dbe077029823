/*
 * Answers which plug-in kind is running and which add-on library an effect type id belongs to,
 * working from two constant tables. The kind rows are copied once into heap records owned by the
 * process-wide table, while the add-on rows are searched in place. The running kind's index and
 * name are separate values, and setting one leaves the other as it is. Effect names come from a
 * callback, which has to be installed before getAddOnEffectName can give more than an empty
 * string.
 */
#include "foundation/PluginKinds.h"

#include <atomic>
#include <cstring>

namespace
{
struct KindRow
{
    const char* name;
    int usesHoardFolder;
    int isEffect;
    const char* displayName;
};

// A row's position is the kind's index, so reordering the rows renumbers the kinds.
const KindRow kindRows[ListOfAllPluginKinds::kKindCount] = {
    {"QuenfoldDVQ", 0, 0, "Quenfold DVQ"}, {"Nimbra", 1, 0, "Nimbra"}, {"Veskar", 1, 0, "Veskar"},
    {"Tolmere", 1, 0, "Tolmere"},          {"Pellam", 1, 0, "Pellam"}, {"FX-Nimbra", 1, 1, "FX-Nimbra"},
};

struct AddOnRow
{
    const char* title;
    int first;
    int last;
};

// Both ends of a range belong to it, and no id lies in two rows. The rows are not sorted by id.
const AddOnRow addOnRows[kAddOnLibraryCount] = {
    {"Quaddon Crest", 91, 92}, {"Delvin Reach", 89, 90},   {"Aerin Vale", 87, 88},
    {"Murkel Spire", 93, 94},  {"Brakken Hollow", 95, 96},
};

int kindIndex = -1;
XjString kindName(nullptr);
std::atomic<EffectTypeNameLookup> effectTypeNameLookup{nullptr};

// The table is built when the module loads.
const ListOfAllPluginKinds& table = ListOfAllPluginKinds::instance();
} // namespace

ListOfAllPluginKinds::ListOfAllPluginKinds()
{
    for (int i = 0; i < kKindCount; ++i)
    {
        auto* kind = new PluginKind();
        kind->name = kindRows[i].name;
        kind->usesHoardFolder = kindRows[i].usesHoardFolder;
        kind->isEffect = kindRows[i].isEffect;
        kind->displayName = kindRows[i].displayName;
        kind->index = i;
        set(i, kind);
    }
}

ListOfAllPluginKinds::~ListOfAllPluginKinds()
{
    // The array holds untyped pointers; the cast lets delete run the PluginKind destructor, which
    // frees the strings.
    for (int i = 0; i < count; ++i)
        delete static_cast<PluginKind*>(get(i));
}

bool ListOfAllPluginKinds::getKind(int index, PluginKind& out) const
{
    const auto* kind = static_cast<const PluginKind*>(get(index));
    if (kind == nullptr) return false;
    out.name = kind->name;
    out.usesHoardFolder = kind->usesHoardFolder;
    out.isEffect = kind->isEffect;
    out.displayName = kind->displayName;
    out.index = kind->index;
    return true;
}

const ListOfAllPluginKinds& ListOfAllPluginKinds::instance()
{
    static const ListOfAllPluginKinds kinds;
    return kinds;
}

void setPluginKindIndex(int index)
{
    kindIndex = index;
}

int getPluginKindIndex()
{
    return kindIndex;
}

void setPluginKindName(const char* name)
{
    kindName = name;
}

void getPluginKindName(XjString& out, bool displayForm)
{
    out = kindName;
    if (!displayForm) return;
    // "FX-Nimbra" is shortened here although its displayName in the table keeps the prefix.
    if (out.compare("QuenfoldDVQ") == 0)
        out = "Quenfold DVQ";
    else if (out.compare("FX-Nimbra") == 0)
        out = "Nimbra";
}

bool isEffectKindOf(int engineKindIndex)
{
    PluginKind kind;
    // While no index has been set, kindIndex is -1 as well; getKind then finds no row and the
    // answer is false.
    const int index = engineKindIndex == -1 ? kindIndex : engineKindIndex;
    return ListOfAllPluginKinds::instance().getKind(index, kind) && kind.isEffect == 1;
}

//==============================================================================
void getAddOnLibraryName(int index, XjString& out)
{
    if (index >= 0 && index < kAddOnLibraryCount) out = addOnRows[index].title;
}

void getAddOnLibraryIdRange(int index, int& first, int& last)
{
    if (index < 0 || index >= kAddOnLibraryCount) return;
    first = addOnRows[index].first;
    last = addOnRows[index].last;
}

int findAddOnLibraryByEffectType(int id)
{
    // Id 94 misses rows 0 to 2 and lies in 93 to 94, giving 3; id 97 lies in no row.
    for (int i = 0; i < kAddOnLibraryCount; ++i)
        if (id >= addOnRows[i].first && id <= addOnRows[i].last) return i;
    return -1;
}

AddOnLibrary* findAddOnLibraryByName(const char* title)
{
    if (title == nullptr) return nullptr;
    for (int i = 0; i < kAddOnLibraryCount; ++i)
        if (std::strcmp(addOnRows[i].title, title) == 0)
        {
            auto* library = new AddOnLibrary();
            library->title = addOnRows[i].title;
            library->firstEffectType = addOnRows[i].first;
            library->lastEffectType = addOnRows[i].last;
            library->index = i;
            return library;
        }
    return nullptr;
}

void setEffectTypeNameLookup(EffectTypeNameLookup lookup)
{
    effectTypeNameLookup = lookup;
}

void getAddOnEffectName(int index, int offset, XjString& out)
{
    out = "";
    if (index < 0 || index >= kAddOnLibraryCount) return;
    // A single load makes the null test and the call use the same pointer, even if another thread
    // installs a lookup in between.
    if (EffectTypeNameLookup lookup = effectTypeNameLookup.load())
        lookup(addOnRows[index].first + offset, out);
}

uint64_t bitMask64(int n)
{
    // The remainder keeps the sign of n, so 64 is added and the sum reduced again to get a valid
    // shift: -1 becomes 63, 64 becomes 0 and 65 becomes 1.
    return uint64_t(1) << (((n % 64) + 64) % 64);
}
