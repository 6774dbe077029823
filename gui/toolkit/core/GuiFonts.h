#pragma once

#include "platform/gui/CFontDesc.h"

/*
    The editor's own shared fonts, beside the view layer's standard ones:
    "ArialMT" bold at 10, 11, 12, 14 and 18 points and "Arial-Black" plain at
    8, 9, 10, 11, 12, 14 and 18 points.
*/
extern const CFontDesc kBoldFont10;
extern const CFontDesc kBoldFont11;
extern const CFontDesc kBoldFont12;
extern const CFontDesc kBoldFont14;
extern const CFontDesc kBoldFont18;
extern const CFontDesc kBlackFont8;
extern const CFontDesc kBlackFont9;
extern const CFontDesc kBlackFont10;
extern const CFontDesc kBlackFont11;
extern const CFontDesc kBlackFont12;
extern const CFontDesc kBlackFont14;
extern const CFontDesc kBlackFont18;

/** The shared font (standard or the editor's own) of that face, size and style; null when there is none. */
const CFontDesc* findSharedFont(const char* face, CCoord size, int32_t style);
