/*
 * Writes XML text directly and reads it back through TinyXML. For writing, openForWrite gives a
 * cursor its output, and the caller must emit start tag, attributes, end of start tag, children
 * and end tag in that order; in file mode close then scans the result before it replaces the
 * stored file. For reading, the text is checked for nesting depth, parsed into a tree and walked
 * with nextChild from the document node down. Each cursor caches attribute look-ups for its
 * current node. The archive owns the tree, so cursors on it must not be used after close or
 * another read.
 */
#include "foundation/ObjectArchive.h"

#include "foundation/XjFileIO.h"
#include "foundation/CLocaleNumbers.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"

#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace
{
const char* const kDeclarationLine = "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n";
// Both header lines fall into the '?' and '!' branches of scanMarkup, so they do not count as
// elements when close looks for content.
const char* const kDocumentTypeLine = "<!DOCTYPE s1 SYSTEM \"sbk:/style/dtd/document.dtd\">\n";

TiXmlElement* elementOf(TiXmlNode* node)
{
    // ToElement gives null for a node that is no element, such as the document node a cursor holds
    // right after openForRead; attribute reads there find nothing.
    return node != nullptr ? node->ToElement() : nullptr;
}

/** Skips from text[i] past the first occurrence of terminator; returns the length when absent. */
size_t skipPast(const char* text, size_t length, size_t i, const char* terminator)
{
    const size_t n = std::strlen(terminator);
    for (; i + n <= length; ++i)
        if (std::memcmp(text + i, terminator, n) == 0) return i + n;
    // Returning length ends the caller's loop, so an unterminated comment or tag swallows the rest
    // of the text.
    return length;
}

/** What a scan of a document's markup found. */
struct MarkupScan
{
    // Once this is set the scan has stopped early: openAtEnd is still 0 and elements covers only
    // the tags up to that point.
    bool tooDeep = false;
    int openAtEnd = 0;
    int elements = 0;
};

/**
    Counts element nesting the way the parser reads: comments, CDATA,
    declarations and unknown tags are skipped; quoted attribute values are
    skipped inside tags; "/>" closes the element it opened. Where the count and
    the parser could disagree the count errs high, so the parser never recurses
    deeper than the limit.
*/
MarkupScan scanMarkup(const char* text, size_t length, int limit)
{
    MarkupScan scan;
    int depth = 0;
    size_t i = 0;
    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        const char next = i + 1 < length ? text[i + 1] : 0;
        if (next == '!' && i + 4 <= length && std::memcmp(text + i, "<!--", 4) == 0)
        {
            i = skipPast(text, length, i + 4, "-->");
        }
        else if (next == '!' && i + 9 <= length && std::memcmp(text + i, "<![CDATA[", 9) == 0)
        {
            i = skipPast(text, length, i + 9, "]]>");
        }
        else if (next == '!' || next == '?')
        {
            i = skipPast(text, length, i + 2, ">");
        }
        else if (next == '/')
        {
            // Held at 0, because a stray end tag that took the depth negative would let later
            // elements nest deeper than the limit unnoticed.
            depth = depth > 0 ? depth - 1 : 0;
            i = skipPast(text, length, i + 2, ">");
        }
        else
        {
            ++scan.elements;
            // The tag is counted before it is known to close itself, so with limit 200 even an
            // empty element inside 200 open ones is refused.
            if (++depth > limit)
            {
                scan.tooDeep = true;
                return scan;
            }
            char previous = 0;
            for (i += 1; i < length && text[i] != '>'; ++i)
            {
                if (text[i] == '"' || text[i] == '\'')
                {
                    const char quote = text[i];
                    for (++i; i < length && text[i] != quote; ++i)
                    {
                    }
                    // Remembering the quote and not the value's last character keeps a slash
                    // inside quotes from closing the element: <a b="/"> stays open, <a b="x"/>
                    // does not.
                    previous = quote;
                    continue;
                }
                previous = text[i];
            }
            if (i >= length)
                ++depth; // an unfinished tag leaves the document open
            else if (previous == '/')
                --depth;
            ++i;
        }
    }
    // For <a><b/></a> the depth goes 1, 2, 1, 0, leaving openAtEnd 0 with two elements.
    scan.openAtEnd = depth;
    return scan;
}

