/*
 * Tests the XML archive by writing documents, reading them back and comparing the results with
 * what TinyXML makes of the same text. An archive opened over a string or a file hands out an
 * ArchiveElement, which is the writing position in one mode and a cursor over elements in the
 * other. Node is the neutral form in between: randomTree builds one, writeNode sends it through
 * the archive, and fromCursor and fromTinyXml bring it back by separate routes. Further tests
 * cover number texts, look-ups, shared parses, and failures of input and files.
 */
#include "foundation/ObjectArchive.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
/** A plain tree, built and compared independently of the archive classes. */
struct Node
{
    std::string name;
    // A list and not a map, so that comparing two nodes also compares the order of their
    // attributes.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Node> children;
    bool operator==(const Node&) const = default;
};

// Attributes have to come before endStartTag and children after it; each child writes its own
// start and end between those of its parent.
void writeNode(ArchiveElement& out, const Node& node)
{
    out.writeStart(node.name.c_str());
    for (const auto& [k, v] : node.attributes)
        out.writeAttribute(k.c_str(), v.c_str());
    out.endStartTag();
    for (const Node& child : node.children)
        writeNode(out, child);
    out.writeEnd(node.name.c_str());
}

/** The tree as TinyXML itself reads it: the independent reader. */
Node fromTinyXml(const TiXmlElement* e)
{
    Node node{e->Value(), {}, {}};
    for (const TiXmlAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
        node.attributes.emplace_back(a->Name(), a->Value());
    // Steps over anything that is not an element, such as the line breaks the writer puts between
    // tags.
    for (const TiXmlElement* c = e->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        node.children.push_back(fromTinyXml(c));
    return node;
}

/** The tree as our cursor reads it. */
Node fromCursor(const ArchiveElement& e)
{
    Node node{e.name.getText(), {}, {}};
    XjString k;
    XjString v;
    for (int i = 0; e.getAttributeAt(i, k, v); ++i)
        node.attributes.emplace_back(k.getText(), v.getText());
    ArchiveElement child;
    // The same child goes into each call, which moves it on to the next sibling. The recursive
    // call uses a cursor of its own and so leaves this position alone.
    while (e.nextChild(child))
        node.children.push_back(fromCursor(child));
    return node;
}

// The C++ standard fixes the numbers mt19937 gives for a seed, and plain remainders are used in
// place of a distribution, so a seed stands for the same tree on each run and platform. A node has
// up to three attributes and up to three children.
Node randomTree(std::mt19937& rng, int depth)
{
    // Values that need escaping or could be altered on the way: quotes, brackets, line ends, tabs,
    // outer blanks, UTF-8 bytes, an empty text, and one that looks like a character reference and
    // has to come back as those characters, not as a bracket.
    static const char* const values[] = {"plain",   "a\"b&c", "<tag>",     "line\nfeed\r\n", "it's",
                                         "Grüße ✓", "",       "tab\there", "  spaced  ",     "&#60;literal"};
    Node node{"E" + std::to_string(rng() % 5), {}, {}};
    const int attributes = static_cast<int>(rng() % 4);
    for (int i = 0; i < attributes; ++i)
        node.attributes.emplace_back("k" + std::to_string(i), values[rng() % std::size(values)]);
    // At depth 0 no children are made, which ends the recursion.
    const int children = depth > 0 ? static_cast<int>(rng() % 4) : 0;
    for (int i = 0; i < children; ++i)
        node.children.push_back(randomTree(rng, depth - 1));
    return node;
}

std::string writeMemory(const Node& root)
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement out;
    EXPECT_TRUE(archive.openForWrite(out));
    writeNode(out, root);
    archive.close();
    return text.getText();
}

std::string floatText(float value)
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement out;
    archive.openForWrite(out);
    out.writeFloat("v", value);
    // Read while the archive is still open: in memory mode the text already holds the attribute.
    // For 1.0f it is 14 characters long, and 14 - 6 leaves the 8 digits from position 4 on.
    const std::string s = text.getText();
    return s.substr(4, s.size() - 6); // between ' v="' and '" '
}

