/*
 * Keeps a zero-terminated byte text with its length and buffer capacity, and compares, searches,
 * edits, parses and XML-escapes it. The data pointer is null, points at the shared empty text, or
 * owns a malloc buffer; capacity is above 0 just in the last case, and that decides what may be
 * freed or written. Text mostly grows through assign() and appendN(), which get an own buffer when
 * the present one is too small. Larger rewrites build their result separately and take it over at
 * the end, so a failed allocation leaves the old text. The free functions at the end do the
 * searching and replacing on plain C strings.
 */
#include "foundation/XjString.h"
#include "foundation/XjPath.h"

#include <tinyxml.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <utility>

namespace
{
// Case folding and white space follow the C locale whatever locale the host sets.
inline unsigned char asciiUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

inline unsigned char asciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline bool isAsciiSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isAsciiDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

int compareNoCaseAscii(const char* a, const char* b)
{
    auto* p = reinterpret_cast<const unsigned char*>(a);
    auto* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q)
    {
        const int d = asciiLower(*p) - asciiLower(*q);
        // With equal bytes, a 0 in one text is a 0 in the other, so testing one pointer is enough
        // to stop at the common end.
        if (d != 0 || *p == 0) return d;
    }
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// TinyXML's character-reference reader is protected; this subclass reaches it.
struct EntityReader : public TiXmlBase
{
    static const char* read(const char* p, char* value, int* length)
    {
        return GetEntity(p, value, length, TIXML_ENCODING_UNKNOWN);
    }
};

// The text of every empty string that has not been written yet: a string pointing here owns no buffer
// (capacity 0) and is never written through, so many strings can share it.
char sharedEmptyText[1] = {0};

locale_t cLocale()
{
    // Created by the first call and shared by later ones, so number parsing does not depend on the
    // global locale.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}
} // namespace

//==============================================================================
XjString::XjString() : data(sharedEmptyText) {}

XjString::XjString(const char* text)
{
    assign(text);
}

// Selected by a literal nullptr; newWithBuffer() starts from this state and then installs its own
// buffer.
XjString::XjString(std::nullptr_t) {}

XjString::XjString(const XjString& other)
{
    if (other.data != nullptr) assign(other.getText());
}

XjString::XjString(const XjString* other)
{
    if (other != nullptr) *this = *other;
}

XjString::XjString(const char* text, uint32_t reserveBytes)
{
    // Even an empty reserve needs one byte for the terminator.
    if (reserveBytes == 0) reserveBytes = 1;
    data = static_cast<char*>(std::malloc(reserveBytes));
    if (data != nullptr)
    {
        data[0] = 0;
        capacity = reserveBytes;
    }
    // Text that fits goes into the reserved buffer, and longer text gets a larger one. A null text
    // gives the reserve back and leaves the string null.
    assign(text);
}

XjString::XjString(XjString&& other) noexcept
    : data(other.data), capacity(other.capacity), length(other.length)
{
    // The source must let go of the buffer, or both destructors would free it.
    other.data = nullptr;
    other.capacity = 0;
    other.length = 0;
}

XjString& XjString::operator=(XjString&& other) noexcept
{
    // Swapping hands the old buffer to the other string, whose destructor frees it later; moving a
    // string onto itself changes nothing.
    std::swap(data, other.data);
    std::swap(capacity, other.capacity);
    std::swap(length, other.length);
    return *this;
}

XjString::~XjString()
{
    freeBuffer();
}

void XjString::freeBuffer()
{
    // With capacity 0 the pointer is null or the shared empty text, and neither came from malloc.
    if (capacity != 0) std::free(data);
    data = nullptr;
    capacity = 0;
    length = 0;
}

//==============================================================================
void XjString::assign(const char* text)
{
    if (text == nullptr)
    {
        freeBuffer();
        return;
    }
    // Assigning the string's own text is a no-op. A pointer further inside the own buffer goes on
    // to the memmove below.
    if (capacity != 0 && text == data) return;

    const size_t textLength = std::strlen(text);
    if (textLength == 0 && capacity == 0)
    {
        // The empty text needs no buffer of its own until something is written.
        data = sharedEmptyText;
        length = 0;
        return;
    }
    // A buffer that is large enough is kept for shorter text, so a reserve made at construction
    // survives later assignments.
    if (capacity >= textLength + 1)
    {
        // The text may lie inside the own buffer.
        std::memmove(data, text, textLength + 1);
    }
    else
    {
        auto* buffer = static_cast<char*>(std::malloc(textLength + 1));
        // The old buffer is given up after the new one exists, so without memory the old text
        // stays.
        if (buffer == nullptr) return;
        std::memcpy(buffer, text, textLength + 1);
        freeBuffer();
        data = buffer;
        capacity = static_cast<uint32_t>(textLength + 1);
    }
    length = static_cast<uint32_t>(textLength);
}

XjString& XjString::operator=(const char* text)
{
    assign(text);
    return *this;
}

XjString& XjString::operator=(const XjString& other)
{
    // A null source arrives as "", so assignment turns it into an empty string, whereas the copy
    // constructor skips assign() for it.
    if (this != &other) assign(other.getText());
    return *this;
}

void XjString::setFrom(const XjString* other)
{
    if (other == nullptr)
        freeBuffer();
    else
        *this = *other;
}

void XjString::appendN(const char* text, int count)
{
    if (text == nullptr || count <= 0) return;
    // At most count bytes are looked at, so text needs no terminator within that range.
    const size_t added = strnlen(text, static_cast<size_t>(count));
    const size_t oldLength = getLength();
    const size_t n = oldLength + added;

    // Capacity 0 is always too small here, which keeps the shared empty text from being written.
    if (capacity < n + 1)
    {
        // Reserving about twice the need makes repeated appends cheap: a new length of 10 gets 22
        // bytes. Both parts are copied before the old buffer is freed, so a string can append its
        // own text.
        auto* buffer = static_cast<char*>(std::malloc(2 * n + 2));
        if (buffer == nullptr) return;
        std::memcpy(buffer, getText(), oldLength);
        std::memcpy(buffer + oldLength, text, added);
        freeBuffer();
        data = buffer;
        capacity = static_cast<uint32_t>(2 * n + 2);
    }
    else
    {
        std::memmove(data + oldLength, text, added);
    }
    data[n] = 0;
    length = static_cast<uint32_t>(n);
}

void XjString::append(const char* text)
{
    if (text == nullptr) return;
    const size_t added = std::strlen(text);
    if (added == 0)
    {
        // Appending the empty text still gives a string without buffer a 2-byte one.
        if (data == nullptr)
        {
            data = static_cast<char*>(std::malloc(2));
            if (data != nullptr)
            {
                data[0] = 0;
                capacity = 2;
            }
            length = 0;
        }
        return;
    }
    // appendN() counts in int, so a longer length is capped rather than turned negative.
    appendN(text, static_cast<int>(added < 0x7fffffff ? added : 0x7fffffff));
}

void XjString::appendChar(char c)
{
    const char text[2] = {c, 0};
    if (c != 0) append(text);
}

void XjString::append(const XjString& other)
{
    append(other.getText());
}

void XjString::appendFormat(const char* format, ...)
{
    // Formatted text is cut at 8191 bytes plus the terminator. A null format appends the empty
    // text.
    char buffer[8192];
    buffer[0] = 0;
    if (format != nullptr)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
    }
    append(buffer);
}

