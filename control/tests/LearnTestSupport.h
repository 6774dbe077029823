#pragma once

#include "control/MidiLearnManager.h"
#include "foundation/ObjectArchive.h"

#include <cstdio>
#include <string>
#include <vector>

/** An owner with its own parameter values that records what the learns set. */
class FakeLearnOwner : public MidiLearnOwner
{
public:
    FakeLearnOwner() : values(30000, 0.0f) { applied.reserve(4096); }

    float learnTargetValue(int param) override { return values[static_cast<size_t>(param)]; }
    int applyLearn(const MidiLearnAction& action, float& value) override
    {
        // The name is copied into a fixed buffer: the audio-thread tests count allocations.
        lastText[0] = 0;
        if (action.text != nullptr) std::snprintf(lastText, sizeof(lastText), "%s", action.text);
        values[static_cast<size_t>(action.param)] = value;
        if (applied.size() < applied.capacity()) applied.push_back({action.param, value});
        return action.param;
    }
    void triggerEntryLearn(int param, int, int capture) override
    {
        if (applied.size() < applied.capacity()) applied.push_back({param, static_cast<float>(capture)});
    }
    void learnTargetText(int, float value, XjString& text) override
    {
        text = "";
        text.appendFormat("%d", static_cast<int>(value * 100.0f));
    }
    void learnsChanged() override { ++changes; }
    bool acceptsLearnText(int) override { return acceptsText; }
    void learnRefused(const char* text) override { refusals.push_back(text); }

    struct Applied
    {
        int param;
        float value;
    };
    std::vector<float> values;
    std::vector<Applied> applied;
    int changes = 0;
    /** The name the last applied learn carried ("" none). */
    char lastText[256] = {};
    bool acceptsText = true;
    std::vector<std::string> refusals;
};

/** Writes one element through write and gives the document text. */
template <typename Write> std::string writeElement(const char* tag, Write write)
{
    XjString text("");
    ArchiveElement element;
    element.outputText = &text;
    element.writeStart(tag);
    write(element);
    element.endStartTag();
    element.writeEnd(tag);
    return text.getText();
}

/** Parses text and hands its first element to read. */
template <typename Read> bool readElement(const std::string& text, Read read)
{
    XjString memory(text.c_str());
    ObjectArchive archive(&memory);
    ArchiveElement document, root;
    if (!archive.openForRead(document) || !document.nextChild(root)) return false;
    read(root);
    return true;
}
