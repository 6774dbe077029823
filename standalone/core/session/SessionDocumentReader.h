#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/** One "BUS" of a node's saved layout: its position and its channel set text ("L R", "disabled"). */
struct SessionBus
{
    int index = 0;
    std::string layout;
};

/** One node of a session ("FILTER"), as read and checked. */
struct SessionFilter
{
    /** The node id; 0 when the document gives none (the graph then picks the next free id). */
    uint32_t uid = 0;
    double x = 0.0;
    double y = 0.0;
    double dpiAware = 0.0;
    /** Whether the node has a "PLUGIN" description; without one no processor can be made for it. */
    bool hasPlugin = false;
    /** The attributes of "PLUGIN" in document order, for the host's own description reader. */
    std::vector<std::pair<std::string, std::string>> pluginAttributes;
    std::string name;
    std::string format;
    /** Whether the description names the instrument's library (and not an internal type). */
    bool isInstrument = false;
    bool hasState = false;
    /** The decoded bytes of "STATE". */
    std::vector<uint8_t> state;
    bool hasLayout = false;
    bool hasInputs = false;
    bool hasOutputs = false;
    std::vector<SessionBus> inputs;
    std::vector<SessionBus> outputs;

    /** The attribute of "PLUGIN" of that name, empty when absent. */
    std::string getPluginAttribute(const std::string& attribute) const;
};

/** One "CONNECTION": source and destination node ids and channels (4096 the MIDI pin). */
struct SessionConnection
{
    uint32_t srcFilter = 0;
    int srcChannel = 0;
    uint32_t dstFilter = 0;
    int dstChannel = 0;
};

/** A session document as read and checked: nodes, connections, the device setup and the tempo. */
struct SessionDocument
{
    std::vector<SessionFilter> filters;
    std::vector<SessionConnection> connections;
    /** The "DEVICESETUP" element inside "DEVICESTATE" as XML text; empty when there is none. */
    std::string deviceSetupXml;
    bool hasTempo = false;
    /** The tempo, already clamped into kMinTempo..kMaxTempo. */
    double tempo = 0.0;
};

/**
    Reads the text of a session file ("SESSION" root) into a SessionDocument and
    checks it before the program changes anything: a document whose node names
    a plug-in other than the instrument's library or one of the internal types,
    whose saved state does not decode completely, or whose sizes are out of
    bounds is refused as a whole with a message. The tempo is clamped.

    The saved state is the processor's bytes in JUCE's own encoding: the byte
    count in decimal, a point, then six bits per character, least significant
    bits first, in the alphabet ".A-Za-z0-9+".
*/
class SessionDocumentReader
{
public:
    static constexpr double kMinTempo = 20.0;
    static constexpr double kMaxTempo = 300.0;
    /** Largest session file read, in bytes. */
    static constexpr size_t kMaxDocumentSize = 64u * 1024u * 1024u;
    /**
        Most markup ('<') in a document. Every element starts with one, so this also bounds the
        nesting that the parser follows by recursion.
    */
    static constexpr size_t kMaxMarkup = 4096;
    static constexpr size_t kMaxFilters = 64;
    static constexpr size_t kMaxConnections = 4096;
    /** Highest bus position a layout may name, plus one. */
    static constexpr int kMaxBuses = 32;

    /** The text of a document that is not XML or whose root is not "SESSION". */
    static const char* const kNotValidText;

    /**
        instrumentLibrary: the one plug-in library a session may name (format "VST");
        internalTypes: the names of the internal types (format "Internal").
    */
    SessionDocumentReader(std::string instrumentLibrary, std::vector<std::string> internalTypes);

    /** Reads and checks a document; false with getError() set and the document empty when it is refused. */
    bool read(const char* text, size_t size, SessionDocument& document);
    const std::string& getError() const { return error; }

    /** The tempo clamped into kMinTempo..kMaxTempo. */
    static double clampTempo(double tempo);
    /**
        Decodes JUCE's encoding of a byte block; false when the count is missing or too large,
        a character is outside the alphabet, or the characters end before the count is reached.
    */
    static bool decodeState(const std::string& text, std::vector<uint8_t>& bytes);

private:
    bool readInto(const char* text, size_t size, SessionDocument& document);
    bool fail(std::string text);

    std::string instrumentLibrary;
    std::vector<std::string> internalTypes;
    std::string error;
};
