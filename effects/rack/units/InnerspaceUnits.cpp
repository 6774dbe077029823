/*
 * Sends an equalised copy of the input through two impulse-response slots and blends their outputs
 * with the dry signal under ramped gains. Choosing a file in setParameter or prepareParameter
 * queues a load, and process runs a slot's cabinet once its loader can be taken. Loads and audio
 * share the cabinets, so reset and runSlot touch one just between tryTake and giveBack, and
 * neither waits when the take fails. The second unit, EffSpeakerbox, is the same processor pointed
 * at another folder.
 */
#include "effects/rack/units/InnerspaceUnits.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjFileOps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int kTypeImpulseTest = 46;
constexpr int kTypeInnerspace = 53;
/** The seven-band equaliser unit type whose unit shapes the slots' input. */
constexpr int kTypeEqualiser = 9;
/** The cabinets' level parameter at construction (-8 dB). */
constexpr float kCabinetLevel = 0.3f;
/** The wet path's share at full mix. */
constexpr float kWetScale = 0.4f;

constexpr int kMix = 0, kInput = 1, kFile0 = 2, kBalance = 4, kFile1 = 5, kOutput = 7, kFirstBand = 8, kQ = 14;

const char* const kNames[Innerspace::kParamCount] = {
    "Mix",    "Input",  "File 1", "Spacer 1", "Balance", "File 2", "Spacer 2", "Output",
    "50Hz",   "100Hz",  "500Hz",  "1Khz",     "5Khz",    "10Khz",  "Q"};

/** The equaliser parameter behind a unit parameter, -1 for the unit's own. */
int equaliserIndex(int index)
{
    // Bands 8..13 become equaliser parameters 0..5, while Q and the input gain go to 7 and 8.
    // Nothing maps to equaliser parameter 6.
    if (index == kInput) return 8;
    if (index >= kFirstBand && index < kQ) return index - kFirstBand;
    if (index == kQ) return 7;
    return -1;
}

/** A stored value as a usable 0..1 number (non-finite values count as 0). */
float unitValue(float x)
{
    return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
}

EffModule* createInnerspace(int)
{
    return new Innerspace();
}

EffModule* createSpeakerbox(int)
{
    return new EffSpeakerbox();
}
} // namespace

void registerInnerspaceUnits()
{
    // Both types share the kinds and defaults. The menu alone is replaced before the second
    // registration, because it lists a different folder.
    EffectTypeAnswers answers;
    answers.paramKind = &Innerspace::paramKind;
    answers.paramDefault = &Innerspace::paramDefault;
    answers.structuredMenu = [](int k, XjString& text) {
        if (k != kFile0 && k != kFile1) return false;
        Innerspace::writeFileMenu(kTypeInnerspace, text);
        return true;
    };
    registerEffectUnitClass(kTypeInnerspace, &createInnerspace, answers);
    answers.structuredMenu = [](int k, XjString& text) {
        if (k != kFile0 && k != kFile1) return false;
        Innerspace::writeFileMenu(kTypeImpulseTest, text);
        return true;
    };
    registerEffectUnitClass(kTypeImpulseTest, &createSpeakerbox, answers);
}

int Innerspace::paramKind(int k)
{
    if (k == kFile0 || k == kFile1) return 4; // structured menu
    if (k == 3 || k == 6) return 8;           // spacer
    return 0;
}

float Innerspace::paramDefault(int k)
{
    if (k == kFile0 || k == kFile1) return 0.0f; // "Bypass"
    return k == kOutput ? unityFaderPosition() : 0.5f;
}

void Innerspace::writeFileMenu(int type, XjString& text)
{
    // This temporary loader does no loading; it just carries the folder name to the menu writer.
    // Types other than 46 get the "Innerspace" folder.
    ImpulseLoader lookup;
    lookup.folderName = type == kTypeImpulseTest ? "SpeakerBox" : "Innerspace";
    writeImpulseFileMenu(lookup, kBypassEntry, "wav", text);
}

//==============================================================================
void Innerspace::Ramp::aim(float newTarget)
{
    target = newTarget;
    // The sign of the step is fixed here, so current must not be moved across the target without
    // aiming again.
    step = target >= current ? 0.001f : -0.001f;
}

float Innerspace::Ramp::advance()
{
    if (current != target)
    {
        current += step;
        // Landing on the target when a step reaches or passes it stops the gain from swinging
        // around it. From 0 to 0.0025 the values run 0.001, 0.002, 0.0025.
        if ((step > 0.0f && current >= target) || (step < 0.0f && current <= target)) current = target;
    }
    return current;
}