/** Reads one attribute of the root element of a memory document. */
struct OneAttribute
{
    // Members are built in this order, so text exists before archive takes its address.
    XjString text;
    ObjectArchive archive{&text};
    ArchiveElement document;
    ArchiveElement root;
    explicit OneAttribute(const char* value)
    {
        // The value goes in unescaped, so it has to be text that may stand between double quotes
        // as it is. It is set before openForRead, which parses it.
        text = (std::string("<r v=\"") + value + "\" >\n</r>\n ").c_str();
        EXPECT_TRUE(archive.openForRead(document));
        EXPECT_TRUE(document.nextChild(root));
    }
};
} // namespace

TEST(ObjectArchive, WritesTheExactDialect)
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement out;
    ASSERT_TRUE(archive.openForWrite(out));
    out.writeStart("Root");
    out.writeAttribute("name", "a\"b&c");
    out.writeInt("n", -7);
    out.writeFloat("p", "f", 1.0f);
    out.endStartTag();
    out.writeStart("Empty");
    out.endStartTag();
    out.writeEnd("Empty");
    out.writeEnd("Root");
    archive.close();
    // Each attribute brings a blank on both sides, hence the double blanks between them; quotes
    // and ampersands become numeric references, 34 and 38 being their character codes.
    EXPECT_EQ("<Root  name=\"a&#34;b&#38;c\"  n=\"-7\"  pf=\"3f800000\" >\n<Empty >\n</Empty>\n </Root>\n ",
              std::string(text.getText()));
}

TEST(ObjectArchive, FileModeHasHeaderLinesAndLineFeeds)
{
    TempFolder temp;
    const std::string path = temp / "doc.xml";
    ObjectFileArchive archive(path.c_str());
    ArchiveElement out;
    ASSERT_TRUE(archive.openForWrite(out));
    out.writeStart("A");
    out.endStartTag();
    out.writeEnd("A");
    ASSERT_TRUE(archive.close());
    EXPECT_EQ("<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
              "<!DOCTYPE s1 SYSTEM \"sbk:/style/dtd/document.dtd\">\n"
              "<A >\n</A>\n ",
              readTestFile(path));
}

TEST(ObjectArchive, FloatsKeepEveryBitPattern)
{
    // Floats are written as the eight hex digits of their bits: 1.0f has sign 0, exponent field
    // 127 and no fraction, giving 3f800000, and the sign bit turns that into bf800000.
    EXPECT_EQ("3f800000", floatText(1.0f));
    EXPECT_EQ("bf800000", floatText(-1.0f));
    EXPECT_EQ("00000000", floatText(0.0f));
    EXPECT_EQ("00000001", floatText(std::nextafter(0.0f, 1.0f)));

    const float samples[] = {1.0f, -0.0f, 1e-30f, 1e-40f, 3.4028235e38f, -2.5e-29f, 0.1f};
    for (float v : samples)
    {
        OneAttribute read(floatText(v).c_str());
        float back = 123.0f;
        EXPECT_TRUE(read.root.getFloat("v", back));
        // Bits and not values are compared, because -0.0f equals 0.0f and a lost sign would pass.
        EXPECT_EQ(floatToBits(v), floatToBits(back)) << floatText(v);
    }
}

TEST(ObjectArchive, NaNsAndInfinitiesReadAsAbsent)
{
    // Both forms are covered: bit patterns with all exponent bits set, and words or decimals,
    // where 1e39. is past the largest float and turns infinite.
    for (const char* text : {"7fc00000", "ffc00001", "7f800000", "ff800000", "1e39.", "nan.", "-inf.", "nan", "-nan",
                             "NaN", "inf", "-inf", "infinity", "1e999"})
    {
        SCOPED_TRACE(text);
        OneAttribute read(text);
        float value = 123.0f;
        EXPECT_FALSE(read.root.getFloat("v", value));
        EXPECT_EQ(value, 123.0f);
        // The fallback is stored, yet the call still returns false, so a caller can tell a default
        // from a value that was read.
        EXPECT_FALSE(read.root.getFloat("v", value, 0.5f));
        EXPECT_EQ(value, 0.5f);
        EXPECT_EQ(read.root.getFloatOr("v", 0.25f), 0.25f);
    }
}

