#pragma once

class CBitmap;
class GOTextDisplay;

/** A two-frame strip (off above on) of a plain lamp, width x height a frame: unlit a slate face in a light
    rim, lit a teal face. The caller forgets it. */
CBitmap* makePartPageLamp(int width, int height);
/** A strip of cells positions stacked downwards (frame f lights cell f), width x cellHeight a cell; the
    caller forgets it. */
CBitmap* makePartPageColumn(int width, int cellHeight, int cells);
/** A control's name at (x, y) (makeNameCaption); owned by whoever adds it. */
GOTextDisplay* makePartPageCaption(int x, int y, int width, const char* text);
