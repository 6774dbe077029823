#pragma once

/*
    The effect units that voice filter modules embed as filter types (vowel filter, phaser,
    flanger), made available to engine/modulation through its factory interface.
*/

/** Installs the factory that gives filter modules their effect units; safe to call again. */
void registerFilterModuleUnits();
