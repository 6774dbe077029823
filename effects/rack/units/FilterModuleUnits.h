#pragma once

/*
    The effect units that voice filter modules embed as filter types (vowel filter, phaser,
    flanger), made available to engine/modulation through its factory interface. The flanger
    there is a tuned comb of at most 50 ms: its lines are sized for that at the rate asked for,
    not the rack flanger's second of delay.
*/

/** Installs the factory that gives filter modules their effect units; safe to call again. */
void registerFilterModuleUnits();
