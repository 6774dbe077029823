/*
 * Turns uri-list text into drag items and file items back into such text. Reading cuts the list
 * into lines and tries each as a local file URI, which means checking the scheme, then the host,
 * then decoding the escapes and requiring an absolute path. Lines that fail this are still kept,
 * as unknown or text items, so a drop loses only blank and comment lines. Writing escapes paths
 * byte by byte, in a form the reader decodes again.
 */
#include "platform/gui/CDragContainer.h"

#include <cctype>

#include <unistd.h>

namespace
{
int hexValue (char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/** Decodes percent escapes; false for a broken escape or an escaped NUL. */
bool percentDecode (const std::string& in, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i)
    {
        // A NUL byte would end the path early wherever it is used: written raw or escaped, it is refused.
        if (in[i] == '\0')
            return false;
        if (in[i] != '%')
        {
            out += in[i];
            continue;
        }
        // Two digits must follow the sign: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41"
        // has size 3 and goes on.
        if (i + 2 >= in.size())
            return false;
        const int hi = hexValue (in[i + 1]), lo = hexValue (in[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return false;
        out += (char) (hi * 16 + lo);
        // Skips both digits, so decoded output is not scanned again: "%2541" gives "%41", not "A".
        i += 2;
    }
    return true;
}

/** This machine's name, which some programs write as the host of their local file URIs. */
std::string thisHostName()
{
    char name[256] = {};
    // Leaving out the last byte keeps the zero from the initialiser there, so a name cut to fit
    // still ends.
    if (gethostname (name, sizeof (name) - 1) != 0)
        return {};
    return name;
}

/** The path of a local "file:" URI; false for other URIs. */
bool localPathOf (const std::string& uri, std::string& path)
{
    if (uri.size() < 5)
        return false;
    std::string scheme = uri.substr (0, 5);
    for (auto& c : scheme)
        c = (char) std::tolower ((unsigned char) c);
    if (scheme != "file:")
        return false;
    std::string rest = uri.substr (5);
    if (rest.rfind ("//", 0) == 0)
    {
        // The search starts after the two slashes. For "//localhost/tmp" the slash is at 11 and
        // the host is the 9 characters from 2; for "///tmp" it is at 2 and the host is empty.
        const size_t slash = rest.find ('/', 2);
        const std::string host = rest.substr (2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (! host.empty() && host != "localhost" && host != thisHostName())
            return false;
        rest = slash == std::string::npos ? std::string() : rest.substr (slash);
    }
    // The test for a leading slash comes after decoding, so it judges the path that callers will
    // receive.
    return percentDecode (rest, path) && ! path.empty() && path[0] == '/';
}
} // namespace

const CDragContainer::Item* CDragContainer::getItem (int32_t index) const
{
    return index >= 0 && index < getCount() ? &items[(size_t) index] : nullptr;
}

CDragContainer::Type CDragContainer::getType (int32_t index) const
{
    const Item* item = getItem (index);
    return item != nullptr ? item->type : kUnknown;
}

std::vector<std::string> CDragContainer::getFiles() const
{
    std::vector<std::string> files;
    for (const auto& item : items)
        if (item.type == kFile)
            files.push_back (item.data);
    return files;
}

CDragContainer CDragContainer::fromUriList (const std::string& list)
{
    CDragContainer drag;
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find ('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr (start, end - start);
        start = end + 1;
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string path;
        if (localPathOf (line, path))
            drag.addFile (path);
        else if (line.rfind ("file:", 0) == 0)
            drag.items.push_back ({ kUnknown, line });
        else
            drag.addText (line);
    }
    return drag;
}

std::string CDragContainer::toUriList() const
{
    static const char* hex = "0123456789ABCDEF";
    std::string list;
    for (const auto& item : items)
    {
        if (item.type != kFile)
            continue;
        list += "file://";
        // The bytes must be unsigned: a negative char would be invalid for isalnum and would index
        // outside hex. Byte 0xC3 becomes "%C3".
        for (unsigned char c : item.data)
        {
            if (std::isalnum (c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
                list += (char) c;
            else
            {
                list += '%';
                list += hex[c >> 4];
                list += hex[c & 15];
            }
        }
        list += "\r\n";
    }
    return list;
}