//==============================================================================
Innerspace::Innerspace() : EffModule(nullptr, 1, kParamCount)
{
    // May yield null, so later uses of the equaliser check for that; process then feeds the slots
    // the plain input.
    equaliser.reset(createEffectUnit(kTypeEqualiser));
    if (equaliser != nullptr)
    {
        equaliser->setParameter(7, 0.15f);
        equaliser->setParameter(8, 0.5f);
    }
    for (int k = 0; k < kSlots; ++k)
    {
        cabinets[k].reset();
        cabinets[k].setSampleRate(44100.0f, 2, 2);
        cabinets[k].setLevel(kCabinetLevel);
        adapters[k].setChannels(2);
        loaders[k].folderName = "Innerspace";
        // The loader keeps the address of its cabinet, so the cabinets must stay where they are
        // while the loaders can work.
        loaders[k].model = &cabinets[k];
        // A negative gain means "not started": the next block jumps to its target instead of
        // fading in. Real targets lie in 0..1, so the mark cannot be mistaken for one.
        slotGains[k].target = slotGains[k].current = -1.0f;
    }
    // The folder's list is built now, so that choosing a file later only looks it up.
    countImpulseFiles(loaders[0]);
    // The file defaults of 0 also turn both slots off, although slotOn is initialised to 1.
    for (int i = 0; i < kParamCount; ++i)
        Innerspace::setParameter(i, paramDefault(i));
}

Innerspace::~Innerspace()
{
    // Wait for a running load and keep every job away before the cabinets go.
    for (ImpulseLoader& loader : loaders)
        loader.close();
}

void Innerspace::setFolderName(const char* name)
{
    for (ImpulseLoader& loader : loaders)
        loader.folderName = name;
    // Keeps the pointer and not the characters, so the name must outlive the unit, as a string
    // literal does.
    archiveFolder = name;
}

bool Innerspace::parameterLoads(int index) const
{
    return index == kFile0 || index == kFile1;
}

void Innerspace::prepareParameter(int index, float value)
{
    if (!parameterLoads(index) || std::isnan(value)) return;
    ImpulseLoader& loader = loaders[index == kFile0 ? 0 : 1];
    const int n = std::isfinite(value) ? paramToInt(value) : 0;
    // Takes the rate from the loader's atomic and not from the unit's own member, as this may run
    // on a different thread from setSampleRate.
    if (n != 0) requestImpulseLoad(loader, n, loader.sampleRate.load());
}

void Innerspace::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index == kFile0 || index == kFile1)
    {
        const int k = index == kFile0 ? 0 : 1;
        const int n = std::isfinite(value) ? paramToInt(value) : 0;
        // Choice 0 just switches the slot off and requests nothing. An infinite or NaN value is
        // treated the same way, which keeps it out of the integer conversion.
        slotOn[k] = n != 0 ? 1 : 0;
        if (n != 0) requestImpulseLoad(loaders[k], n, sampleRate);
    }
    const int target = equaliserIndex(index);
    if (target >= 0 && equaliser != nullptr) equaliser->setParameter(target, value);
}

void Innerspace::setSampleRate(float hz)
{
    EffModule::setSampleRate(hz);
    // A load that runs now ends at the new rate.
    for (ImpulseLoader& loader : loaders)
        loader.sampleRate.store(hz);
    reset();
}

void Innerspace::reset()
{
    if (equaliser != nullptr) equaliser->reset();
    for (int k = 0; k < kSlots; ++k)
    {
        slotGains[k].target = slotGains[k].current = -1.0f;
        if (!loaders[k].tryTake()) continue; // a load runs: it resets the cabinet itself
        cabinets[k].reset();
        cabinets[k].setSampleRate(sampleRate, 2, 2);
        loaders[k].giveBack();
    }
}

void Innerspace::runSlot(int k, float* const* block, int frames)
{
    float* outputs[2] = {wet[k][0], wet[k][1]};
    // Does not wait for a running load, so the audio thread is not held up by file work.
    if (!loaders[k].tryTake())
    {
        // Loading: the slot passes its equalised input.
        for (int c = 0; c < 2; ++c)
            std::memcpy(outputs[c], block[c], sizeof(float) * size_t(frames));
        return;
    }
    const float* inputs[2] = {block[0], block[1]};
    // If begin returns false, the cabinet does not run in this call. Otherwise the loop goes on
    // for as long as the adapter offers another block.
    if (adapters[k].begin(outputs, inputs, frames))
    {
        do
        {
            float* out[2] = {adapters[k].outBlock(0), adapters[k].outBlock(1)};
            const float* in[2] = {adapters[k].workBlock(0), adapters[k].workBlock(1)};
            cabinets[k].process(out, in);
        } while (adapters[k].next());
    }
    // Pairs with the successful tryTake above; leaving without it would keep the loader taken and
    // shut out later users of the cabinet.
    loaders[k].giveBack();
}