void XjString::prepend(const char* text)
{
    if (text == nullptr) return;
    const size_t textLength = std::strlen(text);
    const size_t oldLength = getLength();
    auto* joined = static_cast<char*>(std::malloc(textLength + oldLength + 1));
    if (joined == nullptr) return;
    std::memcpy(joined, text, textLength);
    // The extra byte brings the old terminator along. Because the result is built in a separate
    // buffer, text may point into this string.
    std::memcpy(joined + textLength, getText(), oldLength + 1);
    assign(joined);
    std::free(joined);
}

//==============================================================================
uint32_t XjString::getLength() const
{
    return data != nullptr ? length : 0;
}

const char* XjString::getText() const
{
    return data != nullptr ? data : "";
}

int XjString::compare(const char* text) const
{
    // Reduced to -1, 0 or 1, because strcmp promises just the sign. A null text compares like "".
    return sign(std::strcmp(getText(), text != nullptr ? text : ""));
}

int XjString::compare(const XjString& other) const
{
    return compare(other.getText());
}

int XjString::compareNoCase(const char* text) const
{
    if (text == nullptr) return 1;
    // The argument stands first, so a positive result means that text sorts after this string: own
    // "a" against "b" gives 1. The value is a byte difference, not limited to -1, 0 and 1.
    return compareNoCaseAscii(text, getText());
}

int XjString::compareNoCase(const XjString* other) const
{
    return other != nullptr ? compareNoCase(other->getText()) : 1;
}

