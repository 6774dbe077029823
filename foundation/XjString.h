#pragma once

#include <cstddef>
#include <cstdint>

/**
    The system's own 8-bit text string.

    The text is UTF-8 by convention; nothing validates or decodes it, and every
    case-insensitive operation folds the ASCII letters only. Copies are deep.

    A string whose data is null has no text (the zero-filled state that many
    records embed): it reads as the empty text, but equals nothing. An empty
    string made by the default constructor or by assigning "" holds the empty
    text without a buffer of its own: it takes one when text is first written.
*/
class XjString
{
public:
    /** The text and its terminator: a heap buffer, a shared empty text (never written, capacity 0), or null
        without text. */
    char* data = nullptr;
    /** Bytes allocated for data, terminator included; 0 means no buffer of its own. */
    uint32_t capacity = 0;
    /** Bytes of text before the terminator. */
    uint32_t length = 0;

    /** The empty text, allocating nothing. */
    XjString();
    /** Exact buffer for the text (none for the empty text); a null text gives a string without text. */
    XjString(const char* text);
    /** A string without text (resolves a bare nullptr). */
    XjString(std::nullptr_t);
    /** Exact copy of the other's text; a source without text gives none. */
    XjString(const XjString& other);
    /** A null pointer gives no buffer; otherwise a copy of that string. */
    explicit XjString(const XjString* other);
    /** Reserves at least reserveBytes, then assigns the text (a text that fits keeps the reservation). */
    XjString(const char* text, uint32_t reserveBytes);
    /** Takes the other's buffer without copying; the other is left without text. */
    XjString(XjString&& other) noexcept;
    /** Swaps buffers with the other: no allocation (the audio thread moves learn captures). */
    XjString& operator=(XjString&& other) noexcept;
    ~XjString();

    /** Buffer size of the small strings of cursors and temporary names. */
    static constexpr uint32_t kSmallReserve = 256;
    /** Buffer size of strings that hold paths. */
    static constexpr uint32_t kPathReserve = 1024;

    //==============================================================================
    /** Copies the text in; a null text frees the buffer. Reuses the buffer when it is large enough; the empty
        text into a string without buffer allocates nothing. */
    void assign(const char* text);
    XjString& operator=(const char* text);
    XjString& operator=(const XjString& other);
    /** A null pointer frees the buffer; otherwise as assignment. */
    void setFrom(const XjString* other);

    /** Appends the text; grows to twice the new length plus two bytes when needed. */
    void append(const char* text);
    /** Appends the first count bytes of text (capped at its length). */
    void appendN(const char* text, int count);
    /** Appends one byte; a zero byte appends nothing. */
    void appendChar(char c);
    void append(const XjString& other);
    /** Appends printf-formatted text, at most 8191 bytes of it. */
    void appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /** The string becomes text followed by its old text. */
    void prepend(const char* text);

    //==============================================================================
    /** The length, or 0 for a string without text. */
    uint32_t getLength() const;
    /** The text; "" for a string without text, never null. */
    const char* getText() const;

    /** Unsigned byte comparison: -1, 0 or 1. A null text counts as empty. */
    int compare(const char* text) const;
    int compare(const XjString& other) const;
    /** Case-insensitive comparison of the argument against this string; 1 for null. */
    int compareNoCase(const char* text) const;
    int compareNoCase(const XjString* other) const;
    /** True only when both strings have text and equal texts. */
    bool equals(const XjString& other) const;
    /** Byte-wise ordering tests; both false when either string has no text. */
    bool isGreater(const XjString& other) const;
    bool isLess(const XjString& other) const;

    /** Index of the first occurrence of text, or -1. */
    int find(const char* text) const;
    /** Index of the first byte c at or after from, or -1. */
    int findChar(char c, int from) const;
    bool startsWith(const char* text, bool ignoreCase = false) const;
    bool startsWith(const XjString& text, bool ignoreCase = false) const;
    bool endsWith(const char* text) const;
    /** Starts with "OFF", case ignored. */
    bool isOff() const;
    /** Every byte is a digit or "."; the empty text counts as numeric. */
    bool isNumeric() const;
    /** True when the text holds two separate numbers. */
    bool hasTwoNumbers() const;
    /** The first number strtod finds at any position; 3.4028235e38 when none. */
    float findFirstFloat() const;
    /** Dotted version numbers from the first digit on; -1 for missing parts. Outputs may be null. */
    void parseVersion(int* major, int* minor, int* patch) const;
    /** major * 10000 + minor * 100 + patch, or -1. */
    int versionNumber() const;
    /** 0 when the string matches the query's words (any, or all with requireAll), 1 otherwise. */
    int matchesKeywords(const char* query, bool requireAll) const;
    /** Copies text and terminator to buffer; returns the position behind the terminator. */
    char* copyTo(char* buffer) const;

    //==============================================================================
    void toLower();
    void replaceChar(char from, char to);
    /** Every CR and LF becomes a blank. */
    void lineEndsToSpaces();
    /** Removes leading and trailing white space. */
    void trim();
    /** Cuts the string at the start of the last occurrence of text. */
    void truncateAtLast(const char* text);
    /** Replaces every non-overlapping occurrence of find. */
    void replaceAll(const char* find, const char* replacement);
    /** Escapes reserved as escape, doubling escapes already present. */
    void encodeReservedChar(char reserved, char escape);
    /** The inverse of encodeReservedChar. */
    void decodeReservedChar(char reserved, char escape);
    /** Replaces the text by its XML-escaped form when it needs escaping. */
    bool xmlEscape();
    /** New escaped copy (caller deletes), or null when nothing needs escaping. */
    XjString* newXmlEscaped() const;
    /** Replaces the text by its unescaped form when there is one. */
    bool xmlUnescape();
    /** New unescaped copy (caller deletes), or null when the text holds no reference to decode. */
    XjString* newXmlUnescaped() const;
    /** Every blank becomes "%20". */
    void escapeSpaces();

    /** Converts this path between absolute and relative to the folder base; see XjPath.h. */
    int convertPathRelativeTo(bool toAbsolute, const char* base, XjString* out, bool noParentSteps) const;

private:
    void freeBuffer();
    /** Takes the text of replacement (which it deletes); false for null. */
    bool replaceBy(XjString* replacement);
    /** A new string with an uninitialised buffer of the given size, or null. */
    static XjString* newWithBuffer(size_t bytes);
};

/** True when the text holds any of > < & " ' CR LF. */
bool needsXmlEscape(const char* text);

/** First occurrence of needle in haystack ignoring ASCII case; null when absent or for null arguments. */
const char* strFindNoCase(const char* haystack, const char* needle);

/** The text with every occurrence of find replaced, in a malloc'd block the caller frees; null for a null
 * text. */
char* newReplacedString(const char* text, const char* find, const char* replacement);
