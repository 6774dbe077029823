#pragma once

// The VST 2 binary interface in namespace Vst2. The interface headers open no namespace of their
// own (the plug-in hosting library includes them inside its Vst2 namespace the same way), so every
// source of ours includes them through this header, never directly.
namespace Vst2
{
#include "platform/vst2/pluginterfaces/vst2.x/aeffect.h"
#include "platform/vst2/pluginterfaces/vst2.x/aeffectx.h"
} // namespace Vst2
