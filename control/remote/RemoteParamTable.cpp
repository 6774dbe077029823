/*
 * Builds the fixed map from table index to flat id once, in the constructor, together with a copy
 * sorted by id for the way back. Both look-ups then just read these arrays.
 */
#include "control/remote/RemoteParamTable.h"

#include <algorithm>

RemoteParamTable::RemoteParamTable(int paramsPerPart) : perPart(paramsPerPart)
{
    ids.fill(-1);
    for (int a = 0; a < 8; ++a)
    {
        auto master = [this](int index, int id) { ids[index] = id; };
        auto part = [this, a](int index, int local) { ids[index] = partId(a, local); };
        master(0 + a, 141 + a);
        master(8 + a, 150 + a);
        master(16 + a, 168 + a);
        master(24 + a, 177 + a);
        master(32 + a, 132 + a);
        part(40 + a, 310);
        part(48 + a, 732);
        master(56 + a, 123 + a);
        // Neighbouring indexes are 4 ids apart here: k = 1, a = 2 puts id 204 at index 74.
        for (int k = 0; k < 4; ++k)
            master(64 + 8 * k + a, 195 + k + 4 * a);
        static constexpr int kBlock96[] = {2549, 2537, 2536, 2538};
        for (int k = 0; k < 4; ++k)
            part(96 + 8 * k + a, kBlock96[k]);
        // Here the four ids of one part lie side by side: a = 2, j = 1 puts local id 2540 of part
        // 2 at index 137.
        for (int j = 0; j < 4; ++j)
            part(128 + 4 * a + j, 2539 + j);
        static constexpr int kBlock160[] = {2550, 2545, 19,  441, 13,  435, 8,   430, 311, 733, 315, 737, 338,
                                            760,  296,  718, 298, 720, 299, 721, 300, 722, 192, 614, 194, 616,
                                            195,  617,  196, 618};
        for (int k = 0; k < static_cast<int>(std::size(kBlock160)); ++k)
            part(160 + 8 * k + a, kBlock160[k]);
    }
    static constexpr int kLast[] = {264, 265, 119, 115, 295, 5};
    for (int k = 0; k < 6; ++k)
        ids[400 + k] = kLast[k];

    for (int i = 0; i < kSize; ++i)
        byId[i] = {ids[i], i};
    std::sort(byId.begin(), byId.end());
}

int RemoteParamTable::tableId(int index) const
{
    return index >= 0 && index < kSize ? ids[index] : -1;
}

int RemoteParamTable::tableIndex(int id) const
{
    // No index is below 0, so (id, -1) sorts ahead of every pair with that id and the search lands
    // on its lowest index.
    auto it = std::lower_bound(byId.begin(), byId.end(), std::make_pair(id, -1));
    return it != byId.end() && it->first == id ? it->second : -1;
}