bool XjString::equals(const XjString& other) const
{
    // A null string equals nothing here, not even another null one, while compare() treats null as
    // "".
    return data != nullptr && other.data != nullptr && std::strcmp(data, other.data) == 0;
}

bool XjString::isGreater(const XjString& other) const
{
    return data != nullptr && other.data != nullptr && std::strcmp(data, other.data) > 0;
}

bool XjString::isLess(const XjString& other) const
{
    return data != nullptr && other.data != nullptr && std::strcmp(data, other.data) < 0;
}

int XjString::find(const char* text) const
{
    if (text == nullptr) return -1;
    const char* text0 = getText();
    const char* hit = std::strstr(text0, text);
    return hit != nullptr ? static_cast<int>(hit - text0) : -1;
}

int XjString::findChar(char c, int from) const
{
    // Strings without an own buffer and start positions at or behind the end give -1. The test
    // also keeps the unsigned subtraction below from wrapping.
    if (capacity == 0 || from < 0 || static_cast<uint32_t>(from) >= length) return -1;
    const void* hit = std::memchr(data + from, c, length - static_cast<uint32_t>(from));
    return hit != nullptr ? static_cast<int>(static_cast<const char*>(hit) - data) : -1;
}

bool XjString::startsWith(const char* text, bool ignoreCase) const
{
    if (text == nullptr) text = "";
    const size_t textLength = std::strlen(text);
    // Checked first so that the loop stays inside the own text. An empty or null text is a prefix
    // of any string.
    if (textLength > getLength()) return false;
    const char* own = getText();
    for (size_t i = 0; i < textLength; ++i)
    {
        auto a = static_cast<unsigned char>(own[i]);
        auto b = static_cast<unsigned char>(text[i]);
        if (ignoreCase ? asciiUpper(a) != asciiUpper(b) : a != b) return false;
    }
    return true;
}

bool XjString::startsWith(const XjString& text, bool ignoreCase) const
{
    return startsWith(text.getText(), ignoreCase);
}

bool XjString::endsWith(const char* text) const
{
    if (text == nullptr) text = "";
    const size_t textLength = std::strlen(text);
    const size_t ownLength = getLength();
    if (textLength > ownLength) return false;
    return std::memcmp(getText() + ownLength - textLength, text, textLength) == 0;
}

bool XjString::isOff() const
{
    return startsWith("OFF", true);
}

bool XjString::isNumeric() const
{
    // The empty string passes, and so does "1.2.3"; a sign or a space fails, as in "-1".
    for (const char* p = getText(); *p != 0; ++p)
        if (!isAsciiDigit(static_cast<unsigned char>(*p)) && *p != '.') return false;
    return true;
}

bool XjString::hasTwoNumbers() const
{
    const char* text = getText();
    bool seenDigit = false;
    for (size_t i = 0; text[i] != 0; ++i)
    {
        if (!isAsciiDigit(static_cast<unsigned char>(text[i]))) continue;
        // A digit starts a second number when the byte before it is neither a digit nor a dot. "10
        // 20" gives true at the "2", while "1.5" is one number and gives false.
        if (seenDigit && i > 0 && !isAsciiDigit(static_cast<unsigned char>(text[i - 1])) &&
            text[i - 1] != '.')
            return true;
        seenDigit = true;
    }
    return false;
}

float XjString::findFirstFloat() const
{
    const char* text = getText();
    for (const char* p = text; *p != 0; ++p)
    {
        char* end = nullptr;
        // Parsing is tried from each position until one consumes something: "x-2.5y" fails at "x"
        // and then gives -2.5. strtod also accepts words such as "inf" and "nan".
        const double value = strtod_l(p, &end, cLocale());
        if (end != p) return static_cast<float>(value);
    }
    // Returned when no position holds a number, so callers can tell this from a parsed 0.
    return 3.4028235e38f;
}