/** The value of a hexadecimal digit, or -1. */
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/** Reads a float attribute text: decimal with ".", eight hexadecimal digits, a NaN or an infinity as the C
    library names them ("nan", "-inf"), else 0. */
float parseFloatText(const char* text)
{
    // Eight hexadecimal digits are the bit pattern (they can also read as a huge decimal, "1e380000").
    uint32_t bits = 0;
    int digits = 0;
    // The terminator is no hexadecimal digit, so the loop stops at the end of a short text and
    // never reads beyond it.
    for (int digit = 0; digits < 8 && (digit = hexDigitValue(text[digits])) >= 0; ++digits)
        bits = (bits << 4) | static_cast<uint32_t>(digit);
    // text[8] may be read only because eight digits were found before it. "3f800000" passes and
    // becomes 1.0, while a ninth character sends the text on to the decimal reading.
    if (digits == 8 && text[8] == '\0')
    {
        float value;
        // Copying the bytes reinterprets the pattern without breaking the aliasing rules, as a
        // pointer cast would.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The point is what marks a decimal: "0.5" is read as a number, but "5" goes on to the last
    // line and gives 0.
    if (std::strchr(text, '.') != nullptr) return static_cast<float>(parseDoubleC(text));
    // A written NaN or infinity is no number: the reader takes it as absent, not as 0.
    const double word = parseDoubleC(text);
    return std::isnan(word) || std::isinf(word) ? static_cast<float>(word) : 0.0f;
}

// Prefixed writers and readers both build their names here, which keeps them matching: "osc" and
// "Gain" make "oscGain". A null part counts as empty.
std::string joined(const char* prefix, const char* name)
{
    return std::string(prefix != nullptr ? prefix : "") + (name != nullptr ? name : "");
}
} // namespace

uint32_t floatToBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

//==============================================================================
ArchiveElement::ArchiveElement() : name("", XjString::kSmallReserve) {}

// The caches are keyed by node address, and a later tree may reuse the address of a deleted one,
// so every key is cleared here. expectedAttribute and scansOfNode need no reset: with orderNode
// null, the next look-up sets both again.
void ArchiveElement::setNode(TiXmlNode* to)
{
    node = to;
    sortedAttributes.clear();
    indexedNode = nullptr;
    orderNode = nullptr;
    scannedNode = nullptr;
    fragmentAnswerCount = 0;
}

void ArchiveElement::put(const char* text)
{
    // A cursor with neither output drops the text silently.
    if (outputText != nullptr)
        outputText->append(text);
    else if (outputFile != nullptr)
        std::fputs(text, outputFile);
}

// Writes value as it stands, so text must be escaped beforehand, as writeAttribute does; numbers
// need no escaping. value must not be null.
void ArchiveElement::putAttribute(const char* attribute, const char* value)
{
    std::string piece = " ";
    piece += attribute != nullptr ? attribute : "";
    piece += "=\"";
    piece += value;
    piece += "\" ";
    put(piece.c_str());
}

void ArchiveElement::writeStart(const char* tag)
{
    std::string piece = "<";
    piece += tag != nullptr ? tag : "";
    piece += ' ';
    put(piece.c_str());
}

void ArchiveElement::writeAttribute(const char* attribute, const char* value)
{
    // A null value is written as an empty one, so a reader finds the attribute present and does
    // not fall back to its default.
    XjString text(value != nullptr ? value : "");
    std::unique_ptr<XjString> escaped(text.newXmlEscaped());
    putAttribute(attribute, escaped != nullptr ? escaped->getText() : text.getText());
}

