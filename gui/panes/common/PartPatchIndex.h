#pragma once

#include <memory>

class SimpleProjectObjectIndex;

/**
    Where the part editors and the custom pages find the patch index: the plug-in's
    process-wide index, or one that a host (or a test) gives instead.
*/
class PartPatchIndex
{
public:
    /** Makes or returns the process-wide index; null until built. */
    using Source = std::shared_ptr<SimpleProjectObjectIndex> (*)();
    static void setSource(Source source);
    /**
        An index used instead of the source's (not owned: it must outlive every browser built over it);
        null returns to the source. Editor thread.
    */
    static void set(SimpleProjectObjectIndex* index);
    /** The index to build a browser over now, or null: then none is built yet. */
    static std::shared_ptr<SimpleProjectObjectIndex> find();
};