void Innerspace::process(float* const* in, float* const* out, int frames)
{
    // The dry and wet buffers hold 128 frames per channel, so callers must split longer blocks
    // themselves.
    frames = std::clamp(frames, 0, 128);
    if (frames == 0) return;
    const bool stereo = in[1] != nullptr && out[1] != nullptr;
    // Saved before the equaliser runs, since in and out may be the same buffers. In mono the left
    // input fills both dry lanes.
    std::memcpy(dry[0], in[0], sizeof(float) * size_t(frames));
    std::memcpy(dry[1], in[stereo ? 1 : 0], sizeof(float) * size_t(frames));

    if (equaliser != nullptr)
        equaliser->process(in, out, frames);
    else
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
            if (out[c] != in[c]) std::memcpy(out[c], in[c], sizeof(float) * size_t(frames));

    // The slots read the equalised signal from out and write to wet; the final loop then replaces
    // it, so it is not heard directly. In mono both slot inputs point at the one output.
    float* block[2] = {out[0], out[stereo ? 1 : 0]};
    for (int k = 0; k < kSlots; ++k)
        if (slotOn[k] != 0) runSlot(k, block, frames);

    const float m = unitValue(values[kMix]);
    const float b = unitValue(values[kBalance]);
    const float level = faderToGain(unitValue(values[kOutput]));
    // At mix 0.5 and level 1 the wet gain is 0.75 * 0.4 = 0.3 and the dry gain 0.75; at full mix
    // they are 0.4 and 0.
    wetGain.aim((1.0f - (1.0f - m) * (1.0f - m)) * level * kWetScale);
    dryGain.aim((1.0f - m * m) * level);
    // Balance 0 plays slot 0 alone, 1 plays slot 1 alone, and 0.5 gives both a gain of 0.75.
    const float slotTargets[kSlots] = {1.0f - b * b, 1.0f - (1.0f - b) * (1.0f - b)};
    for (int k = 0; k < kSlots; ++k)
    {
        // Has to precede aim, which derives the direction of the step from the current gain.
        if (slotGains[k].current < 0.0f) slotGains[k].current = slotTargets[k];
        slotGains[k].aim(slotTargets[k]);
    }

    for (int i = 0; i < frames; ++i)
    {
        const float w = wetGain.advance();
        const float d = dryGain.advance();
        float s[kSlots];
        // A slot that is off contributes zero, so old samples left in its wet buffer are not
        // heard, and its ramp stands still until it is on again.
        for (int k = 0; k < kSlots; ++k)
            s[k] = slotOn[k] != 0 ? slotGains[k].advance() * w : 0.0f;
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
            out[c][i] = d * dry[c][i] + s[0] * wet[0][c][i] + s[1] * wet[1][c][i];
    }
}

//==============================================================================
void Innerspace::getParameterDisplay(int index, char* text, float value)
{
    if (index < 0 || index >= kParamCount) return EffModule::getParameterDisplay(index, text, value);
    const int target = equaliserIndex(index);
    if (target >= 0)
    {
        if (equaliser != nullptr) return equaliser->getParameterDisplay(target, text, value);
        // Without the equaliser unit: its texts by the same scales.
        const float v = unitValue(values[index]);
        // The two parts of the input scale meet at 1.0 for v = 0.5, and the upper one reaches 24 -
        // 12 + 1 = 13 at v = 1. The bands run from -18 through 0 to 18.
        const float shown = index == kQ ? v * 1.9f + 0.1f
                            : index == kInput ? (v <= 0.5f ? 2.0f * v : 24.0f * v * v * v - 12.0f * v * v + 1.0f)
                                              : v * 36.0f - 18.0f;
        std::snprintf(text, 64, "%.1f", shown);
        return;
    }
    if (index == kOutput)
        faderToDbText(unitValue(values[index]), text);
    else
        std::snprintf(text, 64, "%.2f", std::isfinite(values[index]) ? values[index] : 0.0f);
}

void Innerspace::getParameterLabel(int index, char* text)
{
    // Other indices leave the text as the caller passed it.
    if (index == kInput || (index >= kFirstBand && index < kQ))
        std::strcpy(text, "dB");
    else if (index == kQ)
        std::strcpy(text, " ");
}

void Innerspace::getParameterName(int index, char* text)
{
    std::strcpy(text, index >= 0 && index < kParamCount ? kNames[index] : "");
}

bool Innerspace::getEffectName(char* text)
{
    std::strcpy(text, "Innerspace");
    return true;
}

int Innerspace::archive(ArchiveElement& element, void*, int storing)
{
    // Listed in slot order, to match the loaders and slotOn that are passed alongside.
    static const int fileParams[kSlots] = {kFile0, kFile1};
    return archiveImpulseFiles(element, storing, kSlots, loaders, slotOn, *this, fileParams, archiveFolder);
}

//==============================================================================
EffSpeakerbox::EffSpeakerbox()
{
    // Its loaders and its saved file names both use this one folder, so a restored index names the same file.
    setFolderName("SpeakerBox");
    // The base constructor built its list from the "Innerspace" folder, so the list is built again
    // after the change of name. Both slots are still on "Bypass" at this point, so no load was
    // requested from the first folder.
    countImpulseFiles(getLoader(0));
}
