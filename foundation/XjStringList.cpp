/*
 * Keeps an ordered array of pointers to strings the list owns, with search, unique adding,
 * removal, sorting and keyword splitting. New entries reach the array through appendOwned, and
 * removal frees a string before its slot goes. Bulk copying runs from assign through appendAll to
 * addString, whose copy flag chooses between duplicating a string and adding its text only when it
 * is new. Text comparisons read a null pointer as the empty text. The pooled variant takes strings
 * from the shared XjStringPool in add and gives them back in removeAll.
 */
#include "foundation/XjStringList.h"

#include "foundation/XjStringPool.h"

#include <cstdlib>
#include <cstring>

namespace
{
/** Case-insensitive comparison of ASCII letters, independent of the locale. */
bool equalNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        auto x = static_cast<unsigned char>(*a);
        auto y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        // Testing for a difference before the terminator stops the loop at the end of the shorter
        // text: "ab" against "abc" ends at 0 versus 'c'.
        if (x != y) return false;
        if (x == 0) return true;
    }
}

const char* textOf(const XjString* string)
{
    return string != nullptr ? string->getText() : "";
}

bool sameText(const XjString* string, const char* text, bool noCase)
{
    return noCase ? equalNoCase(textOf(string), text) : std::strcmp(textOf(string), text) == 0;
}

// qsort passes the addresses of two slots, hence the double pointers. compareNoCase judges its
// argument against the object, so calling it on y gives the order of x relative to y, which sorts
// ascending.
int compareStringsNoCase(const void* a, const void* b)
{
    const auto* x = *static_cast<XjString* const*>(a);
    const auto* y = *static_cast<XjString* const*>(b);
    return y != nullptr ? y->compareNoCase(textOf(x)) : (x != nullptr ? 1 : 0);
}

bool isStopWord(const char* token)
{
    static const char* const stopWords[] = {"the", "and", "under", "with"};
    for (const char* word : stopWords)
        if (equalNoCase(token, word)) return true;
    return false;
}

bool isWholeNumber(const char* token)
{
    char* end = nullptr;
    std::strtol(token, &end, 10);
    // The first test rejects a token without digits, the second one with a rest: "-12" passes,
    // "12a" and "1.5" do not.
    return end != token && *end == 0;
}
} // namespace

//==============================================================================
XjStringList::XjStringList() : XjDynArray(8) {}

XjStringList::XjStringList(const XjStringList& other) : XjDynArray(8)
{
    assign(other, true);
}

XjStringList::~XjStringList()
{
    XjStringList::removeAll();
}

XjStringList& XjStringList::operator=(const XjStringList& other)
{
    if (this != &other) assign(other, true);
    return *this;
}

void XjStringList::removeAll()
{
    for (int i = 0; i < count; ++i)
        delete strings()[i];
    XjDynArray::removeAll();
}

// Does nothing, since copying the raw pointers would make two lists own the same strings; assign
// copies the contents.
void XjStringList::copyFrom(const XjArray&) {}

// The element is the address of an XjString pointer, as the array stores pointers. The string is
// copied, so the caller keeps its own; the result is the start of the array, not the new slot.
void* XjStringList::append(const void* element)
{
    if (element == nullptr) return nullptr;
    addString(*static_cast<XjString* const*>(element), true);
    return XjArray::data;
}

void XjStringList::removeAt(int i)
{
    if (i < 0 || i >= count) return;
    delete strings()[i];
    XjDynArray::removeAt(i);
}

void XjStringList::add(const char* text)
{
    appendOwned(new XjString(text));
}

// Without copy the list still does not take over the caller's string: it adds a duplicate of the
// text if absent, and nothing for null.
void XjStringList::addString(const XjString* string, bool copy)
{
    if (copy)
        appendOwned(new XjString(string));
    else
        addUniqueString(string, false);
}

