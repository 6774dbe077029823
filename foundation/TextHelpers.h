#pragma once

#include <cstdint>

// Numbers with thousands separators, plain decimal conversion, and opening web
// pages or local documents in the user's browser.

/**
    The value in blocks of three digits separated by "," (1,234,567). The text lies
    in one of four rotating buffers of the calling thread, valid for its next three calls.
*/
const char* formatThousands(uint64_t value);
/** "-" before a negative value, "+" before any other with showPlus, then the grouped magnitude. */
const char* formatThousandsSigned(int32_t value, bool showPlus);
/** The value's decimal digits ("0" for 0) into out, which holds at least 21 bytes. */
void u64ToDecimal(uint64_t value, char* out);
/** value * 10 + (byte - '0') over every byte of text (digits are not checked); 0 for null. */
uint64_t parseDecimalU64(const char* text);

/**
    Opens the page in the default browser through the redirect file "xjurltemp.html"
    in the maker's local folder, started with xdg-open (no shell). A text without
    "://" gets "http://" in front; an empty text does nothing. Always returns 0.
*/
int openUrl(const char* url);
/** openUrl of "file://" followed by the path. */
int openFileUrl(const char* path);
