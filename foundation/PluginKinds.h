#pragma once

#include "foundation/XjArray.h"
#include "foundation/XjString.h"

#include <cstdint>

/** One plug-in kind that shares this code base and its data folders. */
struct PluginKind
{
    XjString name;
    /** 1 when the kind's content lies in the HOARD folder, 0 for the TESSEL folder. */
    int32_t usesHoardFolder = 0;
    /** 1 for the effect-only kind. */
    int32_t isEffect = 0;
    XjString displayName;
    int32_t index = -1;
};

/** The table of plug-in kinds (it owns its records). */
class ListOfAllPluginKinds : public XjPointerArray
{
public:
    static constexpr int kKindCount = 6;

    ListOfAllPluginKinds();
    ~ListOfAllPluginKinds() override;

    /** Copies row index into out; false when there is no such row. */
    bool getKind(int index, PluginKind& out) const;

    /** The process-wide table. */
    static const ListOfAllPluginKinds& instance();
};

/** The running build's kind: its index (initially -1) and name (initially unset). */
void setPluginKindIndex(int index);
int getPluginKindIndex();
void setPluginKindName(const char* name);
/** The build's kind name; with displayForm "QuenfoldDVQ" reads "Quenfold DVQ" and "FX-Nimbra" "Nimbra". */
void getPluginKindName(XjString& out, bool displayForm);
/** Whether the kind with this index (the build's kind for -1) is the effect-only kind. */
bool isEffectKindOf(int engineKindIndex);

//==============================================================================
/** One add-on library title and the range of effect type ids it brings. */
struct AddOnLibrary
{
    XjString title;
    int32_t firstEffectType = 0;
    int32_t lastEffectType = 0;
    int32_t index = -1;
};

constexpr int kAddOnLibraryCount = 5;

/** The title of row index; out unchanged outside 0 to 4. */
void getAddOnLibraryName(int index, XjString& out);
/** The row's first and last effect type id; outputs unchanged outside 0 to 4. */
void getAddOnLibraryIdRange(int index, int& first, int& last);
/** The first row whose range holds the effect type id, else -1. */
int findAddOnLibraryByEffectType(int id);
/** A new descriptor of the row with exactly this title (the caller deletes it), else null. */
AddOnLibrary* findAddOnLibraryByName(const char* title);
/** The display name of effect type first id + offset of row index (empty when unknown). */
void getAddOnEffectName(int index, int offset, XjString& out);

/** Installed by the effects registry: writes the display name of an effect type into out. */
using EffectTypeNameLookup = void (*)(int effectTypeId, XjString& out);
void setEffectTypeNameLookup(EffectTypeNameLookup lookup);

/** The 64-bit value with only bit n mod 64 set. */
uint64_t bitMask64(int n);
