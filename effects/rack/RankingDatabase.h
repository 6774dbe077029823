#pragma once

#include <string>
#include <vector>

/**
    Which real parameter of an effect stands behind each of the four generic
    positions that controllers offer, and an extra integer per real parameter,
    read from the factory rankings file. Without the file every position maps to
    itself.
*/
class RankingDatabase
{
public:
    /** Positions that the file ranks. */
    static constexpr int kRankedPositions = 4;
    /** Real parameters that carry an extra value. */
    static constexpr int kExtraValues = 16;

    /** An empty table; load fills it. */
    RankingDatabase() = default;

    /** The process-wide table, read from the rankings file of the HOARD folder at its first lookup. */
    static RankingDatabase& instance();
    /** The rankings file's path in the HOARD folder. */
    static std::string defaultPath();

    /**
        Reads the "fx" elements of a rankings document (replacing what was read before); false,
        with a note in the log, when it cannot be opened.
    */
    bool load(const char* path);

    /** The real index behind position k of the named effect (case-insensitive); k itself when unranked. */
    int lookup(const char* effectName, int k, int* extra);

private:
    struct Record
    {
        std::string name;
        int rank[kRankedPositions] = {0, 1, 2, 3};
        int extra[kExtraValues] = {};
    };

    std::vector<Record> records;
};
