/*
 * Builds the harmonia page's controls and translates between them and the layer's parameters. User
 * edits arrive in valueChanged: choosers and menus have their choice converted to a parameter
 * value and sent from here, while plain sliders, knobs and buttons take the base pane's path.
 * Values from the engine arrive in setParameterValue, which offers them to the multiplier switch
 * first, handles the entries that need their own display, and leaves the rest to the base. A
 * preset is read straight into the engine's harmony block and its entries are then sent up one by
 * one; a waveform file goes to the callback instead.
 */
#include "gui/panes/layer/HarmoniaZoomPane.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerPageUndo.h"
#include "gui/panes/layer/OscUnisonZoomPane.h"
#include "gui/panes/common/PartPageParts.h"
#include "gui/panes/layer/PitchTransposeMenu.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "gui/panes/layer/ZoomPageControls.h"

#include "engine/part/MorphableTableOfWaveforms.h"
#include "engine/part/PresetDocument.h"
#include "engine/part/SynthEngine.h"
#include "engine/voice/UserWaveformTable.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/StepperDisplay.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>

namespace
{
// Voice rows start at y + 70 and follow every 56 pixels: 70, 126, 182 and 238.
constexpr int kHarmoniaRowSpacing = 56, kHarmoniaFirstRow = 70;
} // namespace

