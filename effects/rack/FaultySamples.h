#pragma once

class XjAudioBuffer;
class XjAudioBufferStereoBundle;

/** Samples beyond this magnitude (80 dB above full scale) are faults, as samples that are no number are. */
constexpr float kLargestAudioSample = 1.0e4f;

/** Whether every sample of the block's frames is finite and within kLargestAudioSample. */
bool holdsOnlyAudio(const XjAudioBuffer& block);
/** Zeroes the samples of the block that are not finite or lie beyond kLargestAudioSample. */
void clearFaultySamples(XjAudioBuffer& block);

/** Whether every filled block of the bundle holds only audio. */
bool holdsOnlyAudio(const XjAudioBufferStereoBundle& bundle);
/** Zeroes the faulty samples of every filled block of the bundle. */
void clearFaultySamples(XjAudioBufferStereoBundle& bundle);
