#pragma once

#include <string>
#include <vector>

/** One image of the editor: its number, how it is drawn, its drawn frame size and frame count. */
struct ImageManifestEntry
{
    int id = 0;
    std::string kind;
    /** Drawn size of one frame in pixels; the image is stored at twice this size. */
    int width = 0;
    int height = 0;
    /** Frames stacked vertically. */
    int frames = 1;
    /** Texts shown on the frames (may be empty). */
    std::vector<std::string> labels;

    /** The archive member name, "bmp%05d.png". */
    std::string memberName() const;
    /** Pixel width and height of the stored image. */
    int pixelWidth() const { return 2 * width; }
    int pixelHeight() const { return 2 * height * frames; }
};

/**
    Reads a manifest: one entry a line ("id kind width height frames [labels]"),
    "#" starts a comment. Returns false with a message naming the line on a
    malformed line, a repeated id, a size outside 1..4000, a frame count outside
    1..200 or a strip taller than 32767 pixels.
*/
bool parseImageManifest(const std::string& text, std::vector<ImageManifestEntry>& entries,
                        std::string& error);

/** Reads the manifest file at path; false with a message when it cannot be read or parsed. */
bool readImageManifest(const std::string& path, std::vector<ImageManifestEntry>& entries, std::string& error);
