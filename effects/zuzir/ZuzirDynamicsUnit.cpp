/*
 * Supplies the Peak/RMS menu, whose item index becomes the detector mode.
 */
#include "effects/zuzir/ZuzirDynamicsUnit.h"

const char* const kZuzirPeakRmsItems[] = {"PEAK", "RMS", nullptr};
