#pragma once

class CBitmap;

/**
    A strip of frames stacked downwards, each width x height, for radio bars and
    buttons drawn without the image archive: frame f shows cell f of cells lit
    (with one cell, the last frame is the lit one); texts, when not null, label
    the cells. The caller owns the bitmap.
*/
CBitmap* makeStrip(int width, int height, int frames, int cells, const char* const* texts);
