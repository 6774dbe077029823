/*
 * Turns the XML text of a session into a SessionDocument, using TinyXML for the parsing. read
 * empties the document and the error, then readInto checks the size limits, parses, and collects
 * filters, connections, device setup and tempo in that order. Unreadable numbers mostly fall back
 * to 0, while a foreign plug-in, a damaged state, a bad bus index or too many elements end the
 * reading through fail. The caller then gets an empty document, not a partial one.
 */
#include "standalone/core/session/SessionDocumentReader.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{

// A character's position is its 6-bit value: '.' is 0, 'A' is 1 and '+' is 63.
const char kStateAlphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

/** Largest decoded state accepted, in bytes. */
constexpr size_t kMaxStateBytes = 48u * 1024u * 1024u;

const char* attributeOf(const TiXmlElement& element, const char* name)
{
    // A missing attribute reads as empty text, so callers can parse or compare the result without
    // a null check.
    const char* value = element.Attribute(name);
    return value != nullptr ? value : "";
}

const char* skipSpace(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    return text;
}

/** A decimal number in the C locale at the start of text (after white space); false when there is none. */
bool parseDouble(const char* text, double& value)
{
    const char* begin = skipSpace(text);
    // std::from_chars does not accept a leading plus sign.
    if (*begin == '+') ++begin;
    double parsed = 0.0;
    const auto result = std::from_chars(begin, begin + std::strlen(begin), parsed);
    // from_chars also reads "inf" and "nan", which the finite test turns away. Text after the
    // number is ignored, and value stays untouched on failure.
    if (result.ec != std::errc() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

/** A decimal integer at the start of text; false when there is none or it does not fit. */
bool parseInt(const char* text, long long& value)
{
    const char* begin = skipSpace(text);
    if (*begin == '+') ++begin;
    const auto result = std::from_chars(begin, begin + std::strlen(begin), value);
    return result.ec == std::errc();
}

int intAttribute(const TiXmlElement& element, const char* name)
{
    long long value = 0;
    // Missing, unreadable and out-of-range values all give 0, for example "2147483648", which is
    // one above the largest int.
    if (!parseInt(attributeOf(element, name), value) || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int>(value);
}

uint32_t nodeIdAttribute(const TiXmlElement& element, const char* name)
{
    long long value = 0;
    // Ids use the full unsigned 32-bit range: "4294967295" is kept, while "-1" and "4294967296"
    // give 0, the same as a missing id.
    if (!parseInt(attributeOf(element, name), value) || value < 0 || value > UINT32_MAX) return 0;
    return static_cast<uint32_t>(value);
}

double doubleAttribute(const TiXmlElement& element, const char* name)
{
    double value = 0.0;
    return parseDouble(attributeOf(element, name), value) ? value : 0.0;
}

/** The text of all text nodes directly inside element, joined. */
std::string textOf(const TiXmlElement& element)
{
    std::string text;
    // The text may be split over several nodes, for instance by a comment in the middle of it.
    for (const TiXmlNode* child = element.FirstChild(); child != nullptr; child = child->NextSibling())
        if (const TiXmlText* part = child->ToText()) text += part->Value();
    return text;
}

/** Reads the buses of "INPUTS" or "OUTPUTS"; false when a position is out of bounds. */
bool readBuses(const TiXmlElement& direction, std::vector<SessionBus>& buses)
{
    for (const TiXmlElement* bus = direction.FirstChildElement("BUS"); bus != nullptr;
         bus = bus->NextSiblingElement("BUS"))
    {
        SessionBus entry;
        entry.index = intAttribute(*bus, "index");
        // A bus without an index counts as index 0 and passes.
        if (entry.index < 0 || entry.index >= SessionDocumentReader::kMaxBuses) return false;
        entry.layout = attributeOf(*bus, "layout");
        buses.push_back(entry);
    }
    return true;
}

} // namespace

const char* const SessionDocumentReader::kNotValidText = "Not a valid session file";

std::string SessionFilter::getPluginAttribute(const std::string& attribute) const
{
    // The first match wins, and a missing attribute gives the same empty string as an empty one.
    for (const auto& [key, value] : pluginAttributes)
        if (key == attribute) return value;
    return {};
}

SessionDocumentReader::SessionDocumentReader(std::string library, std::vector<std::string> types)
    : instrumentLibrary(std::move(library)), internalTypes(std::move(types))
{
}

bool SessionDocumentReader::fail(std::string text)
{
    // Returning false lets callers report and leave in a single return statement.
    error = std::move(text);
    return false;
}

double SessionDocumentReader::clampTempo(double tempo)
{
    return std::clamp(tempo, kMinTempo, kMaxTempo);
}

// Decodes text made of a decimal byte count, a dot and 6-bit characters, lowest bits first. In
// "1.AA" the first 'A' gives 1 and the second adds 1 << 6, making 65, so the single byte is 0x41.
// "2.AA" fails because only one byte comes out, and "0." is a valid empty state.
bool SessionDocumentReader::decodeState(const std::string& text, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // The first dot ends the count; later dots are data characters of value 0.
    const size_t dot = text.find('.');
    if (dot == std::string::npos) return false;
    const char* begin = skipSpace(text.c_str());
    const char* countEnd = text.c_str() + dot;
    size_t count = 0;
    if (begin == countEnd) return false;
    const auto parsed = std::from_chars(begin, countEnd, count);
    // The number must run right up to the dot, so "12 .", "1x." and "-1." fail. The limit is
    // checked before reserve, so a huge count cannot ask for that much memory.
    if (parsed.ec != std::errc() || parsed.ptr != countEnd || count > kMaxStateBytes) return false;

    bytes.reserve(count);
    uint32_t bits = 0;
    int bitCount = 0;
    for (size_t i = dot + 1; i < text.size() && bytes.size() < count; ++i)
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        // strchr would match a zero character at the alphabet's terminator and yield 64, which is
        // no 6-bit value, so zero is ruled out first.
        const char* found = c != 0 ? std::strchr(kStateAlphabet, c) : nullptr;
        if (found == nullptr) return false;
        // At most 6 bits are waiting here, so the buffer never holds more than 12. Four characters
        // make three bytes: the waiting bits go 6, 4, 2, 0.
        bits |= static_cast<uint32_t>(found - kStateAlphabet) << bitCount;
        bitCount += 6;
        if (bitCount >= 8)
        {
            bytes.push_back(static_cast<uint8_t>(bits & 0xffu));
            bits >>= 8;
            bitCount -= 8;
        }
    }
    return bytes.size() == count;
}

bool SessionDocumentReader::read(const char* text, size_t size, SessionDocument& document)
{
    document = SessionDocument();
    error.clear();
    if (readInto(text, size, document)) return true;
    // A failure can come after some filters were stored, so they are discarded; the error text
    // stays for the caller.
    document = SessionDocument();
    return false;
}

bool SessionDocumentReader::readInto(const char* text, size_t size, SessionDocument& document)
{
    if (text == nullptr || size == 0 || size > kMaxDocumentSize) return fail(kNotValidText);
    // Every tag opens with '<', so this bounds their number before the parser builds any nodes.
    if (static_cast<size_t>(std::count(text, text + size, '<')) > kMaxMarkup) return fail(kNotValidText);

    // The parser reads a terminated text: a zero byte inside ends the document there. It steps over a
    // character's whole UTF-8 length, also from a lead byte at the very end, so zero bytes follow the
    // text for the longest step to land on.
    std::string terminated(text, size);
    terminated.append(8, '\0');
    auto xml = std::make_unique<TiXmlDocument>();
    xml->Parse(terminated.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = xml->Error() ? nullptr : xml->RootElement();
    if (root == nullptr || std::strcmp(root->Value(), "SESSION") != 0) return fail(kNotValidText);

    for (const TiXmlElement* element = root->FirstChildElement("FILTER"); element != nullptr;
         element = element->NextSiblingElement("FILTER"))
    {
        // Tested before adding, so exactly kMaxFilters filters are accepted and the next one
        // fails.
        if (document.filters.size() >= kMaxFilters) return fail("The session holds too many nodes.");
        SessionFilter filter;
        filter.uid = nodeIdAttribute(*element, "uid");
        filter.x = doubleAttribute(*element, "x");
        filter.y = doubleAttribute(*element, "y");
        filter.dpiAware = doubleAttribute(*element, "DPIAware");

        if (const TiXmlElement* plugin = element->FirstChildElement("PLUGIN"))
        {
            filter.hasPlugin = true;
            // All attributes are kept as text for getPluginAttribute, beside the few copied into
            // fields of their own.
            for (const TiXmlAttribute* a = plugin->FirstAttribute(); a != nullptr; a = a->Next())
                filter.pluginAttributes.emplace_back(a->Name(), a->Value());
            filter.name = attributeOf(*plugin, "name");
            filter.format = attributeOf(*plugin, "format");
            const std::string file = attributeOf(*plugin, "file");
            const bool internal = filter.format == "Internal"
                                  && std::find(internalTypes.begin(), internalTypes.end(), filter.name)
                                         != internalTypes.end();
            // The path must equal instrumentLibrary character for character. Without the empty
            // test, an unset library would match a plug-in that has no file attribute.
            filter.isInstrument = filter.format == "VST" && !instrumentLibrary.empty() && file == instrumentLibrary;
            // A document never makes the program load code of its choosing.
            if (!internal && !filter.isInstrument)
                return fail("The session names a plug-in that this program does not load: \"" + filter.name + "\" ("
                            + filter.format + (file.empty() ? std::string() : ", " + file) + ").");
        }

        if (const TiXmlElement* state = element->FirstChildElement("STATE"))
        {
            // The flag separates an empty saved state ("0.") from none at all. A STATE element
            // without text has no dot and counts as damaged.
            filter.hasState = true;
            if (!decodeState(textOf(*state), filter.state))
                return fail("The saved state of \"" + filter.name + "\" in the session is damaged.");
        }

        if (const TiXmlElement* layout = element->FirstChildElement("LAYOUT"))
        {
            filter.hasLayout = true;
            const TiXmlElement* inputs = layout->FirstChildElement("INPUTS");
            const TiXmlElement* outputs = layout->FirstChildElement("OUTPUTS");
            // These flags tell a direction that is absent from one that is present but lists no
            // buses.
            filter.hasInputs = inputs != nullptr;
            filter.hasOutputs = outputs != nullptr;
            if ((inputs != nullptr && !readBuses(*inputs, filter.inputs))
                || (outputs != nullptr && !readBuses(*outputs, filter.outputs)))
                return fail("The bus layout of \"" + filter.name + "\" in the session is damaged.");
        }
        document.filters.push_back(std::move(filter));
    }

    for (const TiXmlElement* element = root->FirstChildElement("CONNECTION"); element != nullptr;
         element = element->NextSiblingElement("CONNECTION"))
    {
        if (document.connections.size() >= kMaxConnections) return fail("The session holds too many connections.");
        SessionConnection connection;
        // Ids and channels are stored as read; they are not matched against the filters' uids
        // here.
        connection.srcFilter = nodeIdAttribute(*element, "srcFilter");
        connection.srcChannel = intAttribute(*element, "srcChannel");
        connection.dstFilter = nodeIdAttribute(*element, "dstFilter");
        connection.dstChannel = intAttribute(*element, "dstChannel");
        document.connections.push_back(connection);
    }

    if (const TiXmlElement* deviceState = root->FirstChildElement("DEVICESTATE"))
        if (const TiXmlElement* setup = deviceState->FirstChildElement("DEVICESETUP"))
        {
            // The setup is printed back to text because the parsed tree is gone once this method
            // returns.
            TiXmlPrinter printer;
            printer.SetIndent("");
            setup->Accept(&printer);
            document.deviceSetupXml = printer.CStr();
        }

    if (const TiXmlElement* parameters = root->FirstChildElement("HOSTPARAMETERS"))
    {
        double tempo = 0.0;
        // A missing or unreadable tempo is not an error: hasTempo just keeps its default. A
        // readable one outside the limits is moved to the nearest limit. The null test comes first
        // because parseDouble reads its text at once.
        if (parameters->Attribute("tempo") != nullptr && parseDouble(parameters->Attribute("tempo"), tempo))
        {
            document.hasTempo = true;
            document.tempo = clampTempo(tempo);
        }
    }
    return true;
}
