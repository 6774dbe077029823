#pragma once

#include "effects/circuits/Polynomial.h"
#include "effects/circuits/TubeStage.h"
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"

// Passive networks and triode stages given by component values (ohms, farads), designed into
// the toolkit's filter sections by the bilinear transform at the sections' own rates.

/**
    The treble/bass/middle tone stack: a source resistance, treble pot above (b) and below (e)
    the wiper, treble capacitor c, slope resistor d, bass capacitor f, bass branch g, middle
    capacitor h, middle branch l and load m. Its third-order response goes into one
    second-order and one first-order section.
*/
void computeToneStack (float a, float b, float c, float d, float e, float f, float g, float h, float l, float m,
                       BiquadSection& second, BilinSection& first);

/** Designs second x first = (numA numB) / (denA denB); the denominators must have degree 3
    in all and the numerators at most 3. Returns false, leaving the sections alone, otherwise. */
bool factorTransferFunction (BiquadSection& second, BilinSection& first, const Polynomial& numA,
                             const Polynomial& numB, const Polynomial& denA, const Polynomial& denB);

/** factorTransferFunction for a single numerator and denominator. */
bool factorTransferFunctionSimple (BiquadSection& second, BilinSection& first, const Polynomial& num,
                                   const Polynomial& den);

/** Designs firstPair x secondPair = (numA numB) / (denA denB); the denominators must have
    degree 4 in all and the numerators at most 4. Returns false, leaving the sections alone,
    otherwise. */
bool factorTransferFunctionPair (BiquadSection& firstPair, BiquadSection& secondPair, Polynomial numA,
                                 Polynomial numB, Polynomial denA, Polynomial denB);

/** The shelf of a bypassed cathode resistor: 1 at high frequencies, the unbypassed-to-
    bypassed gain ratio at DC; flat without a bypass capacitor. */
void cathodeBypassShelf (const TriodeCircuit& triode, BilinSection& section);

/** The same for a loaded triode: 1 at DC, the bypassed-to-unbypassed ratio at high frequencies. */
void loadedCathodeBypassShelf (const LoadedTriodeCircuit& triode, BilinSection& section);

/** The low-pass of the stage's input capacitance (4.7 pF + 2.4 pF x gain) fed through R. */
void millerLowPass (const TriodeCircuit& triode, BilinSection& section, float sourceResistance);