// Returns 0 when the text was added and 1 when it was null or present. Loose mode counts it as
// present once an existing string matches any of its words.
int XjStringList::addUniqueText(const char* text, bool loose)
{
    if (text == nullptr) return 1;
    for (int i = 0; i < count; ++i)
    {
        const XjString* string = strings()[i];
        const bool present = loose ? (string != nullptr && string->matchesKeywords(text, false) == 0)
                                   : sameText(string, text, false);
        if (present) return 1;
    }
    add(text);
    return 0;
}

int XjStringList::addUniqueString(const XjString* string, bool loose)
{
    return addUniqueText(string != nullptr ? string->getText() : nullptr, loose);
}

// Takes ownership even on failure. The qualified call stores the pointer itself, whereas this
// class's own append would copy the string.
void XjStringList::appendOwned(XjString* string)
{
    if (XjArray::append(&string) == nullptr) delete string;
}

//==============================================================================
XjString* XjStringList::at(int i) const
{
    // A negative index turns into a huge unsigned value, so one comparison covers both ends of the
    // range.
    return static_cast<uint32_t>(i) < static_cast<uint32_t>(count) ? strings()[i] : nullptr;
}

XjString* XjStringList::stringAt(int i) const
{
    return (i >= 0 && i < count) ? strings()[i] : nullptr;
}

XjString** XjStringList::data() const
{
    return strings();
}

// Unlike at and stringAt this checks no range; the index must be valid.
XjString** XjStringList::slot(int i) const
{
    return strings() + i;
}

void XjStringList::addCopy(const XjString* string)
{
    addString(string, true);
}

void XjStringList::appendAll(const XjStringList& other, bool copy)
{
    // With copy set, each pass would raise the very count the loop below tests, and it would never
    // end.
    if (&other == this)
    {
        // Adding to the list being read: take a snapshot first.
        const XjStringList snapshot(other);
        appendAll(snapshot, copy);
        return;
    }
    for (int i = 0; i < other.count; ++i)
        addString(other.strings()[i], copy);
}

void XjStringList::assign(const XjStringList& other, bool copy)
{
    // Without this test removeAll would destroy the source before it is read.
    if (&other == this) return;
    removeAll();
    appendAll(other, copy);
}

// Pads with empty strings up to the index: with 2 entries, index 5 first grows the list to 6. The
// text must not belong to the string being replaced, which is deleted before the text is read.
void XjStringList::setAt(int i, const char* text)
{
    if (i < 0) return;
    while (count <= i)
    {
        const int before = count;
        appendOwned(new XjString(""));
        // The count stays put when an append fails; leaving here prevents an endless loop.
        if (count == before) return;
    }
    delete strings()[i];
    strings()[i] = new XjString(text);
}

void XjStringList::setAt(int i, const XjString& string)
{
    // Copy first: the string may be the very one that is replaced.
    const XjString text(string);
    setAt(i, text.getText());
}

int XjStringList::indexOf(const XjString* string, bool noCase) const
{
    return string != nullptr ? indexOfText(string->getText(), noCase) : -1;
}

int XjStringList::indexOfText(const char* text, bool noCase) const
{
    if (text == nullptr) return -1;
    for (int i = 0; i < count; ++i)
        if (sameText(strings()[i], text, noCase)) return i;
    return -1;
}

// Order and case matter: {a, b} against {b, a} gives 1.
int XjStringList::differs(const XjStringList& other) const
{
    if (count != other.count) return 1;
    for (int i = 0; i < count; ++i)
        if (!sameText(strings()[i], textOf(other.strings()[i]), false)) return 1;
    return 0;
}

// Counts entries of the other list, repeats included, so swapping the lists can change the result:
// {a} against {a, a} gives 2, the reverse 1.
int XjStringList::countCommon(const XjStringList& other) const
{
    int common = 0;
    for (int i = 0; i < other.count; ++i)
        if (indexOfText(textOf(other.strings()[i]), false) >= 0) ++common;
    return common;
}

bool XjStringList::removeAllMatching(const char* text)
{
    if (text == nullptr) return false;
    bool removed = false;
    // Going backwards, a removal shifts only entries already checked.
    for (int i = count - 1; i >= 0; --i)
    {
        if (sameText(strings()[i], text, false))
        {
            removeAt(i);
            removed = true;
        }
    }
    return removed;
}

