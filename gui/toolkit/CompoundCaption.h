#pragma once

class GOTextDisplay;

/**
    The caption of a labelled compound: a text display width x height at (x, y)
    with tag -1, a transparent background and the mouse off, showing text.
*/
GOTextDisplay* makeCompoundCaption (int x, int y, int width, int height, const char* text);