// The cast leaves synth null when the part engine is null or is no SynthEngine, so calls made on
// synth are tested first.
HarmoniaZoomPane::HarmoniaZoomPane(int x, int y, int layerBase, int partBaseIn, GOControlListener* parentListener,
                                   XjEngine* partEngine, WaveformDisplayCallback* callbackIn, int layerIn)
    : GOPane(parentListener, layerBase), engine(partEngine), synth(dynamic_cast<SynthEngine*>(partEngine)),
      callback(callbackIn), partBase(partBaseIn), layer(layerIn)
{
    const int L = layerBase;
    CBitmap* lamp = makePartPageLamp(16, 12);
    // Bitmaps in this list are given up by the destructor, after the controls that draw them are
    // deleted.
    images = {lamp};

    addZoomBackdrop(*this);
    mix = addZoomSlider(*this, x, y, L + kMix, 164, "Mix");
    XjString presetFolder;
    // Without an engine the folder stays empty and the menu is still built, so the later code can
    // use presetMenu.
    if (engine != nullptr)
    {
        engine->getDataFolder(presetFolder);
        appendPathComponent(presetFolder, "Settings Library/Presets/Factory/Harmonia");
    }
    // kPresetMenuId comes back as the menu id in loadPreset, where it tells a harmonia preset from
    // a voice's waveform file.
    presetMenu = new PresetMenuForFactoryAndUserFolders(x + 220, y, this, this, presetFolder.getText(), "harmony",
                                                        true, true, true, "Harmonia", 1, kPresetMenuId, 206);
    presetMenu->showOwnText(206, 18);
    addControl(makePartPageCaption(x + 220, y - 18, 160, "Preset"));
    addControl(presetMenu);
    phaseSync = addPhaseSyncStepper(*this, x + 480, y + 4, L + kPhaseSync, images);
    multiplier = addZoomButton(*this, x + 700, y, L + kMultiplier, lamp, "Harmonia");
    // The switch state can be set up only now that the layer's base is known. Its 1 is the
    // multiplier type this page stands for, the same number valueChanged sends when the switch is
    // used.
    multiplierState = MultiplierSwitchState(L, 1);
    // The page has no visible control for the multiplier type or the oscillator type, yet
    // setParameterValue depends on both: one for the switch, the other for hiding the waveform
    // controls.
    addTagCarrier(*this, L + MultiplierSwitchState::kTypeOffset);
    addTagCarrier(*this, L + kType);

    // The voices' waveform choosers: "OSC" (the layer's own waveform), then the built-in waveforms.
    XjString waveFolder;
    XjStringList names;
    listWaveformNames(engine, waveFolder, names);
    waveformEntries.add("OSC");
    // The last listed name is left out. "OSC" holds entry 0, so name i becomes entry i + 1; five
    // listed names therefore give the five entries counted by kBuiltInWaveforms.
    for (int i = 0; i + 1 < names.count; ++i) waveformEntries.add(names.at(i)->getText());

    // The columns' names, in one row over the first voice, each centred on its column. The knobs stand 60 pixels
    // apart: their names are narrower than a lone knob's.
    struct ColumnName
    {
        int left, width;
        const char* text;
    };
    for (const ColumnName& c : {ColumnName{-6, 28, "On"}, ColumnName{30, 158, "Level"}, ColumnName{195, 50, "Pan"},
                                ColumnName{250, 60, "Semi"}, ColumnName{325, 50, "Tune"}, ColumnName{385, 50, "Shape"},
                                ColumnName{438, 64, "Symmetry"}, ColumnName{505, 50, "Sync"},
                                ColumnName{580, 166, "Waveform"}})
        addControl(makePartPageCaption(x + c.left, y + kHarmoniaFirstRow - 26, c.width, c.text));

    for (int row = 0; row < kVoiceRows; ++row)
    {
        // Rows count from 0 and harmony voices from 1. An id is 102 + (v - 1) + 5 * k, so the pan
        // of row 2 is voice 3, k = 2: 102 + 2 + 10 = 114. The ids leave room for a fifth voice,
        // which has no row here.
        const int v = row + 1;
        const int ry = y + kHarmoniaFirstRow + kHarmoniaRowSpacing * row;
        VoiceRow& r = rows[size_t(row)];
        r.controls[kOnOff] = addZoomButton(*this, x, ry, L + voiceEntry(v, kOnOff), lamp, nullptr);
        r.controls[kLevel] = addZoomSlider(*this, x + 30, ry, L + voiceEntry(v, kLevel), 148, nullptr, 0.75f);
        r.controls[kPan] = addZoomKnob(*this, x + 200, ry - 6, L + voiceEntry(v, kPan), nullptr, 0.5f);
        // The transposition menu codes its own values, so valueChanged and setParameterValue go
        // through sendChoice and showChoice for it instead of the base pane.
        r.transpose = new PitchTransposeMenu(x + 250, ry, this, L + voiceEntry(v, kSemitones), 49,
                                             PitchTransposeMenu::Coding::kRaises);
        r.transpose->addToContainer(this);
        r.controls[kSemitones] = r.transpose;
        r.controls[kTune] = addZoomKnob(*this, x + 330, ry - 6, L + voiceEntry(v, kTune), nullptr, 0.5f);
        r.controls[kShape] = addZoomKnob(*this, x + 390, ry - 6, L + voiceEntry(v, kShape), nullptr, 0.5f);
        r.controls[kSymmetry] = addZoomKnob(*this, x + 450, ry - 6, L + voiceEntry(v, kSymmetry), nullptr, 0.5f);
        r.controls[kSync] = addZoomKnob(*this, x + 510, ry - 6, L + voiceEntry(v, kSync), nullptr, 0.5f);

        PresetMenuSettings chooser;
        chooser.kind = 1;
        chooser.handler = this;
        chooser.pane = this;
        chooser.presetFolder = waveFolder.getText();
        chooser.wheelSkipsFixed = true;
        chooser.kindName = "Waveform";
        chooser.rebuildOnOpen = 1;
        // The row number serves as this chooser's menu id: loadPreset passes it on to say which
        // voice takes the chosen file.
        chooser.context = row;
        chooser.clickWidth = 166;
        // The four choosers are given the same list. It is a member, so it outlives them: the
        // destructor deletes the controls before the members go.
        chooser.customEntries = &waveformEntries;
        r.waveform = new GOPresetMenuWithUpDownArrowsWithLabelCompound(
            chooser, x + 580, ry, L + voiceEntry(v, kWaveform), 20, false, 1, 0, nullptr, nullptr, nullptr,
            CColor{255, 255, 255, 255}, nullptr, nullptr, 0, 0, nullptr, 0);
        if (PresetMenu* menu = r.waveform->getPresetMenu()) menu->rebuild(true);
        addControlAndRegister(r.waveform);
        r.controls[kWaveform] = r.waveform;
        showChooserEntry(row, 0, "OSC");
        // The label covers exactly the chooser's place and starts hidden; the oscillator type
        // decides in setParameterValue which of the two is seen.
        r.unavailable = new GOTextDisplay(x + 580, ry, 166, 20, nullptr, -1, 1, 0);
        r.unavailable->setText("N / A");
        r.unavailable->setFontColor(CColor{200, 200, 200, 255});
        r.unavailable->setBackColor(CColor{24, 26, 30, 255});
        r.unavailable->setVisible(false);
        addControl(r.unavailable);
    }
}

