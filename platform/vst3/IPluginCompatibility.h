#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"

namespace Steinberg
{

/**
    Tells a host which older plug-ins a VST 3 class replaces: the host reads a
    JSON array of {"New": class id, "Old": [class ids]} objects from the stream.
    Newer than the SDK this build compiles against, so declared here.
*/
class IPluginCompatibility : public FUnknown
{
public:
    /** Writes the compatibility JSON into stream. */
    virtual tresult PLUGIN_API getCompatibilityJSON(IBStream* stream) = 0;

    static const FUID iid;
};

DECLARE_CLASS_IID(IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)

} // namespace Steinberg