void ArchiveElement::writeInt(const char* attribute, int value)
{
    putAttribute(attribute, std::to_string(value).c_str());
}

void ArchiveElement::writeFloat(const char* attribute, float value)
{
    // Always eight digits: a pattern with leading zeros would otherwise read back as 0.0.
    char digits[16];
    // 0.5 is written as "3f000000", and parseFloatText turns the eight digits back into the same
    // bits, so finite values return without rounding.
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(floatToBits(value)));
    putAttribute(attribute, digits);
}

void ArchiveElement::writeInt(const char* prefix, const char* attribute, int value)
{
    writeInt(joined(prefix, attribute).c_str(), value);
}

void ArchiveElement::writeFloat(const char* prefix, const char* attribute, float value)
{
    writeFloat(joined(prefix, attribute).c_str(), value);
}

void ArchiveElement::endStartTag()
{
    put(">\n");
}

void ArchiveElement::writeEnd(const char* tag)
{
    std::string piece = "</";
    piece += tag != nullptr ? tag : "";
    piece += ">\n ";
    put(piece.c_str());
}

//==============================================================================
bool ArchiveElement::nextChild(ArchiveElement& cursor) const
{
    TiXmlElement* child = nullptr;
    // The cursor's null node means "start at the first child". After a false return the node is
    // null again, so one more call would begin the children anew; loops must stop at the first
    // false. The cursor's name is left as it was in that case.
    if (cursor.node == nullptr)
        child = node != nullptr ? node->FirstChildElement() : nullptr;
    else
        child = cursor.node->NextSiblingElement();
    cursor.setNode(child);
    if (child == nullptr) return false;
    cursor.name = child->Value();
    return true;
}

const TiXmlAttribute* ArchiveElement::lookUpAttribute(const TiXmlElement& element,
                                                      const char* attribute) const
{
    // Readers mostly ask for the names in the order they were written: the attribute after the last one
    // found is tried first. Names are unique within an element (the parser refuses a repeated one), so
    // any way of finding a name finds the same attribute.
    if (orderNode != node)
    {
        // A new node starts in document order with no walks counted, so one element's misses never
        // bring on the index for the next.
        orderNode = node;
        expectedAttribute = element.FirstAttribute();
        scansOfNode = 0;
    }
    if (expectedAttribute != nullptr && std::strcmp(expectedAttribute->Name(), attribute) == 0)
        return expectedAttribute;
    // A few names out of order or absent are looked for along the attributes; an element asked for more of
    // them is given an index of its names when it has many.
    if (indexedNode != node && scansOfNode >= kScansBeforeIndex)
    {
        // Marked before counting, so an element with fewer than 16 attributes is counted once and
        // walked from then on, with sortedAttributes left empty.
        indexedNode = node;
        sortedAttributes.clear();
        size_t count = 0;
        for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next())
            ++count;
        if (count >= kIndexedAttributes)
        {
            sortedAttributes.reserve(count);
            for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next())
                sortedAttributes.push_back(a);
            std::sort(sortedAttributes.begin(), sortedAttributes.end(),
                      [](const TiXmlAttribute* x, const TiXmlAttribute* y)
                      { return std::strcmp(x->Name(), y->Name()) < 0; });
        }
    }
    if (indexedNode == node && !sortedAttributes.empty())
    {
        // The binary search depends on the same strcmp order that the sort used.
        const auto at = std::lower_bound(sortedAttributes.begin(), sortedAttributes.end(), attribute,
                                         [](const TiXmlAttribute* x, const char* name)
                                         { return std::strcmp(x->Name(), name) < 0; });
        return at != sortedAttributes.end() && std::strcmp((*at)->Name(), attribute) == 0 ? *at : nullptr;
    }
    // Counting stops at 8, so the counter cannot overflow on a small element that is walked for
    // every look-up.
    if (scansOfNode < kScansBeforeIndex) ++scansOfNode;
    // Starts at the expected attribute and then wraps round from the first, so a miss compares
    // each attribute once. After the last attribute was found, expectedAttribute is null and the
    // second loop covers them all.
    for (const TiXmlAttribute* a = expectedAttribute; a != nullptr; a = a->Next())
        if (std::strcmp(a->Name(), attribute) == 0) return a;
    for (const TiXmlAttribute* a = element.FirstAttribute(); a != expectedAttribute; a = a->Next())
        if (std::strcmp(a->Name(), attribute) == 0) return a;
    return nullptr;
}

