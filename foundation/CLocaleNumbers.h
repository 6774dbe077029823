#pragma once

/*
    Numbers in texts are written and read in the C locale, whatever locale the
    host has set.
*/

/** The C library's decimal conversion of floating-point text in the C locale; 0 when nothing converts. */
double parseDoubleC(const char* text);

/** The C library's decimal integer conversion (blanks, sign, digits), clamped to 32 bits; 0 without digits.
 */
int parseIntC(const char* text);
