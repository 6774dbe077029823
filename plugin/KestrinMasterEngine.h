#pragma once

#include "plugin/ZuzavUvivurEngine.h"

/** The product's master engine: a ZuzavUvivurEngine with eight KestrinEngine parts. */
class KestrinMasterEngine : public ZuzavUvivurEngine
{
public:
    static constexpr int kPartCount = 8;

    /** plug: the owning shell object (the VST 3 processor) or null. */
    explicit KestrinMasterEngine(void* plug);

protected:
    /** Creates part index as a KestrinEngine for the master's plug. */
    XjEngine* newPart(int index) override;
};