void XjString::parseVersion(int* major, int* minor, int* patch) const
{
    int parts[3] = {-1, -1, -1};
    const char* text = getText();
    // Leading text is skipped, so "v2.10" is read from the "2". Without a digit all three parts
    // stay -1.
    while (*text != 0 && !isAsciiDigit(static_cast<unsigned char>(*text)))
        ++text;

    if (*text != 0)
    {
        char piece[128];
        // The dots are overwritten below, so the work is done on a copy. strncpy adds no
        // terminator when the text fills the space, hence the explicit one.
        std::strncpy(piece, text, sizeof(piece) - 1);
        piece[sizeof(piece) - 1] = 0;

        char* cursor = piece;
        for (int index = 0; index < 6 && cursor != nullptr; ++index)
        {
            char* dot = std::strchr(cursor, '.');
            if (dot != nullptr) *dot = 0;
            if (index < 3)
            {
                // Parsing stops at the first byte that is no digit: "2.10.3-beta" gives 2, 10 and
                // 3. An empty piece, as in "1..3", counts as 0, while a piece that is absent stays
                // -1.
                const long value = std::strtol(cursor, nullptr, 10);
                parts[index] = static_cast<int>(value > 0x7fffffffL    ? 0x7fffffffL
                                                : value < -0x7fffffffL ? -0x7fffffffL
                                                                       : value);
            }
            cursor = dot != nullptr ? dot + 1 : nullptr;
        }
    }
    if (major != nullptr) *major = parts[0];
    if (minor != nullptr) *minor = parts[1];
    if (patch != nullptr) *patch = parts[2];
}

int XjString::versionNumber() const
{
    int major = -1, minor = -1, patch = -1;
    parseVersion(&major, &minor, &patch);
    if (major < 0) return -1;
    // "2.10.3" gives 20000 + 1000 + 3 = 21003, and "2" alone gives 20000. Parts above 99 run into
    // the next place: "1.100" gives 20000, the same as "2.0". The sum is made in 64 bits so that
    // large parts cannot overflow it.
    int64_t number = static_cast<int64_t>(major) * 10000;
    if (minor >= 0) number += static_cast<int64_t>(minor) * 100;
    if (patch >= 0) number += patch;
    // Absurdly large parts saturate rather than wrap to a negative number.
    return static_cast<int>(number < 2147483647 ? number : 2147483647);
}

int XjString::matchesKeywords(const char* query, bool requireAll) const
{
    // The result is 0 for a match and 1 for none; an empty query or an empty string matches
    // nothing.
    if (query == nullptr || *query == 0 || getLength() == 0) return 1;

    // strtok_r writes terminators into the text it splits, so it gets a copy of the query.
    XjString words(query);
    const char* own = getText();
    bool anyWord = false;
    char* save = nullptr;
    for (char* word = strtok_r(words.data, " ,\t\n", &save); word != nullptr;
         word = strtok_r(nullptr, " ,\t\n", &save))
    {
        anyWord = true;
        // Containment counts in both directions: own text "piano" matches the word "pia" and also
        // the word "pianos".
        const bool matches = strFindNoCase(own, word) != nullptr || strFindNoCase(word, own) != nullptr;
        if (matches && !requireAll) return 0;
        if (!matches && requireAll) return 1;
    }
    // With requireAll, getting here means that no word failed; anyWord keeps a query made of
    // separators alone from counting as a match.
    return (requireAll && anyWord) ? 0 : 1;
}

char* XjString::copyTo(char* buffer) const
{
    // The caller's buffer must hold getLength() + 1 bytes. The returned pointer is just behind the
    // terminator, so several strings can be packed one after another.
    const uint32_t n = getLength();
    std::memcpy(buffer, getText(), n + 1);
    return buffer + n + 1;
}

//==============================================================================
void XjString::toLower()
{
    // The length is 0 for a null string and for the shared empty text, so the loop does not write
    // to either. The other byte-replacing loops rely on the same.
    for (uint32_t i = 0; i < getLength(); ++i)
        data[i] = static_cast<char>(asciiLower(static_cast<unsigned char>(data[i])));
}

void XjString::replaceChar(char from, char to)
{
    for (uint32_t i = 0; i < getLength(); ++i)
        if (data[i] == from) data[i] = to;
}

void XjString::lineEndsToSpaces()
{
    for (uint32_t i = 0; i < getLength(); ++i)
        if (data[i] == '\r' || data[i] == '\n') data[i] = ' ';
}

void XjString::trim()
{
    uint32_t n = getLength();
    // Leaving early also protects the terminator write at the end, which must not go to null or to
    // the shared empty text.
    if (n == 0) return;
    uint32_t start = 0;
    while (start < n && isAsciiSpace(static_cast<unsigned char>(data[start])))
        ++start;
    // The bound at start matters for text made of white space alone: both ends meet, and the
    // length becomes 0.
    while (n > start && isAsciiSpace(static_cast<unsigned char>(data[n - 1])))
        --n;
    std::memmove(data, data + start, n - start);
    length = n - start;
    data[length] = 0;
}

