#pragma once

#include <cstddef>

/**
    Byte limits on UTF-8 texts that never split a character: a text cut to a
    byte count ends before the first byte of a character that would not fit.
*/

/** The largest length of at most maxBytes bytes of text that ends on a character boundary. */
size_t utf8PrefixLength(const char* text, size_t maxBytes);

/** Copies text into buffer (bufferSize bytes with the NUL), cut on a character boundary; returns buffer. */
char* copyUtf8Within(char* buffer, size_t bufferSize, const char* text);
