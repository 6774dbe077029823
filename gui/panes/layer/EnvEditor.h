#pragma once

#include "engine/modulation/GrooveEnvelopeInitializer.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "platform/gui/CControl.h"

#include <memory>
#include <string>

class SynthEngine;

/**
    The graphical editor of one multi-segment envelope of a part (a layer's amplitude, filter
    or pitch envelope, or a modulation envelope). It draws the envelope's point list over a
    time grid; the mouse moves points, bends segments, adds and removes points and scrolls,
    the wheel zooms, a right-click menu sets segment shapes, and a dropped MIDI file turns
    its notes into points.

    The point list belongs to the part engine: the editor reads it into a scratch list, edits
    the copy and writes it back after every change (between two audio blocks), so the sound
    follows each mouse move. Every change is told to the listener (the envelope page) with the
    level of the point being dragged as the control's value. Editor thread only.
*/
class EnvEditor : public CControl, public GOContexualMenuPreprocessor
{
public:
    static constexpr int kWidth = 676;
    static constexpr int kHeight = 176;
    /** The size of a drawn point. */
    static constexpr int kPointSize = 9;
    /** Mode bits: the tool bits chosen on the page, and the one of a held key. */
    enum ModeBits
    {
        kFine = 1,
        kSnap = 2,
        kFollow = 4,
        kConstrain = 8,
        kStretch = 16
    };
    /** Right-click menu items, in menu order. */
    enum MenuItem
    {
        kRemove = 0,
        kAdd,
        kCurve1,
        kCurve2,
        kPulse,
        kSpike,
        kStep,
        kLinear,
        kBump,
        kFourPulses,
        kThreePulses,
        kMenuItemCount
    };
    /** Segment shape codes the editor names. */
    enum Shape
    {
        kLinearShape = 0,
        kPulseShape = 3,
        kSpikeShape = 7,
        kStepShape = 11,
        kCurve1Shape = 14,
        kCurve2Shape = 18,
        kBumpShape = 19,
        kFourPulsesShape = 20,
        kThreePulsesShape = 21
    };
    /** Offset of the loop switch ("lp") in an envelope's parameter block. */
    static constexpr int kLoopOffset = 3;
    /** The undo suppression tags of a drag and of a menu choice. */
    static constexpr int kDragUndoTag = 44;
    static constexpr int kMenuUndoTag = 909;

    /** (x, y): the editor's top left; page: the listener; engine: the part engine (not owned; may be null). */
    EnvEditor(int x, int y, CControlListener* page, int tag, SynthEngine* engine);
    ~EnvEditor() override;

    /** Binds the editor to the envelope whose part-local first id is id (-1: none) and reads it. */
    void setEnvelope(int id);
    int getEnvelope() const { return envelopeId; }
    /** The tool bits chosen on the page; the effective bits follow them until a key adds one. */
    void setModeBits(int bits);
    int getModeBits() const { return toolBits; }
    int getEffectiveBits() const { return effectiveBits; }
    /** Effective bits = the tool bits plus the bit of one held key: alt, else shift, else control. */
    void applyModifierKeys(CButtonState keys);
    /** Stores the zoom (clamped to 0.2..1) into the point list and writes it back. */
    void setZoomStored(float zoom);
    /** Sets the view from a pan (left edge) and a zoom. */
    void setView(float pan, float zoom);
    /** The view's start and end as fractions of the envelope's last point time. */
    void visibleWindow(float& start, float& end) const;
    float getViewStart() const { return viewStart; }
    float getVisibleSpan() const { return span; }
    /** Re-reads the engine's point list and redraws. */
    void refresh();
    /** The editor's copy of the point list. */
    const Stage8& getPoints() const { return points; }
    /** Whether a drag right of the view keeps zooming out; the page repeats the last move then. */
    bool isAutoScrolling() const { return autoScroll; }
    void repeatLastMove();

