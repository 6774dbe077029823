/*
 * Turns manifest text into range-checked entries. The file reader only loads the text and hands it
 * to the parser, which strips comments, reads the fields and checks them line by line before
 * appending an entry. Parsing stops at the first bad line and leaves the earlier entries in the
 * vector, so callers must test the result before using them.
 */
#include "tools/editor-images/ImageManifest.h"

#include "foundation/XjFileIO.h"

#include <cstdio>
#include <set>
#include <sstream>

namespace
{
std::vector<std::string> splitLabels(const std::string& text)
{
    std::vector<std::string> out;
    // Both an absent field and "-" mean no labels; otherwise empty pieces are kept, so "Or||Not"
    // gives "Or", "" and "Not".
    if (text.empty() || text == "-") return out;
    size_t start = 0;
    for (;;)
    {
        const size_t bar = text.find('|', start);
        out.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}
} // namespace

std::string ImageManifestEntry::memberName() const
{
    char name[32];
    // Pads to at least five digits: id 7 gives "bmp00007.png".
    std::snprintf(name, sizeof name, "bmp%05d.png", id);
    return name;
}

bool parseImageManifest(const std::string& text, std::vector<ImageManifestEntry>& entries, std::string& error)
{
    entries.clear();
    std::set<int> seen;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        ImageManifestEntry entry;
        if (!(fields >> entry.id))
        {
            // The failed read leaves fields unusable, so a fresh stream tells a blank line from a
            // bad one.
            std::string word;
            std::istringstream probe(line);
            if (!(probe >> word)) continue; // blank or comment only
            error = "line " + std::to_string(number) + ": no image number";
            return false;
        }
        std::string labels;
        if (!(fields >> entry.kind >> entry.width >> entry.height >> entry.frames))
        {
            error = "line " + std::to_string(number) + ": expected id kind width height frames";
            return false;
        }
        // Labels are optional, and cannot contain spaces because a second word is refused below.
        fields >> labels;
        std::string extra;
        if (fields >> extra)
        {
            error = "line " + std::to_string(number) + ": unexpected text \"" + extra + "\"";
            return false;
        }
        if (entry.id < 0 || entry.id > 99999 || entry.width < 1 || entry.width > 4000 || entry.height < 1 ||
            entry.height > 4000 || entry.frames < 1 || entry.frames > 200)
        {
            error = "line " + std::to_string(number) + ": number, size or frame count out of range";
            return false;
        }
        // The range check must come first: it caps the height at 2 * 4000 * 200 = 1600000, which
        // fits an int.
        if (entry.pixelHeight() > 32767)
        {
            error = "line " + std::to_string(number) + ": the strip is taller than 32767 pixels";
            return false;
        }
        if (!seen.insert(entry.id).second)
        {
            error =
                "line " + std::to_string(number) + ": image " + std::to_string(entry.id) + " listed twice";
            return false;
        }
        entry.labels = splitLabels(labels);
        entries.push_back(std::move(entry));
    }
    return true;
}

bool readImageManifest(const std::string& path, std::vector<ImageManifestEntry>& entries, std::string& error)
{
    std::string text;
    // On a read failure entries keeps its old contents, as only the parser clears it.
    if (!readWholeFile(path.c_str(), text))
    {
        error = "cannot read " + path;
        return false;
    }
    return parseImageManifest(text, entries, error);
}
