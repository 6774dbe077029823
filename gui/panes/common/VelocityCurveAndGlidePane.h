#pragma once

#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"
#include "platform/gui/CColor.h"

#include <array>

class CBitmap;
class COnOffButton;
class XjEngine;

/**
    The part editor's "Vel" page: the part's velocity curve (part-local ids 2514 X,
    2515 Y, 2516 gain, 2517 bias) in a SimpleCurveEditor, and a preset menu of
    ".velcrv" curve files in the factory and user "Velocity Curve" folders. Every
    edit of the page is one undo step "Velocity Curve" of the part, a whole drag
    included. Layout 1 is the compact one that a custom page places.

    Editor thread only. The page owns its controls.
*/
class VelocityCurveAndGlidePane : public GOPane, public PresetMenuCallbackHandler
{
public:
    /** The compact layout. */
    static constexpr int kCompactLayout = 1;
    /** Part-local ids: the curve's name and its first value. */
    static constexpr int kNameId = 2513;
    static constexpr int kFirstId = 2514;
    /** Undo suppression tags of an edit and of a preset load. */
    static constexpr int kEditUndoTag = 2242;
    static constexpr int kLoadUndoTag = 448;

    /**
        A page at (x, y) with background (may be null) editing the four ids from firstTag (the flat id of
        2514 of the part). part: the part engine (not owned; may be null, then the page has no preset menu);
        pointImage: the curve editor's point image (null: the default); sliderArt: the compact layout's
        slider images.
    */
    VelocityCurveAndGlidePane(int x, int y, CBitmap* background, GOControlListener* owner, int firstTag,
                              XjEngine* part, int layout, const CColor& textColour, CBitmap* pointImage,
                              const SimpleCurveEditor::SliderArt& sliderArt = {});
    ~VelocityCurveAndGlidePane() override;

    /** Passes the change up as one undo step of the part. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Shows the preset menu's prompt (the compact layout: the part's curve name, when it has one), then passes the code on. */
    void broadcast(int code) override;
    /** The compact layout's menu shows the part's curve name (part-local 2513), or its prompt while there is none. */
    void showCurveName();
    /** The curve's colour, and in the compact layout the preset menu's text colour too. */
    void setCurveColour(const CColor& colour);
    /** Shows an engine value; the curve's ids also reach the curve editor. */
    void setParameterValue(int tag, float value) override;

    /** Writes the part's curve to path. */
    void savePreset(const XjString& path, int context) override;
    /** Reads a curve file into the part (one undo step) and has the editor re-read the page. */
    void loadPreset(const XjString& path, int context) override;

    /** Whether tag is one of the page's four curve ids. */
    bool isCurveTag(int tag) const { return tag >= firstTag && tag <= firstTag + 3; }

    SimpleCurveEditor* getCurveEditor() const { return curveEditor; }
    PresetMenu* getPresetMenu() const { return presetMenu; }
    /** The full layout's invisible button, null in the compact layout. */
    COnOffButton* getPageButton() const { return pageButton; }
    int getFirstTag() const { return firstTag; }

private:
    /** Opens the undo step "Velocity Curve" under suppression tag; false when recording is already suppressed. */
    bool beginUndoStep(int tag);
    void endUndoStep(int tag, bool begun);

    int firstTag;
    XjEngine* part;
    bool compact = false;
    SimpleCurveEditor* curveEditor = nullptr;
    PresetMenu* presetMenu = nullptr;
    std::array<COnOffButton*, 2> idButtons{};
    COnOffButton* pageButton = nullptr;
};
