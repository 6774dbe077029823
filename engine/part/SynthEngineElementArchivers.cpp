/*
 * Saves and restores a part's layers, oscillators, envelopes, modulation routes, LFOs and effect
 * units as nested elements. A writing flag picks the direction, so most attributes share one key
 * table for both ways. Writing puts attributes first, ends the start tag and then adds the
 * children; reading walks the children and picks them by tag. Sampled sources pass through slots
 * that are prepared, loaded or cleared, and then committed together. Tests on the document version
 * bring older layouts and names into the present form.
 */
#include "engine/part/SynthEngine.h"

#include "engine/part/LfoParams.h"
#include "engine/part/MorphableTableOfWaveforms.h"
#include "engine/part/TonewheelParamBlock.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

/*
    The child elements of a part's patch element. Every archiver writes (writing)
    or reads its element through the engine's parameter archiving, so a missing
    attribute takes its default under load-mask bit 0x1 and changes nothing
    without it. The load-mask bits are those of the patch document.
*/

namespace
{
// Most of these bits let a reader take or skip one section of the document. The patch-controls bit
// is different here: the LFO reader clears it for a moment while it copies one LFO into several
// places. Writing saves its sections whatever the mask says.
constexpr int kMaskModMatrix = 0x200;
constexpr int kMaskEffects = 0x400;
constexpr int kMaskFilters = 0x800;
constexpr int kMaskEnvelopes = 0x1000;
constexpr int kMaskThinning = 0x4000;
constexpr int kMaskSoundsources = 0x8000;
constexpr int kMaskOctave = 0x80;
constexpr int kMaskPatchControls = 0x10000000;
constexpr int kSampledOscType = 10000;
constexpr int kSoundFontOscBase = 9000;
constexpr int kWaveformOscType = 8000;

// The result is a temporary at most calls, so its c_str() lasts only to the end of that statement.
// Keep the string in a variable when the same tag is needed by several calls, as the VMWAVE writer
// does.
std::string numbered(const char* format, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

bool named(const ArchiveElement& element, const char* tag)
{
    return element.name.compare(tag) == 0;
}

/** Writes "ThinRule" as a child: "ThinRR" holds the value + 100, so older readers can tell the forms apart.
 */
void writeThinningRule(ArchiveElement& element, const ThinningRule& rule)
{
    element.writeStart("ThinRule");
    element.writeInt("ThinP", rule.ThinP);
    element.writeInt("ThinV", rule.ThinV);
    element.writeInt("ThinRR", rule.ThinRR + 100);
    element.writeInt("ThinRelRR", rule.ThinRelRR);
    element.writeInt("ThinL", rule.ThinL);
    element.writeInt("ThinVelRange", rule.ThinVelRange);
    element.endStartTag();
    element.writeEnd("ThinRule");
}

// Two stored forms of ThinRR are told apart by size. From 100 up the value is the rule plus 100,
// so 103 gives 3. From 1 to 99 it is the older, reversed form, so 2 gives 5 - 2 = 3. Zero, a
// negative number or a missing attribute gives 0.
void readThinningRule(const ArchiveElement& element, ThinningRule& rule)
{
    const int rr = element.getIntOr("ThinRR", 0);
    rule.ThinRR = rr >= 100 ? rr - 100 : (rr >= 1 ? 5 - rr : 0);
    rule.ThinL = element.getIntOr("ThinL", 0);
    rule.ThinP = element.getIntOr("ThinP", 0);
    rule.ThinV = element.getIntOr("ThinV", 0);
    rule.ThinVelRange = element.getIntOr("ThinVelRange", 64);
    rule.ThinRelRR = element.getIntOr("ThinRelRR", 1);
}

// Name and library alone identify a source. Entries that differ only in attributes or folder count
// as the same, and the slot methods then keep what is already loaded.
bool sameSoundsource(const SoundsourceEntry& a, const SoundsourceEntry& b)
{
    return a.name.equals(b.name) && a.library.equals(b.library);
}

/** An envelope's point list as a child element (empty when the layer has no such envelope). */
void writeShapeElement(ArchiveElement& element, const char* tag, Stage8* shape)
{
    // serialize is left to end the start tag itself; only the empty case has to do it here. The
    // element is written even without a shape, so the layer's children keep the same sequence.
    element.writeStart(tag);
    if (shape != nullptr)
        shape->serialize(element, true);
    else
        element.endStartTag();
    element.writeEnd(tag);
}

/** The first child named tag into out; false when there is none. */
bool findChild(const ArchiveElement& element, const char* tag, ArchiveElement& out)
{
    // The reset starts the search as from a new element, whatever the caller's object held before.
    // Use out only when the result is true.
    out = ArchiveElement();
    while (element.nextChild(out))
        if (named(out, tag)) return true;
    return false;
}

/** A name of n characters whose characters from 'from' on equal text (1-based positions as in the rules). */
bool hasAt(const std::string& name, size_t from, const char* text)
{
    // The length test must come first, because std::string::compare throws when its start lies
    // past the end. With from = 2 and " Eff", characters 1 to 4 of the name, counted from 0, are
    // compared.
    return name.size() >= from - 1 + std::strlen(text) &&
           name.compare(from - 1, std::strlen(text), text) == 0;
}
} // namespace

//==============================================================================
void SynthEngine::archiveEntryDescriptor(ArchiveElement& element, SoundsourceEntry& entry, bool writing)
{
    if (writing)
    {
        element.writeAttribute("name", entry.name.getText());
        element.writeAttribute("library", entry.library.getText());
        element.writeAttribute("ATTRIB_VALUE_DATA", entry.attributes.getText());
        return;
    }
    // "partName" is tried only when the element has no "name", so the newer attribute wins when
    // both are there.
    if (!element.getAttribute("name", entry.name)) element.getAttribute("partName", entry.name, "");
    element.getAttribute("library", entry.library, "");
    element.getAttribute("ATTRIB_VALUE_DATA", entry.attributes, "");
    // The folder is not among the stored attributes, so an entry object that is used again must
    // not keep the folder of its earlier source.
    entry.folder = "";
}

//==============================================================================
void SynthEngine::archiveLayer(ArchiveElement& element, int layerBase, int layer, bool writing,
                               void* entryPathCallback, int version)
{
    // layerBase and layer do different work: the first gives the parameter ids, the second picks
    // the engine's own layer object and its envelope shapes. With a layer out of range the
    // parameters are still archived, but both shapes stay null and are written as empty elements.
    const int b = layerBase;
    if (writing || testLoadMask(kMaskEffects))
    {
        archiveParameter(element, "pauxl", b + 267, 0.0f, writing, nullptr, 1);
        archiveParameter(element, "pauxipof", b + 268, 0.0f, writing, nullptr, 1);
    }
    // The document holds no value for this parameter, so a read with the base bit puts it back to
    // 0 instead of keeping the setting of the patch loaded before.
    if (!writing && testLoadMaskBase()) setParameter(b + 269, 0.0f);
    // "linkvs" carries no value; only the listener hears of it.
    if (archiveListener != nullptr) archiveListener->parameterArchived("linkvs", b + 269, writing);

    Stage8* ampShape = layer >= 0 && layer < kLayerCount ? layers[layer]->getEnvelopeShape(0) : nullptr;
    Stage8* filterShape = layer >= 0 && layer < kLayerCount ? layers[layer]->getEnvelopeShape(2) : nullptr;

    if (writing)
    {
        // Attributes can be written only while the start tag is open. A new attribute of the layer
        // itself belongs above this call, a new child below it.
        element.endStartTag();
        element.writeStart("FILTER");
        archiveFilterModule(element, b + 300, true, *this, false);
        element.writeEnd("FILTER");
        element.writeStart("WAVESHAPER");
        archiveWaveShaper(element, b + 409, true, *this);
        element.writeEnd("WAVESHAPER");
        element.writeStart("OSC");
        archiveOscillator(element, b, layer, true, entryPathCallback, version);
        element.writeEnd("OSC");
        writeShapeElement(element, "FENV", filterShape);
        element.writeStart("FENVPARAMS");
        archiveEnvelopeParams(element, b + 270, true);
        element.writeEnd("FENVPARAMS");
        writeShapeElement(element, "AENV", ampShape);
        element.writeStart("AENVPARAMS");
        archiveParameter(element, "onOff", b + 196, 1.0f, true, nullptr, 1);
        archiveEnvelopeParams(element, b + 166, true);
        element.writeEnd("AENVPARAMS");
        element.writeStart("EFFRACK");
        archiveEffectRack(element, b + 198, true, 0);
        element.writeEnd("EFFRACK");
        return;
    }

    // A point list is replaced as a whole, so it needs both the base bit and the envelope bit. The
    // single envelope parameters further down need only the envelope bit, since an absent
    // attribute can leave its own value alone.
    const bool shapes = testLoadMaskBase() && testLoadMask(kMaskEnvelopes);
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (named(child, "FILTER"))
        {
            if (testLoadMask(kMaskFilters)) archiveFilterModule(child, b + 300, false, *this, false);
        }
        else if (named(child, "WAVESHAPER"))
            archiveWaveShaper(child, b + 409, false, *this);
        else if (named(child, "OSC"))
            archiveOscillator(child, b, layer, false, entryPathCallback, version);
        else if (named(child, "FENV") || named(child, "AENV"))
        {
            const bool filter = named(child, "FENV");
            Stage8* shape = filter ? filterShape : ampShape;
            if (shapes && shape != nullptr)
            {
                shape->serialize(child, false);
                // The summary belongs to the parameter block of the same envelope, 270 for the
                // filter and 166 for the amplifier, and is refreshed after the new points are in.
                // These bases must match those given to archiveEnvelopeParams.
                refreshEnvelopeSummary(b + (filter ? 270 : 166));
            }
        }
        else if (named(child, "AENVPARAMS"))
        {
            // The switch at 196 lies outside the envelope block, whose last archived id is 166 +
            // 28 = 194. It therefore has its own line and is read even when the envelope bit is
            // clear.
            archiveParameter(child, "onOff", b + 196, 1.0f, false, nullptr, 1);
            if (testLoadMask(kMaskEnvelopes)) archiveEnvelopeParams(child, b + 166, false);
        }
        else if (named(child, "FENVPARAMS"))
        {
            if (testLoadMask(kMaskEnvelopes)) archiveEnvelopeParams(child, b + 270, false);
        }
        else if (named(child, "EFFRACK"))
        {
            if (testLoadMask(kMaskEffects)) archiveEffectRack(child, b + 198, false, 0);
        }
    }
}