TEST(ObjectArchive, ReadsFloatAndIntTexts)
{
    // Eight hex digits are taken as bits, even when they look decimal, as in 12345678 and
    // 1e380000. Otherwise a point marks a decimal text, so 1 and 1e38 read as 0, while -1.5e2.
    // gives -150. The attribute exists, so the calls return true even for text that yields 0.
    const struct
    {
        const char* text;
        float value;
    } floats[] = {{"0.25", 0.25f}, {"1", 0.0f},          {"3F800000", 1.0f}, {"3f80000", 0.0f},
                  {"0", 0.0f},     {"-1.5e2.", -150.0f}, {"3g800000", 0.0f}, {"12345678", 5.6904566e-28f},
                  {"1e380000", 9.7408789e-21f}, {"1e38", 0.0f}};
    for (const auto& c : floats)
    {
        OneAttribute read(c.text);
        float v = 99.0f;
        EXPECT_TRUE(read.root.getFloat("v", v)) << c.text;
        EXPECT_EQ(c.value, v) << c.text;
    }
    // Reading skips leading blanks, takes a sign, stops at the first other character and holds at
    // the largest int on overflow.
    const struct
    {
        const char* text;
        int value;
    } ints[] = {{"-12abc", -12}, {"", 0}, {"  42", 42}, {"+7", 7}, {"x1", 0}, {"99999999999", 2147483647}};
    for (const auto& c : ints)
    {
        OneAttribute read(c.text);
        int v = 99;
        EXPECT_TRUE(read.root.getInt("v", v)) << c.text;
        EXPECT_EQ(c.value, v) << c.text;
    }

    OneAttribute read("1");
    float f = 5.0f;
    int i = 5;
    // Missing attributes follow one rule for floats, integers and strings: the call returns false,
    // and the variable changes only when a fallback is passed.
    EXPECT_FALSE(read.root.getFloat("missing", f));
    EXPECT_EQ(5.0f, f);
    EXPECT_FALSE(read.root.getFloat("missing", f, 2.0f));
    EXPECT_EQ(2.0f, f);
    EXPECT_FALSE(read.root.getInt("missing", i, 3));
    EXPECT_EQ(3, i);
    EXPECT_EQ(8, read.root.getIntOr("missing", 8));
    EXPECT_EQ(1, read.root.getIntOr("v", 8));
    XjString s("kept");
    EXPECT_FALSE(read.root.getAttribute("missing", s));
    EXPECT_STREQ("kept", s.getText());
    EXPECT_FALSE(read.root.getAttribute("missing", s, "fallback"));
    EXPECT_STREQ("fallback", s.getText());
}

TEST(ObjectArchive, OverLongTextsAreCutAtACharacter)
{
    const size_t limit = ArchiveElement::kMaxTextLength;
    const struct
    {
        std::string text;
        // Counted in bytes: text of exactly the limit stays whole, and the third case keeps limit
        // - 1 because its next character would need byte limit + 1.
        size_t kept;
    } cases[] = {{std::string(limit, 'a'), limit},
                 {std::string(5 * limit, 'b'), limit},
                 // A two-byte character across the limit is left out whole.
                 {std::string(limit - 1, 'c') + "\xc3\xa9" + "dd", limit - 1}};
    for (const auto& c : cases)
    {
        OneAttribute read(c.text.c_str());
        XjString out;
        EXPECT_TRUE(read.root.getAttribute("v", out));
        EXPECT_EQ(std::string(out.getText()), c.text.substr(0, c.kept));
    }
}

