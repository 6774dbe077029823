#pragma once

#include "effects/zuzir/ZuzirKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

/** What a parameter of a dynamics unit drives in its kernel. */
enum class ZuzirDynamicsRole
{
    /** Not a kernel parameter (the unit handles it itself). */
    none,
    threshold,
    ratio,
    gain,
    attack,
    release,
    limit,
    /** The Peak/RMS menu: the kernel's detector mode. */
    mode
};

/** The Peak/RMS menu of the dynamics units. */
extern const char* const kZuzirPeakRmsItems[];

/**
    The frame of the units that drive one dynamics kernel (a class with the ranged setParameter
    (kind, lo, hi, x, curve), getParameter (kind), setSampleRate (rate) and process (channel,
    mode, x, out)): each parameter has a role, the kernel runs in the common per-sample form with
    the stored Peak/RMS index as its mode, and the host's rate reaches the kernel.
*/
template <class Kernel>
class ZuzirDynamicsUnit : public ZuzirUnit
{
public:
    ZuzirDynamicsUnit(const ZuzirDescription& description, const ZuzirDynamicsRole* parameterRoles)
        : ZuzirUnit(description), roles(parameterRoles)
    {
    }

    const Kernel& getKernel() const { return kernel; }

protected:
    void render(float* const* in, float* const* out, int frames, int channels, bool replacing) override
    {
        forEachSample(in, out, frames, channels, replacing, [this](int c, float x)
        {
            float y = 0.0f;
            kernel.process(c, mode, x, &y);
            return y;
        });
    }

    void applyParameter(int index, float x) override
    {
        switch (roles[index])
        {
        case ZuzirDynamicsRole::threshold: kernel.setParameter(1, 0.0f, 0.0f, x, 1.0f); break;
        // The peak/RMS kernel's ratio has a fixed curve and ignores the range.
        case ZuzirDynamicsRole::ratio: kernel.setParameter(2, 1.0f, 8.0f, x, 2.0f); break;
        case ZuzirDynamicsRole::attack: kernel.setParameter(3, 0.1f, 400.0f, x, 2.0f); break;
        case ZuzirDynamicsRole::release: kernel.setParameter(4, 10.0f, 5000.0f, x, 2.0f); break;
        case ZuzirDynamicsRole::gain: kernel.setParameter(5, 0.0f, 0.0f, x, 1.0f); break;
        case ZuzirDynamicsRole::limit: kernel.setParameter(6, 0.0f, 0.0f, x, 1.0f); break;
        case ZuzirDynamicsRole::mode: mode = float(zuzirMenuIndex(x)); break;
        case ZuzirDynamicsRole::none: break;
        }
    }

    void displayText(int index, char* text) override
    {
        switch (roles[index])
        {
        case ZuzirDynamicsRole::threshold: zuzirFormat(text, "%.1f", kernel.getParameter(1)); break;
        case ZuzirDynamicsRole::ratio: zuzirFormat(text, "%.1f :1", kernel.getParameter(2)); break;
        case ZuzirDynamicsRole::gain: zuzirFormat(text, "%.1f", kernel.getParameter(5)); break;
        case ZuzirDynamicsRole::attack: zuzirFormat(text, "%.1f", kernel.getParameter(3) * 100.0f); break;
        case ZuzirDynamicsRole::release: zuzirFormat(text, "%.1f", kernel.getParameter(4) * 100.0f); break;
        case ZuzirDynamicsRole::limit: zuzirOnOffText(text, getParameter(index)); break;
        case ZuzirDynamicsRole::mode: zuzirCopyText(text, mode >= 0.5f ? "RMS" : "PEAK"); break;
        case ZuzirDynamicsRole::none: break;
        }
    }

    void sampleRateChanged(int rate) override { kernel.setSampleRate(rate); }

    Kernel kernel{kZuzirReferenceRate};
    /** The Peak/RMS menu index, the kernel's mode. */
    float mode = 0.0f;

private:
    const ZuzirDynamicsRole* roles;
};
