#include "content/index/AttributeValueGroup.h"

#include <cstring>
#include <strings.h>

namespace
{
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

void unescape(XjString& text)
{
    text.decodeReservedChar(';', '^');
    text.decodeReservedChar('=', '~');
}
} // namespace

void AttributeValueGroup::add(const char* name, const char* value, bool multiValued)
{
    if (name == nullptr || value == nullptr || *name == 0 || *value == 0) return;
    if (!multiValued)
        removeName(name);
    else if (indexOf(name, value) >= 0)
        return;
    names.add(name);
    values.add(value);
}

void AttributeValueGroup::removeName(const char* name)
{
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
    if (text == nullptr) return;

    for (const char* piece = text; *piece != 0;)
    {
        const char* end = std::strchr(piece, ';');
        if (end == nullptr) end = piece + std::strlen(piece);
        const char* nameStart = piece;
        piece = *end == ';' ? end + 1 : end;

        while (nameStart < end && isBlank(*nameStart))
            ++nameStart;
        const char* equals = static_cast<const char*>(std::memchr(nameStart, '=', end - nameStart));
        if (equals == nullptr || equals == nameStart) continue;
        const char* valueStart = equals + 1;
        while (valueStart < end && isBlank(*valueStart))
            ++valueStart;
        if (valueStart == end) continue;
        const char* valueEnd = end;
        if (valueEnd[-1] == ' ' || valueEnd[-1] == '\n' || valueEnd[-1] == '\r') --valueEnd;
        if (valueEnd == valueStart) continue;

        XjString name, value;
        name.appendN(nameStart, static_cast<int>(equals - nameStart));
        value.appendN(valueStart, static_cast<int>(valueEnd - valueStart));
        unescape(name);
        unescape(value);
        names.add(name.getText());
        values.add(value.getText());
    }
}

bool AttributeValueGroup::isLocationAttribute(const char* name)
{
    if (name == nullptr) return false;
    return strcasecmp(name, "Library") == 0 || strcasecmp(name, "Directory") == 0 ||
           strcasestr(name, "Category") != nullptr;
}