HarmoniaZoomPane::~HarmoniaZoomPane()
{
    // Undoes addToContainer and must precede deleteControls, because the menus are still called
    // here. The images go last, when no control of the page draws them any more.
    for (VoiceRow& r : rows) r.transpose->removeFromContainer(this);
    deleteControls();
    for (CBitmap* b : images) b->forget();
}

CControl* HarmoniaZoomPane::getVoiceControl(int row, int attribute) const
{
    return rows[size_t(row)].controls[size_t(attribute)];
}

// A chooser is made of several controls, and a change may name the compound, its popup menu or its
// preset menu; all three lead to the same row. The null test keeps a missing preset menu from
// being compared.
int HarmoniaZoomPane::rowOfWaveform(const CControl* control) const
{
    for (int row = 0; row < kVoiceRows; ++row)
    {
        const auto* chooser = rows[size_t(row)].waveform;
        if (control == chooser || control == chooser->getMenu() ||
            (chooser->getPresetMenu() != nullptr && control == chooser->getPresetMenu()))
            return row;
    }
    return -1;
}

// Selected entry and displayed text are set separately, so entry 0 can stand under the name of a
// loaded file as well as under "OSC". Does nothing when the chooser has no popup menu.
void HarmoniaZoomPane::showChooserEntry(int row, int entry, const char* text)
{
    GOPopupMenu* menu = rows[size_t(row)].waveform->getMenu();
    if (menu == nullptr) return;
    menu->setCurrentIndex(entry, 1);
    menu->setDisplayText(text);
    menu->setDirty();
}

void HarmoniaZoomPane::showWaveformEntry(int row, float value)
{
    // Numbers 0 to 4 are built-in entries and show their own name: 3 selects entry 3 with the text
    // of waveformEntries.at(3). Any other number is taken to mean a loaded file.
    const int n = paramToInt(value);
    if (n >= 0 && n < kBuiltInWaveforms)
    {
        const XjString* name = waveformEntries.at(n);
        showChooserEntry(row, n, name != nullptr ? name->getText() : "");
        return;
    }
    XjString path;
    MorphableTableOfWaveforms* table = synth != nullptr ? synth->getWaveformTable(layer, row) : nullptr;
    // The first waveform in the voice's table gives the file's name. With no engine, no table, an
    // empty table or a name of at most one character, the chooser falls back to "OSC".
    if (table != nullptr && table->getCount() > 0) table->getEntry(0)->getName(path);
    showChooserEntry(row, 0, path.getLength() > 1 ? layerPresetName(path).c_str() : "OSC");
}

void HarmoniaZoomPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    const int L = getTagBase();
    if (control == phaseSync)
    {
        // The stepper's position is not the parameter's value: phaseSyncValue converts it here,
        // and phaseSyncStep converts back in setParameterValue.
        sendZoomChange(*this, L + kPhaseSync, OscUnisonZoomPane::phaseSyncValue(phaseSync->getIndex()));
        return;
    }
    for (VoiceRow& r : rows)
        if (control == r.transpose)
        {
            r.transpose->sendChoice(*this);
            return;
        }
    if (const int row = rowOfWaveform(control); row >= 0)
    {
        // A file entry arrives through loadPreset; a built-in entry goes up as its entry number.
        GOPopupMenu* menu = rows[size_t(row)].waveform->getMenu();
        const int entry = menu != nullptr ? menu->getSelectedIndex() : -1;
        // Choosing entry 3 in row 1 sends 3 for voice 2, k = 8, which is layer-local id 102 + 1 +
        // 40 = 143. An index of 5 or more, or -1, sends nothing from here.
        if (entry >= 0 && entry < kBuiltInWaveforms)
            sendZoomChange(*this, L + voiceEntry(row + 1, kWaveform), intToParam(entry));
        return;
    }
    // The switch's own value goes up first; the multiplier type follows below.
    GOPane::valueChanged(context, control);
    // The multiplier switch of this page chooses the harmonia as the layer's voice multiplier.
    if (control == multiplier) sendZoomChange(*this, L + kMultiplierType, intToParam(1));
}

