#pragma once

#include "platform/gui/CFontDesc.h"

/*
    The process-wide font cache and the helpers that turn font descriptions
    ("Times", "sans bold", "Small") into fonts. Face table: 0 "ArialMT",
    1 "Arial-Black", 2 "Lucida Console", 3 "Courier New", 4 "Times New Roman",
    5 "Impact", 6 "Georgia", 7 "Verdana", 8 "Trebuchet MS", 9 "Comic Sans MS".
    Size codes: 0 = 9 points, 1 = 10, 2 = 11, 3 = 12, 4 = 14, 5 = 18.
    User-interface thread only.
*/

/** The face index of a description; bold (when given) is set when it contains " Bold". */
int fontFaceIndex(const char* description, int* bold);
/** The face name of an index (clamped to the table). */
const char* fontFaceName(int index);
/** Points of a size code; 12 for an unknown code. */
int fontPointSize(int sizeCode);
/** Size code of a point size; 3 for an unknown size. */
int fontSizeCode(int pointSize);
/** By name ("VerySmall", "Smaller", "Small", "Big", "VeryBig", else 3) or by point size; returns the code. */
int fontSizeCodeFromName(bool byName, const char* name, int pointSize, int* codeOut);
/** The cached font of that face, size code and weight; made on first use. The caller does not own it. */
const CFontDesc* getFont(int faceIndex, int sizeCode, bool bold);
/** getFont of the face and weight that the description names. */
const CFontDesc* getFontByDescription(const char* description, int sizeCode);
/** Number of fonts in the cache. */
int fontCacheSize();