void SynthEngine::archiveEnvelopeParams(ArchiveElement& element, int base, bool writing)
{
    struct Key
    {
        const char* key;
        int offset;
        float def;
        int apply;
        const char* alternate;
    };
    // Each offset counts from the envelope's base: "spd" is 166 + 8 = 174 for the amplifier and
    // 270 + 8 = 278 for the filter. The keys and offsets are the saved format, while the order of
    // the rows only sets the order in which attributes are written.
    static const Key keys[] = {
        {"a", 24, 0.0f, 1, nullptr},      {"h", 25, 0.0f, 1, nullptr},      {"d", 26, 0.0f, 1, nullptr},
        {"r", 28, 0.0f, 1, nullptr},      {"attk", 19, 0.0f, 0, ""},        {"hold", 20, 0.0f, 0, ""},
        {"decy", 21, 0.0f, 0, ""},        {"sust", 22, 0.0f, 0, ""},        {"rels", 23, 0.0f, 0, ""},
        {"smp", 1, 0.0f, 1, nullptr},     {"lp", 3, 0.0f, 1, "loop"},       {"sync", 11, 0.0f, 1, nullptr},
        {"spd", 8, 0.5f, 1, nullptr},     {"trgMd", 12, 0.0f, 1, nullptr},  {"velsens", 13, 0.0f, 1, nullptr},
        {"mglvls", 17, 0.0f, 1, nullptr}, {"mgcrvs", 18, 0.0f, 1, nullptr}, {"dpt", 7, 0.0f, 1, "dpth"},
        {"chsTrg", 16, 0.0f, 0, nullptr}, {"atchs", 15, 0.0f, 1, nullptr},
        // The groove mode, groove index, sensitivity and reverse switch: without them a saved envelope
        // in groove mode would come back playing its points.
        {"grvMode", 4, 0.0f, 1, nullptr}, {"grvIndex", 6, 0.0f, 1, nullptr},
        {"grvSens", 9, 0.0f, 1, nullptr}, {"grvRev", 10, 0.0f, 1, nullptr}};
    for (const Key& k : keys)
        archiveParameter(element, k.key, base + k.offset, k.def, writing, k.alternate, k.apply);
    // The start tag is ended here, so a caller adds its own attributes before the call, as "onOff"
    // is, and afterwards has only the end tag to write.
    if (writing) element.endStartTag();
}

// Modulation envelopes share the key table of the layer envelopes, so a change to that table
// changes the saved form of both.
void SynthEngine::archiveModEnvelopeParams(ArchiveElement& element, int base, bool writing)
{
    archiveEnvelopeParams(element, base, writing);
}

