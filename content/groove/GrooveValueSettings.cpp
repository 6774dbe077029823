/*
 * Resets, compares and stores the slicer and stretch parameter sets. Both structs hold eight
 * separately named floats, so the templates here copy them to and from arrays. That lets one
 * comparison serve both types and one loop serve the attributes, with array index i standing for
 * the parameter numbered i + 1.
 */
#include "content/groove/GrooveValueSettings.h"

#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

namespace
{
constexpr const char* kParamNames[8] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};

/** Any parameter comparing less or greater than its counterpart. */
int paramsDiffer(const float (&a)[8], const float (&b)[8])
{
    // Both ordered tests are false for a NaN, whereas != would report it as different every time.
    for (int i = 0; i < 8; ++i)
        if (a[i] < b[i] || a[i] > b[i]) return 1;
    return 0;
}

template <typename Settings>
void paramsOf(const Settings& s, float (&out)[8])
{
    const float values[8] = {s.P1, s.P2, s.P3, s.P4, s.P5, s.P6, s.P7, s.P8};
    for (int i = 0; i < 8; ++i)
        out[i] = values[i];
}

template <typename Settings>
void setParams(Settings& s, const float (&in)[8])
{
    s.P1 = in[0], s.P2 = in[1], s.P3 = in[2], s.P4 = in[3];
    s.P5 = in[4], s.P6 = in[5], s.P7 = in[6], s.P8 = in[7];
}

template <typename Settings>
int differsIn(const Settings& a, const Settings& b)
{
    float pa[8];
    float pb[8];
    paramsOf(a, pa);
    paramsOf(b, pb);
    return paramsDiffer(pa, pb);
}
} // namespace

void SlicerSettings::reset()
{
    setParams(*this, {1.0f, 1.0f, 0.5f, 0.5f, 0.17f, 1.0f, 1.0f, 0.0f});
    slicerId = 0;
}

int SlicerSettings::differs(const SlicerSettings& other) const
{
    return slicerId != other.slicerId ? 1 : differsIn(*this, other);
}

void SlicerSettings::writeAttributes(ArchiveElement& element) const
{
    float p[8];
    paramsOf(*this, p);
    element.writeInt("S", slicerId);
    for (int i = 0; i < 8; ++i)
        element.writeFloat(kParamNames[i], p[i]);
    // The start tag may end only after the last attribute is written.
    element.endStartTag();
}

void SlicerSettings::readAttributes(const ArchiveElement& element)
{
    float p[8];
    // Starting from the current values keeps a field whose attribute is absent, since setParams
    // writes back all eight.
    paramsOf(*this, p);
    element.getInt("S", slicerId);
    for (int i = 0; i < 8; ++i)
        element.getFloat(kParamNames[i], p[i]);
    setParams(*this, p);
}

void StretchSettings::reset()
{
    setParams(*this, {0.5f, intToParam(0), 0.5f, 0.5f, 0.17f, 1.0f, 1.0f, 0.0f});
    stretchMode = 1;
    stretchSpare = 1.0f;
}

int StretchSettings::differs(const StretchSettings& other) const
{
    return stretchMode != other.stretchMode ? 1 : differsIn(*this, other);
}
