#include "gui/browser/GrooveDragSource.h"

#include "content/midi/Midi_NEW_File.h"
#include "gui/toolkit/core/GOControlListener.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace
{
/** The largest division a Standard MIDI File header can state in ticks per quarter note. */
constexpr int kMaxFileDivision = 0x7FFF;
} // namespace

GrooveDragSource::GrooveDragSource(int x, int y, int width, int height, GOControlListener* ownerIn)
    : GOTextDisplay(x, y, width, height, nullptr, -1, 1, 0), owner(ownerIn)
{
}

GrooveDragSource::~GrooveDragSource() = default;

void GrooveDragSource::setGroove(const SliceSequence* pattern, const char* name, int offset)
{
    if (name != nullptr) setText(name);
    if (pattern != nullptr)
    {
        groove.copyFrom(pattern);
        hasGroove = true;
    }
    else
        hasGroove = false;
    noteOffset = offset;
}

void GrooveDragSource::setFileName(const char* text)
{
    fileName = text != nullptr ? text : "";
}

void GrooveDragSource::setFilePath(const char* text)
{
    filePath = text != nullptr ? text : "";
}

CMouseEventResult GrooveDragSource::onMouseDown(CPoint& where, const CButtonState&)
{
    if (owner != nullptr) owner->valueChanged(nullptr, this);
    if (filePath.getLength() == 0 && hasGroove) writeMidiFile(nullptr);
    startFileDrag(getFrame(), int(where.x), int(where.y), filePath);
    return kMouseEventHandled;
}

std::string GrooveDragSource::safeFileName(const char* name)
{
    std::string text = name != nullptr ? name : "";
    std::erase_if(text, [](char c) { return c == '/' || c == '\\'; });
    // Removing one ".." may join dots into another, so repeat until none is left.
    for (size_t at = text.find(".."); at != std::string::npos; at = text.find(".."))
        text.erase(at, 2);
    return text;
}

std::string GrooveDragSource::dragFolder()
{
    static std::mutex lock;
    static std::string folder;
    const std::lock_guard<std::mutex> guard(lock);
    if (!folder.empty() && std::filesystem::is_directory(folder)) return folder;
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::string pattern = (base / "nimbra-grooves-XXXXXX").string();
    // mkdtemp makes the folder with mode 0700 under a name nobody could have prepared.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    folder = pattern;
    return folder;
}

int GrooveDragSource::writeMidiFile(const char* path)
{
    if (!hasGroove) return kNoPattern;
    const std::string trackName = getTextPointer();

    if (path != nullptr)
        filePath = path;
    else
    {
        std::string base = safeFileName(fileName.getLength() > 0 ? fileName.getText() : trackName.c_str());
        if (base.empty()) base = "Groove";
        const std::string folder = dragFolder();
        filePath = folder.empty() ? "" : (std::filesystem::path(folder) / (base + ".mid")).string().c_str();
    }

    const int n = groove.getStepCount();
    if (n - 1 < 1)
    {
        filePath = "";
        return kTooFewSteps;
    }
    if (filePath.getLength() == 0) return kWriteFailed;

    // A pattern finer than a file header can state is written at a coarser division.
    int divisor = 1;
    const int resolution = std::max(1, int(groove.ticksPerQuarter));
    while (resolution / divisor > kMaxFileDivision)
        divisor *= 2;

    Midi_NEW_File file;
    file.absoluteTicks();
    file.setTicksPerQuarterNote(resolution / divisor);
    file.addTempo(0, 0, groove.tempo);
    file.addTimeSignature(0, 0, groove.timeSigNum, groove.timeSigDenom, 24, 8);
    file.addTrackName(0, 0, trackName);
    for (int i = 0; i < n - 1; ++i)
    {
        const SliceSequenceStep& step = groove.steps[size_t(i)];
        // Keys and velocities beyond a MIDI data byte would wrap to other notes.
        const int key = std::clamp(step.sliceIndex < 0 ? -step.sliceIndex : step.sliceIndex + noteOffset, 0, 127);
        const int velocity = std::clamp(step.velocity, 0, 127);
        const int begin = step.begin / divisor;
        int end = step.end / divisor;
        if (i == n - 2) end -= 2;
        // A note ends after it starts, or its note-off would sort first and leave it hanging.
        end = std::max(end, begin + 1);
        file.addNoteOn(0, begin, 0, key, velocity);
        file.addNoteOff(0, end, 0, key);
    }
    file.sortTrack(0);
    if (!file.write(filePath.getText()))
    {
        filePath = "";
        return kWriteFailed;
    }
    return kWritten;
}
