#pragma once

class CBitmap;
typedef struct _cairo cairo_t;

/**
    A strip of frames stacked downwards, each width x height, for radio bars and
    buttons drawn without the image archive: frame f shows cell f of cells lit
    (with one cell, the last frame is the lit one); texts, when not null, label
    the cells. Strips alike are drawn once in the process and shared: the
    caller owns one reference (and forgets it).
*/
CBitmap* makeStrip(int width, int height, int frames, int cells, const char* const* texts);

/** Draws a cell filling (x, y, w, h) less a pixel all round: a face of colour face inside a one-pixel rim of
    colour rim, both 0xRRGGBB. */
void drawFramedCell(cairo_t* cr, double x, double y, double w, double h, unsigned face, unsigned rim);
/** Draws an unlit switch cell (drawFramedCell): a raised slate face inside a light rim, so that a switch that is
    off still reads as a switch on the dark pages. */
void drawUnlitSwitchCell(cairo_t* cr, double x, double y, double w, double h);