    /** The visible time span of a zoom: z^4 x 0.9989 + 0.0011. */
    static float visibleSpan(float zoom);
    /** The grid step of a visible span: 0.0025 x 2^k, the smallest not below a tenth of the span. */
    static float gridStep(float span);
    /** v to the nearest multiple of step (halfway goes down); v below -step / 2 and steps of 0 unchanged. */
    static float snapTo(float v, float step);

    /** The left and top of point i's image (view coordinates). */
    CPoint pointCorner(int i) const;
    /** The time and level at a view position (without grab offsets), clamped to 0..1. */
    void positionAt(const CPoint& where, float& time, float& level) const;

    /**
        Turns the notes of a Standard MIDI File into spikes (one quarter note = 0.01 of time), ending
        on the next whole quarter after the last note-off. False, the envelope unchanged, when the
        file cannot be read or holds no complete note.
    */
    bool importMidiFile(const std::string& path);
    /** Applies a menu item at a view position (the point there, else the segment); allSegments: every segment. */
    void applyMenuItem(int item, const CPoint& where, bool allSegments);
    /** The menu item naming the shape of the segment under a view position; -1 for none. */
    int menuItemOfShapeAt(const CPoint& where) const;
    GOContextualMenu* getMenu() const { return menu.get(); }
    /** The menu's choice: applied at the point where it opened. */
    void menuChosen(int choice);

    /** Draws the editor's picture (grid, segments, points) at the view's place in the context. */
    void drawPicture(CDrawContext& context) const;
    /** How many times the kept picture was drawn anew: only after a change of the points, the view or
        the scale it is shown at. */
    int getPictureRenderCount() const { return pictureRenders; }

    // CView
    /** Copies the kept picture to the screen, drawing it anew first when what it shows changed. */
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    bool onDrop(CDragContainer* drag, const CPoint& where) override;
    // GOContexualMenuPreprocessor
    void preprocessContextualMenu(GOContextualMenu* menu, int phase, const CPoint& where) override;

private:
    /** Writes the point list to the engine, redraws and tells the page. */
    void commit(bool tellPage);
    void readPoints();
    /** The point whose image holds a view position; -1 for none. */
    int pointAt(const CPoint& where) const;
    /** The segment whose curve passes within the tolerance of a view position; -1 for none. */
    int segmentHitAt(const CPoint& where) const;
    /** The segment whose horizontal band holds a view position; -1 for none. */
    int segmentBandAt(const CPoint& where) const;
    /** Level of segment i drawn at a fraction f of it, as a fraction 0..1 of the view height (1 top). */
    float segmentLevelAt(int i, float f) const;
    void drawSegment(CDrawContext& context, int i) const;
    /** Brings the kept picture up to date for a scale (device pixels per view unit); false when it
        cannot be kept (the caller draws directly then). */
    bool updatePicture(double scale);
    /** Inserts a point where a double click fell. */
    void insertAt(const CPoint& where);
    void endUndoSuppression();
    bool loopOn() const;
    /** The part whose flat ids hold the editor's tag. */
    int partOfTag() const;

    SynthEngine* engine;
    int envelopeId = -1;
    MultiModeEnvelopeInitializer points;
    MultiModeEnvelopeInitializer dragStart;
    float zoom = 0.5f;
    float span;
    float viewStart = 0.0f;
    int toolBits = 0;
    int effectiveBits = 0;

    // The drag in progress.
    int dragIndex = -1;
    int dragKind = 0;
    CPoint pressAt;
    CPoint lastAt;
    float grabTime = 0.0f, grabLevel = 0.0f;
    float dragStep = 0.0f;
    float startPan = 0.0f;
    bool segmentDrag = false, invertedDrag = false, scrollDrag = false, dragging = false;
    bool autoScroll = false;
    int suppressTag = 0;

    // The kept picture and what it was drawn from.
    std::unique_ptr<CDrawContext> picture;
    Stage8 pictureOf{3};
    float pictureStart = -1.0f, pictureSpan = -1.0f;
    double pictureScale = 0.0;
    int pictureRenders = 0;

    std::unique_ptr<GOContextualMenu> menu;
    CPoint menuAt;
    bool menuAllSegments = false;
};
