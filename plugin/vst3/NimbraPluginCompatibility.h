#pragma once

#include "platform/vst3/IPluginCompatibility.h"

#include <atomic>
#include <string>

/**
    Tells VST 3 hosts that the plug-in's processor replaces its VST 2 form, so
    that projects saved with the VST 2 plug-in open with the VST 3 one.
*/
class KestrinPluginCompatibility : public Steinberg::IPluginCompatibility
{
public:
    KestrinPluginCompatibility() = default;
    virtual ~KestrinPluginCompatibility() = default;

    /** The VST 2 form's class id as the 32 hex digits of the SDK's rule for plug-ins moved to VST 3. */
    static std::string makeVst2ClassIdText(const char* vst2Id, const char* name);
    /** The JSON text getCompatibilityJSON writes. */
    static std::string makeCompatibilityJson();

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE;
    /** Writes the JSON with one write call; kInvalidArgument for a null stream. */
    Steinberg::tresult PLUGIN_API getCompatibilityJSON(Steinberg::IBStream* stream) SMTG_OVERRIDE;

private:
    std::atomic<Steinberg::int32> refCount{1};
};