bool ArchiveElement::findAttribute(const char* attribute, const char** outText, const char* def) const
{
    const TiXmlElement* element = elementOf(node);
    if (element != nullptr && attribute != nullptr)
        if (const TiXmlAttribute* found = lookUpAttribute(*element, attribute))
        {
            // Moves on only after a hit: an absent optional name leaves the position alone, and
            // the next name in written order is still found at the first comparison.
            expectedAttribute = found->Next();
            *outText = found->Value();
            return true;
        }
    // Without a default outText keeps its old value, which is why callers here set their pointer
    // to null and test the result.
    if (def != nullptr) *outText = def;
    return false;
}

bool ArchiveElement::hasAttributeNameContaining(const char* fragment) const
{
    const TiXmlElement* element = elementOf(node);
    if (element == nullptr || fragment == nullptr) return false;
    if (scannedNode != node)
    {
        scannedNode = node;
        fragmentAnswerCount = 0;
    }
    for (int i = 0; i < fragmentAnswerCount; ++i)
        if (std::strcmp(fragmentAnswers[i].fragment, fragment) == 0) return fragmentAnswers[i].found;
    bool found = false;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr && !found; a = a->Next())
        found = std::strstr(a->Name(), fragment) != nullptr;
    // A few short fragments are kept; any other is worked out each time.
    const size_t length = std::strlen(fragment);
    // The buffer holds 24 bytes, so fragments up to 23 characters fit with their terminator. After
    // four answers nothing is replaced, and further fragments search the attributes on every call.
    if (fragmentAnswerCount < kFragmentAnswers && length < sizeof(FragmentAnswer::fragment))
    {
        FragmentAnswer& answer = fragmentAnswers[fragmentAnswerCount++];
        std::memcpy(answer.fragment, fragment, length + 1);
        answer.found = found;
    }
    return found;
}

bool ArchiveElement::getAttribute(const char* attribute, XjString& out, const char* def) const
{
    const char* value = nullptr;
    if (findAttribute(attribute, &value))
    {
        size_t length = std::strlen(value);
        if (length <= kMaxTextLength)
        {
            out = value;
            return true;
        }
        // A text no reader needs so long is cut, at a character's start, so that what is kept saves again.
        length = kMaxTextLength;
        // value[length] is the first byte dropped. While it is a UTF-8 continuation byte the cut
        // moves back: for a two-byte character at 1023 and 1024 the length becomes 1023, and the
        // whole character goes.
        while (length > 0 && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80)
            --length;
        out = std::string(value, length).c_str();
        return true;
    }
    if (def != nullptr) out = def;
    return false;
}

bool ArchiveElement::getAttribute(const XjString& attribute, XjString& out, const char* def) const
{
    return getAttribute(attribute.getText(), out, def);
}

bool ArchiveElement::getFloat(const char* attribute, float& out) const
{
    const char* value = nullptr;
    if (!findAttribute(attribute, &value)) return false;
    // A NaN or an infinity is no value any reader can use: it counts as absent.
    const float parsed = parseFloatText(value);
    // Tested before out is assigned, so a refused value leaves the caller's number untouched and
    // the overload with a default can supply its own.
    if (!std::isfinite(parsed)) return false;
    out = parsed;
    return true;
}

