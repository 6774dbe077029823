#pragma once

#include "foundation/XjString.h"

/** appendFormat in the C locale, whatever locale the host has set. */
void appendFormatC(XjString& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
