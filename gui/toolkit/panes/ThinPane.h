#pragma once

#include "gui/toolkit/text/GOScrollablePane.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CRect.h"

class CBitmap;
class GOHierMenu;
class GOOnOffButton;
class GOPopupMenu;
class PitchAndVelocityListNoMalloc;
class ThinningRule;

/**
    What the thinning editor needs of whoever records played notes: training
    starts on request, and the notes played since are handed back. An entry
    whose velocity is not 0 is a trained (kept) pitch.
*/
class ThinTrainer
{
public:
    virtual ~ThinTrainer() = default;
    virtual void startTraining() = 0;
    /** The notes played since training started; null when there are none. */
    virtual const PitchAndVelocityListNoMalloc* getTrainedNotes() = 0;
};

/** Where the parts of a ThinPane lie, relative to the pane's (x, y). */
struct ThinPaneLayout
{
    CPoint velocityMenu;
    CPoint roundRobinMenu;
    CPoint layerMenu;
    CPoint pitchMenu;
    /** The train button lies 89 pixels right of this point and 1 pixel higher. */
    CPoint trainButton;
    CPoint extraButton;
    /** From the round-robin menu. */
    CPoint relativeOffset;
    CFontDesc menuFont;
};

/**
    Edits one soundsource thinning rule with four menus (velocities, round
    robins, layers, pitches) and a training button whose played notes become
    the kept pitches. Every change of the rule reaches the parent as a change
    of the velocity menu, which carries the pane's tag.
*/
class ThinPane : public GORectangularPane
{
public:
    /** Flat index of the first "Vel above" and the first "Vel below" leaf of the velocity menu. */
    static constexpr int kVelocityAboveStart = 5;
    static constexpr int kVelocityBelowStart = 133;

    ThinPane(int x, int y, GOControlListener* parent, bool hasRelativeButton, ThinTrainer* trainer, int tag,
             int extraTag, ThinningRule* rule, bool trainBitmapVariant, CBitmap* bitmap,
             const ThinPaneLayout& layout);
    ~ThinPane() override;

    /** Shows the rule's values in the menus and the relative button. */
    void loadFromRule(ThinningRule* rule);
    /** Ends training: the trained notes (if any) become the kept pitches with pitch mode 1. */
    void finishTraining(bool showNotice);

    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The velocity menu's tag reloads the menus; the extra button's is set; others are ignored. */
    void setParameterValue(int tag, float value) override;

    bool isTraining() const;
    GOHierMenu* getVelocityMenu() const { return velocityMenu; }
    GOHierMenu* getPitchMenu() const { return pitchMenu; }
    GOPopupMenu* getRoundRobinMenu() const { return roundRobinMenu; }
    GOPopupMenu* getLayerMenu() const { return layerMenu; }
    GOOnOffButton* getTrainButton() const { return trainButton; }
    GOOnOffButton* getRelativeButton() const { return relativeButton; }
    GOOnOffButton* getExtraButton() const { return extraButton; }

private:
    void styleMenu(GOPopupMenu* menu, const CFontDesc& font);
    void buildVelocityMenu();
    void buildPitchMenu();
    void coverControls();

    ThinTrainer* trainer;
    ThinningRule* rule;
    GOHierMenu* velocityMenu = nullptr;
    GOHierMenu* velocityAboveMenu = nullptr;
    GOHierMenu* velocityBelowMenu = nullptr;
    GOPopupMenu* roundRobinMenu = nullptr;
    GOPopupMenu* layerMenu = nullptr;
    GOHierMenu* pitchMenu = nullptr;
    GOHierMenu* majorMenu = nullptr;
    GOHierMenu* minorMenu = nullptr;
    GOHierMenu* intervalMenu = nullptr;
    GOOnOffButton* trainButton = nullptr;
    GOOnOffButton* relativeButton = nullptr;
    GOOnOffButton* extraButton = nullptr;
};
