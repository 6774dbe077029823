// The session document reader: a document the program wrote is read back in full; hostile or damaged
// documents are refused with their reason before anything changes, and the tempo is clamped.

#include "standalone/core/session/SessionDocumentReader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The "another format" case below spells this path out again, so both must stay equal. Otherwise
// that case would be refused for its path and no longer show that the format alone is enough.
const char* const kLibrary = "/opt/instrument/Nimbra.so";

// The internal types here have to cover the names used in the accepted documents ("MIDI Learn",
// "Studio EQ"). "Shell" is left out on purpose, because a case below needs a name that the reader
// does not know.
SessionDocumentReader makeReader()
{
    return SessionDocumentReader(kLibrary, {"Audio Output", "MIDI Input", "Studio EQ", "MIDI Learn", "Metronome"});
}

// Both arguments go into the XML as they are, without escaping, so a caller must pass text free of
// markup characters. The empty INPUTS element gives a layout whose inputs are present but hold no
// bus, which differs from a node without a layout.
std::string instrumentFilter(const std::string& file, const std::string& state)
{
    return "<FILTER uid=\"5\" x=\"0.44\" y=\"0.32\" DPIAware=\"\">\r\n"
           "  <PLUGIN name=\"Nimbra\" format=\"VST\" file=\"" + file + "\" uid=\"4b737472\"/>\r\n"
           "  <STATE>" + state + "</STATE>\r\n"
           "  <LAYOUT><INPUTS/><OUTPUTS><BUS index=\"0\" layout=\"L R\"/><BUS index=\"1\" layout=\"L R\"/></OUTPUTS></LAYOUT>\r\n"
           "</FILTER>\r\n";
}

// The declaration and the root tag with their line ends take 51 characters. The "cut off" case
// depends on this: its first 90 characters end inside the attribute name DPIAware of the node's
// opening tag.
std::string session(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SESSION>\r\n" + body + "</SESSION>\r\n";
}

// Builds a new reader for each document, so no message from an earlier one can show up. The error
// is copied out because the reader ends with this function.
bool read(const std::string& text, SessionDocument& document, std::string& error)
{
    SessionDocumentReader reader = makeReader();
    const bool ok = reader.read(text.data(), text.size(), document);
    error = reader.getError();
    return ok;
}

} // namespace

