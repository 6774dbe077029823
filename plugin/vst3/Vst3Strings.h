#pragma once

#include "base/source/fstring.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <cstring>

/** UTF-8 text into a host string, cut to its 128 units. */
inline void toString128(Steinberg::Vst::String128 out, const char* text)
{
    std::memset(out, 0, sizeof(Steinberg::Vst::String128));
    Steinberg::ConstString::multiByteToWideString(out, text, 127, Steinberg::kCP_Utf8);
    out[127] = 0;
}
