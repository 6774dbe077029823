#pragma once

#include <array>
#include <utility>

/**
    The 406 engine parameters a remote client addresses by table index: master
    ids below 662, part p's local id L as 662 + p x paramsPerPart + L.
*/
class RemoteParamTable
{
public:
    static constexpr int kSize = 406;
    static constexpr int kMasterParameterCount = 662;

    explicit RemoteParamTable(int paramsPerPart);

    /** The flat id at index, -1 outside 0..405. */
    int tableId(int index) const;
    /** The first index holding id, -1 when none does. Never allocates or locks. */
    int tableIndex(int id) const;
    /** The flat id of part p's local id. */
    int partId(int part, int local) const { return kMasterParameterCount + part * perPart + local; }
    int paramsPerPart() const { return perPart; }

private:
    int perPart;
    std::array<int, kSize> ids{};
    /** (id, index) sorted by id, first index first, for the reverse look-up. */
    std::array<std::pair<int, int>, kSize> byId{};
};
