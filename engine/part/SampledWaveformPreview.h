#pragma once

/*
    The pictures of a sampled layer's sound: the whole sample's outline as the smallest and
    largest value of each of count equal buckets, and a stretch of the sample played from its
    start at a rate ratio.
*/

/**
    Cuts frames samples into count buckets of frames / count samples (whole samples; the rest at
    the end is left out) and stores each bucket's smallest value in outMin and largest in outMax.
    Buckets that get no sample keep 999 and -999.
*/
void fillSampleOutline(const float* samples, int frames, int count, float* outMin, float* outMax);

/**
    Renders count values of samples played from frame 0 at ratio source frames per output value
    (linear interpolation); values past the end are 0.
*/
void renderSampleStretch(const float* samples, int frames, double ratio, int count, float* out);
