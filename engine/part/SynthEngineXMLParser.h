#pragma once

#include "content/index/ObjectIndex.h"

/**
    Gives the patch index a patch file's attributes without loading the patch:
    its stored attribute text plus "Osc Type" ("Synth Only", "Sample Only" or
    "Synth+Sample") from the kinds of its enabled layers. Keeps no state; one
    instance serves the process.
*/
class SynthEngineXMLParser : public IndexAttributeSourceCallback
{
public:
    /** Adds the patch's pairs and "Osc Type" to attributes; 1 when the stored attributes were found. */
    int parse(const char* text, AttributeValueGroup& attributes);
    int getAttributes(const char* fileText, AttributeValueGroup& out) override
    {
        return parse(fileText, out);
    }

    /** The process-wide parser. */
    static SynthEngineXMLParser& getInstance();
};
