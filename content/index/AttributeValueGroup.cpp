/*
 * Keeps a list of name/value pairs and turns it into and out of three outer forms: the one-line
 * text, an archive element and a metadata text file. The pairs live in two parallel lists, so
 * every change here is made at the same index in both; count() looks at the names alone. The
 * archive step goes through toText and fromText, and the metadata import fills a temporary group
 * and hands back its text. Escaping happens just at that text border, so lookups compare plain
 * strings.
 */
#include "content/index/AttributeValueGroup.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjPath.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// Covers space and tab but not line ends, which fromText handles separately at the end of a value.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

/** Escapes the reserved characters of the text form: ';' as '^' first, then '=' as '~'. */
XjString escaped(const XjString& text)
{
    XjString out(text);
    out.encodeReservedChar(';', '^');
    out.encodeReservedChar('=', '~');
    return out;
}

// Must run on a name or value already cut out of the text: decoding earlier would bring back ';'
// and '=' characters that then split the pair in the wrong place.
void unescape(XjString& text)
{
    text.decodeReservedChar(';', '^');
    text.decodeReservedChar('=', '~');
}
} // namespace

void AttributeValueGroup::add(const char* name, const char* value, bool multiValued)
{
    // A pair with an empty half could not survive the text form, since fromText skips such pieces.
    if (name == nullptr || value == nullptr || *name == 0 || *value == 0) return;
    // A new single value goes to the end, not to the old place: with A=1;B=2, adding a=3 leaves
    // B=2;a=3.
    if (!multiValued)
        removeName(name);
    else if (indexOf(name, value) >= 0)
        return;
    names.add(name);
    values.add(value);
}

void AttributeValueGroup::removeName(const char* name)
{
    // Runs from the end, because each removal shifts the later pairs down by one and a forward
    // loop would step over the next pair.
    for (int i = count() - 1; i >= 0; --i)
        if (names.at(i)->compareNoCase(name) == 0) removeAt(i);
}

void AttributeValueGroup::removeAt(int index)
{
    if (index < 0 || index >= count()) return;
    names.removeAt(index);
    values.removeAt(index);
}

void AttributeValueGroup::clear()
{
    names.removeAll();
    values.removeAll();
}

bool AttributeValueGroup::getAt(int index, XjString* nameOut, XjString* valueOut) const
{
    // All checks come before the first copy, so on failure both out strings keep what they held.
    if (index < 0 || index >= count() || nameOut == nullptr || valueOut == nullptr) return false;
    *nameOut = *names.at(index);
    *valueOut = *values.at(index);
    return true;
}

int AttributeValueGroup::indexOf(const char* name, const char* value) const
{
    for (int i = 0; i < count(); ++i)
        if (names.at(i)->compareNoCase(name) == 0 && values.at(i)->compareNoCase(value) == 0) return i;
    return -1;
}

void AttributeValueGroup::toText(XjString& out, bool withLocation) const
{
    for (int i = 0; i < count(); ++i)
    {
        if (!withLocation && isLocationAttribute(names.at(i)->getText())) continue;
        // Each half is escaped before the real separators go in: name Key with value a=b;c becomes
        // Key=a~b^c;
        out.append(escaped(*names.at(i)));
        out.append("=");
        out.append(escaped(*values.at(i)));
        out.append(";");
    }
}

void AttributeValueGroup::fromText(const char* text, bool replaceAll)
{
    if (replaceAll)
        clear();
    else
        for (int i = count() - 1; i >= 0; --i)
            if (!isLocationAttribute(names.at(i)->getText())) removeAt(i);
    // Null text acts as an empty one: the old pairs are already gone by this point.
    if (text == nullptr) return;

    for (const char* piece = text; *piece != 0;)
    {
        const char* end = std::strchr(piece, ';');
        if (end == nullptr) end = piece + std::strlen(piece);
        const char* nameStart = piece;
        // Stepping on before the piece is checked lets each continue below move to the next piece.
        // Without a closing ';' the step lands on the terminator, which ends the loop.
        piece = *end == ';' ? end + 1 : end;

        while (nameStart < end && isBlank(*nameStart))
            ++nameStart;
        // The search is bounded by the piece, so in Solo;Type=Bass the first piece cannot take the
        // '=' of the second. The first '=' splits the pair; a later one stays in the value.
        const char* equals = static_cast<const char*>(std::memchr(nameStart, '=', end - nameStart));
        if (equals == nullptr || equals == nameStart) continue;
        const char* valueStart = equals + 1;
        while (valueStart < end && isBlank(*valueStart))
            ++valueStart;
        if (valueStart == end) continue;
        const char* valueEnd = end;
        // The value has at least one character here, so looking one back stays inside it. The
        // piece " Type= Lead " gives the name Type and the value Lead.
        if (valueEnd[-1] == ' ' || valueEnd[-1] == '\n' || valueEnd[-1] == '\r') --valueEnd;
        if (valueEnd == valueStart) continue;

        XjString name, value;
        name.appendN(nameStart, static_cast<int>(equals - nameStart));
        value.appendN(valueStart, static_cast<int>(valueEnd - valueStart));
        unescape(name);
        unescape(value);
        // Pairs go straight into the lists, so unlike add() this keeps duplicates and repeated
        // names as the text has them.
        names.add(name.getText());
        values.add(value.getText());
    }
}