bool ArchiveElement::getFloat(const char* attribute, float& out, float def) const
{
    if (getFloat(attribute, out)) return true;
    out = def;
    return false;
}

bool ArchiveElement::getFloat(const XjString& attribute, float& out, float def) const
{
    return getFloat(attribute.getText(), out, def);
}

bool ArchiveElement::getFloat(const char* prefix, const char* attribute, float& out) const
{
    return getFloat(joined(prefix, attribute).c_str(), out);
}

float ArchiveElement::getFloatOr(const char* attribute, float def) const
{
    float value = def;
    getFloat(attribute, value, def);
    return value;
}

bool ArchiveElement::getInt(const char* attribute, int& out) const
{
    const char* value = nullptr;
    if (!findAttribute(attribute, &value)) return false;
    // Presence alone decides the result: any text found returns true with whatever parseIntC makes
    // of it, and the default is used only for an absent attribute.
    out = parseIntC(value);
    return true;
}

bool ArchiveElement::getInt(const char* attribute, int& out, int def) const
{
    if (getInt(attribute, out)) return true;
    out = def;
    return false;
}

bool ArchiveElement::getInt(const XjString& attribute, int& out, int def) const
{
    return getInt(attribute.getText(), out, def);
}

bool ArchiveElement::getInt(const char* prefix, const char* attribute, int& out) const
{
    return getInt(joined(prefix, attribute).c_str(), out);
}

int ArchiveElement::getIntOr(const char* attribute, int def) const
{
    int value = def;
    getInt(attribute, value, def);
    return value;
}

bool ArchiveElement::getAttributeAt(int i, const char** outName, const char** outValue) const
{
    *outName = nullptr;
    *outValue = nullptr;
    TiXmlElement* element = elementOf(node);
    if (element == nullptr || i < 0) return false;
    // Each call walks from the first attribute, so reading all of them by index takes quadratic
    // time. The pointers handed out belong to the tree and end with it.
    const TiXmlAttribute* attribute = element->FirstAttribute();
    for (int k = 0; attribute != nullptr && k < i; ++k)
        attribute = attribute->Next();
    if (attribute == nullptr) return false;
    *outName = attribute->Name();
    *outValue = attribute->Value();
    return true;
}

bool ArchiveElement::getAttributeAt(int i, XjString& outName, XjString& outValue) const
{
    const char* attributeName = nullptr;
    const char* attributeValue = nullptr;
    const bool found = getAttributeAt(i, &attributeName, &attributeValue);
    outName = found ? attributeName : "";
    outValue = found ? attributeValue : "";
    return found;
}

int ArchiveElement::countChildren(const char* tag) const
{
    int n = 0;
    ArchiveElement child;
    // The fresh cursor starts at the first child. A null tag matches nothing and gives 0.
    while (nextChild(child))
        if (tag != nullptr && child.name.compare(tag) == 0) ++n;
    return n;
}

bool ArchiveElement::findElement(const char* tag, int& counter, int index, int targetDepth, int depth,
                                 ArchiveElement& out) const
{
    // Level 7 is the last one searched, which also bounds the recursion; a larger targetDepth
    // finds nothing.
    if (depth > 7 || tag == nullptr) return false;
    ArchiveElement child;
    while (nextChild(child))
    {
        if (depth == targetDepth)
        {
            if (child.name.compare(tag) == 0)
            {
                if (counter == index)
                {
                    out.setNode(child.node);
                    // setNode does not touch the name, so it has to be copied along with the node.
                    out.name = child.name;
                    return true;
                }
                // counter is shared by reference through the recursion, so matches are numbered
                // across parents: with two under the first parent, index 2 is the first match
                // under the second.
                ++counter;
            }
        }
        else if (depth < targetDepth && child.findElement(tag, counter, index, targetDepth, depth + 1, out))
        {
            return true;
        }
    }
    return false;
}

//==============================================================================
ObjectArchive::ObjectArchive(XjString* text) : memoryText(text) {}

