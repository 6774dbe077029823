#include "plugin/KestrinMasterEngine.h"

#include "plugin/KestrinEngine.h"

#include <new>

KestrinMasterEngine::KestrinMasterEngine(void* plug) : ZuzavUvivurEngine(plug, kPartCount) {}

XjEngine* KestrinMasterEngine::newPart(int index)
{
    return new (std::nothrow) KestrinEngine(plug, index);
}
