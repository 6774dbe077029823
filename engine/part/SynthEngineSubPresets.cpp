/*
 * Turns sections of the part's parameters into small named documents and saves them as preset
 * files; a voice module can also be read back into a layer. The write methods build the text and
 * the matching save methods store it, so the text is also available without a file. Saving and
 * loading share the same archive methods, which take a flag for the direction. Reading a voice
 * module runs inside a LoadScope with the loading flag raised, and work held back meanwhile is
 * done once the flag drops.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/PresetDocument.h"
#include "engine/part/SynthEngine.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjIFStream.h"

#include <functional>

namespace
{
constexpr int kRouteStride = 7;
constexpr int kMultisampleStride = 34;
constexpr int kSampledOscType = 10000;
/** A whole-object read of everything but the two custom-control bits. */
constexpr int kVoiceModuleLoadMask = static_cast<int>(0xCFFFFFFFu);

bool isLayer(int layer)
{
    return layer >= 0 && layer < SynthEngine::kLayerCount;
}

int saveDocument(const char* path, const XjString& text)
{
    return PresetDocument::saveText(path, text) ? 1 : 0;
}

/** Writes a document into a text with write and saves it to path. */
int saveWritten(const char* path, const std::function<void(XjString&)>& write)
{
    // The text starts empty for each save, and the result is 1 when the file was stored and 0 when
    // it was not.
    XjString text;
    write(text);
    return saveDocument(path, text);
}

/** A fixed effect of a filter module as a "TESSELEffect" document of the given type name. */
void writeFixedEffect(XjString& text, const char* typeName, int firstId, XjEngine& engine)
{
    PresetDocument::writeText(text, "TESSELEffect",
                              [&](ArchiveElement& e)
                              {
                                  // The type and the slot parameters go in before endStartTag,
                                  // while the start tag is still open for attributes.
                                  e.writeAttribute("Type", typeName);
                                  SynthEngine::archiveEffectSlotParams(e, firstId, true, engine);
                                  e.endStartTag();
                              });
}

constexpr const char* kFlameDistortionType = "Zudor Uravaduriz";
constexpr const char* kGraphicEqType = "Graphic 12-Band EQ";
constexpr const char* kTwoBandEqType = "2-Band EQ";
// The three fixed effects sit 18 ids apart inside a filter module. With a module base of 100 their
// first ids are 124, 142 and 160.
constexpr int kFlameDistortionOffset = 24;
constexpr int kGraphicEqOffset = 42;
constexpr int kTwoBandEqOffset = 60;
} // namespace

//==============================================================================
int SynthEngine::saveEffectRackPreset(const char* path, int rackFirstId)
{
    XjString text;
    PresetDocument::writeText(text, "TESSELEffectRack",
                              [&](ArchiveElement& e) { archiveEffectRack(e, rackFirstId, true, 0); });
    return saveDocument(path, text);
}

int SynthEngine::saveEffectPreset(const char* path, int unitFirstId)
{
    XjString text;
    PresetDocument::writeText(text, "TESSELEffect",
                              [&](ArchiveElement& e)
                              {
                                  archiveEffectUnit(e, unitFirstId, true, false, 0);
                                  e.endStartTag();
                              });
    return saveDocument(path, text);
}

int SynthEngine::saveVelocityCurvePreset(const char* path, bool withName)
{
    XjString text;
    PresetDocument::writeText(text, "VelocityCurve",
                              [&](ArchiveElement& e)
                              {
                                  archiveVelocityCurve(e, true, withName);
                                  e.endStartTag();
                              });
    return saveDocument(path, text);
}

void SynthEngine::saveWavetablePreset(int layer, const char* path)
{
    // A layer out of range ends the call before any file is touched. The method returns nothing,
    // so the caller learns neither of this nor of a failed save.
    if (!isLayer(layer)) return;
    XjString text;
    PresetDocument::writeText(text, "MorphableTableOfWaveforms",
                              [&](ArchiveElement& e)
                              {
                                  archiveWaveformList(e, layer, true, -1);
                                  e.endStartTag();
                              });
    saveDocument(path, text);
}

void SynthEngine::saveEnvelopePreset(int base, const char* path)
{
    XjString text;
    writeEnvelopePreset(base, text);
    // An empty text means that getEnvelopeStages found nothing to write for this base; a file
    // already at the path is then left as it was.
    if (text.getLength() > 0) saveDocument(path, text);
}

void SynthEngine::writeEnvelopePreset(int base, XjString& text)
{
    // Cleared before the stages are fetched, so a failure hands back an empty text and not the
    // caller's old content. saveEnvelopePreset relies on this.
    text = "";
    MultiModeEnvelopeInitializer list;
    if (!getEnvelopeStages(base, list)) return;
    PresetDocument::writeText(text, "ENV", [&](ArchiveElement& e) { list.serialize(e, true); });
}

