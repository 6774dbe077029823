/*
 * Feeds small part documents to SynthEngineXMLParser and checks the attribute text it collects.
 * The two helpers build the documents, and each table row gives the expected return value and
 * attributes.
 */
#include "content/index/AttributeValueGroup.h"
#include "engine/part/SynthEngineXMLParser.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One layer with the two values the test varies: the oscillator type, 10000 in parameter form when
// sampled, and the on/off state of the amp envelope.
std::string layer(bool sampled, bool on)
{
    return "<VOICE><OSC type=\"" + (sampled ? std::to_string(intToParam(10000)) : std::string("0.0")) +
           "\"></OSC><AENVPARAMS onOff=\"" + (on ? "1.0" : "0.0") + "\"></AENVPARAMS></VOICE>";
}

std::string patch(const std::string& layers, const char* attributeText)
{
    return std::string("<KestrinPart><SynthEngine><SYNTHENG ATTRIB_VALUE_DATA=\"") + attributeText + "\">" +
           layers + "</SYNTHENG></SynthEngine></KestrinPart>";
}
} // namespace

TEST(SynthEngineXMLParser, AddsTheOscillatorKindOfTheEnabledLayers)
{
    // A layer that is off does not count: in the second row the synth layer is off, which leaves
    // Sample Only. With no layer on, or no usable document, the kind falls back to Synth Only, and
    // it is added even when the result is 0.
    struct Row
    {
        std::string text;
        int result;
        const char* attributes;
    } rows[] = {
        {patch(layer(true, true) + layer(false, true), "Type=Pad;"), 1, "Type=Pad;Osc Type=Synth+Sample;"},
        {patch(layer(true, true) + layer(false, false), "Type=Pad;"), 1, "Type=Pad;Osc Type=Sample Only;"},
        {patch(layer(false, true), ""), 1, "Osc Type=Synth Only;"},
        {patch(layer(true, false) + layer(false, false), "Mood=Dark;"), 1, "Mood=Dark;Osc Type=Synth Only;"},
        {"<KestrinPart><Other></Other></KestrinPart>", 0, "Osc Type=Synth Only;"},
        {"not a document", 0, "Osc Type=Synth Only;"},
    };
    for (const Row& row : rows)
    {
        AttributeValueGroup attributes;
        EXPECT_EQ(SynthEngineXMLParser::getInstance().getAttributes(row.text.c_str(), attributes), row.result)
            << row.text;
        XjString text;
        attributes.toText(text, true);
        EXPECT_STREQ(text.getText(), row.attributes) << row.text;
    }
}
