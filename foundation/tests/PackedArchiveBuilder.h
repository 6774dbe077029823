#pragma once

#include "TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

/**
    Packs a folder tree on disk into a packed archive file the way the content
    packer does: the table of contents lines, "</FileSystem>", then every file's
    bytes in table order. Written independently of the reader under test.
*/
class PackedArchiveBuilder
{
public:
    /** Packs folder into archivePath; returns the position T of the data area. */
    static size_t pack(const std::string& folder, const std::string& archivePath)
    {
        std::string table = "<FileSystem>\n";
        std::string data;
        addFolder(folder, table, data);
        table += "</FileSystem>\n";
        writeTestFile(archivePath, table + data);
        return table.size();
    }

    /** Escapes a name as a text attribute of the archive dialect. */
    static std::string escape(const std::string& text)
    {
        std::string out;
        for (char c : text)
        {
            if (c == '\n' || c == '\r' || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>')
                out += "&#" + std::to_string(static_cast<int>(c)) + ";";
            else
                out += c;
        }
        return out;
    }

private:
    static void addFolder(const std::filesystem::path& folder, std::string& table, std::string& data)
    {
        std::vector<std::filesystem::directory_entry> entries(std::filesystem::directory_iterator(folder),
                                                              {});
        std::sort(entries.begin(), entries.end());
        for (const auto& entry : entries)
        {
            const std::string name = escape(entry.path().filename().string());
            if (entry.is_directory())
            {
                table += "<DIR name=\"" + name + "\">\n";
                addFolder(entry.path(), table, data);
                table += "</DIR>\n";
                continue;
            }
            const std::string bytes = readTestFile(entry.path().string());
            table += "<FILE name=\"" + name + "\" offset=\"" + std::to_string(data.size()) + "\" size=\"" +
                     std::to_string(bytes.size()) + "\"/>\n";
            data += bytes;
        }
    }
};
