#pragma once

/** Registers the filter family: "Power Filter", "Formant Filter", "Envelope Filter" and "Toxic Smasher". */
void registerFilterUnits();
