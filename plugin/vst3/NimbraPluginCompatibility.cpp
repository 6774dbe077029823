/*
 * Produces the text that pairs the processor's class id with the id of its VST 2 form, and hands
 * it to the host's stream. getCompatibilityJSON asks makeCompatibilityJson for the text, which in
 * turn derives the old id with makeVst2ClassIdText. The object is reference counted and deletes
 * itself on the last release.
 */
#include "plugin/vst3/NimbraPluginCompatibility.h"

#include "plugin/vst3/NimbraPluginIds.h"

#include <cctype>
#include <cstdio>
#include <cstring>

using namespace Steinberg;

std::string KestrinPluginCompatibility::makeVst2ClassIdText(const char* vst2Id, const char* name)
{
    char text[33] = {};
    uint32 id = 0;
    for (int i = 0; i < 4; ++i)
        id = (id << 8) | static_cast<unsigned char>(vst2Id[i]);
    // The first character ends up in the highest byte: "Kstr" gives 4B737472. These 14 digits
    // leave 18 for nine name bytes.
    std::snprintf(text, sizeof(text), "%06X%08X", 0x565354u, id);
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < 9; ++i)
    {
        int c = i < length ? static_cast<unsigned char>(name[i]) : 0;
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        // Each pass writes two digits and a zero that the next pass overwrites; the last zero
        // lands in text[32]. "Nimbra" gives 6E696D627261, and the three missing bytes become
        // 000000.
        std::snprintf(text + 14 + i * 2, 3, "%02X", c);
    }
    return text;
}

std::string KestrinPluginCompatibility::makeCompatibilityJson()
{
    char newId[33] = {};
    NimbraPluginIds::kProcessorClass.toString(newId);
    FUID oldId;
    oldId.fromString(makeVst2ClassIdText(NimbraPluginIds::kVst2Id, NimbraPluginIds::kProductName).c_str());
    char oldText[33] = {};
    oldId.toString(oldText);

    std::string json = "[\n\t{\n\t\t\"New\": \"";
    json += newId;
    json += "\",\n\t\t\"Old\": [\n\t\t\t\"";
    json += oldText;
    json += "\"\n\t\t]\n\t}\n]\n";
    return json;
}

tresult PLUGIN_API KestrinPluginCompatibility::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginCompatibility::iid))
    {
        *obj = this;
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNotImplemented;
}

uint32 PLUGIN_API KestrinPluginCompatibility::addRef()
{
    return static_cast<uint32>(++refCount);
}

uint32 PLUGIN_API KestrinPluginCompatibility::release()
{
    // The count is kept in a local because the member is gone after the delete.
    const int32 count = --refCount;
    if (count == 0) delete this;
    return static_cast<uint32>(count);
}

tresult PLUGIN_API KestrinPluginCompatibility::getCompatibilityJSON(IBStream* stream)
{
    if (stream == nullptr) return kInvalidArgument;
    const std::string json = makeCompatibilityJson();
    return stream->write(const_cast<char*>(json.data()), static_cast<int32>(json.size()), nullptr);
}