//==============================================================================
void SynthEngine::archiveWaveShaper(ArchiveElement& element, int base, bool writing, XjEngine& engine)
{
    // A key's position is its id offset: "type" is base + 1 and "name" is base + 11. A key put in
    // the middle would move all later ones to the wrong parameters, and the loop count of 12 must
    // follow the length of the list.
    static const char* const keys[] = {"act",  "type", "pos",   "dpth",   "gain",   "mix",
                                       "tone", "bc",   "srrdc", "mgrfy1", "mgrfy2", "name"};
    for (int i = 0; i < 12; ++i)
        engine.archiveParameter(element, keys[i], base + i, 0.0f, writing, nullptr, 1);
    if (writing)
    {
        element.writeAttribute("NameStr", engine.getStringParameter(base + 11));
        element.endStartTag();
        return;
    }
    // The text is set after the numeric "name" at the same id, so the text has the last word. A
    // document without "NameStr" gives "untitled".
    XjString text;
    element.getAttribute("NameStr", text, "untitled");
    engine.setStringParameter(base + 11, text.getText());
}

//==============================================================================
void SynthEngine::archiveOscillator(ArchiveElement& element, int layerBase, int layer, bool writing,
                                    void* entryPathCallback, int version)
{
    const int b = layerBase;
    const bool ownLayer = layer >= 0 && layer < kLayerCount;
    // Each layer has 34 multisample parameters, so layer 2 starts at kMultisampleBase + 68. A
    // layer out of range uses the ids of layer 0 here; the steps that touch a layer's sources or
    // rule test ownLayer first.
    const int multisampleBase = kMultisampleBase + 34 * (ownLayer ? layer : 0);
    const bool old = version <= 23;
    // Whether the document held the layer's organ values (the neutral organ then never replaces them).
    bool organRead = false;

    // 1. The oscillator type.
    archiveParameter(element, "type", b + 0, 0.0f, writing, nullptr, 1);

    // 2. Older documents kept the thinning switch here.
    if (!writing && old && testLoadMaskBase() && ownLayer)
    {
        // With the thinning bit clear the document's switch is passed over and thinning is turned
        // on, so the setting of the previous patch does not carry over.
        if (testLoadMask(kMaskThinning))
            archiveParameter(element, "ssthinEn", multisampleBase + 26, 1.0f, false, nullptr, 1);
        else
            setParameter(multisampleBase + 26, 1.0f);
    }

    // 3. The source kind: shared samples, SoundFont library entries, SoundFont presets, sampled sources.
    const int n = stepped(b + 0);
    const int shared = getSharedSampleCount();
    // The library's count is asked only for a SoundFont source: off the audio thread it waits for a
    // catalogue still being built, which the other sources need not.
    const auto libraryEntries = [this] { return std::max(0, getSoundFontCount(2)); };
    // The tests run upwards through the type numbers. With 4 shared samples and 20 library
    // entries, 9000 to 9003 is kind 1, 9004 to 9023 is kind 2 and 9024 onwards is kind 3. 10000
    // must be tested first, because it lies above 9000 and would otherwise pass for a SoundFont
    // number.
    int kind = 3;
    if (n == kSampledOscType)
        kind = 4;
    else if (n < kSoundFontOscBase)
        kind = 0;
    else if (n < kSoundFontOscBase + shared)
        kind = 1;
    else if (n < kSoundFontOscBase + shared + libraryEntries())
        kind = 2;
    if (writing)
    {
        element.writeInt("kind", kind);
        if (kind == 2 || kind == 3)
        {
            // The index counts within its own list: with 4 shared samples and 20 library entries,
            // type 9026 is preset 9026 - 9000 - 4 - 20 = 2. The name is stored beside it because
            // the type number shifts whenever one of the lists before it changes length.
            const int index =
                kind == 2 ? n - kSoundFontOscBase - shared : n - kSoundFontOscBase - shared - libraryEntries();
            const char* name = getSoundFontName(kind, index);
            element.writeAttribute("name", name != nullptr ? name : "");
            // Fonts often share instrument names: a library program also names its file.
            XjString file;
            if (kind == 2) element.writeAttribute("fontfile", getSoundFontFile(index, file));
        }
    }

    // 4.-6. Reading: the source changes with the layer silent.
    bool filled[kSlotsPerLayer] = {};
    const bool soundsources = ownLayer && testLoadMaskBase() && testLoadMask(kMaskSoundsources);
    if (!writing)
    {
        // The level is set to 0 from here until it is put back after the children. A return added
        // in between would leave the layer silent.
        const float savedLevel = getParameter(b + 1);
        setParameter(b + 1, 0.0f);
        if (soundsources && old)
        {
            // The rule has to be settled before any source is read: it is passed along with each
            // load, and its ThinL decides whether the legato instrument is used at all. A rule
            // held by the loader takes precedence over the one in the document.
            ThinningRule& rule = layerThinningRules[layer];
            rule = ThinningRule();
            ArchiveElement thin;
            if (const ThinningRule* held = getLoaderThinningRule())
                rule.copyFrom(*held);
            else if (findChild(element, "ThinRule", thin))
                readThinningRule(thin, rule);
            setParameter(multisampleBase + 25, intToParam(0));
        }
        // For SoundFont sources the stored kind and name decide, not the type number read above,
        // since that number depends on the length of the present lists. When no name matches, the
        // type stays as it was read.
        const int storedKind = element.getIntOr("kind", 0);
        if (storedKind == 2 || storedKind == 3)
        {
            XjString name, file;
            element.getAttribute("name", name, "");
            element.getAttribute("fontfile", file, "");
            // The instrument of that name in the named file; the name alone finds it in another file.
            const int program = storedKind == 2 ? findSoundFontProgram(file.getText(), name.getText()) : -1;
            // A program found by file and name makes the count 0, which skips the search below.
            // Presets always come here with -1 and are searched by name alone.
            const int count = program >= 0 ? 0 : getSoundFontCount(storedKind);
            if (program >= 0) setParameter(b + 0, intToParam(kSoundFontOscBase + shared + program));
            for (int j = 0; j < count; ++j)
            {
                const char* candidate = getSoundFontName(storedKind, j);
                if (candidate != nullptr && name.compare(candidate) == 0)
                {
                    // Adding the start of the right list turns the index back into a type number,
                    // the reverse of the subtraction made when writing. The first entry with the
                    // name wins.
                    const int first = kSoundFontOscBase + shared + (storedKind == 3 ? libraryEntries() : 0);
                    setParameter(b + 0, intToParam(first + j));
                    break;
                }
            }
        }
        else if (storedKind == 4 && old && soundsources)
        {
            XjString libraryName, multisampleName;
            element.getAttribute("libname", libraryName, "");
            element.getAttribute("msname", multisampleName, "");
            SoundsourceEntry entry;
            archiveEntryDescriptor(element, entry, false);
            // Some older elements name the source by "msname" and "libname" instead. That pair is
            // used only when the descriptor gave no name of its own.
            if (entry.name.getLength() == 0 && multisampleName.getLength() > 0)
            {
                entry.name = multisampleName;
                entry.library = libraryName;
            }
            // An entry without a name still goes through this step, which empties a slot that held
            // something else. That is why slot 0 can be marked as filled below even when nothing
            // is loaded.
            prepareSoundsourceSlot(layer, 0, entry);
            if (entry.isNamed()) loadSoundsource(layer, 0, entry, layerThinningRules[layer]);
            filled[0] = true;
        }

        // 5. The children.
        ArchiveElement child;
        // Harmony and organ values are read attribute by attribute and need no mask test here. The
        // waveform lists replace whole tables, so they are read only with the base bit.
        while (element.nextChild(child))
        {
            const char* tag = child.name.getText();
            if (named(child, "HARM"))
                archiveHarmony(child, b + 102, false, *this);
            else if (named(child, "TONEWHEEL"))
                organRead = archiveTonewheelParams(child, b + 32, false, *this) > 0;
            else if (old && (named(child, "RELEASE_IM") || named(child, "LEGATO_IM")))
            {
                // The release instrument goes to slot 1 and the legato one to slot 2. A legato
                // instrument skipped because ThinL is not 0 leaves its slot unmarked, so the slot
                // is emptied after the loop.
                const int slot = named(child, "RELEASE_IM") ? 1 : 2;
                if (!soundsources || (slot == 2 && layerThinningRules[layer].ThinL != 0)) continue;
                readSampledInstrument(child, layer, slot, entryPathCallback);
                filled[slot] = true;
            }
            else if (!testLoadMaskBase())
                continue;
            else if (named(child, "WAVES"))
            {
                // n is the type as read at the top, before the SoundFont search could change the
                // parameter. User waveforms are loaded only when that type was 8000.
                if (n == kWaveformOscType) archiveWaveformList(child, layer, false, -1);
            }
            else if (named(child, "FMWAVES"))
                archiveWaveformList(child, layer, false, -2);
            else if (named(child, "AMWAVES"))
                archiveWaveformList(child, layer, false, -3);
            else if (std::strncmp(tag, "VMWAVE", 6) == 0)
            {
                // Only the harmonia voices' tables 0..3 have such elements; any other number is ignored.
                const char* digits = tag + 6;
                if (digits[0] >= '0' && digits[0] <= '3' && digits[1] == '\0')
                    archiveWaveformList(child, layer, false, digits[0] - '0');
            }
        }

        if (soundsources)
        {
            // Slots the document did not fill are emptied, so no source of the previous patch
            // plays on. A newer document fills none of them here, so all slots of the layer are
            // cleared; its instruments come through archiveMultisample, which must therefore run
            // after this method.
            for (int slot = 0; slot < kSlotsPerLayer; ++slot)
                if (!filled[slot]) clearSoundsourceSlot(layer, slot);
            commitSoundsourceChange();
        }
        // The level comes back only after the source change is committed. The "level" attribute,
        // read further down, may then replace it.
        setParameter(b + 1, savedLevel);
    }

    // 7. The attributes.
    struct Key
    {
        const char* key;
        float def;
    };
    const float step2 = intToParam(2);
    const float step0 = intToParam(0);
    const Key before[] = {{"ql", 0.0f}, {"qlr", 0.0f},  {"qrr", 1.0f},
                          {"qr", 1.0f}, {"tune", 0.5f}, {"tuneFine", 0.5f}};
    const Key after[] = {{"pdepth", 0.0f}, {"pwidth", 0.0f}};
    auto archiveKey = [&](const char* key, float def)
    {
        // The key is looked up in the engine's own layer and the id is then moved to the base in
        // use. With an own layer at its usual base the two shifts cancel out. With a layer out of
        // range, layer 0 serves as the pattern for the offset. A key the lookup does not know is
        // skipped.
        const int id = findPartParameter(PartParamScope::LayerOsc, ownLayer ? layer : 0, key);
        if (id < 0) return;
        archiveParameter(element, key, id - kLayerBaseId(ownLayer ? layer : 0) + b, def, writing, nullptr, 1);
    };
    for (const Key& k : before)
        archiveKey(k.key, k.def);
    archiveSteppedParameter(element, "fineScl", b + 8, 1, writing, nullptr);
    for (const Key& k : after)
        archiveKey(k.key, k.def);
    // With the octave bit clear the layer keeps its present octave; "semi" and the other pitch
    // keys are read all the same.
    if (writing || testLoadMask(kMaskOctave)) archiveKey("oct", 0.0f);
    archiveKey("semi", 0.0f);
    archiveKey("level", 0.0f);
    archiveKey("pan", 0.5f);
    {
        // A layer's own glide key is kept for older readers; reading it never changes the layer's glide.
        const float glide = getParameter(b + 13);
        archiveKey("port", 0.0f);
        if (!writing) setParameter(b + 13, glide);
    }
    const Key rest1[] = {{"portAct", 1.0f}, {"tps", 0.0f},    {"flTempl", 0.0f},  {"flSpd", 0.5f},
                         {"flLoop", 1.0f},  {"modint", 0.0f}, {"moddepth", 0.0f}, {"fm", 0.0f},
                         {"fmkt", 0.0f},    {"fmwf", 0.0f},   {"fmscl", 0.0f},    {"fmpd", 0.0f},
                         {"fmpw", 0.0f},    {"fmhs", 0.0f},   {"AMmodint", 0.0f}, {"AMmoddepth", 0.0f},
                         {"am", 0.0f},      {"amkt", 0.0f},   {"amwf", 0.0f},     {"amscl", 0.0f},
                         {"ampd", 0.0f},    {"ampw", 0.0f},   {"amhs", 0.0f}};
    for (const Key& k : rest1)
        archiveKey(k.key, k.def);
    archiveGranular(element, b, writing);
    const Key rest2[] = {{"ucnt", 0.0f},   {"udpth", 0.0f}, {"uwdth", 0.0f}, {"udprg", 0.0f},
                         {"uoct", step2},  {"udrft", 0.0f}, {"uvps", 0.0f},  {"hrdsnc", 0.0f},
                         {"reptch", 1.0f}, {"spha", 0.0f},  {"sana", 0.0f}};
    for (const Key& k : rest2)
        archiveKey(k.key, k.def);
    // This key belongs with the modulation routes, so it is read only when they are.
    if (writing || testLoadMask(kMaskModMatrix)) archiveKey("atrm", 1.0f);
    archiveKey("sses", step2);
    archiveKey("ssesy", step0);
    archiveKey("vmt", 0.0f);
    archiveParameter(element, "vma", b + 26, 0.0f, writing, "Osc30_", 1);
    archiveKey("csshdamp", 0.0f);

    // 8. Writing: the children.
    if (writing)
    {
        element.endStartTag();
        element.writeStart("HARM");
        archiveHarmony(element, b + 102, true, *this);
        element.writeEnd("HARM");
        element.writeStart("TONEWHEEL");
        archiveTonewheelParams(element, b + 32, true, *this);
        element.writeEnd("TONEWHEEL");
        static const char* const waveTags[] = {"WAVES", "FMWAVES", "AMWAVES"};
        // The table numbers are -1, -2 and -3, the same that the reading loop uses for these three
        // tags. archiveWaveformList writes nothing but attributes, so the start tag is ended here.
        // "WAVES" is written for any oscillator type, though it is read back only for type 8000.
        for (int t = 0; t < 3; ++t)
        {
            element.writeStart(waveTags[t]);
            archiveWaveformList(element, layer, true, -1 - t);
            element.endStartTag();
            element.writeEnd(waveTags[t]);
        }
        for (int j = 0; j < 4; ++j)
        {
            // Only a harmonia voice whose type is 5 has its table written. The voice number goes
            // into the tag, so "VMWAVE2" finds its way back to table 2 even when the voices before
            // it have no element.
            if (stepped(b + 142 + j) != 5) continue;
            const std::string tag = numbered("VMWAVE%d", j);
            element.writeStart(tag.c_str());
            archiveWaveformList(element, layer, true, j);
            element.endStartTag();
            element.writeEnd(tag.c_str());
        }
        return;
    }

    // 9. Reading: the neutral organ when the layer is not an organ and the document kept no organ values of
    // its own, older sound-source attributes.
    if (testLoadMaskBase())
    {
        if (stepped(b + 25) != 3 && !organRead) setNeutralOrgan(b);
        // Older documents keep the multisample attributes on the oscillator element itself. With
        // the last argument false only the attributes are read, since the rule and the instruments
        // were dealt with above, and a second pass would look for child tags that belong to the
        // newer form.
        if (old && ownLayer)
            archiveMultisample(element, multisampleBase, layer, false, entryPathCallback, false);
    }
}

