#pragma once

#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/controls/XYControl.h"

#include <functional>
#include <memory>
#include <mutex>

class GOPopupMenu;
class SignalControl;

/** Images of a curve editor's compact vertical sliders; null ones draw the built-in look. */
struct CurveSliderArt
{
    CBitmap* handle = nullptr;
    CBitmap* slot = nullptr;
    CBitmap* highlight = nullptr;
};

/**
    Shapes a response curve from a bend point (X, Y), a gain and a bias: the
    bend point is point 0 of an XYControl, gain and bias are two sliders (tags
    first + 2 and first + 3) and also point 1 of the control (never drawn). Edits
    go to the owner pane as changes of first (X), first + 1 (Y), first + 2 (gain)
    and first + 3 (bias). The curve drawn is the one the part plays: the Bezier
    curve through (0, 0), (X, Y), (1, 1), scaled by bias and offset by gain.

    A press with Control, Alt or command held resets the curve to its defaults.
    The editor owns its controls.
*/
class SimpleCurveEditor : public GOPane, public XYcontrolCallbacks
{
public:
    /** The compact layout (sliders left and right of the area). */
    static constexpr int kCompactLayout = 1;
    /** Points of the drawn curve. */
    static constexpr int kCurvePoints = 40;
    /** The four values, in the order of their tags. */
    enum Value
    {
        kX = 0,
        kY = 1,
        kGain = 2,
        kBias = 3
    };

    using SliderArt = CurveSliderArt;

    /**
        An editor with its area at (x, y), width x height. owner: the pane that gets the changes; reset:
        called after a modifier click's reset (null: the values are sent instead); addSliders: whether the
        gain and bias sliders are shown; colour: the curve's colour; pointImage: null for the default;
        sliderArt: the compact layout's slider images.
    */
    SimpleCurveEditor(int x, int y, int width, int height, GOPane* owner, int firstTag, std::function<void()> reset,
                      bool addSliders, int layout, const CColor& colour, CBitmap* pointImage,
                      const SliderArt& sliderArt = {});
    ~SimpleCurveEditor() override;

    /** A slider's change goes to the owner, then moves point 1; a change of the point sends all four values. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    void drawOverlay(CDrawContext* context, XYControl* control) override;
    void modifierClick() override;

    /** Shows the four values (nothing is sent). */
    void setCurve(float x, float y, float gain, float bias);
    /**
        Replaces one value (which: Value) and shows the curve; with an indicator, selects its shape entry
        (shapeIndex).
    */
    void setCurveValue(float value, int which, GOPopupMenu* indicator = nullptr);
    /** Sends X, Y, gain and bias with tags first to first + 3 to the owner. */
    void sendValues();
    /** Computes the drawn curve from the four values. */
    void rebuildCurve();

    /** 3 when gain < 0.2, else 0 for a straight bend point (|X - Y| < 0.001), 1 when X < Y, 2 otherwise. */
    static int shapeIndex(float x, float y, float gain);

    float getValue(int which) const;
    XYControl* getXYControl() const { return xy; }
    CControl* getGainSlider() const { return gainSlider; }
    CControl* getBiasSlider() const { return biasSlider; }
    int getFirstTag() const { return firstTag; }
    /** A copy of the drawn curve's points. */
    void copyCurve(Polyline2D& out);
    /** The curve's colour; the curve is drawn again in it. */
    void setColour(const CColor& newColour);
    const CColor& getColour() const { return colour; }

private:
    GOPane* owner;
    int firstTag;
    std::function<void()> reset;
    CColor colour;
    XYControl* xy = nullptr;
    CControl* gainSlider = nullptr;
    CControl* biasSlider = nullptr;
    std::unique_ptr<SignalControl> knob;
    std::mutex curveLock;
    Polyline2D curve;
};
