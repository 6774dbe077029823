#pragma once

#include <string>
#include <vector>

class SimpleProjectObjectIndex;

/** A soundsource a layer may play after note-off: its name and its library. */
struct ReleaseSoundsource
{
    std::string name;
    std::string library;

    bool operator== (const ReleaseSoundsource&) const = default;
};

/**
    The release soundsources of a soundsource index, in index order: every entry
    whose "Cluster" is "Release" (any case) and that has a "Library", under its
    name and its first "Library" value.
*/
std::vector<ReleaseSoundsource> findReleaseSoundsources (SimpleProjectObjectIndex& index);