void XjString::truncateAtLast(const char* text)
{
    if (text == nullptr || capacity == 0 || *text == 0) return;
    const char* last = nullptr;
    // Stepping one byte at a time also finds overlapping occurrences: in "aaa" the last "aa" is at
    // 1, so "a" remains.
    for (const char* hit = std::strstr(data, text); hit != nullptr; hit = std::strstr(hit + 1, text))
        last = hit;
    if (last == nullptr) return;
    length = static_cast<uint32_t>(last - data);
    data[length] = 0;
}

void XjString::replaceAll(const char* find, const char* replacement)
{
    if (find == nullptr || replacement == nullptr || *find == 0) return;
    char* replaced = newReplacedString(getText(), find, replacement);
    if (replaced == nullptr) return;
    assign(replaced);
    std::free(replaced);
}

void XjString::encodeReservedChar(char reserved, char escape)
{
    const uint32_t n = getLength();
    uint32_t escapes = 0;
    bool hasReserved = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        escapes += data[i] == escape;
        hasReserved = hasReserved || data[i] == reserved;
    }
    // Without escape bytes in the text nothing grows, so the replacement can be done in place.
    if (escapes == 0)
    {
        if (hasReserved) replaceChar(reserved, escape);
        return;
    }

    // Each escape byte is doubled and each reserved byte becomes one escape byte. With "/"
    // reserved and "_" as escape, "a/b_c" becomes "a_b__c", which needs 5 + 1 + 1 bytes.
    auto* encoded = static_cast<char*>(std::malloc(n + escapes + 1));
    if (encoded == nullptr) return;
    char* out = encoded;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (data[i] == escape)
        {
            *out++ = escape;
            *out++ = escape;
        }
        else
        {
            *out++ = data[i] == reserved ? escape : data[i];
        }
    }
    *out = 0;
    assign(encoded);
    std::free(encoded);
}

void XjString::decodeReservedChar(char reserved, char escape)
{
    const uint32_t n = getLength();
    uint32_t out = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (data[i] == escape)
        {
            // Pairs are taken from left to right: "a_b__c" gives "a/b_c" for the same two
            // characters. The output position never passes the input position, so decoding in
            // place is possible.
            if (i + 1 < n && data[i + 1] == escape)
            {
                data[out++] = escape;
                ++i;
            }
            else
            {
                data[out++] = reserved;
            }
        }
        else
        {
            data[out++] = data[i];
        }
    }
    // A string without an own buffer has nothing to decode and must not get a terminator written.
    if (capacity != 0)
    {
        data[out] = 0;
        length = out;
    }
}

bool XjString::replaceBy(XjString* replacement)
{
    // Takes ownership of the replacement and deletes it after copying. Null leaves this string
    // unchanged, which is how the XML methods report that there was nothing to do or no memory.
    if (replacement == nullptr) return false;
    *this = *replacement;
    delete replacement;
    return true;
}

XjString* XjString::newWithBuffer(size_t bytes)
{
    auto* string = new XjString(nullptr);
    string->data = static_cast<char*>(std::malloc(bytes));
    if (string->data == nullptr)
    {
        delete string;
        return nullptr;
    }
    // Callers write through data directly and must set length when they are done; bytes has to be
    // at least 1 for this terminator.
    string->data[0] = 0;
    string->capacity = static_cast<uint32_t>(bytes);
    return string;
}

bool XjString::xmlEscape()
{
    return replaceBy(newXmlEscaped());
}

