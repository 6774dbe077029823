#include "content/groove/SlicedLoopOsc.h"

SlicedLoopOsc::SlicedLoopOsc(int v, float rate, float hz, int a, int b)
    : voices(v), sampleRate(rate), frequency(hz), flagA(a), flagB(b)
{
}
