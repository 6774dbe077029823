#pragma once

// What a drag carries: a list of items, each a file path or a text. Drops
// from other programs arrive as a "text/uri-list"; fromUriList turns one into
// items (local "file:" URIs become file paths, anything else stays text).

#include <cstdint>
#include <string>
#include <vector>

class CDragContainer
{
public:
    /** Item types. */
    enum Type : int32_t
    {
        kFile = 0,
        kText,
        kUnknown = -1
    };

    struct Item
    {
        Type type = kUnknown;
        /** A file's path (UTF-8, "/" form) or the text. */
        std::string data;
    };

    CDragContainer() = default;
    explicit CDragContainer (std::vector<Item> itemsIn) : items (std::move (itemsIn)) {}

    void addFile (const std::string& path) { items.push_back ({ kFile, path }); }
    void addText (const std::string& text) { items.push_back ({ kText, text }); }

    int32_t getCount() const { return (int32_t) items.size(); }
    /** The item at index, null outside the range. */
    const Item* getItem (int32_t index) const;
    Type getType (int32_t index) const;
    /** The paths of the file items, in order. */
    std::vector<std::string> getFiles() const;

    /** Reads a "text/uri-list": one URI per line (CR LF or LF), "#" lines skipped; a "file:" URI
        with no host, "localhost" or this machine's name becomes a file item (percent escapes decoded; one that decodes
        to a NUL byte or to a relative path is refused as unknown), anything else a text item. */
    static CDragContainer fromUriList (const std::string& list);
    /** Writes the file items as a "text/uri-list" of "file://" URIs (CR LF after each). */
    std::string toUriList() const;

private:
    std::vector<Item> items;
};