void SynthEngine::setNeutralOrgan(int layerBase)
{
    // Ids 32 to 35, 42 and 43 take the middle value 0.5, ids 57 to 60 take 1, and ids 36 to 40 and
    // 45 to 56 take 0. Ids 41 and 44 are skipped and keep what they hold.
    for (int k = 32; k <= 60; ++k)
    {
        float value = 0.0f;
        if (k <= 35 || k == 42 || k == 43)
            value = 0.5f;
        else if (k >= 57)
            value = 1.0f;
        else if (k == 41 || k == 44)
            continue;
        setParameter(layerBase + k, value);
    }
}

void SynthEngine::archiveGranular(ArchiveElement& element, int layerBase, bool writing)
{
    struct Key
    {
        const char* key;
        int offset;
        float def;
    };
    // Each row carries its own offset because the order of the attributes is not that of the ids:
    // "granMix" is 157 but follows "granPAccum" at 159. A row can be added at any place as long as
    // its offset is right.
    static const Key keys[] = {{"gran", 150, 0.0f},     {"ngrains", 151, 0.0f},  {"grain3", 152, 0.0f},
                               {"grain4", 153, 0.0f},   {"grain5", 154, 0.0f},   {"grain6", 155, 1.0f},
                               {"granSprd", 156, 0.0f}, {"granPDir", 158, 0.0f}, {"granPAccum", 159, 0.0f},
                               {"granMix", 157, 1.0f},  {"granExp", 160, 0.5f},  {"granTrg", 162, 0.0f}};
    for (const Key& k : keys)
        archiveParameter(element, k.key, layerBase + k.offset, k.def, writing, nullptr, 1);
    archiveSteppedParameter(element, "eiFrLoc", layerBase + 163, 0, writing, nullptr);
    archiveParameter(element, "granPos", layerBase + 161, 0.0f, writing, nullptr, 1);
    archiveParameter(element, "granV1", layerBase + 164, 1.0f, writing, nullptr, 1);
}

