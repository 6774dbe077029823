#pragma once

// The composite units built so far (the velvet reverb) and the self-contained effect units: the matrix, granular and stereo-delay family, the pitch and
// frequency shifters, the ring modulator, the reverser, the downshift and the barberpole phaser.

/** Registers the family's unit classes with the effect type registry. */
void registerDizurezezUnits();
