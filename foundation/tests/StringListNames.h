#pragma once

#include "foundation/XjStringList.h"

#include <string>
#include <vector>

/** The texts of a string list, in order. */
inline std::vector<std::string> namesOf(const XjStringList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.count; ++i)
        names.push_back(list.stringAt(i)->getText());
    return names;
}