void SynthEngine::archiveWaveformList(ArchiveElement& element, int layer, bool writing, int table)
{
    // Tables -1, -2 and -3 are the oscillator, FM and AM lists, and 0 to 3 belong to the harmonia
    // voices. Any other number does nothing in either direction.
    if (table < -3 || table > 3) return;
    MorphableTableOfWaveforms* list = getWaveformTable(layer, table);
    if (list == nullptr) return;
    if (writing)
    {
        XjString path;
        for (int i = 0; i < list->getCount(); ++i)
        {
            UserWaveformTable* entry = list->getEntry(i);
            // Writing stops at the first entry that is not loaded, so the numbers run from wf0
            // without a gap. The reader depends on this, because it ends at the first number it
            // cannot find.
            if (entry == nullptr || entry->isLoaded() == 0) break;
            entry->getName(path);
            element.writeAttribute(numbered("wf%d", i).c_str(), path.getText());
        }
        return;
    }
    if (!testLoadMaskBase()) return;
    // The old entries go before the new ones are loaded. Otherwise a shorter list would leave the
    // tail of the previous one in place.
    list->releaseEntries();
    XjString path;
    // A file that fails to load sets the message but does not end the loop. The later waveforms
    // are still tried, each at its own index.
    for (int i = 0; element.getAttribute(numbered("wf%d", i).c_str(), path); ++i)
        if (loadWaveformFile(layer, i, path.getText(), table) == 0)
            setArchivedNameText("Error loading waveform.");
}

