#pragma once

#include "foundation/XjString.h"

/**
    Appends the local date and time: "%04d-%02d-%02d" without time,
    "... %02d:%02d:%02d" with time and ".%03d" milliseconds when asked. With time,
    every ":" appended is replaced by separator (file names use another character).
*/
void formatDateTime(XjString& out, bool withTime, bool withMilliseconds, char separator);
