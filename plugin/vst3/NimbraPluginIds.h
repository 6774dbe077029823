#pragma once

#include "pluginterfaces/base/funknown.h"

/** The fixed identities of the plug-in's classes; hosts store them in their projects. */
namespace NimbraPluginIds
{
inline const Steinberg::FUID kCompatibilityClass(0x6E1B2C94, 0x3F0A4D17, 0x9B52C8E3, 0x41D7A60F);
inline const Steinberg::FUID kProcessorClass(0x2D8F4E61, 0x7A934C0B, 0xB1E65F28, 0xC90D3A74);
inline const Steinberg::FUID kControllerClass(0x9C4A7B15, 0xE6024F83, 0x8D3F1A6C, 0x57B2E90D);

/** The id under which the VST 2 form registered itself. */
constexpr const char* kVst2Id = "Kstr";
constexpr const char* kProductName = "Nimbra";
constexpr const char* kVendor = "Halcyra";
constexpr const char* kVersion = "2.8.7c";
constexpr const char* kSdkVersion = "VST 3.7.8";
} // namespace NimbraPluginIds