//==============================================================================
void SynthEngine::archiveMultisample(ArchiveElement& element, int base, int layer, bool writing,
                                     void* entryPathCallback, bool sampled)
{
    const int m = base;
    // The four groups start 5 ids apart and use 4 of them, so "Layer2Act" is m + 5 + 2 = m + 7.
    // The number in these keys counts sample layers within one multisample, not the layers of the
    // part.
    for (int i = 0; i < 4; ++i)
    {
        archiveParameter(element, numbered("Layer%dVol", i).c_str(), m + i, 0.75f, writing, nullptr, 1);
        archiveParameter(element, numbered("Layer%dAct", i).c_str(), m + 5 + i, 1.0f, writing, nullptr, 1);
        archiveParameter(element, numbered("Layer%dMt", i).c_str(), m + 10 + i, 0.0f, writing, nullptr, 1);
        archiveParameter(element, numbered("Layer%dFl", i).c_str(), m + 15 + i, 0.0f, writing, nullptr, 1);
    }
    struct Key
    {
        const char* key;
        int offset;
        float def;
    };
    const Key keys[] = {{"relVol", 20, 0.75f},       {"pedLvl", 21, 0.75f},          {"pedFX", 22, 1.0f},
                        {"srxfade", 23, 0.5f},       {"relRule", 24, intToParam(1)}, {"timbre", 29, 0.0f},
                        {"tbmd", 30, intToParam(1)}, {"enssnrl", 27, 0.0f},          {"reptchrel", 32, 1.0f},
                        {"ssrevpb", 28, 0.0f},       {"mogrify", 31, 0.0f}};
    for (const Key& k : keys)
        archiveParameter(element, k.key, m + k.offset, k.def, writing, nullptr, 1);

    const bool ownLayer = layer >= 0 && layer < kLayerCount;
    if (writing)
    {
        archiveParameter(element, "ssthinEn", m + 26, 1.0f, true, nullptr, 1);
        element.endStartTag();
        // The rule and the instruments are children and so follow the end of the start tag. An
        // empty slot writes no element, which the reader takes as a slot to clear.
        if (sampled && ownLayer)
        {
            writeThinningRule(element, layerThinningRules[layer]);
            static const char* const slotTags[kSlotsPerLayer] = {"MS_IM_0", "MS_IM_1", "MS_IM_2"};
            for (int slot = 0; slot < kSlotsPerLayer; ++slot)
                writeLayerInstrument(element, layer, slot, slotTags[slot]);
        }
        return;
    }

    if (testLoadMask(kMaskThinning))
        archiveParameter(element, "ssthinEn", m + 26, 1.0f, false, nullptr, 1);
    else
        setParameter(m + 26, 1.0f);
    if (!sampled || !ownLayer) return;

    // The rule starts from its defaults, so nothing of the previous patch's rule remains when
    // neither the loader nor the document gives one. This happens before the instruments are read,
    // because the loop below tests ThinL and each load is given the rule.
    ThinningRule& rule = layerThinningRules[layer];
    rule = ThinningRule();
    ArchiveElement thin;
    if (const ThinningRule* held = getLoaderThinningRule())
        rule.copyFrom(*held);
    else if (testLoadMaskBase() && findChild(element, "ThinRule", thin))
        readThinningRule(thin, rule);

    // Without both bits the sources stay as they are. The return has to come before the clearing
    // loop, which would otherwise empty slots that were never read.
    if (!testLoadMaskBase() || !testLoadMask(kMaskSoundsources)) return;
    bool filled[kSlotsPerLayer] = {};
    ArchiveElement child;
    while (element.nextChild(child))
    {
        const char* tag = child.name.getText();
        // The order of the tests matters: characters 6 and 7 are looked at only after the
        // six-character prefix has matched. "MS_IM_1" gives slot 1, while "MS_IM_12" is refused
        // because its name goes on after the digit.
        if (std::strncmp(tag, "MS_IM_", 6) != 0 || tag[6] < '0' || tag[6] > '2' || tag[7] != '\0') continue;
        const int slot = tag[6] - '0';
        if (slot == 2 && rule.ThinL != 0) continue;
        readSampledInstrument(child, layer, slot, entryPathCallback);
        filled[slot] = true;
    }
    for (int slot = 0; slot < kSlotsPerLayer; ++slot)
        if (!filled[slot]) clearSoundsourceSlot(layer, slot);
    // One commit covers the loads and the clearing of all slots. A slot changed after this line
    // would not be part of it.
    commitSoundsourceChange();
}

void SynthEngine::readSampledInstrument(ArchiveElement& element, int layer, int slot, void*)
{
    if (layer < 0 || layer >= kLayerCount || slot < 0 || slot >= kSlotsPerLayer) return;
    SoundsourceEntry entry;
    archiveEntryDescriptor(element, entry, false);
    // The slot is prepared before either way of filling it. A source other than the one held is
    // removed first, while the same source stays loaded and loadSoundsource then returns at once.
    prepareSoundsourceSlot(layer, slot, entry);
    ArchiveElement inlineInstrument;
    if (findChild(element, "SampledInstrument", inlineInstrument))
    {
        // An instrument stored inside the document is used instead of a load by name, even when
        // the descriptor names a source as well.
        readInlineInstrument(inlineInstrument, layer, slot);
        return;
    }
    if (entry.isNamed()) loadSoundsource(layer, slot, entry, layerThinningRules[layer]);
}

void SynthEngine::writeLayerInstrument(ArchiveElement& element, int layer, int slot, const char* name)
{
    if (layer < 0 || layer >= kLayerCount || slot < 0 || slot >= kSlotsPerLayer) return;
    SoundsourceEntry entry;
    getSoundsourceSlotEntry(layer, slot, entry);
    if (entry.name.getLength() == 0 && entry.library.getLength() == 0) return;
    // Without an element name the descriptor becomes attributes of the caller's own element, whose
    // start tag must still be open. With a name it gets a child element, so the caller must have
    // ended its start tag already.
    if (name == nullptr)
    {
        archiveEntryDescriptor(element, entry, true);
        return;
    }
    element.writeStart(name);
    archiveEntryDescriptor(element, entry, true);
    element.endStartTag();
    element.writeEnd(name);
}

void SynthEngine::getSoundsourceSlotEntry(int layer, int slot, SoundsourceEntry& out)
{
    // The result is reset before the range test, so an invalid layer or slot gives an empty entry
    // and not the caller's old content.
    out = SoundsourceEntry();
    if (layer < 0 || layer >= kLayerCount || slot < 0 || slot >= kSlotsPerLayer) return;
    // When there is a loader it keeps the record of the slots; slotEntries serves only without
    // one. Reading, clearing and loading must all choose in the same way, or they would work on
    // different records. With three slots per layer, layer 2 slot 1 is entry 2 * 3 + 1 = 7.
    if (SoundsourceLoadController* loader = getSoundsourceLoader())
        loader->getSlotDescriptor(layer, out, slot);
    else
        out = slotEntries[layer * kSlotsPerLayer + slot];
}

void SynthEngine::prepareSoundsourceSlot(int layer, int slot, const SoundsourceEntry& entry)
{
    SoundsourceEntry held;
    getSoundsourceSlotEntry(layer, slot, held);
    // Clearing only on a difference lets a source shared by the old and the new patch stay loaded
    // through the change.
    if (!sameSoundsource(held, entry)) clearSoundsourceSlot(layer, slot);
}