TEST(ObjectArchive, RoundTripsATableOfDocuments)
{
    std::mt19937 rng(20261213);
    for (int round = 0; round < 40; ++round)
    {
        const Node tree = randomTree(rng, 4);
        const std::string text = writeMemory(tree);
        ASSERT_EQ('<', text[0]);

        // The independent reader sees the tree that was written ...
        TiXmlDocument direct;
        direct.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        // fromTinyXml follows the root pointer without a check, so a failed parse has to stop the
        // test first.
        ASSERT_FALSE(direct.Error()) << direct.ErrorDesc() << "\n" << text;
        EXPECT_EQ(tree, fromTinyXml(direct.FirstChildElement()));

        // ... and so does our reader, with and without the header lines and with CRLF line ends.
        const std::string variants[] = {
            text,
            "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
            "<!DOCTYPE s1 SYSTEM \"sbk:/style/dtd/document.dtd\">\n" +
                text,
            [&]
            {
                // Turns each line feed into CR LF wherever it stands; values with line breaks of
                // their own still have to compare equal, so those must not depend on raw line
                // feeds in the text.
                std::string crlf;
                for (char c : text)
                    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                return crlf;
            }(),
        };
        for (const std::string& variant : variants)
        {
            XjString memory(variant.c_str());
            ObjectArchive archive(&memory);
            ArchiveElement document;
            ArchiveElement root;
            ASSERT_TRUE(archive.openForRead(document)) << archive.getErrorText();
            ASSERT_TRUE(document.nextChild(root));
            EXPECT_EQ(tree, fromCursor(root));
        }
    }
}

TEST(ObjectArchive, ReadsWhatTinyXmlWrites)
{
    std::mt19937 rng(7);
    const Node tree = randomTree(rng, 5);
    TiXmlDocument document;
    std::function<TiXmlElement*(const Node&)> build = [&](const Node& n)
    {
        // Ownership passes to the parent with LinkEndChild, and so up to document, which frees the
        // whole tree.
        auto* e = new TiXmlElement(n.name.c_str());
        for (const auto& [k, v] : n.attributes)
            e->SetAttribute(k.c_str(), v.c_str());
        for (const Node& c : n.children)
            e->LinkEndChild(build(c));
        return e;
    };
    document.LinkEndChild(build(tree));
    TiXmlPrinter printer;
    document.Accept(&printer);

    XjString memory(printer.CStr());
    ObjectArchive archive(&memory);
    ArchiveElement doc;
    ArchiveElement root;
    ASSERT_TRUE(archive.openForRead(doc));
    ASSERT_TRUE(doc.nextChild(root));
    EXPECT_EQ(tree, fromCursor(root));
}

TEST(ObjectArchive, LongValuesAreWrittenWholeInMemoryMode)
{
    const std::string longValue(10000, '<'); // 50000 bytes once escaped
    Node tree{"Chunk", {{"data", longValue}, {"after", "1"}}, {}};
    const std::string text = writeMemory(tree);
    TiXmlDocument direct;
    direct.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    ASSERT_FALSE(direct.Error());
    EXPECT_EQ(tree, fromTinyXml(direct.FirstChildElement()));
}

