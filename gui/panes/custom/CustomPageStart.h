#pragma once

#include "gui/toolkit/skin/CustomSkinLoader.h"

#include <string>

class XjSynthEngine;

/**
    Whether a part opens on its Custom page after a patch load: the patch brings
    controls and a page of its own library's making, not merely one saved along
    with a user's copy of a factory patch.

    Editor thread.
*/
class CustomPageStart
{
public:
    /** The load-mask bits of the patch sections that a whole patch load applies. */
    static constexpr int kWholePatchMask = 0x20 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000;

    /** What the part engine tells of its patch. */
    struct Facts
    {
        bool hasControls = false;
        /** The load mask of the last patch load. */
        int loadMask = 0;
        /** The library the patch was loaded from, and the library it was first made in ("" when none). */
        std::string library;
        std::string originLibrary;
        /** The patch came with a multi loaded from the multi browser. */
        bool arrivedWithMulti = false;
        /** The name of the product's own folder (the data folder's last component). */
        std::string productFolder;
    };

    /** The decision over facts, with the index's library folders from findLibrary. */
    static bool opensOnCustomPage(const Facts& facts, const SkinLibraryLookup& findLibrary);
    /** The part engine's facts. */
    static Facts factsOf(XjSynthEngine& part);
    /** The decision for part's current patch over the product's patch index. */
    static bool patchHasCustomPage(XjSynthEngine& part);
    /** A library's folder from the product's patch index, once it is loaded. */
    static bool findIndexedLibrary(const std::string& library, std::string& folder);
};
