#pragma once

#include "gui/toolkit/core/CompoundControl.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CFontDesc.h"

class CBitmap;
class GOArrowPair;
class GOPane;
class GOPopupMenu;
class GOTextDisplay;
class PresetMenu;
class PresetMenuCallbackHandler;
class XjStringList;

/**
    A chooser made of a popup menu, a pair of step arrows at its right edge and
    an optional caption centred below. The arrows step the menu by stepSize
    entries (skipping separators); every change reaches the listener with the
    compound as control, whose value is the menu's.
*/
class GOPopupMenuWithUpDownArrowsWithLabelCompound : public CompoundControl, public GOControlListener
{
public:
    /**
        arrowKind: 0 (or -1 without bitmaps) two buttons from the store's 5012/5011; 1 and 2 a three-state pair
        from 8203 or 6096; -2 from threeStateBitmap; -1 two buttons from upBitmap/downBitmap, centred on the
        height; -3 none. font may be null (the standard menu font); background may be null (opaque black).
        A caption is shown when captionText is not null.
    */
    GOPopupMenuWithUpDownArrowsWithLabelCompound(int x, int y, GOPane* listener, int32_t tag, int width, int height,
                                                 bool wrapAround, int stepSize, int arrowKind, CBitmap* upBitmap,
                                                 CBitmap* downBitmap, CBitmap* threeStateBitmap,
                                                 const CColor& fontColour, const CFontDesc* font,
                                                 CBitmap* background, int captionWidth, int captionHeight,
                                                 const char* captionText, int captionGap);
    ~GOPopupMenuWithUpDownArrowsWithLabelCompound() override;

    /** Arrow presses step the menu; then (and for the menu's own choices) the listener is told. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    void setCaptionFont(const CFontDesc& font);
    void setCaptionFontColour(const CColor& colour);
    int getLearnChoiceCount(char* textOut);

    GOPopupMenu* getMenu() const { return menu; }
    GOTextDisplay* getCaption() const { return label; }
    GOArrowPair* getArrows() const { return arrowPair; }
    bool getWrapAround() const { return wrapAround; }

protected:
    /** Puts newMenu in the inner menu's place (the old one is released) with the compound's look. */
    void replaceMenu(GOPopupMenu* newMenu, int width, int height, const CColor& fontColour, const CFontDesc* font,
                     CBitmap* background);
    /** One arrow step of the inner menu: up or down by its wheel direction, as Algorithms say. */
    void stepMenu(bool up);
    /** True when control stands for the up arrow (the up button or the wheel area away from the user). */
    bool isUpControl(CControl* control) const;

    bool wrapAround;
    GOPopupMenu* menu = nullptr;
    GOPane* listenerPane;
    GOTextDisplay* label = nullptr;
    GOArrowPair* arrowPair = nullptr;
};

/** The compound over a menu described in the archive dialect; its choices go straight to the listener. */
class GOStructuredHierMenuWithUpDownArrowsWithLabelCompound : public GOPopupMenuWithUpDownArrowsWithLabelCompound
{
public:
    GOStructuredHierMenuWithUpDownArrowsWithLabelCompound(const char* description, int x, int y, GOPane* listener,
                                                          int32_t tag, int width, int height, bool wrapAround,
                                                          int stepSize, int arrowKind, CBitmap* upBitmap,
                                                          CBitmap* downBitmap, CBitmap* threeStateBitmap,
                                                          const CColor& fontColour, const CFontDesc* font,
                                                          CBitmap* background, int captionWidth, int captionHeight,
                                                          const char* captionText, int captionGap);
    void valueChanged(CDrawContext* context, CControl* control) override;
};

/** What a preset compound holds: which preset menu, and its arguments. */
struct PresetMenuSettings
{
    /** 0 PresetMenu, 1 PresetMenuForFolderSelection, 2 PresetMenuForFactoryAndUserFolders; others none. */
    int kind = 0;
    PresetMenuCallbackHandler* handler = nullptr;
    GOPane* pane = nullptr;
    const char* presetFolder = "";
    const char* presetExtension = "";
    bool showSave = false;
    bool showCopyPaste = false;
    bool wheelSkipsFixed = false;
    const char* kindName = "";
    int rebuildOnOpen = 0;
    int context = 0;
    int clickWidth = 0;
    bool appendPresetWord = false;
    const XjStringList* customEntries = nullptr;
};

/** The compound over a preset menu: the arrows and the wheel load the previous or next preset. */
class GOPresetMenuWithUpDownArrowsWithLabelCompound : public GOPopupMenuWithUpDownArrowsWithLabelCompound
{
public:
    GOPresetMenuWithUpDownArrowsWithLabelCompound(const PresetMenuSettings& preset, int x, int y, int32_t tag,
                                                  int height, bool wrapAround, int stepSize, int arrowKind,
                                                  CBitmap* upBitmap, CBitmap* downBitmap, CBitmap* threeStateBitmap,
                                                  const CColor& fontColour, const CFontDesc* font,
                                                  CBitmap* background, int captionWidth, int captionHeight,
                                                  const char* captionText, int captionGap);

    void valueChanged(CDrawContext* context, CControl* control) override;
    /** A negative distance acts as the down arrow, any other as the up arrow. */
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    /** The preset menu, null for an unknown kind. */
    PresetMenu* getPresetMenu() const { return presetMenu; }

protected:
    PresetMenu* presetMenu = nullptr;
};
