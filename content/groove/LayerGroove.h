#pragma once

#include "content/groove/AudioClip.h"
#include "content/groove/EditGroup.h"
#include "content/groove/Loop.h"

#include <memory>

/**
    The groove loop that one layer of a part plays: the loop, the clip that holds
    its audio (read whole when the groove is made, so that the audio thread only
    reads memory), and the settings of the part's edit group. Made and read off the
    audio thread; its document form is one "GROOVE" element.
*/
class LayerGroove
{
public:
    static constexpr int kLayers = 4;
    /** The result of a layer outside 0..3. */
    static constexpr int kBadLayer = -1;

    /**
        A groove on layer that plays a copy of loop over the audio of the file at path.
        Null when the layer is outside 0..3 or the file gives no audio; result receives
        the clip's open code (0 = success, kBadLayer for the layer).
    */
    static std::unique_ptr<LayerGroove> create(int layer, const XjString& path, const Loop& loop,
                                               int* result = nullptr);
    /** A groove from a "GROOVE" element; null, with the code as for create, when it cannot play. */
    static std::unique_ptr<LayerGroove> read(const ArchiveElement& element, int* result = nullptr);
    /** The whole "GROOVE" element: the layer, the clip's path and name, the edit group's settings and the loop. */
    void write(ArchiveElement& element) const;

    int getLayer() const { return layer; }
    const Loop& getLoop() const { return *loop; }
    const AudioClip& getClip() const { return *clip; }

    /** The settings of the part's edit group while this groove plays. */
    EditGroupSettings groupSettings;

private:
    LayerGroove() = default;
    /** The clip at path read whole; false (with the code) when it gives no audio. */
    bool loadClip(const XjString& path, const XjString& name, int* result);

    int layer = 0;
    std::unique_ptr<AudioClip> clip;
    std::unique_ptr<Loop> loop;
};