TEST(ObjectArchive, CursorQueries)
{
    // Three x elements exist, two directly under R and one inside y. One z lies two levels below
    // R's children (n is 0), the other one level below them (n is 1).
    XjString memory(
        "<R a=\"1\" b=\"two\" ><x ></x><y ><x ><z n=\"0\" ></z></x></y><x ><z n=\"1\" ></z></x></R>");
    ObjectArchive archive(&memory);
    ArchiveElement doc;
    ArchiveElement root;
    ASSERT_TRUE(archive.openForRead(doc));
    ASSERT_TRUE(doc.nextChild(root));
    EXPECT_STREQ("R", root.name.getText());

    // Direct children only, and names are compared with case.
    EXPECT_EQ(2, root.countChildren("x"));
    EXPECT_EQ(0, root.countChildren("X"));
    int counter = 0;
    ArchiveElement found;
    // The fourth argument picks the exact level, 0 being R's children: at level 1 the search
    // passes over the deeper z, which comes first in the text, and finds the one with n 1. counter
    // runs through the call, so it is reset before each search.
    ASSERT_TRUE(root.findElement("z", counter, 0, 1, 0, found));
    EXPECT_EQ(1, found.getIntOr("n", -1));
    counter = 0;
    ASSERT_TRUE(root.findElement("z", counter, 0, 2, 0, found));
    EXPECT_EQ(0, found.getIntOr("n", -1));
    counter = 0;
    ASSERT_TRUE(root.findElement("x", counter, 0, 1, 0, found)); // the x inside y
    EXPECT_EQ(1, found.countChildren("z"));
    counter = 0;
    // Index 5 asks for more matches than level 0 has; counter ends at the number seen.
    EXPECT_FALSE(root.findElement("x", counter, 5, 0, 0, found));
    EXPECT_EQ(2, counter);
    counter = 0;
    EXPECT_FALSE(root.findElement("z", counter, 0, 9, 8, found));

    const char* name = nullptr;
    const char* value = nullptr;
    ASSERT_TRUE(root.getAttributeAt(1, &name, &value));
    EXPECT_STREQ("b", name);
    EXPECT_STREQ("two", value);
    XjString n("x");
    XjString v("y");
    // Past the last attribute both strings are emptied, unlike getAttribute, which leaves its
    // target alone when the name is missing and no fallback is given.
    EXPECT_FALSE(root.getAttributeAt(2, n, v));
    EXPECT_STREQ("", n.getText());
    EXPECT_STREQ("", v.getText());

    ArchiveElement child;
    ASSERT_TRUE(root.nextChild(child));
    EXPECT_EQ(0, child.countChildren("z"));
    ArchiveElement none;
    EXPECT_FALSE(child.nextChild(none));
    EXPECT_EQ(nullptr, none.node);
}

/** Attribute look-ups in any order, through one cursor moved between elements, find what TinyXML finds. */
TEST(ObjectArchive, AttributeLookupsInAnyOrder)
{
    XjString memory("<R ");
    for (int i = 0; i < 40; ++i)
        memory.appendFormat("a%d=\"%d\" ", i, i);
    memory.append("><S a3=\"s3\" a39=\"s39\" ></S><T ></T>"
                  "<U u0=\"0\" u1=\"1\" u2=\"2\" u3=\"3\" u4=\"4\" ></U></R>");
    ObjectArchive archive(&memory);
    ArchiveElement doc;
    ArchiveElement root;
    ASSERT_TRUE(archive.openForRead(doc));
    ASSERT_TRUE(doc.nextChild(root));
    const TiXmlElement* tree = archive.document->FirstChildElement();

    // Four orders of asking: forward, backward, in steps of 7 and mixed with absent names. 7 and
    // 40 share no factor, so the steps 0, 7, 14, 21, 28, 35, 2 and on reach each name once.
    std::vector<std::string> orders[4];
    for (int i = 0; i < 40; ++i)
    {
        orders[0].push_back("a" + std::to_string(i));
        orders[1].push_back("a" + std::to_string(39 - i));
        orders[2].push_back("a" + std::to_string((i * 7) % 40));
        // Repeats, names absent and a prefix of present ones between present ones.
        orders[3].push_back(i % 3 == 0 ? "a" + std::to_string(i / 3) : (i % 3 == 1 ? "b" : "a"));
    }
    for (const auto& order : orders)
        for (const std::string& key : order)
        {
            const char* expected = tree->Attribute(key.c_str());
            const char* value = nullptr;
            EXPECT_EQ(expected != nullptr, root.findAttribute(key.c_str(), &value)) << key;
            EXPECT_STREQ(expected != nullptr ? expected : "", value != nullptr ? value : "") << key;
        }

    // The same cursor on the children: each reads its own attributes only.
    ArchiveElement child;
    EXPECT_EQ(39, root.getIntOr("a39", -1));
    ASSERT_TRUE(root.nextChild(child));
    int k = -1;
    // Asked again after child has moved, to show that the two cursors do not disturb each other.
    EXPECT_EQ(39, root.getIntOr("a39", -1));
    XjString text;
    EXPECT_TRUE(child.getAttribute("a39", text));
    EXPECT_STREQ("s39", text.getText());
    EXPECT_TRUE(child.getAttribute("a3", text));
    EXPECT_STREQ("s3", text.getText());
    // R has a4 but S does not, so a hit would come from the wrong element.
    EXPECT_FALSE(child.getInt("a4", k));
    ASSERT_TRUE(root.nextChild(child));
    EXPECT_FALSE(child.getAttribute("a3", text));
    EXPECT_FALSE(child.getAttribute("a39", text));

    // A small element is always walked: names asked after, before and between the last one found.
    ASSERT_TRUE(root.nextChild(child));
    const TiXmlElement* small = tree->FirstChildElement("U");
    ASSERT_NE(nullptr, small);
    for (const char* key : {"u2", "u3", "u0", "u4", "x", "u1", "u1", "u5", "u0", "", "u4", "u3", "u2"})
    {
        const char* expected = small->Attribute(key);
        const char* value = nullptr;
        EXPECT_EQ(expected != nullptr, child.findAttribute(key, &value)) << key;
        EXPECT_STREQ(expected != nullptr ? expected : "", value != nullptr ? value : "") << key;
    }
}

