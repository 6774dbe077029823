#pragma once

/** Helpers that the Zuzir equalizer and modulation units share. */

/** The output gain curve of a Level or Output value v: 2 v up to 0.5, 24 v^3 - 12 v^2 + 1 above
    (1 at 0.5, 13 at 1). */
float zuzirOutputGain (float v);

/** "%.1f" of x into text, a zero written without a sign. */
void zuzirFormatTenths (float x, char* text);

/**
    The menu value (item n as n x 0.02) that a fraction of a menu's full range selects:
    item trunc(fraction x items), at most the last. For factory programs that hold a
    fraction where the menu expects an item.
*/
float zuzirMenuValueFromFraction (float fraction, int items);