XjString* XjString::newXmlEscaped() const
{
    const char* text = getText();
    if (!needsXmlEscape(text)) return nullptr;

    // Each byte grows to at most five, as "<" does to "&#60;", so the buffer cannot run short.
    XjString* escaped = newWithBuffer(5 * static_cast<size_t>(getLength()) + 1);
    if (escaped == nullptr) return nullptr;
    char* out = escaped->data;
    for (const char* p = text; *p != 0; ++p)
    {
        const char c = *p;
        // The seven codes lie between 10 and 62, so each takes two digits and five bytes in all.
        // The size 6 leaves room for the terminator, which the next byte overwrites.
        if (c == '\n' || c == '\r' || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>')
            out += std::snprintf(out, 6, "&#%2d;", c);
        else
            *out++ = c;
    }
    *out = 0;
    escaped->length = static_cast<uint32_t>(out - escaped->data);
    return escaped;
}

bool XjString::xmlUnescape()
{
    return replaceBy(newXmlUnescaped());
}

XjString* XjString::newXmlUnescaped() const
{
    const uint32_t n = getLength();
    const char* text = getText();

    bool anyReference = false;
    // Five bytes is the length of the references that newXmlEscaped() writes. An ampersand with
    // fewer bytes left is no candidate, and the main loop copies it as it is.
    for (uint32_t i = 0; i + 5 <= n && !anyReference; ++i)
        anyReference = text[i] == '&';
    if (!anyReference) return nullptr;

    // Each step writes no more bytes than it consumes, so the old length plus a terminator is
    // enough.
    XjString* unescaped = newWithBuffer(static_cast<size_t>(n) + 1);
    if (unescaped == nullptr) return nullptr;
    char* out = unescaped->data;
    for (uint32_t i = 0; i < n;)
    {
        if (text[i] != '&' || i + 5 > n)
        {
            *out++ = text[i++];
            continue;
        }
        char value = 0;
        int valueLength = 0;
        const char* next = EntityReader::read(text + i, &value, &valueLength);
        if (next == nullptr)
        {
            // A malformed numeric reference: drop the ampersand.
            ++i;
            continue;
        }
        // No reference was recognised, so the ampersand is plain text and scanning goes on with
        // the byte behind it.
        if (valueLength == 0)
        {
            *out++ = '&';
            ++i;
            continue;
        }
        // A reference to byte 0 would end the text early; it is dropped.
        if (value != 0) *out++ = value;
        i = static_cast<uint32_t>(next - text);
    }
    *out = 0;
    unescaped->length = static_cast<uint32_t>(out - unescaped->data);
    return unescaped;
}

void XjString::escapeSpaces()
{
    replaceAll(" ", "%20");
}

//==============================================================================
bool needsXmlEscape(const char* text)
{
    // This set must match the one in newXmlEscaped(): a character missing here would stay
    // unescaped in text that holds no other listed character.
    return text != nullptr && std::strpbrk(text, "><&\"'\r\n") != nullptr;
}

const char* strFindNoCase(const char* haystack, const char* needle)
{
    if (haystack == nullptr || needle == nullptr) return nullptr;
    // An empty needle is found at the start, even in an empty haystack.
    if (*needle == 0) return haystack;
    for (const char* start = haystack; *start != 0; ++start)
    {
        const char* h = start;
        const char* n = needle;
        while (*h != 0 && *n != 0 &&
               asciiUpper(static_cast<unsigned char>(*h)) == asciiUpper(static_cast<unsigned char>(*n)))
        {
            ++h;
            ++n;
        }
        if (*n == 0) return start;
        // The haystack ended within a partial match; later starts have even less text left, so
        // none of them can succeed.
        if (*h == 0) return nullptr;
    }
    return nullptr;
}

char* newReplacedString(const char* text, const char* find, const char* replacement)
{
    if (text == nullptr) return nullptr;
    if (replacement == nullptr) replacement = "";
    // With nothing to look for the result is a plain copy, so the caller frees a malloc buffer in
    // this case too.
    if (find == nullptr || *find == 0) return strdup(text);

    const size_t findLength = std::strlen(find);
    const size_t replacementLength = std::strlen(replacement);
    size_t occurrences = 0;
    for (const char* hit = std::strstr(text, find); hit != nullptr; hit = std::strstr(hit + findLength, find))
        ++occurrences;

    const size_t textLength = std::strlen(text);
    // Replacing " " by "%20" in "a b c" needs 5 - 2 + 6 + 1 = 10 bytes for "a%20b%20c" and its
    // terminator.
    auto* result = static_cast<char*>(
        std::malloc(textLength - occurrences * findLength + occurrences * replacementLength + 1));
    if (result == nullptr) return nullptr;

    char* out = result;
    const char* from = text;
    for (const char* hit = std::strstr(from, find); hit != nullptr; hit = std::strstr(from, find))
    {
        std::memcpy(out, from, static_cast<size_t>(hit - from));
        out += hit - from;
        std::memcpy(out, replacement, replacementLength);
        out += replacementLength;
        // The search goes on behind the occurrence in the source, so inserted text is not searched
        // again and replacing "a" by "aa" comes to an end.
        from = hit + findLength;
    }
    std::strcpy(out, from);
    return result;
}

int XjString::convertPathRelativeTo(bool toAbsolute, const char* base, XjString* out, bool noParentSteps) const
{
    // The leading :: picks the free function; without it the name would find this member instead.
    return ::convertPathRelativeTo(getText(), toAbsolute, base, out, noParentSteps);
}