//==============================================================================
void SynthEngine::readVoiceModule(int layer, const char* text)
{
    if (!isLayer(layer)) return;
    // The layer changes while the part is out of the render.
    LoadScope scope(*this);
    // The mask has every bit set except 28 and 29. It is set before the document is read, so it is
    // in place when the archive methods run.
    setLoadMask(kVoiceModuleLoadMask);
    const int b = kLayerBaseId(layer);
    PresetDocument::readText(
        text, "VoiceModule",
        [&](ArchiveElement& root)
        {
            loading.store(1, std::memory_order_relaxed);
            ArchiveElement child;
            while (root.nextChild(child))
            {
                // Children are picked by name, so their order in the document does not matter and
                // a missing one leaves its group unread. The ids come from the target layer, not
                // from the text, so a module saved from layer 0 can be loaded into layer 2, whose
                // multisample ids start at kMultisampleBase + 68.
                if (child.name.compare("VOICE") == 0)
                    archiveLayer(child, b, layer, false, nullptr, -1);
                else if (child.name.compare("MMVS") == 0)
                    archiveModMatrix(child, kRoutingBase, kRouteStride, false, layer, -1);
                else if (child.name.compare("MULTISAMPLE") == 0)
                    archiveMultisample(child, kMultisampleBase + kMultisampleStride * layer, layer, false,
                                       nullptr, true);
            }
            // The flag has to drop before the two calls below: commitOwedSoundsourceChange does
            // nothing while isLoading() holds, and a release owed from this load would stay
            // pending.
            loading.store(0, std::memory_order_relaxed);
            growDeferredVoiceResources();
            commitOwedSoundsourceChange();
            return 1;
        });
}

// Writes the same three child names that readVoiceModule looks for, so a name changed here must
// change there too. A layer out of range yields an empty text.
void SynthEngine::writeVoiceModule(int layer, XjString& text)
{
    text = "";
    if (!isLayer(layer)) return;
    const int b = kLayerBaseId(layer);
    // Tells archiveMultisample whether the layer is on the sampled oscillator type; the reading
    // side passes true in that place.
    const bool sampled = stepped(b) == kSampledOscType;
    PresetDocument::writeText(text, "VoiceModule",
                              [&](ArchiveElement& e)
                              {
                                  e.endStartTag();
                                  e.writeStart("VOICE");
                                  archiveLayer(e, b, layer, true, nullptr, -1);
                                  e.writeEnd("VOICE");
                                  e.writeStart("MMVS");
                                  archiveModMatrix(e, kRoutingBase, kRouteStride, true, layer, -1);
                                  e.writeEnd("MMVS");
                                  e.writeStart("MULTISAMPLE");
                                  archiveMultisample(e, kMultisampleBase + kMultisampleStride * layer, layer,
                                                     true, nullptr, sampled);
                                  e.writeEnd("MULTISAMPLE");
                              });
}

void SynthEngine::loadVoiceModuleFile(int layer, const char* path)
{
    XjIFStream stream(path != nullptr ? path : "");
    XjString text;
    // A file that cannot be opened or read in full leaves the layer as it was, since
    // readVoiceModule is the step that changes it.
    if (stream.isOpen() && stream.readAll(text)) readVoiceModule(layer, text.getText());
}

bool SynthEngine::saveVoiceModule(int layer, const char* path)
{
    XjString text;
    writeVoiceModule(layer, text);
    // The length test comes first, so an invalid layer returns false without creating or
    // overwriting a file.
    return text.getLength() > 0 && PresetDocument::saveText(path, text);
}

void SynthEngine::saveGranularityPreset(int layer, const char* path)
{
    XjString text;
    writeGranularityPreset(layer, text);
    if (text.getLength() > 0) saveDocument(path, text);
}

void SynthEngine::writeGranularityPreset(int layer, XjString& text)
{
    // Emptied before the layer check, because saveGranularityPreset takes an empty text as the
    // sign that there is nothing to save.
    text = "";
    if (!isLayer(layer)) return;
    PresetDocument::writeText(text, "Granularity",
                              [&](ArchiveElement& e)
                              {
                                  archiveGranular(e, kLayerBaseId(layer), true);
                                  e.endStartTag();
                              });
}

//==============================================================================
int SynthEngine::saveFilterModulePreset(int base, const char* path, XjEngine& engine)
{
    // The lambda captures its arguments by reference, which holds because saveWritten calls it
    // before returning. The other filter module savers below follow the same pattern.
    return saveWritten(path, [&](XjString& text) { writeFilterModulePreset(base, text, engine); });
}

void SynthEngine::writeFilterModulePreset(int base, XjString& text, XjEngine& engine)
{
    PresetDocument::writeText(text, "FilterModule",
                              [&](ArchiveElement& e) { archiveFilterModule(e, base, true, engine, false); });
}

int SynthEngine::saveFlameDistortionPreset(int base, const char* path, XjEngine& engine)
{
    return saveWritten(path, [&](XjString& text) { writeFlameDistortionPreset(base, text, engine); });
}

void SynthEngine::writeFlameDistortionPreset(int base, XjString& text, XjEngine& engine)
{
    writeFixedEffect(text, kFlameDistortionType, base + kFlameDistortionOffset, engine);
}

int SynthEngine::saveGraphicEqPreset(int base, const char* path, XjEngine& engine)
{
    return saveWritten(path, [&](XjString& text) { writeGraphicEqPreset(base, text, engine); });
}

void SynthEngine::writeGraphicEqPreset(int base, XjString& text, XjEngine& engine)
{
    writeFixedEffect(text, kGraphicEqType, base + kGraphicEqOffset, engine);
}

int SynthEngine::saveTwoBandEqPreset(int base, const char* path, XjEngine& engine)
{
    return saveWritten(path, [&](XjString& text) { writeTwoBandEqPreset(base, text, engine); });
}

void SynthEngine::writeTwoBandEqPreset(int base, XjString& text, XjEngine& engine)
{
    writeFixedEffect(text, kTwoBandEqType, base + kTwoBandEqOffset, engine);
}