/** A name fragment is found in any attribute of the cursor's own element, and the answer follows the cursor. */
TEST(ObjectArchive, AttributeNameFragments)
{
    XjString memory("<R atune=\"1\" cut_Cstm_0_=\"2\" ><S PMidiLearnIDnum0=\"7\" ></S><T ></T></R>");
    ObjectArchive archive(&memory);
    ArchiveElement doc;
    ArchiveElement root;
    ASSERT_TRUE(archive.openForRead(doc));
    ASSERT_TRUE(doc.nextChild(root));
    // Cstm1 fails although Cstm is there: the fragment has to occur whole and unbroken in one
    // name.
    const struct
    {
        const char* fragment;
        bool inRoot, inS;
    } cases[] = {{"Cstm", true, false},          {"_Cstm_0_", true, false}, {"LearnIDnum", false, true},
                 {"tune", true, false},          {"Cstm1", false, false},   {"PMidiLearnIDnum0", false, true},
                 {"a-fragment-longer-than-kept", false, false}};
    // Asked twice: the kept answers agree with the first ones.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
            EXPECT_EQ(c.inRoot, root.hasAttributeNameContaining(c.fragment)) << c.fragment;

    ArchiveElement child;
    ASSERT_TRUE(root.nextChild(child));
    for (const auto& c : cases)
        EXPECT_EQ(c.inS, child.hasAttributeNameContaining(c.fragment)) << c.fragment;
    // The same cursor moved on to an element without attributes, and pointed straight at another node.
    ASSERT_TRUE(root.nextChild(child));
    for (const auto& c : cases)
        EXPECT_FALSE(child.hasAttributeNameContaining(c.fragment)) << c.fragment;
    // Sets the node without nextChild. T has just answered no for Cstm, so an answer kept without
    // regard to the node would be wrong here.
    child.node = root.node;
    EXPECT_TRUE(child.hasAttributeNameContaining("Cstm"));
    EXPECT_FALSE(child.hasAttributeNameContaining(nullptr));
    EXPECT_FALSE(ArchiveElement().hasAttributeNameContaining("Cstm"));
}