bool AttributeValueGroup::isLocationAttribute(const char* name)
{
    if (name == nullptr) return false;
    // Library and Directory must match whole, while Category may stand anywhere in the name, so
    // SubCategory is a location name too.
    return strcasecmp(name, "Library") == 0 || strcasecmp(name, "Directory") == 0 ||
           strcasestr(name, "Category") != nullptr;
}

void AttributeValueGroup::remove(const XjString& name, const XjString* value)
{
    if (value != nullptr)
    {
        // An absent pair gives -1 here, which removeAt ignores.
        removeAt(indexOf(name.getText(), value->getText()));
        return;
    }
    for (int i = count() - 1; i >= 0; --i)
        if (names.at(i)->compare(name.getText()) == 0) removeAt(i);
}

bool AttributeValueGroup::contains(const char* name, const char* value) const
{
    if (name == nullptr) return false;
    for (int i = 0; i < count(); ++i)
        if (names.at(i)->compareNoCase(name) == 0 && (value == nullptr || values.at(i)->compareNoCase(value) == 0))
            return true;
    return false;
}

void AttributeValueGroup::getNames(XjStringList& out) const
{
    for (int i = 0; i < count(); ++i)
        out.addUniqueText(names.at(i)->getText(), false);
}

void AttributeValueGroup::getValues(const char* name, XjStringList& out) const
{
    if (name == nullptr) return;
    for (int i = 0; i < count(); ++i)
        if (names.at(i)->compareNoCase(name) == 0) out.addUniqueText(values.at(i)->getText(), false);
}

int AttributeValueGroup::getFirstValue(const char* name, XjString& value) const
{
    value = "";
    if (name == nullptr) return -1;
    for (int i = 0; i < count(); ++i)
        if (names.at(i)->compareNoCase(name) == 0)
        {
            value = *values.at(i);
            // The lookup lands on i itself, as no earlier pair has this name.
            return indexOf(name, value.getText());
        }
    return -1;
}

void AttributeValueGroup::sortByName()
{
    // A stable sort of the pair order by name gives each name's pairs in their old order.
    std::vector<int> order(static_cast<size_t>(count()));
    for (int i = 0; i < count(); ++i)
        order[static_cast<size_t>(i)] = i;
    // Indexes are sorted, not pairs: for the names B, a, b the order becomes 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b)
                     { return strcasecmp(names.at(a)->getText(), names.at(b)->getText()) < 0; });
    // The sorted pairs are copied out before clear(), which would otherwise drop the strings still
    // to be read through order.
    AttributeValueGroup sorted;
    for (int i : order)
    {
        sorted.names.add(names.at(i)->getText());
        sorted.values.add(values.at(i)->getText());
    }
    clear();
    for (int i = 0; i < sorted.count(); ++i)
    {
        names.add(sorted.names.at(i)->getText());
        values.add(sorted.values.at(i)->getText());
    }
}

void AttributeValueGroup::formatValues(const char* attribute, const char* label, XjString& out, bool upperCaseLabel,
                                       int ending, bool lastOnly) const
{
    // Collecting first means that the label is left out too when there is no value. For
    // Type=Bass;Type=Lead with label Type, upperCaseLabel and ending 1, the output is "TYPE: Bass,
    // Lead" and a line feed.
    XjStringList found;
    getValues(attribute, found);
    if (found.count == 0) return;
    if (label != nullptr && label[0] != 0)
    {
        std::string text(label);
        // toupper takes unsigned char values, so where char is signed a byte above 127 has to be
        // cast before the call.
        if (upperCaseLabel)
            for (char& c : text)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.append(text.c_str());
        out.append(": ");
    }
    // Last means last among the distinct values: a repeat counts at its first place, so Bass,
    // Lead, Bass shows Lead.
    if (lastOnly)
        out.append(found.at(found.count - 1)->getText());
    else
        for (int i = 0; i < found.count; ++i)
        {
            if (i > 0) out.append(", ");
            out.append(found.at(i)->getText());
        }
    if (ending == 1)
        out.append("\n");
    else if (ending == 0)
        out.append(", ");
}

