/*
 * Gives the index tests a throwaway library on disk and a second, independent way of reading it.
 * The fixture creates a fresh root for each test, objects are written through the archive writer,
 * and scan() finds them again with a directory walk and a regular expression, so expected values
 * never pass through the index under test. The remaining helpers turn index results into standard
 * containers that can be compared directly. The library path is set in SetUp, and writing and
 * scanning depend on it.
 */
#pragma once

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace indextest
{
namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

/** One object as a plain reading of its file finds it. */
struct ScannedObject
{
    std::string name;
    std::string folder;
    // Kept in file order with repeated names, so Mood=Warm;Mood=Dark; gives two pairs.
    Pairs ownPairs;
};

// Gives an empty string for a file that cannot be opened as well as for an empty one. Binary mode
// keeps line ends as they are stored.
inline std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** Splits plain attribute text (no escapes) at ';' and '='. */
inline Pairs splitPairs(const std::string& text)
{
    Pairs pairs;
    std::stringstream pieces(text);
    std::string piece;
    while (std::getline(pieces, piece, ';'))
    {
        const size_t equals = piece.find('=');
        // Pieces without '=' or with nothing after it are skipped: "Type=Pad;Mood=;" yields only
        // Type and Pad. The split is at the first '=', so later ones stay in the value.
        if (equals != std::string::npos && equals + 1 < piece.size())
            pairs.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
    }
    return pairs;
}

/** A library folder of multi documents below a fresh data folder. */
class IndexFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X characters in place, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/nimbra-index-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // These variables apply to the whole process; each SetUp overwrites them so that they
        // point below the current root.
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        library = root / "Multis" / "Core";
        fs::create_directories(library);
    }
    void TearDown() override
    {
        // The error_code overload does not throw, and a folder that a test has already removed is
        // no error.
        std::error_code error;
        fs::remove_all(root, error);
    }

    /** Writes a multi document through the archive writer, with its attribute text on "ENTRYDESCR". */
    void writeObject(const std::string& relative, const char* attributeText, const fs::path& base = {})
    {
        const fs::path path = (base.empty() ? library : base) / relative;
        fs::create_directories(path.parent_path());
        ObjectFileArchive archive(path.c_str());
        ArchiveElement writer;
        // A fatal assertion in a helper returns from the helper only; the test is marked as failed
        // but carries on.
        ASSERT_TRUE(archive.openForWrite(writer));
        writer.writeStart("ZuzavUvivur");
        writer.endStartTag();
        writer.writeStart("ENTRYDESCR");
        writer.writeAttribute("name", path.stem().c_str());
        // Null leaves the attribute out, while "" writes it with an empty value. Tests depend on
        // that difference.
        if (attributeText != nullptr) writer.writeAttribute("ATTRIB_VALUE_DATA", attributeText);
        writer.endStartTag();
        writer.writeEnd("ENTRYDESCR");
        writer.writeEnd("ZuzavUvivur");
        ASSERT_TRUE(archive.close());
    }

    /** A small library: nested folders, a file in the library folder, one of the wrong extension case. */
    void writeLibrary()
    {
        writeObject("Bass/Deep/Thick.mlt_nbr", "Type=Pad;Mood=Dark;");
        writeObject("Bass/Round.mlt_nbr", "Type=Bass;Mood=Warm;Mood=Dark;");
        writeObject("Keys/bright keys.mlt_nbr", "Type=Keys;Character=Glass Pads;");
        writeObject("Keys/Deep Bass.mlt_nbr", "Type=Bass;");
        writeObject("Bass Drop.mlt_nbr", "Type=FX;");
        writeObject("Keys/Plain.mlt_nbr", nullptr);
        writeObject("Keys/Odd.MLT_NBR", "Type=Pad;");
        const char* types[] = {"Pad", "Bass", "Lead", "Keys"};
        const char* moods[] = {"Dark", "Warm", "Bright"};
        // The cycles of 4 types and 3 moods meet in 12 combinations, each occurring twice. Item 7,
        // for example, gets Type=Keys, Mood=Warm and Rtng=3 and lands in Gen/G1. The folder
        // follows the same cycle as the mood, so all items in one folder share a mood.
        for (int i = 0; i < 24; ++i)
        {
            const std::string text = std::string("Type=") + types[i % 4] + ";Mood=" + moods[i % 3] +
                                     ";Rtng=" + std::to_string(i % 5 + 1) + ";";
            writeObject("Gen/G" + std::to_string(i % 3) + "/Item " + std::to_string(i) + ".mlt_nbr",
                        text.c_str());
        }
    }

    /** Every object of the extension below folder, read from its file text. */
    std::vector<ScannedObject> scan(const fs::path& folder, const std::string& extension) const
    {
        std::vector<ScannedObject> found;
        // Captures the raw text up to the next quote without decoding escapes, so scanned objects
        // need plain attribute text.
        const std::regex attributeText("ATTRIB_VALUE_DATA=\"([^\"]*)\"");
        for (const auto& item : fs::recursive_directory_iterator(folder))
        {
            // The comparison is case-sensitive, which leaves out Odd.MLT_NBR. It also passes over
            // mlt_nbr.index, whose extension is ".index".
            if (!item.is_regular_file() || item.path().extension() != "." + extension) continue;
            ScannedObject object{item.path().stem().string(), item.path().parent_path().string(), {}};
            std::smatch match;
            const std::string text = readText(item.path());
            if (std::regex_search(text, match, attributeText)) object.ownPairs = splitPairs(match[1]);
            found.push_back(object);
        }
        return found;
    }

    // Takes ownership of the index. A caller that keeps the raw pointer may use it only as long as
    // the project that receives the list lives. The list is filled by emplace_back because
    // unique_ptr cannot be copied out of an initializer list.
    static SimpleProjectObjectIndex::LibraryList single(SimpleLibraryObjectIndex* index)
    {
        SimpleProjectObjectIndex::LibraryList list;
        list.emplace_back(index);
        return list;
    }

    fs::path root;
    // A test may point this elsewhere before writing its objects; writeObject uses it whenever no
    // base is given.
    fs::path library;
};

/** Entry names a query delivers, in delivery order. */
class NameCollector : public ObjectIndexCallback
{
public:
    void entryFound(ArchiveElement& entry) override
    {
        XjString name;
        entry.getAttribute("NAME", name, "");
        names.emplace_back(name.getText());
    }
    std::vector<std::string> names;
};

// Works on its own copy, so the caller's delivery order is kept.
inline std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

inline Pairs pairsOf(const AttributeValueGroup& group)
{
    Pairs pairs;
    XjString name, value;
    // getAt returning false marks the end, so no count is needed. Order and repeated names are
    // preserved.
    for (int i = 0; group.getAt(i, &name, &value); ++i)
        pairs.emplace_back(name.getText(), value.getText());
    return pairs;
}
} // namespace indextest