void SynthEngine::clearSoundsourceSlot(int layer, int slot)
{
    if (layer < 0 || layer >= kLayerCount || slot < 0 || slot >= kSlotsPerLayer) return;
    if (SoundsourceLoadController* loader = getSoundsourceLoader())
        loader->clearSoundsourceSlot(layer, false, slot);
    else
        slotEntries[layer * kSlotsPerLayer + slot] = SoundsourceEntry();
}

void SynthEngine::loadSoundsource(int layer, int slot, const SoundsourceEntry& entry,
                                  const ThinningRule& rule)
{
    if (layer < 0 || layer >= kLayerCount || slot < 0 || slot >= kSlotsPerLayer) return;
    SoundsourceEntry held;
    getSoundsourceSlotEntry(layer, slot, held);
    if (sameSoundsource(held, entry)) return; // prepared and kept: it is loaded already
    if (SoundsourceLoadController* loader = getSoundsourceLoader())
        loader->loadSoundsource(layer, entry, false, slot, rule, nullptr);
    else
        slotEntries[layer * kSlotsPerLayer + slot] = entry;
}

//==============================================================================
void SynthEngine::archiveModMatrix(ArchiveElement& element, int base, int stride, bool writing, int layer,
                                   int version)
{
    constexpr int kRoutes = 48;
    // A route takes seven ids: source, target, lo, hi, mute, damp and all, at offsets 0 to 6. A
    // stride of zero or less means that the routes lie packed in this way.
    if (stride <= 0) stride = 7;
    const bool oneLayer = layer >= 0 && layer < kLayerCount;
    const char letter = static_cast<char>('A' + (oneLayer ? layer : 0));
    auto sourceName = [&](int id) -> std::string
    {
        // Step 0 means off, so step n stands for source n - 1 in the matrix. Names are stored
        // instead of numbers, and assign below does the reverse.
        const int n = stepped(id);
        return n <= 0 ? std::string("off") : std::string(matrix.getSourceName(n - 1));
    };
    auto targetName = [&](int id) -> std::string
    {
        const int n = stepped(id);
        return n <= 0 ? std::string("off") : std::string(matrix.getTargetName(n - 1));
    };
    // A target of a layer begins with the layer's letter and a space, so for layer 1 it must begin
    // with "B ".
    auto belongsToLayer = [&](const std::string& target)
    { return target.size() >= 2 && target[0] == letter && target[1] == ' '; };

    if (writing)
    {
        for (int r = 0; r < kRoutes; ++r)
        {
            const int r0 = base + stride * r;
            const std::string target = targetName(r0 + 1);
            // A skipped route keeps its number to itself, so a document of one layer can have
            // gaps, such as source5 followed by source9. The reader allows for this when it hands
            // out free routes.
            if (oneLayer && !belongsToLayer(target)) continue;
            const std::string source = sourceName(r0);
            element.writeAttribute(numbered("source%d", r).c_str(), source.c_str());
            element.writeAttribute(numbered("target%d", r).c_str(), target.c_str());
            if (archiveListener != nullptr)
            {
                archiveListener->parameterArchived(numbered("source%d", r).c_str(), r0, true);
                archiveListener->parameterArchived(numbered("target%d", r).c_str(), r0 + 1, true);
            }
            const int t = stepped(r0 + 1);
            const int paramId = t > 0 ? matrix.getTargetParamId(t - 1) : -1;
            // The target parameter's default is stored for information: the reading part below
            // does not use "defV". A route without a target gets 1.
            element.writeFloat(numbered("defV%d", r).c_str(),
                               paramId >= 0 ? partParameterArchiveDefault(paramId) : 1.0f);
            archiveParameter(element, numbered("lo%d", r).c_str(), r0 + 2, 0.0f, true, nullptr, 1);
            archiveParameter(element, numbered("hi%d", r).c_str(), r0 + 3, 0.5f, true, nullptr, 1);
            archiveParameter(element, numbered("mute%d", r).c_str(), r0 + 4, 0.0f, true, nullptr, 1);
            archiveParameter(element, numbered("damp%d", r).c_str(), r0 + 5, 0.0f, true, nullptr, 1);
            archiveParameter(element, numbered("all%d", r).c_str(), r0 + 6, 0.0f, true, nullptr, 1);
        }
        element.endStartTag();
        return;
    }

    const bool base0 = testLoadMaskBase();
    const bool old = version <= 24;
    const bool importing = base0 && oneLayer;
    int freeRoutes[kRoutes];
    int freeCount = 0;
    int nextFree = 0;
    // Reading into one layer must leave the routes of the other layers alone. The routes that aim
    // at this layer are turned off first, and only then are the free ones gathered, so the routes
    // just released can be used again. A route is free when its source is off.
    if (importing)
    {
        for (int r = 0; r < kRoutes; ++r)
        {
            const int r0 = base + stride * r;
            if (belongsToLayer(targetName(r0 + 1)))
            {
                setParameter(r0, intToParam(0));
                setParameter(r0 + 1, intToParam(0));
            }
        }
        for (int r = 0; r < kRoutes; ++r)
            if (stepped(base + stride * r) == 0) freeRoutes[freeCount++] = r;
    }
    // The sums gathered by the old routes are dropped before the routes change, so a target that
    // loses its route does not keep an offset.
    matrix.clearAllSums();

    auto assign = [&](int id, const std::string& name, bool isSource)
    {
        // Index 0 is off and the matrix entries follow from 1, which undoes the n - 1 used when
        // writing. A lookup that gave -1 would also end at off.
        int index = 0;
        if (name != "off")
            index = 1 + (isSource ? matrix.indexOfSourceName(name.c_str())
                                  : matrix.indexOfTargetName(name.c_str(), true));
        setParameter(id, intToParam(index));
    };

    for (int r = 0; r < kRoutes; ++r)
    {
        int destination = r;
        if (importing)
        {
            // When the free routes are used up, the rest of the document's routes are left out
            // rather than written over those of other layers.
            if (nextFree >= freeCount) break;
            destination = freeRoutes[nextFree++];
        }
        const int d0 = base + stride * destination;

        XjString text;
        if (element.getAttribute(numbered("source%d", r).c_str(), text))
        {
            std::string name(text.getText());
            // Character 6 is the letter after "Layer ", so a source that names its own layer
            // follows the routes to the layer being read.
            if (oneLayer && name.rfind("Layer ", 0) == 0 && name.size() > 6) name[6] = letter;
            // The LFO reader copies the sixth LFO of an older document into LFO 6, 7 and 8. Routes
            // that named LFO6 are moved to LFO8, here and for the targets below.
            if (old && name == "LFO6") name = "LFO8";
            if (base0) assign(d0, name, true);
        }
        else if (oneLayer)
        {
            // The free route is handed back when the document has no source of this number. With
            // free routes 2 and 7 and only source5 and source9 stored, numbers 0 to 4 take route 2
            // and return it, 5 keeps it, and 9 gets route 7.
            if (importing) --nextFree;
            continue;
        }
        else if (base0)
            setParameter(d0, intToParam(0));
        if (archiveListener != nullptr)
            archiveListener->parameterArchived(numbered("source%d", r).c_str(), d0, false);

        if (element.getAttribute(numbered("target%d", r).c_str(), text))
        {
            std::string name(text.getText());
            if ((name.size() == 8 || name.size() == 9) && hasAt(name, 2, " Eff"))
            {
                // Older effect targets are longer and count units from 0. "A Eff0P3" loses its two
                // letters f and becomes "A E0P3", and the digit then goes up by one to give "A
                // E1P3". The length test keeps other names that begin alike out of this.
                name.erase(3, 2);
                name[3] = static_cast<char>(name[3] + 1);
            }
            if (old && name.rfind("LFO6", 0) == 0) name[3] = '8';
            // This drops "Filt" from the name, so that "A FiltCutoff" would become "A Cutoff". The
            // one full name tested here is a present target and must stay whole.
            if (hasAt(name, 2, " Filt") && name.compare(1, std::string::npos, " FilterEnv Speed") != 0)
                name.erase(2, 4);
            if (oneLayer)
            {
                // Only a target with a layer letter can move with the layer. The letter is
                // replaced, so a route saved from layer A and read into layer C aims at "C ".
                if (name.size() >= 2 && name[1] == ' ')
                {
                    name[0] = letter;
                    if (base0) assign(d0 + 1, name, false);
                }
            }
            else if (base0)
                assign(d0 + 1, name, false);
        }
        else if (!oneLayer)
            setParameter(d0 + 1, intToParam(0));
        if (archiveListener != nullptr)
            archiveListener->parameterArchived(numbered("target%d", r).c_str(), d0 + 1, false);

        // The attribute names use r, the number in the document, while the ids use d0, the route
        // it lands on. The two differ when a single layer is imported, so they must not be
        // swapped.
        archiveParameter(element, numbered("lo%d", r).c_str(), d0 + 2, 0.0f, false, nullptr, 1);
        archiveParameter(element, numbered("hi%d", r).c_str(), d0 + 3, 0.5f, false, nullptr, 1);
        archiveParameter(element, numbered("mute%d", r).c_str(), d0 + 4, 0.0f, false, nullptr, 1);
        archiveParameter(element, numbered("damp%d", r).c_str(), d0 + 5, 0.0f, false, nullptr, 1);
        archiveParameter(element, numbered("all%d", r).c_str(), d0 + 6, 0.0f, false, nullptr, 1);

        // In an older document a route from 24 on that is off at both ends gets hi = 0.5, the
        // default of the attribute, even without the base bit.
        if (old && destination > 23 && stepped(d0) == 0 && stepped(d0 + 1) == 0) setParameter(d0 + 3, 0.5f);
    }
}

