/*
 * Reads a patch's text as an object archive and turns it into index attributes: the stored pairs
 * go in first when they are found, and "Osc Type" is added in every case, so null text or text
 * that does not open still gets "Synth Only".
 */
#include "engine/part/SynthEngineXMLParser.h"

#include "content/index/AttributeValueGroup.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ObjectArchive.h"

int SynthEngineXMLParser::parse(const char* text, AttributeValueGroup& attributes)
{
    XjString source(text != nullptr ? text : "");
    ObjectArchive archive(&source);
    ArchiveElement document;
    int found = 0;
    int kind = 0;
    if (archive.openForRead(document))
    {
        XjString stored;
        if (SynthEngine::findPatchAttributes(document, stored))
        {
            attributes.fromText(stored.getText(), false);
            found = 1;
        }
        SynthEngine::findPatchSourceKind(document, kind);
    }
    static const char* const kinds[] = {"Synth Only", "Sample Only", "Synth+Sample"};
    attributes.add("Osc Type", kinds[kind >= 0 && kind <= 2 ? kind : 0], false);
    return found;
}

SynthEngineXMLParser& SynthEngineXMLParser::getInstance()
{
    static SynthEngineXMLParser parser;
    return parser;
}
