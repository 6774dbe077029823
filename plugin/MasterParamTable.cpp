/*
 * Builds one table of definitions, indexed by master parameter id, and hands out entries from it.
 * The first lookup fills the table in three passes: the input mapper's ids, the keyed rows
 * expanded by their form, and the effect racks. The passes write separate id ranges (1..110,
 * 113..311, 314..658), and ids that no pass writes stay undefined. After that the table is only
 * read, so callers may keep the references they get. Defaults are held in stored form, and
 * largeIntegerOfParam turns a stored kind-5 value back into its integer.
 */
#include "plugin/MasterParamTable.h"

#include "foundation/ChoiceValues.h"
#include "plugin/InputMapperWithoutGUI.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace
{
/** How a row of the keyed table expands into ids. */
enum RowForm
{
    // Patterns without %d ignore the index, so such rows carry -1; the row of id 301 has index 4
    // and gives "BrowserParam4".
    kOne,         // one id; %d takes the row's index
    // Keys count parts from 0 and names from 1: id 125 is 123 + 2, so its key is "pPan2" and its
    // name starts with "3 Pan".
    kPerPart,     // eight ids from first: key with part i, name with i + 1
    // Sends of one part are adjacent, four per part: id 202 is 195 + 7, so i = 1 and k = 3, giving
    // key "p1AuxSnd3" and name "p2AuxSnd4".
    kPerPartSend, // 32 ids from first: key with (i, k), name with (i + 1, k + 1)
    // Unlike the per-part forms, the name is not shifted by one: ids 267..271 are "FilterStep0" to
    // "FilterStep4" in both texts.
    kRun          // count ids from first: key and name with 0, 1, ...
};

/** How the row's default is given. */
enum DefaultForm
{
    kPlain,     // the number, stored by kind
    // Gives ids 237..244 the choices 0..7, so the parts start on successive channels; the row's
    // own number is not used.
    kPartIndex, // the part index, stored by kind
    // Needed where a row of continuous kind still holds a choice: id 304 stores intToParam(1),
    // where kPlain would store 1.0.
    kChoice     // intToParam of the number whatever the kind
};

// One row of the table below; it covers one id or a run of consecutive ids that share kind,
// patterns and default rule. Rows must not overlap, because a later row silently replaces an
// earlier one.
struct KeyedRow
{
    // Flat master id, not an index local to the base block.
    int first;
    RowForm form;
    // Ignored by kOne. For kPerPartSend it is the total number of ids, parts times four, not the
    // number of parts.
    int count;
    const char* key;  // "" for none
    const char* name; // null: the same as the key
    // A MasterParamKind value written as a number; it also decides how a kPlain or kPartIndex
    // default is converted.
    int kind;
    // Given in the parameter's own terms, before conversion: 24000 for the stream buffer, not the
    // stored 0.24.
    double def;
    DefaultForm defaultForm;
    // Read by kOne only; the other forms count for themselves.
    int index;
};

// The keyed parameters of the master base block (flat ids).
const KeyedRow keyedRows[] = {
    {113, kOne, 1, "version", "Version", 1, 1, kPlain, -1},
    {114, kOne, 1, "inLevel", "Input Level", 0, 0.75, kPlain, -1},
    {115, kOne, 1, "gain", "Master Gain", 0, 0.75, kPlain, -1},
    {116, kOne, 1, "masterMix", "Master Mix", 0, 1.0, kPlain, -1},
    {117, kOne, 1, "autoLdPatch", "Auto Load Patch", 1, 0, kPlain, -1},
    {119, kOne, 1, "panic", "Latch Panic", 6, 0, kPlain, -1},
    {121, kOne, 1, "tunV", "tunV", 0, 440.0, kPlain, -1},
    {123, kPerPart, 8, "pPan%d", "%d Pan ", 0, 0.5, kPlain, -1},
    {132, kPerPart, 8, "pLevel%d", "%d Level", 0, 0.75, kPlain, -1},
    {141, kPerPart, 8, "pLatch%d", "%d Latch", 0, 0, kPlain, -1},
    {150, kPerPart, 8, "pTrigger%d", "%d Trigger", 0, 0, kPlain, -1},
    {159, kPerPart, 8, "pSusEn%d", "%dSusEn", 0, 1.0, kPlain, -1},
    {168, kPerPart, 8, "pMute%d", "%d Mute", 0, 0, kPlain, -1},
    {177, kPerPart, 8, "pSolo%d", "%d Solo", 0, 0, kPlain, -1},
    {186, kPerPart, 8, "pGAtten%d", "%dExpression", 0, 0, kPlain, -1},
    {195, kPerPartSend, 32, "p%dAuxSnd%d", "p%dAuxSnd%d", 0, 0, kPlain, -1},
    {228, kPerPart, 8, "out%d", "%dOutput Bus", 1, 0, kPlain, -1},
    {237, kPerPart, 8, "chan%d", "%dMIDI Channel", 1, 0, kPartIndex, -1},
    {246, kPerPart, 8, "mg%d", "%dMute Group", 1, 0, kPlain, -1},
    {255, kPerPart, 8, "spn%d", "%dSpan", 1, 1, kPlain, -1},
    {264, kOne, 1, "browseUp", "BrowseUp", 0, 0, kPlain, -1},
    {265, kOne, 1, "browseDn", "BrowseDown", 0, 0, kPlain, -1},
    {266, kOne, 1, "ObjectStep", "ObjectStep", 0, -1.0, kPlain, -1},
    {267, kRun, 5, "FilterStep%d", nullptr, 0, -1.0, kPlain, -1},
    {273, kOne, 1, "AcceptRemoteControlConnections", nullptr, 3, 0, kPlain, -1},
    {274, kOne, 1, "CustomPaneTabReset", nullptr, 3, 1.0, kPlain, -1},
    {275, kOne, 1, "SyncTabbedPanes_v2", "Sync Tabbed Panes", 3, 1.0, kPlain, -1},
    {276, kOne, 1, "", "Threads", 1, 0, kPlain, -1},
    {277, kOne, 1, "StreamPrimer", "Stream Buffer Size", 5, 24000, kPlain, -1},
    {278, kOne, 1, "StreamRead", "Stream BytesPerRead", 0, 0.5, kPlain, -1},
    {279, kOne, 1, "DiskCachePreRead", "Stream Disk Cache", 0, 0, kPlain, -1},
    {280, kOne, 1, "StreamVsImmed_64bit", "Spigot Streaming", 1, 1, kPlain, -1},
    {281, kOne, 1, "LockMemory", "Lock Memory", 3, 1.0, kPlain, -1},
    {282, kOne, 1, "StreamBrake", "Stream Brake", 0, 0.1, kPlain, -1},
    {283, kOne, 1, "RetainShMem", "Retain Shared Memory", 3, 1.0, kPlain, -1},
    {284, kOne, 1, "", "Advanced Features", 3, 0, kPlain, -1},
    {287, kOne, 1, "BrowserThinSticky_v12", "Browser Thinning Sticky", 3, 0, kPlain, -1},
    {288, kOne, 1, "MaxSampleMemory", "Sample Memory Maximum", 0, 0, kPlain, -1},
    {289, kOne, 1, "VarySampleAlgorithm_v2", "Round Robin Algorithm", 1, 3, kPlain, -1},
    {290, kOne, 1, "designer", "Sound Designer Features", 3, 0, kPlain, -1},
    {293, kOne, 1, "", "Octave Numbering Convention", 1, 0, kPlain, -1},
    {296, kOne, 1, "LinkCustom", "Lock Custom", 3, 0, kPlain, -1},
    {297, kOne, 1, "AudAutoPl_v2", nullptr, 0, 1.0, kPlain, -1},
    {298, kOne, 1, "ProgressiveSoundsourceLoading", nullptr, 0, 0, kPlain, -1},
    {299, kOne, 1, "BrowserSteppers", nullptr, 0, 1.0, kPlain, -1},
    {300, kOne, 1, "ScenesArrowKeys", nullptr, 0, 1.0, kPlain, -1},
    {301, kOne, 1, "BrowserParam%d", nullptr, 0, 0, kPlain, 4},
    {302, kOne, 1, "ShareF", nullptr, 0, 0, kPlain, -1},
    {303, kOne, 1, "ResetDefFiltersNewCat", nullptr, 0, 0, kPlain, -1},
    {304, kOne, 1, "BrowserLayout_v2", nullptr, 0, 1, kChoice, -1},
    {305, kOne, 1, "ShowRatings", nullptr, 0, 0, kPlain, -1},
    {306, kOne, 1, "AudNote", nullptr, 0, 0, kPlain, -1},
    {307, kOne, 1, "AudLen", nullptr, 0, 0, kPlain, -1},
    {308, kOne, 1, "LockSearch", nullptr, 0, 0, kPlain, -1},
    {309, kOne, 1, "ThinLock", nullptr, 0, 0, kPlain, -1},
    {310, kOne, 1, "BrowserParam%d", nullptr, 0, 0, kPlain, 13},
    {311, kOne, 1, "BrowserParam%d", nullptr, 0, 0, kPlain, 14},
};

constexpr int kMapperFirstId = 1;
// The mapper counts its parameters from 0, so its parameter k has id k + 1 and the last one, 109,
// has id 110.
constexpr int kMapperCount = 110;

// First ids of the master rack and the four aux racks: the base block's first id 112 plus local
// 202 gives 314, and plus local 272 gives 384. Aux racks follow at steps of 69, one more than
// their slots fill, so these must change together with the block layout in MasterParamBlocks.h.
constexpr int kRackFirstIds[] = {314, 384, 453, 522, 591};
constexpr int kRackSlots = 4;
constexpr int kSlotSize = 17;

// Converts a default to its stored form by kind: an integer goes through intToParam, and 24000 of
// the large kind becomes 0.24. Other kinds keep the number as it is, so "tunV" stores 440 itself.
float storedDefault(int kind, double n)
{
    switch (kind)
    {
    case kMasterParamInteger:
        return intToParam(static_cast<int>(n));
    case kMasterParamLargeInteger:
        return static_cast<float>(n * 1e-5);
    default:
        return static_cast<float>(n);
    }
}

// Fills up to two %d in the pattern. Arguments the pattern does not use are ignored, which lets
// one call serve plain texts and numbered ones; a result over 95 characters is cut.
XjString format(const char* pattern, int a, int b = 0)
{
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), pattern, a, b);
    return XjString(buffer);
}