/** Readers of one text share one parse while any holds it; another text, or a changed one, is parsed anew. */
TEST(ObjectArchive, SharedParsesFollowTheText)
{
    // The two texts differ in one byte at equal length, so length alone cannot tell them apart.
    const std::string first = "<R a=\"1\" ></R>";
    const std::string changed = "<R a=\"2\" ></R>";
    XjString error;
    const auto valueOf = [](const std::shared_ptr<TiXmlDocument>& document)
    { return std::string(document->FirstChildElement()->Attribute("a")); };

    auto a = ObjectArchive::parseShared(first.data(), first.size(), error);
    auto b = ObjectArchive::parseShared(first.data(), first.size(), error);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a.get(), b.get());
    // The same length, other bytes: a document of its own.
    auto c = ObjectArchive::parseShared(changed.data(), changed.size(), error);
    ASSERT_NE(nullptr, c);
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ("1", valueOf(a));
    EXPECT_EQ("2", valueOf(c));
    // A prefix of the text is another text.
    EXPECT_EQ(nullptr, ObjectArchive::parseShared(first.data(), first.size() - 3, error));
    EXPECT_STRNE("", error.getText());
    EXPECT_EQ(nullptr, ObjectArchive::parseShared(nullptr, 0, error));
    // Held by its readers, the first document outlives the others' parses.
    EXPECT_EQ("1", valueOf(a));
    auto d = ObjectArchive::parseShared(first.data(), first.size(), error);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("1", valueOf(d));

    // A kept text parses as its bytes do: shared with the readers of the same bytes, whichever came first.
    auto kept = std::make_shared<const std::string>(changed);
    auto e = ObjectArchive::parseShared(kept, error);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ("2", valueOf(e));
    EXPECT_EQ(e.get(), ObjectArchive::parseShared(changed.data(), changed.size(), error).get());
    // With both holders gone no reader keeps that parse, so the next call has to produce a
    // document again. Its string is a fresh object with the same bytes, and the comparison after
    // it shows that the bytes, not the address of the string, decide.
    c.reset();
    e.reset();
    auto f = ObjectArchive::parseShared(std::make_shared<const std::string>(changed), error);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(f.get(), ObjectArchive::parseShared(kept, error).get());
    EXPECT_EQ(nullptr, ObjectArchive::parseShared(std::shared_ptr<const std::string>(), error));
    EXPECT_EQ(nullptr, ObjectArchive::parseShared(std::make_shared<const std::string>("<R"), error));
}

TEST(ObjectArchive, BadInputFailsCleanly)
{
    const std::string deep = std::string(100000, '<') + "a>";
    // TinyXML goes one call deeper for each open element, so very deep input has to end in a false
    // return before the stack runs out.
    std::string nested;
    for (int i = 0; i < 5000; ++i)
        nested += "<a >";
    // The quoted /> does not close the element: a scan for nesting that ignores quotes would take
    // each of these as closed and miss the depth.
    std::string selfClosingTrick;
    for (int i = 0; i < 5000; ++i)
        selfClosingTrick += "<a x=\"/>\">";
    // Some entries have no broken tag but also no root element, such as a lone comment or
    // declaration; these count as failures too.
    const std::string bad[] = {
        "",
        "   \n  ",
        "<",
        "<a",
        "<a b=\"1\"",
        "<a b=\"1\" >\n",
        "<a >\n</b>\n",
        "<a b=1 c=\"2\">",
        "<a b=\"x\"y\" ></a>",
        "no markup at all",
        "<!-- only a comment -->",
        "<?xml version=\"1.0\"?>",
        deep,
        nested,
        selfClosingTrick,
    };
    for (const std::string& text : bad)
    {
        XjString memory(text.c_str());
        ObjectArchive archive(&memory);
        ArchiveElement doc;
        EXPECT_FALSE(archive.openForRead(doc)) << text.substr(0, 40);
        EXPECT_STRNE("", archive.getErrorText());
    }

    std::string fine;
    for (int i = 0; i < 150; ++i)
        fine += "<a >";
    for (int i = 0; i < 150; ++i)
        fine += "</a>";
    XjString memory(fine.c_str());
    ObjectArchive archive(&memory);
    ArchiveElement doc;
    EXPECT_TRUE(archive.openForRead(doc));
}

