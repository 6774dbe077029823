#pragma once

#include "foundation/XjStringList.h"

class ObjectIndex;

/**
    The process-wide list of project names that every browser's project menu
    offers: each name once, sorted ignoring case. One lock guards it; every
    call takes it, so browsers of several instances may share it.
*/
namespace ProjectNameList
{
/** Adds name when absent (exact) and sorts the list; empty names are ignored. */
void add(const char* name);
/** Removes every copy of name (exact). */
void remove(const char* name);
/** A copy of the list. */
void copyTo(XjStringList& out);
/** Adds every "Project" value the index holds. */
void collectFrom(ObjectIndex& index);
/** Empties the list (tests). */
void clear();
} // namespace ProjectNameList
