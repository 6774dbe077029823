#pragma once

/** Registers the solar shimmer (type 64) and the T-verb built on it and on the velvet reverb (type 98). */
void registerShimmerReverbUnits();
