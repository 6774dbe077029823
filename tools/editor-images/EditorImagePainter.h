#pragma once

#include "tools/editor-images/ImageManifest.h"

#include <cairo.h>

#include <cstdint>
#include <string>

/**
    Draws the editor's images as plain flat art. Each image is a strip of
    frames stacked vertically, every frame drawn at twice its drawn size.

    Kinds: background (the window), panel (a plain framed pane), track (a slider's groove along
    the longer side), page (a page's background with its titles and names; label: system, mixer, layer or arp), knob and
    knobhighlight (a knob with a pointer, frame i at value i / (frames - 1)),
    ring (a highlight ring), progressring (an arc growing over the frames),
    radioknob (blocks of 2 to 8 positions), handle and handlehighlight (slider
    handles), meterbar (a lit segment bar), meter (frame i lights i segments),
    arrows (up and down arrows: normal, up pressed, down pressed), scrollmiddle
    (a scroll bar's track with its thumb), thumb (one piece of a scroll bar's thumb: top, bottom, middle,
    left, right or hmiddle), stars (frame i fills i stars), flag
    (an empty and a filled mark), icon (check, arrow, up, down, folder or dot), button (up and
    pressed, with a text), onoff (off and on, with a text), animated (frame 0
    off, then a turning spinner), sortindicator (shuffled, sorted), switch and
    tabs (frame i selects segment i, with texts), choice (frame i names option i), octave (one piano octave).
*/
class EditorImagePainter
{
public:
    /** True when kind is one of the kinds above. */
    static bool isKnownKind(const std::string& kind);

    /**
        A new ARGB32 image of entry.pixelWidth() x entry.pixelHeight() with every
        frame drawn; null (with a message) for an unknown kind or a failed surface.
        The caller destroys it.
    */
    static cairo_surface_t* paint(const ImageManifestEntry& entry, std::string& error);

    /**
        Where the window background (1160 x 670) places its parts: the header strip across the top, the
        left column and the page area below it, each a plain panel whose inside is one colour.
    */
    struct BackgroundLayout
    {
        static constexpr int kHeaderBottom = 44;
        static constexpr int kPanelTop = 48, kPanelBottom = 666;
        static constexpr int kColumnLeft = 6, kColumnRight = 263;
        static constexpr int kPageLeft = 269, kPageRight = 1156;
        /** Corner radius of the panels; their inside starts this far within the edge line. */
        static constexpr int kCornerRadius = 6;
    };
    /** The colour inside the background's panels, as 0xAARRGGBB. */
    static constexpr uint32_t kBackgroundPanelColour = 0xff303642;
};