// Overwrites whatever the id held. The id is not checked here, so callers must stay within 0..661.
void define(MasterParamEntry* table, int id, const XjString& key, const XjString& name, int kind, float def)
{
    MasterParamEntry& entry = table[id];
    entry.key = key;
    entry.name = name;
    entry.kind = kind;
    entry.defaultValue = def;
}

void defineKeyedRow(MasterParamEntry* table, const KeyedRow& row)
{
    // Sharing the key's pattern suits kOne and kRun, which number both texts alike; a per-part row
    // needs its own name only if the shared pattern would read wrongly.
    const char* name = row.name != nullptr ? row.name : row.key;
    auto defaultFor = [&row](int index)
    {
        // Tested before the kind is looked at, since the kind would otherwise choose the
        // conversion.
        if (row.defaultForm == kChoice) return intToParam(static_cast<int>(row.def));
        return storedDefault(row.kind, row.defaultForm == kPartIndex ? index : row.def);
    };
    switch (row.form)
    {
    case kOne:
        define(table, row.first, format(row.key, row.index), format(name, row.index), row.kind,
               defaultFor(0));
        break;
    case kPerPart:
        for (int i = 0; i < row.count; ++i)
            define(table, row.first + i, format(row.key, i), format(name, i + 1), row.kind, defaultFor(i));
        break;
    case kPerPartSend:
        for (int n = 0; n < row.count; ++n)
            define(table, row.first + n, format(row.key, n / 4, n % 4), format(name, n / 4 + 1, n % 4 + 1),
                   row.kind, defaultFor(n));
        break;
    case kRun:
        for (int n = 0; n < row.count; ++n)
            define(table, row.first + n, format(row.key, n), format(name, n), row.kind, defaultFor(n));
        break;
    }
}

