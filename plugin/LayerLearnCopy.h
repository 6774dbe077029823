#pragma once

#include "foundation/XjString.h"

class MidiLearnManager;

/**
    Copies the MIDI learns of a layer parameter to the same parameter of the other three layers:
    learnId is the parameter's flat id, partId its id within the part. Each other layer loses the
    learns it had on that parameter and takes up to eight of learnId's learns with their settings.
    Answers 1 when learns were copied; 0 with notice set when partId is not a layer parameter or
    learnId has no learn.
*/
int copyLayerLearns(MidiLearnManager& learns, int learnId, int partId, XjString& notice);