bool AttributeValueGroup::writeMetadataText(const char* path)
{
    // The sort reorders this group itself, even when the file then cannot be opened.
    sortByName();
    std::FILE* file = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (file == nullptr) return false;
    bool written = true;
    // The print call stands before written in the condition, so after a failed line the later ones
    // are still tried and the failure is remembered.
    for (int i = 0; i < count(); ++i)
        if (!isLocationAttribute(names.at(i)->getText()))
            written = std::fprintf(file, "%s: %s\r", names.at(i)->getText(), values.at(i)->getText()) >= 0 && written;
    // Closing comes first so that it happens whatever the writes gave; it also flushes buffered
    // output, so its own failure counts.
    return std::fclose(file) == 0 && written;
}

void AttributeValueGroup::archiveAsElement(ArchiveElement& element, bool writing)
{
    if (writing)
    {
        XjString text;
        toText(text, false);
        element.writeStart("ATTRIB_VALUE_DATA");
        element.writeAttribute("ATTRIB_VALUE_DATA", text.getText());
        element.endStartTag();
        element.writeEnd("ATTRIB_VALUE_DATA");
        return;
    }
    XjString text;
    // Writing leaves location pairs out and reading replaces everything, so a round trip ends
    // without location pairs.
    if (element.getAttribute("ATTRIB_VALUE_DATA", text))
        fromText(text.getText(), true);
    else
        clear();
}

bool AttributeValueGroup::importMetadataText(const char* folder, XjString& out, const char* baseName, bool importSize)
{
    XjString first(baseName != nullptr ? baseName : "metadata");
    first.append(".txt");
    std::FILE* file = nullptr;
    for (const char* name : {first.getText(), "Metadata.txt", "metadata.txt"})
    {
        XjString path;
        joinPathInto(folder, path, name);
        if ((file = std::fopen(path.getText(), "rb")) != nullptr) break;
    }
    if (file == nullptr) return false;
    std::vector<char> data(10000, 0);
    // One byte of the buffer stays free for the terminator that strchr needs; a longer file is cut
    // without an error.
    const size_t length = std::fread(data.data(), 1, 9999, file);
    std::fclose(file);
    data[length] = 0;

    const char* text = data.data();
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) return false;
    AttributeValueGroup found;
    auto addPair = [&](const char* nameStart, const char* nameEnd, const char* valueStart, const char* valueEnd)
    {
        XjString name, value;
        name.appendN(nameStart, static_cast<int>(nameEnd - nameStart));
        value.appendN(valueStart, static_cast<int>(valueEnd - valueStart));
        if (name.compareNoCase("size") == 0 && !importSize) return;
        // Adding as multi-valued keeps a repeated name with different values and skips a pair with
        // an empty half.
        found.add(name.getText(), value.getText(), true);
    };
    const char* nameStart = text;
    const char* nameEnd = colon;
    const char* valueStart = colon + 1;
    // Null until a line end has followed the current name, so a ':' on the name's own line is
    // plain text: "Time: 10:30" stays one pair.
    const char* lineStart = nullptr;
    // For the lines "Author: Ann" and "Type: Bass", the second line's ':' closes Author with the
    // value " Ann" and opens Type. The blank after the colon stays in the value here; fromText
    // drops it when the text is parsed.
    for (const char* c = valueStart; c < text + length; ++c)
    {
        if (*c == '\n' || *c == '\r')
            lineStart = c + 1;
        else if (*c == ':' && lineStart != nullptr)
        {
            // A new "Name:" line ends the value before it, without up to six line ends.
            const char* valueEnd = lineStart;
            for (int k = 0; k < 6 && valueEnd > valueStart && (valueEnd[-1] == '\n' || valueEnd[-1] == '\r'); ++k)
                --valueEnd;
            addPair(nameStart, nameEnd, valueStart, valueEnd);
            nameStart = lineStart;
            nameEnd = c;
            valueStart = c + 1;
            lineStart = nullptr;
        }
    }
    // No later name closes the last pair, so its value runs to the end of the data, a final line
    // end included.
    addPair(nameStart, nameEnd, valueStart, text + length);
    found.toText(out, false);
    return true;
}

bool AttributeValueGroup::isHiddenAttributeName(const char* name, bool withOscType)
{
    if (name == nullptr) return false;
    static const char* const kHidden[] = {"size", "Cluster", "ReleaseIM", "Rtng", "Project", "LegatoIM",
                                          "PedalNoiseIM", "Image", "Specs", "url", "Featured", "Featured Order",
                                          "legal url", "Image artist", "image artist url", "Description", "Notes",
                                          "Keywords"};
    if (name[0] == '_' || isLocationAttribute(name)) return true;
    if (withOscType && strcasecmp(name, "Osc Type") == 0) return true;
    // Nine matching characters guarantee that index 9 is readable, and index 10 is read only after
    // a digit there. Sublayer_3 is hidden; Sublayer_7 and Sublayer_12 are not.
    if (strncasecmp(name, "Sublayer_", 9) == 0 && name[9] >= '1' && name[9] <= '6' && name[10] == 0) return true;
    return std::any_of(std::begin(kHidden), std::end(kHidden),
                       [name](const char* hidden) { return strcasecmp(name, hidden) == 0; });
}