void HarmoniaZoomPane::setParameterValue(int tag, float value)
{
    // The switch state comes first and ends the call when it takes the tag, so the base does not
    // set the button directly from the raw value.
    if (multiplier != nullptr && multiplierState.take(*multiplier, tag, value)) return;
    const int offset = tag - getTagBase();
    if (offset == kType)
    {
        const bool sampled = paramToInt(value) == kSampledType;
        phaseSync->setVisible(!sampled);
        for (VoiceRow& r : rows)
        {
            // On/off, level, pan, transposition and tune stay usable for a soundsource layer; only
            // the controls that shape a waveform disappear.
            for (int k : {int(kShape), int(kSymmetry), int(kSync), int(kWaveform)}) r.controls[size_t(k)]->setVisible(!sampled);
            r.unavailable->setVisible(sampled);
        }
        setDirty();
        return;
    }
    if (offset == kPhaseSync)
    {
        phaseSync->setValue(intToParam(OscUnisonZoomPane::phaseSyncStep(value)));
        return;
    }
    // Only these two attributes need converting for display. Other voice ids, and those of the
    // fifth voice, fall through to the base pane.
    for (int row = 0; row < kVoiceRows; ++row)
    {
        if (offset == voiceEntry(row + 1, kSemitones))
        {
            rows[size_t(row)].transpose->showChoice(value);
            return;
        }
        if (offset == voiceEntry(row + 1, kWaveform))
        {
            showWaveformEntry(row, value);
            return;
        }
    }
    GOPane::setParameterValue(tag, value);
}

void HarmoniaZoomPane::broadcast(int code)
{
    if (presetMenu != nullptr) presetMenu->showChoosePrompt();
    if (code != 5)
        for (int row = 0; row < kVoiceRows; ++row)
        {
            // A row is reset in both of its menus: the preset menu's prompt and the popup's
            // selected entry and text.
            if (PresetMenu* menu = rows[size_t(row)].waveform->getPresetMenu()) menu->showChoosePrompt();
            showChooserEntry(row, 0, "OSC");
        }
    GOPane::broadcast(code);
}

void HarmoniaZoomPane::loadPreset(const XjString& path, int menuId)
{
    // The undo step lives until the method returns, so the parameter changes sent below, or the
    // callback's waveform load, happen while it is open.
    LayerPageUndoStep step(synth, menuId == kPresetMenuId ? "Harmonia Preset" : "Harmonia Waveform", partBase, -1,
                           kUndoTag);
    if (engine == nullptr || path.getText() == nullptr) return;
    if (menuId != kPresetMenuId)
    {
        if (callback != nullptr) callback->loadWaveformBundle(path, layer, getTagBase(), menuId);
        return;
    }
    // The engine counts from the part's first id, the controls from a flat one. A layer base 500
    // above partBase gives block 500 + 102 = 602.
    const int block = getTagBase() - partBase + kHarmonyBlock;
    // The flag false makes archiveHarmony read the element into the engine; savePreset passes true
    // to write it out.
    PresetDocument::readFile(*engine, path.getText(), "Harmony",
                             [this, block](ArchiveElement& root)
                             {
                                 SynthEngine::archiveHarmony(root, block, false, *engine);
                                 return 1;
                             });
    if (synth != nullptr) synth->setParameterText(block, layerPresetName(path).c_str());
    requestRefresh();
    // The engine already holds the new values; sending them announces the change to the page's
    // listener. The 47 entries run from id 102 to 148, so the last one is the mix.
    for (int i = 0; i < kHarmonyEntries; ++i)
        sendZoomChange(*this, getTagBase() + kHarmonyBlock + i, engine->getParameter(block + i));
}

void HarmoniaZoomPane::savePreset(const XjString& path, int)
{
    if (engine == nullptr || path.getText() == nullptr) return;
    // Must be the same block as in loadPreset, or a saved preset would come back into other
    // parameters.
    const int block = getTagBase() - partBase + kHarmonyBlock;
    XjString text;
    PresetDocument::writeText(text, "Harmony",
                              [this, block](ArchiveElement& e) { SynthEngine::archiveHarmony(e, block, true, *engine); });
    PresetDocument::saveText(path.getText(), text);
}
