#include "effects/rack/EffModule.h"

#include "effects/rack/EffectTypeRegistry.h"

EffModule::EffModule(int typeId) : type(typeId) {}

void EffModule::setParameter(int index, float value)
{
    if (index >= 0 && index < getParameterCount() && index < kMaxParameters) parameters[index] = value;
}

float EffModule::getParameter(int index) const
{
    return index >= 0 && index < getParameterCount() && index < kMaxParameters ? parameters[index] : 0.0f;
}

void EffModule::getName(XjString& text) const
{
    text = getEffectTypeDisplayName(type);
}

void EffModule::getParameterName(int k, XjString& text) const
{
    text = "";
    text.appendFormat("P%d", k);
}

void EffModule::getParameterText(int k, float value, XjString& text) const
{
    (void)k;
    text = "";
    text.appendFormat("%.3f", static_cast<double>(value));
}

void EffModule::process(float* const*, int) {}

void EffModule::setProcessingClient(ProcessingClientCallback* callback, int base)
{
    client = callback;
    clientBase = base;
}