ObjectArchive::~ObjectArchive()
{
    close();
}

bool ObjectArchive::beginFileWrite(ArchiveElement& element)
{
    // One file write at a time: a second start is refused until close has cleared file, which
    // protects the temporary file in progress.
    if (file != nullptr) return false;
    file = openTemporaryBeside(path.getText(), tempPath);
    if (file == nullptr) return false;
    std::fputs(kDeclarationLine, file);
    std::fputs(kDocumentTypeLine, file);
    element.outputFile = file;
    // put prefers the memory text, so a cursor used earlier in memory mode would otherwise keep
    // writing there and leave the file empty.
    element.outputText = nullptr;
    return true;
}

bool ObjectArchive::openForWrite(ArchiveElement& element)
{
    if (memoryText == nullptr) return beginFileWrite(element);
    // Memory mode writes no header lines. The cursor writes straight into the caller's string,
    // which must outlive the writing.
    memoryText->assign("");
    element.outputText = memoryText;
    element.outputFile = nullptr;
    return true;
}

TiXmlDocument* ObjectArchive::parseText(const char* text, size_t length, const char* documentName,
                                        XjString& error)
{
    if (text == nullptr || length == 0)
    {
        error = "empty document";
        return nullptr;
    }
    // Checked before parsing because TinyXML recurses for each nested element, and a deep enough
    // text would exhaust the stack.
    if (scanMarkup(text, length, kMaxDepth).tooDeep)
    {
        error = "elements nested too deeply";
        return nullptr;
    }
    // The parser reads a terminated text; a zero byte inside ends the document early.
    std::string terminated(text, length);
    auto document = std::make_unique<TiXmlDocument>(documentName != nullptr ? documentName : "doc");
    document->Parse(terminated.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (document->Error() || document->FirstChildElement() == nullptr)
    {
        // A text with only comments or a declaration parses without error but has no root, so it
        // is refused as well.
        error = document->Error() ? document->ErrorDesc() : "no element";
        return nullptr;
    }
    // Ownership passes to the caller: finishRead stores the pointer and deletes it later,
    // shareParse puts it in a unique_ptr.
    return document.release();
}

namespace
{
/** A shared parse: the document and the text it was parsed from live and go together. */
struct SharedParse
{
    // Kept so that later requests can be compared with it byte for byte.
    std::shared_ptr<const std::string> text;
    std::unique_ptr<TiXmlDocument> document;
};

/** The last shared parse while any reader holds it; owned, when given, is text itself as a string to keep. */
std::shared_ptr<TiXmlDocument> shareParse(const char* text, size_t length, std::shared_ptr<const std::string> owned,
                                          XjString& error)
{
    static std::mutex mutex;
    // Being weak, this does not keep the document alive: once the last reader lets go, the same
    // text is parsed again.
    static std::weak_ptr<SharedParse> last;
    // Held during the parse too, so a second thread asking for the same text waits and then shares
    // the result instead of parsing it again.
    const std::lock_guard<std::mutex> guard(mutex);
    if (std::shared_ptr<SharedParse> held = last.lock();
        held != nullptr && text != nullptr && held->text->size() == length &&
        (held->text->data() == text || std::memcmp(held->text->data(), text, length) == 0))
        return {held, held->document.get()};
    auto parsed = std::make_shared<SharedParse>();
    parsed->document.reset(ObjectArchive::parseText(text, length, "doc", error));
    // A failed parse leaves last as it was, so an earlier document can still be shared.
    if (parsed->document == nullptr) return nullptr;
    parsed->text = owned != nullptr ? std::move(owned) : std::make_shared<const std::string>(text, length);
    // Only the latest parse is remembered; readers of an earlier one keep theirs, but new requests
    // no longer find it.
    last = parsed;
    // The returned pointer addresses the document but owns the whole SharedParse, so text and
    // document are released together with the last reader.
    return {parsed, parsed->document.get()};
}
} // namespace

std::shared_ptr<TiXmlDocument> ObjectArchive::parseShared(const char* text, size_t length, XjString& error)
{
    return shareParse(text, length, nullptr, error);
}

std::shared_ptr<TiXmlDocument> ObjectArchive::parseShared(std::shared_ptr<const std::string> text, XjString& error)
{
    if (text == nullptr) return shareParse(nullptr, 0, nullptr, error);
    // Taken before the move, because the order in which arguments are evaluated is not fixed and a
    // moved-from text is null. The string itself stays alive in the owned parameter.
    const char* data = text->data();
    const size_t length = text->size();
    return shareParse(data, length, std::move(text), error);
}

bool ObjectArchive::finishRead(const char* text, size_t length, const char* documentName,
                               ArchiveElement& element)
{
    // A second read deletes the previous tree first, so cursors from the earlier read become
    // invalid even when the new text fails to parse.
    delete document;
    document = parseText(text, length, documentName, errorText);
    if (document == nullptr) return false;
    errorText = "";
    element.setNode(document);
    element.name = document->Value();
    return true;
}

bool ObjectArchive::openForRead(ArchiveElement& element)
{
    if (memoryText != nullptr)
        return finishRead(memoryText->getText(), memoryText->getLength(), "doc", element);

    std::string content;
    if (!readWholeFile(path.getText(), content))
    {
        errorText = "cannot read file";
        return false;
    }
    return finishRead(content.data(), content.size(), path.getText(), element);
}

bool ObjectArchive::close()
{
    // The completeness check concerns file mode only; after reading or in memory mode the result
    // is true.
    bool ok = true;
    if (file != nullptr)
    {
        // A document whose elements are not all closed was abandoned half way:
        // it must not replace the stored file.
        std::fflush(file);
        std::string written;
        // Reads the temporary file back by its path, which shows all that was written only because
        // the stream was flushed just before.
        readWholeFile(tempPath.getText(), written);
        // INT_MAX lifts the nesting limit, since a scan stopped early would report openAtEnd as 0
        // and look balanced.
        const MarkupScan scan = scanMarkup(written.data(), written.size(), INT_MAX);
        // A file with just the header lines is balanced too, so at least one element is required
        // before it may replace the stored one.
        if (scan.elements == 0 || scan.openAtEnd != 0)
        {
            // Closed before it is removed, as some systems refuse to delete an open file.
            std::fclose(file);
            std::remove(tempPath.getText());
            ok = false;
        }
        else
        {
            ok = finishTemporary(file, tempPath.getText(), path.getText());
        }
        // Lets a repeated close, such as the destructor's after an explicit one, pass this branch
        // by, and allows a new write to begin.
        file = nullptr;
    }
    delete document;
    document = nullptr;
    return ok;
}

const char* ObjectArchive::getErrorText() const
{
    return errorText.getText();
}

//==============================================================================
ObjectFileArchive::ObjectFileArchive(const char* p) : ObjectArchive(nullptr), filePath(p != nullptr ? p : "")
{
}

ObjectFileArchive::~ObjectFileArchive()
{
    // The base destructor calls close again, which then finds both file and document null and does
    // nothing.
    close();
}

bool ObjectFileArchive::openForWrite(ArchiveElement& element)
{
    // Has to be set before the base call, which places the temporary file beside path. close uses
    // path again as the target, so it must not change in between.
    path = filePath;
    return ObjectArchive::openForWrite(element);
}

bool ObjectFileArchive::openForRead(ArchiveElement& element)
{
    XjIFStream stream(filePath.getText());
    std::string content;
    // An empty file counts as unreadable here. On this return finishRead is not reached, so a tree
    // from an earlier read stays in place.
    if (!stream.isOpen() || !stream.readAllBytes(content) || content.empty())
    {
        errorText = "cannot read file";
        return false;
    }
    return finishRead(content.data(), content.size(), "doc", element);
}
