#pragma once

#include "engine/part/XjEngine.h"
#include "foundation/ObjectArchive.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

/** An engine that records what the drain applies; render does nothing. */
class RecordingEngine : public XjEngine
{
public:
    explicit RecordingEngine(int parameterCount = 3000) : XjEngine(nullptr, 4, parameterCount) {}

    void applyParameter(int id, float value) override
    {
        applied.push_back(id);
        lastValue = value;
    }
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }

    int pending() const { return pendingUpdates.load(); }
    std::mutex& drainLock() { return deferredLock; }
    void setLoadingFlag(int on) { loading.store(on); }

    std::vector<int> applied;
    float lastValue = 0.0f;
};

/** Records archive notifications. */
class RecordingArchiveListener : public XjArchiveListener
{
public:
    void parameterArchived(const char* key, int id, bool writing) override
    {
        keys.push_back(key);
        ids.push_back(id);
        writes.push_back(writing);
    }
    std::vector<std::string> keys;
    std::vector<int> ids;
    std::vector<bool> writes;
};

/** A fresh folder below the test's temporary XDG folders. */
std::string makeTempFolder(const char* name);

class SynthEngine;

/** A bare part at the given rate whose archive reads apply whole patches (mask 0xdfffffff). */
std::unique_ptr<SynthEngine> makeTestPart(float rate = 48000.0f);
/** Applies every pending parameter change, as the audio thread does over its next passes. */
void settlePart(SynthEngine& part);
/** Layer A plays a sine at the key's pitch, centred, at the part's usual level; nothing else is touched. */
std::vector<std::pair<int, float>> sineLayerValues();
/** Queues a note-on due at once. */
void queueNoteOn(SynthEngine& part, int key, int velocity);
/** Renders blocks of 128 frames and answers their left channel. */
std::vector<float> renderLeft(SynthEngine& part, int blocks);
/** The largest magnitude of a signal. */
float peakOf(const std::vector<float>& signal);
/**
    Reads a document whose root is a patch element into part under mask, as a load
    does (readArchiveLocked), and nothing else. False when the text holds no element.
*/
bool readPatchElement(SynthEngine& part, const std::string& text, int mask);
/**
    readPatchElement, then applies every pending parameter change as the audio thread
    would over its next passes, and passes the silent block that follows a patch read.
*/
bool readPatchText(SynthEngine& part, const std::string& text, int mask);
/** The surroundings of the first difference of two documents (empty when equal). */
std::string firstDifference(const std::string& a, const std::string& b);

/** An engine's patch element, under the root element name (by default "SYNTHENG"), as a text. */
template <typename Engine>
std::string writePatch(Engine& part, const char* root = "SYNTHENG")
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement element;
    if (!archive.openForWrite(element)) return {};
    element.writeStart(root);
    part.archiveContents(element, 0, true, nullptr);
    element.writeEnd(root);
    archive.close();
    return text.getText();
}
