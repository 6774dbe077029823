#pragma once

/** Registers the filter family: "Power Filter", "Formant Filter", "Envelope Filter", "Toxic Smasher" and "Quad Resonators". */
void registerFilterUnits();
