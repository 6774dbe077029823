#pragma once

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/toolkit/panes/XjEditor.h"
#include "plugin/vst3/HostNotificationQueue.h"
#include "plugin/vst3/MasterPaneAccess.h"

#include <atomic>
#include <memory>
#include <vector>

class KestrinMasterPane;
class VST3_EditController;
class VST3_EditorView;
class VST3_Processor;

/**
    The editor adapted to VST 3: it knows the processor, the controller and the
    engine, passes the widgets' edit gestures to the controller as begin and end
    of an edit on the parameter's host automation slot, and asks the host to
    resize its view after every change of the window's size.
*/
class VST3_XjEditor : public XjEditor
{
public:
    VST3_XjEditor(VST3_Processor* processor, VST3_EditController* controller, int width, int height);
    ~VST3_XjEditor() override;

    /** The view that shows this editor now (the last one attached), or null. */
    VST3_EditorView* getView() const { return view; }
    /** The view becomes the one that shows this editor (it must have been added). */
    void setView(VST3_EditorView* newView) { view = newView; }
    /** A view made for this editor; every view made is told when the editor goes. */
    void addView(VST3_EditorView* newView);
    /** A view going away: forgotten, and no longer the shown view when it was. */
    void removeView(VST3_EditorView* oldView);
    /** Every view forgets this editor; called before the editor is deleted. */
    void forgetViews();
    /** Set between begin and end of an edit gesture. */
    bool isEditInProgress() const { return editInProgress.load(); }

    XjEngine* getEngine() override { return engine; }
    void applyWindowSize(int& width, int& height) override;
    /** Asks the host to re-read the parameter titles. */
    void paramTitlesChanged() override;
    void beginEdit(int32_t tag) override;
    void endEdit(int32_t tag) override;

protected:
    /** Begin or end of an edit on the tag's host automation slot; sets the edit-in-progress flag. */
    void editGesture(HostNotificationQueue::Kind kind, int tag, bool inProgress);

    VST3_Processor* processor;
    VST3_EditController* controller;
    XjEngine* engine;
    VST3_EditorView* view = nullptr;
    std::vector<VST3_EditorView*> views;
    /** Set while an open builds the window: size changes do not reach the host yet. */
    bool sizingHeld = false;
    std::atomic<bool> editInProgress{false};
};

/** The product's editor for VST 3: 1160 x 670 pixels, magnified 1.2 by default. */
class KestrinVST3_Editor : public VST3_XjEditor, private MasterMeterSource
{
public:
    static constexpr int kWidth = 1160;
    static constexpr int kHeight = 670;
    /** The image of the editor's background. */
    static constexpr int kBackgroundImage = 7001;

    KestrinVST3_Editor(VST3_Processor* processor, VST3_EditController* controller);
    /** Waits for the engine's background jobs first. */
    ~KestrinVST3_Editor() override;

    /** Opens the frame; the first open makes the master pane, the top pane from then on. */
    bool open(void* parentWindow) override;
    float getDefaultMagnification() const override { return 1.2f; }
    /** The top pane when it is the master pane, else null. */
    KestrinMasterPane* getMasterPane() const;
    /** The warnings of the factory patch libraries, the other libraries and the add-on titles. */
    void checkVersions() override;
    void setTopPaneRefreshing(int flag) override;
    /**
        Shows the right-hand width pixels of the content (1160 all of it, 890 the compact layout) and
        sets the master pane's width toggle and header place to match.
    */
    void showContentWidth(int width) override;
    void valueChanged(CDrawContext* context, CControl* control) override;
    /**
        Pushes the engine's values into the controls: the master parameters and every part (part -1) or one
        part; with a continuation, one slice of kPartSliceSize parameters of the part from the continuation's
        start, which receives the next start or -1. The first six parameters of a part block only with
        withFirstSix. A refresh without a continuation has every part apply its controller-source routes
        again. Afterwards the host reads the automated values again.
    */
    void updateAll_PC(int part, int withFirstSix, int extra, int* continuation) override;
    /** Parameters of a part block refreshed on one tick. */
    static constexpr int kPartSliceSize = 400;
    /** The layout parameter refreshes everything; a part's patch parameter queues that part's refresh. */
    void updateControl(int tag, float value) override;
    /** Signal parameters (a multi or a patch was loaded or restored) refresh the controls; they show no value. */
    void parameterChanged(int id, float value, XjEngine* engine, int flag) override;

private:
    /** The master engine's output meters, read and reset. */
    void takeMasterLevels(float& left, float& right) override;
    /** Pushes count parameters of the part's block from start; the next start, or -1 at the block's end. */
    int refreshPartControls(int part, bool withFirstSix, int start, int count);

    bool opening = false;
    bool openedBefore = false;
    /** The master pane's view of the master engine (null without a master engine). */
    std::unique_ptr<MasterPaneAccess> paneAccess;
};