void buildTable(MasterParamEntry* table)
{
    // Ids 1..110 are the input mapper's parameters, named by the mapper.
    for (int k = 0; k < kMapperCount; ++k)
    {
        XjString key, name;
        InputMapperWithoutGUI::getParameterNames(k, key, name);
        define(table, kMapperFirstId + k, key, name, kMasterParamContinuous, 0.0f);
    }

    for (const KeyedRow& row : keyedRows)
        defineKeyedRow(table, row);

    for (int rackFirst : kRackFirstIds)
        for (int slot = 0; slot < kRackSlots; ++slot)
        {
            // Slot 2 of the rack at 384 starts at 418: type 418, active 419, P0..P14 at 420..434,
            // and slot 3 follows at 435. The rack's id 452 gets no definition.
            const int base = rackFirst + kSlotSize * slot;
            define(table, base, XjString("type"), XjString("Effect Type"), kMasterParamInteger, 0.0f);
            define(table, base + 1, XjString("active"), XjString("Effect Active"), kMasterParamSwitch, 0.0f);
            for (int p = 0; p < 15; ++p)
                define(table, base + 2 + p, format("P%d", p), format("FxParam %d", p), kMasterParamContinuous,
                       0.0f);
        }
}
} // namespace

const MasterParamEntry& masterParamEntry(int id)
{
    // Static, so the entries live until the process ends and returned references stay valid.
    static MasterParamEntry table[kMasterParamCount];
    static const MasterParamEntry undefined;
    static std::once_flag built;
    // Threads that arrive during the first build wait here until it is complete, so none sees a
    // half-filled table.
    std::call_once(built, [] { buildTable(table); });
    if (id < 0 || id >= kMasterParamCount) return undefined;
    return table[id];
}

// Inverse of the kind-5 storage, with out-of-range input clamped first.
int largeIntegerOfParam(float x)
{
    const float clamped = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    // Rounding matters: 0.24 as a float is slightly below 0.24, so the product is just under 24000
    // and plain truncation would give 23999.
    return static_cast<int>(std::lround(static_cast<double>(clamped) * 100000.0));
}
