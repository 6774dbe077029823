#pragma once

class CBitmap;

/**
    A strip of frames stacked downwards, each width x height, for radio bars and
    buttons drawn without the image archive: frame f shows cell f of cells lit
    (with one cell, the last frame is the lit one); texts, when not null, label
    the cells. Strips alike are drawn once in the process and shared: the
    caller owns one reference (and forgets it).
*/
CBitmap* makeStrip(int width, int height, int frames, int cells, const char* const* texts);
