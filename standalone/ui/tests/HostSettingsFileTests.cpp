// The standalone program's settings file as it is opened at start: a file that JUCE's XML code cannot read
// safely (its reader never ends on a processing instruction that text follows, its writer crashes on text
// before an element, its reader runs past a broken UTF-8 sequence, its reader overflows the stack on elements
// nested 100,000 deep) is kept aside byte for byte and never given to it, as is one holding such XML in a
// value; a file the program wrote opens as it was.

#include "standalone/core/HostSettingsFile.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

/** A fresh HOME, where the settings file lies. */
using HostSettingsFileTest = TempHomeTest;

juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

/** count copies of text. */
std::string repeated(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

TEST_F(HostSettingsFileTest, WhatJuceCannotReadSafelyIsKeptAsideUnreadAndTheProgramWroteOpensAsItWas)
{
    const struct
    {
        const char* name;
        std::string text;
        bool damaged;
    } cases[] = {
        {"as the program writes it",
         kHeader + "  <VALUE name=\"midiLearnings\">\n    <MIDILEARNINGS>\n"
                   "      <MIDILEARN param=\"recOnOff\" midiCC0=\"64\"/>\n    </MIDILEARNINGS>\n  </VALUE>\n"
                   "  <VALUE name=\"mainWindowPos\" val=\"100 80 1024 700\"/>\n</PROPERTIES>\n",
         false},
        {"processing instruction followed by text", kHeader + "  <i\">\n <?x?>\n\nv<o", true},
        {"text before an element in a value",
         kHeader + " <VALUE name=\"ms\">\n <A>\n    \">\n    <B>\n      <C>\n    </.d", true},
        {"broken UTF-8 sequence", kHeader + "  <VALUE name=\"a\" val=\"\xE2\x82\"/>\n</PROPERTIES>\n", true},
        {"a value read as XML holding a processing instruction",
         kHeader + "  <VALUE name=\"midiLearnings\" val=\"&lt;A&gt;&lt;?x?&gt;v&lt;/A&gt;\"/>\n</PROPERTIES>\n", true},
        {"elements nested 100,000 deep", kHeader + repeated("<a x=\"/>\">", 100000), true},
        // 20,000 levels: far past the limit, while the settings reader's quadratic copy of so long a value
        // stays quick in the sanitizer builds.
        {"a value read as XML nesting elements 20,000 deep",
         kHeader + "  <VALUE name=\"midiLearnings\" val=\"" + repeated("&lt;a&gt;", 20000) + "\"/>\n</PROPERTIES>\n",
         true},
        {"elements nested as deep as the program may go",
         kHeader + "  <VALUE name=\"midiLearnings\">\n" + repeated("<a>", 250) + repeated("</a>", 250)
             + "\n  </VALUE>\n  <VALUE name=\"mainWindowPos\" val=\"100 80 1024 700\"/>\n</PROPERTIES>\n",
         false},
    };
    for (const auto& c : cases)
    {
        const juce::File file = HostSettingsFile::createOptions().getDefaultFile();
        file.getParentDirectory().deleteRecursively();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        const juce::MemoryBlock written(c.text.data(), c.text.size());
        ASSERT_TRUE(file.replaceWithData(written.getData(), written.getSize()));
        {
            juce::ApplicationProperties properties;
            const juce::String problem = HostSettingsFile::open(properties);
            EXPECT_EQ(problem.isNotEmpty(), c.damaged) << c.name << ": " << problem;
            juce::PropertiesFile* settings = properties.getUserSettings();
            ASSERT_NE(settings, nullptr) << c.name;
            if (c.damaged)
            {
                EXPECT_EQ(bytesOf(file.getSiblingFile(file.getFileName() + ".damaged")), written) << c.name;
                EXPECT_EQ(settings->getAllProperties().size(), 0) << c.name;
            }
            else
            {
                EXPECT_EQ(settings->getValue("mainWindowPos"), "100 80 1024 700") << c.name;
                EXPECT_NE(settings->getXmlValue("midiLearnings"), nullptr) << c.name;
            }
            EXPECT_EQ(HostSettingsFile::save(properties), "") << c.name;
        }
        // Opening and closing writes nothing: the file the program wrote stays byte for byte.
        if (c.damaged)
            EXPECT_FALSE(file.exists()) << c.name;
        else
            EXPECT_EQ(bytesOf(file), written) << c.name;
    }
}

} // namespace
