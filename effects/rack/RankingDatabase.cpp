/*
 * Loads an XML table that maps generic controller positions to real parameter indices and answers
 * lookups by a linear search through it. The shared instance loads the default file once, while
 * other objects stay empty until load is called. Lookup falls back to the position it was given,
 * so a missing file or an unknown effect leaves the natural order.
 */
#include "effects/rack/RankingDatabase.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/PluginKinds.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"

#include <mutex>
#include <strings.h>

RankingDatabase& RankingDatabase::instance()
{
    static RankingDatabase table;
    static std::once_flag loaded;
    // Concurrent first callers wait here until the table is filled. A load that returns false also
    // counts as done, so it is not tried again.
    std::call_once(loaded, [] { table.load(defaultPath().c_str()); });
    return table;
}

std::string RankingDatabase::defaultPath()
{
    XjString path;
    getHoardFolder(path);
    XjString kind;
    getPluginKindName(kind, false);
    appendPathComponent(path, kind);
    appendPathComponent(path, "Defaults");
    appendPathComponent(path, "Parameter Rankings");
    appendPathComponent(path, "ParameterRankings.xml");
    return path.getText();
}

bool RankingDatabase::load(const char* path)
{
    // Clearing comes before opening, so a failed load leaves an empty table, not the former one.
    records.clear();
    ObjectArchive archive(nullptr);
    archive.path = path != nullptr ? path : "";
    ArchiveElement document;
    ArchiveElement root;
    if (path == nullptr || !archive.openForRead(document) || !document.nextChild(root))
    {
        logMessage("Cannot find  param ranking priority file");
        return false;
    }
    ArchiveElement child;
    while (root.nextChild(child))
    {
        if (child.name.compare("fx") != 0) continue;
        XjString name;
        if (!child.getAttribute("effect", name)) continue;
        Record record;
        record.name = name.getText();
        for (int n = 1; n <= kRankedPositions; ++n)
        {
            XjString key("");
            key.appendFormat("p%d", n);
            // Start value and default are both n, so a missing p3 keeps position 2 on index 2,
            // while a p1 of 5 gives rank[0] = 4.
            int counted = n;
            child.getInt(key.getText(), counted, n);
            // The file counts from 1; an index below that names no parameter and keeps the position.
            record.rank[n - 1] = counted >= 1 ? counted - 1 : n - 1;
        }
        for (int n = 1; n <= kExtraValues; ++n)
        {
            XjString key("");
            key.appendFormat("m%d", n);
            child.getInt(key.getText(), record.extra[n - 1], 0);
        }
        records.push_back(record);
    }
    archive.close();
    return true;
}

int RankingDatabase::lookup(const char* effectName, int k, int* extra)
{
    if (effectName == nullptr) return k;
    for (const Record& record : records)
    {
        // The first matching record wins when an effect is listed twice.
        if (strcasecmp(record.name.c_str(), effectName) != 0) continue;
        if (k < 0 || k >= kRankedPositions) return k;
        const int index = record.rank[k];
        // The extra value belongs to the real parameter, not to the position: rank[0] = 4 reads
        // extra[4], which came from m5. From index 16 on, the caller's value stays as it was.
        if (extra != nullptr && index >= 0 && index < kExtraValues) *extra = record.extra[index];
        return index;
    }
    return k;
}
