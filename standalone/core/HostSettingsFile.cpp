#include "standalone/core/HostSettingsFile.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string_view>

namespace
{
/**
    Whether XML text holds a processing instruction past the declaration at its
    start. JUCE's XML reader never ends on one that text follows inside an
    element, and nothing the program writes holds one: such a text is not read.
*/
bool holdsLaterProcessingInstruction(std::string_view text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && text.substr(start, 3) == "\xEF\xBB\xBF")
        start = text.find_first_not_of(" \t\r\n", start + 3);
    if (start == std::string_view::npos) return false;
    size_t from = start;
    if (text.substr(start, 2) == "<?")
    {
        const size_t end = text.find("?>", start + 2);
        if (end == std::string_view::npos) return false;
        from = end + 2;
    }
    return text.find("<?", from) != std::string_view::npos;
}

/**
    Whether an element below element holds text followed by an element: JUCE writes
    such an element, when it writes one on a single line (as it does with each value
    it reads), through a null line ending. Nothing the program writes holds one.
*/
bool holdsTextBeforeElement(const juce::XmlElement& element)
{
    bool text = false;
    for (const auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
            text = true;
        else if (text || holdsTextBeforeElement(*child))
            return true;
    }
    return false;
}

/** Whether JUCE's reader can walk bytes as UTF-8: on a broken sequence it reads past the end of the text. */
bool walkableUtf8(const char* bytes, size_t size)
{
    return juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(std::min<size_t>(size, INT_MAX)));
}

/** Deepest nesting of elements the program writes or reads with room to spare. */
constexpr int kMaxElementDepth = 256;

/**
    Whether elements in XML text nest deeper than kMaxElementDepth. JUCE's reader descends one call per
    level, so a deep enough text overflows the stack. Start tags (quoted attribute values skipped) open a
    level and end tags close one; comments, CDATA sections, declarations and processing instructions are
    passed over. An unclosed start tag still counts, as the reader descends into it.
*/
bool nestsTooDeep(std::string_view text)
{
    int depth = 0;
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1))
    {
        const std::string_view rest = text.substr(i);
        size_t end = std::string_view::npos;
        if (rest.starts_with("<!--"))
            end = text.find("-->", i + 4);
        else if (rest.starts_with("<![CDATA["))
            end = text.find("]]>", i + 9);
        else if (rest.starts_with("<?") || rest.starts_with("<!"))
            end = text.find('>', i + 2);
        else if (rest.starts_with("</"))
        {
            depth = std::max(0, depth - 1);
            end = text.find('>', i + 2);
        }
        else
        {
            char quote = 0;
            for (end = i + 1; end < text.size(); ++end)
            {
                const char c = text[end];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (end >= text.size() || text[end - 1] != '/')
                if (++depth > kMaxElementDepth) return true;
            if (end >= text.size()) return false;
        }
        if (end == std::string_view::npos) return false;
        i = end;
    }
    return false;
}

/** Whether XML text holds what JUCE's XML code must not be given (see the functions above). */
bool unsafeXml(const juce::String& text)
{
    const std::string_view bytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (!walkableUtf8(bytes.data(), bytes.size()) || holdsLaterProcessingInstruction(bytes) || nestsTooDeep(bytes))
        return true;
    const std::unique_ptr<juce::XmlElement> document = juce::parseXML(text);
    return document != nullptr && holdsTextBeforeElement(*document);
}

/**
    Whether the settings file must not be given to JUCE's reader. The reader reads
    a file's bytes as they are (as text when they start with a UTF-16 mark): both
    are looked at, and the file is parsed as the reader parses it.
*/
bool unsafeToRead(const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.existsAsFile() || !file.loadFileAsData(block)) return false;
    const std::string_view bytes(static_cast<const char*>(block.getData()), block.getSize());
    const bool utf16 = bytes.size() >= 2
                       && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(bytes.data())
                           || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(bytes.data()));
    if (!utf16 && !walkableUtf8(bytes.data(), bytes.size())) return true;
    if (holdsLaterProcessingInstruction(bytes) || nestsTooDeep(bytes) || unsafeXml(file.loadFileAsString())) return true;
    const std::unique_ptr<juce::XmlElement> document = juce::parseXML(file);
    return document != nullptr && holdsTextBeforeElement(*document);
}

/** Whether a value that the program reads as XML must not be given to JUCE's reader. */
bool holdsUnsafeXmlValue(juce::PropertiesFile& settings)
{
    for (const juce::String& value : settings.getAllProperties().getAllValues())
        if (value.trimStart().startsWithChar('<') && unsafeXml(value)) return true;
    return false;
}
} // namespace

juce::PropertiesFile::Options HostSettingsFile::createOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Nimbra";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Preferences";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

juce::String HostSettingsFile::getDamagedTitle()
{
    return "Settings file damaged";
}

juce::String HostSettingsFile::open(juce::ApplicationProperties& properties)
{
    auto options = createOptions();
    properties.setStorageParameters(options);
    const juce::File file = options.getDefaultFile();
    // A file the reader must not see is judged before it is opened; its values after.
    bool unsafe = unsafeToRead(file);
    if (!unsafe)
    {
        juce::PropertiesFile* settings = properties.getUserSettings();
        if (settings == nullptr) return {};
        unsafe = settings->isValidFile() && holdsUnsafeXmlValue(*settings);
        if (settings->isValidFile() && !unsafe) return {};
    }

    const juce::File kept = file.getSiblingFile(file.getFileName() + ".damaged").getNonexistentSibling(false);
    juce::String message = "The settings file\n" + file.getFullPathName() + "\ncould not be read.\n\n";
    if (file.moveFileTo(kept))
    {
        // Opened afresh: nothing read from the damaged file stays.
        properties.closeFiles();
        properties.setStorageParameters(options);
        properties.getUserSettings();
        message << "It has been kept as\n" << kept.getFullPathName() << "\nand the program starts with its default settings.";
    }
    else
    {
        // Left in place, it must not be replaced by this run's settings; what the reader must not see is
        // not read either (the settings are then looked for in a folder that does not exist).
        options.doNotSave = true;
        if (unsafe)
            options.folderName = file.getParentDirectory().getNonexistentChildFile("unread", "", false).getFullPathName();
        // Reopened with these options: the file opened before would still save on its own.
        properties.closeFiles();
        properties.setStorageParameters(options);
        properties.getUserSettings();
        message << "It has been left as it is, and no settings are saved until it is repaired or removed.";
    }
    return message;
}

juce::String HostSettingsFile::getSaveFailedTitle()
{
    return "Settings not saved";
}

juce::String HostSettingsFile::save(juce::ApplicationProperties& properties)
{
    juce::PropertiesFile* settings = properties.getUserSettings();
    // A damaged file left in place is not to be replaced this run: that is no failure.
    if (settings == nullptr || properties.getStorageParameters().doNotSave || settings->saveIfNeeded()) return {};
    return "The settings could not be saved to\n" + settings->getFile().getFullPathName()
         + "\n\nThe changes made since the last save will be lost when the program quits.";
}