TEST(ObjectArchive, FailedWriteKeepsTheOldFile)
{
    TempFolder temp;
    const std::string path = temp / "doc.xml";
    writeTestFile(path, "old document");

    {
        // While a document is being written the old file is untouched.
        ObjectFileArchive archive(path.c_str());
        ArchiveElement out;
        ASSERT_TRUE(archive.openForWrite(out));
        out.writeStart("New");
        // New output stays out of this file until close, which is what lets a failed write leave
        // the old document whole.
        EXPECT_EQ("old document", readTestFile(path));
        out.endStartTag();
        out.writeEnd("New");
        EXPECT_TRUE(archive.close());
        EXPECT_EQ("<New >\n</New>\n ", readTestFile(path).substr(readTestFile(path).find("<New")));
    }

    {
        // A document abandoned half way (an element left open) does not replace the file.
        ObjectFileArchive archive(path.c_str());
        ArchiveElement out;
        ASSERT_TRUE(archive.openForWrite(out));
        out.writeStart("Patch");
        out.endStartTag();
        out.writeStart("Layer");
        out.endStartTag();
        out.writeEnd("Layer");
        EXPECT_FALSE(archive.close());
        EXPECT_NE(std::string::npos, readTestFile(path).find("<New >"));
    }
    {
        // close is not called here: the destructor ends the write and must not put an empty
        // document in place of the file.
        ObjectFileArchive archive(path.c_str());
        ArchiveElement out;
        ASSERT_TRUE(archive.openForWrite(out)); // nothing written at all
    }
    EXPECT_NE(std::string::npos, readTestFile(path).find("<New >"));

    // A folder in the file's place cannot be replaced: close fails, the folder stays, no temporary is left.
    const std::string folderPath = temp / "folder.xml";
    std::filesystem::create_directory(folderPath);
    ObjectFileArchive archive(folderPath.c_str());
    ArchiveElement out;
    ASSERT_TRUE(archive.openForWrite(out));
    out.writeStart("X");
    EXPECT_FALSE(archive.close());
    EXPECT_TRUE(std::filesystem::is_directory(folderPath));
    // doc.xml and folder.xml make two; a leftover temporary would be a third.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path()))
        ++files;
    EXPECT_EQ(2, files);

    // Without the parent folder the open itself fails, and the folder is not created.
    ObjectFileArchive missing((temp / "nowhere/doc.xml").c_str());
    EXPECT_FALSE(missing.openForWrite(out));
    ArchiveElement doc;
    EXPECT_FALSE(missing.openForRead(doc));
    EXPECT_FALSE(std::filesystem::exists(temp / "nowhere"));
}

TEST(ObjectArchive, FileModeReadsAndWritesAFile)
{
    TempFolder temp;
    const std::string path = temp / "tree.xml";
    std::mt19937 rng(99);
    const Node tree = randomTree(rng, 4);
    {
        ObjectFileArchive archive(path.c_str());
        ArchiveElement out;
        ASSERT_TRUE(archive.openForWrite(out));
        writeNode(out, tree);
    } // the destructor finishes the file

    TiXmlDocument direct(path.c_str());
    ASSERT_TRUE(direct.LoadFile(TIXML_ENCODING_LEGACY));
    EXPECT_EQ(tree, fromTinyXml(direct.FirstChildElement()));

    // Reads the same file in two ways: through the file archive, and through a plain archive with
    // no string whose path is set before opening.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::unique_ptr<ObjectArchive> archive;
        if (pass == 0)
        {
            archive = std::make_unique<ObjectFileArchive>(path.c_str());
        }
        else
        {
            archive = std::make_unique<ObjectArchive>(nullptr);
            archive->path = path.c_str();
        }
        ArchiveElement doc;
        ArchiveElement root;
        ASSERT_TRUE(archive->openForRead(doc));
        ASSERT_TRUE(doc.nextChild(root));
        EXPECT_EQ(tree, fromCursor(root));
    }
}
