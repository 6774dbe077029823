#pragma once

#include "platform/vst2/Vst2Interface.h"

/** Fills a MIDI event record of the status and data bytes at a frame offset. */
void makeVstMidiEvent(Vst2::VstMidiEvent& event, int status, int data1, int data2, int frame);
