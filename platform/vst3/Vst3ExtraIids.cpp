// Interface ids that the SDK's own id files leave undefined.

#include "platform/vst3/IPluginCompatibility.h"

#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg
{

DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
DEF_CLASS_IID(IPluginCompatibility)

namespace Linux
{
DEF_CLASS_IID(IRunLoop)
DEF_CLASS_IID(ITimerHandler)
DEF_CLASS_IID(IEventHandler)
} // namespace Linux

} // namespace Steinberg
