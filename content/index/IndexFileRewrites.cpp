/*
 * Edits attribute data in saved files by searching their text for known patterns instead of
 * building a document tree. Each edit reads the whole file into memory, assembles the new content
 * there and hands it to one atomic write. Replacing an object's text depends on the finder, whose
 * byte offsets say which stretch to swap.
 */
#include "content/index/IndexFileRewrites.h"

#include "foundation/XjFileIO.h"

#include <memory>
#include <sstream>
#include <string>

namespace
{
std::string escapedText(const char* text)
{
    XjString plain(text != nullptr ? text : "");
    std::unique_ptr<XjString> escaped(plain.newXmlEscaped());
    // Either text is copied into the returned std::string before the two local strings are
    // destroyed.
    return escaped != nullptr ? escaped->getText() : plain.getText();
}

bool holdsPair(const std::string& line, const std::string& attribute, const std::string& value)
{
    auto holds = [&](const std::string& key, const std::string& text)
    {
        // The closing quote is part of the search, so the value Bass does not select a line with
        // Bassoon.
        return line.find(key + "=\"" + text + "\"") != std::string::npos ||
               line.find(key + "='" + text + "'") != std::string::npos;
    };
    return holds("ATTR NAME", attribute) && holds("VALUE", value);
}
} // namespace

bool rewriteAttributeLines(const char* indexPath, const char* attribute, const XjStringList& oldValues,
                           const char* newValue)
{
    std::string content;
    if (indexPath == nullptr || attribute == nullptr || !readWholeFile(indexPath, content)) return false;
    std::string out;
    size_t lineStart = 0;
    while (lineStart < content.size())
    {
        size_t lineEnd = content.find('\n', lineStart);
        lineEnd = lineEnd == std::string::npos ? content.size() : lineEnd + 1;
        const std::string line = content.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd;
        // Decoding serves the comparison alone; lines not selected are copied from the raw text.
        XjString decoded(line.c_str());
        decoded.xmlUnescape();
        bool selected = false;
        for (int i = 0; i < oldValues.count && !selected; ++i)
            selected = holdsPair(decoded.getText(), attribute, oldValues.at(i)->getText());
        if (!selected)
            out += line;
        else if (newValue != nullptr)
            out +=
                " <ATTR NAME=\"" + escapedText(attribute) + "\" VALUE=\"" + escapedText(newValue) + "\" />\n";
    }
    return writeFileAtomically(indexPath, out.data(), out.size());
}

bool readAttributeTextFromFile(const char* path, XjString& text, int& start, int& end)
{
    std::string content;
    if (path == nullptr || !readWholeFile(path, content)) return false;
    // Only the head of a file is searched, as far as 100,000 bytes.
    content.resize(std::min<size_t>(content.size(), 100000));
    const std::string key = "ATTRIB_VALUE_DATA=\"";
    const size_t at = content.find(key);
    if (at == std::string::npos) return false;
    const size_t first = at + key.size();
    // An empty text is reported as an empty range: with start 40, end is 39, so a replacement cuts
    // nothing and inserts at 40.
    if (content.compare(first, 2, "\" ") == 0)
    {
        start = static_cast<int>(first);
        end = start - 1;
        text = "";
        return true;
    }
    // A quote before the closing pair means that the attribute ended without ';' and the match
    // belongs to something later.
    const size_t close = content.find(";\"", first);
    if (close == std::string::npos || content.find('"', first) < close) return false;
    // Offsets count the raw, still escaped bytes: A=1; found at 50 gives start 50 and end 53, the
    // ';' itself.
    start = static_cast<int>(first);
    end = static_cast<int>(close);
    text = content.substr(first, close + 1 - first).c_str();
    text.xmlUnescape();
    return true;
}

bool replaceAttributeTextInFile(const char* path, const char* newText)
{
    XjString old;
    int start = 0, end = 0;
    if (!readAttributeTextFromFile(path, old, start, end)) return false;
    std::string content;
    if (!readWholeFile(path, content)) return false;
    // The tail begins after the old ';', so newText has to bring its own.
    const std::string replaced = content.substr(0, static_cast<size_t>(start)) + escapedText(newText) +
                                 content.substr(static_cast<size_t>(end + 1));
    return writeFileAtomically(path, replaced.data(), replaced.size());
}
