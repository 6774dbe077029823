#pragma once

#include <string>
#include <vector>

class CBitmap;

/**
    The pictures behind an effect kind's page. The image archive's own picture of the kind is used where
    it has one. Where it has none, a drawn panel with the kind's name stands in, but only when that picture
    belongs to the kind alone; a picture that several kinds share, and a kind without a picture of its
    own, take the archive's fallback picture (a drawn panel without a name when that is missing too), so
    no kind is ever shown under another's name.
*/
namespace EffectKindPictures
{
/** The size of a page picture: one rack row. */
constexpr int kWidth = 731, kHeight = 87;

/** The offset of kind's page pictures from 31000 (page 0) and 32000 (page 1); 999 when it has none. */
int pictureOffset(int kind);

/** The kinds whose pages show the picture at offset (999: the kinds without a picture of their own). */
std::vector<int> kindsWithOffset(int offset);

/** The name a drawn picture at offset carries: its only kind's display name; "" when kinds share it. */
std::string nameOnPicture(int offset);

/**
    The picture behind page (0 or 1) of kind's page: the archive's, else the drawn stand-in. Null for
    kind 0 (an empty slot). Drawn pictures are made once and kept for the process; the caller does not
    release the result.
*/
CBitmap* pictureFor(int kind, int page);

/** The size of the rack's bypass overlay: the four rows. */
constexpr int kOverlayWidth = 731, kOverlayHeight = 348;

/**
    The overlay laid over a rack's rows while its part bypasses its effects: the archive's image 33000,
    else a drawn translucent wash. Kept for the process; the caller does not release it.
*/
CBitmap* bypassOverlay();

/**
    Whether the archive has page (0 or 1) of kind's own picture, which names the kind's controls itself; the
    drawn stand-in and the shared fallback name none, so the page then shows the unit's names.
*/
bool hasOwnPicture(int kind, int page);

/** Whether pictureFor(kind, page) is a drawn stand-in rather than an archive image. */
bool isDrawn(int kind, int page);
} // namespace EffectKindPictures