//==============================================================================
void SynthEngine::archiveLfoSet(ArchiveElement& element, int base, bool writing, int version)
{
    constexpr int kLfos = 8;
    if (writing)
    {
        // The set has no attributes of its own, so its start tag ends at once. Each LFO takes 16
        // ids, which puts the fourth one at base + 48.
        element.endStartTag();
        for (int n = 0; n < kLfos; ++n)
        {
            element.writeStart("LFO");
            archiveLfoBlock(element, base + 16 * n, true, *this, nullptr);
            element.writeEnd("LFO");
        }
        return;
    }
    int n = 0;
    ArchiveElement child;
    while (n < kLfos && element.nextChild(child))
    {
        // n counts LFO elements only, so a child of another kind does not shift the LFOs that
        // follow it.
        if (!named(child, "LFO")) continue;
        if (version <= 24 && n == 5)
        {
            // Older documents had six LFOs: the sixth fills LFO 6, 7 and 8, the last read counting.
            XjArchiveListener* listener = archiveListener;
            const int mask = loadMask;
            // The first two copies are made without the listener and with the patch-controls bit
            // clear. Both are restored before the third copy, so the sixth LFO is reported once,
            // for the place that the older routes are moved to. The saved mask is put back whole,
            // not bit by bit.
            archiveListener = nullptr;
            clearLoadMaskBits(kMaskPatchControls);
            archiveLfoBlock(child, base + 16 * 5, false, *this, nullptr);
            archiveLfoBlock(child, base + 16 * 6, false, *this, nullptr);
            archiveListener = listener;
            loadMask = mask;
            archiveLfoBlock(child, base + 16 * 7, false, *this, nullptr);
            n = 6;
            continue;
        }
        archiveLfoBlock(child, base + 16 * n, false, *this, nullptr);
        ++n;
    }
}

//==============================================================================
void SynthEngine::archiveEffectRack(ArchiveElement& element, int base, bool writing, int)
{
    constexpr int kUnits = 4;
    if (writing)
    {
        element.endStartTag();
        for (int u = 0; u < kUnits; ++u)
        {
            element.writeStart("EFFMODULE");
            // The unit adds only attributes here, and the rack ends the start tag. Units are 17
            // ids apart, so unit 2 starts at base + 34.
            archiveEffectUnit(element, base + 17 * u, true, false, 0);
            element.endStartTag();
            element.writeEnd("EFFMODULE");
        }
        return;
    }
    int u = 0;
    ArchiveElement child;
    // u moves on only for a matching child, so the units fill the rack in document order without
    // gaps. Elements beyond the fourth are not read.
    while (u < kUnits && element.nextChild(child))
        if (named(child, "EFFMODULE")) archiveEffectUnit(child, base + 17 * u++, false, false, 0);
    // Units the document does not mention are set to type 0. With two stored units, the types at
    // base + 34 and base + 51 are reset, so no effect of the previous patch stays in the rack.
    for (; u < kUnits; ++u)
        setParameter(base + 17 * u, intToParam(0));
}

//==============================================================================
void SynthEngine::archiveCustomControlData(ArchiveElement& element, bool writing)
{
    if (writing)
    {
        // Writing needs no octave ids: they serve only to carry out an older document's selector
        // while reading.
        writeCustomData(element);
        return;
    }
    // An older document's "OCTAVE" selector drives the octaves of the first two layers.
    const int octaveIds[] = {kLayerBaseId(0) + 12, kLayerBaseId(1) + 12, kLayerBaseId(2) + 12,
                             kLayerBaseId(3) + 12};
    readCustomData(element, octaveIds, 2);
}
