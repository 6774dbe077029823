#pragma once

#include <functional>
#include <initializer_list>
#include <string>

class CBitmap;

/**
    The image key describes, drawn by draw the first time it is asked for and kept for the process;
    every call hands out one more reference to it (the caller forgets it). For drawn images that
    many panes ask for alike and none changes.
*/
CBitmap* sharedDrawnImage(const std::string& key, const std::function<CBitmap*()>& draw);

/**
    The drawn images of a layer's pages: a horizontal bar of labelled cells, one frame a
    position (frame f lights cell f), stacked downwards; each cell cellWidth x height. The
    caller forgets it.

    Pages of every layer ask for the same images: each is drawn once in the process and
    shared (every call hands out one more reference to it).
*/
CBitmap* makeLayerPageBar(int cellWidth, int height, std::initializer_list<const char*> texts);
/** A labelled two-frame (up, pressed) button image, width x height a frame; the caller forgets it. */
CBitmap* makeLayerPageButton(int width, int height, const char* text);
/** A three-state lamp image, width x height a frame: off (dark), half (dimly lit) and on (lit); the caller
    forgets it. */
CBitmap* makeLayerPageStates(int width, int height);
/** A two-frame (up, pressed) button image with a triangle pointing up or down, width x height a frame; the
    caller forgets it. */
CBitmap* makeArrowButton(int width, int height, bool up);
/** A two-frame (up, pressed) step button image marked with a minus (back) or a plus (forward), width x height
    a frame; the caller forgets it. */
CBitmap* makeStepButton(int width, int height, bool forward);