TEST(SessionDocumentReader, ReadsEveryPartOfAWrittenSession)
{
    // "3.AHv...." is the three bytes 1, 2, 3: six bits a character, least significant first
    // (0x030201 gives 1 'A', 8 'H', 48 'v', then zeros '.'); characters past the count are padding.
    const std::string text = session(
        instrumentFilter(kLibrary, "3.AHv....")
        + "<FILTER uid=\"8\" x=\"0.351\" y=\"0.223\"><PLUGIN name=\"MIDI Learn\" format=\"Internal\"/>"
          "<STATE>0.</STATE><LAYOUT><INPUTS><BUS index=\"0\" layout=\"disabled\"/></INPUTS><OUTPUTS/></LAYOUT></FILTER>\r\n"
          "<FILTER x=\"0.1\"><PLUGIN name=\"Studio EQ\" format=\"Internal\"/></FILTER>\r\n"
          "<CONNECTION srcFilter=\"8\" srcChannel=\"4096\" dstFilter=\"5\" dstChannel=\"4096\"/>\r\n"
          "<CONNECTION srcFilter=\"5\" dstFilter=\"3\" dstChannel=\"1\"/>\r\n"
          "<DEVICESTATE><DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"A &amp; B\"/></DEVICESTATE>\r\n"
          "<HOSTPARAMETERS tempo=\"97.5\"/>\r\n");
    SessionDocument document;
    std::string error;
    // The lines below index into the vectors, so the test has to end here when the document is
    // refused.
    ASSERT_TRUE(read(text, document, error)) << error;

    ASSERT_EQ(document.filters.size(), 3u);
    const SessionFilter& instrument = document.filters[0];
    EXPECT_EQ(instrument.uid, 5u);
    EXPECT_DOUBLE_EQ(instrument.x, 0.44);
    EXPECT_DOUBLE_EQ(instrument.y, 0.32);
    EXPECT_TRUE(instrument.isInstrument);
    EXPECT_EQ(instrument.name, "Nimbra");
    // This "uid" belongs to the PLUGIN element and is kept as text. The node's own id is the 5
    // from the FILTER element.
    EXPECT_EQ(instrument.getPluginAttribute("uid"), "4b737472");
    EXPECT_EQ(instrument.state, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(instrument.hasInputs);
    EXPECT_TRUE(instrument.inputs.empty());
    ASSERT_EQ(instrument.outputs.size(), 2u);
    EXPECT_EQ(instrument.outputs[1].index, 1);
    EXPECT_EQ(instrument.outputs[1].layout, "L R");

    const SessionFilter& learn = document.filters[1];
    EXPECT_FALSE(learn.isInstrument);
    // "0." is a complete state of no bytes: it counts as present although the vector is empty. The
    // third node, which has no STATE element, must give false instead.
    EXPECT_TRUE(learn.hasState);
    EXPECT_TRUE(learn.state.empty());
    ASSERT_EQ(learn.inputs.size(), 1u);
    EXPECT_EQ(learn.inputs[0].layout, "disabled");
    // Without "uid" the graph picks the next free id.
    EXPECT_EQ(document.filters[2].uid, 0u);
    EXPECT_FALSE(document.filters[2].hasState);
    EXPECT_FALSE(document.filters[2].hasLayout);

    ASSERT_EQ(document.connections.size(), 2u);
    EXPECT_EQ(document.connections[0].srcChannel, 4096);
    EXPECT_EQ(document.connections[1].srcChannel, 0); // missing: 0
    EXPECT_EQ(document.connections[1].dstChannel, 1);
    // The setup is checked by fragments, not as a whole string, so spacing and layout of the XML
    // may differ. The ampersand must still be escaped, or the text could not be parsed as XML
    // again.
    EXPECT_NE(document.deviceSetupXml.find("<DEVICESETUP"), std::string::npos);
    EXPECT_NE(document.deviceSetupXml.find("A &amp; B"), std::string::npos);
    EXPECT_TRUE(document.hasTempo);
    EXPECT_DOUBLE_EQ(document.tempo, 97.5);
}

TEST(SessionDocumentReader, RefusesHostileAndDamagedDocuments)
{
    // With the root this makes 100001 opening brackets against the 4096 that the header allows, so
    // a parser that followed them by recursion would go 100001 levels deep.
    std::string deep = "<SESSION>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // 65 nodes are one more than kMaxFilters. They bring only 195 '<' characters, far below
    // kMaxMarkup, so it is the node limit that has to refuse the document, with its own message.
    std::string tooManyNodes;
    for (int i = 0; i < 65; ++i)
        tooManyNodes += "<FILTER><PLUGIN name=\"Studio EQ\" format=\"Internal\"/></FILTER>";

    // The reason is a fragment that the message must contain, so wording around it may change
    // without breaking a case.
    struct Case
    {
        const char* what;
        std::string text;
        const char* reason;
    };
    // Each state case breaks one rule of the encoding. In the truncated one, seven characters
    // carry 42 bits, which is five whole bytes where the count promises 100. The two bus cases lie
    // on either side of the allowed positions 0 to 31.
    const Case cases[] = {
        {"empty", "", "Not a valid session file"},
        {"not XML", "hello", "Not a valid session file"},
        {"another root", "<PROPERTIES><SESSION/></PROPERTIES>", "Not a valid session file"},
        {"cut off", session(instrumentFilter(kLibrary, "0.")).substr(0, 90), "Not a valid session file"},
        {"nested 100000 deep", deep, "Not a valid session file"},
        {"another library", session(instrumentFilter("/tmp/evil.so", "0.")), "/tmp/evil.so"},
        {"the library without its path", session(instrumentFilter("", "0.")), "does not load"},
        {"another format",
         session("<FILTER uid=\"9\"><PLUGIN name=\"Nimbra\" format=\"VST3\" file=\"/opt/instrument/Nimbra.so\"/></FILTER>"),
         "does not load"},
        {"an unknown internal type", session("<FILTER><PLUGIN name=\"Shell\" format=\"Internal\"/></FILTER>"), "\"Shell\""},
        {"truncated state", session(instrumentFilter(kLibrary, "100.AHv....")), "state of \"Nimbra\" in the session is damaged"},
        {"state without count", session(instrumentFilter(kLibrary, "AHv....")), "damaged"},
        {"state with a foreign character", session(instrumentFilter(kLibrary, "3.AH*v....")), "damaged"},
        {"state of a negative count", session(instrumentFilter(kLibrary, "-3.AHv....")), "damaged"},
        {"state of an enormous count", session(instrumentFilter(kLibrary, "99999999999999.AHv")), "damaged"},
        {"bus far out", session("<FILTER><PLUGIN name=\"Studio EQ\" format=\"Internal\"/><LAYOUT><INPUTS>"
                                "<BUS index=\"1000000000\" layout=\"L R\"/></INPUTS></LAYOUT></FILTER>"),
         "bus layout of \"Studio EQ\""},
        {"negative bus", session("<FILTER><PLUGIN name=\"Studio EQ\" format=\"Internal\"/><LAYOUT><OUTPUTS>"
                                 "<BUS index=\"-1\"/></OUTPUTS></LAYOUT></FILTER>"),
         "bus layout"},
        {"too many nodes", session(tooManyNodes), "too many nodes"},
        // Found by the fuzzer: the parser stepped a whole UTF-8 length from the last lead byte, past
        // the end of the text.
        {"ends inside a UTF-8 character",
         "<" + std::string(117, '\x91') + ">\r\n  <CNE\xcf" "N\xc3" "TION srcFilter=\"3\"/>METER src\xf2\n",
         "Not a valid session file"},
    };
    for (const Case& c : cases)
    {
        SessionDocument document;
        std::string error;
        EXPECT_FALSE(read(c.text, document, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // A refusal has to leave nothing behind, including nodes that were in order before the
        // damaged part was met.
        EXPECT_TRUE(document.filters.empty()) << c.what;
    }
}

TEST(SessionDocumentReader, ClampsTheTempoAndIgnoresOneThatIsNoNumber)
{
    // The expected value is compared only when a tempo is present; the 0.0 in the other rows is a
    // filler.
    struct Case
    {
        const char* tempo;
        bool present;
        double expected;
    };
    // A number out of range is pulled to the nearer limit, so -120 becomes 20, and 300 passes
    // unchanged as the limit itself. "nan" and "inf" are spellings that strtod accepts as numbers,
    // yet they must count as no tempo.
    const Case cases[] = {
        {"5000", true, 300.0}, {"5", true, 20.0}, {"-120", true, 20.0}, {"300", true, 300.0},
        {"120.5", true, 120.5}, {" 90", true, 90.0}, {"abc", false, 0.0}, {"nan", false, 0.0},
        {"inf", false, 0.0},    {"", false, 0.0},
    };
    for (const Case& c : cases)
    {
        SessionDocument document;
        std::string error;
        // An unusable tempo does not refuse the session: the document is still read, and only
        // hasTempo tells the difference.
        ASSERT_TRUE(read(session(std::string("<HOSTPARAMETERS tempo=\"") + c.tempo + "\"/>"), document, error)) << error;
        EXPECT_EQ(document.hasTempo, c.present) << c.tempo;
        if (c.present)
        {
            EXPECT_DOUBLE_EQ(document.tempo, c.expected) << c.tempo;
        }
    }
    SessionDocument document;
    std::string error;
    ASSERT_TRUE(read(session("<HOSTPARAMETERS/>"), document, error));
    EXPECT_FALSE(document.hasTempo);
}

TEST(SessionDocumentReader, NestingUpToTheMarkupLimitParsesWithoutExhaustingTheStack)
{
    std::string text = "<SESSION>";
    // Counting starts at 1 because the root already holds one '<'. The 4095 added here bring the
    // total to exactly 4096, the deepest nesting that the limit lets through to the parser.
    for (size_t i = 1; i < SessionDocumentReader::kMaxMarkup; ++i)
        text += "<a>";
    SessionDocument document;
    std::string error;
    EXPECT_FALSE(read(text, document, error)); // never closed
    EXPECT_EQ(error, "Not a valid session file");
}
