#pragma once

/*
    Basic types of the VST 2 binary interface, declared in our own words with
    built-in types only. Records laid out here cross the plug-in boundary, so
    their sizes and field order are fixed.
*/
namespace Vst2
{

/** A 32-bit signed integer of the interface. */
typedef int VstInt32;
/** A pointer-sized signed integer of the interface (64 bits on this platform). */
typedef long long VstIntPtr;

static_assert(sizeof(VstInt32) == 4, "VstInt32 must be 32 bits");
static_assert(sizeof(VstIntPtr) == sizeof(void*), "VstIntPtr must be pointer sized");

} // namespace Vst2