bool XjStringList::removeAllMatching(const XjString* string)
{
    if (string == nullptr) return false;
    // Copy first: the string may belong to this list.
    const XjString text(*string);
    return removeAllMatching(text.getText());
}

void XjStringList::removeAllOf(const XjStringList& other)
{
    // Removing from the list being walked would skip entries: with {a, b}, dropping a moves b to
    // index 0 while the loop goes on to 1.
    if (&other == this)
    {
        removeAll();
        return;
    }
    for (int i = 0; i < other.count; ++i)
        removeAllMatching(other.strings()[i]);
}

// Keeps the first of equal texts, case-sensitively: {a, b, a} becomes {a, b}. The sorted mode
// looks at the direct neighbour only, so equal texts must already be adjacent.
void XjStringList::removeDuplicates(bool sorted)
{
    for (int i = count - 1; i >= 1; --i)
    {
        const char* text = textOf(strings()[i]);
        bool duplicate = false;
        if (sorted)
        {
            duplicate = sameText(strings()[i - 1], text, false);
        }
        else
        {
            for (int j = 0; j < i && !duplicate; ++j)
                duplicate = sameText(strings()[j], text, false);
        }
        if (duplicate) removeAt(i);
    }
}

void XjStringList::sortNoCase()
{
    if (count > 1) std::qsort(strings(), static_cast<size_t>(count), sizeof(XjString*), compareStringsNoCase);
}

// Replaces the list's contents. The text must not come from this list, which is emptied before the
// copy is made. Unless keepAll is set, short tokens, stop words and whole numbers are dropped:
// "the Big 808 kit" split at blanks leaves "Big" and "kit".
void XjStringList::splitKeywords(const char* text, const char* delimiters, bool keepAll)
{
    removeAll();
    if (text == nullptr) return;
    // strtok_r writes terminators into its input, so it works on a private copy.
    XjString copy(text);
    char* save = nullptr;
    const char* cuts = delimiters != nullptr ? delimiters : "";
    for (char* token = strtok_r(copy.data, cuts, &save); token != nullptr;
         token = strtok_r(nullptr, cuts, &save))
    {
        if (!keepAll && (std::strlen(token) < 3 || isStopWord(token) || isWholeNumber(token))) continue;
        add(token);
    }
}

//==============================================================================
XjPathList::~XjPathList() = default;

//==============================================================================
XjStringListWithStringPool::XjStringListWithStringPool(const XjStringListWithStringPool& other)
    : XjStringList()
{
    assign(other, true);
}

XjStringListWithStringPool& XjStringListWithStringPool::operator=(const XjStringListWithStringPool& other)
{
    if (this != &other) assign(other, true);
    return *this;
}

XjStringListWithStringPool::~XjStringListWithStringPool()
{
    XjStringListWithStringPool::removeAll();
}

void XjStringListWithStringPool::removeAll()
{
    XjStringPool& pool = XjStringPool::shared();
    for (int i = 0; i < count; ++i)
        pool.release(strings()[i]);
    // Bypasses the direct base's removeAll, which would delete strings the pool has just taken
    // back.
    XjDynArray::removeAll();
}

void XjStringListWithStringPool::add(const char* text)
{
    XjString* string = XjStringPool::shared().acquire();
    string->assign(text);
    appendOwned(string);
}

void XjStringListWithStringPool::addString(const XjString* string, bool copy)
{
    if (copy)
        add(string != nullptr ? string->getText() : nullptr);
    else
        addUniqueString(string, false);
}

// Ignores the loose flag and compares without case, so "Kit" in the list keeps "kit" out.
int XjStringListWithStringPool::addUniqueText(const char* text, bool)
{
    if (text == nullptr || indexOfText(text, true) >= 0) return 1;
    add(text);
    return 0;
}

int XjStringListWithStringPool::addUniqueString(const XjString* string, bool loose)
{
    return addUniqueText(string != nullptr ? string->getText() : nullptr, loose);
}
