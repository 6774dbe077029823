#pragma once

class GOControlListener;
class GOPane;
class WaveformDisplayCallback;
class XjEngine;

/**
    The page of a layer's oscillator zoom bar at position (0 MAIN, 1 FM, 2 RING, 4 UNISON, 5 HARM,
    6 GRAN; the wave shaper's page at 3 is built by the layer pane itself, so null there).
    parent: the zoom bar; engine: the part engine (not owned, may be null); callback: the part
    editor's waveform menus. The caller deletes the page.
*/
GOPane* makeOscillatorZoomPage(int position, int partIndex, int layer, GOControlListener* parent, XjEngine* engine,
                               WaveformDisplayCallback* callback);

